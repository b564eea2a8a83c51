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

namespace {

constexpr int kStopWaitMs = 5000;

struct DownloadState {
    ContentDownloadSetup setup;
    QString groupFolder;
    std::vector<RemoteFolderEntry> publicList, userList, groupList, lessonList;
    QStringList problems;
    // Each run has a flag of its own: a run left behind at shut-down never reads a later one's.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<WorkerThread> thread;
};

DownloadState& State()
{
    static DownloadState state;
    return state;
}

void Note(DownloadState& s, const StoreResult& r)
{
    if (!r && !r.off && !s.problems.contains(r.error)) {
        s.problems << r.error;
        DebugLog("Kestrun: %s\n", r.error.toUtf8().constData());
    }
}

unsigned DownloadSteps(DownloadState& s, const std::atomic<bool>* stop);

unsigned ContentDownloadThread(void* param)
{
    DownloadState& s = State();
    const std::atomic<bool>* stop = static_cast<const std::atomic<bool>*>(param);
    const unsigned code = DownloadSteps(s, stop);
    if (!*stop && s.setup.finished)
        s.setup.finished(s.problems);
    return code;
}

unsigned DownloadSteps(DownloadState& s, const std::atomic<bool>* stop)
{
    OpenInternetSession();
    if (*stop)
        return 0;

    const QString contentPath = QDir(s.setup.programFolder).filePath(QStringLiteral("SqContent.ini"));
    QFile::remove(contentPath);
    const StoreResult got = RemoteGetFile(QStringLiteral("/"), QStringLiteral("SqContent.ini"), contentPath, stop);
    Note(s, got);
    QStringList names, addresses;
    ReadContentIndex(contentPath, &names, &addresses);
    if (s.setup.contentReady)
        s.setup.contentReady(names, addresses, !got);
    if (*stop)
        return 0;

    // A failed fetch leaves the previous copy: the store writes the local file only when complete.
    Note(s, RemoteGetFile(QStringLiteral("/"), QStringLiteral("SqEasyAlerts.inf"),
                          QDir(s.setup.programFolder).filePath(QStringLiteral("SqEasyAlerts.inf")), stop));
    if (*stop)
        return 0;

    // The user's own folders exist already after the first start: a refusal is normal then.
    if (const QString user = ContentUserName(); IsBareRemoteName(user))
        RemoteMakeFolder(QStringLiteral("/MyPubSub"), user, stop);
    if (*stop)
        return 0;
    if (!s.groupFolder.isEmpty())
        RemoteMakeFolder(QStringLiteral("/GroupPubSub"), s.setup.groupName, stop);
    if (*stop)
        return 0;
    Note(s, RemoteListFolders(QStringLiteral("/PubSub"), s.publicList, stop));
    if (*stop)
        return 0;
    Note(s, RemoteListFolders(QStringLiteral("/Lessons"), s.lessonList, stop));
    if (*stop)
        return 0;
    if (s.setup.showMySharewellUsers)
        Note(s, RemoteListFolders(QStringLiteral("/MyPubSub"), s.userList, stop));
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
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    s.stop = stop;
    s.problems.clear();
    s.groupFolder = setup.groupName.isEmpty() ? QString() : QStringLiteral("/GroupPubSub/") + setup.groupName;
    s.thread = std::make_unique<WorkerThread>([stop](void*) { return ContentDownloadThread(stop.get()); }, nullptr);
    if (!s.thread->Start()) {
        s.thread.reset();
        return false;
    }
    return true;
}

void StopKestrunContentDownload()
{
    DownloadState& s = State();
    *s.stop = true;
    // Every transfer watches the stop flag, but a step outside the store (the content hand-over,
    // a name look-up) may not: shut-down waits for it only so long.
    JoinWithin(s.thread.release(), std::chrono::milliseconds(kStopWaitMs), "Kestrun: the content download");
    s.publicList.clear();
    s.userList.clear();
    s.groupList.clear();
    s.lessonList.clear();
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
