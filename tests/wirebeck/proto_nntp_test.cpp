// NNTP client against INN (innd with its reader server nnrpd).
#include "proto_peers.h"
#include "wirebeck/nntp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include <string>
#include <vector>

namespace {

using proto_test::NntpPeer;

class RecordingNntp : public NNTP {
public:
    RecordingNntp() { SetWinsockLoaded(1); }
    proto_test::ActionWatchdog watchdog {[this] { SetAction(0); }};
    std::vector<std::string> events, groups, trail;
    std::vector<long> overviewNumbers;
    std::vector<std::string> overviewSubjects;
    int FireGroupList(char*& g, long& first, long& last, int& canPost) override
    {
        groups.push_back(std::string(g) + " " + std::to_string(first) + " " + std::to_string(last)
                         + " " + std::to_string(canPost));
        return 0;
    }
    int FireGroupOverview(long& n, char*& subject, char*&, char*&, char*&, char*&, long&, long&,
                          char*&) override
    {
        overviewNumbers.push_back(n);
        overviewSubjects.emplace_back(subject);
        return 0;
    }
    int FireHeader(char*& f, char*& v) override
    {
        events.push_back(std::string("header ") + f + "=" + v);
        return 0;
    }
    // Called with each trail line ("0 POST") and with "start" at each start of a transfer.
    std::function<void(const std::string&)> onEvent;
    int FireStartTransfer() override
    {
        events.push_back("start");
        if (onEvent)
            onEvent("start");
        return 0;
    }
    int FireEndTransfer() override { return events.push_back("end"), 0; }
    int FireTransfer(long&, char*& t, unsigned short& len) override
    {
        if (len)
            events.push_back("line " + std::string(t, len));
        return 0;
    }
    int FirePITrail(unsigned short& d, char*& t) override
    {
        trail.push_back(std::to_string(d) + " " + t);
        if (onEvent)
            onEvent(trail.back());
        return 0;
    }
    bool has(const std::string& e) const
    {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
};

void set(NNTP& nntp, int (NNTP::*setter)(char*), const std::string& value)
{
    std::string v = value;
    (nntp.*setter)(v.data());
}

TEST(NntpClient, ListGroupsPostAndFetch)
{
    NntpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    RecordingNntp nntp;
    set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
    nntp.SetNewsPort(peer.port());
    ASSERT_EQ(nntp.SetAction(3), 0) << nntp.GetLastError();
    EXPECT_NE(std::find(nntp.groups.begin(), nntp.groups.end(), "local.test 1 0 1"),
              nntp.groups.end());
    EXPECT_EQ(nntp.GetAction(), 0);

    ASSERT_EQ(nntp.SetCurrentGroup(const_cast<char*>("local.test")), 0) << nntp.GetLastError();
    EXPECT_EQ(nntp.GetArticleCount(), 0);

    set(nntp, &NNTP::SetFrom, "poster@example.test");
    set(nntp, &NNTP::SetSubject, "Quarterly figures");
    set(nntp, &NNTP::SetArticleText, "first line\r\n.dotted\r\n");
    ASSERT_EQ(nntp.SetAction(9), 0) << nntp.GetLastError();

    // The article reaches the group through innd a moment later.
    ASSERT_TRUE(tq::test::waitFor([&] {
        nntp.SetCurrentGroup(const_cast<char*>("local.test"));
        return nntp.GetArticleCount() == 1;
    }));
    EXPECT_EQ(nntp.GetFirstArticle(), 1);
    EXPECT_EQ(nntp.GetLastArticle(), 1);

    ASSERT_EQ(nntp.SetAction(5), 0) << nntp.GetLastError();
    EXPECT_EQ(nntp.overviewNumbers, std::vector<long>{1});
    EXPECT_EQ(nntp.overviewSubjects, std::vector<std::string>{"Quarterly figures"});

    set(nntp, &NNTP::SetCurrentArticle, "1");
    nntp.events.clear();
    ASSERT_EQ(nntp.SetAction(7), 0);
    EXPECT_TRUE(nntp.has("header Subject=Quarterly figures"));
    EXPECT_TRUE(nntp.has("header Newsgroups=local.test"));
    EXPECT_FALSE(nntp.has("end"));

    nntp.events.clear();
    ASSERT_EQ(nntp.SetAction(8), 0);
    const std::vector<std::string> body = {"start", "line first line", "line .dotted", "end"};
    EXPECT_EQ(nntp.events, body);

    nntp.events.clear();
    ASSERT_EQ(nntp.SetAction(6), 0);
    EXPECT_TRUE(nntp.has("header From=poster@example.test"));
    EXPECT_EQ(nntp.events.back(), "end");

    EXPECT_EQ(nntp.SetCurrentGroup(const_cast<char*>("no.such.group")), 181);
    EXPECT_EQ(std::string(nntp.GetLastError()).substr(0, 3), "411");
    EXPECT_EQ(nntp.GetAction(), 0);

    ASSERT_EQ(nntp.SetAction(2), 0);
    EXPECT_EQ(nntp.GetSocketHandle(), -1);
}

// A post interrupted before the server has answered its end ends that session, so the next post
// opens a new one and its dialogue is in step (POST gets its own go-ahead). The server stops
// reading at the point of each case and the post blocks there or waits for a reply: at POST; in
// a long article text; in a long attached file (a loop of its own); at the end mark. An article
// cut off inside its text never reaches the group; one whose end mark went out does.
TEST(NntpClient, InterruptedPostLeavesTheNextPostInStep)
{
    NntpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    const std::size_t bulkSize = proto_test::bytesBeyondAConnection();
    QByteArray bulk;
    const QByteArray line = "a line of the interrupted article\r\n";
    while (std::size_t(bulk.size()) < bulkSize)
        bulk += line;
    const QString bulkFile = peer.path("bulk.txt");
    ASSERT_TRUE(tq::test::writeFileBytes(bulkFile, bulk));
    const struct {
        const char* holdAt;   // the event at which the server stops reading
        std::string text;
        std::string attachment;
        bool arrives;         // the interrupted article reaches the group
    } cases[] = {
        {"0 POST", "a short interrupted article\r\n", "", false},
        {"start", bulk.toStdString(), "", false},
        {"start", "Before the file\r\n", bulkFile.toStdString(), false},
        {"0 .", "a short interrupted article\r\n", "", true},
    };
    std::size_t articles = 0;
    for (const auto& c : cases) {
        const std::string name = std::string(c.holdAt) + (c.attachment.empty() ? "" : " (attachment)");
        SCOPED_TRACE(name);
        RecordingNntp nntp;
        set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
        nntp.SetNewsPort(peer.port());
        set(nntp, &NNTP::SetFrom, "poster@example.test");
        set(nntp, &NNTP::SetNewsgroups, "local.test");
        set(nntp, &NNTP::SetSubject, "Interrupted at " + name);
        set(nntp, &NNTP::SetArticleText, c.text);
        set(nntp, &NNTP::SetAttachedFile, c.attachment);
        bool held = false;
        nntp.onEvent = [&](const std::string& event) {
            if (event == c.holdAt && !std::exchange(held, true))
                peer.hold(true);
        };
        // Interrupts are for blocking waits: the first one to meet the blocked post ends it.
        QTimer interrupter;
        QObject::connect(&interrupter, &QTimer::timeout, [&] {
            if (held)
                nntp.SetAction(0);
        });
        interrupter.start(100);
        EXPECT_EQ(nntp.SetAction(9), 301);
        interrupter.stop();
        peer.hold(false);
        ASSERT_TRUE(held);
        EXPECT_EQ(nntp.GetSocketHandle(), -1);
        EXPECT_EQ(nntp.GetAction(), 0);

        nntp.onEvent = nullptr;
        nntp.trail.clear();
        const std::string subject = "Next after " + name;
        set(nntp, &NNTP::SetSubject, subject);
        set(nntp, &NNTP::SetArticleText, "The next article\r\n");
        set(nntp, &NNTP::SetAttachedFile, "");
        ASSERT_EQ(nntp.SetAction(9), 0) << nntp.GetLastError();
        const auto post = std::find(nntp.trail.begin(), nntp.trail.end(), "0 POST");
        ASSERT_TRUE(post != nntp.trail.end() && post + 1 != nntp.trail.end());
        EXPECT_EQ(post[1].substr(0, 5), "1 340") << post[1];
        articles += c.arrives ? 2 : 1;
        // The articles reach the group through innd a moment later.
        ASSERT_TRUE(tq::test::waitFor([&] {
            nntp.SetCurrentGroup(const_cast<char*>("local.test"));
            return nntp.GetArticleCount() >= long(articles);
        }));
        nntp.overviewSubjects.clear();
        set(nntp, &NNTP::SetOverviewRange, "1-");
        ASSERT_EQ(nntp.SetAction(5), 0) << nntp.GetLastError();
        EXPECT_EQ(nntp.overviewSubjects.size(), articles);
        EXPECT_EQ(std::count(nntp.overviewSubjects.begin(), nntp.overviewSubjects.end(), subject), 1);
        EXPECT_EQ(nntp.SetAction(2), 0);
    }
}

TEST(NntpClient, PostChecks)
{
    RecordingNntp nntp;
    EXPECT_EQ(nntp.SetAction(9), 102);   // no server: the log-on fails first
    nntp.SetNewsServer(const_cast<char*>("127.0.0.1"));
    const tq::test::RefusingPort nobody;
    nntp.SetNewsPort(nobody.port());
    EXPECT_EQ(nntp.SetAction(9), 10061);
    EXPECT_STREQ(nntp.GetLastError(), "[10061] Connection refused.");
    EXPECT_EQ(nntp.GetAction(), 0);
}

} // namespace

namespace {

// A scripted news server: answers each command line from a table; commands not in it get no
// answer at all, so the client waits.
struct ScriptedNews : proto_test::ScriptedServer {
    explicit ScriptedNews(std::map<QByteArray, QByteArray> replies)
    {
        onConnection = [](QTcpSocket* s) { s->write("200 Welcome\r\n"); };
        onData = [this, replies](QTcpSocket* s, const QByteArray& all) {
            const QList<QByteArray> lines = all.split('\n');
            for (; handled + 1 < lines.size(); ++handled) {
                const QByteArray line = lines[handled].trimmed();
                commands << line;
                for (const auto& [prefix, reply] : replies)
                    if (line.startsWith(prefix))
                        s->write(reply);
            }
        };
    }
    int handled = 0;
    QList<QByteArray> commands;
};

// An attachment the system opens but cannot read as a file (a folder) fails the post as one
// that cannot be opened, and the connection closes so the server drops the article.
TEST(NntpClient, AttachedFolderFailsThePost)
{
    ScriptedNews server({{"POST", "340 Send it\r\n"}, {".", "240 Posted\r\n"}});
    QTemporaryDir dir;
    RecordingNntp nntp;
    set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
    nntp.SetNewsPort(server.port());
    set(nntp, &NNTP::SetFrom, "poster@example.test");
    set(nntp, &NNTP::SetSubject, "Figures");
    set(nntp, &NNTP::SetNewsgroups, "local.test");
    set(nntp, &NNTP::SetArticleText, "text\r\n");
    set(nntp, &NNTP::SetAttachedFile, dir.path().toStdString());
    EXPECT_EQ(nntp.SetAction(9), 302);
    EXPECT_STREQ(nntp.GetLastError(), "Can't open file for reading.");
    EXPECT_EQ(nntp.GetSocketHandle(), -1);
    EXPECT_FALSE(server.commands.contains("."));
}

TEST(NntpClient, PasswordMaskedLineBreaksRefusedAndActionClearedAfterInterrupt)
{
    ScriptedNews server({{"AUTHINFO USER", "381 More\r\n"}, {"AUTHINFO PASS", "281 Ok\r\n"},
                         {"LIST", "215 Groups\r\nlocal.test 1 0 y\r\n.\r\n"}});
    RecordingNntp nntp;
    nntp.SetNewsServer(const_cast<char*>("127.0.0.1"));
    nntp.SetNewsPort(server.port());
    set(nntp, &NNTP::SetUser, "reader");
    set(nntp, &NNTP::SetPassword, "secret");
    ASSERT_EQ(nntp.SetAction(1), 0) << nntp.GetLastError();
    EXPECT_NE(std::find(nntp.trail.begin(), nntp.trail.end(), "0 AUTHINFO PASS ******"), nntp.trail.end());
    for (const std::string& line : nntp.trail) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
    EXPECT_TRUE(server.commands.contains("AUTHINFO PASS secret"));

    EXPECT_EQ(nntp.SetCurrentGroup(const_cast<char*>("local.test\r\nQUIT")), 304);
    EXPECT_FALSE(server.commands.contains("QUIT"));

    // The server never answers GROUP: the wait is interrupted from the event loop.
    QTimer::singleShot(50, [&] { nntp.SetAction(0); });
    EXPECT_EQ(nntp.SetCurrentGroup(const_cast<char*>("local.silent")), 301);
    EXPECT_EQ(nntp.GetAction(), 0);
    EXPECT_EQ(nntp.SetAction(3), 0) << nntp.GetLastError();   // not refused as busy
    EXPECT_EQ(nntp.groups, std::vector<std::string> {"local.test 0 1 1"});   // "last first"
}

// A server that goes away in the middle of a body interrupts the fetch; the component stays busy
// with it until action 0, and is ready again after that.
TEST(NntpClient, BodyCutByTheServerStaysTheCurrentActionUntilActionZero)
{
    ScriptedNews server(std::map<QByteArray, QByteArray> {});
    server.onData = [&server](QTcpSocket* s, const QByteArray& all) {
        const QList<QByteArray> lines = all.split('\n');
        for (; server.handled + 1 < lines.size(); ++server.handled) {
            const QByteArray command = lines[server.handled].trimmed();
            server.commands << command;
            if (command.startsWith("BODY")) {
                s->write("222 1 <a@b> body\r\nfirst line\r\n");
                s->disconnectFromHost();
            } else if (command == "LIST") {
                s->write("215 Groups\r\nlocal.test 1 0 y\r\n.\r\n");
            }
        }
    };
    RecordingNntp nntp;
    set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
    nntp.SetNewsPort(server.port());
    set(nntp, &NNTP::SetCurrentArticle, "1");
    ASSERT_EQ(nntp.SetAction(8), 301) << nntp.GetLastError();
    EXPECT_TRUE(nntp.has("line first line"));
    EXPECT_EQ(nntp.GetAction(), 8);

    const struct { int action; int result; int after; } steps[] = {
        {3, 187, 8},    // busy with the cut body
        {13, 187, 8},
        {0, 0, 0},      // acknowledged
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        EXPECT_EQ(nntp.SetAction(step.action), step.result);
        if (step.result == 187)
            EXPECT_STREQ(nntp.GetLastError(), "Busy performing current action.");
        EXPECT_EQ(nntp.GetAction(), step.after);
    }
    EXPECT_FALSE(server.commands.contains("LIST"));
    EXPECT_EQ(nntp.SetAction(3), 0) << nntp.GetLastError();   // logs on again and lists
    EXPECT_EQ(nntp.groups, std::vector<std::string> {"local.test 0 1 1"});
    EXPECT_EQ(nntp.GetAction(), 0);
}

// The trail shows a sent command as it fits 511 characters; the server gets it whole.
TEST(NntpClient, TrailShowsALongCommandCutTheServerGetsItWhole)
{
    const std::string command = "XHDR Subject " + std::string(600, '1');
    ScriptedNews server(std::map<QByteArray, QByteArray> {{"XHDR", "221 Fine\r\n.\r\n"}});
    RecordingNntp nntp;
    set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
    nntp.SetNewsPort(server.port());
    ASSERT_EQ(nntp.SetCommand(const_cast<char*>(command.c_str())), 0) << nntp.GetLastError();
    EXPECT_NE(std::find(nntp.trail.begin(), nntp.trail.end(), "0 " + command.substr(0, 511)),
              nntp.trail.end());
    EXPECT_TRUE(server.commands.contains(QByteArray::fromStdString(command)));
}

// A body is framed by its start and end whether or not it holds a line.
TEST(NntpClient, BodyEventsAreFramedEvenWhenTheBodyIsEmpty)
{
    const struct {
        QByteArray reply;
        std::vector<std::string> events;
    } cases[] = {
        {"222 1 <a@b> body\r\n.\r\n", {"start", "end"}},
        {"222 1 <a@b> body\r\nx\r\n.\r\n", {"start", "line x", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        ScriptedNews server({{"BODY", c.reply}, {"QUIT", "205 Bye\r\n"}});
        RecordingNntp nntp;
        set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
        nntp.SetNewsPort(server.port());
        set(nntp, &NNTP::SetCurrentArticle, "1");
        ASSERT_EQ(nntp.SetAction(8), 0) << nntp.GetLastError();
        EXPECT_EQ(nntp.events, c.events);
    }
}

// Article lines around the news connection's 8192-byte line buffer (and the other clients' 2048),
// split anywhere near the buffer's edge or inside the line's CR LF: the pieces join to the line,
// the next line and the end of the article follow, and the dialogue stays in step.
TEST(NntpClient, ArticleLinesAroundTheLineBufferKeepEveryLine)
{
    std::vector<int> lengths(std::begin(proto_test::kLongLineLengths), std::end(proto_test::kLongLineLengths));
    lengths.insert(lengths.end(), {8191, 8192, 8193, 16384});
    const QByteArray head = "222 1 <a@b> body\r\n";
    for (const int n : lengths) {
        const QByteArray line = proto_test::patternLine(n);
        for (const int at : proto_test::bufferEdgeSplits(head.size(), n, 8192)) {
            SCOPED_TRACE(std::to_string(n) + " split at " + std::to_string(at));
            ScriptedNews server(std::map<QByteArray, QByteArray> {});
            server.onData = [&server, &line, &head, at](QTcpSocket* s, const QByteArray& all) {
                const QList<QByteArray> lines = all.split('\n');
                for (; server.handled + 1 < lines.size(); ++server.handled) {
                    const QByteArray command = lines[server.handled].trimmed();
                    server.commands << command;
                    if (command.startsWith("BODY"))
                        proto_test::writeInTwo(s, head + line + "\r\nend\r\n.\r\n", at);
                    else
                        s->write(command == "QUIT" ? "205 Bye\r\n" : "200 Ok\r\n");
                }
            };
            RecordingNntp nntp;
            set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
            nntp.SetNewsPort(server.port());
            set(nntp, &NNTP::SetCurrentArticle, "1");
            ASSERT_EQ(nntp.SetAction(8), 0) << nntp.GetLastError();
            std::string joined;
            std::vector<std::string> rest;
            for (const std::string& e : nntp.events) {
                if (e.rfind("line ", 0) == 0 && e != "line end")
                    joined += e.substr(5);
                else
                    rest.push_back(e);
            }
            EXPECT_EQ(joined, line.toStdString());
            EXPECT_EQ(rest, (std::vector<std::string>{"start", "line end", "end"}));
            EXPECT_EQ(nntp.SetAction(2), 0) << nntp.GetLastError();   // still in step
            EXPECT_TRUE(server.commands.contains("QUIT"));
        }
    }
}

} // namespace

namespace {

// The bytes of a posted article as the server receives them: the header block ends with one
// empty line, and a '.' is doubled only where it begins a line, also where the attached file
// continues a text that does not end its last line.
TEST(NntpClient, PostedArticleBytesOnTheWire)
{
    const QByteArray head = "From: poster@example.test\r\nSubject: Figures\r\nNewsgroups: local.test\r\n";
    const struct {
        const char* otherHeaders;
        const char* text;
        const char* attachment;   // null: none
        QByteArray article;       // after the header lines
    } cases[] = {
        {"", "Body\r\n", nullptr, "\r\nBody\r\n\r\n.\r\n"},
        {"X-Tag: 1", "Body\r\n", nullptr, "X-Tag: 1\r\n\r\nBody\r\n\r\n.\r\n"},
        {"", ".lead\r\nmid.dle\r\n", nullptr, "\r\n..lead\r\nmid.dle\r\n\r\n.\r\n"},
        {"", "first\r\nsecond", ".third\r\n.dot at start\r\n",
         "\r\nfirst\r\nsecond.third\r\n..dot at start\r\n\r\n.\r\n"},
        {"", "line\r\n", ".lead", "\r\nline\r\n..lead\r\n.\r\n"},
        {"", "", ".lead\r\n", "\r\n..lead\r\n\r\n.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " + " + (c.attachment ? c.attachment : "(none)"));
        ScriptedNews server(std::map<QByteArray, QByteArray> {});
        bool inArticle = false;
        server.onData = [&](QTcpSocket* s, const QByteArray& all) {
            const QList<QByteArray> lines = all.split('\n');
            for (; server.handled + 1 < lines.size(); ++server.handled) {
                const QByteArray line = lines[server.handled];
                if (inArticle) {
                    if (line == ".\r") {
                        inArticle = false;
                        s->write("240 Posted\r\n");
                    }
                } else if (line == "POST\r") {
                    inArticle = true;
                    s->write("340 Send it\r\n");
                } else if (line == "QUIT\r") {
                    s->write("205 Bye\r\n");
                }
            }
        };
        QTemporaryDir dir;
        RecordingNntp nntp;
        set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
        nntp.SetNewsPort(server.port());
        set(nntp, &NNTP::SetFrom, "poster@example.test");
        set(nntp, &NNTP::SetSubject, "Figures");
        set(nntp, &NNTP::SetNewsgroups, "local.test");
        set(nntp, &NNTP::SetOtherHeaders, c.otherHeaders);
        set(nntp, &NNTP::SetArticleText, c.text);
        if (c.attachment) {
            const QString path = dir.filePath("attached.txt");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.attachment);
            file.close();
            set(nntp, &NNTP::SetAttachedFile, path.toStdString());
        }
        ASSERT_EQ(nntp.SetAction(9), 0) << nntp.GetLastError();
        const QByteArray received = server.received();
        const qsizetype at = received.indexOf("POST\r\n");
        ASSERT_GE(at, 0);
        EXPECT_EQ(received.mid(at + 6).toStdString(), (head + c.article).toStdString());
        EXPECT_EQ(nntp.SetAction(2), 0);
    }
}

} // namespace

namespace {

// A free command's reply is its status line: a 1xx reply ends the command like any other, and a
// reply that announces a text has that text read to its lone "." line, each line on the trail,
// so the next command reads its own reply.
TEST(NntpClient, FreeCommandsStayInStepWithTheirReplies)
{
    const struct {
        const char* command;
        QByteArray verb;
        QByteArray reply;
        int result;
        std::string status;                // LastReply after the command
        std::vector<std::string> text;     // lines of the announced text on the trail
    } cases[] = {
        {"DATE", "DATE", "111 20261217071300\r\n", 0, "111 20261217071300", {}},
        {"HELP", "HELP", "100 Legal commands\r\n  ARTICLE\r\n..dotted\r\nReport problems to <usenet@example.test>\r\n.\r\n",
         0, "100 Legal commands", {"  ARTICLE", "..dotted", "Report problems to <usenet@example.test>", "."}},
        {"DATE", "DATE", "111 20261217071400\r\n", 0, "111 20261217071400", {}},
        {"capabilities", "CAPABILITIES", "101 Capability list:\r\nVERSION 2\r\nREADER\r\n.\r\n", 0,
         "101 Capability list:", {"VERSION 2", "READER", "."}},
        {"LISTGROUP local.test", "LISTGROUP", "211 2 1 2 local.test\r\n1\r\n2\r\n.\r\n", 0,
         "211 2 1 2 local.test", {"1", "2", "."}},
        {"GROUP local.test", "GROUP", "211 2 1 2 local.test\r\n", 0, "211 2 1 2 local.test", {}},
        {"XHDR Subject 1-2", "XHDR", "221 Subject header follows\r\n1 Figures\r\n2 More\r\n.\r\n", 0,
         "221 Subject header follows", {"1 Figures", "2 More", "."}},
        {"STAT 1", "STAT", "223 1 <a@example.test>\r\n", 0, "223 1 <a@example.test>", {}},
        {"NOSUCH", "NOSUCH", "500 What?\r\n", 181, "500 What?", {}},
        {"DATE", "DATE", "111 20261217071500\r\n", 0, "111 20261217071500", {}},
    };
    const std::size_t count = std::size(cases);
    std::size_t next = 0;
    ScriptedNews server(std::map<QByteArray, QByteArray> {});
    server.onData = [&](QTcpSocket* s, const QByteArray& all) {
        const QList<QByteArray> lines = all.split('\n');
        for (; server.handled + 1 < lines.size(); ++server.handled) {
            const QByteArray line = lines[server.handled].trimmed();
            server.commands << line;
            const QByteArray verb = line.split(' ').first().toUpper();
            if (verb == "QUIT")
                s->write("205 Bye\r\n");
            else if (next < count && cases[next].verb == verb)
                s->write(cases[next++].reply);
        }
    };
    RecordingNntp nntp;
    set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
    nntp.SetNewsPort(server.port());
    ASSERT_EQ(nntp.SetAction(1), 0) << nntp.GetLastError();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        nntp.trail.clear();
        EXPECT_EQ(nntp.SetCommand(const_cast<char*>(c.command)), c.result) << nntp.GetLastError();
        EXPECT_EQ(nntp.GetAction(), 0);
        EXPECT_EQ(std::string(nntp.GetLastReply()), c.status);
        if (c.result)
            EXPECT_EQ(std::string(nntp.GetLastError()), c.status);
        std::vector<std::string> expected = {std::string("0 ") + c.command, "1 " + c.status};
        for (const std::string& line : c.text)
            expected.push_back("1 " + line);
        EXPECT_EQ(nntp.trail, expected);
    }
    nntp.trail.clear();
    EXPECT_EQ(nntp.SetAction(2), 0);
    EXPECT_NE(std::find(nntp.trail.begin(), nntp.trail.end(), "1 205 Bye"), nntp.trail.end());
}

// INN's own help text and date reply keep the dialogue in step.
TEST(NntpClient, HelpAndDateAgainstInn)
{
    NntpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    RecordingNntp nntp;
    set(nntp, &NNTP::SetNewsServer, "127.0.0.1");
    nntp.SetNewsPort(peer.port());
    ASSERT_EQ(nntp.SetCommand(const_cast<char*>("HELP")), 0) << nntp.GetLastError();
    EXPECT_EQ(std::string(nntp.GetLastReply()).substr(0, 4), "100 ");
    EXPECT_EQ(nntp.trail.back(), "1 .");
    ASSERT_EQ(nntp.SetCommand(const_cast<char*>("DATE")), 0) << nntp.GetLastError();
    EXPECT_EQ(std::string(nntp.GetLastReply()).substr(0, 4), "111 ");
    ASSERT_EQ(nntp.SetCommand(const_cast<char*>("GROUP local.test")), 0) << nntp.GetLastError();
    EXPECT_EQ(std::string(nntp.GetLastReply()).substr(0, 4), "211 ");
    nntp.trail.clear();
    EXPECT_EQ(nntp.SetAction(2), 0);
    ASSERT_FALSE(nntp.trail.empty());
    EXPECT_EQ(nntp.trail[1].substr(0, 6), "1 205 ");
}

} // namespace
