// dravix sets over the simulated market in manual (deterministic) mode.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/dravix/dravix_client.h"
#include "platform/dravix/field_block.h"
#include "platform/dravix/set_text.h"
#include "dravix_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
// Declared only in address-sanitizer builds; it reports the bytes the sanitizer's allocator has
// handed out and HeapInUse below reads it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace dravix;

namespace {

// Each test gets its own manual-mode client, logged on in the constructor, so sets can be created
// at once and nothing carries over between tests.
class DravixSets : public ::testing::Test {
protected:
    DravixSets() : client(ManualOptions()) { client.SimLogon("tester"); }
    DravixClient client;
};

// v starts as NaN, so a read that fails without writing leaves NaN, which no expected value
// compares equal to.
double Rec(TRecordSet* set, long rec, const char* field)
{
    double v = std::nan("");
    set->GetRecDouble(rec, set->GetFieldIx(field), &v);
    return v;
}

// Whether a sink call's list of changed fields names the given field.
bool HasField(const SinkCall& call, int field)
{
    for (unsigned char f : call.fields) if (f == field) return true;
    return false;
}

} // namespace

TEST_F(DravixSets, SnapshotResolvesTheTypedSymbolAndFollowsTrades)
{
    // The lower-case, unqualified name resolves to the exchange-qualified symbol that GetExpr
    // reports.
    SnapshotSet* set = client.CreateSnapshotSet("ibm");
    ASSERT_NE(set, nullptr);
    RecordingSink sink;
    set->SetSink(&sink);
    EXPECT_TRUE(set->Init());
    EXPECT_EQ(set->GetSymbolStatus(), SYMBOL_OK);
    char buf[254];
    ASSERT_TRUE(set->GetExpr(buf, sizeof buf));
    EXPECT_STREQ(buf, "NYSE:IBM");
    ASSERT_TRUE(set->GetTitle(buf, sizeof buf));
    EXPECT_STREQ(buf, "International Business Machines Corp");
    // Reference data such as yesterday's close is present as soon as Init returns, before any
    // trade.
    EXPECT_GT(set->RetDouble(SF_Yest), 0.0);
    EXPECT_EQ(set->GetPriceType(SF_Last), kDefaultPriceType);
    // Volume has price type 0 while prices carry the default type.
    EXPECT_EQ(set->GetPriceType(SF_DailyVolume), 0);
    ASSERT_TRUE(set->FillBuff(SF_Symbol, buf, sizeof buf));
    EXPECT_STREQ(buf, "NYSE:IBM");
    ASSERT_TRUE(set->FillBuff(SF_SectorName, buf, sizeof buf));
    EXPECT_STREQ(buf, "Technology");
    EXPECT_FALSE(set->FillBuff(SF_Last, buf, sizeof buf)) << "no trade yet today";
    EXPECT_EQ(sink.Count(), 0u) << "manual mode holds notifications until the test pumps";

    // Pump delivers the notice Init queued, and that first notice carries no field list.
    client.Pump();
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_TRUE(sink.calls[0].fieldsNull);

    // Injected trades notify at once, without a pump: the count is checked straight after.
    ASSERT_TRUE(client.InjectTrade("IBM", 101.5, 1200));
    ASSERT_EQ(sink.Count(), 2u);
    EXPECT_TRUE(HasField(sink.calls[1], SF_Last));
    EXPECT_TRUE(HasField(sink.calls[1], SF_DailyVolume));
    // A trade names last and volume among its changed fields but not the bid, which only quotes
    // change.
    EXPECT_FALSE(HasField(sink.calls[1], SF_Bid));
    EXPECT_DOUBLE_EQ(set->RetDouble(SF_Last), 101.5);
    // The integer form is scaled by the default price type: 101.5 reads 10150, and FillBuff prints
    // it with two decimals.
    EXPECT_EQ(set->RetDWord(SF_Last), 10150u);
    EXPECT_DOUBLE_EQ(set->RetDouble(SF_DailyVolume), 1200);
    ASSERT_TRUE(set->FillBuff(SF_Last, buf, sizeof buf));
    EXPECT_STREQ(buf, "101.50");
    // Net change is last minus yesterday's close.
    EXPECT_DOUBLE_EQ(set->RetDouble(SF_Net), 101.5 - set->RetDouble(SF_Yest));
    EXPECT_DOUBLE_EQ(set->RetDouble(SF_TradeTime), 93000.0);

    // The quote is addressed by the qualified symbol and still reaches the set opened as ibm; the
    // size text joins bid and ask sizes with " x ".
    ASSERT_TRUE(client.InjectQuote("NYSE:IBM", 101.4, 101.6, 300, 500));
    EXPECT_TRUE(HasField(sink.calls.back(), SF_Bid));
    ASSERT_TRUE(set->FillBuff(SF_QuoteSize, buf, sizeof buf));
    EXPECT_STREQ(buf, "300 x 500");

    // The qualified symbol's field list never names a field it did not change.
    client.DeleteSnapshotSet(set);
    // Deleting the only set leaves the client with none live.
    EXPECT_EQ(client.LiveSetCount(), 0);
}

TEST_F(DravixSets, SnapshotTextFieldsEachKeepTheirOwnText)
{
    SnapshotSet* set = client.CreateSnapshotSet("IBM");
    ASSERT_TRUE(set->Init());
    ASSERT_TRUE(client.InjectTrade("IBM", 101.5, 1200));
    ASSERT_TRUE(client.InjectQuote("IBM", 101.4, 101.6, 300, 500));
    // Shape checks for texts whose exact value comes from reference data: all digits, ten
    // characters with slashes at positions 2 and 5, one word without spaces, or anything.
    auto digits = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    auto date = [](const std::string& t) { return t.size() == 10 && t[2] == '/' && t[5] == '/'; };
    auto word = [](const std::string& t) { return !t.empty() && t.find(' ') == std::string::npos; };
    auto any = [](const std::string&) { return true; };
    // Each case gives a field, whether FillBuff reports a text, and a check of that text; the last
    // three are a reserved field and two indices outside the field range.
    const struct {
        short field;
        bool filled;   // false: no value (yet), an empty text
        std::function<bool(const std::string&)> reads;
    } cases[] = {
        {SF_Title, true, [](const std::string& t) { return t == "International Business Machines Corp"; }},
        {SF_Symbol, true, [](const std::string& t) { return t == "NYSE:IBM"; }},
        {SF_SectorName, true, [](const std::string& t) { return t == "Technology"; }},
        {SF_QuoteSize, true, [](const std::string& t) { return t == "300 x 500"; }},
        {SF_FinancialsDate, true, date},
        {SF_IndustryCode, true, digits},
        {SF_IndustryName, true, [](const std::string& t) { return !t.empty() && t != "Technology"; }},
        {SF_TradeExg, true, word},
        {SF_BidExg, true, word},
        {SF_AskExg, true, word},
        {SF_BestBidExg, true, word},
        {SF_BestAskExg, true, word},
        {SF_Last, true, [](const std::string& t) { return t == "101.50"; }},
        {SF_DailyVolume, true, [](const std::string& t) { return t == "1200"; }},
        // The fields quote events write sit apart from the others: each reads its own number.
        {SF_Bid, true, [](const std::string& t) { return t == "101.40"; }},
        {SF_Ask, true, [](const std::string& t) { return t == "101.60"; }},
        {SF_TradeSize, true, [](const std::string& t) { return t == "1200"; }},
        {SF_BidSize, true, [](const std::string& t) { return t == "300"; }},
        {SF_AskSize, true, [](const std::string& t) { return t == "500"; }},
        {SF_TradeTime, true, [](const std::string& t) { return t.size() == 8 && t[2] == ':' && t[5] == ':'; }},
        {SF_DailyHigh, true, [](const std::string& t) { return !t.empty() && t != "0"; }},
        {SF_Reserved5, false, any},
        {-1, false, any},
        {SF_Count, false, any},
    };
    for (const auto& c : cases) {
        // The buffer starts non-empty, so a FillBuff that fails must still write an empty text for
        // the check below to pass.
        char buf[64] = "x";
        const bool filled = set->FillBuff(c.field, buf, sizeof buf);
        EXPECT_EQ(filled, c.filled) << "field " << c.field << ": " << buf;
        if (filled) EXPECT_TRUE(c.reads(buf)) << "field " << c.field << ": " << buf;
        else EXPECT_STREQ(buf, "") << "field " << c.field;
        // Text fields refuse the numeric reads: GetDouble reports failure and RetDWord gives 0.
        if (IsSnapshotTextField(c.field)) {
            double v = 1.0;
            EXPECT_FALSE(set->GetDouble(c.field, &v)) << "a text is not a number: " << c.field;
            EXPECT_EQ(set->RetDWord(c.field), 0u) << c.field;
        }
    }
    client.DeleteSnapshotSet(set);
}

TEST_F(DravixSets, UnknownSymbolsAndIndices)
{
    // An unknown symbol still yields a set; the failure shows in its status after Init.
    SnapshotSet* unknown = client.CreateSnapshotSet("NOSUCH");
    ASSERT_NE(unknown, nullptr);
    unknown->Init();
    EXPECT_EQ(unknown->GetSymbolStatus(), SYMBOL_UNKNOWN);
    EXPECT_EQ(unknown->RetDouble(SF_Yest), 0.0);
    char buf[64];
    // Every read of an unknown symbol fails: prices, times, reference values and text alike.
    for (short field : {SF_Last, SF_Bid, SF_TradeTime, SF_Yest, SF_Title}) {
        double v = 1.0;
        EXPECT_FALSE(unknown->GetDouble(field, &v)) << "field " << field;
        EXPECT_FALSE(unknown->FillBuff(field, buf, sizeof buf)) << "field " << field;
    }
    EXPECT_FALSE(unknown->GetTitle(buf, sizeof buf));
    client.DeleteSnapshotSet(unknown);

    // Index symbols resolve and carry a previous close above 100.
    for (const char* index : {"INDEX:COMPX", "INDEX:DOT.X", "INDEX:INDU"}) {
        SnapshotSet* set = client.CreateSnapshotSet(index);
        set->Init();
        EXPECT_EQ(set->GetSymbolStatus(), SYMBOL_OK) << index;
        EXPECT_GT(set->RetDouble(SF_Yest), 100.0) << index;
        client.DeleteSnapshotSet(set);
    }
}

TEST_F(DravixSets, OptionSnapshotCarriesItsDescription)
{
    // An option symbol's title is its contract description; its quote has an ask above the bid and
    // some open interest.
    SnapshotSet* set = client.CreateSnapshotSet("OPRA:IBMCT");
    set->Init();
    ASSERT_EQ(set->GetSymbolStatus(), SYMBOL_OK);
    char title[128];
    ASSERT_TRUE(set->GetTitle(title, sizeof title));
    EXPECT_STREQ(title, "IBM MAR26 100.00 CALL");
    EXPECT_GT(set->RetDouble(SF_Ask), set->RetDouble(SF_Bid));
    EXPECT_GT(set->RetDouble(SF_DailyOpenInterest), 0.0);
    client.DeleteSnapshotSet(set);
}

TEST_F(DravixSets, DailyBarsAgreeWithTheQuote)
{
    TRecordSet* bars = client.CreateTRecordSet("IBM,D");
    SnapshotSet* quote = client.CreateSnapshotSet("IBM");
    ASSERT_NE(bars, nullptr);
    RecordingSink sink;
    bars->SetSink(&sink);
    // Init returns REC_INIT_PRESENT when the records are there at once; the window holds exactly
    // the 50 asked for, numbered 0 to 49.
    EXPECT_EQ(bars->Init(50, 0), REC_INIT_PRESENT);
    quote->Init();
    long first = -1, last = -1;
    ASSERT_EQ(bars->GetRecRange(&first, &last), 50);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 49);
    EXPECT_EQ(bars->GetIntervalDWord(), kIntervalDaily);
    // Before any trade today the newest daily bar is the previous session, so its close matches
    // the quote's yesterday close.
    EXPECT_DOUBLE_EQ(Rec(bars, last, "Close"), quote->RetDouble(SF_Yest));
    // The completion notice waits for the pump, like every notice in manual mode.
    client.Pump();
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.calls[0].a, REC_NOTICE_COMPLETE);

    // The day's first trade opens a new bar with an append notice, and the window slides to 1..50
    // to keep its 50 records.
    client.InjectTrade("IBM", 99.0, 1000);
    ASSERT_EQ(sink.Count(), 2u);
    EXPECT_EQ(sink.calls[1].a, REC_NOTICE_APPEND);
    ASSERT_EQ(bars->GetRecRange(&first, &last), 50) << "the set keeps the number of records asked for";
    EXPECT_EQ(last, 50);
    EXPECT_EQ(first, 1);
    // A later trade on the same day updates bar 50 in place, and the notice's b names that record.
    client.InjectTrade("IBM", 102.0, 500);
    EXPECT_EQ(sink.calls.back().a, REC_NOTICE_UPDATE);
    EXPECT_EQ(sink.calls.back().b, 50);
    EXPECT_DOUBLE_EQ(Rec(bars, 50, "Close"), 102.0);
    // The open bar's high, low and volume follow the quote's daily figures.
    EXPECT_DOUBLE_EQ(Rec(bars, 50, "High"), quote->RetDouble(SF_DailyHigh));
    EXPECT_DOUBLE_EQ(Rec(bars, 50, "Low"), quote->RetDouble(SF_DailyLow));
    EXPECT_DOUBLE_EQ(Rec(bars, 50, "Volume"), quote->RetDouble(SF_DailyVolume));
    std::uint32_t t = 0;
    // The open bar's end time splits into calendar parts with hour 16.
    ASSERT_TRUE(bars->GetETime(50, 1, &t));
    int y, m, d, h;
    SplitFeedTime(t, &y, &m, &d, &h);
    EXPECT_EQ(std::vector<int>({y, m, d, h}), std::vector<int>({2026, 3, 2, 16}));
    bool exact = false;
    // GetIndex maps that end time back to record 50 and reports an exact match.
    EXPECT_EQ(bars->GetIndex(t, &exact), 50);
    EXPECT_TRUE(exact);
    // Record 51 lies past the window's end, so the read fails.
    EXPECT_FALSE(bars->GetRecDouble(51, 0, nullptr));
    double v;
    // A negative field index fails.
    EXPECT_FALSE(bars->GetRecDouble(50, -1, &v));
    // A block read over records 48..52 (51 and 52 not held) and one that starts before the
    // first: what is held reads as GetRecDouble reads it, the rest is marked missing.
    const short close = bars->GetFieldIx("Close");
    // From 48 the block runs to 52, its last two past the window's end; from -2 it runs to 2, with
    // -2..0 before the window's first record, 1.
    for (const long from : {48L, -2L}) {
        SCOPED_TRACE(from);
        double block[5] = {};
        // Marks start at 9 so each one must be written as 1 or 0.
        unsigned char ok[5] = {9, 9, 9, 9, 9};
        bars->GetRecDoubles(from, 5, close, block, ok);
        for (long k = 0; k < 5; ++k) {
            double one = 0.0;
            const bool held = bars->GetRecDouble(from + k, close, &one);
            EXPECT_EQ(ok[k], held ? 1 : 0) << "record " << from + k;
            if (held) {
                EXPECT_EQ(block[k], one) << "record " << from + k;
            }
        }
    }
    unsigned char none[3] = {9, 9, 9};
    double ignored[3];
    // With field -1 every record is marked missing.
    bars->GetRecDoubles(49, 3, -1, ignored, none);
    EXPECT_EQ(std::vector<int>(none, none + 3), std::vector<int>({0, 0, 0}));
    char text[64];
    // The updated close in string and integer form: 102.00 and 10200.
    ASSERT_TRUE(bars->GetRecString(50, bars->GetFieldIx("Close"), text, sizeof text));
    EXPECT_STREQ(text, "102.00");
    std::uint32_t units = 0;
    ASSERT_TRUE(bars->GetRecDWord(50, bars->GetFieldIx("Close"), &units));
    EXPECT_EQ(units, 10200u);
    client.DeleteTRecordSet(bars);
    client.DeleteSnapshotSet(quote);
}

TEST_F(DravixSets, LongIntervalVolumesAreStoredDividedBy256)
{
    // This trade comes before the weekly set exists, and the set must include it when loaded.
    client.InjectTrade("IBM", 100.0, 25600);
    TRecordSet* weekly = client.CreateTRecordSet("IBM,W");
    ASSERT_EQ(weekly->Init(10, 0), REC_INIT_PRESENT);
    long first, last;
    ASSERT_GT(weekly->GetRecRange(&first, &last), 0);
    // The market day is a Monday: this week holds only today's trade.
    EXPECT_DOUBLE_EQ(Rec(weekly, last, "Volume"), 100.0);
    client.InjectTrade("IBM", 100.5, 256);
    // Adding 256 shares raises the stored volume by exactly one.
    EXPECT_DOUBLE_EQ(Rec(weekly, last, "Volume"), 101.0);
    char interval[32] = "IBM";
    // With true the interval's name is appended, after a space, to the text already in the buffer.
    ASSERT_TRUE(weekly->GetIntervalString(interval, sizeof interval, true));
    EXPECT_STREQ(interval, "IBM Weekly");
    client.DeleteTRecordSet(weekly);
}

TEST_F(DravixSets, IndicatorSeriesFollowTheBars)
{
    TRecordSet* bars = client.CreateTRecordSet("IBM,D");
    // A study expression: ma over IBM's daily closes with arguments 10 and 0.
    TRecordSet* ma = client.CreateTRecordSet("ma(IBM,Close,10,0),D");
    ASSERT_NE(ma, nullptr);
    bars->Init(30, 0);
    EXPECT_EQ(ma->Init(30, 0), REC_INIT_PRESENT);
    // The single output field is named after the input, Close at index 0; bar fields such as Open
    // are absent.
    EXPECT_EQ(ma->GetFieldIx("Close"), 0);
    EXPECT_EQ(ma->GetFieldIx("Open"), -1);
    char expr[254];
    ma->GetExpr(expr, sizeof expr);
    // The expression reads back with its symbol qualified.
    EXPECT_STREQ(expr, "ma(NYSE:IBM,Close,10,0),D");
    // The plain mean of the ten closes ending at a record, read from the bar set.
    auto mean10 = [&](long last) {
        double s = 0;
        for (long r = last - 9; r <= last; ++r) s += Rec(bars, r, "Close");
        return s / 10;
    };
    // Study records share the bar set's numbering: study record 29 is the mean of bars 20..29.
    EXPECT_NEAR(Rec(ma, 29, "Close"), mean10(29), 1e-9);
    RecordingSink sink;
    ma->SetSink(&sink);
    // The trade moves the newest bar; the study's newest record follows it and notifies its sink.
    client.InjectTrade("IBM", 150.0, 100);
    ASSERT_GE(sink.Count(), 1u);
    long first, last;
    bars->GetRecRange(&first, &last);
    long mfirst, mlast;
    ma->GetRecRange(&mfirst, &mlast);
    EXPECT_NEAR(Rec(ma, mlast, "Close"), mean10(last), 1e-9);
    // The average carries its input's price type, while RSI, bounded to 0..100, has type 0.
    EXPECT_EQ(ma->GetPriceType(0), kDefaultPriceType);

    TRecordSet* rsi = client.CreateTRecordSet("rsi(IBM,14),D");
    rsi->Init(20, 0);
    const double r = Rec(rsi, 19, "RSI");
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 100.0);
    EXPECT_EQ(rsi->GetPriceType(0), 0);
    for (TRecordSet* s : {bars, ma, rsi}) client.DeleteTRecordSet(s);
}

// Block reads across an indicator's warm-up (records without a value) and past it: each record
// is marked and read as GetRecDouble reads it, whatever the block's length and start. Several
// fields read at once (fields whose warm-ups differ; every bar field, more than one walk over
// the rows takes; a field twice; fields that do not exist) read each as alone; end times read as
// GetETime reads them (0 where it fails).
TEST_F(DravixSets, BlockReadsMarkRecordsWithoutAValue)
{
    TRecordSet* ma = client.CreateTRecordSet("ma(IBM,Close,10,0),D");
    TRecordSet* macd = client.CreateTRecordSet("macd(IBM,Close,12,26,9),D");
    TRecordSet* bars = client.CreateTRecordSet("IBM,D");
    ASSERT_NE(ma, nullptr);
    ASSERT_NE(macd, nullptr);
    ASSERT_NE(bars, nullptr);
    for (TRecordSet* s : {ma, macd, bars})
        s->Init(100000, 0);   // the whole history, warm-up included
    long first = 0, last = 0;
    // The history is long enough that the blocks below cover records both without and with a
    // value.
    ASSERT_GT(ma->GetRecRange(&first, &last), 40);
    double probe = 0.0;
    // The ten-record average has no value at the first record but has one twenty records in.
    ASSERT_FALSE(ma->GetRecDouble(first, 0, &probe)) << "the first record has no value";
    ASSERT_TRUE(ma->GetRecDouble(first + 20, 0, &probe));
    const short signal = macd->GetFieldIx("Signal");
    // MACD has a value 30 records in while its Signal does not yet, so one set holds fields whose
    // warm-ups end at different records.
    ASSERT_FALSE(macd->GetRecDouble(first + 30, signal, &probe)) << "Signal warms up last";
    ASSERT_TRUE(macd->GetRecDouble(first + 30, macd->GetFieldIx("MACD"), &probe));
    ASSERT_EQ(bars->GetNFields(), 12);
    // Every bar field twice and then field 3 once more: 25 fields, with repeats.
    std::vector<short> everyBarField;
    for (int round = 0; round < 2; ++round)
        for (short f = 0; f < 12; ++f)
            everyBarField.push_back(f);
    everyBarField.push_back(3);
    const struct {
        TRecordSet* set;
        std::vector<short> fields;
    } reads[] = {
        {ma, {0}},
        {macd, {0, 1, 2, 3, 4}},
        {macd, {4, -1, 0, 4, 5, 2, 3}},
        {bars, everyBarField},
    };
    // Blocks start before the first record, end inside the warm-up, straddle its end, hold a
    // single record, lie past it, and (last - 5 for 9) run three records past the last.
    const struct { long from, count; } blocks[] = {
        {first - 2, 40}, {first, 9}, {first + 3, 13}, {first + 9, 1}, {first + 7, 3},
        {first + 20, 17}, {first + 30, 60}, {last - 5, 9},
    };
    for (const auto& read : reads)
    for (const auto& b : blocks) {
        SCOPED_TRACE(read.set->GetNFields());
        SCOPED_TRACE(b.from - first);
        SCOPED_TRACE(b.count);
        const size_t n = read.fields.size();
        // Values start at -1 and marks at 9, so any entry the read does not write shows up.
        std::vector<std::vector<double>> values(n, std::vector<double>(size_t(b.count), -1.0));
        std::vector<std::vector<unsigned char>> ok(n, std::vector<unsigned char>(size_t(b.count), 9));
        std::vector<double*> out;
        std::vector<unsigned char*> marks;
        for (size_t j = 0; j < n; ++j) {
            out.push_back(values[j].data());
            marks.push_back(ok[j].data());
        }
        // End times start at 9; each must become the record's GetETime value, or 0 where that
        // fails.
        std::vector<std::uint32_t> ends(size_t(b.count), 9);
        read.set->GetETimes(b.from, b.count, ends.data());
        for (long k = 0; k < b.count; ++k) {
            std::uint32_t one = 0;
            EXPECT_EQ(ends[size_t(k)], read.set->GetETime(b.from + k, 0, &one) ? one : 0u)
                << "record " << b.from + k - first;
        }
        // One field goes through GetRecDoubles; several go through GetRecDoublesOfFields, with one
        // output and one mark array per field.
        if (n == 1)
            read.set->GetRecDoubles(b.from, b.count, read.fields[0], out[0], marks[0]);
        else
            read.set->GetRecDoublesOfFields(b.from, b.count, read.fields.data(), int(n),
                                            out.data(), marks.data());
        for (size_t j = 0; j < n; ++j)
        for (long k = 0; k < b.count; ++k) {
            double one = 0.0;
            // Each entry is checked against a single-record read of the same field.
            const bool held = read.set->GetRecDouble(b.from + k, read.fields[j], &one);
            EXPECT_EQ(ok[j][size_t(k)], held ? 1 : 0)
                << "field " << read.fields[j] << " record " << b.from + k - first;
            if (held) {
                EXPECT_EQ(values[j][size_t(k)], one)
                    << "field " << read.fields[j] << " record " << b.from + k - first;
            }
        }
    }
    for (TRecordSet* s : {ma, macd, bars})
        client.DeleteTRecordSet(s);
}

// Rows larger than the caches are walked asking for rows ahead of the copy: blocks of them read
// as the rows hold them, up to the last rows held and past them.
TEST(DravixFieldBlocks, RowsLargerThanTheCachesReadAsHeld)
{
    constexpr std::size_t kStride = 12;
    // Enough rows that their bytes exceed kCachedBytes, plus 1000 more.
    const long held = long(detail::kCachedBytes / (kStride * sizeof(double))) + 1000;
    std::vector<double> rows(std::size_t(held) * kStride);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i % 997 == 0 ? std::nan("") : double(i % 1009) * 0.25;
    const long base = 7;   // record number of the first row held
    // Rows of kStride doubles, the first numbered base, held rows in all.
    const detail::HeldRows set{rows.data(), kStride, base, held};
    const std::vector<short> fieldSets[] = {{3}, {0, 1, 2, 3, 4}, {11, 0, 5, 5, 9, 2, 7, 1}};
    // Blocks start 3 before the first row, sit in the middle, end 3 rows before the last, and run
    // 212 rows past it.
    const struct { long from, count; } blocks[] = {
        {base - 3, 600}, {base + held / 2, 512}, {base + held - 40, 37}, {base + held - 300, 512},
    };
    for (const auto& fields : fieldSets)
    for (const auto& b : blocks) {
        SCOPED_TRACE(fields.size());
        SCOPED_TRACE(b.from - base);
        const std::size_t n = fields.size();
        std::vector<std::vector<double>> values(n, std::vector<double>(std::size_t(b.count), -1.0));
        std::vector<std::vector<unsigned char>> ok(n, std::vector<unsigned char>(std::size_t(b.count), 9));
        std::vector<double*> out;
        std::vector<unsigned char*> marks;
        for (std::size_t j = 0; j < n; ++j) {
            out.push_back(values[j].data());
            marks.push_back(ok[j].data());
        }
        // ReadFieldsBlock reads the rows directly, with no client or set.
        detail::ReadFieldsBlock(set, b.from, b.count, fields.data(), int(n), out.data(), marks.data());
        int differ = 0;
        for (std::size_t j = 0; j < n; ++j)
        for (long k = 0; k < b.count; ++k) {
            const long r = b.from + k - base;
            // NaN outside the held rows or where a row holds NaN means a mark of 0; anything else
            // must be read exactly with a mark of 1.
            const double v = r >= 0 && r < held ? rows[std::size_t(r) * kStride + std::size_t(fields[j])]
                                                : std::nan("");
            const bool has = !std::isnan(v);
            // Mismatches are summed so one expectation covers the whole block.
            differ += ok[j][std::size_t(k)] != (has ? 1 : 0) || (has && values[j][std::size_t(k)] != v);
        }
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(DravixSets, MinuteBarsAndTicksGrowWithTheMarket)
{
    TRecordSet* minutes = client.CreateTRecordSet("MSFT,1");
    TRecordSet* ticks = client.CreateTRecordSet("MSFT,T");
    minutes->Init(5000, 0);
    ticks->Init(100, 0);
    long first, last;
    // Five past sessions of 390 minutes make 1950 records, fewer than the 5000 asked for.
    ASSERT_EQ(minutes->GetRecRange(&first, &last), 5 * 390) << "five past days of minutes";
    // Tick records name their fields: BASCodes first and Exchange at index 7.
    EXPECT_EQ(ticks->GetFieldIx("BASCodes"), 0);
    EXPECT_EQ(ticks->GetFieldIx("Exchange"), 7);
    client.InjectTrade("MSFT", 30.1, 100);
    client.Step(400);                      // 200 seconds of market time
    client.InjectTrade("MSFT", 30.2, 100);
    // The steps between the two trades add minute bars after the history, and the newest one
    // closes at the second trade's price.
    ASSERT_GE(minutes->GetRecRange(&first, &last), 5 * 390 + 3);
    EXPECT_DOUBLE_EQ(Rec(minutes, last, "Close"), 30.2);
    ASSERT_GT(ticks->GetRecRange(&first, &last), 0);
    // The newest tick is the second trade, with BASCodes 0 and a non-empty exchange text.
    EXPECT_DOUBLE_EQ(Rec(ticks, last, "Price"), 30.2);
    EXPECT_EQ(Rec(ticks, last, "BASCodes"), 0);
    char exchange[16];
    EXPECT_TRUE(ticks->GetRecString(last, 7, exchange, sizeof exchange));
    EXPECT_GT(std::strlen(exchange), 0u);
    client.DeleteTRecordSet(minutes);
    client.DeleteTRecordSet(ticks);
}

TEST_F(DravixSets, ScrollAndGrowKeepRecordNumbers)
{
    TRecordSet* bars = client.CreateTRecordSet("IBM,D");
    bars->Init(20, 0);
    const double newest = Rec(bars, 19, "Close");
    // Growing with true adds older records in front; the held ones keep their numbers, so the new
    // ones are -20..-1.
    EXPECT_EQ(bars->SetNRecs(40, true), REC_INIT_PRESENT);
    long first, last;
    ASSERT_EQ(bars->GetRecRange(&first, &last), 40);
    EXPECT_EQ(first, -20);
    EXPECT_EQ(last, 19);
    EXPECT_DOUBLE_EQ(Rec(bars, 19, "Close"), newest);
    // Scrolling by -10 moves the window ten records back in time at the same size.
    bars->Scroll(-10, true);
    ASSERT_EQ(bars->GetRecRange(&first, &last), 40);
    EXPECT_EQ(first, -30);
    EXPECT_EQ(last, 9);
    client.DeleteTRecordSet(bars);
}

// A resize anchored on a time ends the window at that time's record, wherever earlier requests
// left the window: growing and shrinking a window scrolled back keeps its newest bar.
TEST_F(DravixSets, AResizeEndingAtATimeKeepsThatNewestRecord)
{
    TRecordSet* bars = client.CreateTRecordSet("IBM,D");
    bars->Init(20, 0);
    // The window is scrolled back first, so its newest record is not the series' newest.
    bars->Scroll(-7, true);
    long first = 0, last = 0;
    ASSERT_EQ(bars->GetRecRange(&first, &last), 20);
    std::uint32_t kept = 0;
    ASSERT_TRUE(bars->GetETime(last, 0, &kept));
    for (const long count : {30L, 12L, 45L}) {
        SCOPED_TRACE(count);
        // Each resize ends at the kept time, whether it grows or shrinks the window.
        EXPECT_EQ(bars->SetNRecsEndingAt(count, kept, true), REC_INIT_PRESENT);
        ASSERT_EQ(bars->GetRecRange(&first, &last), count);
        std::uint32_t newest = 0;
        ASSERT_TRUE(bars->GetETime(last, 0, &newest));
        EXPECT_EQ(newest, kept);
    }
    // A time between two records ends the window at the older one.
    std::uint32_t before = 0;
    ASSERT_TRUE(bars->GetETime(last - 1, 0, &before));
    // One unit before the kept end time lies after the previous record's end, so the window ends
    // at that previous record.
    bars->SetNRecsEndingAt(10, kept - 1, true);
    ASSERT_EQ(bars->GetRecRange(&first, &last), 10);
    std::uint32_t newest = 0;
    ASSERT_TRUE(bars->GetETime(last, 0, &newest));
    EXPECT_EQ(newest, before);
    client.DeleteTRecordSet(bars);
}

namespace {

// Every bar of the set's window, field by field, as GetRecDouble reads it (NaN where it fails),
// with the bars' end times.
std::vector<double> Window(TRecordSet* set)
{
    std::vector<double> out;
    // last starts below first, so a set whose range is not written yields no bars.
    long first = 0, last = -1;
    set->GetRecRange(&first, &last);
    for (long r = first; r <= last; ++r) {
        std::uint32_t t = 0;
        // Each bar contributes its end time, or 0 where GetETime fails, then every field.
        set->GetETime(r, 0, &t);
        out.push_back(t);
        for (short f = 0; f < set->GetNFields(); ++f) {
            double v = std::nan("");
            set->GetRecDouble(r, f, &v);
            out.push_back(v);
        }
    }
    return out;
}

// Bytes in use on the heap. The address sanitizer's allocator takes malloc's place and keeps the
// count itself (malloc's own figures stay at nothing).
long HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return long(__sanitizer_get_current_allocated_bytes());
#else
    // uordblks counts the bytes in blocks glibc's malloc has handed out and not taken back.
    return long(mallinfo2().uordblks);
#endif
}

} // namespace

TEST_F(DravixSets, SetsOfOneSeriesShareOneCopyOfTheirBars)
{
    // A chart binds a record set for every bar token of its studies: forty sets of one series
    // cost objects, not forty copies of the bars.
    const auto heap = &HeapInUse;
    const long before = heap();
    TRecordSet* first = client.CreateTRecordSet("IBM,D");
    ASSERT_EQ(first->Init(1000, 0), REC_INIT_PRESENT);
    // Heap growth for the first set of 1000 daily bars, including the bars' storage.
    const long one = heap() - before;
    std::vector<TRecordSet*> more;
    // Thirty-nine more sets of the same expression and size, each loaded at once.
    for (int k = 0; k < 39; ++k) {
        more.push_back(client.CreateTRecordSet("IBM,D"));
        ASSERT_EQ(more.back()->Init(1000, 0), REC_INIT_PRESENT);
    }
    // Together they must grow the heap by less than the first set did, so they cannot each hold a
    // copy of the bars.
    const long thirtyNine = heap() - before - one;
    EXPECT_LT(thirtyNine, one) << "the first set: " << one << " bytes";
    const std::vector<double> bars = Window(first);
    // 1000 bars of 13 values each: the end time and 12 fields.
    ASSERT_EQ(bars.size(), 1000u * 13);
    for (TRecordSet* set : more)
        ASSERT_EQ(Window(set), bars);
    // Delivers held notices before the sets are deleted.
    client.Pump();
    for (TRecordSet* set : more)
        client.DeleteTRecordSet(set);
    client.DeleteTRecordSet(first);
}

TEST_F(DravixSets, SetsOpenedBeforeAndAfterTradesHoldTheSameBars)
{
    // Sets of different sizes, loaded before the trades (their newest bar then changes in each)
    // and after them (loaded from the market's series), read the same bars where they overlap.
    struct Case {
        const char* expression;
        int recordsBefore, recordsAfter;
        int steps;   // market events between the trades
    };
    const Case cases[] = {
        {"IBM,D", 50, 20, 0},
        {"IBM,D", 20, 50, 0},
        {"MSFT,1", 400, 100, 400},
        {"MSFT,5", 30, 300, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        TRecordSet* before = client.CreateTRecordSet(c.expression);
        TRecordSet* beside = client.CreateTRecordSet(c.expression);
        ASSERT_EQ(before->Init(c.recordsBefore, 0), REC_INIT_PRESENT);
        // A second set loaded beside the first sees the same trades and must stay identical to it.
        ASSERT_EQ(beside->Init(c.recordsBefore, 0), REC_INIT_PRESENT);
        // The symbol is the part of the expression before the comma.
        const std::string symbol = std::string(c.expression).substr(0, std::string(c.expression).find(','));
        client.InjectTrade(symbol.c_str(), 99.0, 1000);
        // For minute series the steps move the market into later bars between the trades; the
        // daily cases take none.
        client.Step(c.steps);
        client.InjectTrade(symbol.c_str(), 102.0, 500);
        // Opened after the trades, this set loads the series as the market now holds it.
        TRecordSet* after = client.CreateTRecordSet(c.expression);
        ASSERT_EQ(after->Init(c.recordsAfter, 0), REC_INIT_PRESENT);
        EXPECT_EQ(Window(before), Window(beside));
        long bFirst, bLast, aFirst, aLast;
        ASSERT_GT(before->GetRecRange(&bFirst, &bLast), 0);
        ASSERT_GT(after->GetRecRange(&aFirst, &aLast), 0);
        std::uint32_t bEnd = 0, aEnd = 0;
        before->GetETime(bLast, 0, &bEnd);
        after->GetETime(aLast, 0, &aEnd);
        EXPECT_EQ(bEnd, aEnd) << "both end at the newest bar";
        EXPECT_DOUBLE_EQ(Rec(after, aLast, "Close"), 102.0);
        // Both windows are compared from their newest bar back over the length of the shorter one.
        const long overlap = std::min(bLast - bFirst, aLast - aFirst) + 1;
        for (long k = 0; k < overlap; ++k)
            for (const char* field : {"Open", "High", "Low", "Close", "Volume", "AvgOHLC"})
                ASSERT_EQ(Rec(before, bLast - k, field), Rec(after, aLast - k, field)) << k << " " << field;
        client.Pump();
        client.DeleteTRecordSet(before);
        client.DeleteTRecordSet(beside);
        client.DeleteTRecordSet(after);
    }
}

TEST_F(DravixSets, SetsOpenedOneAfterAnotherHoldTheMarketsSeries)
{
    // Sets opened in a row, of any size, while the market stands still and after it moved on,
    // hold what a set of a market that never had another set holds.
    const auto fresh = [](int steps, long records) {
        DravixClient market(ManualOptions());
        market.SimLogon("x");
        market.Step(steps);
        TRecordSet* set = market.CreateTRecordSet("IBM,D");
        EXPECT_EQ(set->Init(records, 0), REC_INIT_PRESENT);
        std::vector<double> bars = Window(set);
        market.DeleteTRecordSet(set);
        return bars;
    };
    const struct {
        int steps;   // market events before the set opens, counted from the start
        long records;
    } kSets[] = {{0, 20}, {0, 300}, {0, 5}, {0, 3000}, {400, 10}, {400, 600}, {400, 600}};
    std::vector<TRecordSet*> sets;
    int stepped = 0;
    for (const auto& c : kSets) {
        SCOPED_TRACE(std::to_string(c.steps) + " " + std::to_string(c.records));
        // Steps are counted from the start, so the client moves on only by the difference; cases
        // at the same count add no steps.
        client.Step(c.steps - stepped);
        stepped = c.steps;
        sets.push_back(client.CreateTRecordSet("IBM,D"));
        ASSERT_EQ(sets.back()->Init(c.records, 0), REC_INIT_PRESENT);
        // Each set opened later must match a first set of a fresh market at that point, whatever
        // sets are already open.
        EXPECT_EQ(Window(sets.back()), fresh(c.steps, c.records));
    }
    client.Pump();
    for (TRecordSet* set : sets)
        client.DeleteTRecordSet(set);
}

TEST_F(DravixSets, SetsReadAlikeOnlyWhileTheyHoldTheSameNewestBars)
{
    // A reader may read either of two sets that read alike: same series, same newest bar.
    struct Case {
        const char* other;
        long scroll;   // the other set's window moved back by this many records
        bool alike;
    };
    const Case cases[] = {
        {"IBM,D", 0, true},
        {"MSFT,D", 0, false},
        {"IBM,W", 0, false},
        {"IBM,D", -10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.other) + " " + std::to_string(c.scroll));
        TRecordSet* set = client.CreateTRecordSet("IBM,D");
        TRecordSet* other = client.CreateTRecordSet(c.other);
        ASSERT_EQ(set->Init(50, 0), REC_INIT_PRESENT);
        ASSERT_EQ(other->Init(20, 0), REC_INIT_PRESENT);
        // Scrolling back moves the other set's newest bar off the series' newest.
        if (c.scroll != 0)
            other->Scroll(c.scroll, false);
        // Delivers the loads before the sets are compared.
        client.Pump();
        // ReadsLike must agree in both directions.
        EXPECT_EQ(set->ReadsLike(*other), c.alike);
        EXPECT_EQ(other->ReadsLike(*set), c.alike);
        // Trades change the newest bar in each set, as each set's own copy of it.
        client.InjectTrade("IBM", 99.0, 1000);
        client.InjectTrade("IBM", 101.5, 500);
        client.Pump();
        // Trades change the newest bar in both sets alike, so the answer still holds after them.
        EXPECT_EQ(set->ReadsLike(*other), c.alike) << "after trades";
        client.DeleteTRecordSet(set);
        client.DeleteTRecordSet(other);
    }
}

TEST_F(DravixSets, UnknownRecordSymbolEndsWithoutData)
{
    TRecordSet* bars = client.CreateTRecordSet("NOSUCH,D");
    RecordingSink sink;
    bars->SetSink(&sink);
    // The unknown symbol yields a single notice at the pump: an error with the no-data code.
    bars->Init(10, 0);
    client.Pump();
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.calls[0].a, REC_NOTICE_ERROR);
    EXPECT_EQ(sink.calls[0].b, REC_ERROR_NO_DATA);
    long first = 7, last = 7;
    // An empty set reports zero records and leaves first and last as they were.
    EXPECT_EQ(bars->GetRecRange(&first, &last), 0);
    EXPECT_EQ(first, 7) << "nothing written for an empty set";
    client.DeleteTRecordSet(bars);
}

TEST_F(DravixSets, TopListsRankTheMarket)
{
    // Moves the market on so the rankings reflect trading.
    client.Step(3000);
    // An empty name opens the catalogue of list names, with NetGainers first.
    TopListSet* catalogue = client.CreateTopListSet("");
    ASSERT_TRUE(catalogue->Init());
    EXPECT_GT(catalogue->GetNRecs(), 5);
    EXPECT_STREQ(catalogue->GetString(0, 0), "NetGainers");
    TopListSet* active = client.CreateTopListSet("MostActive");
    RecordingSink sink;
    active->SetSink(&sink);
    ASSERT_TRUE(active->Init());
    // A ranking holds 100 records of three fields; field 2, read as a number, is no larger at rank
    // 1 than at rank 0.
    ASSERT_EQ(active->GetNRecs(), 100);
    EXPECT_EQ(active->GetNFields(), 3);
    EXPECT_GE(std::atof(active->GetString(0, 2)), std::atof(active->GetString(1, 2)));
    // A row or a field past the end reads as null.
    EXPECT_EQ(active->GetString(100, 0), nullptr);
    EXPECT_EQ(active->GetString(0, 3), nullptr);
    client.Step(500);
    EXPECT_GE(sink.Count(), 2u) << "re-ranked while the market runs";
    client.DeleteTopListSet(catalogue);
    client.DeleteTopListSet(active);
}

TEST_F(DravixSets, SymbolSetsListChainsAndGroups)
{
    // An option chain for IBM with the trailing parts left empty; its first entry starts with
    // OPRA:IBM.
    SymbolSet* chain = client.CreateSymbolSet("StockOptions,IBM,,,,");
    RecordingSink sink;
    chain->SetSink(&sink);
    ASSERT_TRUE(chain->Init());
    ASSERT_GT(chain->GetNSymbols(), 10u);
    EXPECT_EQ(std::string(chain->GetString(0, 0)).rfind("OPRA:IBM", 0), 0u);
    client.Pump();
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.calls[0].a, SYMSET_NOTICE_COMPLETE);

    SymbolSet* sectors = client.CreateSymbolSet("Sectors");
    sectors->Init();
    ASSERT_EQ(sectors->GetNSymbols(), 12u);
    // Each level is opened from field 1 of an entry of the level above: sectors, then industries,
    // then a group's members.
    SymbolSet* industries = client.CreateSymbolSet(std::string("Industries,").append(sectors->GetString(0, 1)).c_str());
    industries->Init();
    ASSERT_EQ(industries->GetNSymbols(), 5u);
    SymbolSet* members = client.CreateSymbolSet(std::string("IndustryGroups,").append(industries->GetString(1, 1)).c_str());
    members->Init();
    ASSERT_GT(members->GetNSymbols(), 0u);
    // Members are exchange-qualified symbols.
    EXPECT_NE(std::string(members->GetString(0, 1)).find(':'), std::string::npos);
    for (SymbolSet* s : {chain, sectors, industries, members}) client.DeleteSymbolSet(s);
}

TEST_F(DravixSets, LevelIIBooksAreSortedAndFollowQuotes)
{
    LevelIISet* book = client.CreateLevelIISet("MSFT");
    RecordingSink sink;
    book->SetSink(&sink);
    ASSERT_TRUE(book->Init());
    ASSERT_GT(book->GetNBids(), 5);
    ASSERT_GT(book->GetNAsks(), 5);
    std::uint32_t best = 0, next = 0, ask = 0;
    // Bids run best first, so the second bid is not above the first, and the best ask is above the
    // best bid.
    ASSERT_TRUE(book->GetBidRecDWord(0, L2F_Price, &best));
    ASSERT_TRUE(book->GetBidRecDWord(1, L2F_Price, &next));
    ASSERT_TRUE(book->GetAskRecDWord(0, L2F_Price, &ask));
    EXPECT_GE(best, next);
    EXPECT_GT(ask, best);
    char mmid[16];
    ASSERT_TRUE(book->GetBidRecString(0, L2F_MMID, mmid, sizeof mmid));
    // Market maker ids are four characters.
    EXPECT_EQ(std::strlen(mmid), 4u);
    // Row 99 lies beyond the book, so the read fails.
    EXPECT_FALSE(book->GetBidRecDWord(99, L2F_Price, &best));
    client.Pump();
    // The quote notifies the book's sink with an empty field list and becomes the best bid: 29.9
    // reads 2990.
    client.InjectQuote("MSFT", 29.9, 30.0, 1000, 2000);
    ASSERT_GE(sink.Count(), 2u);
    EXPECT_EQ(sink.calls.back().fields.size(), 0u);
    ASSERT_TRUE(book->GetBidRecDWord(0, L2F_Price, &best));
    EXPECT_EQ(best, 2990u);

    // A book qualified by a market maker's id holds only that market maker's entries.
    LevelIISet* island = client.CreateLevelIISet("ISLD:MSFT");
    island->Init();
    for (int r = 0; r < island->GetNBids(); ++r) {
        island->GetBidRecString(r, L2F_MMID, mmid, sizeof mmid);
        EXPECT_STREQ(mmid, "ISLD");
    }
    client.DeleteLevelIISet(book);
    client.DeleteLevelIISet(island);
}

TEST_F(DravixSets, ReadLockIsReentrantOnOneThread)
{
    SnapshotSet* set = client.CreateSnapshotSet("IBM");
    // The read lock can be taken twice on one thread and is released as many times.
    set->EnterRead();
    set->EnterRead();
    EXPECT_GT(set->RetDouble(SF_Yest) + 1, 0.0);
    set->LeaveRead();
    set->LeaveRead();

    // A sink that reads its set inside the notification.
    struct ReadingSink : ITRecSetSink {
        double seen = 0;
        long OnUpdate(DravixSet*, long, long, long) override { return 0; }
        // Runs during InjectTrade on this thread; taking the read lock here shows the notification
        // does not block a reader on the same thread.
        long OnSnapshotFields(SnapshotSet* s, int, const unsigned char*) override
        {
            s->EnterRead();
            seen = s->RetDouble(SF_Last);
            s->LeaveRead();
            return 0;
        }
    } reader;
    set->SetSink(&reader);
    set->Init();
    client.InjectTrade("IBM", 88.0, 100);
    // The sink read the new last price inside the notification.
    EXPECT_DOUBLE_EQ(reader.seen, 88.0);
    client.DeleteSnapshotSet(set);
}

TEST_F(DravixSets, SameSeedSameMarket)
{
    // A second client built with the same options is a separate market, yet after the same steps
    // both agree exactly.
    DravixClient other(ManualOptions());
    other.SimLogon("x");
    SnapshotSet* a = client.CreateSnapshotSet("IBM");
    SnapshotSet* b = other.CreateSnapshotSet("IBM");
    a->Init();
    b->Init();
    client.Step(2000);
    other.Step(2000);
    EXPECT_EQ(a->RetDouble(SF_Last), b->RetDouble(SF_Last));
    EXPECT_EQ(a->RetDouble(SF_DailyVolume), b->RetDouble(SF_DailyVolume));
    client.DeleteSnapshotSet(a);
    other.DeleteSnapshotSet(b);
}

TEST(DravixSetText, NumbersReadAsPrintfWritesThem)
{
    // Each expected text comes from snprintf with %.*f. So the rounding of values such as 2.675,
    // whose binary form lies below the half, ties such as 0.5 and 1.5, a negative value that
    // rounds to zero, and the spellings of infinities and NaN must all match it.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int decimals;
    } cases[] = {
        {101.5, 2}, {2.675, 2}, {0.125, 2}, {-0.001, 2}, {-12.3456, 4}, {1200.0, 0},
        {0.5, 0}, {1.5, 0}, {123456789.987654, 6}, {1e15, 2}, {1e300, 2},   // cut at 63
        {inf, 2}, {-inf, 0}, {std::numeric_limits<double>::quiet_NaN(), 2},
    };
    for (const auto& c : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.*f", c.decimals, c.value);
        char text[64] = "x";
        EXPECT_TRUE(dravix::detail::FormatNumberInto(c.value, c.decimals, text, sizeof text)) << expected;
        EXPECT_STREQ(text, expected);
        // A buffer too small takes what fits and says the text was cut.
        char small[4] = "x";
        // The return is true only when the whole text fits, which in four bytes means three
        // characters at most.
        EXPECT_EQ(dravix::detail::FormatNumberInto(c.value, c.decimals, small, sizeof small),
                  std::strlen(expected) < sizeof small) << expected;
        // The cut text is the first three characters of the full one, null-ended.
        EXPECT_EQ(std::string(small), std::string(expected).substr(0, sizeof small - 1));
    }
}
