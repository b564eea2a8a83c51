// The remote file store against a real FTP(S) server on 127.0.0.1.
#include "host/remote_store.h"
#include "util/home_folder.h"
#include "tests/host/ftp_store_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tq::test::FtpStorePeer;

namespace {

void WriteLocal(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QStringList Shown(const std::vector<RemoteFolderEntry>& list)
{
    QStringList names;
    for (const auto& e : list)
        names << QStringLiteral("%1|%2|%3").arg(e.shownName, e.serverName).arg(e.marked);
    names.sort();
    return names;
}

// One server for the suite: making its users and certificate takes seconds.
class StoreServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_peer = new FtpStorePeer;
        s_started = s_peer->Start({{QStringLiteral("alice"), QStringLiteral("secret")},
                                   {QStringLiteral("portal"), QStringLiteral("marbleton")}});
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started);
        peer.PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
    }
    static inline FtpStorePeer* s_peer = nullptr;
    static inline bool s_started = false;
    FtpStorePeer& peer = *s_peer;
    QTemporaryDir local;
};

} // namespace

TEST(RemoteStoreNames, FullPathJoinsTheRoot)
{
    struct { const char* root; const char* folder; const char* path; } cases[] = {
        {"", "/PubSub", "/PubSub"},
        {"store", "/PubSub", "/store/PubSub"},
        {"/store", "PubSub", "/store/PubSub"},
        {"store/", "/PubSub", "/store//PubSub"},   // kept as the server path; URLs skip the empty part
        {"/store/", "PubSub", "/store/PubSub"},
    };
    for (const auto& c : cases) {
        g_Brand.PubSubServerRoot = QString::fromLatin1(c.root);
        EXPECT_EQ(RemoteFullPath(QString::fromLatin1(c.folder)), QString::fromLatin1(c.path)) << c.root;
    }
    g_Brand.PubSubServerRoot.clear();
}

TEST(RemoteStoreNames, EntriesSplitOwnerTitleAndMarks)
{
    const RemoteFileEntry a = MakeRemoteFileEntry(QStringLiteral(" ann ~Day~1.wkf"), {});
    EXPECT_EQ(a.owner, QStringLiteral("ann"));
    EXPECT_EQ(a.title, QStringLiteral("Day~1.wkf"));
    const RemoteFileEntry b = MakeRemoteFileEntry(QStringLiteral("plain.wkf"), {});
    EXPECT_EQ(b.owner, QStringLiteral("plain.wkf"));
    EXPECT_TRUE(b.title.isEmpty());
    EXPECT_EQ(MakeRemoteFolderEntry(QStringLiteral("$Word")).shownName, QStringLiteral("Word"));
    EXPECT_EQ(MakeRemoteFolderEntry(QStringLiteral("$Word")).marked, 1);
    EXPECT_EQ(MakeRemoteFolderEntry(QStringLiteral("$")).shownName, QStringLiteral("$"));
    EXPECT_EQ(MakeRemoteFolderEntry(QStringLiteral("$")).marked, 0);
}

TEST(RemoteStoreNames, OnlyBareNamesReachTheServer)
{
    for (const char* bad : {"", "..", "a/b", "a\\b", "../x", "x\r\nDELE y", ".", "a/..", "..\\x", "x\x7f"})
        EXPECT_FALSE(IsBareRemoteName(QString::fromLatin1(bad))) << bad;
    // Dots inside a name step nowhere once "/" and "\\" are refused.
    for (const char* good : {"ann~Day.wkf", "Index.TOC", "a b$c", "E..1.wkf", "...", "a..", "..a"})
        EXPECT_TRUE(IsBareRemoteName(QString::fromLatin1(good))) << good;
}

TEST(RemoteStoreOff, NoServerListsNothingAndSaysNothing)
{
    OpenInternetSession();
    g_Brand.PubSubServer.clear();
    std::vector<RemoteFolderEntry> list{MakeRemoteFolderEntry(QStringLiteral("old"))};
    const StoreResult r = RemoteListFolders(QStringLiteral("/PubSub"), list);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.off);
    EXPECT_TRUE(list.empty());
}

TEST(RemoteStoreOff, AddressesThatAreNoFtpUrlAreRefused)
{
    OpenInternetSession();
    for (const char* address : {"http://127.0.0.1", "ftp://", "https://example.com/x"}) {
        g_Brand.PubSubServer = QString::fromLatin1(address);
        std::vector<RemoteFolderEntry> list;
        const StoreResult r = RemoteListFolders(QStringLiteral("/PubSub"), list);
        EXPECT_FALSE(r.off) << address;
        EXPECT_EQ(r.error, QStringLiteral("Please enter a valid FTP URL")) << address;
    }
    g_Brand.PubSubServer.clear();
}

TEST_F(StoreServerTest, ListsFoldersWithMarksAndWithoutHiddenOnes)
{
    for (const char* f : {"PubSub/$Word", "PubSub/$", "PubSub/.hidden", "PubSub/_vti_cnf", "PubSub/Plain"})
        peer.MakeFolder(QString::fromLatin1(f));
    peer.Put(QStringLiteral("PubSub/file.wkf"), "x");
    peer.Put(QStringLiteral("PubSub/Plain/inner.wkf"), "x");
    std::vector<RemoteFolderEntry> list;
    ASSERT_TRUE(RemoteListFolders(QStringLiteral("/PubSub"), list).ok);
    EXPECT_EQ(Shown(list), (QStringList{QStringLiteral("$|$|0"), QStringLiteral("Plain|Plain|0"),
                                        QStringLiteral("Word|$Word|1")}));
}

TEST_F(StoreServerTest, ListsFilesWithFlagsOwnersAndDates)
{
    peer.MakeFolder(QStringLiteral("Support/Files"));
    peer.Put(QStringLiteral("Support/Files/NoCreate.inf"), "");
    peer.Put(QStringLiteral("Support/Files/nosave.INF"), "");
    peer.Put(QStringLiteral("Support/Files/ann~Day.wkf"), "a");
    peer.Put(QStringLiteral("Support/Files/bob~Night.wkf"), "b");
    peer.MakeFolder(QStringLiteral("Support/Files/Sub"));
    std::vector<RemoteFileEntry> files;
    int flags = -1;
    ASSERT_TRUE(RemoteListFiles(QStringLiteral("/Support/Files"), files, flags).ok);
    EXPECT_EQ(flags, 3);
    ASSERT_EQ(files.size(), 2u);
    QStringList owners;
    for (const auto& f : files) {
        owners << f.owner + QLatin1Char('|') + f.title;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                        .match(f.date).hasMatch()) << f.date.toStdString();
    }
    owners.sort();
    EXPECT_EQ(owners, (QStringList{QStringLiteral("ann|Day.wkf"), QStringLiteral("bob|Night.wkf")}));
}

TEST_F(StoreServerTest, PutGetMakeAndRemoveRoundTrip)
{
    const QString src = local.filePath(QStringLiteral("src.wkf"));
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray content("[Workspace]\r\nbinary\0bytes\n", 27);
    f.write(content);
    f.close();
    ASSERT_TRUE(RemoteMakeFolder(QStringLiteral("/Lessons"), QStringLiteral("Room 1")).ok);
    ASSERT_TRUE(RemotePutFile(QStringLiteral("/Lessons/Room 1"), src, QStringLiteral("alice~My Day.wkf")).ok);
    const QString back = local.filePath(QStringLiteral("back.wkf"));
    ASSERT_TRUE(RemoteGetFile(QStringLiteral("/Lessons/Room 1"), QStringLiteral("alice~My Day.wkf"), back).ok);
    QFile b(back);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), content);
    ASSERT_TRUE(RemoteRemoveFile(QStringLiteral("/Lessons/Room 1"), QStringLiteral("alice~My Day.wkf")).ok);
    EXPECT_FALSE(QFile::exists(peer.Path(QStringLiteral("Lessons/Room 1/alice~My Day.wkf"))));
    // A name with dots inside travels like any other.
    ASSERT_TRUE(RemotePutFile(QStringLiteral("/Lessons/Room 1"), src, QStringLiteral("E..1.wkf")).ok);
    EXPECT_TRUE(QFile::exists(peer.Path(QStringLiteral("Lessons/Room 1/E..1.wkf"))));
    ASSERT_TRUE(RemoteGetFile(QStringLiteral("/Lessons/Room 1"), QStringLiteral("E..1.wkf"), back).ok);
    ASSERT_TRUE(RemoteRemoveFile(QStringLiteral("/Lessons/Room 1"), QStringLiteral("E..1.wkf")).ok);
    EXPECT_FALSE(QFile::exists(peer.Path(QStringLiteral("Lessons/Room 1/E..1.wkf"))));
    // A second creation of the same folder is refused, and says so.
    const StoreResult again = RemoteMakeFolder(QStringLiteral("/Lessons"), QStringLiteral("Room 1"));
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.error.contains(QStringLiteral("Room 1")));
}

TEST_F(StoreServerTest, AFailedFetchKeepsTheLocalFile)
{
    const QString target = local.filePath(QStringLiteral("keep.inf"));
    WriteLocal(target, "old");
    QFile f(target);
    const StoreResult r = RemoteGetFile(QStringLiteral("/"), QStringLiteral("missing.inf"), target);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

TEST_F(StoreServerTest, FailuresSayWhatWentWrong)
{
    const QString src = local.filePath(QStringLiteral("src.wkf"));
    WriteLocal(src, "x");
    peer.MakeFolder(QStringLiteral("Lessons/Locked"), false);
    StoreResult r = RemotePutFile(QStringLiteral("/Lessons/Locked"), src, QStringLiteral("alice~a.wkf"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("refused"))) << r.error.toStdString();

    r = RemotePutFile(QStringLiteral("/PubSub/Nowhere"), src, QStringLiteral("alice~a.wkf"));
    EXPECT_FALSE(r.ok);

    peer.PointBrandHere(QStringLiteral("alice"), QStringLiteral("wrong"));
    std::vector<RemoteFolderEntry> list;
    r = RemoteListFolders(QStringLiteral("/PubSub"), list);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("wrong user name or password"))) << r.error.toStdString();

    // The brand names a user without a password: the configured fallback account is used.
    peer.PointBrandHere(QStringLiteral("alice"), QString());
    EXPECT_TRUE(RemoteListFolders(QStringLiteral("/PubSub"), list).ok);

    // A server that is gone: nothing listens on the port.
    const tq::test::RefusingPort gone;
    g_Brand.PubSubServer = QStringLiteral("127.0.0.1:%1").arg(gone.port());
    r = RemoteListFolders(QStringLiteral("/PubSub"), list);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("cannot be reached"))) << r.error.toStdString();
}

TEST_F(StoreServerTest, AnUntrustedCertificateIsRefused)
{
    GetStoreOptions().caFile.clear();   // the system's authorities do not know the test's certificate
    std::vector<RemoteFolderEntry> list;
    const StoreResult r = RemoteListFolders(QStringLiteral("/PubSub"), list);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("certificate"))) << r.error.toStdString();
}

TEST(RemoteStorePlain, PlainFtpOnlyWhenTheConfigurationAllowsIt)
{
    FtpStorePeer peer;
    ASSERT_TRUE(peer.Start({{QStringLiteral("alice"), QStringLiteral("secret")}}, FtpStorePeer::Tls::None));
    std::vector<RemoteFolderEntry> list;
    StoreResult r = RemoteListFolders(QStringLiteral("/"), list);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("no secure"))) << r.error.toStdString();
    GetStoreOptions().allowPlainFtp = true;
    r = RemoteListFolders(QStringLiteral("/"), list);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GE(list.size(), 5u);
    GetStoreOptions().allowPlainFtp = false;
}

TEST_F(StoreServerTest, ACancelledTransferStopsAtOnce)
{
    std::atomic<bool> cancel{true};
    std::vector<RemoteFolderEntry> list;
    const StoreResult r = RemoteListFolders(QStringLiteral("/PubSub"), list, &cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("Cancelled."));
}

TEST(RemoteStoreOptions, TheFallbackAccountIsASettingNotCode)
{
    GetStoreOptions() = StoreOptions();
    QFile brand(ProgramHomePath(QStringLiteral("Brand.ini")));
    ASSERT_TRUE(brand.open(QIODevice::WriteOnly));
    brand.write("[PubSub]\nFallbackUser=guest\nFallbackPassword=changed\nAllowPlainFtp=1\n");
    brand.close();
    ReadStoreOptions();
    EXPECT_EQ(GetStoreOptions().fallbackUser, QStringLiteral("guest"));
    EXPECT_EQ(GetStoreOptions().fallbackPassword, QStringLiteral("changed"));
    EXPECT_TRUE(GetStoreOptions().allowPlainFtp);
    brand.remove();
    ReadStoreOptions();
    EXPECT_TRUE(GetStoreOptions().fallbackPassword.isEmpty());
    EXPECT_FALSE(GetStoreOptions().allowPlainFtp);
}

// A store operation is the first thing a fresh process does (a window received before the log-on
// content download has begun): it needs no earlier step to have set the store up. The brand file
// asks for plain FTP, with either line end; the server offers no TLS, so an operation that did not
// read the file is refused. The operation runs in a child copy of this test program, the only way
// to have a process in which nothing has touched the store yet.
TEST(RemoteStoreFirstUse, AFreshProcessSetsTheStoreUpForItsFirstOperation)
{
    const QString child = qEnvironmentVariable("TQ_STORE_FIRST_USE");
    if (!child.isEmpty()) {
        const QStringList args = child.split(QLatin1Char('|'));   // port, line end, operation
        ASSERT_EQ(args.size(), 3);
        const QByteArray eol = args[1] == QLatin1String("crlf") ? "\r\n" : "\n";
        const QByteArray brand = "[Brand]" + eol + "PubSubServer=127.0.0.1:" + args[0].toUtf8() + eol
                                 + "PubSubServerUser=alice" + eol + "PubSubServerPassword=secret" + eol
                                 + "[PubSub]" + eol + "AllowPlainFtp=1" + eol;
        WriteLocal(ProgramHomePath(QStringLiteral("Brand.ini")), brand);
        g_Brand.Load();
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("file"));
        const QString& op = args[2];
        StoreResult r;
        if (op == QLatin1String("receive")) {
            r = RemoteGetFile(QStringLiteral("/PubSub"), QStringLiteral("bob~Day.sqc"), file);
            QFile got(file);
            EXPECT_TRUE(got.open(QIODevice::ReadOnly));
            EXPECT_EQ(got.readAll(), QByteArray("a window"));
        } else if (op == QLatin1String("publish")) {
            WriteLocal(file, "published");
            r = RemotePutFile(QStringLiteral("/Lessons"), file, QStringLiteral("alice~Mine.wkf"));
        } else if (op == QLatin1String("publish as")) {
            // The account and server given by the caller; only the options come from the file.
            WriteLocal(file, "published");
            r = RemotePutFileAs(QStringLiteral("/Lessons"), file, QStringLiteral("alice~Mine.wkf"),
                                QStringLiteral("127.0.0.1:") + args[0], QStringLiteral("alice"),
                                QStringLiteral("secret"));
        } else if (op == QLatin1String("folders")) {
            std::vector<RemoteFolderEntry> list;
            r = RemoteListFolders(QStringLiteral("/"), list);
            EXPECT_GE(list.size(), 5u);
        } else {
            std::vector<RemoteFileEntry> list;
            int flags = 0;
            r = RemoteListFiles(QStringLiteral("/PubSub"), list, flags);
            EXPECT_EQ(list.size(), 1u);
        }
        EXPECT_TRUE(r.ok) << op.toStdString() << ": " << r.error.toStdString();
        return;
    }

    FtpStorePeer peer;
    ASSERT_TRUE(peer.Start({{QStringLiteral("alice"), QStringLiteral("secret")}}, FtpStorePeer::Tls::None));
    peer.Put(QStringLiteral("PubSub/bob~Day.sqc"), "a window");
    peer.MakeFolder(QStringLiteral("Lessons"));
    for (const char* eol : {"lf", "crlf"}) {
        for (const char* op : {"receive", "publish", "publish as", "folders", "files"}) {
            QFile::remove(peer.Path(QStringLiteral("Lessons/alice~Mine.wkf")));
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TQ_STORE_FIRST_USE"),
                       QStringLiteral("%1|%2|%3").arg(peer.port).arg(QLatin1String(eol), QLatin1String(op)));
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RemoteStoreFirstUse.AFreshProcessSetsTheStoreUpForItsFirstOperation")});
            ASSERT_TRUE(p.waitForFinished(120000)) << op;
            const QByteArray output = p.readAll();
            EXPECT_EQ(p.exitCode(), 0) << eol << " " << op << "\n" << output.toStdString();
            if (QByteArrayView(op).startsWith("publish")) {
                QFile put(peer.Path(QStringLiteral("Lessons/alice~Mine.wkf")));
                EXPECT_TRUE(put.open(QIODevice::ReadOnly)) << eol;
                EXPECT_EQ(put.readAll(), QByteArray("published")) << eol;
            }
        }
    }
}

namespace {

// A plain FTP server (Debian's pyftpdlib) whose account logs in to "/home/alice" below the top
// of what it serves, so that a path from the top and one from the login folder differ.
class LoginBelowTopServer {
public:
    explicit LoginBelowTopServer(const QString& top)
    {
        static const char* const script = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
authorizer = DummyAuthorizer()
authorizer.add_user("alice", "secret", sys.argv[1], perm="elradfmwMT")
class Handler(FTPHandler):
    def on_login(self, username):
        self.fs.cwd = "/home/alice"
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), top});
        while (m_process.state() != QProcess::NotRunning && !m_process.canReadLine())
            m_process.waitForReadyRead(60'000);
        port = m_process.readLine().trimmed().toInt();
    }
    ~LoginBelowTopServer()
    {
        m_process.kill();
        m_process.waitForFinished(60'000);
    }
    int port = 0;

private:
    QProcess m_process;
};

void MakeLocalFolder(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }

} // namespace

// A root written from the top of the server ("/srv/x") is reached from there, whatever folder the
// account logs in to; a root written without "/" is still taken from the login folder.
TEST(RemoteStoreRoot, AnAbsoluteRootIsReachedFromTheServersTop)
{
    QTemporaryDir top, local;
    ASSERT_TRUE(top.isValid() && local.isValid());
    MakeLocalFolder(top.filePath("srv/x/PubSub/FromTop"));
    MakeLocalFolder(top.filePath("home/alice/srv/x/PubSub/FromLogin"));
    MakeLocalFolder(top.filePath("home/alice/rel/PubSub/Relative"));
    WriteLocal(top.filePath("srv/x/SqContent.ini"), "top");
    LoginBelowTopServer server(top.path());
    ASSERT_GT(server.port, 0);
    OpenInternetSession();
    const StoreOptions kept = GetStoreOptions();
    GetStoreOptions().allowPlainFtp = true;
    g_Brand.PubSubServer = QStringLiteral("127.0.0.1:%1").arg(server.port);
    g_Brand.PubSubServerUser = QStringLiteral("alice");
    g_Brand.PubSubServerPassword = QStringLiteral("secret");

    const struct { const char* root; const char* listed; const char* made; } cases[] = {
        {"/srv/x", "FromTop", "srv/x/PubSub/FromTop/New"},
        {"/srv/x/", "FromTop", "srv/x/PubSub/FromTop/New2"},
        {"rel", "Relative", "home/alice/rel/PubSub/Relative/New"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        g_Brand.PubSubServerRoot = QString::fromLatin1(c.root);
        std::vector<RemoteFolderEntry> list;
        const StoreResult listed = RemoteListFolders(QStringLiteral("/PubSub"), list);
        ASSERT_TRUE(listed.ok) << listed.error.toStdString();
        EXPECT_EQ(Shown(list), QStringList{QStringLiteral("%1|%1|0").arg(QString::fromLatin1(c.listed))});
        const QString made = QString::fromLatin1(c.made);
        const StoreResult mk = RemoteMakeFolder(QStringLiteral("/PubSub/") + QString::fromLatin1(c.listed),
                                                made.section(QLatin1Char('/'), -1));
        EXPECT_TRUE(mk.ok) << mk.error.toStdString();
        EXPECT_TRUE(QFileInfo(top.filePath(made)).isDir()) << c.made;
    }

    // Fetches and uploads take the same road.
    g_Brand.PubSubServerRoot = QStringLiteral("/srv/x");
    const StoreResult got = RemoteGetFile(QStringLiteral("/"), QStringLiteral("SqContent.ini"),
                                          local.filePath("SqContent.ini"));
    ASSERT_TRUE(got.ok) << got.error.toStdString();
    QFile fetched(local.filePath("SqContent.ini"));
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), QByteArray("top"));
    WriteLocal(local.filePath("up.wkf"), "up");
    const StoreResult put = RemotePutFile(QStringLiteral("/PubSub/FromTop"), local.filePath("up.wkf"),
                                          QStringLiteral("alice~up.wkf"));
    EXPECT_TRUE(put.ok) << put.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(top.filePath("srv/x/PubSub/FromTop/alice~up.wkf")));

    g_Brand.PubSubServerRoot.clear();
    g_Brand.PubSubServer.clear();
    g_Brand.PubSubServerUser.clear();
    g_Brand.PubSubServerPassword.clear();
    GetStoreOptions() = kept;
}
