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

struct DownloadState {
    ContentDownloadSetup setup;
    QString groupFolder;
    std::vector<RemoteFolderEntry> publicList, userList, groupList, lessonList;
    QStringList problems;
    std::atomic<bool> stop{false};
    std::unique_ptr<WorkerThread> thread;
};

DownloadState& State()
{
    static DownloadState state;
    return state;
}

void Note(DownloadState& s, const StoreResult& r)
{
    if (!r && !r.off) {
        s.problems << r.error;
        DebugLog("Kestrun: %s\n", r.error.toUtf8().constData());
    }
}

unsigned ContentDownloadThread(void*)
{
    DownloadState& s = State();
    const std::atomic<bool>* stop = &s.stop;
    OpenInternetSession();
    if (s.stop)
        return 0;

    const QString contentPath = QDir(s.setup.programFolder).filePath(QStringLiteral("SqContent.ini"));
    QFile::remove(contentPath);
    const StoreResult got = RemoteGetFile(QStringLiteral("/"), QStringLiteral("SqContent.ini"), contentPath, stop);
    Note(s, got);
    QStringList names, addresses;
    ReadContentIndex(contentPath, &names, &addresses);
    if (s.setup.contentReady)
        s.setup.contentReady(names, addresses, !got);
    if (s.stop)
        return 0;

    // A failed fetch leaves the previous copy: the store writes the local file only when complete.
    Note(s, RemoteGetFile(QStringLiteral("/"), QStringLiteral("SqEasyAlerts.inf"),
                          QDir(s.setup.programFolder).filePath(QStringLiteral("SqEasyAlerts.inf")), stop));
    if (s.stop)
        return 0;

    // The user's own folders exist already after the first start: a refusal is normal then.
    if (const QString user = ContentUserName(); IsBareRemoteName(user))
        RemoteMakeFolder(QStringLiteral("/MyPubSub"), user, stop);
    if (s.stop)
        return 0;
    if (!s.groupFolder.isEmpty())
        RemoteMakeFolder(QStringLiteral("/GroupPubSub"), s.setup.groupName, stop);
    if (s.stop)
        return 0;
    Note(s, RemoteListFolders(QStringLiteral("/PubSub"), s.publicList, stop));
    if (s.stop)
        return 0;
    Note(s, RemoteListFolders(QStringLiteral("/Lessons"), s.lessonList, stop));
    if (s.stop)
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
    s.stop = false;
    s.problems.clear();
    s.groupFolder = setup.groupName.isEmpty() ? QString() : QStringLiteral("/GroupPubSub/") + setup.groupName;
    s.thread = std::make_unique<WorkerThread>(&ContentDownloadThread, nullptr);
    if (!s.thread->Start()) {
        s.thread.reset();
        return false;
    }
    return true;
}

void StopKestrunContentDownload()
{
    DownloadState& s = State();
    s.stop = true;
    if (s.thread) {
        s.thread->Wait();
        s.thread.reset();
    }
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
