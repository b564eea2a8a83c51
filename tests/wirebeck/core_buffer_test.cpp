// The receive buffer: line cutting in sequence and any-byte mode, split terminators, limits.
#include "wirebeck/data_buffer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using wb::DataBuffer;

void append(DataBuffer& buffer, const std::string& bytes)
{
    char* area = nullptr;
    std::uint16_t free = 0;
    ASSERT_TRUE(buffer.FreeSpace(area, free));
    ASSERT_GE(free, bytes.size());
    std::copy(bytes.begin(), bytes.end(), area);
    ASSERT_TRUE(buffer.Commit(static_cast<std::uint16_t>(bytes.size())));
}

std::vector<std::string> takeLines(DataBuffer& buffer)
{
    std::vector<std::string> lines;
    char* line = nullptr;
    std::uint16_t length = 0;
    while (buffer.TakeLine(line, length))
        lines.emplace_back(line, length);
    return lines;
}

struct LineCase {
    const char* name;
    std::string eol;
    bool anyByte;
    std::vector<std::string> chunks;      // arriving one after another
    std::vector<std::string> lines;       // every line cut, in order
    std::string held;                     // what stays in the buffer
};

class DataBufferLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(DataBufferLines, CutsLinesAcrossChunks)
{
    const LineCase& c = GetParam();
    DataBuffer buffer;
    buffer.Init();
    ASSERT_TRUE(buffer.SetCapacity(64));
    ASSERT_TRUE(buffer.SetEOL(c.eol.data(), static_cast<std::uint16_t>(c.eol.size())));
    buffer.SetAnyByteMode(c.anyByte);
    std::vector<std::string> lines;
    for (const std::string& chunk : c.chunks) {
        append(buffer, chunk);
        for (auto& l : takeLines(buffer))
            lines.push_back(l);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(std::string(buffer.heldData(), buffer.held()), c.held);
}

const std::string CRLF = "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Modes, DataBufferLines,
    ::testing::Values(
        LineCase{"SequenceKeepsRestAtFront", CRLF, false, {"ab\r\ncd"}, {"ab"}, "cd"},
        LineCase{"SequenceSplitTerminator", CRLF, false, {"ab\r", "\ncd\r\n"}, {"ab", "cd"}, ""},
        LineCase{"SequenceLoneCrIsData", CRLF, false, {"a\rb\r\n"}, {"a\rb"}, ""},
        LineCase{"SequenceFoundAfterFalseStarts", "\r\r\n", false, {"a\r\r\r\nb\r\r", "\n"}, {"a\r", "b"}, ""},
        LineCase{"AnyByteLoneLf", CRLF, true, {"ab\n"}, {"ab"}, ""},
        LineCase{"AnyByteCrLfAlone", CRLF, true, {"\r\n"}, {""}, ""},
        LineCase{"AnyByteLoneCrThenLine", CRLF, true, {"ab\rcd\r\n"}, {"ab", "cd"}, ""},
        LineCase{"AnyByteCrEndsChunkLfStartsNext", CRLF, true, {"ab\r", "\ncd\r\n"}, {"ab", "cd"}, ""},
        LineCase{"AnyByteSplitThenHeldRest", CRLF, true, {"ab\r", "\ncd"}, {"ab"}, "cd"},
        LineCase{"AnyByteBlankLineAfterFullTerminator", CRLF, true, {"ab\r\n", "\r\n"}, {"ab", ""}, ""},
        LineCase{"AnyByteBlankLineAfterSplitCr", CRLF, true, {"ab\r", "\r\n"}, {"ab", ""}, ""},
        LineCase{"ZeroByteTerminator", std::string("\0", 1), false,
                 {std::string("ab\0cd\0", 6)}, {"ab", "cd"}, ""},
        LineCase{"NoEolTakesEverything", "", false, {"abc"}, {"abc"}, ""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(DataBuffer, SplitTerminatorDroppedOnNextTake)
{
    // The rest of a split CR LF is dropped and the line behind it comes out at once.
    DataBuffer buffer;
    buffer.Init();
    ASSERT_TRUE(buffer.SetCapacity(16));
    buffer.SetEOL("\r\n", 2);
    buffer.SetAnyByteMode(true);
    append(buffer, "ab\r");
    EXPECT_EQ(takeLines(buffer), std::vector<std::string>{"ab"});
    EXPECT_TRUE(buffer.skipPending());
    append(buffer, "\ncd\r\n");
    EXPECT_EQ(takeLines(buffer), std::vector<std::string>{"cd"});
    EXPECT_FALSE(buffer.skipPending());
}

TEST(DataBuffer, FullBufferHasNoFreeSpaceAndCommitBeyondIsRefused)
{
    DataBuffer buffer;
    buffer.Init();
    ASSERT_TRUE(buffer.SetCapacity(4));
    char* area = nullptr;
    std::uint16_t free = 0;
    ASSERT_TRUE(buffer.FreeSpace(area, free));
    EXPECT_EQ(free, 4);
    EXPECT_FALSE(buffer.Commit(5));
    EXPECT_EQ(buffer.held(), 0);
    ASSERT_TRUE(buffer.Commit(4));
    EXPECT_FALSE(buffer.FreeSpace(area, free));
    char* all = nullptr;
    std::uint16_t length = 0;
    EXPECT_TRUE(buffer.TakeAll(all, length));
    EXPECT_EQ(length, 4);
    EXPECT_FALSE(buffer.TakeAll(all, length));
    EXPECT_EQ(length, 0);
}

TEST(DataBuffer, SameCapacityEmptiesWithoutReallocating)
{
    DataBuffer buffer;
    buffer.Init();
    ASSERT_TRUE(buffer.SetCapacity(8));
    append(buffer, "abc");
    const char* before = buffer.heldData();
    ASSERT_TRUE(buffer.SetCapacity(8));
    EXPECT_EQ(buffer.held(), 0);
    EXPECT_EQ(buffer.heldData(), before);
}


// The staged lines are cut by cutLines, a block of bytes at a time (a vector scan where it can);
// the line buffer cuts by lineEnd, one at a time. Both must find the same ends for every line:
// lines around the block size and the capacity, empty lines, lines longer than the buffer, any
// start, and cutting stopped by the taker or at a fill and taken up again where it stopped.
TEST(DataBuffer, CutLinesFindsTheEndsLineEndFindsOneByOne)
{
    for (const std::string eol : {"\n", "\r\n"}) {
        for (const std::uint16_t capacity : {4, 63, 64, 65, 100, 2048}) {
            const std::size_t lengths[] = {0, 1, 31, 32, 62, 63, 64, 65, 99, 127, 128,
                                           std::size_t(capacity) - 1, capacity, std::size_t(capacity) + 1,
                                           3 * std::size_t(capacity) + 7};
            std::string bytes;
            for (std::size_t i = 0; bytes.size() < 40000; ++i)
                bytes += std::string(lengths[(i * 7) % std::size(lengths)], char('a' + i % 26)) + eol;
            bytes += "unended";
            DataBuffer buffer;
            buffer.Init();
            ASSERT_TRUE(buffer.SetCapacity(capacity));
            ASSERT_TRUE(buffer.SetEOL(eol.data(), static_cast<std::uint16_t>(eol.size())));
            const DataBuffer::LineCutter cutter = buffer.lineCutter();
            for (const std::size_t start : {0, 1, 33}) {
                char* const end = bytes.data() + bytes.size();
                std::vector<char*> oneByOne;
                char* p = bytes.data() + start;
                while (char* const hit = cutter.lineEnd(p, std::size_t(end - p))) {
                    oneByOne.push_back(hit);
                    p = hit + eol.size();
                }
                char* const firstNotCut = p;
                // Every 0: never stopped; else every n-th line, or every n-th fill, stops it.
                for (const std::size_t every : {0, 1, 2, 37}) {
                    for (const bool atFills : {false, true}) {
                        SCOPED_TRACE(std::to_string(eol.size()) + " " + std::to_string(capacity) + " from " +
                                     std::to_string(start) + " stopped every " + std::to_string(every) +
                                     (atFills ? " fills" : " lines"));
                        std::vector<char*> cut;
                        std::size_t lines = 0, fills = 0;
                        char* p = bytes.data() + start;
                        const char* window = p + std::min<std::size_t>(capacity, std::size_t(end - p));
                        for (std::size_t resumed = 0; resumed <= oneByOne.size() + 1; ++resumed) {
                            bool stopped = false;
                            p = cutter.cutLines(
                                p, end, window,
                                [&] {
                                    stopped = atFills && every > 0 && ++fills % every == 0;
                                    return !stopped;
                                },
                                [&](char* line, char* terminator, char* next) {
                                    EXPECT_EQ(line, cut.empty() ? bytes.data() + start : cut.back() + eol.size());
                                    EXPECT_EQ(next, terminator + eol.size());
                                    EXPECT_LE(next, window);
                                    cut.push_back(terminator);
                                    stopped = !atFills && every > 0 && ++lines % every == 0;
                                    return !stopped;
                                });
                            if (!stopped)
                                break;
                            // Taken up again as a fill of its own.
                            if (atFills)
                                window = p + std::min<std::size_t>(capacity, std::size_t(end - p));
                        }
                        EXPECT_EQ(cut, oneByOne);
                        EXPECT_EQ(p, firstNotCut);
                    }
                }
            }
        }
    }
}

} // namespace
