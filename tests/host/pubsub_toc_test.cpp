// Publish/subscribe names, the table of contents, and the content download against a real
// FTP(S) server on 127.0.0.1.
#include "host/content_download.h"
#include "host/index_toc.h"
#include "host/pubsub_names.h"
#include "util/app_preferences.h"
#include "util/debug_log.h"
#include "util/text_record.h"
#include "tests/host/ftp_store_peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

namespace {

void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QStringList Files(const CIndexToc& toc)
{
    QStringList out;
    for (const auto& item : toc.Items())
        out << item.file + QLatin1Char('|') + item.description;
    return out;
}

} // namespace

TEST(PubSubNames, PathsOwnersAndDisplayNames)
{
    EXPECT_EQ(MakeKestrunPath(QStringLiteral("/PubSub/A"), QStringLiteral("x~y.wkf")), QStringLiteral("Kestrun:/PubSub/A/x~y.wkf"));
    EXPECT_EQ(MakeKestrunPath(QStringLiteral("/PubSub/"), QStringLiteral("n")), QStringLiteral("Kestrun:/PubSub/n"));
    struct { const char* path; const char* display; const char* owner; } cases[] = {
        {"/home/me/Day.wkf", "Day.wkf", "Day.wkf"},
        {"Kestrun:/PubSub/ ann ~Day~2.wkf", "Day~2.wkf", "ann"},
        {"C:\\ws\\bob~Night.wkf", "Night.wkf", "bob"},
        {"plain", "plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetRemoteDisplayName(QString::fromLatin1(c.path)), QString::fromLatin1(c.display)) << c.path;
        EXPECT_EQ(GetRemoteOwner(QString::fromLatin1(c.path)), QString::fromLatin1(c.owner)) << c.path;
    }
    EXPECT_EQ(MakeRemoteFileName(QStringLiteral("me"), QStringLiteral("/tmp/Day.wkf")), QStringLiteral("me~Day.wkf"));
    EXPECT_EQ(MakeRemoteFileName(QStringLiteral("me"), QStringLiteral("ann~Day.wkf")), QStringLiteral("me~Day.wkf"));
    EXPECT_EQ(MakeRemoteFileName(QStringLiteral("me"), QStringLiteral("a/b\\Day.wkf")), QStringLiteral("me~Day.wkf"));
    for (const char* bad : {"", "   ", "a~b", "cost$"})
        EXPECT_FALSE(IsValidPublishingName(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(IsValidPublishingName(QStringLiteral(" Day 1 ")));
}

TEST(IndexToc, ReadsItsFormatAndSkipsWhatItMustNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Index.TOC"));
    WriteText(path, "[IndexTOC]\r\nVersion=9\r\nItem=a.wkf,x, y\nitem=skip.wkf,no\nItem=b.wkf\n"
                    "Item=../evil.wkf,no\nItem=sub/c.wkf,no\nItem=A.WKF,again\n\nItem=after.wkf,no\n");
    CIndexToc toc;
    toc.ReadFile(path);
    EXPECT_EQ(Files(toc), (QStringList{QStringLiteral("a.wkf|x, y"), QStringLiteral("b.wkf|"), QStringLiteral("A.WKF|again")}));
    EXPECT_TRUE(IsIndexTocFile(path));
    WriteText(path, "[IndexToc]\nVersion=1.0\nItem=a.wkf,x\n");
    EXPECT_FALSE(IsIndexTocFile(path));
    CIndexToc other;
    other.ReadFile(path);
    EXPECT_TRUE(other.Items().empty());
}

TEST(IndexToc, NamesWithDotsInsideStayInTheTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Index.TOC"));
    WriteText(path, "[IndexTOC]\r\nVersion=1.0\r\nItem=A.wkf\r\nItem=B.wkf\r\nItem=C.wkf\r\nItem=E..1.wkf\r\n"
                    "Item=..,no\r\nItem=.,no\r\nItem=a/..,no\r\nItem=..\\x,no\r\nItem=A.wkf\r\n");
    CIndexToc toc;
    toc.ReadFile(path);
    EXPECT_EQ(Files(toc), (QStringList{QStringLiteral("A.wkf|"), QStringLiteral("B.wkf|"), QStringLiteral("C.wkf|"),
                                       QStringLiteral("E..1.wkf|"), QStringLiteral("A.wkf|")}));
}

TEST(IndexToc, WrittenItemsReadBackAsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Index.TOC"));
    // A description read with a stray CR before its line end, and one given a line break.
    WriteText(path, "[IndexTOC]\nVersion=1.0\nItem=a.wkf,first\r\r\n");
    CIndexToc toc;
    toc.ReadFile(path);
    toc.Append(QStringLiteral("b.wkf"), QStringLiteral("two\nItem=c.wkf,lines"));
    ASSERT_TRUE(toc.WriteFile(path));
    CIndexToc again;
    again.ReadFile(path);
    // Every carriage return is dropped on reading, and the one line writer takes the line breaks
    // out of a value, as in every record file.
    EXPECT_EQ(Files(again), (QStringList{QStringLiteral("a.wkf|first"), QStringLiteral("b.wkf|twoItem=c.wkf,lines")}));
}

// A line over the reader's bound reads as its first part, the items after it are read, and the
// log names the file and the line, as for every record file.
TEST(IndexToc, ALineOverTheBoundIsCutAndTold)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Index.TOC"));
    const QByteArray head = "Item=a.wkf,";
    WriteText(path, "[IndexTOC]\nVersion=1.0\n" + head + QByteArray(int(2 * kMaxRecordLineBytes), 'x')
                        + "\nItem=b.wkf,after\n");
    CIndexToc toc;
    toc.ReadFile(path);
    ASSERT_EQ(toc.Items().size(), 2u);
    EXPECT_EQ(toc.Items()[0].description.size(), kMaxRecordLineBytes - head.size());
    EXPECT_EQ(toc.Items()[1].file, QStringLiteral("b.wkf"));
    QFile log(QString::fromStdString(DebugLogPath()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Index.TOC\", line 3 is longer than 1 MiB"));
}

TEST(IndexToc, NavigatesWithoutWrapping)
{
    CIndexToc toc;
    for (const char* f : {"A.wkf", "B.wkf", "C.wkf", "b.wkf"})
        toc.Append(QString::fromLatin1(f), {});
    EXPECT_EQ(toc.GetNext(QStringLiteral("c.WKF")), QStringLiteral("b.wkf"));
    EXPECT_EQ(toc.GetPrevious(QStringLiteral("a.wkf")), QStringLiteral("A.wkf"));
    EXPECT_EQ(toc.GetNext(QStringLiteral("b.wkf")), QStringLiteral("C.wkf"));   // first match
    EXPECT_EQ(toc.GetNext(QStringLiteral("b.wkf")), QStringLiteral("C.wkf"));
    EXPECT_TRUE(toc.GetNext(QStringLiteral("zz.wkf")).isEmpty());
    // An unlisted workspace is at neither end, so its tiles are not greyed (the link finds no item).
    EXPECT_TRUE(toc.HasNext(QStringLiteral("zz.wkf")));
    EXPECT_TRUE(toc.HasPrevious(QStringLiteral("zz.wkf")));
    EXPECT_FALSE(toc.HasPrevious(QStringLiteral("a.wkf")));
    EXPECT_TRUE(toc.HasNext(QStringLiteral("a.wkf")));
    EXPECT_TRUE(toc.IsFirst(QStringLiteral("a.WKF")));
    EXPECT_TRUE(toc.IsLast(QStringLiteral("B.wkf")));
    CIndexToc empty;
    EXPECT_FALSE(empty.HasItems());
    EXPECT_FALSE(empty.HasNext(QStringLiteral("a")));
    EXPECT_FALSE(empty.HasPrevious(QStringLiteral("a")));
    EXPECT_TRUE(empty.GetFirst().isEmpty());
    EXPECT_TRUE(empty.GetPrevious(QStringLiteral("a")).isEmpty());
}

// A folder's table is read once: another workspace of the same folder, in any case of ASCII
// letters, keeps the table as it stands while its file is unchanged. A table file written,
// made or removed since is read again, as is any after ClearFolder.
TEST(IndexToc, LoadReadsAFolderOnceUntilItsFileChangesOrItIsCleared)
{
    QTemporaryDir dir;
    const QString toc = dir.filePath(QStringLiteral("Index.TOC"));
    const QString sameFolderOtherCase = dir.path().toUpper() == dir.path() ? dir.filePath(QStringLiteral("y.wkf"))
                                                                          : dir.path().toUpper() + QStringLiteral("/y.wkf");
    CIndexToc t;
    t.Append(QStringLiteral("one.wkf"), QStringLiteral("d,1"));
    ASSERT_TRUE(t.WriteFile(toc));
    CIndexToc loaded;
    loaded.Load(dir.filePath(QStringLiteral("x.wkf")));
    EXPECT_EQ(Files(loaded), QStringList{QStringLiteral("one.wkf|d,1")});
    loaded.Append(QStringLiteral("kept.wkf"), {});   // what a read again would drop
    loaded.Load(sameFolderOtherCase);
    EXPECT_EQ(loaded.Items().size(), 2u);   // same folder in another case, same file: not read again

    t.Append(QStringLiteral("two.wkf"), {});
    ASSERT_TRUE(t.WriteFile(toc));
    loaded.Load(dir.filePath(QStringLiteral("y.wkf")));
    EXPECT_EQ(Files(loaded), (QStringList{QStringLiteral("one.wkf|d,1"), QStringLiteral("two.wkf|")}));

    ASSERT_TRUE(QFile::remove(toc));
    loaded.Load(dir.filePath(QStringLiteral("x.wkf")));
    EXPECT_TRUE(loaded.Items().empty());
    EXPECT_EQ(loaded.Folder(), dir.path());

    ASSERT_TRUE(t.WriteFile(toc));
    loaded.Load(dir.filePath(QStringLiteral("x.wkf")));
    EXPECT_EQ(loaded.Items().size(), 2u);

    loaded.Append(QStringLiteral("kept.wkf"), {});
    loaded.ClearFolder();
    loaded.Load(dir.filePath(QStringLiteral("y.wkf")));
    EXPECT_EQ(loaded.Items().size(), 2u);
}

// Names are the same when their bytes are, but for the case of ASCII letters: other letters of
// another case are other names (for the table's files and for its folder).
TEST(IndexToc, NamesFoldOnlyAsciiLetters)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Lesson1.wkf", "LESSON1.WKF", true},
        {"lesson1.wkf", "lesson1.wkf", true},
        {"\xc3\xa9t\xc3\xa9.wkf", "\xc3\x89T\xc3\x89.wkf", false},   // été / ÉTÉ
        {"\xc3\xa9t\xc3\xa9.wkf", "\xc3\xa9T\xc3\xa9.wkf", true},     // été / éTé
        {"stra\xc3\x9f" "e.wkf", "STRASSE.WKF", false},
        {"a.wkf", "a.wkf ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(SameIndexTocName(a, b), c.same);
        CIndexToc toc;
        toc.Append(QStringLiteral("first.wkf"), {});
        toc.Append(a, {});
        toc.Append(QStringLiteral("last.wkf"), {});
        EXPECT_EQ(toc.GetNext(b), c.same ? QStringLiteral("last.wkf") : QString());
        EXPECT_EQ(toc.GetPrevious(b), c.same ? QStringLiteral("first.wkf") : QString());
        CIndexToc ends;
        ends.Append(a, {});
        EXPECT_EQ(ends.IsFirst(b), c.same);
        EXPECT_EQ(ends.IsLast(b), c.same);
    }
    // A folder named in other non-ASCII letters is another folder: its table is read.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("\u00e9t\u00e9")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("\u00c9T\u00c9")));
    WriteText(dir.filePath(QStringLiteral("\u00e9t\u00e9/Index.TOC")), "[IndexTOC]\nVersion=1.0\nItem=a.wkf,\n");
    WriteText(dir.filePath(QStringLiteral("\u00c9T\u00c9/Index.TOC")), "[IndexTOC]\nVersion=1.0\nItem=b.wkf,\n");
    CIndexToc loaded;
    loaded.Load(dir.filePath(QStringLiteral("\u00e9t\u00e9/x.wkf")));
    loaded.Load(dir.filePath(QStringLiteral("\u00c9T\u00c9/x.wkf")));
    EXPECT_EQ(Files(loaded), QStringList{QStringLiteral("b.wkf|")});
}

TEST(IndexToc, RemoteLoadAsksForTheOwnersToc)
{
    QString askedFolder, askedName;
    CIndexToc::SetRemoteFetch([&](const QString& folder, const QString& name, const QString& local) {
        askedFolder = folder;
        askedName = name;
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("[IndexTOC]\nVersion=1.0\nItem=L1.wkf,first\n");
        return true;
    });
    CIndexToc toc;
    toc.Load(QStringLiteral("KESTRUN:/Lessons/Intro/ann~L1.wkf"));
    EXPECT_EQ(askedFolder, QStringLiteral("/Lessons/Intro"));
    EXPECT_EQ(askedName, QStringLiteral("ann~Index.TOC"));
    EXPECT_EQ(Files(toc), QStringList{QStringLiteral("L1.wkf|first")});
    CIndexToc::SetRemoteFetch({});
}

TEST(ContentDownload, ContentIndexSkipsEmptyEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SqContent.ini"));
    WriteText(path, "[Content]\nCount=3\nContent1= News , https://example.com/n \nContent2=\nContent3=Bare\n");
    QStringList names, addresses;
    ReadContentIndex(path, &names, &addresses);
    EXPECT_EQ(names, (QStringList{QStringLiteral("News"), QStringLiteral("Bare")}));
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("https://example.com/n"), QString()}));
}

TEST(ContentDownload, FetchesContentMakesFoldersAndListsThem)
{
    tq::test::FtpStorePeer peer;
    ASSERT_TRUE(peer.Start({{QStringLiteral("portal"), QStringLiteral("marbleton")}}));
    peer.Put(QStringLiteral("SqContent.ini"), "[Content]\nCount=1\nContent1=Help,https://example.com/h\n");
    peer.Put(QStringLiteral("SqEasyAlerts.inf"), "alerts");
    peer.MakeFolder(QStringLiteral("PubSub/Charts"));
    peer.MakeFolder(QStringLiteral("Lessons/$Intro"));
    peer.MakeFolder(QStringLiteral("MyPubSub/other"));
    QTemporaryDir home;
    ContentDownloadSetup setup;
    SetDataServiceAccountName(QStringLiteral("me"));
    setup.programFolder = home.path();
    std::atomic<int> ready{0};
    QStringList gotNames;
    setup.contentReady = [&](const QStringList& names, const QStringList&, bool failed) {
        gotNames = names;
        ready = failed ? 2 : 1;
    };
    ASSERT_TRUE(StartKestrunContentDownload(setup));
    ASSERT_TRUE(tq::test::waitFor([] { return IsContentDownloadDone(); }));
    EXPECT_EQ(ready.load(), 1);
    EXPECT_EQ(gotNames, QStringList{QStringLiteral("Help")});
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("SqEasyAlerts.inf"))));
    EXPECT_TRUE(QFileInfo(peer.Path(QStringLiteral("MyPubSub/me"))).isDir());
    ASSERT_EQ(PublicFolderList().size(), 1u);
    EXPECT_EQ(PublicFolderList()[0].shownName, QStringLiteral("Charts"));
    ASSERT_EQ(LessonFolderList().size(), 1u);
    EXPECT_EQ(LessonFolderList()[0].shownName, QStringLiteral("Intro"));
    EXPECT_TRUE(UserFolderList().empty());   // users' folders are listed only when permitted
    EXPECT_EQ(MyFolder(), QStringLiteral("/MyPubSub/me"));
    EXPECT_TRUE(GroupFolder().isEmpty());
    StopKestrunContentDownload();
}

TEST(ContentDownload, StopEndsAHangingDownloadAtOnce)
{
    // A server that accepts the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    g_Brand.PubSubServer = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    GetStoreOptions().stallTimeoutSeconds = 60;
    QTemporaryDir home;
    ContentDownloadSetup setup;
    SetDataServiceAccountName(QStringLiteral("me"));
    setup.programFolder = home.path();
    ASSERT_TRUE(StartKestrunContentDownload(setup));
    // The stop is noticed at once, long before the minute of the stall time-out (room for a
    // busy machine).
    QElapsedTimer timer;
    timer.start();
    StopKestrunContentDownload();
    EXPECT_LT(timer.elapsed(), 30'000);
    EXPECT_TRUE(IsContentDownloadDone());
    g_Brand.PubSubServer.clear();
}

TEST(ContentDownload, ShutDownLeavesBehindADownloadStuckOutsideTheStore)
{
    // The content index arrives; its hand-over then blocks in a call that never looks at the
    // stop flag.
    tq::test::FtpStorePeer peer;
    ASSERT_TRUE(peer.Start({{QStringLiteral("portal"), QStringLiteral("marbleton")}}));
    peer.Put(QStringLiteral("SqContent.ini"), "[Content]\nCount=1\nContent1=Help,https://example.com/h\n");
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> entered{false}, left{false};
    };
    const auto gate = std::make_shared<Gate>();
    QTemporaryDir home;
    ContentDownloadSetup setup;
    SetDataServiceAccountName(QStringLiteral("me"));
    setup.programFolder = home.path();
    setup.contentReady = [gate](const QStringList&, const QStringList&, bool) {
        gate->entered = true;
        std::unique_lock<std::mutex> hold(gate->lock);
        // The outer limit only lets a failing run end.
        gate->opened.wait_for(hold, std::chrono::seconds(90), [&] { return gate->open; });
        gate->left = true;
    };
    std::vector<std::string> traces;
    std::mutex tracesLock;
    SetDebugLogSink([&](const std::string& text) {
        const std::lock_guard<std::mutex> hold(tracesLock);
        traces.push_back(text);
    });
    ASSERT_TRUE(StartKestrunContentDownload(setup));
    ASSERT_TRUE(tq::test::waitFor([&] { return gate->entered.load(); }));
    StopKestrunContentDownload();
    // Shut-down went on while the worker was still held.
    EXPECT_FALSE(gate->left);
    EXPECT_TRUE(IsContentDownloadDone());
    {
        const std::lock_guard<std::mutex> hold(tracesLock);
        EXPECT_TRUE(std::any_of(traces.begin(), traces.end(), [](const std::string& t) {
            return t.find("left behind") != std::string::npos;
        }));
    }
    SetDebugLogSink({});
    {
        const std::lock_guard<std::mutex> hold(gate->lock);
        gate->open = true;
    }
    gate->opened.notify_all();
    EXPECT_TRUE(tq::test::waitFor([&] { return gate->left.load(); }, std::chrono::seconds(60)));
}
