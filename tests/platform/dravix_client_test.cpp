// The dravix client: log-on notifications, server list, parameters, price texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "platform/dravix/dravix_client.h"
#include "dravix_test_util.h"
#include "test_support.h"

using namespace dravix;
using tq::test::waitFor;

namespace {

void WriteIni(const QByteArray& text)
{
    // The file is written under the directory named by TOLVANEQUOTE_HOME as DravixClient.ini,
    // replacing whatever an earlier test left there.
    QFile f(QDir(qEnvironmentVariable("TOLVANEQUOTE_HOME")).filePath("DravixClient.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(DravixClient, LogonNotificationsArriveQueuedAndInOrder)
{
    DravixClient client(ManualOptions());
    NotificationRecorder recorder;
    EXPECT_EQ(client.CreateSnapshotSet("IBM"), nullptr) << "no sets before log-on";
    ASSERT_TRUE(client.Connect(&recorder));
    client.SendLogon("trader", "secret");
    EXPECT_TRUE(recorder.seen.empty()) << "notifications are queued, never sent from inside a call";
    // READY is the last notification of a log-on in the list below, so once it arrives every
    // earlier one has been delivered.
    ASSERT_TRUE(waitFor([&] { return recorder.Has(CLIENTMSG_READY); }));
    // The whole sequence is compared, so an extra, missing or reordered notification fails: status
    // changes surround the log-on request and its result.
    EXPECT_EQ(recorder.Codes(), (std::vector<int>{CLIENTMSG_STATUS, CLIENTMSG_STATUS, CLIENTMSG_LOGON,
                                                  CLIENTMSG_STATUS, CLIENTMSG_LOGONRESULT,
                                                  CLIENTMSG_STATUS, CLIENTMSG_READY}));
    for (const auto& n : recorder.seen) {
        if (n.code == CLIENTMSG_LOGONRESULT) {
            // A successful log-on reports 1 in lParam; the failed case below reads 0.
            EXPECT_EQ(n.lParam, 1);
        }
        if (n.code == CLIENTMSG_STATUS) {
            EXPECT_FALSE(n.text.empty());
        }
    }
    EXPECT_EQ(client.GetConnectionStatus(), STATUS_LOGGED_ON);
    EXPECT_STREQ(client.GetUserName(), "trader");
    // The password reads masked unless plain text is asked for with true.
    EXPECT_STREQ(client.GetUserPswd(false), "********");
    EXPECT_STREQ(client.GetUserPswd(true), "secret");
    // The log-on dialog answers CLIENTMSG_LOGON with the same credentials again: no second log-on.
    client.SendLogon("trader", "secret");
    // Delivers anything the repeated SendLogon queued; the count staying at seven shows it started
    // no second round.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.seen.size(), 7u);
}

TEST(DravixClient, EmptyUserNameFailsAndALaterLogonSucceeds)
{
    DravixClient client(ManualOptions());
    NotificationRecorder recorder;
    client.Connect(&recorder);
    // A name of only spaces counts as empty and fails the log-on.
    client.SendLogon("  ", "x");
    ASSERT_TRUE(waitFor([&] { return recorder.Has(CLIENTMSG_LOGONRESULT); }));
    EXPECT_EQ(recorder.seen.back().lParam, 0);
    EXPECT_EQ(client.GetConnectionStatus(), STATUS_LOGIN_FAILED);
    EXPECT_STRNE(client.GetLogonResultString(), "");
    // After a failure the same client logs on again, here with an empty password.
    client.SendLogon("anyone", "");
    ASSERT_TRUE(waitFor([&] { return recorder.Has(CLIENTMSG_READY); }));
    EXPECT_EQ(client.GetConnectionStatus(), STATUS_LOGGED_ON);
}

TEST(DravixClient, ServerListAndNextServer)
{
    // Each Server line holds host:port, three words and then the display name in parentheses;
    // fieldA reads back the second word. The line with another key adds no server.
    WriteIni("AutoUpdateServerList=true\nUser=\n"
             "Server=10.1.2.3:9001 1 x y (East One)\n"
             "Server=host2:9002 0 a b (West Two)\n"
             "Other=ignored\n");
    DravixClient client(ManualOptions());
    NotificationRecorder recorder;
    client.Connect(&recorder);
    client.SendLogon("u", "p");
    ASSERT_TRUE(waitFor([&] { return recorder.Has(CLIENTMSG_READY); }));
    // The first server listed is the one used first.
    EXPECT_STREQ(client.GetServerName(), "East One");
    EXPECT_EQ(client.GetServerIP(), 0x0A010203u);
    EXPECT_EQ(client.GetServerPort(), 9001);
    ASSERT_EQ(client.GetServerList().size(), 2u);
    EXPECT_EQ(client.GetServerList()[1].fieldA, "a");

    recorder.seen.clear();
    // The name changes as soon as NextServer returns, before the reconnection's READY arrives.
    client.NextServer();
    EXPECT_STREQ(client.GetServerName(), "West Two");
    ASSERT_TRUE(waitFor([&] { return recorder.Has(CLIENTMSG_READY); }));
    EXPECT_FALSE(recorder.Has(CLIENTMSG_LOGON)) << "a reconnection logs on with the credentials it has";
    // Past the last entry the list wraps round to the first.
    client.NextServer();
    EXPECT_STREQ(client.GetServerName(), "East One");
    // Removes the file so later tests find no server list.
    QFile::remove(QDir(qEnvironmentVariable("TOLVANEQUOTE_HOME")).filePath("DravixClient.ini"));
}

TEST(DravixClient, DisconnectAndShutdownRefuseNewSets)
{
    DravixClient client(ManualOptions());
    // Logs on through SimLogon, with no Connect or recorder.
    client.SimLogon("t");
    SnapshotSet* set = client.CreateSnapshotSet("IBM");
    ASSERT_NE(set, nullptr);
    client.Disconnect();
    EXPECT_EQ(client.GetConnectionStatus(), STATUS_USER_DISCONNECTED);
    // After Disconnect new sets are refused even while an older set is still live.
    EXPECT_EQ(client.CreateSnapshotSet("IBM"), nullptr);
    client.Shutdown();
    EXPECT_EQ(client.GetConnectionStatus(), STATUS_SHUTDOWN);
    // A set made before shutdown can still be deleted after it, leaving no live sets.
    client.DeleteSnapshotSet(set);
    EXPECT_EQ(client.LiveSetCount(), 0);
}

TEST(DravixClient, RefusedCreatesAndBadExpressions)
{
    DravixClient client(ManualOptions());
    client.SimLogon("t");
    // The next two creates fail whatever the expression; the third succeeds, so the refusal counts
    // down.
    client.RefuseNextCreates(2);
    EXPECT_EQ(client.CreateTRecordSet("IBM,D"), nullptr);
    EXPECT_EQ(client.CreateTRecordSet("IBM,D"), nullptr);
    TRecordSet* set = client.CreateTRecordSet("IBM,D");
    EXPECT_NE(set, nullptr);
    client.DeleteTRecordSet(set);
    // A tick series has no "Close" (nor a day's series a "Price"): its trades' fields are named.
    for (const char* bad : {"", "IBM", "IBM,X", "ma(IBM,Close),D", "nosuch(IBM,1),D", "ma(IBM,Close,10,0),T",
                            "ma(IBM,Price,10,0),D"}) {
        // Refused: empty, no interval, an unknown interval, a field the series lacks, an unknown
        // study, and trade fields asked of the wrong series.
        EXPECT_EQ(client.CreateTRecordSet(bad), nullptr) << bad;
    }
    // The same studies over tick series are accepted when they name a trade field.
    for (const char* good : {"ma(IBM,Price,10,0),T", "bb(IBM,Size,20,2),T", "rsi(IBM,14),T"}) {
        TRecordSet* overTicks = client.CreateTRecordSet(good);
        EXPECT_NE(overTicks, nullptr) << good;
        client.DeleteTRecordSet(overTicks);
    }
    // An empty symbol, an unknown top list and an unknown symbol set kind are each refused.
    EXPECT_EQ(client.CreateSnapshotSet(""), nullptr);
    EXPECT_EQ(client.CreateTopListSet("NoSuchList"), nullptr);
    EXPECT_EQ(client.CreateSymbolSet("Whatever,1"), nullptr);
    // Deleting null is ignored and leaves the live count unchanged.
    client.DeleteTRecordSet(nullptr);
    EXPECT_EQ(client.LiveSetCount(), 0);
}

TEST(DravixClient, ParametersAndServerTime)
{
    DravixClient client(ManualOptions());
    // Parameters can be set and read back before log-on; unset ones read their defaults, 11 for
    // parameter 101 and 0 for parameter 7.
    client.SetParam(1, 500);
    EXPECT_EQ(client.GetParam(1), 500u);
    EXPECT_EQ(client.GetParam(101), 11u);
    EXPECT_EQ(client.GetParam(7), 0u);
    client.SimLogon("t");
    // Step moves the simulated market on by the given count of events, and GetServerTime then
    // reads the market's clock.
    client.Step(10);
    SystemTime t;
    client.GetServerTime(&t);
    EXPECT_EQ(t.wYear, 2026);
    EXPECT_EQ(t.wMonth, 3);
    EXPECT_EQ(t.wDay, 2);
    EXPECT_EQ(t.wHour, 9);
    EXPECT_EQ(t.wMinute, 30);
    EXPECT_EQ(t.wSecond, 4);   // ten events of 500 ms
}

TEST(DravixClient, PriceTexts)
{
    DravixClient client(ManualOptions());
    // The cases expect type 4 to print a whole part and a reduced fraction, 50 reading 3 1/8 and
    // 48 plain 3. Decimal types print the quotient, 12345 of type 12 reading 123.45. The price
    // 0x80000000 is taken as unsigned: 2147483648 over 100 reads 21474836.48.
    const struct { std::uint32_t price; std::uint8_t type; const char* text; } cases[] = {
        {50, 4, "3 1/8"}, {12345, 12, "123.45"}, {500, 25, "10"}, {500, 22, "25"}, {80, 40, "2"},
        {0x80000000u, 12, "21474836.48"}, {7, 0, "7"}, {48, 4, "3"}, {1, 20, "0.0000000001"},
    };
    for (const auto& c : cases) {
        char buf[32];
        client.PriceToBuff(c.price, c.type, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.price << " type " << int(c.type);
    }
    // The buffer starts with no terminator, so the check also shows the text is cut to three
    // characters and null-ended.
    char small[4] = {'x', 'x', 'x', 'x'};
    client.PriceToBuff(12345, 12, small, sizeof small);
    EXPECT_STREQ(small, "123");
    // Type 20's denominator is ten to the tenth, which is why price 1 of that type reads with ten
    // decimals.
    EXPECT_EQ(PriceTypeDenominator(20), 10000000000ull);
}

TEST(DravixClient, GlobalClientExists)
{
    // A client exists at global scope before any test makes one, and it starts disconnected.
    ASSERT_NE(pDravixClient, nullptr);
    EXPECT_EQ(pDravixClient->GetConnectionStatus(), STATUS_DISCONNECTED);
}
