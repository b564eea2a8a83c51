#include "host/content_download.h"

#include "util/app_preferences.h"
#include "util/content_menu.h"
#include "util/debug_log.h"
#include "util/private_profile.h"
#include "util/worker_thread.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

constexpr int kStopWaitMs = 5000;

// What one run of the download finds. A run works on its own copy, so that one left behind at
// shut-down (a step that does not watch the stop flag) never writes what the program reads or a
// later run fills; its findings are handed over only if it was not stopped.
struct DownloadRun {
    ContentDownloadSetup setup;
    QString groupFolder;
    std::vector<RemoteFolderEntry> publicList, userList, lessonList;
    QStringList problems;
    std::atomic<bool> stop{false};
};

struct DownloadState {
    ContentDownloadSetup setup;
    QString groupFolder;
    std::vector<RemoteFolderEntry> publicList, userList, groupList, lessonList;
    QStringList problems;
    std::shared_ptr<DownloadRun> run;
    std::unique_ptr<WorkerThread> thread;
    std::mutex handOver;   // a run's findings against a stop that clears them
};

DownloadState& State()
{
    static DownloadState state;
    return state;
}

void Note(DownloadRun& run, const StoreResult& r)
{
    if (!r && !r.off && !run.problems.contains(r.error)) {
        run.problems << r.error;
        DebugLog("Kestrun: %s\n", r.error.toUtf8().constData());
    }
}

unsigned DownloadSteps(DownloadRun& run);

unsigned ContentDownloadThread(const std::shared_ptr<DownloadRun>& run)
{
    const unsigned code = DownloadSteps(*run);
    DownloadState& s = State();
    {
        const std::lock_guard<std::mutex> lock(s.handOver);
        if (run->stop)
            return code;
        s.publicList = std::move(run->publicList);
        s.userList = std::move(run->userList);
        s.lessonList = std::move(run->lessonList);
        s.problems = run->problems;
    }
    if (run->setup.finished)
        run->setup.finished(run->problems);
    return code;
}

unsigned DownloadSteps(DownloadRun& run)
{
    const std::atomic<bool>* stop = &run.stop;
    OpenInternetSession();
    if (*stop)
        return 0;

    const QString contentPath = QDir(run.setup.programFolder).filePath(QStringLiteral("SqContent.ini"));
    QFile::remove(contentPath);
    const StoreResult got = RemoteGetFile(QStringLiteral("/"), QStringLiteral("SqContent.ini"), contentPath, stop);
    Note(run, got);
    QStringList names, addresses;
    ReadContentIndex(contentPath, &names, &addresses);
    if (run.setup.contentReady)
        run.setup.contentReady(names, addresses, !got);
    if (*stop)
        return 0;

    // A failed fetch leaves the previous copy: the store writes the local file only when complete.
    Note(run, RemoteGetFile(QStringLiteral("/"), QStringLiteral("SqEasyAlerts.inf"),
                          QDir(run.setup.programFolder).filePath(QStringLiteral("SqEasyAlerts.inf")), stop));
    if (*stop)
        return 0;

    // The user's own folders exist already after the first start: a refusal is normal then.
    if (const QString user = ContentUserName(); IsBareRemoteName(user))
        RemoteMakeFolder(QStringLiteral("/MyPubSub"), user, stop);
    if (*stop)
        return 0;
    if (!run.groupFolder.isEmpty())
        RemoteMakeFolder(QStringLiteral("/GroupPubSub"), run.setup.groupName, stop);
    if (*stop)
        return 0;
    Note(run, RemoteListFolders(QStringLiteral("/PubSub"), run.publicList, stop));
    if (*stop)
        return 0;
    Note(run, RemoteListFolders(QStringLiteral("/Lessons"), run.lessonList, stop));
    if (*stop)
        return 0;
    if (run.setup.showMySharewellUsers)
        Note(run, RemoteListFolders(QStringLiteral("/MyPubSub"), run.userList, stop));
    return 0;
}

} // namespace

void ReadContentIndex(const QString& path, QStringList* names, QStringList* addresses)
{
    for (const QString& value : ReadContentIndexSection(path, QStringLiteral("Content"))) {
        if (value.isEmpty())
            continue;
        const int comma = value.indexOf(QLatin1Char(','));
        *names << (comma < 0 ? value : value.left(comma)).trimmed();
        *addresses << (comma < 0 ? QString() : value.mid(comma + 1).trimmed());
    }
}

bool StartKestrunContentDownload(const ContentDownloadSetup& setup)
{
    DownloadState& s = State();
    StopKestrunContentDownload();
    s.setup = setup;
    s.problems.clear();
    s.groupFolder = setup.groupName.isEmpty() ? QString() : QStringLiteral("/GroupPubSub/") + setup.groupName;
    auto run = std::make_shared<DownloadRun>();
    run->setup = setup;
    run->groupFolder = s.groupFolder;
    s.run = run;
    s.thread = std::make_unique<WorkerThread>([run](void*) { return ContentDownloadThread(run); }, nullptr);
    if (!s.thread->Start()) {
        s.thread.reset();
        return false;
    }
    return true;
}

void StopKestrunContentDownload()
{
    DownloadState& s = State();
    if (s.run)
        s.run->stop = true;
    // Every transfer watches the stop flag, but a step outside the store (the content hand-over,
    // a name look-up) may not: shut-down waits for it only so long.
    JoinWithin(s.thread.release(), std::chrono::milliseconds(kStopWaitMs), "Kestrun: the content download");
    {
        const std::lock_guard<std::mutex> lock(s.handOver);
        s.publicList.clear();
        s.userList.clear();
        s.groupList.clear();
        s.lessonList.clear();
    }
    CloseInternetSession();
}

bool IsContentDownloadDone() { return IsThreadDone(State().thread.get()); }
QString MyFolder() { return MyPubSubFolder(); }
QString GroupFolder() { return State().groupFolder; }
QString ContentUserName() { return DataServiceAccountName(); }
QString ContentGroupName() { return State().setup.groupName; }
bool ShowMySharewellUsers() { return State().setup.showMySharewellUsers; }
std::vector<RemoteFolderEntry>& PublicFolderList() { return State().publicList; }
std::vector<RemoteFolderEntry>& UserFolderList() { return State().userList; }
std::vector<RemoteFolderEntry>& GroupFolderList() { return State().groupList; }
std::vector<RemoteFolderEntry>& LessonFolderList() { return State().lessonList; }
QStringList ContentDownloadProblems() { return IsContentDownloadDone() ? State().problems : QStringList(); }

QStringList ContentDownloadProblemsToTell(const QStringList& problems)
{
    QStringList told;
    for (const QString& problem : problems)
        if (problem == InvalidStoreAddressText())
            told << problem;
    return told;
}
