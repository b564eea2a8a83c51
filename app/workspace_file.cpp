/*
 * Reads and writes workspace files: a "[Workspace]" line, a version line, then one section per
 * window (each document writes and reads its own), an "[AppInfo]" block and plug-in blocks, ended
 * by an empty line or the end of the file. Names that start with "KESTRUN:" are not files: saving
 * and opening them go through the WorkspaceHooks callbacks. The UI fills in those hooks; where a
 * hook is unset, a built-in default takes its place or the step is skipped. The current path, the
 * auto-save permission and the reporting flags are shared by every function here. The open paths
 * refuse a file that is not a workspace, ask to save, close the open windows and then read, in
 * that order.
 */
#include "app/workspace_file.h"

#include <QBuffer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include "app/base_doc.h"
#include "app/base_frame.h"
#include "app/busy_marker.h"
#include "app/doc_template.h"
#include "app/util/app_preferences.h"
#include "app/util/message_boxes.h"
#include "app/util/home_folder.h"
#include "app/tab_strip.h"
#include "app/util/text_record.h"

namespace {
// The workspace that SaveWorkspace and AutoSaveWorkspace write to. When it is empty there is none:
// a save goes to the save-as hook and auto-save does nothing.
QString g_currentPath;
// While this is false, AutoSaveWorkspace writes nothing. A local write that succeeds sets it to
// true, and so does a file that will not open. A read error during a cancelled load sets it to
// false.
bool g_autoSavePermission = true;
constexpr const char* kHeader = "[Workspace]";
constexpr const char* kKestrunPrefix = "KESTRUN:";

// This is a count, not a flag, so nested ShortcutCommandScope objects stack. While it is above
// zero, a held Ctrl key is not taken as the add-to-open-windows gesture.
int g_shortcutCommands = 0;   // commands running from their keyboard shortcut

bool CtrlHeld()
{
    // Keyboard modifiers can only be queried once a GUI application exists. Without one, Ctrl
    // counts as not held.
    return QGuiApplication::instance() && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
}

bool g_quietReports = false;     // an auto-save repeating a failure already told
QString g_autoSaveFailureTold;   // the workspace whose auto-save failure the user was told

// An empty list, or an auto-save repeating a failure it has already reported, shows nothing.
// Otherwise the reportProblems hook gets the lines, or a warning box shows the title and the lines
// joined.
void Report(const QString& title, const QStringList& lines)
{
    if (lines.isEmpty() || g_quietReports)
        return;
    if (auto& report = GetWorkspaceHooks().reportProblems)
        report(title, lines);
    else
        ShowMessageBox(nullptr, title + QStringLiteral(":\n") + lines.join(QLatin1Char('\n')),
                       QMessageBox::Warning, QMessageBox::Ok);
}

// Reads one line and seeks back to where it started, so the caller can choose a reader before
// anything is consumed. *atEnd is true when no line could be read.
std::string PeekLine(QIODevice& file, bool* atEnd)
{
    const qint64 pos = file.pos();
    std::string line;
    *atEnd = !TryReadRecordLine(file, line);
    file.seek(pos);
    return line;
}

bool IsPluginOpening(const std::string& line) { return line == "[Plugin]" || line == "[VqPlugin]"; }

// Skips a "[Plugin]" block no plug-in claims: to its closing line, an empty line or the end.
void SkipPluginBlock(QIODevice& file)
{
    std::string line;
    TryReadRecordLine(file, line);   // the opening line
    // The line that ends the block is consumed too, whether it is a closing tag or an empty line.
    // The next read starts after the block.
    while (TryReadRecordLine(file, line))
        if (line.empty() || line == "[/Plugin]" || line == "[/VqPlugin]")
            return;
}

// Known openings are "[AppInfo]", the two plug-in openings and any line a document template
// claims. SkipUnknownSection stops in front of them.
bool IsKnownOpening(const std::string& line)
{
    if (line == "[AppInfo]" || IsPluginOpening(line))
        return true;
    CDocManager* manager = GetDocManager();
    return manager && manager->TemplateForOpeningLine(line);
}

// Skips a section nobody knows, up to the next line that opens a known one (or an empty line,
// or the end of the file). Returns the number of lines skipped.
int SkipUnknownSection(QIODevice& file)
{
    int skipped = 0;
    std::string line;
    // The first line is always consumed, even when it is a known opening, so a call always moves
    // the file forward. Example: an unknown opening, three data lines, then "[AppInfo]" gives 4,
    // with the file left at "[AppInfo]".
    TryReadRecordLine(file, line);
    ++skipped;
    for (;;) {
        bool atEnd = false;
        const std::string next = PeekLine(file, &atEnd);
        // The loop stops in front of the next opening, leaving it for the caller's loop to read.
        // An empty line is also left unread, so ReadWorkspace's loop ends on it.
        if (atEnd || next.empty() || IsKnownOpening(next))
            return skipped;
        TryReadRecordLine(file, line);
        ++skipped;
    }
}

// The lines of the last AppInfo block read or written, which WorkspaceInfoLines returns.
QStringList& InfoLines()
{
    static QStringList lines;
    return lines;
}

void ReadAppInfoBlock(QIODevice& file)
{
    QStringList lines;
    ReadAppInfo(lines, file);
    // The list is replaced whole, so the most recent block wins.
    InfoLines() = lines;
}

void UpdateNames(const QString& path, bool addToRecent)
{
    auto& hooks = GetWorkspaceHooks();
    if (hooks.setMainTitle)
        hooks.setMainTitle(WorkspaceDisplayName(path));
    if (addToRecent) {
        SelectWorkspaceTab(path);
        if (hooks.addToRecent)
            hooks.addToRecent(path);
    }
}

// Holds requests for its whole lifetime: holdRequests(true) when made and holdRequests(false) when
// destroyed. m_held makes sure the release comes only when the hold was actually taken.
class RequestHold {
public:
    RequestHold()
    {
        if (auto& hold = GetWorkspaceHooks().holdRequests)
            hold(true), m_held = true;
    }
    ~RequestHold()
    {
        if (m_held)
            GetWorkspaceHooks().holdRequests(false);
    }
private:
    bool m_held = false;
};

// Runs the loadingBegin and loadingEnd hooks around one read, including reads that return early.
class LoadingWindow {
public:
    explicit LoadingWindow(const QString& title)
    {
        if (auto& begin = GetWorkspaceHooks().loadingBegin)
            begin(title);
    }
    ~LoadingWindow()
    {
        if (auto& end = GetWorkspaceHooks().loadingEnd)
            end();
    }
    bool PumpAndCancelled()
    {
        auto& pump = GetWorkspaceHooks().loadingPumpAndCancelled;
        // Once set, cancellation stays set. The short-circuit means the pump hook is not called
        // again after a cancel.
        m_cancelled = m_cancelled || (pump && pump());
        return m_cancelled;
    }
    bool Cancelled() const { return m_cancelled; }
private:
    bool m_cancelled = false;
};
} // namespace

// One set of hooks for the whole process. Any member left empty falls back to a default or is
// skipped by its caller.
WorkspaceHooks& GetWorkspaceHooks()
{
    static WorkspaceHooks hooks;
    return hooks;
}

void SetLoadingWorkspaceItem(const QString& text)
{
    if (auto& item = GetWorkspaceHooks().loadingItem)
        item(text);
}

QString CurrentWorkspacePath() { return g_currentPath; }
void SetCurrentWorkspacePath(const QString& path) { g_currentPath = path; }
bool GetAutoSavePermission() { return g_autoSavePermission; }
void SetAutoSavePermission(bool allowed) { g_autoSavePermission = allowed; }

bool IsKestrunName(const QString& path)
{
    // The prefix is matched case-insensitively: "kestrun:team/day" counts.
    return path.startsWith(QLatin1String(kKestrunPrefix), Qt::CaseInsensitive);
}

QString WorkspaceDisplayName(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString name = path;
    // Either slash counts as a separator. Example: "C:\\ws/Day.v2.wkf" gives "Day.v2.wkf", and the
    // last dot then gives "Day.v2". A name such as ".wkf" has its dot at 0 and is returned whole.
    const int sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (sep >= 0)
        name = name.mid(sep + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

static bool WriteLocalWorkspace(const QString& path, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failure
    // partway through leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    WriteRecordLine(file, "%s\n", kHeader);
    WriteFileVersionLine(file, "1.00");
    if (CDocManager* manager = GetDocManager())
        for (const auto& t : manager->Templates())
            for (CBaseDoc* doc : t->Documents())
                doc->Serialize(file, true);
    // The block goes through a buffer so that its lines are kept for the Workspace Info dialog.
    QBuffer info;
    info.open(QIODevice::ReadWrite);
    auto& hooks = GetWorkspaceHooks();
    if (hooks.writeAppInfo)
        hooks.writeAppInfo(info);
    else
        WriteAppInfo(info);
    // The block is written out, then rewound and read back, so the Workspace Info lines match what
    // was saved. This happens before the commit, so the lines change even if the commit fails.
    file.write(info.data());
    info.seek(0);
    ReadAppInfoBlock(info);
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

static bool IsOwnPublishedWorkspace(const QString& path)
{
    auto& hooks = GetWorkspaceHooks();
    const QString name = path.mid(int(strlen(kKestrunPrefix)));
    // With no remoteOwner hook, the owner is empty and the workspace never counts as one's own.
    // The account comparison ignores case.
    const QString owner = hooks.remoteOwner ? hooks.remoteOwner(name) : QString();
    const QString account = hooks.accountName ? hooks.accountName() : DataServiceAccountName();
    return !owner.isEmpty() && owner.compare(account, Qt::CaseInsensitive) == 0;
}

bool WriteWorkspace(const QString& path, bool updateNames)
{
    CBusyMarker busy;
    auto& hooks = GetWorkspaceHooks();
    if (IsKestrunName(path)) {
        const QString name = path.mid(int(strlen(kKestrunPrefix)));
        if (!IsOwnPublishedWorkspace(path)) {
            Report(QStringLiteral("Save Workspace"),
                   {QStringLiteral("\"%1\" was published by another user and cannot be saved "
                                   "over. Use Save Workspace As... to keep your changes.").arg(name)});
            return false;
        }
        // A published workspace is first written to "~Publish.sav" in the home folder, then sent
        // with remotePut. A missing remotePut hook counts as a failure.
        const QString local = QDir(ProgramHomeFolder()).filePath(QStringLiteral("~Publish.sav"));
        QString error;
        // Example: "team/daily" gives folder "team" and file "daily". A name without a separator
        // gives an empty folder and the whole name as the file.
        const int sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        const QString folder = sep >= 0 ? name.left(sep) : QString();
        const QString file = sep >= 0 ? name.mid(sep + 1) : name;
        if (!WriteLocalWorkspace(local, &error) || !hooks.remotePut || !hooks.remotePut(local, folder, file)) {
            Report(QStringLiteral("Save Workspace"),
                   {QStringLiteral("The published workspace \"%1\" could not be saved.%2")
                        .arg(name, error.isEmpty() ? QString() : QStringLiteral(" ") + error)});
            return false;
        }
        if (updateNames)
            UpdateNames(path, true);
        return true;
    }

    QString error;
    if (!WriteLocalWorkspace(path, &error)) {
        Report(QStringLiteral("Save Workspace"),
               {QStringLiteral("The workspace could not be written to \"%1\": %2").arg(path, error)});
        return false;
    }
    if (updateNames)
        UpdateNames(path, true);
    // Only a local save turns auto-save back on; a published save leaves the permission as it was.
    g_autoSavePermission = true;
    return true;
}

bool ReadWorkspace(const QString& path, bool addToRecent, const QString& displayName,
                   WorkspaceReadReport* reportOut)
{
    CBusyMarker busy;
    auto& hooks = GetWorkspaceHooks();
    WorkspaceReadReport report;
    // A published name updates the tab and the recent list before it opens. Its result is whatever
    // openPublished returns, and reportOut is not filled in.
    if (IsKestrunName(path)) {
        if (addToRecent) {
            SelectWorkspaceTab(path);
            if (hooks.addToRecent)
                hooks.addToRecent(path);
        }
        const QString name = path.mid(int(strlen(kKestrunPrefix)));
        const int sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        return hooks.openPublished && hooks.openPublished(sep >= 0 ? name.left(sep) : QString(),
                                                          sep >= 0 ? name.mid(sep + 1) : name);
    }

    // The loading window starts before the file is opened, so even a file that fails to open runs
    // both loading hooks.
    LoadingWindow loading(displayName.isEmpty() ? path : displayName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        g_autoSavePermission = true;
        return false;
    }
    std::string line;
    // A wrong first line returns false without any report, and the auto-save permission is left
    // alone.
    if (!TryReadRecordLine(file, line) || line != kHeader)
        return false;
    // The version line is not checked; whatever it holds is accepted.
    TryReadRecordLine(file, line);   // the version line, whatever it holds
    // Requests stay held from here until the function returns, on every return path.
    RequestHold hold;

    CDocManager* manager = GetDocManager();
    for (;;) {
        bool atEnd = false;
        const std::string opening = PeekLine(file, &atEnd);
        // Reading ends at the end of the file, at an empty line, or once the user has cancelled.
        if (atEnd || opening.empty() || loading.Cancelled())
            break;
        const qint64 before = file.pos();
        CDocTemplate* t = manager ? manager->TemplateForOpeningLine(opening) : nullptr;
        if (opening == "[AppInfo]") {
            ReadAppInfoBlock(file);
        } else if (IsPluginOpening(opening)) {
            QString plugin;
            // The hook sees the block after its opening line. The seek back to the opening line
            // then lets the display document read the whole block itself.
            if (hooks.findDisplayPluginForBlock) {
                std::string skip;
                TryReadRecordLine(file, skip);
                plugin = hooks.findDisplayPluginForBlock(file);
                file.seek(before);
            }
            if (!plugin.isEmpty() && manager) {
                if (hooks.setPendingDisplayPlugin)
                    hooks.setPendingDisplayPlugin(plugin);
                // The document reads its section from the file set here. The file is cleared
                // afterwards so that later document opens do not read from it.
                SetWorkspaceOpenFile(&file);
                if (CBaseDoc* doc = manager->Template(DocKind::Display)->OpenDocumentFile(QStringLiteral("xx")))
                    ++report.windowsOpened, (void)doc;
                SetWorkspaceOpenFile(nullptr);
            } else {
                SkipPluginBlock(file);
                report.problems << QStringLiteral("A plug-in window (%1) was skipped: no installed "
                                                  "plug-in opens it.").arg(QString::fromStdString(opening));
            }
        } else if (t) {
            SetWorkspaceOpenFile(&file);
            CBaseDoc* doc = t->OpenDocumentFile(QStringLiteral("xx"));
            SetWorkspaceOpenFile(nullptr);
            // A document that stopped reading early is closed. The message counts the windows
            // opened before it, e.g. "the 3 window(s) before it".
            if (doc && !doc->LastReadComplete()) {
                // A window read from a cut section would open half-built: it is not kept.
                report.problems << QStringLiteral("%1 \"%2\" ends early: the file is cut short there, so "
                                                  "that window was not opened; the %3 window(s) before it were.")
                                       .arg(QString::fromStdString(opening), doc->GetTitle())
                                       .arg(report.windowsOpened);
                doc->OnCloseDocument();
            } else if (doc) {
                ++report.windowsOpened;
                // Alert windows are counted as opened, but their frames are hidden.
                if (t->Kind() == DocKind::SimpleAlert) {
                    for (CBaseFrame* frame : doc->Frames())
                        frame->hide();
                }
            } else {
                // The section is read past whole, whatever the failed document had read of it.
                file.seek(before);
                SkipUnknownSection(file);
                report.problems << QStringLiteral("%1 could not be opened.").arg(QString::fromStdString(opening));
            }
        } else {
            const int skipped = SkipUnknownSection(file);
            report.problems << QStringLiteral("Unknown section %1 skipped (%2 lines).")
                                   .arg(QString::fromStdString(opening)).arg(skipped);
        }
        // Whatever a reader did, the read always moves on.
        if (file.pos() == before)
            TryReadRecordLine(file, line);
        // The pump runs after each section so a cancel can come in. The cancel itself is acted on
        // at the top of the loop.
        loading.PumpAndCancelled();
        // A device error stops the read. Windows already opened stay open, and the problems so far
        // are reported and returned. Auto-save is switched off only if the user has also
        // cancelled.
        if (file.error() != QFileDevice::NoError) {
            g_autoSavePermission = !loading.Cancelled();
            report.problems << file.errorString();
            Report(QStringLiteral("Open Workspace"), report.problems);
            if (reportOut)
                *reportOut = report;
            return false;
        }
    }
    report.cancelled = loading.Cancelled();
    if (hooks.setMainTitle)
        hooks.setMainTitle(WorkspaceDisplayName(displayName.isEmpty() ? path : displayName));
    if (addToRecent) {
        // The tab is chosen by the display name when there is one, but the recent list always gets
        // the path.
        SelectWorkspaceTab(displayName.isEmpty() ? path : displayName);
        if (hooks.addToRecent)
            hooks.addToRecent(path);
    }
    // Problems are reported even after a read that succeeds; with none, nothing is shown.
    Report(QStringLiteral("Open Workspace"), report.problems);
    if (reportOut)
        *reportOut = report;
    return true;
}

bool ReadSingleSection(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads one bare section, with no "[Workspace]" line before it, from the file's first line.
    RequestHold hold;
    bool atEnd = false;
    const std::string opening = PeekLine(file, &atEnd);
    CDocManager* manager = GetDocManager();
    CDocTemplate* t = manager ? manager->TemplateForOpeningLine(opening) : nullptr;
    // Only the known window types open; never a plug-in block from outside, which would have the
    // sender choose a library to load. The user hears of what was refused.
    if (!t || t->Kind() == DocKind::SimpleAlert || t->Kind() == DocKind::Display) {
        // The opening line is cut to 80 characters before it goes into the message.
        const QString section = QString::fromStdString(opening).left(80);
        Report(QStringLiteral("SkellanCast"),
               {IsPluginOpening(opening) || (t && t->Kind() == DocKind::Display)
                    ? QStringLiteral("A plug-in window (%1) was sent to you; plug-in windows are opened only "
                                     "from your own workspaces, so it was not opened.").arg(section)
                    : QStringLiteral("A window was sent to you that cannot be opened here (%1).").arg(section)});
        return false;
    }
    SetWorkspaceOpenFile(&file);
    CBaseDoc* doc = t->OpenDocumentFile(QStringLiteral("xx"));
    SetWorkspaceOpenFile(nullptr);
    return doc != nullptr;
}

bool AutoSaveWorkspace()
{
    // Nothing is written while the application is busy, while auto-save is not allowed, or when
    // there is no current workspace.
    if (IsAppBusy() || !g_autoSavePermission || g_currentPath.isEmpty())
        return false;
    // Another user's published workspace is never written; auto-save passes it by without a word.
    if (IsKestrunName(g_currentPath) && !IsOwnPublishedWorkspace(g_currentPath))
        return false;
    // A workspace that cannot be written is told once, not again at every auto-save.
    g_quietReports = g_autoSaveFailureTold == g_currentPath;
    // Reports stay quiet while this path repeats a failure the user has already been told about.
    // The flag is switched off straight after the write.
    const bool written = WriteWorkspace(g_currentPath, true);
    g_quietReports = false;
    if (!written) {
        // The failed path is remembered so that the next auto-save of it is silent. A success
        // clears it, so a later failure is reported again.
        g_autoSaveFailureTold = g_currentPath;
        return false;
    }
    g_autoSaveFailureTold.clear();
    ClearModifiedFlags();
    return true;
}

QStringList WorkspaceInfoLines() { return InfoLines(); }

static bool FirstLineIs(const QString& path, const char* first)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::string line;
    // A file that cannot be opened, or is empty, never matches.
    return TryReadRecordLine(file, line) && line == first;
}

bool IsWorkspaceFile(const QString& path)
{
    return IsKestrunName(path) || FirstLineIs(path, kHeader);
}

void SelectWorkspaceTab(const QString& name)
{
    if (CTabStrip* strip = GetWorkspaceTabStrip())
        strip->SelectItemByName(name);
    if (auto& select = GetWorkspaceHooks().selectTab)
        select(name);   // link-space documents bring their tab of that name forward
}

bool IsWorkspaceEmpty()
{
    // Alert windows do not count, so a workspace holding only alerts is empty.
    CDocManager* manager = GetDocManager();
    if (!manager)
        return true;
    for (const auto& t : manager->Templates())
        if (t->Kind() != DocKind::SimpleAlert && !t->Documents().isEmpty())
            return false;
    return true;
}

bool IsWorkspaceModified()
{
    // An empty workspace is never modified, even if the workspace-changed flag is set.
    if (IsWorkspaceEmpty())
        return false;
    if (IsWorkspaceChangedFlag())
        return true;
    CDocManager* manager = GetDocManager();
    // The manager is non-null here, because a null manager makes IsWorkspaceEmpty return true
    // above.
    for (CBaseDoc* doc : manager->AllDocuments())
        if (doc->IsModified())
            return true;
    return false;
}

void ClearModifiedFlags()
{
    SetWorkspaceChangedFlag(false);
    if (CDocManager* manager = GetDocManager())
        for (CBaseDoc* doc : manager->AllDocuments())
            doc->SetModifiedFlag(false);
}

bool SaveWorkspace()
{
    CBusyMarker busy;
    // With no current path, the result comes from the save-as hook; if that hook is missing, the
    // result is false.
    if (g_currentPath.isEmpty()) {
        auto& saveAs = GetWorkspaceHooks().saveWorkspaceAs;
        return saveAs && saveAs();
    }
    if (!WriteWorkspace(g_currentPath, true))
        return false;
    ClearModifiedFlags();
    return true;
}

int AskSaveWorkspace()
{
    // With confirmation turned off, the answer is No and nothing is asked.
    if (!g_AppPreferences.ConfirmWorkspaceClosing)
        return kIdNo;
    auto& hooks = GetWorkspaceHooks();
    bool dontAsk = false;
    int answer = kIdNo;
    if (hooks.askSaveQuestion) {
        answer = hooks.askSaveQuestion(&dontAsk);
    } else {
        const auto button = ShowMessageBox(nullptr, QStringLiteral("The Workspace has changed.\nDo you want to save these changes?"),
                                           QMessageBox::Question,
                                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        answer = button == QMessageBox::Yes ? kIdYes : button == QMessageBox::No ? kIdNo : kIdCancel;
    }
    // "Don't ask again" is stored whatever the answer, Cancel included.
    if (dontAsk)
        {
        g_AppPreferences.ConfirmWorkspaceClosing = 0;
        g_AppPreferences.Save();
    }
    if (answer == kIdYes) {
        SaveWorkspace();
        // If saving left anything modified (for instance, the save failed), the answer becomes
        // Cancel so the caller closes nothing.
        if (IsWorkspaceModified())
            return kIdCancel;
    }
    return answer;
}

void CloseAllWindows(bool /*endSession*/)
{
    auto& hooks = GetWorkspaceHooks();
    if (hooks.clearPendingRequests)
        hooks.clearPendingRequests();
    if (CDocManager* manager = GetDocManager())
        for (const auto& t : manager->Templates())
            t->CloseAllDocuments([](CBaseDoc* doc) { return doc->KeepOpenOnCloseAll(); });
}

ShortcutCommandScope::ShortcutCommandScope() { ++g_shortcutCommands; }
ShortcutCommandScope::~ShortcutCommandScope() { --g_shortcutCommands; }

bool AddToOpenWindowsGesture() { return g_shortcutCommands == 0 && CtrlHeld(); }

bool RefuseNonWorkspaceFile(const QString& path)
{
    if (IsWorkspaceFile(path))
        return false;
    const QFileInfo info(path);
    // A file that exists but cannot be read lands here, because FirstLineIs cannot open it; it
    // gets the "cannot be read" message. Only a file that exists and can be read gets "is not a
    // workspace file".
    Report(QStringLiteral("Open Workspace"),
           {info.exists() && info.isFile() && !info.isReadable()
                ? QStringLiteral("\"%1\" cannot be read.").arg(path)
                : info.exists() && info.isFile()
                ? QStringLiteral("\"%1\" is not a workspace file; it was not opened.").arg(path)
                : QStringLiteral("\"%1\" cannot be found.").arg(path)});
    return true;
}

static bool AskAndCloseAll(bool ask, bool add)
{
    // With the add gesture, nothing is asked or closed and the current path stays as it is.
    if (add)
        return true;
    if (ask && IsWorkspaceModified() && AskSaveWorkspace() == kIdCancel)
        return false;
    CloseAllWindows();
    ClearModifiedFlags();
    if (auto& title = GetWorkspaceHooks().setMainTitle)
        title(QString());
    g_currentPath.clear();
    return true;
}

bool OpenFileAsWorkspace(const QString& path, bool noQuestion)
{
    CBusyMarker busy;
    const bool add = AddToOpenWindowsGesture();
    const bool workspace = IsWorkspaceFile(path);
    // A file that is neither a workspace nor a table of contents changes nothing.
    if (!workspace && !(GetWorkspaceHooks().loadToc && FirstLineIs(path, "[IndexTOC]")) && RefuseNonWorkspaceFile(path))
        return false;
    if (!AskAndCloseAll(!noQuestion, add))
        return false;
    bool ok = false;
    if (workspace) {
        ok = ReadWorkspace(path, true);
        if (ok)
            g_currentPath = path;
    } else if (auto& toc = GetWorkspaceHooks().loadToc) {
        toc(path);
    }
    ClearModifiedFlags();
    return ok;
}

bool OpenWorkspaceAnswered(const QString& path, bool add)
{
    if (RefuseNonWorkspaceFile(path))
        return false;
    // The save question has already been answered by the caller, so the close asks nothing.
    AskAndCloseAll(false, add);
    // The path is made current before the read and cleared again below if the read fails.
    g_currentPath = path;
    if (auto& toc = GetWorkspaceHooks().loadToc)
        toc(path);
    const bool ok = ReadWorkspace(path, true);
    // A read that failed leaves no current workspace that the next save could write over.
    if (!ok && g_currentPath == path)
        g_currentPath.clear();
    ClearModifiedFlags();
    return ok;
}

bool OpenWorkspaceFile(const QString& path)
{
    CBusyMarker busy;
    const bool add = AddToOpenWindowsGesture();
    // Refused before the question: a file that is not a workspace closes nothing.
    if (RefuseNonWorkspaceFile(path))
        return false;
    // Ctrl held means the workspace is added to the open windows, so no question is asked.
    if (!add && IsWorkspaceModified() && AskSaveWorkspace() == kIdCancel)
        return false;
    return OpenWorkspaceAnswered(path, add);
}

bool OpenWorkspaceTab(const QString& path)
{
    // The current workspace's own tab, compared without case, reopens nothing and returns false.
    if (path.compare(g_currentPath, Qt::CaseInsensitive) == 0)
        return false;
    return OpenWorkspaceFile(path);
}
