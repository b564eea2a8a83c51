#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QObject;
class CBaseDoc;
struct RecordSectionKinds;

// The workspace file (*.wkf): "[Workspace]", "FileVersion=1.00", one section per open document
// in template order, then the "[AppInfo]" block. Each document writes and reads its own section;
// this module writes the header, walks the documents and, on reading, hands each section to the
// template whose opening line it is.

// The kinds of section a workspace holds, as every reader of its sections frames them: the
// window kinds of the templates, the information block, plug-in windows and kept text always
// open a section; a cut section reads on past the blocks its kind registered as its own.
const RecordSectionKinds& WorkspaceSectionKinds();

// What a read found besides the windows it opened: sections nobody knows (skipped to the next
// known one), sections cut short by the end of the file, plug-in windows no plug-in claimed.
struct WorkspaceReadReport {
    int windowsOpened = 0;
    bool cancelled = false;
    // Everything the user is told about the read, once, as it ends.
    QStringList problems;
    // Of those, what was read but could not be kept: a window that shows only part of its
    // section, a line too long for its window. A section no window took (a plug-in window whose
    // plug-in is disabled or missing, an unknown one) and text between the windows are kept as
    // they were and written back by every save, so they are no loss.
    QStringList losses;
    // Whether a save writes back everything the file held: nothing lost, and no Cancel. A file
    // read otherwise must not be written over silently.
    bool ReadWhole() const { return losses.isEmpty() && !cancelled; }
    void Lose(const QString& line)
    {
        problems << line;
        losses << line;
    }
};

// What the first Save of a workspace that was not read whole does.
enum class DamagedSaveAnswer { SaveElsewhere, Overwrite, Cancel };

// The services the workspace code needs from the rest of the program; each may be left empty.
struct WorkspaceHooks {
    std::function<void(const QString& name)> setMainTitle;      // file name, or "" for none
    std::function<void(const QString& path)> addToRecent;
    std::function<void(const QString& name)> selectTab;
    std::function<void(QIODevice& file)> writeAppInfo;           // default: WriteAppInfo
    std::function<void(bool hold)> holdRequests;                 // the data-set manager's hold
    std::function<void()> clearPendingRequests;                  // ... and its queue
    std::function<void(const QString& title)> loadingBegin;      // the loading window
    std::function<bool()> loadingPumpAndCancelled;               // pumps; true once cancelled
    std::function<void()> loadingEnd;
    std::function<void(const QString& text)> loadingItem;        // its second line
    std::function<void(const QString& text)> loadingDetail;      // its third line
    // A display plug-in that claims a "[Plugin]" block (file positioned after its opening line);
    // empty when none. The claimed path becomes the pending display plug-in.
    std::function<QString(QIODevice& file)> findDisplayPluginForBlock;
    std::function<void(const QString& pluginPath)> setPendingDisplayPlugin;
    // Published workspaces ("KESTRUN:" names) on the remote store.
    std::function<QString()> accountName;                        // default: the data-service account
    std::function<QString(const QString& name)> remoteOwner;
    std::function<bool(const QString& local, const QString& folder, const QString& name)> remotePut;
    // Fetches a published workspace to a local file, under a progress window whose Cancel stops
    // it; false when it did not come (a failure is told to the user, a Cancel is not).
    std::function<bool(const QString& folder, const QString& name, const QString& local)> fetchPublished;
    std::function<void(const QString& path)> loadToc;            // table of contents of a path
    std::function<void()> resetToc;                              // no table: a new workspace
    // Shows the file in the table-of-contents window when it is one ("[IndexTOC]"); true then.
    std::function<bool(const QString& path)> showTocFile;
    // The user is told about problems of a read or a failed save.
    std::function<void(const QString& title, const QStringList& lines)> reportProblems;
    // The close question: 6 yes, 7 no, 2 cancel; dontAskAgain when the box was ticked.
    std::function<int(bool* dontAskAgain)> askSaveQuestion;
    // Save As from the close question; false when the user cancelled.
    std::function<bool()> saveWorkspaceAs;
    // The question before a workspace that was not read whole is written over (the path given).
    std::function<DamagedSaveAnswer(const QString& path)> askDamagedSave;
};
WorkspaceHooks& GetWorkspaceHooks();

// Shows the text as the loading window's second line while a workspace is being read; nothing
// otherwise.
void SetLoadingWorkspaceItem(const QString& text);
// The same for its third line, the detail (the symbol a sheet is reading).
void SetLoadingWorkspaceDetail(const QString& text);

inline constexpr int kIdYes = 6, kIdNo = 7, kIdCancel = 2;

// The current workspace path (empty until one is opened or saved). Setting it sets the main
// title to its name (WorkspaceTitleName): the title always names the file Save writes.
QString CurrentWorkspacePath();
void SetCurrentWorkspacePath(const QString& path);
// True while the current workspace file was not read whole (something read could not be kept,
// or a Cancel): auto-save leaves it alone and the first Save asks before writing over it, naming
// what would be lost (CurrentWorkspaceLosses).
bool IsCurrentWorkspaceDamaged();
QStringList CurrentWorkspaceLosses();
bool IsKestrunName(const QString& path);

// Writes every open document; false (with the reason told to the user) when the file could not
// be written, so the caller keeps the workspace modified. The file is written to a temporary
// name and renamed over the old one only when complete.
bool WriteWorkspace(const QString& path, bool updateNames);
// True when the reading loop ended (end of sections or cancel), false when the file is no
// workspace or an error ended the read.
bool ReadWorkspace(const QString& path, bool addToRecent, const QString& displayName = {},
                   WorkspaceReadReport* report = nullptr);
// Opens the one window of a file that holds a single section (a window sent through a room), by
// the rule a workspace's window opens by. What the user is to hear of it (why it was not opened,
// that it arrived damaged) goes into words when given, else it is told as a read's problems are.
bool ReadSingleSection(const QString& path, QStringList* words = nullptr);
bool AutoSaveWorkspace();
bool IsWorkspaceFile(const QString& path);
void SelectWorkspaceTab(const QString& name);
// The lines of the "[AppInfo]" block of the workspace last read or written (Workspace Info).
QStringList WorkspaceInfoLines();
bool IsWorkspaceEmpty();
bool IsWorkspaceModified();
void ClearModifiedFlags();
// The close question's text, asked by whichever box the program shows.
QString WorkspaceChangedQuestion();
int AskSaveWorkspace();
bool GetAutoSavePermission();
void SetAutoSavePermission(bool allowed);

// Closes every document (an explorer document that keeps itself open stays). A closed document
// is deleted once control is back in the event loop.
void CloseAllWindows(bool endSession = false);
// Closes every document and ends it at once, with everything it holds (plug-in windows and their
// room registrations, cells, timers), so that nothing of the old windows lives on into what
// comes next: the services' shut-down, or the next workspace's read. Only where no window's own
// code is running: a window's handler that opens a workspace queues the open
// (QueueWorkspaceOpen).
void EndAllWindows();
// Runs open once control is back in the event loop, unless context has gone by then: a window
// opens a workspace from its own handler this way, since the open ends that window. Whether the
// open adds to the open windows is taken now, from the click or key that chose the workspace,
// and the open runs with that answer whatever is held by the time it runs.
void QueueWorkspaceOpen(QObject* context, std::function<void()> open);
// Ctrl held while a workspace is chosen adds its windows to the open ones instead of replacing
// them. The Ctrl of a command's own keyboard shortcut (Ctrl+O, Ctrl+Page Down on the workspace
// tabs) is not that gesture: a command run from its shortcut runs inside a ShortcutCommandScope.
// Inside an open queued by QueueWorkspaceOpen: the answer taken when it was queued.
bool AddToOpenWindowsGesture();
class ShortcutCommandScope {
public:
    ShortcutCommandScope();
    ~ShortcutCommandScope();
    ShortcutCommandScope(const ShortcutCommandScope&) = delete;
    ShortcutCommandScope& operator=(const ShortcutCommandScope&) = delete;
};
// A file that is no workspace is told to the user (true); it must not be opened or become the
// current workspace. shownAs: the name the user knows the file by, when path is a copy of it.
bool RefuseNonWorkspaceFile(const QString& path, const QString& shownAs = QString());
// Opens path once the close question is answered: a file that is no workspace is refused and
// nothing changes; otherwise the open windows close (unless add), path becomes current and is
// read. A read that fails leaves no current workspace.
bool OpenWorkspaceAnswered(const QString& path, bool add);
bool OpenFileAsWorkspace(const QString& path, bool noQuestion);
bool OpenWorkspaceFile(const QString& path);
// A published workspace of the remote store (a content-menu item, a link tile), opened as every
// workspace is once it has been fetched: the close question, the open windows closed, its
// "KESTRUN:" name current so that Save writes back to it. A fetch that fails or is cancelled
// changes nothing.
bool OpenPublishedWorkspace(const QString& folder, const QString& name);
bool OpenWorkspaceTab(const QString& path);
// Save: Save As when there is no current path, else write with name updates; a file that was
// not read whole is written over only once the user says so.
bool SaveWorkspace();
// Save As to a path already chosen: the path becomes current only once the file is written.
bool SaveWorkspaceTo(const QString& path);

// The places a workspace is opened from. Every one goes through OpenWorkspaceFrom, which alone
// decides whether the file becomes the current workspace and whether auto-save may write to it,
// and what a table of contents chosen there does: a published one ("KESTRUN:" name) is shown in
// the table-of-contents window from every entry but start-up, and leaves the workspace as it is.
enum class WorkspaceEntry {
    OpenDialog,    // File > Open Workspace: the close question was put before the dialog
    RecentList,    // the recent-workspace list, and links and explorers naming a workspace
    TabStrip,      // the workspace tabs: the current workspace's own tab does nothing
    CommandLine,   // a file handed to the program; a table of contents opens as such
    Startup,       // the workspace read at start-up (command line, first start, auto-load)
};
// noQuestion: the close question was answered already (or must not be put).
bool OpenWorkspaceFrom(WorkspaceEntry entry, const QString& path, bool noQuestion = false);

// The name the main title and the loading window give a workspace: the file-name part of its
// path, extension included ("a/b/Day.wkf" gives "Day.wkf"), so the title names the very file
// Save writes.
QString WorkspaceTitleName(const QString& path);
// The name a workspace tab shows: the title's name less only the workspace extension (".wkf",
// ".lo"): "a/b/Day.wkf" gives "Day", "my.day.wkf" "my.day", "my.day" "my.day".
QString WorkspaceDisplayName(const QString& path);
