// The FTP family against pure-ftpd on 127.0.0.1 (plain and explicit FTPS), through the C
// interface.
#include "kit_peers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace kit_test;

namespace {

enum {
    pAction = 1, pAltFile, pLastReply, pLocalFile, pPassive, pPassword, pProxyBypass, pProxyPassword,
    pProxyServer, pProxyUser, pReceivedData, pReceivedDataMax, pRemoteFile, pRemoteHost, pRemotePath,
    pRemotePort, pSynchronousEvents, pTimeout, pTransferMode, pUseCache, pUser, pWinInetVersion,
    pSecure, pSecurityFlags,
};
enum { aLogOff = 1, aLogOn, aLogOff3, aDownload, aUpload, aDelete, aRename, aNames, aDetails, aMkdir,
       aRmdir, aPwd, aCwd };
enum { eDirList = 1, eEndTransfer, eError, ePITrail, eStartTransfer, eTransfer };

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class KitFtp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new FtpsPeer; }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override
    {
        if (!peer->ok())
            GTEST_SKIP() << peer->skipReason().toStdString();
        QDir(peer->root()).removeRecursively();
        QDir().mkpath(peer->root());
        QFile::setPermissions(peer->root(), QFile::Permissions(0x7777));
        ftp = open();
    }
    void TearDown() override
    {
        if (ftp)
            ornelFTP_Close(ftp);
    }
    void* open()
    {
        void* o = ornelFTP_Init(&EventLog::callback, 0);
        ornelFTP_Set(o, pRemoteHost, 0, "127.0.0.1", 0);
        ornelFTP_Set(o, pRemotePort, 0, num(peer->port), 0);
        ornelFTP_Set(o, pUser, 0, FtpsPeer::kUser, 0);
        ornelFTP_Set(o, pPassword, 0, FtpsPeer::kPassword, 0);
        ornelFTP_Set(o, pPassive, 0, num(1), 0);
        ornelFTP_Set(o, pProxyBypass, 0, "*", 0);
        return o;
    }
    int act(int action, void* o = nullptr) { return ornelFTP_Set(o ? o : ftp, pAction, 0, num(action), 0); }
    std::string error(void* o = nullptr) { return text(reinterpret_cast<intptr_t>(ornelFTP_GetLastError(o ? o : ftp))); }
    std::string received()
    {
        int length = 0;
        const intptr_t p = ornelFTP_Get(ftp, pReceivedData, 0, &length);
        return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
    }
    void put(const QString& name, const QByteArray& bytes) { writeAll(peer->root() + "/" + name, bytes); }

    static FtpsPeer* peer;
    EventLog log{ftpLayout};
    void* ftp = nullptr;
};
FtpsPeer* KitFtp::peer = nullptr;

TEST_F(KitFtp, LogOnUploadListDownloadRenameAndDelete)
{
    ASSERT_EQ(act(aLogOn), 0) << error();
    EXPECT_EQ(log.events.front().numbers[0], 20);
    EXPECT_EQ(log.events.back().numbers[0], 21);

    QByteArray payload;
    for (int i = 0; i < 20000; ++i)
        payload += char(i % 251);
    writeAll(peer->path("up.bin"), payload);
    ornelFTP_Set(ftp, pLocalFile, 0, peer->file("up.bin").c_str(), 0);
    ornelFTP_Set(ftp, pRemoteFile, 0, "data.bin", 0);
    ASSERT_EQ(act(aUpload), 0) << error();
    EXPECT_EQ(readAll(peer->root() + "/data.bin"), payload);
    EXPECT_EQ(log.events.back().id, eEndTransfer);

    log.events.clear();
    ornelFTP_Set(ftp, pRemoteFile, 0, "", 0);
    ornelFTP_Set(ftp, pReceivedDataMax, 0, num(1), 0);
    ASSERT_EQ(act(aDetails), 0) << error();
    ASSERT_EQ(log.count(eDirList), 1);
    const KitEvent& entry = log.events[1];
    EXPECT_EQ(entry.texts[0], "data.bin");
    EXPECT_EQ(entry.numbers[1], 0);
    EXPECT_EQ(entry.numbers[2], 20000);
    EXPECT_EQ(entry.texts[3].size(), 10u);   // dd/mm/yyyy
    EXPECT_EQ(received().substr(0, 16), "data.bin\t \t20000");

    log.events.clear();
    ornelFTP_Set(ftp, pReceivedDataMax, 0, num(1 << 20), 0);
    ornelFTP_Set(ftp, pRemoteFile, 0, "data.bin", 0);
    ornelFTP_Set(ftp, pLocalFile, 0, "", 0);
    ASSERT_EQ(act(aDownload), 0) << error();
    EXPECT_EQ(received(), payload.toStdString());
    EXPECT_EQ(log.joined(eTransfer, 1), payload.toStdString());
    EXPECT_EQ(log.events.front().id, eStartTransfer);
    EXPECT_EQ(log.events.back().id, eEndTransfer);

    ornelFTP_Set(ftp, pLocalFile, 0, peer->file("down.bin").c_str(), 0);
    ASSERT_EQ(act(aDownload), 0) << error();
    EXPECT_EQ(readAll(peer->path("down.bin")), payload);

    ornelFTP_Set(ftp, pAltFile, 0, "renamed.bin", 0);
    ASSERT_EQ(act(aRename), 0) << error();
    EXPECT_TRUE(QFile::exists(peer->root() + "/renamed.bin"));
    ornelFTP_Set(ftp, pRemoteFile, 0, "renamed.bin", 0);
    ASSERT_EQ(act(aDelete), 0) << error();
    EXPECT_FALSE(QFile::exists(peer->root() + "/renamed.bin"));

    // The server's refusal is the error text.
    EXPECT_NE(act(aDelete), 0);
    EXPECT_EQ(error().substr(0, 3), "550");
    EXPECT_EQ(error(), text(ornelFTP_Get(ftp, pLastReply, 0, nullptr)));

    EXPECT_EQ(act(aLogOff3), 0);
    EXPECT_EQ(log.events.back().numbers[0], 51);
}

TEST_F(KitFtp, DirectoriesAndTheRemotePath)
{
    ornelFTP_Set(ftp, pRemotePath, 0, "/nowhere", 0);   // not connected: only stored
    EXPECT_EQ(text(ornelFTP_Get(ftp, pRemotePath, 0, nullptr)), "/nowhere");
    ASSERT_EQ(act(aLogOn), 0) << error();
    EXPECT_EQ(text(ornelFTP_Get(ftp, pRemotePath, 0, nullptr)), "/");
    ornelFTP_Set(ftp, pRemoteFile, 0, "sub dir", 0);
    ASSERT_EQ(act(aMkdir), 0) << error();
    EXPECT_TRUE(QDir(peer->root() + "/sub dir").exists());
    EXPECT_EQ(ornelFTP_Set(ftp, pRemotePath, 0, "sub dir", 0), 0) << error();
    EXPECT_EQ(text(ornelFTP_Get(ftp, pRemotePath, 0, nullptr)), "/sub dir");
    put("sub dir/inner.txt", "x");

    log.events.clear();
    ornelFTP_Set(ftp, pRemoteFile, 0, "", 0);
    ASSERT_EQ(act(aNames), 0) << error();
    EXPECT_EQ(log.joined(eDirList, 0), "inner.txt");

    EXPECT_NE(ornelFTP_Set(ftp, pRemotePath, 0, "/missing", 0), 0);
    EXPECT_EQ(text(ornelFTP_Get(ftp, pRemotePath, 0, nullptr)), "/sub dir");

    ornelFTP_Set(ftp, pRemotePath, 0, "/", 0);
    QFile::remove(peer->root() + "/sub dir/inner.txt");
    ornelFTP_Set(ftp, pRemoteFile, 0, "sub dir", 0);
    ASSERT_EQ(act(aRmdir), 0) << error();
    EXPECT_FALSE(QDir(peer->root() + "/sub dir").exists());

    // An empty folder lists as StartTransfer then EndTransfer.
    log.events.clear();
    ornelFTP_Set(ftp, pRemoteFile, 0, "", 0);
    ASSERT_EQ(act(aDetails), 0);
    EXPECT_EQ(log.ids(), (std::vector<int>{eStartTransfer, eEndTransfer}));
}

// After a transfer the folder the user sets is where the next action works and what
// RemotePath reads, against pyftpdlib, whose every CWD reply quotes a folder.
TEST(KitPyFtp, FolderSetAfterATransferIsTheCurrentFolder)
{
    PyFtpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    QDir().mkpath(peer.root() + "/empty");
    QDir().mkpath(peer.root() + "/sub");
    writeAll(peer.root() + "/sub/inner.txt", "x");
    writeAll(peer.path("up.txt"), "uploaded");
    EventLog log{ftpLayout};
    const struct {
        const char* set;
        const char* reads;
        const char* listed;
    } cases[] = {{"/empty", "/empty", ""}, {"sub", "/sub", "inner.txt"}};
    for (const auto& c : cases) {
        void* o = ornelFTP_Init(&EventLog::callback, 0);
        ornelFTP_Set(o, pRemoteHost, 0, "127.0.0.1", 0);
        ornelFTP_Set(o, pRemotePort, 0, num(peer.port), 0);
        ornelFTP_Set(o, pUser, 0, PyFtpPeer::kUser, 0);
        ornelFTP_Set(o, pPassword, 0, PyFtpPeer::kPassword, 0);
        ornelFTP_Set(o, pPassive, 0, num(1), 0);
        ornelFTP_Set(o, pProxyBypass, 0, "*", 0);
        const auto error = [o] { return text(reinterpret_cast<intptr_t>(ornelFTP_GetLastError(o))); };
        ASSERT_EQ(ornelFTP_Set(o, pAction, 0, num(aLogOn), 0), 0) << error();
        ornelFTP_Set(o, pLocalFile, 0, peer.file("up.txt").c_str(), 0);
        ornelFTP_Set(o, pRemoteFile, 0, "up.txt", 0);
        ASSERT_EQ(ornelFTP_Set(o, pAction, 0, num(aUpload), 0), 0) << error();
        EXPECT_EQ(ornelFTP_Set(o, pRemotePath, 0, c.set, 0), 0) << c.set << ": " << error();
        EXPECT_EQ(text(ornelFTP_Get(o, pRemotePath, 0, nullptr)), c.reads) << c.set;
        log.events.clear();
        ornelFTP_Set(o, pRemoteFile, 0, "", 0);
        ASSERT_EQ(ornelFTP_Set(o, pAction, 0, num(aNames), 0), 0) << error();
        EXPECT_EQ(log.joined(eDirList, 0), c.listed) << c.set;
        // A folder the server refuses is an error and leaves the folder as it was.
        EXPECT_NE(ornelFTP_Set(o, pRemotePath, 0, "/missing", 0), 0) << c.set;
        EXPECT_EQ(text(ornelFTP_Get(o, pRemotePath, 0, nullptr)), c.reads) << c.set;
        ornelFTP_Close(o);
    }
}

void* g_interruptTarget = nullptr;

// An interrupt during a transfer ends it quietly: result 0, EndTransfer raised, the connection
// closed (the next action logs on again).
TEST_F(KitFtp, InterruptDuringATransferEndsItQuietly)
{
    QByteArray big(4 << 20, 'b');
    put("big.bin", big);
    writeAll(peer->path("big-up.bin"), big);
    log.hook = [](void* object, const KitEvent& e) {
        if (e.id == eTransfer && object == g_interruptTarget)
            ornelFTP_Set(object, pAction, 0, num(0), 0);
    };
    g_interruptTarget = ftp;
    const struct {
        int action;
        const char* remoteFile;
        std::string localFile;
    } cases[] = {{aDownload, "big.bin", ""}, {aUpload, "copy.bin", peer->file("big-up.bin")}};
    for (const auto& c : cases) {
        ASSERT_EQ(act(aLogOn), 0) << error();
        log.events.clear();
        ornelFTP_Set(ftp, pRemoteFile, 0, c.remoteFile, 0);
        ornelFTP_Set(ftp, pLocalFile, 0, c.localFile.c_str(), 0);
        EXPECT_EQ(act(c.action), 0) << c.action << ": " << error();
        EXPECT_EQ(ornelFTP_GetLastError(ftp), nullptr) << c.action;
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.front().id, eStartTransfer) << c.action;
        EXPECT_EQ(log.events.back().id, eEndTransfer) << c.action;
        EXPECT_GE(log.count(eTransfer), 1) << c.action;
    }
    log.hook = nullptr;
    g_interruptTarget = nullptr;
    // A real failure keeps its code.
    ornelFTP_Set(ftp, pRemoteFile, 0, "absent.bin", 0);
    ornelFTP_Set(ftp, pLocalFile, 0, "", 0);
    EXPECT_NE(act(aDownload), 0);
    EXPECT_EQ(error().substr(0, 3), "550");
    ornelFTP_Set(ftp, pRemoteFile, 0, "big.bin", 0);
    ornelFTP_Set(ftp, pReceivedDataMax, 0, num(8 << 20), 0);
    ASSERT_EQ(act(aDownload), 0) << error();
    EXPECT_EQ(received().size(), std::size_t(big.size()));
}

// With Timeout -1 the change of folder goes on after the Set has returned: RemotePath reads as
// it was set until the server's answer has come back to the caller's thread.
TEST_F(KitFtp, RemotePathFollowsAnAsynchronousChangeOfFolder)
{
    QDir().mkpath(peer->root() + "/sub");
    ASSERT_EQ(act(aLogOn), 0) << error();
    ornelFTP_Set(ftp, pTimeout, 0, num(-1), 0);
    ASSERT_EQ(ornelFTP_Set(ftp, pRemotePath, 0, "sub", 0), 0);
    std::string seen = text(ornelFTP_Get(ftp, pRemotePath, 0, nullptr));
    EXPECT_TRUE(seen == "sub" || seen == "/sub") << seen;
    for (int i = 0; i < 100000 && seen != "/sub"; ++i) {
        ornelFTP_DoEvents(ftp);
        seen = text(ornelFTP_Get(ftp, pRemotePath, 0, nullptr));
    }
    EXPECT_EQ(seen, "/sub");
}

// A download larger than ReceivedDataMax keeps nothing, neither in memory nor in the local file
// (made empty as the server gives the file), and is an error; the connection and its folder stay.
TEST_F(KitFtp, DownloadOverTheCapKeepsNothingAndIsAnError)
{
    QDir().mkpath(peer->root() + "/sub");
    put("sub/hundred.bin", QByteArray(100, 'h'));
    writeAll(peer->path("capped.bin"), "old contents");
    ASSERT_EQ(act(aLogOn), 0) << error();
    ASSERT_EQ(ornelFTP_Set(ftp, pRemotePath, 0, "sub", 0), 0) << error();
    ornelFTP_Set(ftp, pRemoteFile, 0, "hundred.bin", 0);
    ornelFTP_Set(ftp, pReceivedDataMax, 0, num(10), 0);
    ornelFTP_Set(ftp, pLocalFile, 0, peer->file("capped.bin").c_str(), 0);
    log.events.clear();
    EXPECT_EQ(act(aDownload), 146);
    EXPECT_STREQ(ornelFTP_GetLastError(ftp), "The download is larger than ReceivedDataMax.");
    EXPECT_EQ(log.ids(), (std::vector<int>{eStartTransfer, eEndTransfer}));
    EXPECT_EQ(ornelFTP_Get(ftp, pReceivedData, 0, nullptr), 0);
    // A file the user already had is not emptied by a download that keeps nothing.
    EXPECT_EQ(readAll(peer->path("capped.bin")), QByteArray("old contents"));

    // Still connected, in the same folder: the next action does not log on again.
    log.events.clear();
    ornelFTP_Set(ftp, pReceivedDataMax, 0, num(1000), 0);
    ornelFTP_Set(ftp, pLocalFile, 0, "", 0);
    ASSERT_EQ(act(aDownload), 0) << error();
    EXPECT_EQ(received(), std::string(100, 'h'));
    EXPECT_EQ(log.count(ePITrail), 0);
    EXPECT_EQ(text(ornelFTP_Get(ftp, pRemotePath, 0, nullptr)), "/sub");
}

TEST_F(KitFtp, ErrorsOfTheSteps)
{
    struct Case {
        const char* what;
        void (*prepare)(void*);
        int action;
        int code;
        const char* text;
    } const cases[] = {
        {"no host", [](void* o) { ornelFTP_Set(o, pRemoteHost, 0, "", 0); }, aDownload, 102,
         "The RemoteHost address is invalid"},
        {"no upload file", [](void* o) { ornelFTP_Set(o, pLocalFile, 0, "", 0); }, aUpload, 145,
         "Please specify a local file for upload."},
        {"missing upload file", [](void* o) { ornelFTP_Set(o, pLocalFile, 0, "/no/such/file", 0); },
         aUpload, 302, "Can't open LocalFile"},
        {"action out of range", [](void*) {}, 14, -1, "Invalid Action value"},
    };
    for (const Case& c : cases) {
        void* o = open();
        c.prepare(o);
        EXPECT_EQ(act(c.action, o), c.code) << c.what;
        EXPECT_EQ(error(o), c.text) << c.what;
        ornelFTP_Close(o);
    }
    ornelFTP_Set(ftp, pPassword, 0, "wrong", 0);
    EXPECT_NE(act(aLogOn), 0);
    EXPECT_EQ(error().substr(0, 3), "530");
    ornelFTP_Set(ftp, pTransferMode, 0, num(7), 0);
    EXPECT_EQ(ornelFTP_Get(ftp, pTransferMode, 0, nullptr), 0);
    EXPECT_EQ(ornelFTP_Set(ftp, pLastReply, 0, "x", 0), -1);
}

// A download whose local file cannot be made or written fails with the kit's codes; the last of
// a small file is written only as the file closes.
TEST_F(KitFtp, UnwritableLocalFileFailsTheDownload)
{
    put("small.txt", "a small file");
    struct Case {
        std::string localFile;
        int expected;
        const char* error;
        bool started;   // the transfer began before the local file failed
    } const cases[] = {
        {peer->file("no/such/folder/x"), 302, "Can't open LocalFile", false},
        {"/dev/full", 144, "Local file error.", true},
    };
    ASSERT_EQ(act(aLogOn), 0) << error();
    for (const Case& c : cases) {
        if (c.localFile == "/dev/full" && !QFile::exists("/dev/full"))
            continue;
        SCOPED_TRACE(c.localFile);
        ornelFTP_Set(ftp, pRemoteFile, 0, "small.txt", 0);
        ornelFTP_Set(ftp, pLocalFile, 0, c.localFile.c_str(), 0);
        log.events.clear();
        EXPECT_EQ(act(aDownload), c.expected);
        EXPECT_EQ(error(), c.error);
        const std::vector<int> ids = log.ids();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), int(eStartTransfer)), c.started ? 1 : 0);
    }
}

// The local file of a download is made once the server gives the remote file: asking for one the
// server does not have leaves a local file of the same name as it was, and an empty remote file
// still gives its (empty) local file.
TEST_F(KitFtp, LocalFileIsMadeOnlyForARemoteFileTheServerGives)
{
    put("empty.txt", "");
    struct Case {
        const char* remoteFile;
        QByteArray localBefore;
        bool succeeds;
        QByteArray localAfter;
    } const cases[] = {
        {"absent.txt", "kept as it was", false, "kept as it was"},
        {"empty.txt", "(missing)", true, ""},
        {"empty.txt", "emptied by the download", true, ""},
    };
    ASSERT_EQ(act(aLogOn), 0) << error();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remoteFile) + " over " + c.localBefore.toStdString());
        const std::string local = peer->file("local.txt");
        QFile::remove(QString::fromStdString(local));
        if (c.localBefore != "(missing)")
            writeAll(QString::fromStdString(local), c.localBefore);
        ornelFTP_Set(ftp, pRemoteFile, 0, c.remoteFile, 0);
        ornelFTP_Set(ftp, pLocalFile, 0, local.c_str(), 0);
        const int rc = act(aDownload);
        EXPECT_EQ(rc == 0, c.succeeds) << rc << " " << error();
        EXPECT_EQ(readAll(QString::fromStdString(local)), c.localAfter);
    }
}

TEST_F(KitFtp, UploadWithoutRemoteFileUsesTheLocalFileName)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(peer->path(".")));
    writeAll("same-name.txt", "named after the local file");
    ornelFTP_Set(ftp, pLocalFile, 0, "same-name.txt", 0);
    ornelFTP_Set(ftp, pRemoteFile, 0, "", 0);
    EXPECT_EQ(act(aUpload), 0) << error();
    QDir::setCurrent(previous);
    EXPECT_EQ(readAll(peer->root() + "/same-name.txt"), "named after the local file");
}

// A caller that keeps setting properties while its asynchronous download runs: the download
// keeps what it started with (the whole file, in memory only) and the next action takes the new
// values. Under the thread sanitizer this also shows that the Sets never race the worker.
TEST_F(KitFtp, SetsDuringAnAsynchronousActionApplyFromTheNextAction)
{
    put("large.bin", QByteArray(1 << 20, 'L'));
    put("other.txt", "the other");
    ornelFTP_Set(ftp, pRemoteFile, 0, "large.bin", 0);
    ornelFTP_Set(ftp, pReceivedDataMax, 0, num(2 << 20), 0);
    ornelFTP_Set(ftp, pTimeout, 0, num(-1), 0);
    ASSERT_EQ(act(aDownload), 0);
    const std::string spill = peer->file("spill.bin");
    for (int i = 0; i < 1000000 && log.count(eEndTransfer) == 0; ++i) {
        ornelFTP_Set(ftp, pRemoteFile, 0, "other.txt", 0);
        ornelFTP_Set(ftp, pLocalFile, 0, spill.c_str(), 0);
        ornelFTP_Set(ftp, pAltFile, 0, "renamed.txt", 0);
        ornelFTP_Set(ftp, pReceivedDataMax, 0, num(100), 0);
        ornelFTP_Set(ftp, pTransferMode, 0, num(1 + i % 2), 0);
        ornelFTP_Set(ftp, pProxyServer, 0, "", 0);
        ornelFTP_DoEvents(ftp);
    }
    ASSERT_EQ(log.count(eEndTransfer), 1);
    EXPECT_EQ(received().size(), std::size_t(1) << 20);
    EXPECT_FALSE(QFile::exists(peer->path("spill.bin")));

    ornelFTP_Set(ftp, pTimeout, 0, num(0), 0);
    int rc = 143;
    for (int i = 0; i < 1000 && rc == 143; ++i) {
        rc = act(aDownload);
        ornelFTP_DoEvents(ftp);
    }
    EXPECT_EQ(rc, 0) << error();
    EXPECT_EQ(received(), "the other");
    EXPECT_EQ(readAll(peer->path("spill.bin")), "the other");
}

TEST_F(KitFtp, ActiveModeTransfers)
{
    ornelFTP_Set(ftp, pPassive, 0, num(0), 0);
    put("a.txt", "active");
    ornelFTP_Set(ftp, pRemoteFile, 0, "a.txt", 0);
    ornelFTP_Set(ftp, pReceivedDataMax, 0, num(100), 0);
    ASSERT_EQ(act(aDownload), 0) << error();
    EXPECT_EQ(received(), "active");
}

TEST_F(KitFtp, ExplicitTlsChecksTheCertificate)
{
    put("secret.txt", "over tls");
    ornelFTP_Set(ftp, pSecure, 0, num(1), 0);
    ornelFTP_Set(ftp, pRemoteFile, 0, "secret.txt", 0);
    ornelFTP_Set(ftp, pReceivedDataMax, 0, num(100), 0);
    EXPECT_EQ(act(aDownload), 12045);   // the server's certificate is self-signed

    ornelFTP_Set(ftp, pSecurityFlags, 0, num(16), 0);
    ASSERT_EQ(act(aDownload), 0) << error();
    EXPECT_EQ(received(), "over tls");
    ornelFTP_Set(ftp, pLocalFile, 0, peer->file("tls-up.txt").c_str(), 0);
    writeAll(peer->path("tls-up.txt"), "uploaded over tls");
    ornelFTP_Set(ftp, pRemoteFile, 0, "tls-up.txt", 0);
    ASSERT_EQ(act(aUpload), 0) << error();
    EXPECT_EQ(readAll(peer->root() + "/tls-up.txt"), "uploaded over tls");
}

// A server whose greeting never ends: the reply is bounded and the action fails.
TEST(KitFtpReply, EndlessReplyIsAnErrorNotUnboundedMemory)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::atomic<std::size_t> sent{0};
    std::thread flood([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const std::string line = "220-" + std::string(70, 'x') + "\r\n";
        // Stops when the client goes away, or well past any bound.
        while (fd >= 0 && sent < 64u * 1024 * 1024 && ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0)
            sent += line.size();
        if (fd >= 0)
            ::close(fd);
    });
    void* o = ornelFTP_Init(&EventLog::callback, 0);
    ornelFTP_Set(o, pRemoteHost, 0, "127.0.0.1", 0);
    ornelFTP_Set(o, pRemotePort, 0, num(ntohs(a.sin_port)), 0);
    ornelFTP_Set(o, pTimeout, 0, num(30), 0);
    // libcurl gives up on such a reply by itself (a receive error) before the engine's own bound.
    const int rc = ornelFTP_Set(o, pAction, 0, num(aLogOn), 0);
    EXPECT_TRUE(rc == 12030 || rc == 12152) << rc;
    ornelFTP_Close(o);
    flood.join();
    ::close(listener);
    EXPECT_LT(sent.load(), 64u * 1024 * 1024);
}

} // namespace
