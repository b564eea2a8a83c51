#pragma once
// The remote file store: the shared folders of the publish/subscribe server, reached over FTP
// (FTPS whenever the server offers it). Every operation opens its own connection, does one thing
// and closes it again, so the functions may be called from any thread; none of them shows a
// window: each returns what happened and the caller on the GUI thread tells the user.
//
// The server, account and root folder come from the brand settings (PubSubServer,
// PubSubServerUser, PubSubServerPassword, PubSubServerRoot). A port written in the server address
// is honoured. A root written from the server's top ("/srv/x") is reached from there; other paths
// are taken from the account's login folder.

#include "util/bare_name.h"

#include <QString>
#include <atomic>
#include <vector>

struct RemoteFolderEntry {
    QString shownName;    // the server name without a leading "$"
    QString serverName;   // as it stands on the server
    int marked = 0;       // 1 when the server name is longer than "$" and begins with it
    bool listed = false;  // children were asked of the server
    std::vector<RemoteFolderEntry> children;
};

struct RemoteFileEntry {
    QString name;    // the full remote name, owner~title
    QString owner;   // before the first "~", trimmed (the whole name without one)
    QString title;   // after the first "~" (empty without one)
    QString date;    // last write, local time, "Y/MM/DD hh:mm:ss"
};

// Bit 1: the folder holds "NoCreate.inf"; bit 2: it holds "NoSave.inf".
enum FolderFlags : int { kFolderNoCreate = 1, kFolderNoSave = 2 };

// What an operation gave: ok, or the reason in words the user can read.
struct StoreResult {
    bool ok = false;
    bool off = false;     // no store server configured: nothing was tried (the user who asked is told;
                          // the content download at start-up keeps quiet)
    QString error;
    explicit operator bool() const { return ok; }
    static StoreResult Success() { return {true, false, {}}; }
    static StoreResult Failure(const QString& text) { return {false, false, text}; }
};

// How the store connects besides the brand's server and account. Read from "Brand.ini" section
// "PubSub" when the store is first used; ReadStoreOptions reads it again; tests set it directly.
struct StoreOptions {
    // The account used when the brand names no complete one; a shipped setting the administrator
    // changes, never a password in the code.
    QString fallbackUser;
    QString fallbackPassword;
    // Plain FTP is used only when this is set; otherwise the session must be TLS-protected.
    bool allowPlainFtp = false;
    // Extra certificate authorities to trust (a file of PEM certificates); empty: the system's.
    QString caFile;
    int connectTimeoutSeconds = 15;
    // A transfer slower than 1 byte/s for this long is given up.
    int stallTimeoutSeconds = 30;
};
StoreOptions& GetStoreOptions();
void ReadStoreOptions();

// The failure text of a store address that is no FTP URL, even with "ftp://" in front.
QString InvalidStoreAddressText();

// The process-wide FTP library state; every store operation opens it when it is not open yet.
void OpenInternetSession();
void CloseInternetSession();
bool IsInternetSessionOpen();

// The server path of a store folder below the brand's root.
QString RemoteFullPath(const QString& folder);

// Each takes an optional cancel flag: when it is raised the transfer stops at once and the
// operation fails with "Cancelled.".
using CancelFlag = const std::atomic<bool>*;

StoreResult RemoteListFolders(const QString& folder, std::vector<RemoteFolderEntry>& list,
                              CancelFlag cancel = nullptr);
StoreResult RemoteListFiles(const QString& folder, std::vector<RemoteFileEntry>& list, int& flags,
                            CancelFlag cancel = nullptr);
StoreResult RemoteGetFile(const QString& folder, const QString& name, const QString& localPath,
                          CancelFlag cancel = nullptr);
StoreResult RemotePutFile(const QString& folder, const QString& localPath, const QString& name,
                          CancelFlag cancel = nullptr);
StoreResult RemoteMakeFolder(const QString& folder, const QString& name, CancelFlag cancel = nullptr);
StoreResult RemoteRemoveFile(const QString& folder, const QString& name, CancelFlag cancel = nullptr);
// Uploads to another server and account (the user's own publishing server); the folder is taken
// from the server's top, not the brand's root.
StoreResult RemotePutFileAs(const QString& folder, const QString& localPath, const QString& name,
                            const QString& server, const QString& user, const QString& password,
                            CancelFlag cancel = nullptr);

// Splits a listed file name into owner and title.
RemoteFileEntry MakeRemoteFileEntry(const QString& name, const QString& date);
// A folder entry for a listed name (the "$" marking).
RemoteFolderEntry MakeRemoteFolderEntry(const QString& name);
