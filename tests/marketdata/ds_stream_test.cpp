// Reassembly of the data connection's stream: records split at any byte parse as whole ones.
#include "marketdata/data_port_stream.h"
#include "sim/dataservice/series_block_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every callback as one tagged string, so a test can compare whole event sequences.
// Setting refuseBlocks makes OnSeriesBlock return false, which the stream is expected to report as
// a Violation.
struct RecordingSink : CDataPortStream::Sink {
    std::vector<std::string> events;
    bool refuseBlocks = false;

    bool OnSeriesBlock(const std::uint8_t* p, std::size_t n) override
    {
        // The block arrives as raw payload bytes, so this event's size is 4 plus the payload
        // length, as the three-chunk test checks.
        events.push_back("DSB:" + std::string(reinterpret_cast<const char*>(p), n));
        return !refuseBlocks;
    }
    bool OnGroupSectorText(const char* text) override
    {
        events.push_back(std::string("DSE:") + text);
        return true;
    }
    bool OnKeepAlive() override
    {
        events.push_back("SAN");
        return true;
    }
    bool OnServerDataValid() override
    {
        events.push_back("SVD");
        return true;
    }
};

// Mixes a 30-point block, a keep-alive, a group text reply, an unknown "XYZ" line, an empty block
// and "SVD". Only the unknown line yields no event, so a whole parse gives five events.
std::string sampleStream()
{
    std::vector<dssim::SeriesPoint> pts;
    for (int i = 0; i < 30; ++i)
        pts.push_back({2023, 1 + i % 12, 1 + i % 28, i * 1.5});
    std::string s = dssim::FrameSeriesBlock(dssim::EncodeSeriesPayload(3, false, pts), "12", "x");
    s += "SAN\r";
    s += dssim::FrameTextReply("4,0,1,0,4,Aerospace,48,Electronic Technology,7");
    s += "XYZ,ignored\r";
    s += dssim::FrameSeriesBlock(dssim::EncodeSeriesPayload(3, true, {}));
    s += "SVD\r";
    return s;
}

// Cuts are ascending absolute offsets into the stream, and the stream size is added as the last
// one. For example, cuts {5} feed [0,5) and then [5,end). Every Feed must return Ok, and no bytes
// may be held at the end.
std::vector<std::string> feedInPieces(const std::string& stream, const std::vector<size_t>& cuts)
{
    RecordingSink sink;
    CDataPortStream port(sink);
    size_t from = 0;
    std::vector<size_t> all = cuts;
    all.push_back(stream.size());
    for (size_t to : all) {
        std::string piece = stream.substr(from, to - from);
        EXPECT_EQ(port.Feed(piece.data(), piece.size()), CDataPortStream::FeedResult::Ok);
        from = to;
    }
    EXPECT_EQ(port.HeldBytes(), 0u);
    return sink.events;
}

} // namespace

TEST(DsStream, SplitAtEveryBytePositionParsesLikeTheWholeStream)
{
    const std::string stream = sampleStream();
    const std::vector<std::string> whole = feedInPieces(stream, {});
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[1], "SAN");
    EXPECT_EQ(whole[2], "DSE:4,0,1,0,4,Aerospace,48,Electronic Technology,7");
    EXPECT_EQ(whole[4], "SVD");
    // Each single split point must give exactly the events of the unsplit stream.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        ASSERT_EQ(feedInPieces(stream, {cut}), whole) << "cut at " << cut;
    }
    // and byte by byte
    std::vector<size_t> every;
    for (size_t i = 1; i < stream.size(); ++i)
        every.push_back(i);
    EXPECT_EQ(feedInPieces(stream, every), whole);
}

TEST(DsStream, BlockInThreeChunksIsDeliveredOnceAfterTheThird)
{
    const auto payload = dssim::EncodeSeriesPayload(1, true, {{2024, 1, 2, 3.5}, {2024, 1, 3, 4}});
    const std::string block = dssim::FrameSeriesBlock(payload);
    // The header is whatever the framing adds in front of the payload. Splitting after it and then
    // halfway through the payload leaves the block incomplete twice.
    const size_t header = block.size() - payload.size();
    RecordingSink sink;
    CDataPortStream port(sink);
    std::string a = block.substr(0, header), b = block.substr(header, payload.size() / 2),
                c = block.substr(header + payload.size() / 2);
    port.Feed(a.data(), a.size());
    port.Feed(b.data(), b.size());
    EXPECT_TRUE(sink.events.empty());
    port.Feed(c.data(), c.size());
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].size(), 4 + payload.size());
}

TEST(DsStream, TwoLinesAndHalfAThird)
{
    RecordingSink sink;
    CDataPortStream port(sink);
    std::string chunk = "SAN\rSVD\rDSE,0,0,1,0";
    port.Feed(chunk.data(), chunk.size());
    EXPECT_EQ(sink.events, (std::vector<std::string>{"SAN", "SVD"}));
    // The 11 held bytes are the unfinished "DSE,0,0,1,0". Once it completes, the reported text is
    // everything after the third comma, "1,0,1,0,0".
    EXPECT_EQ(port.HeldBytes(), 11u);
    std::string rest = ",1,0,0\r";
    port.Feed(rest.data(), rest.size());
    EXPECT_EQ(sink.events.back(), "DSE:1,0,1,0,0");
}

// A case is held when it produces no event yet. The 15-byte and 16-byte zero-padded cases differ
// by one byte and mark the exact length at which an empty block becomes complete and is delivered.
TEST(DsStream, IncompleteHeadersAreHeld)
{
    struct Case {
        std::string bytes;
        bool held;
    };
    const Case cases[] = {
        {"DSB,1,2,", true},
        // the header ends 8 bytes after the second comma: held although its length field is 0
        {std::string("DSB,1,2,\0\0" "\0\0\0\0\0", 15), true},
        {std::string("DSB,1,2,\0\0" "\0\0\0\0\0\0", 16), false},
        {"DSB,123", true},   // no comma after the first field
        {"DS", true},
        {"SAN", true},        // no CR yet
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        CDataPortStream port(sink);
        std::string bytes = c.bytes;
        port.Feed(bytes.data(), bytes.size());
        EXPECT_EQ(sink.events.empty(), c.held) << c.bytes.size();
    }
}

// 336 is 28 days times 12 months, so the year advances once every twelve 28-day months of points.
TEST(DsStream, RepliesAbove64KBParse)
{
    // Many blocks in one burst, consumed count well above 65535.
    std::vector<dssim::SeriesPoint> pts;
    for (int i = 0; i < 3000; ++i)
        pts.push_back({1990 + i / 336, 1 + (i / 28) % 12, 1 + i % 28, i * 0.25});
    const std::string block = dssim::FrameSeriesBlock(dssim::EncodeSeriesPayload(1, false, pts));
    std::string burst;
    while (burst.size() < 200'000)
        burst += block;
    burst += "SVD\r";
    RecordingSink sink;
    CDataPortStream port(sink);
    // The burst is whole blocks plus the 4-byte "SVD\r". Subtracting 4 therefore divides exactly
    // into the block count.
    const size_t blocks = (burst.size() - 4) / block.size();
    // in 30000-byte chunks, as the connection delivers them
    for (size_t from = 0; from < burst.size(); from += 30000) {
        std::string piece = burst.substr(from, 30000);
        ASSERT_EQ(port.Feed(piece.data(), piece.size()), CDataPortStream::FeedResult::Ok);
    }
    EXPECT_EQ(sink.events.size(), blocks + 1);
    EXPECT_EQ(sink.events.back(), "SVD");
    EXPECT_EQ(port.HeldBytes(), 0u);
}

TEST(DsStream, PeerThatFloodsOrMisbehavesIsReported)
{
    RecordingSink sink;
    // The held-byte limit is 1000. The first 600 bytes fit, but the second 600 would make 1200, so
    // Overflow is returned and the held bytes are dropped. The port then starts empty for the next
    // check.
    CDataPortStream port(sink, 1000);
    std::string line(600, 'x');   // a line that never ends
    EXPECT_EQ(port.Feed(line.data(), line.size()), CDataPortStream::FeedResult::Ok);
    EXPECT_EQ(port.Feed(line.data(), line.size()), CDataPortStream::FeedResult::Overflow);
    EXPECT_EQ(port.HeldBytes(), 0u);

    sink.refuseBlocks = true;
    // The refused block is still recorded before the sink returns false. The "SAN" after it must
    // not be delivered.
    std::string bad = dssim::FrameSeriesBlock(dssim::EncodeSeriesPayload(1, true, {})) + "SAN\r";
    EXPECT_EQ(port.Feed(bad.data(), bad.size()), CDataPortStream::FeedResult::Violation);
    EXPECT_EQ(sink.events.size(), 1u);   // nothing after the refused record
}

TEST(DsStream, ShortGroupLinesNeverReachPastTheirEnd)
{
    // Each stream is fed in the given pieces; the bytes after a short "DSE" line look like the
    // fields it lacks, so a search that left the line would report them.
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> events;
    };
    // A "DSE" line yields an event only with three commas, carrying the text after the third one,
    // which may be empty. Feeding "DS" alone checks that a held prefix is not completed from the
    // bytes after its CR.
    const Case cases[] = {
        {{"DSE\r,a,b,c\rSAN\r"}, {"SAN"}},
        {{"DS", "E\r,a,b,c\rSAN\r"}, {"SAN"}},
        {{"\x01" "DS", "E\r,a,b,c\rSAN\r"}, {"SAN"}},
        {{"DSE,\r,b,c\rSAN\r"}, {"SAN"}},
        {{"DSE,1\r,b,c\rSAN\r"}, {"SAN"}},
        {{"DSE,1,2,\r"}, {"DSE:"}},
        {{"DSE,1,2,g\r"}, {"DSE:g"}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        CDataPortStream port(sink);
        for (std::string piece : c.pieces)
            EXPECT_EQ(port.Feed(piece.data(), piece.size()), CDataPortStream::FeedResult::Ok);
        EXPECT_EQ(sink.events, c.events) << c.pieces[0];
        // Every case ends in a CR, so nothing may stay held.
        EXPECT_EQ(port.HeldBytes(), 0u);
    }
}
