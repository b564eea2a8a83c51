/*
 * Checks the feed's price and time helpers and the base feed's defaults with table-driven gtest
 * cases. A price goes from its type code to a divisor (PriceTypeDenominator), then either to a
 * double (PriceFromFeed) or to grouped fraction or decimal text (PriceToBuff,
 * FormatFractionPrice). Time words decode to dates and round-trip through Unix seconds. A
 * StateFeed subclass lets the last test set the known-state parameter and the status that
 * FeedReportsBadConnection reads through the feed's virtual methods.
 */
#include "marketdata/data_feed.h"
#include "marketdata/feed_connection_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MdDataFeed, PriceTypeDenominators)
{
    // In this table codes 0, 4, 8 and 10 give two to that power (4 gives 16), codes 11 to 20 give
    // ten to the code minus ten (12 gives 100), and 31, 40 and 255 give themselves.
    const struct { int code; std::uint64_t divisor; } cases[] = {
        {0, 1}, {4, 16}, {8, 256}, {10, 1024}, {11, 10}, {12, 100}, {19, 1000000000ULL},
        {20, 10000000000ULL}, {21, 10}, {25, 50}, {30, 100}, {31, 31}, {40, 40}, {255, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PriceTypeDenominator(PriceTypeCode(c.code)), c.divisor) << "code " << c.code;
    }
}

TEST(MdDataFeed, PricesFromFeed)
{
    // 50 at code 4 is 50/16 = 3.125, and 12345 at code 12 is 12345/100 = 123.45.
    EXPECT_DOUBLE_EQ(PriceFromFeed(50, 4), 3.125);
    EXPECT_DOUBLE_EQ(PriceFromFeed(12345, 12), 123.45);
    EXPECT_DOUBLE_EQ(PriceFromFeed(500, 25), 10.0);   // (5*25-100)*2 = 50
    // 400 at code 40 is divided by 40 itself.
    EXPECT_DOUBLE_EQ(PriceFromFeed(400, 40), 10.0);
    EXPECT_DOUBLE_EQ(PriceFromFeed(0x80000000u, 0), 2147483648.0);  // unsigned, not negative
    // The argument is reduced modulo 2^32 so it stays within 32 bits, and code 20 divides it by
    // 10^10.
    EXPECT_DOUBLE_EQ(PriceFromFeed(30000000000ULL % 4294967296ULL, 20),
                     double(30000000000ULL % 4294967296ULL) / 1e10);
}

TEST(MdDataFeed, PriceTexts)
{
    CBaseDataFeed feed;
    // Each text is the price over its code's divisor: 198/16 = 12.375 prints as 12 3/8, 192/16 =
    // 12 keeps a trailing space with no fraction, 8/16 has no whole part, and 123456789/100 gets
    // thousands separators.
    const struct { DWORD price; BYTE type; const char* text; } cases[] = {
        {50, 4, "3 1/8"}, {198, 4, "12 3/8"}, {192, 4, "12 "}, {8, 4, "1/2"},
        {12345, 12, "123.45"}, {123456789, 12, "1,234,567.89"}, {100, 12, "1"},
        {1, 14, "0.0001"}, {1, 16, "0"} /* below four decimals */, {0x80000000u, 0, "2,147,483,648"},
    };
    for (const auto& c : cases) {
        char buf[64];
        feed.PriceToBuff(c.price, c.type, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.price << " type " << int(c.type);
    }
}

TEST(MdDataFeed, PriceToBuffAlwaysTerminates)
{
    CBaseDataFeed feed;
    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    // A size of 5 leaves room for four characters and the terminator, so the grouped text
    // 1,234,567.89 is cut to 1,23 and buf[5] keeps its fill byte.
    feed.PriceToBuff(123456789, 12, buf, 5);
    EXPECT_STREQ(buf, "1,23");
    EXPECT_EQ(buf[5], 'x');
    feed.PriceToBuff(1, 0, buf, 0);  // no room: nothing written
    // buf[0] still holds the '1' written by the previous call.
    EXPECT_EQ(buf[0], '1');
}

TEST(MdDataFeed, FractionAndDecimalForms)
{
    using F = CDataFeed::PriceForm;
    // A negative value keeps its sign even with no whole part (-1/2), a whole value in fraction
    // form keeps the trailing space, and in decimal form 0.99999 and -0.99999 round to 1 and -1
    // with the sign kept.
    const struct { double v; F form; const char* text; } cases[] = {
        {12.375, F::Fraction, "12 3/8"}, {-0.5, F::Fraction, "-1/2"}, {12.0, F::Fraction, "12 "},
        {0.0, F::Fraction, "0"}, {-3.25, F::Fraction, "-3 1/4"},
        {1234.5, F::Decimal, "1,234.5"}, {-0.25, F::Decimal, "-0.25"}, {-1.25, F::Decimal, "-1.25"},
        {999.0, F::Decimal, "999"}, {0.99999, F::Decimal, "1"}, {-0.99999, F::Decimal, "-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDataFeed::FormatFractionPrice(c.v, c.form), c.text) << c.v;
    }
    EXPECT_EQ(CDataFeed::FormatThousands(-1234567), "-1,234,567");
    EXPECT_EQ(CDataFeed::FormatThousands(999), "999");
    EXPECT_EQ(CDataFeed::FormatThousands(1000), "1,000");
}

TEST(MdDataFeed, FeedTimeWords)
{
    // Encoded 0 is 1801-01-01 00:00:00 and 43200 is one day later, so each unit is two seconds: 1
    // gives 0:00:02 and 31 gives 62 seconds, that is 0:01:02.
    EXPECT_EQ(CDataFeed::EncodedTimeToDate(0), (FeedDateTime{1801, 1, 1, 0, 0, 0}));
    EXPECT_EQ(CDataFeed::EncodedTimeToDate(43200), (FeedDateTime{1801, 1, 2, 0, 0, 0}));
    EXPECT_EQ(CDataFeed::EncodedTimeToDate(1), (FeedDateTime{1801, 1, 1, 0, 0, 2}));
    EXPECT_EQ(CDataFeed::EncodedTimeToDate(31), (FeedDateTime{1801, 1, 1, 0, 1, 2}));
    // Beyond 2^31 words (1937 on): unsigned all the way.
    const FeedTime t = CDataFeed::EncodeFeedTime(2026, 12, 11, 15, 59, 58);
    EXPECT_GT(t, 0x80000000u);
    EXPECT_EQ(CDataFeed::EncodedTimeToDate(t), (FeedDateTime{2026, 12, 11, 15, 59, 58}));
    int y, m, d, h, mi, s;
    // The largest word, 2^32 - 1 units of two seconds, still decodes to a year (2073); the time
    // parts are decoded as well but not checked.
    CDataFeed::EncodedTimeToYMD(0xFFFFFFFFu, &y, &m, &d);
    CDataFeed::EncodedTimeToHMS(0xFFFFFFFFu, &h, &mi, &s);
    EXPECT_EQ(y, 2073);
    // A word taken to Unix seconds and back is unchanged, and the Unix epoch encodes to zero
    // seconds.
    EXPECT_EQ(CDataFeed::UnixSecondsToEncodedTime(CDataFeed::EncodedTimeToUnixSeconds(t)), t);
    EXPECT_EQ(CDataFeed::EncodedTimeToUnixSeconds(CDataFeed::EncodeFeedTime(1970, 1, 1)), 0);
}

TEST(MdDataFeed, BaseDefaultsAndIndexSymbols)
{
    CBaseDataFeed feed;
    bool known = true;
    // The base feed gives an empty status text and clears the known flag, and fixed default
    // answers for status, user name, logon result and feed kind.
    EXPECT_STREQ(feed.GetConnectionStatusText(true, &known), "");
    EXPECT_FALSE(known);
    EXPECT_EQ(feed.GetConnectionStatus(), 11);
    EXPECT_STREQ(feed.GetUserName(), "n/a");
    EXPECT_STREQ(feed.GetLogonResultString(), "n/a");
    EXPECT_EQ(feed.GetFeedKind(), 1);
    // Index codes 1 to 3 have symbols; 0 and 4 lie outside and give an empty string.
    EXPECT_EQ(CDataFeed::GetIndexSymbol(1), "INDEX:COMPX");
    EXPECT_EQ(CDataFeed::GetIndexSymbol(2), "INDEX:DOT.X");
    EXPECT_EQ(CDataFeed::GetIndexSymbol(3), "INDEX:INDU");
    EXPECT_EQ(CDataFeed::GetIndexSymbol(0), "");
    EXPECT_EQ(CDataFeed::GetIndexSymbol(4), "");
    EXPECT_STREQ(FeedKindName(4), "CSVTEXT");
}

// A feed whose connection-state parameter and status the test sets.
class StateFeed : public CBaseDataFeed {
public:
    DWORD param = 0;
    int status = kFeedStatusNoConnection;
    // Answers the test's value only for the known-state parameter and zero for any other id, so
    // the check sees exactly what each case sets.
    DWORD GetParam(int id) override { return id == kFeedParamKnownState ? param : 0; }
    int GetConnectionStatus() override { return status; }
};

// The parameter reads 1 also while logged on; only a set parameter with another status is a bad
// connection. Every status code the feeds answer, with the parameter set and clear.
TEST(MdDataFeed, BadConnectionIsTheParameterSetAndNotLoggedOn)
{
    struct Case { DWORD param; int status; bool bad; };
    // Any nonzero parameter (1 or 7) with a status other than logged on is bad; a zero parameter
    // is never bad, whatever the status.
    const Case cases[] = {
        {1, kFeedStatusUnknown, true},          {1, kFeedStatusTimedout, true},
        {1, kFeedStatusConnecting, true},       {1, 3, true},
        {1, kFeedStatusConnectionFailed, true}, {1, kFeedStatusDisconnected, true},
        {1, kFeedStatusLoggedOn, false},        {1, kFeedStatusLoginFailed, true},
        {1, kFeedStatusLoggingOn, true},        {1, kFeedStatusShuttingDown, true},
        {1, kFeedStatusShutdown, true},         {1, kFeedStatusNoConnection, true},
        {1, kFeedStatusQuestionable, true},     {1, kFeedStatusUserDisconnected, true},
        {7, kFeedStatusTimedout, true},         {7, kFeedStatusLoggedOn, false},
        {0, kFeedStatusUnknown, false},         {0, kFeedStatusTimedout, false},
        {0, kFeedStatusLoggedOn, false},        {0, kFeedStatusNoConnection, false},
        {0, kFeedStatusQuestionable, false},    {0, kFeedStatusUserDisconnected, false},
    };
    StateFeed feed;
    for (const Case& c : cases) {
        // The plain function is checked on the raw values, then the form that reads the same
        // values through the feed's virtual methods.
        EXPECT_EQ(IsBadConnectionState(c.param, c.status), c.bad) << c.param << "/" << c.status;
        feed.param = c.param;
        feed.status = c.status;
        EXPECT_EQ(FeedReportsBadConnection(&feed), c.bad) << c.param << "/" << c.status;
        EXPECT_EQ(feed.GetParam(kFeedParamKnownState), c.param);   // the parameter itself unchanged
    }
    // A null feed is reported as not bad.
    EXPECT_FALSE(FeedReportsBadConnection(nullptr));
    CBaseDataFeed bare;   // the base feed answers 0: never bad
    EXPECT_FALSE(FeedReportsBadConnection(&bare));
}

} // namespace
