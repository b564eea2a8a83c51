// The feed adapter and the set wrappers over the dravix library's simulated market.

#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/dravix_sets.h"
#include "marketdata/feed_connection_state.h"

#include "platform/dravix/dravix_client.h"

#include <gtest/gtest.h>

#include "price_text_reading.h"
#include "sim_market_options.h"

#include <memory>

#include <atomic>
#include <limits>
#include <cstring>

namespace {

// Counts what reaches it and remembers the set it was called with.
class CountingSink : public CFeedSetSink {
public:
    // Stores the set pointer and the first argument so tests can check which wrapper was named and
    // with what. The counters are atomic so the test reads them without locking.
    long OnUpdate(CFeedSet* set, long a, long, long, long) override
    {
        ++updates;
        lastSet = set;
        lastA = a;
        return 0;
    }
    long OnSnapshotFields(CFeedSnapshotSet* set, int, const BYTE*) override
    {
        ++fieldUpdates;
        lastSet = set;
        return 0;
    }
    std::atomic<int> updates{0}, fieldUpdates{0};
    CFeedSet* lastSet = nullptr;
    long lastA = 0;
};

// Client is declared before feed, so it is built first and outlives the adapter that holds its
// address. The constructor logs on, which is why the status below reads "Logged on".
class DravixFeedTest : public ::testing::Test {
protected:
    DravixFeedTest() : client(tq::test::ManualMarket(300)), feed(&client) { client.SimLogon("tester"); }
    DravixClient client;
    CDravixFeed feed;
};

// Creating a record set is tried up to three times, while a snapshot set is tried once; each
// success and delete is counted in the global counters.
TEST_F(DravixFeedTest, RecordSetIsAskedThreeTimesAndCounted)
{
    // The counters are global and other tests move them, so each check compares against a value
    // snapshotted here.
    const std::uint32_t created = g_feedSetCounters.recordSetsCreated;
    // Two refusals leave one attempt, so this create still succeeds and counts once.
    client.RefuseNextCreates(2);
    CFeedTRecordSet* set = feed.CreateTRecordSet("NYSE:IBM,D");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(g_feedSetCounters.recordSetsCreated, created + 1);
    const std::uint32_t deleted = g_feedSetCounters.recordSetsDeleted;
    feed.DeleteTRecordSet(set);
    EXPECT_EQ(g_feedSetCounters.recordSetsDeleted, deleted + 1);
    EXPECT_EQ(client.LiveSetCount(), 0);

    // Three refusals use up every attempt: null, and the counter is unchanged.
    client.RefuseNextCreates(3);
    EXPECT_EQ(feed.CreateTRecordSet("NYSE:IBM,D"), nullptr);
    EXPECT_EQ(g_feedSetCounters.recordSetsCreated, created + 1);
    client.RefuseNextCreates(1);
    EXPECT_EQ(feed.CreateSnapshotSet("IBM"), nullptr);  // snapshot sets are asked once
    // Deleting null counts nothing.
    feed.DeleteTRecordSet(nullptr);
    EXPECT_EQ(g_feedSetCounters.recordSetsDeleted, deleted + 1);
}

TEST_F(DravixFeedTest, StatusTextsAndOwnParameters)
{
    // Status 12 is "Questionable" either way, but is reported as known only when asked. Statuses
    // 3, 11, 13 and 99 have empty text and are unknown.
    const struct { int status; bool ask; const char* text; bool known; } cases[] = {
        {0, false, "Unknown", true}, {1, false, "Timedout", true}, {2, false, "Connecting", true},
        {3, true, "", false}, {4, false, "Connection Failed", true},
        {5, false, "Disconnected", true}, {6, false, "Logged on", true},
        {7, false, "Login Failed", true}, {8, false, "Logging On", true},
        {9, false, "Shutting Down", true}, {10, false, "Shutdown", true}, {11, true, "", false},
        {12, false, "Questionable", false}, {12, true, "Questionable", true}, {13, true, "", false},
        {14, false, "User Disconnected", true}, {99, true, "", false},
    };
    for (const auto& c : cases) {
        // Starts at the opposite of the expected answer, so a status that never writes the flag
        // fails.
        bool known = !c.known;
        EXPECT_STREQ(CDravixFeed::StatusText(c.status, c.ask, &known), c.text) << c.status;
        EXPECT_EQ(known, c.known) << c.status;
        // IsKnownStatus agrees with the table everywhere except 12, which it never counts as
        // known.
        EXPECT_EQ(CDravixFeed::IsKnownStatus(c.status), c.status != 12 && std::strlen(c.text) > 0)
            << c.status;
    }
    bool known = false;
    EXPECT_STREQ(feed.GetConnectionStatusText(false, &known), "Logged on");
    EXPECT_TRUE(known);
    // Parameters from 20000 up are answered by the adapter itself: 20002 gives 1, 20006 gives 255
    // and 20001 gives 0 here.
    EXPECT_EQ(feed.GetParam(20002), 1u);
    EXPECT_FALSE(FeedReportsBadConnection(&feed));   // set, but logged on is healthy
    EXPECT_EQ(feed.GetParam(20006), 255u);
    EXPECT_EQ(feed.GetParam(20001), 0u);
    EXPECT_EQ(feed.GetParam(101), client.GetParam(101));  // below 20000: the library's answer
    // Parameters below 20000 are passed to the library.
    feed.SetParam(0, 77);
    EXPECT_EQ(client.GetParam(0), 77u);
    // The adapter's own parameters cannot be set: 20002 still reads 1.
    feed.SetParam(20002, 5);  // ignored
    EXPECT_EQ(feed.GetParam(20002), 1u);
    EXPECT_EQ(feed.GetFeedKind(), kFeedKindDravix);
}

// The adapter returns an empty password for either flag, even after a logon that supplied one.
TEST_F(DravixFeedTest, PasswordIsNeverHandedOut)
{
    client.SendLogon("tester", "secret");
    EXPECT_STREQ(feed.GetUserPswd(true), "");
    EXPECT_STREQ(feed.GetUserPswd(false), "");
}

// The program-wide factory builds the adapter over the global client; the unique_ptr owns and
// deletes it. The cast is valid because the kind was checked first.
TEST(DravixProgramFeed, IsTheAdapterOverTheLibrarysOwnClient)
{
    ASSERT_NE(pDravixClient, nullptr);
    std::unique_ptr<CDataFeed> feed(CreateDravixFeed());
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->GetFeedKind(), kFeedKindDravix);
    EXPECT_EQ(static_cast<CDravixFeed*>(feed.get())->Client(), pDravixClient);
}

// A wrapper with no library set answers fixed defaults and leaves every out-parameter untouched:
// first and last stay 7 and 9, d and w stay 5, and buffer stays "x". Init and SetNRecs still
// return 1 while GetNRecs returns 0, and the sink is still stored.
TEST_F(DravixFeedTest, WrapperWithoutLibrarySetAnswersDefaults)
{
    CDravixTRecordSet records(nullptr, nullptr);
    long first = 7, last = 9;
    double d = 5;
    DWORD w = 5;
    char buffer[8] = "x";
    EXPECT_EQ(records.Init(10, 0), 1);
    EXPECT_EQ(records.SetNRecs(10, true), 1);
    EXPECT_EQ(records.GetNRecs(), 0);
    EXPECT_EQ(records.GetRecRange(&first, &last), 0);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 9);
    EXPECT_EQ(records.GetFieldIx("Close"), -1);
    EXPECT_FALSE(records.GetRecDouble(0, 0, &d));
    EXPECT_FALSE(records.GetRecDWord(0, 0, &w));
    EXPECT_FALSE(records.GetRecString(0, 0, buffer, 8));
    EXPECT_FALSE(records.GetTitle(buffer, 8));
    EXPECT_FALSE(records.GetExpr(buffer, 8, true, nullptr));
    EXPECT_EQ(records.GetIntervalDWord(), 0u);
    EXPECT_EQ(records.GetMaxDoubleInField(0), 0.0);
    EXPECT_STREQ(buffer, "x");
    // The read lock must work without a library set too.
    records.EnterRead();
    records.LeaveRead();
    CountingSink sink;
    records.SetSink(&sink);
    EXPECT_EQ(records.GetSink(), &sink);

    CDravixSnapshotSet snapshot(nullptr, nullptr);
    EXPECT_FALSE(snapshot.Init());
    EXPECT_EQ(snapshot.RetDouble(3), 0.0);
    EXPECT_FALSE(snapshot.FillBuff(3, buffer, 8));
    EXPECT_EQ(snapshot.GetSymbolStatus(), 0);
    CDravixTopListSet top(nullptr, nullptr);
    EXPECT_EQ(top.GetString(0, 0), nullptr);
    EXPECT_EQ(top.GetNRecs(), 0);
    CDravixLevelIISet book(nullptr, nullptr);
    EXPECT_EQ(book.GetNBids(), 0);
    EXPECT_FALSE(book.GetBidRecDWord(0, 0, &w));
    CDravixSymbolSet symbols(nullptr, nullptr);
    EXPECT_EQ(symbols.GetNSymbols(), 0u);
}

// -1, which GetFieldIx returns for an unknown name, is refused before the read, so d keeps 5.
// After Init(20), the range holds 20 records, last - first + 1 = 20, and Close of the newest one
// reads.
TEST_F(DravixFeedTest, FieldIndexMinusOneNeverReachesTheLibrary)
{
    CFeedTRecordSet* set = feed.CreateTRecordSet("NYSE:IBM,D");
    ASSERT_NE(set, nullptr);
    set->Init(20, 0);
    double d = 5;
    set->EnterRead();
    EXPECT_FALSE(set->GetRecDouble(0, -1, &d));
    EXPECT_EQ(d, 5);
    long first = 0, last = 0;
    EXPECT_EQ(set->GetRecRange(&first, &last), 20);
    EXPECT_EQ(last - first + 1, 20);
    EXPECT_TRUE(set->GetRecDouble(last, set->GetFieldIx("Close"), &d));
    set->LeaveRead();
    feed.DeleteTRecordSet(set);
}

TEST_F(DravixFeedTest, NotificationsNameTheWrapperAndStopWithTheSink)
{
    // Each sink must receive the adapter's wrapper pointer, not the library's set. The simulated
    // market delivers only on Pump, so each injection is followed by a Pump before the sinks are
    // checked.
    CFeedSnapshotSet* quote = feed.CreateSnapshotSet("IBM");
    CFeedTRecordSet* ticks = feed.CreateTRecordSet("IBM,T");
    CFeedLevelIISet* book = feed.CreateLevelIISet("IBM");
    ASSERT_TRUE(quote && ticks && book);
    CountingSink quoteSink, tickSink, bookSink;
    quote->SetSink(&quoteSink);
    ticks->SetSink(&tickSink);
    book->SetSink(&bookSink);
    quote->Init();
    ticks->Init(50, 0);
    book->Init();
    client.Pump();
    // A trade reaches the quote and tick sets; the book set is checked after a quote instead.
    ASSERT_TRUE(client.InjectTrade("IBM", 101.25, 300));
    client.Pump();
    EXPECT_GT(quoteSink.fieldUpdates, 0);
    EXPECT_EQ(quoteSink.lastSet, quote);
    EXPECT_GT(tickSink.updates, 0);
    EXPECT_EQ(tickSink.lastSet, ticks);
    ASSERT_TRUE(client.InjectQuote("IBM", 101.0, 101.5, 100, 200));
    client.Pump();
    EXPECT_GT(bookSink.updates, 0);
    EXPECT_EQ(bookSink.lastSet, book);

    quote->EnterRead();
    // Field 3 of the quote holds the injected trade price, and the expression comes back qualified
    // even though "IBM" was typed.
    EXPECT_DOUBLE_EQ(quote->RetDouble(3), 101.25);
    char text[32];
    EXPECT_TRUE(quote->GetExpr(text, sizeof text, true, nullptr));
    EXPECT_STREQ(text, "NYSE:IBM");
    quote->LeaveRead();

    // A NULL sink stops forwarding at once.
    quote->SetSink(nullptr);
    const int before = quoteSink.fieldUpdates;
    client.InjectTrade("IBM", 102.0, 100);
    client.Pump();
    EXPECT_EQ(quoteSink.fieldUpdates, before);

    // Deleting all three gives every library set back, leaving none live.
    feed.DeleteSnapshotSet(quote);
    feed.DeleteTRecordSet(ticks);
    feed.DeleteLevelIISet(book);
    EXPECT_EQ(client.LiveSetCount(), 0);
}

TEST_F(DravixFeedTest, PricesAndServerTimeComeFromTheLibrary)
{
    char text[32];
    // 12345 with price type 12 (two decimals, as in the table below) is written as 123.45.
    feed.PriceToBuff(12345, 12, text, sizeof text);
    EXPECT_STREQ(text, "123.45");
    FeedSystemTime t;
    // The time comes from the simulated market's clock.
    feed.GetServerTime(&t);
    EXPECT_EQ(t.wYear, 2026);
    EXPECT_EQ(t.wMonth, 3);
}

} // namespace

// The symbol rule through the feed itself: the simulated market's own qualified names, its
// prefixes that name a stock by its ticker (ISLD:) and the index and option prefixes.
TEST_F(DravixFeedTest, SameInstrumentThroughTheFeed)
{
    // The manager resolves names through the feed. It borrows lookup sets and must return every
    // one, as the last check shows.
    CDataSetManager manager;
    manager.SetFeed(&feed);
    const struct { const char* a; const char* b; bool same; } cases[] = {
        {"IBM", "NYSE:IBM", true},
        {"nyse:ibm", "IBM", true},
        {"ISLD:MSFT", "NASDAQ:MSFT", true},
        {"ISLD:MSFT", "msft", true},
        {"IBM", "MSFT", false},
        {"NYSE:IBM", "NASDAQ:MSFT", false},
        {"INDEX:COMPX", "index:compx", true},
        {"NOSUCHSYMBOL", "NYSE:NOSUCHSYMBOL", true},   // unknown: the short form names it
        {"NASDAQ:NOSUCHSYMBOL", "NYSE:NOSUCHSYMBOL", false},
        {"NOSUCHSYMBOL", "OTHERSYMBOL", false},
    };
    for (const auto& c : cases) {
        // Both argument orders are checked, so the relation must be symmetric.
        EXPECT_EQ(manager.IsSameInstrument(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(manager.IsSameInstrument(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
    EXPECT_EQ(manager.InstrumentName("ibm"), "NYSE:IBM");
    EXPECT_EQ(client.LiveSetCount(), 0);   // every look-up set was given back
}

// The one price text: a value and its price type, rounded to the nearest unit of the type and
// written as the feed writes that type, signed; values binary floating point cannot hold (70.1,
// 1.0745, a sum of tenths) read as the prices they stand for, never a unit low.
TEST_F(DravixFeedTest, PriceTextOfValuesDecimalsAndPriceTypes)
{
    // Results with and without a feed differ only for type 3: the feed writes eighths as a
    // fraction ("12 3/8"), the fallback as three decimals ("12.375"), and both round 12.37 to the
    // nearest eighth.
    const struct { double value; int type; const char* withFeed; const char* withoutFeed; } cases[] = {
        {70.1, 12, "70.10", "70.10"},                 // 70.09999999999999 as a double
        {70.0 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1, 12, "70.60", "70.60"},
        {0.1 * 3, 12, "0.30", "0.30"},
        {99.999, 12, "100.00", "100.00"},             // rounds up into the next whole
        {-0.04, 12, "-0.04", "-0.04"},                // the feed takes no sign: kept in front
        {-0.001, 12, "0.00", "0.00"},                 // nothing left to sign
        {0, 12, "0.00", "0.00"},
        {1.0745, 15, "1.07450", "1.07450"},
        {1.07999999, 15, "1.08000", "1.08000"},
        {1.08 - 0.00001, 15, "1.07999", "1.07999"},
        {0.0052, 14, "0.0052", "0.0052"},
        {0.00514999, 14, "0.0051", "0.0051"},
        {0.0051 + 0.0001, 14, "0.0052", "0.0052"},
        {12.375, 3, "12 3/8", "12.375"},              // eighths: the feed's fraction
        {12.37, 3, "12 3/8", "12.375"},               // the nearest eighth
        {12.0, 3, "12", "12.000"},
        {5e12, 12, "5000000000000.00", "5000000000000.00"},   // beyond the feed's 32 bits
    };
    for (const auto& c : cases) {
        // The global pointer is set for one call and cleared straight after, so no later test sees
        // the fixture's feed after it is destroyed.
        g_pDataFeed = &feed;
        EXPECT_EQ(FeedPriceText(c.value, PriceTypeCode(c.type)), c.withFeed) << c.value << " type " << c.type;
        g_pDataFeed = nullptr;
        EXPECT_EQ(FeedPriceText(c.value, PriceTypeCode(c.type)), c.withoutFeed) << c.value << " type " << c.type;
    }
    // Price type code followed by the decimals the fallback writer uses; 3 gives 3 because an
    // eighth needs .375.
    const struct { int type, decimals; } decimals[] = {{12, 2}, {14, 4}, {15, 5}, {11, 1}, {3, 3}, {1, 1}, {0, 0}, {21, 1}, {22, 2},
                                                       {19, 9}, {20, 10}};
    for (const auto& d : decimals)
        EXPECT_EQ(PriceTypeDecimals(PriceTypeCode(d.type)), d.decimals) << d.type;
}

// Every price type at every size, as the program writes prices with the feed's own writer: the
// text reads back as its value to within half a unit (the feed writes the types of 1/30, 1/60 ...
// in four decimals: that much more), or where a double holds fewer digits, to its precision.
TEST_F(DravixFeedTest, PriceTextOfEveryTypeAndSizeReadsBackWithinHalfAUnit)
{
    // Every type from 0 to 30 and every test price size are written with the feed installed, then
    // read back. Where the unit is 0.01 and the value 1000, the tolerance is 0.005 + 4 * epsilon *
    // 1000, about 0.005 + 8.9e-13. Types above 20 get a further 0.00005 because their text has
    // four decimals.
    g_pDataFeed = &feed;
    for (int type = 0; type <= 30; ++type) {
        const double unit = 1.0 / double(PriceTypeDenominator(PriceTypeCode(type)));
        const double written = type > 20 ? 0.00005 : 0.0;
        for (double value : tq::test::PricesOfEverySize()) {
            const std::string text = FeedPriceText(value, PriceTypeCode(type));
            const double tolerance = unit / 2 + written + 4 * std::numeric_limits<double>::epsilon() * std::fabs(value);
            EXPECT_LE(std::fabs(tq::test::ReadPriceText(text) - value), tolerance)
                << "type " << type << ": " << value << " written " << text;
        }
    }
    // Cleared so no later test calls into this fixture's feed.
    g_pDataFeed = nullptr;
}
