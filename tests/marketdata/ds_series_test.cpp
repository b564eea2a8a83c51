// Series blocks, the series cache and the reply parsers, against a fake cell.
#include "formula/parser.h"
#include "marketdata/ds_catalogue.h"
#include "marketdata/rank_reply_parser.h"
#include "marketdata/rank_request.h"
#include "marketdata/series_block_decoder.h"
#include "marketdata/series_cache.h"
#include "sim/dataservice/series_block_encoder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <map>

namespace {

std::vector<std::uint8_t> payloadOfNibbles(const std::vector<int>& nibbles, int count = 1)
{
    dssim::NibbleWriter w;
    for (int n : nibbles)
        w.put(n);
    std::vector<std::uint8_t> out = {0, 1, 0, 0, 0, static_cast<std::uint8_t>(count >> 8),
                                     static_cast<std::uint8_t>(count)};
    const auto body = w.take();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Date word 0x1A2C: 20 January 2024.
const std::vector<int> kDate = {1, 10, 2, 12};

} // namespace

TEST(DsSeriesBlock, DateWordDecodes)
{
    const SeriesDate d = DecodeSeriesDateWord(0x1A2C);
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 20);
}

TEST(DsSeriesBlock, PackedNumbersDecode)
{
    struct Case {
        std::vector<int> nibbles;
        double value;
    };
    const Case cases[] = {
        {{1, 2, 10, 5, 12}, 12.5},
        {{13, 4, 12}, -4},
        {{12}, DBL_MIN},                                // no value
        {{0, 12}, 0},
        {{11, 14, 15, 7, 12}, 7},                       // fillers are skipped
        {{4, 13, 2, 12}, -42},                          // the sign applies last
        {{10, 2, 5, 12}, 0.25},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}, 1234567891234567.0},   // digits after 16 nibbles are skipped
        {{14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 3, 12}, 0},   // so is one after 16 fillers
    };
    for (const Case& c : cases) {
        std::vector<int> all = kDate;
        all.insert(all.end(), c.nibbles.begin(), c.nibbles.end());
        const auto payload = payloadOfNibbles(all);
        CSeriesBlockDecoder dec(payload.data(), payload.size());
        SeriesDate date;
        double value = -1;
        ASSERT_TRUE(dec.Next(date, value));
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(date.day, 20);
    }
}

// A number of a series block is the decimal its digits write: the value a formula gives the
// same decimal typed, so a series' price and a typed price compare equal.
TEST(DsSeriesBlock, NumbersEqualTheSameDecimalTyped)
{
    for (const char* text : {"37.65", "38.35", "36.45", "1.08595", "0.1", "100.07", "-37.65", "-0.0001",
                             "1234567.891234", "99999.99", "0.3"}) {
        std::vector<int> all = kDate;
        for (const char* c = text; *c; ++c)
            all.push_back(*c == '-' ? 13 : *c == '.' ? 10 : *c - '0');
        all.push_back(12);
        const auto payload = payloadOfNibbles(all);
        CSeriesBlockDecoder dec(payload.data(), payload.size());
        SeriesDate date;
        double value = 0;
        ASSERT_TRUE(dec.Next(date, value)) << text;
        TParser typed("", "", text, 0);
        typed.Parse(0, 0, 0, 0);
        double literal = 0;
        ASSERT_EQ(typed.Evaluate(0, &literal), 1) << text;
        EXPECT_EQ(value, literal) << text;
    }
}

TEST(DsSeriesBlock, DecoderNeverReadsPastThePayload)
{
    // A record whose end nibble never comes: every cut of the stream ends the decode cleanly.
    const std::vector<int> nibbles = {1, 10, 2, 12, 1, 2, 3, 4, 5};
    const auto payload = payloadOfNibbles(nibbles);
    for (size_t len = 0; len <= payload.size(); ++len) {
        std::vector<std::uint8_t> cut(payload.begin(), payload.begin() + len);
        cut.shrink_to_fit();   // so that a sanitizer sees a read past the end
        CSeriesBlockDecoder dec(cut.data(), cut.size());
        SeriesDate date;
        double value;
        EXPECT_FALSE(dec.Next(date, value));
    }
}

TEST(DsSeriesBlock, EncoderRoundTrip)
{
    std::vector<dssim::SeriesPoint> pts;
    for (int i = 0; i < 50; ++i)
        pts.push_back({2020 + i % 5, 1 + i % 12, 1 + i % 28, (i - 25) * 1.25, i == 7});
    const auto payload = dssim::EncodeSeriesPayload(513, true, pts);
    SeriesBlockHeader h;
    ASSERT_TRUE(CSeriesBlockDecoder::ReadHeader(payload.data(), payload.size(), h));
    EXPECT_EQ(h.requestId, 513);
    EXPECT_TRUE(h.lastBlock());
    EXPECT_EQ(h.recordCount, 50);
    CSeriesBlockDecoder dec(payload.data(), payload.size());
    for (const auto& p : pts) {
        SeriesDate d;
        double v;
        ASSERT_TRUE(dec.Next(d, v));
        EXPECT_EQ(d.year, p.year);
        EXPECT_EQ(d.month, p.month);
        EXPECT_EQ(d.day, p.day);
        EXPECT_DOUBLE_EQ(v, p.noValue ? DBL_MIN : p.value);
    }
}

TEST(DsSeriesCache, FeedTimeOfDates)
{
    EXPECT_EQ(SeriesDateToFeedTime(1801, 1, 1), 0u);   // also the "not a date" answer
    EXPECT_EQ(SeriesDateToFeedTime(1801, 1, 2), 43200u);
    EXPECT_EQ(SeriesDateToFeedTime(2024, 1, 20), 81468u * 43200u);
    EXPECT_EQ(SeriesDateToFeedTime(2024, 2, 30), 0u);
    EXPECT_EQ(SeriesDateToFeedTime(2024, 13, 1), 0u);
    EXPECT_EQ(SeriesDateToFeedTime(2100, 1, 1), 0u);   // beyond the 32-bit word
}

TEST(DsSeriesCache, InsertKeepsTimeOrderAndReplacesEqualTimes)
{
    struct Case {
        std::vector<std::pair<FeedTimeWord, double>> inserts;
        std::vector<std::pair<FeedTimeWord, double>> expected;
    };
    const Case cases[] = {
        {{{10, 1}, {20, 2}, {30, 3}}, {{10, 1}, {20, 2}, {30, 3}}},          // appends
        {{{10, 1}, {10, 5}}, {{10, 5}}},                                     // same date replaces
        {{{20, 2}, {10, 1}}, {{10, 1}, {20, 2}}},                            // earlier goes first
        {{{10, 1}, {30, 3}, {20, 2}}, {{10, 1}, {20, 2}, {30, 3}}},          // inserted between
        {{{10, 1}, {30, 3}, {30, 4}, {10, 0}}, {{10, 0}, {30, 4}}},
    };
    for (const Case& c : cases) {
        CRankSeriesCacheEntry e;
        for (auto [t, v] : c.inserts) {
            ASSERT_TRUE(CRankSeriesCache::InsertSeriesValue(e, t, v));
        }
        ASSERT_EQ(e.records.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(e.records[i].time, c.expected[i].first);
            EXPECT_EQ(e.records[i].value, c.expected[i].second);
        }
    }
    CRankSeriesCacheEntry e;
    CRankSeriesCache::InsertSeriesValue(e, 1, 1);
    EXPECT_EQ(e.records.capacity(), 1u);   // the first allocation holds one record
    CRankSeriesCache::InsertSeriesValue(e, 2, 1);
    EXPECT_EQ(e.records.capacity(), 101u);   // then by at least 100
}

namespace {

struct FakeCell {
    int hint = -1;
    int pending = 1;
    int notified = 0;
};

CServerDataSubscription* asCell(FakeCell& c)
{
    return reinterpret_cast<CServerDataSubscription*>(&c);
}

FakeCell& fromCell(CServerDataSubscription* c)
{
    return *reinterpret_cast<FakeCell*>(c);
}

struct Fixture {
    std::uint32_t now = 1'000'000;
    CRankCellAccess cells;
    CRankSeriesCache cache{[this] { return now; }};
    CRankRequestList requests;
    CRankCatalogue catalogue;
    CRankReplyParser parser{requests, cache, cells};

    Fixture()
    {
        cells.cacheHint = [](CServerDataSubscription* c) { return &fromCell(c).hint; };
        cells.setRequestPending = [](CServerDataSubscription* c, bool p) { fromCell(c).pending = p; };
        cells.notifyServerData = [](CServerDataSubscription* c) { ++fromCell(c).notified; };
        cache.SetCellAccess(&cells);
    }

    CRankRequest* queue(int id, const std::string& key, const char* column, FakeCell* cell)
    {
        auto r = std::make_unique<CRankRequest>();
        r->id = id;
        r->key = key;
        r->column = catalogue.FindColumn(column);
        r->cell = cell ? asCell(*cell) : nullptr;
        r->sent = 1;
        CRankRequest* raw = r.get();
        std::lock_guard lock(requests.Lock());
        requests.Append(std::move(r));
        return raw;
    }
};

} // namespace

TEST(DsSeriesCache, FindUsesTheCellHintAndCreatesOnDemand)
{
    Fixture f;
    FakeCell cell;
    std::lock_guard lock(f.cache.Lock());
    EXPECT_EQ(f.cache.FindSeriesCacheEntry(asCell(cell), "NYSE:ibm", "t7vIssuesTechRank", false), nullptr);
    CRankSeriesCacheEntry* a = f.cache.FindSeriesCacheEntry(nullptr, "NYSE:aa", "t7vIssuesTechRank", true);
    CRankSeriesCacheEntry* b = f.cache.FindSeriesCacheEntry(asCell(cell), "NYSE:ibm", "t7vIssuesTechRank", true);
    EXPECT_EQ(b->key, "IBM");
    EXPECT_EQ(f.cache.Size(), 2u);
    EXPECT_EQ(f.cache.FindSeriesCacheEntry(asCell(cell), "ibm", "t7vIssuesTechRank", false), b);
    EXPECT_EQ(cell.hint, 1);
    EXPECT_EQ(f.cache.FindSeriesCacheEntry(asCell(cell), "IBM", "t7vIssuesPowerRank", false), nullptr);
    cell.hint = 0;   // a stale hint falls back to the search and is corrected
    EXPECT_EQ(f.cache.FindSeriesCacheEntry(asCell(cell), "IBM", "t7vIssuesTechRank", false), b);
    EXPECT_EQ(cell.hint, 1);
    cell.hint = 99;
    EXPECT_EQ(f.cache.FindSeriesCacheEntry(asCell(cell), "AA", "t7vIssuesTechRank", false), a);
    EXPECT_EQ(cell.hint, 0);
}

TEST(DsSeriesCache, AgeingRemovesEntriesUnreadForFourHoursAtMostEveryFiveMinutes)
{
    const std::uint32_t kMin = 60'000, kHour = 60 * kMin;
    struct Case {
        std::uint32_t idle;        // since the entry was last read
        std::uint32_t sinceSweep;  // since the previous sweep
        bool removed;
    };
    const Case cases[] = {
        {4 * kHour, 5 * kMin, true},
        {4 * kHour - 1, 5 * kMin, false},
        {4 * kHour, 5 * kMin - 1, false},   // too soon after the previous sweep
        {10 * kHour, 1, false},
        {10 * kHour, 6 * kMin, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::lock_guard lock(f.cache.Lock());
        f.now += 10 * kHour;
        f.cache.AgeSeriesCache(true);   // a sweep now
        const std::uint32_t sweep = f.now;
        CRankSeriesCacheEntry* e = f.cache.FindSeriesCacheEntry(nullptr, "X", "t7vStockPrice", true);
        e->lastUseTick = sweep + c.sinceSweep - c.idle;
        f.now = sweep + c.sinceSweep;
        f.cache.FindSeriesCacheEntry(nullptr, "Y", "t7vStockPrice", false);
        EXPECT_EQ(f.cache.Size(), c.removed ? 0u : 1u) << c.idle << " " << c.sinceSweep;
    }
}

TEST(DsReplyParser, SeriesBlockStoresRecordsAndRetiresOnTheLastBlock)
{
    Fixture f;
    FakeCell cell;
    f.queue(5, "NYSE:IBM", "t7vIssuesTechRank", &cell);

    const auto first = dssim::EncodeSeriesPayload(5, false, {{2024, 1, 2, 10}, {2024, 1, 3, 11}});
    EXPECT_EQ(f.parser.ParseSeriesBlock(first.data(), first.size()), CRankReplyParser::Result::Stored);
    {
        std::lock_guard lock(f.requests.Lock());
        EXPECT_NE(f.requests.FindById(5), nullptr);   // not the last block: still queued
    }
    EXPECT_EQ(cell.notified, 0);

    const auto last = dssim::EncodeSeriesPayload(5, true, {{2024, 1, 1, 9}, {2024, 1, 3, 12}});
    EXPECT_EQ(f.parser.ParseSeriesBlock(last.data(), last.size()), CRankReplyParser::Result::Stored);
    {
        std::lock_guard lock(f.requests.Lock());
        EXPECT_EQ(f.requests.Size(), 0u);
    }
    EXPECT_EQ(cell.notified, 1);
    EXPECT_EQ(cell.pending, 0);

    std::lock_guard lock(f.cache.Lock());
    CRankSeriesCacheEntry* e = f.cache.FindSeriesCacheEntry(nullptr, "IBM", "t7vIssuesTechRank", false);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->RecordCount(), 3);
    EXPECT_EQ(e->records[0].time, SeriesDateToFeedTime(2024, 1, 1));
    EXPECT_EQ(e->records[0].value, 9);
    EXPECT_EQ(e->records[2].value, 12);   // replaced
}

TEST(DsReplyParser, SeriesBlocksThatAreIgnoredOrMalformed)
{
    Fixture f;
    FakeCell cell;
    f.queue(5, "IBM", "t7vIssuesTechRank", &cell);
    const auto zero = dssim::EncodeSeriesPayload(0, true, {{2024, 1, 2, 10}});
    const auto unknown = dssim::EncodeSeriesPayload(6, true, {{2024, 1, 2, 10}});
    auto overclaim = dssim::EncodeSeriesPayload(5, true, {{2024, 1, 2, 10}});
    overclaim[6] = 9;   // claims nine records, carries one
    const std::vector<std::uint8_t> cut = {0, 5, 2, 0};
    EXPECT_EQ(f.parser.ParseSeriesBlock(zero.data(), zero.size()), CRankReplyParser::Result::Ignored);
    EXPECT_EQ(f.parser.ParseSeriesBlock(unknown.data(), unknown.size()), CRankReplyParser::Result::Ignored);
    EXPECT_EQ(f.parser.ParseSeriesBlock(cut.data(), cut.size()), CRankReplyParser::Result::Malformed);
    EXPECT_EQ(f.cache.Size(), 0u);
    EXPECT_EQ(f.parser.ParseSeriesBlock(overclaim.data(), overclaim.size()),
              CRankReplyParser::Result::Malformed);
    EXPECT_EQ(cell.notified, 1);   // what it did carry is kept and the request is finished
}

TEST(DsReplyParser, RequestWhoseCellDetachedIsRetiredWithoutNotice)
{
    Fixture f;
    FakeCell cell;
    f.queue(9, "IBM", "t7vIssuesTechRank", &cell);
    {
        std::lock_guard lock(f.requests.Lock());
        f.requests.DetachCell(asCell(cell));
    }
    const auto block = dssim::EncodeSeriesPayload(9, true, {{2024, 1, 2, 10}});
    f.parser.ParseSeriesBlock(block.data(), block.size());
    EXPECT_EQ(cell.notified, 0);
    EXPECT_EQ(f.requests.Size(), 0u);
}

TEST(DsReplyParser, TextReplyStoresPairsAndZeroesLargeExponents)
{
    Fixture f;
    FakeCell cell;
    f.queue(7, "NYSE:IBM", "t7vFordPVR", &cell);
    EXPECT_EQ(f.parser.ParseGroupSectorReply("7,0,1,0,2,01/02/2024,1.5,01/03/2024,2E+12"),
              CRankReplyParser::Result::Stored);
    EXPECT_EQ(f.requests.Size(), 0u);
    EXPECT_EQ(cell.notified, 1);
    std::lock_guard lock(f.cache.Lock());
    CRankSeriesCacheEntry* e = f.cache.FindSeriesCacheEntry(nullptr, "IBM", "t7vFordPVR", false);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->RecordCount(), 2);
    EXPECT_EQ(e->records[0].time, SeriesDateToFeedTime(2024, 1, 2));
    EXPECT_EQ(e->records[0].value, 1.5);
    EXPECT_EQ(e->records[1].time, SeriesDateToFeedTime(2024, 1, 3));
    EXPECT_EQ(e->records[1].value, 0);
}

TEST(DsReplyParser, TextRepliesEdgeCases)
{
    Fixture f;
    FakeCell gs, ford;
    f.queue(3, "IBM", "t7vGSGroupName", &gs);
    f.queue(4, "IBM", "t7vFordPVR", &ford);
    EXPECT_EQ(f.parser.ParseGroupSectorReply("0,0,1,0,1,01/02/2024,1"), CRankReplyParser::Result::Ignored);
    EXPECT_EQ(f.parser.ParseGroupSectorReply("8,0,1,0,1,01/02/2024,1"), CRankReplyParser::Result::Ignored);
    f.parser.ParseGroupSectorReply("3,0,1,0,4,Aerospace,48,Electronic Technology,7");
    // more pairs announced than carried: stops when the data run out; not the last reply
    f.parser.ParseGroupSectorReply("4,0,0,0,3,01/02/2024,1,01/03/2024");
    EXPECT_EQ(gs.notified, 1);
    EXPECT_EQ(ford.notified, 0);
    std::lock_guard lock(f.cache.Lock());
    CRankSeriesCacheEntry* e = f.cache.FindSeriesCacheEntry(nullptr, "IBM", "t7vGSGroupName", false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->groupSector[0], "Aerospace");
    EXPECT_EQ(e->groupSector[1], "48");
    EXPECT_EQ(e->groupSector[2], "Electronic Technology");
    EXPECT_EQ(e->groupSector[3], "7");
    CRankSeriesCacheEntry* p = f.cache.FindSeriesCacheEntry(nullptr, "IBM", "t7vFordPVR", false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->RecordCount(), 1);
}

TEST(DsReplyParser, TextValues)
{
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5},   {"2E+12", 0},     {"2e+10", 2e10}, {"3E-11", 0},  {"3E-10", 3e-10},
        {"-7.25", -7.25}, {"2E12", 2e12}, {"", 0},         {"abc", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_DOUBLE_EQ(CRankReplyParser::ParseTextValue(text), value) << text;
    }
}

TEST(DsReplyParser, TextReplyBeyondTheRecordCapIsAnOverflow)
{
    // Daily dates from 1850 on: more distinct days than one entry may hold.
    Fixture f;
    FakeCell cell;
    f.queue(11, "IBM", "t7vFordPVR", &cell);
    const int pairs = static_cast<int>(CRankSeriesCache::kMaxRecords) + 10;
    std::string text = "11,0,0,0," + std::to_string(pairs);
    int y = 1850, m = 1, d = 1;
    char date[32];
    for (int i = 0; i < pairs; ++i) {
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", m, d, y);
        text += ",";
        text += date;
        text += ",1";
        if (++d > 28) {   // 28 days a month keeps every date real
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    EXPECT_EQ(f.parser.ParseGroupSectorReply(text), CRankReplyParser::Result::Overflow);
    EXPECT_EQ(f.requests.Size(), 0u);   // given up, with what it held
    EXPECT_EQ(cell.notified, 1);
    std::lock_guard lock(f.cache.Lock());
    CRankSeriesCacheEntry* e = f.cache.FindSeriesCacheEntry(nullptr, "IBM", "t7vFordPVR", false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<size_t>(e->RecordCount()), CRankSeriesCache::kMaxRecords);
}
