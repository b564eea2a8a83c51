// FTP client against pyftpdlib and against scripted replies.
#include "proto_peers.h"
#include "wirebeck/ftp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using proto_test::FtpPeer;
using proto_test::ScriptedServer;

class RecordingFtp : public FTP {
public:
    RecordingFtp() { SetWinsockLoaded(1); }
    proto_test::ActionWatchdog watchdog {[this] { SetAction(0); }};
    std::vector<std::string> trail, list, errors;
    std::string data;
    long lastCount = 0;
    int starts = 0, ends = 0;

    int FirePITrail(unsigned short& d, char*& t) override
    {
        trail.push_back(std::to_string(d) + " " + t);
        return 0;
    }
    int FireDirList(char*& e) override
    {
        list.emplace_back(e);
        return 0;
    }
    int FireTransfer(long& count, char*& t, unsigned short& len) override
    {
        data.append(t, len);
        lastCount = count;
        if (onTransfer)
            onTransfer(len);
        return 0;
    }
    std::function<void(std::size_t)> onTransfer;
    int FireStartTransfer() override { return ++starts, 0; }
    int FireEndTransfer() override { return ++ends, 0; }
    int FireError(unsigned short& c, char*& d) override
    {
        errors.push_back(std::to_string(c) + " " + d);
        return 0;
    }
    bool trailHas(const std::string& s) const
    {
        return std::find(trail.begin(), trail.end(), s) != trail.end();
    }
};

void setText(RecordingFtp& ftp, int (FTP::*setter)(char*), const QString& value)
{
    std::string v = value.toStdString();
    (ftp.*setter)(v.data());
}

QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The pyftpdlib peer's account, binary transfers.
void aimAt(RecordingFtp& ftp, const FtpPeer& peer, bool passive)
{
    ftp.SetPassive(passive ? 1 : 0);
    ftp.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    ftp.SetRemotePort(peer.port());
    ftp.SetUser(const_cast<char*>("user"));
    ftp.SetPassword(const_cast<char*>("pass"));
    ftp.SetTransferMode(2);
}

class FtpAgainstServer : public ::testing::TestWithParam<bool> {};

TEST_P(FtpAgainstServer, LogOnUploadListDownloadRenameDelete)
{
    FtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    RecordingFtp ftp;
    aimAt(ftp, peer, GetParam());
    ASSERT_EQ(ftp.SetAction(2), 0) << ftp.GetLastError();
    EXPECT_TRUE(ftp.trailHas("0 PASS ****"));
    for (const auto& line : ftp.trail) {
        EXPECT_EQ(line.find("pass\0", 0, 5), std::string::npos) << line;
    }

    QByteArray content;
    for (int i = 0; i < 50000; ++i)
        content += char(i * 31);
    QFile up(peer.path("up.bin"));
    ASSERT_TRUE(up.open(QIODevice::WriteOnly));
    up.write(content);
    up.close();
    setText(ftp, &FTP::SetLocalFile, peer.path("up.bin"));
    ftp.SetRemoteFile(const_cast<char*>("remote.bin"));
    ASSERT_EQ(ftp.SetAction(5), 0) << ftp.GetLastError();
    EXPECT_EQ(readFile(peer.path("root/remote.bin")), content);
    EXPECT_EQ(ftp.lastCount, content.size());

    ftp.SetRemoteFile(const_cast<char*>(""));
    ASSERT_EQ(ftp.SetAction(8), 0) << ftp.GetLastError();
    EXPECT_EQ(ftp.list, std::vector<std::string>{"remote.bin"});

    ftp.data.clear();
    ftp.SetLocalFile(const_cast<char*>(""));
    ftp.SetRemoteFile(const_cast<char*>("remote.bin"));
    ASSERT_EQ(ftp.SetAction(4), 0) << ftp.GetLastError();
    EXPECT_EQ(QByteArray::fromStdString(ftp.data), content);
    EXPECT_EQ(ftp.lastCount, content.size());

    // Resume: the local file keeps its first 100 bytes and gets the rest from offset 100.
    QFile part(peer.path("down.bin"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(content.left(100));
    part.close();
    setText(ftp, &FTP::SetLocalFile, peer.path("down.bin"));
    ftp.SetStartByte(100);
    ASSERT_EQ(ftp.SetAction(4), 0) << ftp.GetLastError();
    EXPECT_TRUE(ftp.trailHas("0 REST 100"));
    EXPECT_EQ(readFile(peer.path("down.bin")), content);
    ftp.SetStartByte(0);

    ftp.SetAltFile(const_cast<char*>("renamed.bin"));
    ASSERT_EQ(ftp.SetAction(7), 0) << ftp.GetLastError();
    EXPECT_TRUE(QFile::exists(peer.path("root/renamed.bin")));
    ftp.SetRemoteFile(const_cast<char*>("renamed.bin"));
    ASSERT_EQ(ftp.SetAction(6), 0);
    EXPECT_FALSE(QFile::exists(peer.path("root/renamed.bin")));

    ftp.SetRemoteFile(const_cast<char*>("sub"));
    ASSERT_EQ(ftp.SetAction(10), 0);
    ftp.SetRemotePath(const_cast<char*>("sub"));
    EXPECT_STREQ(ftp.GetRemotePath(), "/sub");
    ASSERT_EQ(ftp.SetRemotePath(const_cast<char*>("..")), 0);
    EXPECT_TRUE(ftp.trailHas("0 CDUP"));
    ASSERT_EQ(ftp.SetAction(11), 0);
    EXPECT_FALSE(QDir(peer.path("root/sub")).exists());

    EXPECT_EQ(ftp.SetAction(6), 141);   // already gone
    EXPECT_EQ(std::string(ftp.GetLastError()).substr(0, 3), "550");

    ftp.SetRemoteFile(const_cast<char*>("x\r\nDELE y"));
    EXPECT_EQ(ftp.SetAction(6), 304);

    ASSERT_EQ(ftp.SetAction(3), 0);
    EXPECT_EQ(ftp.GetSocketHandle(), -1);
}

INSTANTIATE_TEST_SUITE_P(ActiveAndPassive, FtpAgainstServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

// A download's data come in pieces as large as the socket's reads, as an HTTP body does; a
// local file that cannot be written fails the download, though every byte was received.
TEST(FtpClient, DownloadsComeInLargePiecesAndAFailedWriteFailsTheAction)
{
    FtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    const QByteArray content = proto_test::writePatternFile(peer.path("root/big.bin"), 2 << 20);
    ASSERT_FALSE(content.isEmpty());

    RecordingFtp ftp;
    aimAt(ftp, peer, true);
    ASSERT_EQ(ftp.SetAction(2), 0) << ftp.GetLastError();
    ftp.SetRemoteFile(const_cast<char*>("big.bin"));

    std::size_t largest = 0;
    ftp.onTransfer = [&](std::size_t piece) { largest = std::max(largest, piece); };
    ASSERT_EQ(ftp.SetAction(4), 0) << ftp.GetLastError();
    EXPECT_TRUE(QByteArray::fromStdString(ftp.data) == content);
    EXPECT_GE(largest, std::size_t(16384));

    setText(ftp, &FTP::SetLocalFile, peer.path("big-got.bin"));
    ASSERT_EQ(ftp.SetAction(4), 0) << ftp.GetLastError();
    EXPECT_TRUE(readFile(peer.path("big-got.bin")) == content);

    if (QFile::exists("/dev/full")) {
        ftp.errors.clear();
        ftp.SetLocalFile(const_cast<char*>("/dev/full"));
        EXPECT_EQ(ftp.SetAction(4), 7);
        EXPECT_STREQ(ftp.GetLastError(), "Error writing to local file.");
        EXPECT_EQ(ftp.errors, std::vector<std::string>{"7 Error writing to local file."});
        EXPECT_EQ(ftp.lastCount, content.size());
    }
    // A local file that cannot be made fails the download too, reported once.
    ftp.errors.clear();
    setText(ftp, &FTP::SetLocalFile, peer.path("no/such/folder/big.bin"));
    EXPECT_EQ(ftp.SetAction(4), 4);
    EXPECT_STREQ(ftp.GetLastError(), "Error opening local file.");
    EXPECT_EQ(ftp.errors, std::vector<std::string>{"4 Error opening local file."});
    ASSERT_EQ(ftp.SetAction(3), 0);
}

TEST(FtpClient, WrongPasswordIsRefused)
{
    FtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    RecordingFtp ftp;
    ftp.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    ftp.SetRemotePort(peer.port());
    ftp.SetUser(const_cast<char*>("user"));
    ftp.SetPassword(const_cast<char*>("wrong"));
    EXPECT_EQ(ftp.SetAction(2), 141);
    EXPECT_EQ(std::string(ftp.GetLastError()).substr(0, 3), "530");
}

// An abort with no connection logs on first, like every action but 0, 2 and 3; a refused log-on
// ends it with the refusal and no ABOR goes out.
TEST(FtpClient, AbortLogsOnFirstAndARefusedLogOnEndsIt)
{
    FtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    {
        RecordingFtp ftp;
        aimAt(ftp, peer, true);
        EXPECT_EQ(ftp.SetAction(1), 0) << ftp.GetLastError();
        EXPECT_EQ(ftp.GetAction(), 0);
        const auto at = [&](auto match) {
            return std::find_if(ftp.trail.begin(), ftp.trail.end(), match) - ftp.trail.begin();
        };
        const auto user = at([](const std::string& t) { return t == "0 USER user"; });
        const auto loggedOn = at([](const std::string& t) { return t.rfind("1 230", 0) == 0; });
        const auto abor = at([](const std::string& t) { return t == "0 ABOR"; });
        ASSERT_LT(abor, long(ftp.trail.size())) << "no ABOR sent";
        EXPECT_LT(user, loggedOn);
        EXPECT_LT(loggedOn, abor);
        // The server answered the ABOR itself (it has no transfer to stop).
        ASSERT_LT(abor + 1, long(ftp.trail.size()));
        EXPECT_EQ(ftp.trail[size_t(abor + 1)].substr(0, 3), "1 2") << ftp.trail[size_t(abor + 1)];
        EXPECT_EQ(ftp.SetAction(3), 0) << ftp.GetLastError();
    }
    {
        RecordingFtp ftp;
        aimAt(ftp, peer, true);
        ftp.SetPassword(const_cast<char*>("wrong"));
        EXPECT_EQ(ftp.SetAction(1), 141);
        EXPECT_EQ(std::string(ftp.GetLastError()).substr(0, 3), "530");
        EXPECT_FALSE(ftp.trailHas("0 ABOR"));
        EXPECT_EQ(ftp.GetAction(), 0);
    }
}

// An upload whose LocalFile cannot be read (missing, or a folder, which the system opens but
// cannot read) is refused before the transfer starts: no STOR, nothing made on the server.
TEST(FtpClient, UploadOfNoFileIsRefusedBeforeTheTransfer)
{
    FtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    RecordingFtp ftp;
    aimAt(ftp, peer, true);
    ASSERT_EQ(ftp.SetAction(2), 0) << ftp.GetLastError();
    ftp.SetRemoteFile(const_cast<char*>("up.bin"));
    for (const QString& name : {peer.dir(), peer.path("missing.bin")}) {
        SCOPED_TRACE(name.toStdString());
        ftp.trail.clear();
        setText(ftp, &FTP::SetLocalFile, name);
        EXPECT_EQ(ftp.SetAction(5), 145);
        EXPECT_STREQ(ftp.GetLastError(), "Can't open LocalFile for reading.");
        EXPECT_FALSE(ftp.trailHas("0 STOR up.bin"));
        EXPECT_TRUE(ftp.errors.empty());
        EXPECT_FALSE(QFile::exists(peer.path("root/up.bin")));
    }
}

// Before the session is open, an upload whose LocalFile is missing, unreadable or not named is
// refused without any traffic: the client neither connects nor logs on for it.
TEST(FtpClient, UploadOfNoFileIsRefusedBeforeTheLogOn)
{
    QTemporaryDir folder;
    int connections = 0;
    ScriptedServer server;
    server.onConnection = [&](QTcpSocket* s) {
        ++connections;
        s->write("220 Hi\r\n");
    };
    server.onData = [](QTcpSocket* s, const QByteArray&) { s->write("230 In\r\n"); };
    const struct {
        QString local;
        const char* error;
    } cases[] = {
        {QString(), "Please specify a local file for upload."},
        {folder.filePath(QStringLiteral("missing.bin")), "Can't open LocalFile for reading."},
        {folder.path(), "Can't open LocalFile for reading."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local.toStdString());
        RecordingFtp ftp;
        ftp.SetRemoteHost(const_cast<char*>("127.0.0.1"));
        ftp.SetRemotePort(server.port());
        ftp.SetUser(const_cast<char*>("u"));
        ftp.SetPassword(const_cast<char*>("p"));
        ftp.SetRemoteFile(const_cast<char*>("up.bin"));
        setText(ftp, &FTP::SetLocalFile, c.local);
        EXPECT_EQ(ftp.SetAction(5), 145);
        EXPECT_STREQ(ftp.GetLastError(), c.error);
        EXPECT_TRUE(ftp.trail.empty()) << ftp.trail.front();
        EXPECT_EQ(ftp.GetSocketHandle(), -1);
        EXPECT_EQ(ftp.GetAction(), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);
}

// A scripted control connection: answers each command line from a table.
struct ScriptedFtp : ScriptedServer {
    ScriptedFtp(QByteArray greeting, std::map<QByteArray, QByteArray> replies)
    {
        onConnection = [greeting](QTcpSocket* s) { s->write(greeting); };
        onData = [this, replies](QTcpSocket* s, const QByteArray& all) {
            const QList<QByteArray> lines = all.split('\n');
            for (int i = handled; i + 1 < lines.size(); ++i, ++handled) {
                QByteArray line = lines[i].trimmed();
                while (!line.isEmpty() && uchar(line[0]) > 127)
                    line.remove(0, 1);   // the Telnet interrupt bytes before ABOR
                const QByteArray verb = line.split(' ').first();
                commands << line;
                const auto it = replies.find(verb);
                s->write(it != replies.end() ? it->second : QByteArray("502 No.\r\n"));
            }
        };
    }
    int handled = 0;
    QList<QByteArray> commands;
};

// Points the client at the scripted server as user "u", password "p".
void useScripted(RecordingFtp& ftp, const ScriptedFtp& server)
{
    ftp.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    ftp.SetRemotePort(server.port());
    ftp.SetUser(const_cast<char*>("u"));
    ftp.SetPassword(const_cast<char*>("p"));
}

// An upload whose local file is gone by the time its data connection opens fails its action
// with the file's error, as a download whose file cannot be made does: no success is reported
// for a transfer that sent nothing.
TEST(FtpClient, AnUploadWhoseFileIsGoneAtTheDataConnectionFails)
{
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("up.bin"));
    ASSERT_TRUE(tq::test::writeFileBytes(local, "payload"));
    ScriptedServer data;
    QByteArray received;
    data.onData = [&](QTcpSocket*, const QByteArray& all) { received = all; };
    const QByteArray pasv = QString("227 Entering Passive Mode (127,0,0,1,%1,%2)\r\n")
                                .arg(data.port() >> 8).arg(data.port() & 0xFF).toUtf8();
    ScriptedFtp server("220 Hi\r\n", {{"USER", "331 Go on\r\n"}, {"PASS", "230 In\r\n"}, {"PASV", pasv},
                                      {"TYPE", "200 OK\r\n"}, {"STOR", "150 Go\r\n226 Done\r\n"}});
    const auto answer = server.onData;
    server.onData = [&](QTcpSocket* s, const QByteArray& all) {
        if (all.contains("PASV"))
            QFile::remove(local);   // after the client looked for it, before the data connection
        answer(s, all);
    };
    RecordingFtp ftp;
    useScripted(ftp, server);
    ftp.SetPassive(1);
    ASSERT_EQ(ftp.SetAction(2), 0) << ftp.GetLastError();
    setText(ftp, &FTP::SetLocalFile, local);
    ftp.SetRemoteFile(const_cast<char*>("up.bin"));
    EXPECT_EQ(ftp.SetAction(5), 3);
    EXPECT_EQ(ftp.errors, std::vector<std::string>{"3 Error opening local file."});
    EXPECT_TRUE(received.isEmpty());
}

TEST(FtpClient, MultiLineGreetingIsReadToItsEnd)
{
    ScriptedFtp server("220-Welcome\r\nfree text line\r\n220 Ready\r\n", {{"USER", "331 Go on\r\n"},
                                                                        {"PASS", "230 In\r\n"}});
    RecordingFtp ftp;
    useScripted(ftp, server);
    ASSERT_EQ(ftp.SetAction(2), 0) << ftp.GetLastError();
    EXPECT_TRUE(ftp.trailHas("1 220 Ready"));
    EXPECT_EQ(server.commands.value(0), "USER u");
}

// The trail shows a sent command as it fits 255 characters; the server gets it whole.
TEST(FtpClient, TrailShowsALongCommandCutTheServerGetsItWhole)
{
    ScriptedFtp server("220 Hi\r\n", {{"USER", "331 Go on\r\n"}, {"PASS", "230 In\r\n"},
                                       {"DELE", "250 Gone\r\n"}});
    RecordingFtp ftp;
    useScripted(ftp, server);
    const std::string name(300, 'f');
    ftp.SetRemoteFile(const_cast<char*>(name.c_str()));
    ASSERT_EQ(ftp.SetAction(6), 0) << ftp.GetLastError();
    EXPECT_TRUE(ftp.trailHas("0 " + ("DELE " + name).substr(0, 255)));
    EXPECT_TRUE(server.commands.contains(QByteArray::fromStdString("DELE " + name)));
}

// A reply line longer than the line buffer is one reply: its tail must not answer the next
// command (USER would fail on it, and QUIT would take USER's reply for its own).
TEST(FtpClient, OverlongReplyLineKeepsTheDialogueInStep)
{
    ScriptedFtp server("220 " + QByteArray(5000, 'x') + "\r\n",
                       {{"USER", "331 Go on\r\n"}, {"PASS", "230 In\r\n"}, {"QUIT", "221 Bye\r\n"}});
    RecordingFtp ftp;
    useScripted(ftp, server);
    ASSERT_EQ(ftp.SetAction(2), 0) << ftp.GetLastError();
    EXPECT_EQ(ftp.errors, std::vector<std::string>{"305 A reply line was longer than MaxLineLength; its end was dropped."});
    EXPECT_TRUE(ftp.trailHas("1 230 In"));
    ASSERT_EQ(ftp.SetAction(3), 0) << ftp.GetLastError();
    EXPECT_TRUE(ftp.trailHas("1 221 Bye"));
    EXPECT_EQ(server.commands, (QList<QByteArray>{"USER u", "PASS p", "QUIT"}));
}

// An abort from inside a running download is taken at once (not refused as busy) and goes out
// on the control connection while the download still waits.
TEST(FtpClient, AbortDuringADownloadIsSentAtOnce)
{
    ScriptedServer data;
    data.onConnection = [](QTcpSocket* s) { s->write(QByteArray(1000, 'd')); };
    const QByteArray pasv = QString("227 Entering Passive Mode (127,0,0,1,%1,%2)\r\n")
                                .arg(data.port() >> 8).arg(data.port() & 0xFF).toUtf8();
    ScriptedFtp server("220 Hi\r\n", {{"USER", "331 Go on\r\n"}, {"PASS", "230 In\r\n"},
                                       {"PASV", pasv}, {"RETR", "150 Here\r\n"},
                                       {"ABOR", "426 Aborted\r\n226 Closed\r\n"}});
    RecordingFtp ftp;
    useScripted(ftp, server);
    ftp.SetPassive(1);
    ftp.SetRemoteFile(const_cast<char*>("f"));
    int abortResult = -1;
    ftp.onTransfer = [&](std::size_t) {
        if (abortResult != -1)
            return;
        EXPECT_EQ(ftp.GetAction(), 4);
        abortResult = ftp.SetAction(1);
        ftp.SetAction(0);   // the download's own reply went with the abort's: end its wait
    };
    EXPECT_EQ(ftp.SetAction(4), 301);
    EXPECT_EQ(abortResult, 0) << ftp.GetLastError();
    EXPECT_EQ(server.commands, (QList<QByteArray>{"USER u", "PASS p", "PASV", "RETR f", "ABOR"}));
}

TEST(FtpClient, EmptyUserOnlyConnectsAndMalformedPassiveReplyIsRefused)
{
    ScriptedFtp server("220 Hi\r\n", {{"PASV", "227 Entering Passive Mode (127,0,0,1,4)\r\n"},
                                      {"ABOR", "426 Aborted\r\n226 Closed\r\n"}});
    RecordingFtp ftp;
    ftp.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    ftp.SetRemotePort(server.port());
    ASSERT_EQ(ftp.SetAction(2), 0);
    EXPECT_TRUE(server.commands.isEmpty());
    ftp.SetPassive(1);
    EXPECT_EQ(ftp.SetAction(9), 141);
    EXPECT_STREQ(ftp.GetLastError(), "Unexpected server reply.");
    EXPECT_EQ(ftp.SetAction(1), 0) << ftp.GetLastError();   // 426 then 226
}

} // namespace

namespace {

// An active-mode server that opens the data connection as soon as it gets PORT (as pyftpdlib
// does): the client must still hold the upload until the server has taken STOR.
TEST(FtpClient, ActiveUploadWaitsForTheTransferCommand)
{
    QTemporaryDir dir;
    const QString local = dir.filePath("up.txt");
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'u'));
    }
    ScriptedServer control;
    QTcpSocket data;
    QByteArray dataBeforeStor, dataAfterStor;
    bool storSeen = false;
    int handled = 0;
    QTcpSocket* controlSocket = nullptr;
    QObject::connect(&data, &QTcpSocket::readyRead, [&] {
        (storSeen ? dataAfterStor : dataBeforeStor) += data.readAll();
    });
    QObject::connect(&data, &QTcpSocket::disconnected, [&] {
        dataAfterStor += data.readAll();
        if (controlSocket)
            controlSocket->write("226 Done\r\n");
    });
    QObject::connect(&data, &QTcpSocket::connected, [&] {
        if (controlSocket)
            controlSocket->write("200 Connected\r\n");
    });
    control.onConnection = [&](QTcpSocket* s) {
        controlSocket = s;
        s->write("220 Hi\r\n");
    };
    control.onData = [&](QTcpSocket* s, const QByteArray& all) {
        const QList<QByteArray> lines = all.split('\n');
        for (; handled + 1 < lines.size(); ++handled) {
            const QByteArray line = lines[handled].trimmed();
            if (line.startsWith("PORT ")) {
                const QList<QByteArray> n = line.mid(5).split(',');
                data.connectToHost(QHostAddress::LocalHost, quint16(n[4].toInt() * 256 + n[5].toInt()));
            } else if (line.startsWith("STOR ")) {
                storSeen = true;
                s->write("150 Go ahead\r\n");
            } else {
                s->write("200 OK\r\n");
            }
        }
    };
    RecordingFtp ftp;
    ftp.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    ftp.SetRemotePort(control.port());
    std::string name = local.toStdString();
    ftp.SetLocalFile(name.data());
    ftp.SetRemoteFile(const_cast<char*>("up.txt"));
    ASSERT_EQ(ftp.SetAction(5), 0) << ftp.GetLastError();
    EXPECT_TRUE(dataBeforeStor.isEmpty()) << dataBeforeStor.size() << " bytes before STOR";
    EXPECT_EQ(dataAfterStor, QByteArray(5000, 'u'));
}

} // namespace

namespace {

// The 227 reply names a foreign address: the data connection still goes to the control
// connection's peer. Listing lines are cut to 120 characters, a listing without line ends too;
// a line ends at CR LF, a lone LF or a lone CR, as servers send them.
TEST(FtpClient, PassiveDataGoesToTheControlPeerAndListingLinesAreCutTo120)
{
    const QByteArray longLine = "-rw-r--r-- 1 user group 42 Jan 01 00:00 " + QByteArray(200, 'n');
    struct {
        QByteArray listing;
        std::vector<std::string> lines;
    } cases[] = {
        {longLine + "\r\nshort\r\n", {longLine.left(120).toStdString(), "short"}},
        {QByteArray(100000, 'z'), {std::string(120, 'z')}},
        {"line-one\nline-two\nline-three\n", {"line-one", "line-two", "line-three"}},
        {"one\rtwo\r\nthree\n\nfive\r\n", {"one", "two", "three", "", "five"}},
        {QByteArray(130, 'a') + "\n" + "b\n", {std::string(120, 'a'), "b"}},
    };
    for (const auto& c : cases) {
        ScriptedServer data;
        int dataConnections = 0;
        data.onConnection = [&](QTcpSocket* s) {
            ++dataConnections;
            s->write(c.listing);
            s->disconnectFromHost();
        };
        const QByteArray pasv = QString("227 Entering Passive Mode (10,0,0,1,%1,%2)\r\n")
                                    .arg(data.port() >> 8).arg(data.port() & 0xFF).toUtf8();
        ScriptedFtp server("220 Hi\r\n", {{"PASV", pasv}, {"LIST", "150 Here\r\n226 Done\r\n"}});
        RecordingFtp ftp;
        ftp.SetRemoteHost(const_cast<char*>("127.0.0.1"));
        ftp.SetRemotePort(server.port());
        ftp.SetPassive(1);
        ASSERT_EQ(ftp.SetAction(9), 0) << ftp.GetLastError();
        EXPECT_EQ(dataConnections, 1);
        EXPECT_EQ(ftp.list, c.lines);
    }
}

// A listing line or a greeting around the line buffer's length, the data split anywhere near the
// buffer's edge or inside the line's CR LF: the line comes out once (a listing line cut to 120),
// the next entry still follows, and the dialogue stays in step.
TEST(FtpClient, LinesAroundTheLineBufferKeepTheNextLine)
{
    for (const int n : proto_test::kLongLineLengths) {
        const QByteArray line = proto_test::patternLine(n);
        for (const int at : proto_test::bufferEdgeSplits(0, n)) {
            SCOPED_TRACE(std::to_string(n) + " split at " + std::to_string(at));
            ScriptedServer data;
            data.onConnection = [&](QTcpSocket* s) {
                proto_test::writeInTwo(s, line + "\r\nnext\r\n", at, [s] { s->disconnectFromHost(); });
            };
            const QByteArray pasv = QString("227 Entering Passive Mode (127,0,0,1,%1,%2)\r\n")
                                        .arg(data.port() >> 8).arg(data.port() & 0xFF).toUtf8();
            ScriptedFtp server("", {{"USER", "331 Go on\r\n"}, {"PASS", "230 In\r\n"}, {"PASV", pasv},
                                    {"LIST", "150 Here\r\n226 Done\r\n"}, {"QUIT", "221 Bye\r\n"}});
            // A greeting whose CR has come is complete: the client answers it at once, so the
            // greeting is not split behind its CR (the LF would come after the next reply).
            server.onConnection = [&](QTcpSocket* s) {
                proto_test::writeInTwo(s, "220 " + line.mid(4) + "\r\n", at == n + 1 ? n : at);
            };
            RecordingFtp ftp;
            useScripted(ftp, server);
            ftp.SetPassive(1);
            ASSERT_EQ(ftp.SetAction(2), 0) << ftp.GetLastError();
            EXPECT_TRUE(ftp.trailHas("1 230 In"));
            ASSERT_EQ(ftp.SetAction(9), 0) << ftp.GetLastError();
            EXPECT_EQ(ftp.list, (std::vector<std::string>{line.left(120).toStdString(), "next"}));
            ASSERT_EQ(ftp.SetAction(3), 0) << ftp.GetLastError();
            EXPECT_TRUE(ftp.trailHas("1 221 Bye"));
        }
    }
}

} // namespace
