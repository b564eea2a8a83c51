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

// A reply gathered in pieces: whole once the greeting has ended, a refusal only by its status.
TEST(DsLogin, PartialRepliesAreJudgedByTheirFields)
{
    const struct {
        const char* held;
        LoginReplyKind kind;
    } cases[] = {
        {"LR", LoginReplyKind::Incomplete},
        {"LRE,4000/10.0.0.9,5000/10.0", LoginReplyKind::Incomplete},
        {"LRE,a,b", LoginReplyKind::Incomplete},
        {"LRE,a,b,", LoginReplyKind::Incomplete},
        {"LRE,a,b,0", LoginReplyKind::Refused},
        {"LRE,a,b,1", LoginReplyKind::Incomplete},
        {"LRE,a,b,1,acct,apw,three,7000/10.1.2.3", LoginReplyKind::Incomplete},
        {"LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hel", LoginReplyKind::Incomplete},
        {"LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hello,", LoginReplyKind::Complete},
        {"LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hello,Grp", LoginReplyKind::Complete},
        {"LREX", LoginReplyKind::NotALoginReply},
        {"XYZ,a,b,1", LoginReplyKind::NotALoginReply},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyLoginReply(c.held), c.kind) << c.held;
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
