#pragma once
// The publish/subscribe content download: a worker started at start-up that fetches the content
// index and the easy-alert definitions, creates the user's own folders on the server and lists the
// shared folders, so that the explorer's tree shows them without waiting on the network. Shut-down
// stops it (every transfer watches the stop flag) and waits for it a bounded time.

#include "host/remote_store.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The user's name is not part of the setup: it is the data-service account name, read where it is
// used (ContentUserName), since a log-in that succeeds only after start-up brings it late.
struct ContentDownloadSetup {
    QString groupName;
    QString programFolder;            // where "SqContent.ini" and "SqEasyAlerts.inf" are kept
    bool showMySharewellUsers = false;
    // Called on the worker thread once the content index is read (names and addresses complete);
    // the installer hands it on to the GUI thread.
    std::function<void(const QStringList& names, const QStringList& addresses, bool failed)> contentReady;
    // Called on the worker thread when a download that was not stopped ends, with what failed
    // (each text once); the installer tells the user on the GUI thread.
    std::function<void(const QStringList& problems)> finished;
};

// Starts the worker; false when it could not be started (the tree then shows empty roots).
bool StartKestrunContentDownload(const ContentDownloadSetup& setup);
void StopKestrunContentDownload();
// True when no worker runs (never started, finished or stopped): the lists may then be read.
bool IsContentDownloadDone();

QString MyFolder();      // "/MyPubSub/" + user name, of the name as it is now (MyPubSubFolder)
QString GroupFolder();   // "/GroupPubSub/" + group name, or empty without a group
QString ContentUserName();   // the data-service account name as it is now
QString ContentGroupName();
bool ShowMySharewellUsers();

// The folder lists; read only once IsContentDownloadDone(). The tree appends folders the user
// creates (GUI thread, after the worker has finished).
std::vector<RemoteFolderEntry>& PublicFolderList();
std::vector<RemoteFolderEntry>& UserFolderList();
std::vector<RemoteFolderEntry>& GroupFolderList();
std::vector<RemoteFolderEntry>& LessonFolderList();
// What failed during the download, each text once; worker-done only.
QStringList ContentDownloadProblems();
// Of those, what the user is told at start-up: the address that is no FTP URL ("Please enter a
// valid FTP URL"); a server that cannot be reached or refuses the account stays in the debug log.
QStringList ContentDownloadProblemsToTell(const QStringList& problems);

// The content index: "Count" in section "Content", then "Content1".. entries "title,address".
void ReadContentIndex(const QString& path, QStringList* names, QStringList* addresses);
