// SMTP client against aiosmtpd, and the mail text rules it shares with NNTP.
#include "proto_peers.h"
#include "wirebeck/mail_text.h"
#include "wirebeck/smtp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using proto_test::SmtpPeer;

class RecordingSmtp : public SMTP {
public:
    RecordingSmtp() { SetWinsockLoaded(1); }
    proto_test::ActionWatchdog watchdog {[this] { SetAction(0); }};
    std::vector<std::string> trail, errors;
    long lastTransfer = 0;
    // Called with each trail line ("0 DATA") and with "start" at each start of a transfer.
    std::function<void(const std::string&)> onEvent;
    int FireStartTransfer() override
    {
        if (onEvent)
            onEvent("start");
        return 0;
    }
    int FirePITrail(unsigned short& d, char*& t) override
    {
        trail.push_back(std::to_string(d) + " " + t);
        if (onEvent)
            onEvent(trail.back());
        if (qEnvironmentVariableIsSet("PROTO_TRACE"))
            fprintf(stderr, "%s\n", trail.back().c_str());
        return 0;
    }
    int FireTransfer(long& bytes) override
    {
        lastTransfer = bytes;
        return 0;
    }
    int FireError(unsigned short& c, char*& d) override
    {
        errors.push_back(std::to_string(c) + " " + d);
        return 0;
    }
};

void set(SMTP& smtp, int (SMTP::*setter)(char*), const std::string& value)
{
    std::string v = value;
    (smtp.*setter)(v.data());
}

// A client of the peer, sending from a@example.test to the recipient.
void address(RecordingSmtp& smtp, const SmtpPeer& peer, const std::string& to)
{
    set(smtp, &SMTP::SetMailServer, "127.0.0.1");
    smtp.SetMailPort(peer.port());
    set(smtp, &SMTP::SetFrom, "a@example.test");
    set(smtp, &SMTP::SetTo, to);
}

TEST(MailText, RecipientLists)
{
    using wb::mail::recipientAddresses;
    struct Case {
        std::string list;
        std::vector<std::string> expected;
    } cases[] = {
        {"Ann <a1>, (boss) b2", {"a1", "b2"}},
        {"a@x (Ann (the) boss), b@y", {"a@x", "b@y"}},
        {"  c@z  ,,", {"c@z"}},
        {"\"Smith, J\" <j@s>", {"\"Smith", "j@s"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recipientAddresses(c.list), c.expected) << c.list;
    }
}

TEST(MailText, SenderFoldingAndDotStuffing)
{
    EXPECT_EQ(wb::mail::senderAddress("<a@b>"), "a@b");
    EXPECT_EQ(wb::mail::senderAddress("Ann <a@b>"), "a@b");
    EXPECT_EQ(wb::mail::senderAddress("a@b"), "a@b");
    EXPECT_EQ(wb::mail::foldHeader("abcdefghi xyz", 10), "abcdefghi\r\n\txyz");
    EXPECT_EQ(wb::mail::foldHeader("abcdefghij,k", 10), "abcdefghij,\r\n\tk");
    EXPECT_EQ(wb::mail::foldHeader("a\r\nb", 0), "a\r\nb");
    EXPECT_EQ(wb::mail::foldHeader("a\r\nb", 80), "a  b");
    EXPECT_EQ(wb::mail::dotStuff(".one\n.two\nthree."), "..one\n..two\nthree.");
    wb::mail::DotStuffer stuffer;
    const std::string first = stuffer.piece(".a\n", 3);
    EXPECT_EQ(first + stuffer.piece(".b", 2), "..a\n..b");
}

TEST(SmtpClient, SendsWithCcBccAndAttachment)
{
    SmtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    QFile f(peer.path("attach.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(".starts with a dot\r\nsecond line\r\n");
    f.close();

    RecordingSmtp smtp;
    set(smtp, &SMTP::SetMailServer, "127.0.0.1");
    smtp.SetMailPort(peer.port());
    set(smtp, &SMTP::SetFrom, "Sender <from@example.test>");
    set(smtp, &SMTP::SetTo, "Ann <to@example.test>");
    set(smtp, &SMTP::SetCc, "cc@example.test");
    set(smtp, &SMTP::SetBCc, "hidden@example.test, refuse@example.test");
    set(smtp, &SMTP::SetSubject, "Quarterly figures");
    set(smtp, &SMTP::SetMessageText, "Hello\r\n.dotted line\r\n");
    set(smtp, &SMTP::SetAttachedFile, peer.path("attach.txt").toStdString());
    ASSERT_EQ(smtp.SetAction(3), 0) << smtp.GetLastError();
    EXPECT_STREQ(smtp.GetHello(), smtp.GetLocalHost());
    ASSERT_EQ(smtp.errors.size(), 1u);
    EXPECT_EQ(smtp.errors[0].substr(0, 7), "161 550");

    const auto messages = peer.messages();
    ASSERT_EQ(messages.size(), 1);
    const QByteArray m = messages[0];
    EXPECT_TRUE(m.startsWith("MAIL FROM:<from@example.test>\nRCPT TO:<to@example.test>\n"
                             "RCPT TO:<cc@example.test>\nRCPT TO:<hidden@example.test>\n\n"))
        << m.toStdString();
    EXPECT_TRUE(m.contains("Subject: Quarterly figures\r\n"));
    EXPECT_TRUE(m.contains("Cc: cc@example.test\r\n"));
    EXPECT_FALSE(m.mid(m.indexOf("\n\n")).contains("hidden@"));   // Bcc stays out of the headers
    EXPECT_TRUE(m.contains("\r\n\r\nHello\r\n.dotted line\r\n.starts with a dot\r\nsecond line\r\n"))
        << m.toStdString();

    ASSERT_EQ(smtp.SetAction(2), 0);
    EXPECT_EQ(smtp.GetSocketHandle(), -1);
}

TEST(SmtpClient, MissingSenderOrRecipientAndInjection)
{
    RecordingSmtp smtp;
    EXPECT_EQ(smtp.SetAction(3), 164);
    EXPECT_STREQ(smtp.GetLastError(), "Please specify a sender (From).");
    set(smtp, &SMTP::SetFrom, "a@b");
    EXPECT_EQ(smtp.SetAction(3), 165);
    smtp.SetMaxHeaderLength(0);   // stored unfolded: the line break stays and is refused
    set(smtp, &SMTP::SetFrom, "\x07" "a@b\r\nRSET");   // the verbatim sender form
    set(smtp, &SMTP::SetTo, "x@y");
    EXPECT_EQ(smtp.SetAction(3), 304);
}

// An attachment that cannot be sent fails the send, and the server never gets the part sent
// so far as a whole message: one the system cannot open as a file (a folder) and one whose
// reads fail (the process's own memory file, unmapped at its start).
TEST(SmtpClient, AttachmentReadErrorFailsAndSendsNoMessage)
{
    SmtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    struct Case {
        std::string file;
        const char* error;
    };
    const Case cases[] = {
        {peer.dir().toStdString(), "Can't open file for reading."},
        {"/proc/self/mem", "Error reading the attached file."},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingSmtp smtp;
        address(smtp, peer, "b@example.test");
        set(smtp, &SMTP::SetMessageText, "Text before the attachment\r\n");
        set(smtp, &SMTP::SetAttachedFile, c.file);
        EXPECT_EQ(smtp.SetAction(3), 302);
        EXPECT_STREQ(smtp.GetLastError(), c.error);
        EXPECT_EQ(smtp.GetSocketHandle(), -1);

        // The next message goes through a new session, whole.
        set(smtp, &SMTP::SetAttachedFile, "");
        ASSERT_EQ(smtp.SetAction(3), 0) << smtp.GetLastError();
        ++sent;
        ASSERT_TRUE(tq::test::waitFor([&] { return peer.messages().size() == sent; }));
        const auto messages = peer.messages();
        ASSERT_EQ(messages.size(), sent);
        for (const QByteArray& m : messages)
            EXPECT_TRUE(m.contains("\r\n\r\nText before the attachment\r\n")) << m.toStdString();
    }
}

// A message send interrupted before the server has answered its end ends that session, so the
// next send opens a new one and its dialogue is in step (DATA gets its own go-ahead). The server
// stops reading at the point of each case and the send blocks there or waits for a reply: at
// DATA; in a long message text; in a long attached file (a loop of its own); at the end mark.
// A message cut off inside its text never arrives; one whose end mark went out arrives whole.
TEST(SmtpClient, InterruptedMessageLeavesTheNextSendInStep)
{
    SmtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    const std::size_t bulkSize = proto_test::bytesBeyondAConnection();
    QByteArray bulk;
    const QByteArray line = "a line of the interrupted message\r\n";
    while (std::size_t(bulk.size()) < bulkSize)
        bulk += line;
    const QString bulkFile = peer.path("bulk.txt");
    ASSERT_TRUE(tq::test::writeFileBytes(bulkFile, bulk));
    const struct {
        const char* holdAt;   // the event at which the server stops reading
        std::string text;
        std::string attachment;
        bool arrives;         // the interrupted message reaches the server whole
    } cases[] = {
        {"0 DATA", "a short interrupted message\r\n", "", false},
        {"start", bulk.toStdString(), "", false},
        {"start", "Before the file\r\n", bulkFile.toStdString(), false},
        {"0 .", "a short interrupted message\r\n", "", true},
    };
    for (const auto& c : cases) {
        const qsizetype before = peer.messages().size();
        SCOPED_TRACE(std::string(c.holdAt) + (c.attachment.empty() ? "" : " (attachment)"));
        RecordingSmtp smtp;
        address(smtp, peer, "b@example.test");
        set(smtp, &SMTP::SetMessageText, c.text);
        set(smtp, &SMTP::SetAttachedFile, c.attachment);
        bool held = false;
        smtp.onEvent = [&](const std::string& event) {
            if (event == c.holdAt && !std::exchange(held, true))
                peer.hold(true);
        };
        // Interrupts are for blocking waits: the first one to meet the blocked send ends it.
        QTimer interrupter;
        QObject::connect(&interrupter, &QTimer::timeout, [&] {
            if (held)
                smtp.SetAction(0);
        });
        interrupter.start(100);
        EXPECT_EQ(smtp.SetAction(3), 301);
        interrupter.stop();
        peer.hold(false);
        ASSERT_TRUE(held);
        EXPECT_EQ(smtp.GetSocketHandle(), -1);

        smtp.onEvent = nullptr;
        smtp.trail.clear();
        set(smtp, &SMTP::SetMessageText, "The next message\r\n");
        set(smtp, &SMTP::SetAttachedFile, "");
        ASSERT_EQ(smtp.SetAction(3), 0) << smtp.GetLastError();
        const auto data = std::find(smtp.trail.begin(), smtp.trail.end(), "0 DATA");
        ASSERT_TRUE(data != smtp.trail.end() && data + 1 != smtp.trail.end());
        EXPECT_EQ(data[1].substr(0, 5), "1 354") << data[1];
        EXPECT_EQ(smtp.SetAction(2), 0);
        const qsizetype expected = before + (c.arrives ? 2 : 1);
        ASSERT_TRUE(tq::test::waitFor([&] { return peer.messages().size() >= expected; }));
        const auto messages = peer.messages().mid(before);
        EXPECT_EQ(messages.size(), expected - before);
        int next = 0;
        for (const QByteArray& m : messages) {
            next += m.contains("\r\n\r\nThe next message\r\n") ? 1 : 0;
            EXPECT_FALSE(m.contains("RSET\r\n")) << m.left(400).toStdString();
        }
        EXPECT_EQ(next, 1);
    }
}

TEST(SmtpClient, RefusedRecipientFailsWithTheReply)
{
    SmtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    RecordingSmtp smtp;
    address(smtp, peer, "refuse@example.test");
    EXPECT_EQ(smtp.SetAction(3), 161);
    EXPECT_EQ(std::string(smtp.GetLastError()).substr(0, 3), "550");
    EXPECT_TRUE(peer.messages().isEmpty());
}

// A server whose greeting and HELO reply are one line around the line buffer's length, the data
// split anywhere near the buffer's edge or inside the line's CR LF: every later reply still answers
// its own command, so the message goes out whole and the session ends in step.
TEST(SmtpClient, RepliesAroundTheLineBufferKeepTheDialogueInStep)
{
    for (const int n : proto_test::kLongLineLengths) {
        const QByteArray line = proto_test::patternLine(n);
        for (const int at : proto_test::bufferEdgeSplits(0, n)) {
            SCOPED_TRACE(std::to_string(n) + " split at " + std::to_string(at));
            // A reply whose CR has come is complete: the client answers it at once, so no reply
            // is split behind its CR (the LF would come after the next reply).
            const int split = at == n + 1 ? n : at;
            proto_test::ScriptedServer server;
            QList<QByteArray> commands;
            QByteArray message;
            bool inData = false;
            int handled = 0;
            server.onConnection = [&](QTcpSocket* s) {
                proto_test::writeInTwo(s, "220 " + line.mid(4) + "\r\n", split);
            };
            server.onData = [&](QTcpSocket* s, const QByteArray& all) {
                const QList<QByteArray> lines = all.split('\n');
                for (; handled + 1 < lines.size(); ++handled) {
                    const QByteArray l = lines[handled].chopped(lines[handled].endsWith('\r') ? 1 : 0);
                    if (inData) {
                        if (l == ".") {
                            inData = false;
                            s->write("250 Queued\r\n");
                        } else {
                            message += l + "\n";
                        }
                        continue;
                    }
                    const QByteArray verb = l.left(4);
                    commands << verb;
                    if (verb == "HELO")
                        proto_test::writeInTwo(s, "250 " + line.mid(4) + "\r\n", split);
                    else if (verb == "DATA")
                        inData = true, s->write("354 Go on\r\n");
                    else if (verb == "QUIT")
                        s->write("221 Bye\r\n");
                    else
                        s->write("250 OK\r\n");
                }
            };
            RecordingSmtp smtp;
            set(smtp, &SMTP::SetMailServer, "127.0.0.1");
            smtp.SetMailPort(server.port());
            set(smtp, &SMTP::SetFrom, "a@example.test");
            set(smtp, &SMTP::SetTo, "b@example.test");
            set(smtp, &SMTP::SetMessageText, "Body line\r\n");
            ASSERT_EQ(smtp.SetAction(3), 0) << smtp.GetLastError();
            EXPECT_TRUE(message.contains("\n\nBody line\n")) << message.toStdString();
            EXPECT_EQ(smtp.SetAction(2), 0);
            EXPECT_EQ(commands, (QList<QByteArray>{"HELO", "RSET", "MAIL", "RCPT", "DATA", "QUIT"}));
            EXPECT_NE(std::find(smtp.trail.begin(), smtp.trail.end(), "1 221 Bye"), smtp.trail.end());
        }
    }
}

// A server that answers QUIT and closes in one go: the trail shows the reply before the close,
// every time (many sessions give every order of their arrival a chance), a reply of several
// lines whole.
TEST(SmtpClient, ReplyAheadOfTheCloseIsEchoedFirst)
{
    struct Case {
        QByteArray reply;
        std::vector<std::string> trail;
    };
    const Case cases[] = {
        {"221 bye\r\n", {"0 QUIT", "1 221 bye", "2 Disconnected."}},
        {"221-closing\r\n221-the line\r\n221 bye\r\n",
         {"0 QUIT", "1 221-closing", "1 221-the line", "1 221 bye", "2 Disconnected."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        proto_test::ThreadedLineServer server("220 ready\r\n", {{"HELO", "250 hello\r\n"},
                                                                {"QUIT", c.reply, true}});
        ASSERT_NE(server.port(), 0);
        for (int i = 0; i < 200; ++i) {
            SCOPED_TRACE("session " + std::to_string(i));
            RecordingSmtp smtp;
            set(smtp, &SMTP::SetMailServer, "127.0.0.1");
            smtp.SetMailPort(server.port());
            ASSERT_EQ(smtp.SetAction(1), 0) << smtp.GetLastError();
            smtp.trail.clear();
            ASSERT_EQ(smtp.SetAction(2), 0) << smtp.GetLastError();
            ASSERT_EQ(smtp.trail, c.trail);
        }
    }
}

} // namespace

namespace {

// The message text and the attached file join on the wire: a '.' is doubled only where it
// begins a line, so a text that does not end its last line continues into the file's first
// line as it stands.
TEST(SmtpClient, AttachmentDotsAreStuffedAtLineStartsAcrossTheSeam)
{
    const struct {
        const char* text;
        const char* attachment;
        QByteArray body;   // between the header block and the end mark
    } cases[] = {
        {"first\r\nsecond", ".third\r\n.dot at start\r\n", "first\r\nsecond.third\r\n..dot at start\r\n\r\n"},
        {"line\r\n", ".lead", "line\r\n..lead\r\n"},
        {"", ".lead\r\n", "..lead\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " + " + c.attachment);
        proto_test::ScriptedServer server;
        bool inData = false;
        int handled = 0;
        server.onConnection = [](QTcpSocket* s) { s->write("220 Ready\r\n"); };
        server.onData = [&](QTcpSocket* s, const QByteArray& all) {
            const QList<QByteArray> lines = all.split('\n');
            for (; handled + 1 < lines.size(); ++handled) {
                const QByteArray line = lines[handled];
                if (inData) {
                    if (line == ".\r")
                        inData = false, s->write("250 Queued\r\n");
                } else if (line == "DATA\r") {
                    inData = true, s->write("354 Go on\r\n");
                } else {
                    s->write(line.startsWith("QUIT") ? "221 Bye\r\n" : "250 OK\r\n");
                }
            }
        };
        QTemporaryDir dir;
        const QString path = dir.filePath("attached.txt");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.attachment);
        file.close();
        RecordingSmtp smtp;
        set(smtp, &SMTP::SetMailServer, "127.0.0.1");
        smtp.SetMailPort(server.port());
        set(smtp, &SMTP::SetFrom, "a@example.test");
        set(smtp, &SMTP::SetTo, "b@example.test");
        set(smtp, &SMTP::SetMessageText, c.text);
        set(smtp, &SMTP::SetAttachedFile, path.toStdString());
        ASSERT_EQ(smtp.SetAction(3), 0) << smtp.GetLastError();
        const QByteArray received = server.received();
        const QByteArray head = "DATA\r\nTo: b@example.test\r\nFrom: a@example.test\r\n\r\n";
        const qsizetype at = received.indexOf(head);
        ASSERT_GE(at, 0) << received.toStdString();
        EXPECT_EQ(received.mid(at + head.size()).toStdString(), (c.body + ".\r\n").toStdString());
        EXPECT_EQ(smtp.SetAction(2), 0);
    }
}

} // namespace
