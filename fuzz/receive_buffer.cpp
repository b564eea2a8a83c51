// The receive buffer's line splitting, driven the way the TCP engine drives it, over any
// capacity, terminator, mode and chunking.
#include "fuzz_support.h"

#include "wirebeck/data_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::Input in(data, size);
    // Capacity is one byte modulo 64 plus 1 or 2048, picked by another byte's parity, so it falls
    // in 1..64 or 2048..2111 and both tiny and roomy buffers get tried.
    const std::uint16_t capacity = std::uint16_t(in.Byte() % 64 + (in.Byte() % 2 ? 1 : 2048));
    // The terminator is 0 to 3 arbitrary bytes; zero bytes means the buffer is given an empty
    // terminator.
    const std::size_t eolLength = in.Byte() % 4;
    std::string eol;
    for (std::size_t i = 0; i < eolLength; ++i)
        eol.push_back(char(in.Byte()));
    const bool anyByte = in.Byte() % 2 != 0;
    const std::uint8_t chunkSeed = in.Byte();
    const std::string stream = in.Rest();

    wb::DataBuffer buffer;
    buffer.Init();
    if (!buffer.SetCapacity(capacity) || !buffer.SetEOL(eol.data(), std::uint16_t(eol.size())))
        return 0;
    buffer.SetAnyByteMode(anyByte);

    std::size_t sent = 0, taken = 0, chunk = 0;
    // Every piece handed out, whether a terminated line or a flushed remainder, passes through
    // here, and taken adds up its length for the final byte count.
    auto checkLine = [&](char* line, std::uint16_t length, bool terminated) {
        if (length > capacity)
            tq_fuzz::Finding("a piece is longer than the buffer");
        // The engine terminates a piece in the byte behind it, which must lie in the buffer.
        const char saved = line[length];
        // Writing and then restoring the byte just past the piece leaves the data unchanged, but a
        // sanitizer flags it if that byte lies outside the buffer.
        line[length] = '\0';
        line[length] = saved;
        const std::string_view piece(line, length);
        if (terminated && !eol.empty()) {
            if (!anyByte && piece.find(eol) != std::string_view::npos)
                tq_fuzz::Finding("a line holds its terminator");
            if (anyByte && piece.find_first_of(eol) != std::string_view::npos)
                tq_fuzz::Finding("a line holds a terminator byte");
        }
        taken += length;
    };
    char* piece = nullptr;
    std::uint16_t length = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        while (buffer.TakeLine(piece, length)) {
            checkLine(piece, length, true);
            // A zero-length take with no terminator set ends this drain, so the loop goes on to
            // feed more bytes.
            if (length == 0 && eol.empty())
                break;
        }
        char* area = nullptr;
        std::uint16_t free = 0;
        // With no free space and no line to take, the buffer is full of one unterminated run;
        // TakeAll empties it, and if that also fails the run ends.
        if (!buffer.FreeSpace(area, free)) {
            if (!buffer.TakeAll(piece, length))
                return 0;
            checkLine(piece, length, false);
            continue;
        }
        if (sent >= stream.size())
            break;
        // A chunk is the smallest of free space, what is left to send, and (chunkSeed + 7*chunk) %
        // 97 + 1; with seed 90 the first chunk is at most 91 bytes and the second at most 1.
        const std::size_t want = std::min<std::size_t>({free, stream.size() - sent,
                                                        std::size_t((chunkSeed + 7 * chunk++) % 97 + 1)});
        std::memcpy(area, stream.data() + sent, want);
        sent += want;
        buffer.Commit(std::uint16_t(want));
    }
    // Once the stream is spent, the lines still buffered are drained, then whatever unterminated
    // tail is left.
    while (buffer.TakeLine(piece, length) && length > 0)
        checkLine(piece, length, true);
    if (buffer.TakeAll(piece, length))
        checkLine(piece, length, false);
    // Terminator bytes are never counted in taken, so it may fall short of the stream's size but
    // must never exceed it.
    if (taken > stream.size())
        tq_fuzz::Finding("more bytes came out than went in");

    // The cutter of lines staged outside the buffer finds, over the whole stream, the line ends
    // lineEnd finds one by one.
    if (buffer.CutsAtSequence()) {
        std::string bytes = stream;
        char* const begin = bytes.data();
        char* const end = begin + bytes.size();
        const wb::DataBuffer::LineCutter cutter = buffer.lineCutter();
        std::vector<char*> oneByOne;
        char* p = begin;
        while (char* const hit = cutter.lineEnd(p, std::size_t(end - p))) {
            oneByOne.push_back(hit);
            // p ends just past the last terminator found, the point cutLines must stop at.
            p = hit + eol.size();
        }
        std::vector<char*> cut;
        // The first window covers at most capacity bytes of the stream.
        const char* window = begin + std::min<std::size_t>(capacity, bytes.size());
        const char* const stop = cutter.cutLines(
            begin, end, window, [] { return true; },
            [&](char*, char* terminator, char*) {
                cut.push_back(terminator);
                return true;
            });
        if (cut != oneByOne || stop != p)
            tq_fuzz::Finding("the staged lines' cutter and lineEnd disagree");
    }
    return 0;
}
