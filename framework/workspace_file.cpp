#include "framework/workspace_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <optional>
#include <utility>

#include <functional>
#include <string>
#include <vector>

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/busy_marker.h"
#include "framework/doc_template.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/home_folder.h"
#include "framework/tab_strip.h"
#include "framework/window_stacking.h"
#include "util/record_section.h"
#include "util/text_record.h"

namespace {
QString g_currentPath;
bool g_currentDamaged = false;   // the current file was not read whole
QStringList g_currentLosses;     // ... and what a save over it would lose
bool g_autoSavePermission = true;
WorkspaceReadReport g_lastReadReport;   // of the innermost read (a published one reads a copy)
constexpr const char* kHeader = "[Workspace]";
constexpr const char* kKestrunPrefix = "KESTRUN:";

int g_shortcutCommands = 0;   // commands running from their keyboard shortcut
// The gesture taken where the user chose a workspace, while the open queued there runs (unset
// when no such open is running).
std::optional<bool> g_gestureTaken;
class TakenGestureScope {
public:
    explicit TakenGestureScope(bool add) : m_outer(std::exchange(g_gestureTaken, add)) {}
    ~TakenGestureScope() { g_gestureTaken = m_outer; }
    TakenGestureScope(const TakenGestureScope&) = delete;
    TakenGestureScope& operator=(const TakenGestureScope&) = delete;

private:
    std::optional<bool> m_outer;
};

bool CtrlHeld()
{
    return QGuiApplication::instance() && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
}

bool g_quietReports = false;     // an auto-save repeating a failure already told
QString g_autoSaveFailureTold;   // the workspace whose auto-save failure the user was told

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

bool IsPluginOpening(const std::string& line) { return line == "[Plugin]" || line == "[VqPlugin]"; }

// The user's name for a plug-in window's block: the plug-in's name, which the host writes after
// the plug-in's own lines ("Plugin=..."), else the block's opening line.
QString PluginBlockName(const QByteArray& block)
{
    QString name;
    for (QByteArray line : block.split('\n')) {
        line.replace('\r', QByteArray());
        if (line.startsWith("Plugin=") && line.size() > 7)
            name = QString::fromUtf8(line.mid(7));
    }
    if (!name.isEmpty())
        return QStringLiteral("plug-in \"%1\"").arg(name.left(80));
    const qsizetype lf = block.indexOf('\n');
    return QString::fromLatin1(block.left(lf < 0 ? block.size() : lf)).trimmed().left(80);
}

// Text found between the windows of a file is kept in a section of its own, so that the next
// read takes it back silently instead of reporting it again at every start.
constexpr const char* kKeptTextSection = "KeptText";
bool IsKeptTextOpening(const std::string& line) { return line == "[KeptText]"; }

// Sections the program could not open (an unclaimed plug-in window, a window of a kind no
// window takes, one whose window failed) and whatever lay between sections are kept as read and
// written back unchanged where they stood, after the window read before them, so nothing of them
// is lost by a save and a plug-in enabled again (or a program that knows the kind) finds its
// window where it was.
struct KeptSection {
    QByteArray bytes;
    bool afterWindow = false;     // else it stood before every window the read opened
    QPointer<CBaseDoc> window;    // the window it stood after (gone: written after them all)
};

QList<KeptSection>& KeptSections()
{
    static QList<KeptSection> kept;
    return kept;
}

// Where the read stands: what it keeps now stood after this window.
struct KeepPlace {
    bool afterWindow = false;
    QPointer<CBaseDoc> window;
} g_keepPlace;

void KeepBytes(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    if (!bytes.endsWith('\n'))
        bytes += '\n';   // cut at the end of the file: the next section must start on its own line
    KeptSections().append({bytes, g_keepPlace.afterWindow, g_keepPlace.window});
}

bool IsKnownOpening(const std::string& line)
{
    if (line == "[AppInfo]" || IsPluginOpening(line) || IsKeptTextOpening(line))
        return true;
    CDocManager* manager = GetDocManager();
    return manager && manager->TemplateForOpeningLine(line);
}

// A block inside a window's section is the window kind's own when the kind's writer writes it.
bool IsOwnBlock(const std::string& section, const std::string& block, const std::string& lineBefore)
{
    // A plug-in window holds what its plug-in writes, a plug-in block of its own among it, kept
    // whole for a plug-in enabled later even where no plug-in host is installed. The map takes
    // such a block only as no window is written: whole, value lines only, no version line first.
    if (IsPluginOpening(section) && IsPluginOpening(block))
        return true;
    const DocTemplateInfo* kind = DocTemplateInfoForOpeningLine(section);
    return kind && IsOwnBlockOfKind(kind->kind, block, lineBefore);
}

QByteArray BytesBetween(QIODevice& file, qint64 from, qint64 to)
{
    const qint64 resume = file.pos();
    file.seek(from);
    QByteArray bytes = file.read(to - from);
    file.seek(resume);
    return bytes;
}

// What lies between two sections: lines up to the next section or the end of the file.
struct BetweenSections {
    QByteArray bytes;
    int lines = 0;
    bool onlyLineEnds = true;    // empty lines (CR and LF only)
    bool atEndOfFile = false;
};

// What lies between sections ends where a known section or a whole unknown one opens: where the
// map of the file's sections says the next one starts. Leaves the file there.
BetweenSections ReadBetweenSections(QIODevice& file, const CRecordSectionMap& sections)
{
    BetweenSections gap;
    const qint64 from = file.pos();
    const qint64 to = sections.NextSectionAfter(from);
    gap.atEndOfFile = to == sections.End();
    gap.lines = sections.LinesBetween(from, to);
    gap.bytes = BytesBetween(file, from, to);
    file.seek(to);
    gap.onlyLineEnds = std::all_of(gap.bytes.begin(), gap.bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
    return gap;
}

// What of the bytes between sections is worth keeping, in the form a read takes back silently:
// empty lines and zero bytes hold nothing and go; every other line is kept, escaped so that none
// of it can frame a section. Empty when nothing is left.
QByteArray KeptTextSection(const QByteArray& gap)
{
    QByteArray body;
    for (QByteArray line : gap.split('\n')) {
        line.replace('\0', QByteArray()).replace('\r', QByteArray());
        if (!line.isEmpty())
            body += QByteArray::fromStdString(EscapeRecordTextLine(line.toStdString())) + '\n';
    }
    if (body.isEmpty())
        return {};
    return "[" + QByteArray(kKeptTextSection) + "]\n" + body + "[/" + QByteArray(kKeptTextSection) + "]\n";
}

// The user's words for what lies between sections, from its first line.
QString DescribeBetweenSections(const QByteArray& bytes, const QString& lineError)
{
    if (!lineError.isEmpty())
        return QStringLiteral("a line longer than 1 MiB");
    const qsizetype lf = bytes.indexOf('\n');
    QByteArray first = bytes.left(lf < 0 ? bytes.size() : lf);
    while (first.endsWith('\r'))
        first.chop(1);
    if (first.isEmpty())
        return QStringLiteral("an empty line");
    if (first.contains('\0'))
        return QStringLiteral("zero bytes");
    if (first.startsWith("[/") && first.endsWith(']'))
        return QStringLiteral("a closing line, %1, that closes no window,").arg(QString::fromLatin1(first.left(80)));
    if (first.startsWith('[') && first.endsWith(']'))
        return QStringLiteral("the unknown section %1").arg(QString::fromLatin1(first.left(80)));
    return QStringLiteral("text that belongs to no window");
}

// What the user is told of a section its window did not take whole: why, which of its lines the
// window shows, and what became of the lines after it. `firstLine` is the file's line of the
// section's opening line; `endsTheFile` says that nothing follows the section.
QString SectionDamageWords(const RecordSectionFrame& frame, const CSectionDevice& section, qint64 firstLine,
                           bool endsTheFile)
{
    const qint64 lastLine = firstLine + frame.lines - 1;
    const QByteArray& bytes = section.data();
    const bool stopped = section.pos() < bytes.size();
    // The line the reader stopped at is the last one it read, the one it would not take: shown
    // are the lines before it.
    const qint64 stoppedAt = firstLine + bytes.left(std::max<qint64>(section.pos() - 1, 0)).count('\n');
    if (!frame.closed && stopped)
        return QStringLiteral("its closing line is missing, and its window stopped reading it at line %1. The "
                              "window shows lines %2 to %3 of it; lines %1 to %4 are left out.")
            .arg(stoppedAt).arg(firstLine).arg(stoppedAt - 1).arg(lastLine);
    if (!frame.closed && endsTheFile)
        return QStringLiteral("its closing line is missing, as the file is cut short inside it. The window shows "
                              "what the file holds of it (lines %1 to %2); whatever followed is lost.")
            .arg(firstLine).arg(lastLine);
    if (!frame.closed)
        return QStringLiteral("its closing line is missing. The window shows lines %1 to %2, all the file holds of "
                              "it before line %3, where the next section or a line not its own stands; everything from "
                              "line %3 on was read as usual.")
            .arg(firstLine).arg(lastLine).arg(lastLine + 1);
    if (stopped)
        return QStringLiteral("its window stopped reading it at line %1, before its closing line at line %2. The "
                              "window shows lines %3 to %4 of it; lines %1 to %2 are left out.")
            .arg(stoppedAt).arg(lastLine).arg(firstLine).arg(stoppedAt - 1);
    return QStringLiteral("its own counts do not agree with what it holds. The window shows all it could take of "
                          "the section (lines %1 to %2); nothing after its closing line was read into it.")
        .arg(firstLine).arg(lastLine);
}

// The template that opens a section's window, asked alike by every read of a window's section
// (a workspace's and a window sent alone): the section's kind, or for a plug-in window the
// display windows, once an installed and enabled plug-in claims its block (that plug-in is then
// the one the window loads). Null when no window takes the section; unclaimedPlugin tells a
// plug-in window no plug-in claimed.
CDocTemplate* TemplateForSection(const std::string& opening, CSectionDevice& section, bool* unclaimedPlugin)
{
    *unclaimedPlugin = false;
    CDocManager* manager = GetDocManager();
    if (!manager)
        return nullptr;
    if (!IsPluginOpening(opening))
        return manager->TemplateForOpeningLine(opening);
    auto& hooks = GetWorkspaceHooks();
    QString plugin;
    if (hooks.findDisplayPluginForBlock) {
        std::string skip;
        TryReadRecordLine(section, skip);
        plugin = hooks.findDisplayPluginForBlock(section);
        section.Rewind();
    }
    if (plugin.isEmpty()) {
        *unclaimedPlugin = true;
        return nullptr;
    }
    if (hooks.setPendingDisplayPlugin)
        hooks.setPendingDisplayPlugin(plugin);
    return manager->Template(DocKind::Display);
}

// Opens the window of a section that its template reads from the section's own bytes; stored
// when the section is one the workspace file holds, not a window sent to the user.
CBaseDoc* OpenSectionWindow(CDocTemplate* t, CSectionDevice& section, bool stored)
{
    if (!t)
        return nullptr;
    SetWorkspaceOpenFile(&section, stored);
    CBaseDoc* doc = t->OpenDocumentFile(QStringLiteral("xx"));
    SetWorkspaceOpenFile(nullptr);
    return doc;
}

QStringList& InfoLines()
{
    static QStringList lines;
    return lines;
}

void ReadAppInfoBlock(QIODevice& file)
{
    QStringList lines;
    ReadAppInfo(lines, file);
    InfoLines() = lines;
}

void UpdateNames(const QString& path, bool addToRecent)
{
    auto& hooks = GetWorkspaceHooks();
    if (hooks.setMainTitle)
        hooks.setMainTitle(WorkspaceTitleName(path));
    if (addToRecent) {
        SelectWorkspaceTab(path);
        if (hooks.addToRecent)
            hooks.addToRecent(path);
    }
}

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

class LoadingWindow {
public:
    explicit LoadingWindow(const QString& title)
    {
        if (auto& begin = GetWorkspaceHooks().loadingBegin)
            begin(title);
    }
    ~LoadingWindow() { End(); }
    void End()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (auto& end = GetWorkspaceHooks().loadingEnd)
            end();
    }
    // The read's problems are told once the window is gone: a message box over a loading window
    // that still shows reads as if the workspace were still being read.
    void EndAndReport(const QStringList& problems)
    {
        End();
        Report(QStringLiteral("Open Workspace"), problems);
    }
    bool PumpAndCancelled()
    {
        auto& pump = GetWorkspaceHooks().loadingPumpAndCancelled;
        m_cancelled = m_cancelled || (pump && pump());
        return m_cancelled;
    }
    bool Cancelled() const { return m_cancelled; }
private:
    bool m_cancelled = false;
    bool m_ended = false;
};
} // namespace

const RecordSectionKinds& WorkspaceSectionKinds()
{
    static const RecordSectionKinds kinds{IsKnownOpening, IsOwnBlock, IsPluginOpening};
    return kinds;
}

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

void SetLoadingWorkspaceDetail(const QString& text)
{
    if (auto& detail = GetWorkspaceHooks().loadingDetail)
        detail(text);
}

QString CurrentWorkspacePath() { return g_currentPath; }
void SetCurrentWorkspacePath(const QString& path)
{
    g_currentPath = path;
    // The main title names the current workspace, whatever set it.
    if (auto& title = GetWorkspaceHooks().setMainTitle)
        title(WorkspaceTitleName(path));
    g_currentDamaged = false;
    g_currentLosses.clear();
}
bool IsCurrentWorkspaceDamaged() { return g_currentDamaged && !g_currentPath.isEmpty(); }
QStringList CurrentWorkspaceLosses() { return IsCurrentWorkspaceDamaged() ? g_currentLosses : QStringList(); }
bool GetAutoSavePermission() { return g_autoSavePermission; }
void SetAutoSavePermission(bool allowed) { g_autoSavePermission = allowed; }

bool IsKestrunName(const QString& path)
{
    return path.startsWith(QLatin1String(kKestrunPrefix), Qt::CaseInsensitive);
}

QString WorkspaceTitleName(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString name = path;
    const int sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (sep >= 0)
        name = name.mid(sep + 1);
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0 && sep < 0)
        name = name.mid(colon + 1);   // a published name without a folder part
    return name;
}

QString WorkspaceDisplayName(const QString& path)
{
    const QString name = WorkspaceTitleName(path);
    // Only the workspace extension goes: the dots of "my.day.wkf" are the user's.
    for (const QLatin1String extension : {QLatin1String(".wkf"), QLatin1String(".lo")})
        if (name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive))
            return name.left(name.size() - extension.size());
    return name;
}

static bool WriteLocalWorkspace(const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    WriteRecordLine(file, "%s\n", kHeader);
    WriteFileVersionLine(file, "1.00");
    // Each kept section goes back where it stood: after the window it followed.
    const QList<KeptSection>& kept = KeptSections();
    std::vector<bool> written(size_t(kept.size()), false);
    QList<CBaseDoc*> windowSections;   // the window written in each, numbered as a read numbers them
    auto writeKept = [&](const std::function<bool(const KeptSection&)>& here) {
        for (qsizetype i = 0; i < kept.size(); ++i)
            if (!written[size_t(i)] && here(kept[i])) {
                file.write(kept[i].bytes);
                written[size_t(i)] = true;
                const qsizetype lf = kept[i].bytes.indexOf('\n');
                if (IsWindowSectionOpening(kept[i].bytes.left(lf).replace('\r', QByteArray()).toStdString()))
                    windowSections << nullptr;
            }
    };
    writeKept([](const KeptSection& k) { return !k.afterWindow; });
    if (CDocManager* manager = GetDocManager())
        for (const auto& t : manager->Templates())
            for (CBaseDoc* doc : t->Documents()) {
                const qint64 before = file.pos();
                doc->Serialize(file, true);
                if (file.pos() > before)
                    windowSections << doc;
                writeKept([doc](const KeptSection& k) { return k.afterWindow && k.window == doc; });
            }
    writeKept([](const KeptSection&) { return true; });   // their windows have gone
    // The block goes through a buffer so that its lines are kept for the Workspace Info dialog.
    QBuffer info;
    info.open(QIODevice::ReadWrite);
    auto& hooks = GetWorkspaceHooks();
    if (hooks.writeAppInfo)
        hooks.writeAppInfo(info);
    else
        WriteAppInfo(info);
    QByteArray block = WithWindowOrderLine(info.data(), WindowOrderLine(windowSections));
    file.write(block);
    QBuffer blockRead(&block);
    blockRead.open(QIODevice::ReadOnly);
    ReadAppInfoBlock(blockRead);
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
        const QString local = QDir(ProgramHomeFolder()).filePath(QStringLiteral("~Publish.sav"));
        QString error;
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
    g_autoSavePermission = true;
    return true;
}

namespace {
// A published workspace fetched to a private local copy, which goes with this object.
struct FetchedWorkspace {
    QTemporaryDir folder;
    QString path;
};
// Fetches a "KESTRUN:" name from the remote store; false when it did not come.
bool FetchPublishedWorkspace(const QString& published, FetchedWorkspace& fetched)
{
    auto& hooks = GetWorkspaceHooks();
    if (!hooks.fetchPublished || !fetched.folder.isValid())
        return false;
    const QString name = published.mid(int(strlen(kKestrunPrefix)));
    const int sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    fetched.path = fetched.folder.filePath(QStringLiteral("PubSub.wkf"));
    return hooks.fetchPublished(sep >= 0 ? name.left(sep) : QString(), sep >= 0 ? name.mid(sep + 1) : name,
                                fetched.path);
}
} // namespace

bool ReadWorkspace(const QString& path, bool addToRecent, const QString& displayName,
                   WorkspaceReadReport* reportOut)
{
    CBusyMarker busy;
    auto& hooks = GetWorkspaceHooks();
    WorkspaceReadReport report;
    if (IsKestrunName(path)) {
        // The published file is read as a local copy, known by its published name.
        FetchedWorkspace fetched;
        if (!FetchPublishedWorkspace(path, fetched)) {
            report.Lose(QStringLiteral("\"%1\" could not be fetched.").arg(path));
            g_lastReadReport = report;
            if (reportOut)
                *reportOut = report;
            return false;
        }
        return ReadWorkspace(fetched.path, addToRecent, path, reportOut);
    }

    // Every way out of the read leaves its report behind for the caller.
    struct ReportOnExit {
        WorkspaceReadReport& report;
        WorkspaceReadReport* out;
        ~ReportOnExit()
        {
            g_lastReadReport = report;
            if (out)
                *out = report;
        }
    } reportOnExit{report, reportOut};

    const KeepWindowStatesScope keepStates;
    WindowsAsSaved windows;
    LoadingWindow loading(displayName.isEmpty() ? path : displayName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        g_autoSavePermission = true;
        report.Lose(QStringLiteral("\"%1\" could not be opened: %2").arg(path, file.errorString()));
        return false;
    }
    std::string line;
    if (!TryReadRecordLine(file, line) || line != kHeader) {
        report.Lose(QStringLiteral("\"%1\" is not a workspace file.").arg(path));
        return false;
    }
    TryReadRecordLine(file, line);   // the version line, whatever it holds
    RequestHold hold;
    // Every section of the file is framed here, in one pass, before any is read.
    const CRecordSectionMap sections(file, WorkspaceSectionKinds());
    g_keepPlace = KeepPlace();

    qint64 lineNumber = 3;   // of the line at the file position
    // Each section's reader gets a device holding only its own bytes, and whether it took them
    // whole is judged here, whatever kind of window it is.
    auto readSection = [&](const std::string& opening) {
        const RecordSectionFrame frame = sections.FrameAt(file.pos());
        file.seek(frame.end);
        CSectionDevice section(BytesBetween(file, frame.start, frame.end), path, lineNumber);
        const int windowSection = windows.NumberSection(opening);
        const qint64 sectionLine = lineNumber;
        lineNumber += frame.lines;
        const QString name = QString::fromStdString(opening);
        if (IsKeptTextOpening(opening)) {
            // Kept as it stands, long lines included; only a cut one is news, and it is written
            // back closed, so that the next read takes it silently.
            if (frame.closed) {
                KeepBytes(section.buffer());
                return;
            }
            QByteArray bytes = section.buffer();
            if (!bytes.endsWith('\n'))
                bytes += '\n';
            KeepBytes(bytes + "[/" + QByteArray(kKeptTextSection) + "]\n");
            report.problems << QStringLiteral("File \"%1\", line %2: the text kept from between the windows is cut "
                                              "short; what is left of it is kept in the workspace.")
                                   .arg(path).arg(sectionLine);
            return;
        }
        if (!section.LineError().isEmpty())
            report.Lose(section.LineError());
        CDocTemplate* t = nullptr;
        if (opening == "[AppInfo]") {
            ReadAppInfoBlock(section);
            windows.TakeInfoLines(InfoLines());
            return;
        }
        bool unclaimedPlugin = false;
        t = TemplateForSection(opening, section, &unclaimedPlugin);
        if (unclaimedPlugin) {
            KeepBytes(section.buffer());
            report.problems << QStringLiteral("The %1 window at line %2 was not opened: no enabled plug-in "
                                              "opens it (its plug-in is disabled or missing). It is kept in the "
                                              "workspace as it was, and opens again once its plug-in is enabled.")
                                   .arg(PluginBlockName(section.buffer())).arg(sectionLine);
            return;
        }
        CBaseDoc* doc = OpenSectionWindow(t, section, true);
        if (!doc) {
            // The section is kept whole for the next save, whatever the failed document read of it.
            KeepBytes(section.buffer());
            report.problems << (t ? QStringLiteral("%1 at line %2 could not be opened; it is kept in the workspace "
                                                   "as it was.").arg(name).arg(sectionLine)
                                  : QStringLiteral("The %1 window at line %2 was not opened: this program has no "
                                                   "window of that kind. It is kept in the workspace as it was.")
                                        .arg(name.left(80)).arg(sectionLine));
            return;
        }
        g_keepPlace = {true, doc};
        ++report.windowsOpened;
        windows.Opened(windowSection, doc);
        // The alerts of a workspace watch unseen: View Alerts shows their window.
        if (t->Kind() == DocKind::SimpleAlert)
            for (CBaseFrame* frame : doc->Frames())
                frame->hide();
        if (!section.ReadWhole(frame)) {
            // The window keeps what was read: throwing it away would lose that part too.
            report.Lose(QStringLiteral("File \"%1\", line %2: %3 \"%4\" is damaged: %5")
                            .arg(path).arg(sectionLine)
                            .arg(name, doc->GetTitle(),
                                 SectionDamageWords(frame, section, sectionLine, frame.end == sections.End())));
        }
    };

    for (;;) {
        if (loading.Cancelled())
            break;
        const qint64 before = file.pos();
        const RecordLineRead read = ReadNextRecordLine(file, line);
        file.seek(before);
        if (read == RecordLineRead::End)
            break;
        if (sections.FramesAt(before)) {
            // A whole section of a kind no window takes is kept as the sections no window took are.
            readSection(line);
        } else {
            // Nothing but a section belongs here. What does marks the file damaged, and its text
            // is kept for the next save; only empty lines at the end of the file are no damage.
            const BetweenSections gap = ReadBetweenSections(file, sections);
            CSectionDevice bytes(gap.bytes, path, lineNumber);
            if (!(gap.atEndOfFile && gap.onlyLineEnds)) {
                const QByteArray kept = KeptTextSection(gap.bytes);
                KeepBytes(kept);
                const QString fate = kept.isEmpty() ? QStringLiteral("it holds nothing and is left out of the next save")
                                   : gap.lines == 1 ? QStringLiteral("the line is kept in the workspace")
                                                    : QStringLiteral("the text of its %1 lines is kept in the workspace")
                                                          .arg(gap.lines);
                report.problems << (bytes.LineError().isEmpty() ? QString() : bytes.LineError() + QLatin1Char(' '))
                                       + QStringLiteral("File \"%1\", line %2: %3 between the windows; %4.")
                                             .arg(path).arg(lineNumber)
                                             .arg(DescribeBetweenSections(gap.bytes, bytes.LineError()), fate);
            }
            lineNumber += gap.lines;
        }
        loading.PumpAndCancelled();
        if (file.error() != QFileDevice::NoError) {
            g_autoSavePermission = !loading.Cancelled();
            report.cancelled = loading.Cancelled();
            report.Lose(file.errorString());
            loading.End();
            windows.Stand();
            loading.EndAndReport(report.problems);
            return false;
        }
    }
    report.cancelled = loading.Cancelled();
    if (hooks.setMainTitle)
        hooks.setMainTitle(WorkspaceTitleName(displayName.isEmpty() ? path : displayName));
    if (addToRecent) {
        SelectWorkspaceTab(displayName.isEmpty() ? path : displayName);
        if (hooks.addToRecent)
            hooks.addToRecent(displayName.isEmpty() ? path : displayName);
    }
    loading.End();
    windows.Stand();
    loading.EndAndReport(report.problems);
    return true;
}

bool ReadSingleSection(const QString& path, QStringList* words)
{
    // What the user is to hear of the window sent goes to the caller when it asks for it.
    auto tell = [words](const QString& line) {
        if (words)
            *words << line;
        else
            Report(QStringLiteral("SkellanCast"), {line});
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(QStringLiteral("The window sent to you could not be read: %1").arg(file.errorString()));
        return false;
    }
    RequestHold hold;
    std::string opening;
    TryReadRecordLine(file, opening);
    file.seek(0);
    const QString name = QString::fromStdString(opening).left(80);
    // The window reads its own section and nothing after it, as in a workspace, and opens by the
    // workspace's rule; a file of alerts is no window to open.
    const RecordSectionFrame frame = FindRecordSectionEnd(file, WorkspaceSectionKinds());
    CSectionDevice section(BytesBetween(file, frame.start, frame.end), path, 1);
    bool unclaimedPlugin = false;
    CDocTemplate* t = opening == "[SimpleAlert]" ? nullptr : TemplateForSection(opening, section, &unclaimedPlugin);
    if (unclaimedPlugin) {
        tell(QStringLiteral("A plug-in window was sent to you (%1) that no enabled plug-in opens (its plug-in is "
                            "disabled or missing), so it was not opened.").arg(PluginBlockName(section.buffer())));
        return false;
    }
    if (!t) {
        tell(QStringLiteral("A window was sent to you that cannot be opened here (%1).").arg(name));
        return false;
    }
    // A window sent is one the saved workspace does not hold: closing it unsaved is asked about.
    CBaseDoc* doc = OpenSectionWindow(t, section, false);
    if (!doc) {
        tell(QStringLiteral("The window sent to you (%1) could not be opened.").arg(name));
        return false;
    }
    if (!section.ReadWhole(frame))
        tell(QStringLiteral("The window sent to you (%1) arrived damaged: %2")
                 .arg(name, SectionDamageWords(frame, section, 1, frame.end == file.size())));
    return true;
}

bool AutoSaveWorkspace()
{
    // A file not read whole is written only when the user says so at a Save.
    if (IsAppBusy() || !g_autoSavePermission || g_currentPath.isEmpty() || g_currentDamaged)
        return false;
    // Another user's published workspace is never written; auto-save passes it by without a word.
    if (IsKestrunName(g_currentPath) && !IsOwnPublishedWorkspace(g_currentPath))
        return false;
    // A workspace that cannot be written is told once, not again at every auto-save.
    g_quietReports = g_autoSaveFailureTold == g_currentPath;
    const bool written = WriteWorkspace(g_currentPath, true);
    g_quietReports = false;
    if (!written) {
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
    if (IsWorkspaceEmpty())
        return false;
    if (IsWorkspaceChangedFlag())
        return true;
    CDocManager* manager = GetDocManager();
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

static DamagedSaveAnswer AskDamagedSave(const QString& path)
{
    if (auto& ask = GetWorkspaceHooks().askDamagedSave)
        return ask(path);
    QString lost;
    for (const QString& line : CurrentWorkspaceLosses())
        lost += QStringLiteral("\n- ") + line;
    const auto answer = ShowMessageBox(
        nullptr,
        QStringLiteral("\"%1\" was not read whole when it was opened:%2\n\nSaving over it keeps only what was "
                       "read. Save the workspace under another name instead?\n"
                       "Yes: choose another name. No: overwrite the file. Cancel: save nothing.").arg(path, lost),
        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return answer == QMessageBox::Yes ? DamagedSaveAnswer::SaveElsewhere
         : answer == QMessageBox::No  ? DamagedSaveAnswer::Overwrite
                                      : DamagedSaveAnswer::Cancel;
}

bool SaveWorkspace()
{
    CBusyMarker busy;
    auto& saveAs = GetWorkspaceHooks().saveWorkspaceAs;
    if (g_currentPath.isEmpty())
        return saveAs && saveAs();
    if (g_currentDamaged) {
        switch (AskDamagedSave(g_currentPath)) {
        case DamagedSaveAnswer::SaveElsewhere:
            return saveAs && saveAs();
        case DamagedSaveAnswer::Cancel:
            return false;
        case DamagedSaveAnswer::Overwrite:
            break;
        }
    }
    if (!WriteWorkspace(g_currentPath, true))
        return false;
    g_currentDamaged = false;
    g_currentLosses.clear();
    ClearModifiedFlags();
    return true;
}

bool SaveWorkspaceTo(const QString& path)
{
    CBusyMarker busy;
    if (!WriteWorkspace(path, true))
        return false;   // the workspace stays where it was, and stays modified
    SetCurrentWorkspacePath(path);
    // The workspace now lives in the chosen folder: the table of contents the program goes by
    // is that folder's, as after an open (the same folder is not read again).
    if (auto& loadToc = GetWorkspaceHooks().loadToc)
        loadToc(path);
    ClearModifiedFlags();
    return true;
}

QString WorkspaceChangedQuestion()
{
    return QStringLiteral("The Workspace has changed.\nDo you want to save these changes?");
}

int AskSaveWorkspace()
{
    if (!g_AppPreferences.ConfirmWorkspaceClosing)
        return kIdNo;
    auto& hooks = GetWorkspaceHooks();
    bool dontAsk = false;
    int answer = kIdNo;
    if (hooks.askSaveQuestion) {
        answer = hooks.askSaveQuestion(&dontAsk);
    } else {
        const auto button = ShowMessageBox(nullptr, WorkspaceChangedQuestion(),
                                           QMessageBox::Question,
                                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        answer = button == QMessageBox::Yes ? kIdYes : button == QMessageBox::No ? kIdNo : kIdCancel;
    }
    if (dontAsk)
        {
        g_AppPreferences.ConfirmWorkspaceClosing = 0;
        g_AppPreferences.Save();
    }
    if (answer == kIdYes) {
        SaveWorkspace();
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
    KeptSections().clear();
}

void EndAllWindows()
{
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QueueWorkspaceOpen(QObject* context, std::function<void()> open)
{
    // The gesture is the one made with the click or key that chose the workspace: by the time
    // the open runs, Ctrl may be held for another reason (still down from Ctrl+Page Down) or
    // let go.
    const bool add = AddToOpenWindowsGesture();
    // Delivered to the application object, which outlives the window the open ends.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = QPointer<QObject>(context), open = std::move(open), add] {
            if (!alive)
                return;
            const TakenGestureScope gesture(add);
            open();
        },
        Qt::QueuedConnection);
}

ShortcutCommandScope::ShortcutCommandScope() { ++g_shortcutCommands; }
ShortcutCommandScope::~ShortcutCommandScope() { --g_shortcutCommands; }

bool AddToOpenWindowsGesture()
{
    if (g_gestureTaken)
        return *g_gestureTaken;
    return g_shortcutCommands == 0 && CtrlHeld();
}

bool RefuseNonWorkspaceFile(const QString& path, const QString& shownAs)
{
    if (IsWorkspaceFile(path))
        return false;
    const QFileInfo info(path);
    const QString name = shownAs.isEmpty() ? path : shownAs;
    Report(QStringLiteral("Open Workspace"),
           {info.exists() && info.isFile() && !info.isReadable()
                ? QStringLiteral("\"%1\" cannot be read.").arg(name)
                : info.exists() && info.isFile()
                ? QStringLiteral("\"%1\" is not a workspace file; it was not opened.").arg(name)
                : QStringLiteral("\"%1\" cannot be found.").arg(name)});
    return true;
}

namespace {
// What a table-of-contents file ("[IndexTOC]") chosen as a workspace does.
enum class TocOpening {
    Refused,    // it is no workspace, and is refused as one
    InWindow,   // shown in the table-of-contents window; the workspace stays as it is
    AsTable,    // the program's table is that of its folder (the windows close first)
};

// How each entry point opens a workspace; everything else is the same for all.
struct EntryRule {
    WorkspaceEntry entry;
    bool asks;            // the close question, unless answered already
    bool closesWindows;   // the open windows close first (unless Ctrl adds)
    TocOpening localToc;
    // A published table is one the user picked in the store or the content menu to look at: it
    // is shown whatever led to it, except at start-up, which shows nothing of its own.
    TocOpening publishedToc;
    bool sameIsNoop;      // the current workspace opens nothing
    bool tellsRefusal;    // a file that is no workspace is told to the user
};
constexpr EntryRule kEntryRules[] = {
    {WorkspaceEntry::OpenDialog, false, true, TocOpening::InWindow, TocOpening::InWindow, false, true},
    {WorkspaceEntry::RecentList, true, true, TocOpening::Refused, TocOpening::InWindow, false, true},
    {WorkspaceEntry::TabStrip, true, true, TocOpening::Refused, TocOpening::InWindow, true, true},
    {WorkspaceEntry::CommandLine, true, true, TocOpening::AsTable, TocOpening::InWindow, false, true},
    {WorkspaceEntry::Startup, false, false, TocOpening::Refused, TocOpening::Refused, false, false},
};

const EntryRule& RuleFor(WorkspaceEntry entry)
{
    for (const EntryRule& rule : kEntryRules)
        if (rule.entry == entry)
            return rule;
    return kEntryRules[0];
}

bool IsTocFile(const QString& path) { return FirstLineIs(path, "[IndexTOC]"); }
} // namespace

static bool OpenWorkspaceWith(WorkspaceEntry entry, const QString& path, bool noQuestion, bool add)
{
    CBusyMarker busy;
    const EntryRule& rule = RuleFor(entry);
    auto& hooks = GetWorkspaceHooks();
    if (rule.sameIsNoop && path.compare(g_currentPath, Qt::CaseInsensitive) == 0)
        return false;
    // A published workspace is fetched before anything else happens: one that does not come (a
    // failure, or the user's Cancel) leaves the open windows and the current workspace as they
    // were. What is in it is then judged and read from the local copy.
    const bool published = IsKestrunName(path);
    FetchedWorkspace fetched;
    if (published && !FetchPublishedWorkspace(path, fetched))
        return false;
    const QString local = published ? fetched.path : path;
    const TocOpening tocRule = published ? rule.publishedToc : rule.localToc;
    const bool toc = tocRule != TocOpening::Refused && !IsWorkspaceFile(local) && IsTocFile(local);
    // The window takes the table's items as it shows them, so the fetched copy may go with this
    // call.
    if (toc && tocRule == TocOpening::InWindow && hooks.showTocFile && hooks.showTocFile(local))
        return true;   // shown in its own window; the workspace stays as it is
    const bool tocByLoad = toc && tocRule == TocOpening::AsTable && hooks.loadToc;
    // A file that is no workspace changes nothing: refused before any question or close.
    if (!tocByLoad && (rule.tellsRefusal ? RefuseNonWorkspaceFile(local, published ? path : QString())
                                         : !IsWorkspaceFile(local)))
        return false;
    if (rule.asks && !noQuestion && !add && IsWorkspaceModified() && AskSaveWorkspace() == kIdCancel)
        return false;
    if (rule.closesWindows && !add) {
        EndAllWindows();
        ClearModifiedFlags();
        SetCurrentWorkspacePath(QString());   // and the title names none
    }
    if (tocByLoad) {
        hooks.loadToc(path);
        ClearModifiedFlags();
        return false;
    }
    // Whichever way the workspace came, its folder's table of contents is the program's before
    // its windows are read (a link space that shows the table as tabs fills them as it opens).
    if (hooks.loadToc)
        hooks.loadToc(path);
    WorkspaceReadReport report;
    const bool ok = ReadWorkspace(local, true, published ? path : QString(), &report);
    // The file becomes current when its read reached the end of its sections (or a Cancel); one
    // not read whole is kept from auto-save and asked about at the first Save.
    if (ok) {
        SetCurrentWorkspacePath(path);
        g_currentDamaged = !report.ReadWhole();
        g_currentLosses = report.losses;
        if (report.cancelled)
            g_currentLosses << QStringLiteral("The windows after the point where the reading was cancelled.");
    } else if (g_currentPath == path) {
        SetCurrentWorkspacePath(QString());
    }
    ClearModifiedFlags();
    return ok;
}

bool OpenWorkspaceFrom(WorkspaceEntry entry, const QString& path, bool noQuestion)
{
    const bool add = RuleFor(entry).closesWindows && AddToOpenWindowsGesture();
    return OpenWorkspaceWith(entry, path, noQuestion, add);
}

bool OpenFileAsWorkspace(const QString& path, bool noQuestion)
{
    return OpenWorkspaceFrom(WorkspaceEntry::CommandLine, path, noQuestion);
}

bool OpenWorkspaceAnswered(const QString& path, bool add)
{
    return OpenWorkspaceWith(WorkspaceEntry::OpenDialog, path, true, add);
}

bool OpenWorkspaceFile(const QString& path)
{
    return OpenWorkspaceFrom(WorkspaceEntry::RecentList, path);
}

bool OpenPublishedWorkspace(const QString& folder, const QString& name)
{
    QString path = QLatin1String(kKestrunPrefix) + folder;
    if (!folder.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return OpenWorkspaceFrom(WorkspaceEntry::RecentList, path + name);
}

bool OpenWorkspaceTab(const QString& path)
{
    return OpenWorkspaceFrom(WorkspaceEntry::TabStrip, path);
}
