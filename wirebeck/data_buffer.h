// DataBuffer: the receive buffer of the TCP, datagram and ICMP engines. It holds received bytes
// (capacity = the line length limit) and cuts them into lines at the end-of-line bytes.
//
//   FreeSpace / Commit   - receive straight into the free area behind the held bytes
//   TakeLine             - the next line without its terminator (pointer into the buffer,
//                          valid until the next buffer operation); without an EOL, all held bytes
//   TakeAll              - all held bytes as one piece
//
// Modes: sequence mode (a line ends at the whole EOL sequence) and any-byte mode (a line ends
// at any byte of the EOL, so with CR LF a lone CR, a lone LF and CR LF all end a line; a
// terminator split between two chunks is recognised and its rest dropped).
// The storage has one spare byte behind the capacity so a handed-out piece can be terminated.
#pragma once

#include "wirebeck/wirebeck_global.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace wb {

class WIREBECK_EXPORT DataBuffer {
public:
    DataBuffer();
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    void Init();
    void Free();
    // Discards held data; reallocates unless n equals the present capacity. False on failure.
    bool SetCapacity(std::uint16_t n);
    // n = 0 removes the EOL. False when the copy cannot be allocated.
    bool SetEOL(const char* bytes, std::uint16_t n);
    void SetAnyByteMode(bool anyByte) { m_anyByte = anyByte; ++m_settingsVersion; }
    void Compact();
    bool FreeSpace(char*& area, std::uint16_t& length);
    bool Commit(std::uint16_t n);
    bool TakeLine(char*& line, std::uint16_t& length);
    bool TakeAll(char*& data, std::uint16_t& length);
    // The buffer is full and holds no line end: the held bytes as one piece of a line longer
    // than the buffer. A trailing part of the EOL (the CR of a CR LF that the next data
    // completes) stays held, so the line end is still seen as one; the piece is then shorter
    // than the capacity. False when nothing is held.
    bool TakeLongLinePiece(char*& data, std::uint16_t& length);
    // Sequence mode: where a line ends. A line ends at the first whole EOL within the capacity
    // from its start; a line with none there is longer than the buffer (it goes out in pieces)
    // or not yet whole. TakeLine cuts by it, and so does a caller cutting lines out of bytes it
    // holds itself (the TCP engine's receive stage), so that both cut every line alike. A copy
    // of the settings, valid while settingsVersion() stays the same.
    class LineCutter {
    public:
        // The first byte of the terminator of the line starting at `line`, among the n bytes
        // held there, or nullptr.
        char* lineEnd(char* line, std::size_t n) const
        {
            const std::size_t room = n < m_capacity ? n : m_capacity;
            if (m_eolLength == 1)
                return static_cast<char*>(std::memchr(line, m_eolByte, room));
            return findSequence(line, room);
        }
        // The ends of up to `max` lines one after the other from `line` on, among the bytes up
        // to `end`, as lineEnd finds them: ends[i] is the terminator of line i, and line i + 1
        // starts behind it. Stops before a line with no end within the capacity. Returns the
        // count. For a loop over many lines: one scan of a block finds all the line ends in it,
        // where a search per line pays a call and its set-up for each.
        std::size_t lineEnds(char* line, char* end, char** ends, std::size_t max) const;
        std::size_t eolLength() const { return m_eolLength; }
        std::size_t capacity() const { return m_capacity; }

    private:
        friend class DataBuffer;
        char* findSequence(char* line, std::size_t room) const;
        const char* m_eol = nullptr;
        std::size_t m_eolLength = 0;
        std::size_t m_capacity = 0;
        char m_eolByte = 0;
    };
    LineCutter lineCutter() const;
    // True when lines are cut at a whole EOL sequence (not any-byte mode, an EOL set).
    bool CutsAtSequence() const { return m_storage && m_eol && m_eolLength > 0 && !m_anyByte; }
    // Start and held back to 0 (the data is dropped).
    void Empty() { m_start = m_held = 0; m_skipFrom = 0; }

    std::uint16_t capacity() const { return m_capacity; }
    std::uint16_t start() const { return m_start; }
    std::uint16_t held() const { return m_held; }
    const char* heldData() const { return m_storage ? m_storage.get() + m_start : ""; }
    const char* eol() const { return m_eol.get(); }
    std::uint16_t eolLength() const { return m_eolLength; }
    bool anyByteMode() const { return m_anyByte; }
    bool skipPending() const { return m_skipFrom != 0; }
    bool hasStorage() const { return bool(m_storage); }
    // Changes whenever the capacity, the EOL or the mode may have changed, so a caller cutting
    // lines itself can keep them in locals while it hands lines out.
    std::uint32_t settingsVersion() const { return m_settingsVersion; }

private:
    // Any-byte mode: drops the run of held bytes at the start that match the EOL bytes from
    // index `from` on; returns the EOL index where the run stopped.
    std::size_t dropTerminatorRun(std::size_t from);

    std::unique_ptr<char[]> m_storage;
    std::uint16_t m_capacity = 0;
    std::uint16_t m_start = 0;
    std::uint16_t m_held = 0;
    std::unique_ptr<char[]> m_eol;
    std::uint16_t m_eolLength = 0;
    bool m_anyByte = false;
    // Any-byte mode: when a line's terminator ran to the end of the held bytes part-way through
    // the EOL, the EOL index where the next data may continue it (0 = none).
    std::uint16_t m_skipFrom = 0;
    std::uint32_t m_settingsVersion = 0;
};

} // namespace wb
