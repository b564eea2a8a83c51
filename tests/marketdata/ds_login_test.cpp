// The login connection's reply handling and the frames of the data-service protocol.
#include "marketdata/rank_data_service.h"
#include "marketdata/tolvane_login_port.h"

#include <gtest/gtest.h>

#include <string>

TEST(DsLogin, ReplyHandling)
{
    struct Case {
        const char* reply;
        int replyFlag, refusedFlag;
        const char* dataHost;
        int dataPort;
        const char* greeting;
        const char* group;
        const char* accountUser;
    };
    const Case cases[] = {
        {"LRE,4000/10.0.0.9,5000/10.0.0.1,1,acct,apw,three,7000/10.1.2.3,x,Hello,Grp", 1, 0,
         "10.1.2.3", 7000, "Hello", "Grp", "acct"},
        {"LRE,a,b,0,acct,apw,three,7000/10.1.2.3,x,Hello,Grp", 0, 1, "old", 1, "", "", "prev"},
        {"LRE,a,b", 0, 1, "old", 1, "", "", "prev"},                       // status missing
        {"LRE,a,b,1,acct,apw,three", 1, 0, "old", 1, "", "", "acct"},     // data server kept
        {"LRE,a,b,1,acct,apw,three,7000", 1, 0, "old", 1, "", "", "acct"}, // no "/": kept
        {"LRE,a,b,1", 1, 0, "old", 1, "", "", "prev"},
        {"XYZ,a,b,1,acct,apw,three,7000/10.1.2.3", 0, 0, "old", 1, "", "", "prev"},
        {"LREX,a,b,1", 0, 0, "old", 1, "", "", "prev"},
        {"", 0, 0, "old", 1, "", "", "prev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        TolvaneLoginPort port;   // no owner: a good reply only sets the flag
        port.m_dataHost = "old";
        port.m_dataPort = 1;
        port.m_accountUser = "prev";
        std::string text = c.reply;
        port.ApplyLoginReply(text.data());
        EXPECT_EQ(port.m_replyFlag, c.replyFlag);
        EXPECT_EQ(port.m_refusedFlag, c.refusedFlag);
        EXPECT_EQ(port.m_dataHost, c.dataHost);
        EXPECT_EQ(port.m_dataPort, c.dataPort);
        EXPECT_EQ(port.m_greeting, c.greeting);
        EXPECT_EQ(port.m_groupName, c.group);
        EXPECT_EQ(port.m_accountUser, c.accountUser);
    }
}

// The one reader of a log-in reply, by what is known of its end: whole once the greeting has
// ended; a refusal only by its status; the short acceptance (it ends after the three account
// texts) once it has gone quiet, keeping the data server known from before, and a failed
// attempt with none known; a reply cut off before its status is a failed attempt.
TEST(DsLogin, OneReaderJudgesEveryReplyByWhatIsKnownOfItsEnd)
{
    using K = LoginReplyKind;
    using E = LoginReplyEnd;
    const std::string full = "LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hello,Grp";
    const std::string shortReply = "LRE,a,b,1,acct,apw,three";
    const struct {
        std::string held;
        E end;
        bool known;   // a data server is known from before
        K kind;
    } cases[] = {
        {"LR", E::Open, false, K::Incomplete},
        {"LR", E::Closed, false, K::NotALoginReply},
        {"LREX", E::Open, false, K::NotALoginReply},
        {"XYZ,a,b,1", E::Open, false, K::NotALoginReply},
        {"LRE,4000/10.0.0.9,5000/10.0", E::Open, false, K::Incomplete},
        {"LRE,a,b", E::Quiet, true, K::Incomplete},
        {"LRE,a,b,", E::Open, true, K::Incomplete},
        {"LRE,a,b", E::Closed, true, K::Failed},   // cut off before its status
        {"LRE,a,b", E::Whole, true, K::Refused},   // no status at all
        {"LRE,a,b,0", E::Open, false, K::Refused},
        {"LRE,a,b,1", E::Open, true, K::Incomplete},
        {"LRE,a,b,1", E::Quiet, true, K::Incomplete},   // the account texts are not in
        {"LRE,a,b,1,acct,apw", E::Quiet, true, K::Incomplete},
        {shortReply, E::Open, true, K::Incomplete},
        {shortReply, E::Quiet, true, K::Accepted},
        {shortReply, E::Quiet, false, K::Failed},
        {shortReply, E::Closed, true, K::Accepted},
        {shortReply, E::Closed, false, K::Failed},
        {shortReply + ",7000/10.1.2", E::Quiet, false, K::Incomplete},   // the data server has begun
        {shortReply + ",7000/10.1.2.3", E::Closed, false, K::Accepted},
        {"LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hel", E::Open, false, K::Incomplete},
        {"LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hello,", E::Open, false, K::Accepted},
        {full, E::Open, false, K::Accepted},
        {"LRE,a,b,1,acct,apw,three,7000,x,Hello,Grp", E::Open, false, K::Failed},   // no "/": no server
        {"LRE,a,b,1,acct,apw,three,7000,x,Hello,Grp", E::Open, true, K::Accepted},
        {"LRE,a,b,1,acct,apw,three,7000/,x,Hello,Grp", E::Open, false, K::Failed},   // no host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held + " end " + std::to_string(int(c.end)) + (c.known ? " known" : ""));
        EXPECT_EQ(ReadLoginReply(c.held, c.end, c.known).kind, c.kind);
    }
    const LoginReply r = ReadLoginReply(full, LoginReplyEnd::Open, false);
    ASSERT_TRUE(r.namesDataServer);
    EXPECT_EQ(r.dataHost, "10.1.2.3");
    EXPECT_EQ(r.dataPort, 7000);
    ASSERT_TRUE(r.accountUser() && r.greeting() && r.groupName());
    EXPECT_EQ(*r.accountUser(), "acct");
    EXPECT_EQ(*r.greeting(), "Hello");
    EXPECT_EQ(*r.groupName(), "Grp");
    EXPECT_EQ(ReadLoginReply(shortReply, LoginReplyEnd::Quiet, true).greeting(), nullptr);
}

// The login connection reads its reply as it comes: pieces, a pause after the account texts,
// the server's close. Its own close after a time-out (StartNewReply first) reads nothing.
TEST(DsLogin, TheConnectionReadsItsReplyAsItComes)
{
    const auto feed = [](TolvaneLoginPort& port, std::string piece) {
        char* data = piece.data();
        unsigned short length = static_cast<unsigned short>(piece.size());
        int eol = 0;
        port.FireDataIn(data, length, eol);
    };
    const auto close = [](TolvaneLoginPort& port) {
        unsigned short status = 0;
        char* text = nullptr;
        port.FireDisconnected(status, text);
    };
    {
        TolvaneLoginPort port;
        port.m_dataHost = "10.9.9.9";
        feed(port, "LRE,a,b,1,ac");
        feed(port, "ct,apw,three");
        EXPECT_EQ(port.m_replyFlag, 0);
        EXPECT_TRUE(port.AwaitsQuiet());
        port.ReplyWentQuiet();
        EXPECT_EQ(port.m_replyFlag, 1);
        EXPECT_EQ(port.Verdict(), LoginReplyKind::Accepted);
        EXPECT_EQ(port.m_accountUser, "acct");
        EXPECT_EQ(port.m_dataHost, "10.9.9.9");   // kept
    }
    {
        TolvaneLoginPort port;   // no data server known
        feed(port, "LRE,a,b,1,acct,apw,three");
        port.StartNewReply();    // the client closes after its own time-out
        close(port);
        EXPECT_EQ(port.m_replyFlag, 0);
        EXPECT_EQ(port.Verdict(), LoginReplyKind::Incomplete);
        feed(port, "LRE,a,b,1,acct,apw,three");
        close(port);             // the server's close
        EXPECT_EQ(port.m_replyFlag, 0);
        EXPECT_EQ(port.m_refusedFlag, 0);
        EXPECT_EQ(port.Verdict(), LoginReplyKind::Failed);
    }
    {
        TolvaneLoginPort port;
        feed(port, "LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hello,G");
        EXPECT_EQ(port.m_replyFlag, 1);
        feed(port, "rp");        // the group name's tail
        EXPECT_EQ(port.m_groupName, "Grp");
        EXPECT_EQ(port.m_dataHost, "10.1.2.3");
    }
}

TEST(DsLogin, FramesCarryBothAddressesAndThePayloadOnlyWhenThere)
{
    EXPECT_EQ(BuildDataServiceFrame("LIN", 4000, "10.0.0.9", 5000, "10.0.0.1", "bob,pw"),
              "LIN,4000/10.0.0.9,5000/10.0.0.1,bob,pw");
    EXPECT_EQ(BuildDataServiceFrame("SAA", 4001, "10.0.0.9", 7000, "10.1.2.3", ""),
              "SAA,4001/10.0.0.9,7000/10.1.2.3");
}

TEST(DsLogin, CredentialsThatTheFrameCannotCarryAreRefused)
{
    const struct {
        const char* user;
        const char* password;
        bool ok;
    } cases[] = {
        {"bob", "pw", true},      {"bob smith", "p w!", true}, {"bob,x", "pw", false},
        {"bob", "p,w", false},    {"bob\r", "pw", false},      {"bob", "pw\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckLoginCredentials(c.user, c.password).empty(), c.ok) << c.user << "/" << c.password;
    }
    EXPECT_EQ(CheckLoginCredentials("a,b", ""), "The user name cannot contain a comma or a line break.");
}

TEST(DsLogin, SilentLogInWithoutServersDoesNotConnect)
{
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    service.Settings().user = "bob";
    EXPECT_TRUE(service.Settings().serverList.empty());
    EXPECT_EQ(service.LoginToDataServers(), 0);
    EXPECT_FALSE(service.LoginPort().GetConnected());
    EXPECT_FALSE(service.IsConnectInProgress());   // a later re-login is not blocked
}

TEST(DsLogin, RequestIdsWrapAfter60000)
{
    CRankRequestList list;
    std::lock_guard lock(list.Lock());
    EXPECT_EQ(list.NextRequestId(), 1);
    for (int i = 2; i < 60000; ++i)
        list.NextRequestId();
    EXPECT_EQ(list.NextRequestId(), 60000);
    EXPECT_EQ(list.NextRequestId(), 1);
}
