#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <string>
#include <string_view>

#include "framework/command_target.h"
#include "util/log_font.h"

class QIODevice;
class QFont;
class QWidget;
class CDocTemplate;
class CBaseFrame;

// What "SkellanCast It!" needs of the display plug-ins and the remote file store; each may be
// left empty (the command then does nothing).
struct BroadcastServices {
    struct Target {
        void* wrapper = nullptr;   // a display plug-in wrapper with a live window
        QString name;
    };
    // The display plug-in wrappers whose loaded string 6 is not empty.
    std::function<QList<Target>()> targets;
    // The chooser when more than one qualifies: the chosen index, -1 when cancelled.
    std::function<int(QWidget* parent, const QList<Target>& targets)> chooseTarget;
    std::function<bool(const QString& local, const QString& folder, const QString& name)> remotePutFile;
    // DisplaySetString(instance, number, text) of the wrapper (called only when bound).
    std::function<void(void* wrapper, int number, const QString& text)> setString;
    std::function<QString()> screenName;
    std::function<void(const QString& text)> progressBegin;
    std::function<void()> progressEnd;
};
BroadcastServices& GetBroadcastServices();

// Link colour groups: 0 White (linked to every group), 1-6 colours, 7 Black (not linked).
inline constexpr int kLinkWhite = 0;
inline constexpr int kLinkBlack = 7;

// The rule by which a document with its own group `own` takes a symbol or interval sent with
// group `sent`: forced, or neither is Black and the document is White or of the same group.
inline bool AcceptsLinkGroup(int own, int sent, bool force)
{
    return force || (own != kLinkBlack && sent != kLinkBlack && (own == kLinkWhite || own == sent));
}

// Update hint sent to the views when a link group changes.
inline constexpr qint64 kHintLinkGroups = 0xFFFF0001;

// The base of every document: the base keys of its text record (title hidden, base font, link
// colour groups, island lock, identity GUID), style files, link groups and the close rules.
// Documents never carry a path (persistence goes through workspaces and style files) and never
// ask to be saved when closed. A document takes the active window's commands after its view
// (CCmdTarget, framework/command_target.h).
class CBaseDoc : public QObject, public CCmdTarget {
    Q_OBJECT
public:
    CBaseDoc();
    ~CBaseDoc() override;

    // --- document framework ---
    CDocTemplate* GetDocTemplate() const;
    void SetDocTemplate(CDocTemplate* t);
    QString GetTitle() const { return m_title; }
    void SetTitle(const QString& title);
    // The document's own flag, or what its content keeps for itself (a display plug-in's window
    // keeps its own settings and tells their changes only through its modified flag).
    bool IsModified() const { return m_modified || ContentReportsModified(); }
    void SetModifiedFlag(bool modified = true)
    {
        m_modified = modified;
        m_touched = m_touched || (modified && m_settled);
        if (!modified)
            ClearContentModified();
    }
    // The template made the document and its window (a web window: its first page came): what
    // changes it from here on is the user's doing.
    void MarkSettled()
    {
        m_settled = true;
        m_touched = false;
    }
    // What the workspace stores of the document now: its section as Save writes it.
    QByteArray StoredSection();
    QList<CBaseFrame*> Frames() const;
    void AddFrame(CBaseFrame* frame);
    void RemoveFrame(CBaseFrame* frame);
    void UpdateAllViews(QObject* sender, qint64 hint, QObject* object = nullptr);

    virtual bool OnNewDocument();
    // Reads the document: during a workspace read from the workspace's open file (the path is
    // then the placeholder "xx"), otherwise from the file at path.
    virtual bool OnOpenDocument(const QString& path);
    // Closes every frame and deletes the document (later, from the event loop).
    virtual void OnCloseDocument();
    void SetPathName(const QString&) {}      // documents carry no path
    bool SaveModified() { return true; }      // closing never prompts to save
    bool IsNewDocument() const { return m_newDocument; }
    // The template makes this document new (File > New, a command), not from a file or a
    // workspace: set before OnNewDocument runs, so that a kind whose OnNewDocument does its own
    // set-up without the base's (the hot list's) is new too, and placed as every new window is.
    void MarkNewDocument() { m_newDocument = true; }
    bool IsClosing() const { return m_closing; }
    // An explorer document may stay open when every window is closed.
    virtual bool KeepOpenOnCloseAll() const { return false; }

    // Storing writes the base keys and then WriteExtraKeys; derived documents write their own
    // section around it. Loading does nothing here: each derived reader hands every line it
    // does not know to ReadBaseKey.
    virtual void Serialize(QIODevice& file, bool storing);

    // --- operations in the designed slot order ---
    virtual void WriteExtraKeys(QIODevice& file) {}
    virtual bool ReadExtraKey(const std::string& upperKey, const std::string& line, QIODevice& file) { return false; }
    virtual void OnAfterLoad() {}
    virtual void OnResetContent() {}
    virtual void OnPluginsChanged(int) {}
    // True when the key was a base key (or an extra key a derived document took).
    virtual bool ReadBaseKey(const std::string& upperKey, const std::string& line, QIODevice& file);
    virtual void ResetContent() { OnResetContent(); }
    virtual void AfterLoad() { OnAfterLoad(); }
    virtual void OnLinkChange(const QString& symbol, const QString& interval, int allSessions,
                              int symbolGroup, int intervalGroup, int force) {}
    virtual void OnBaseSettingsChanged() {}
    virtual int HasPluginHelp() { return 0; }
    virtual void ShowPluginHelpMenu(CBaseFrame* frame, int x, int y) {}

    // --- style files ---
    // A file that cannot be opened leaves the document unchanged; returns whether it was read.
    bool LoadStyle(const QString& path, bool keepIdentity);
    // True while LoadStyle reads a style into the document (a reader keeps what a style must
    // not change, such as the title).
    bool IsLoadingStyle() const { return m_keepIdentityWhileLoading; }
    bool SaveStyle(const QString& path);
    // True while SaveStyle writes the document as a style: a writer leaves out what belongs to
    // the window rather than to its look (the sheet's auto-cycler).
    bool IsSavingStyle() const { return m_savingStyle; }
    // The recent style files of the document's kind, most recent first, as the profile holds
    // them now: a style loaded in one window is offered by every window of its kind, in this run
    // and the next. One list for every kind would offer a window the style files of other kinds,
    // which it refuses to read. Documents without a kind of their own share the list of the
    // empty section.
    QStringList RecentStyles() const;

    // The document's kind ("Chart", "QuoteSheet", "LevelII", "MRU" + a display plug-in's
    // extension, ...): it names the profile section of the kind's recent styles.
    void SetDocTypeName(const QString& name) { m_docTypeName = name; }
    QString GetDocTypeName() const { return m_docTypeName; }
    static constexpr int kRecentStyleCount = 4;

    // --- base settings ---
    void SetBaseFont(const LogFont& font);
    const LogFont& GetBaseFont() const { return m_baseFont; }
    QFont BaseFontObject() const;
    QString ApplyIslandPrefix(const QString& symbol) const;
    int GetSymbolStatus() const { return m_symbolGroup; }
    int GetIntervalStatus() const { return m_intervalGroup; }
    bool IsTitleHidden() const { return m_hideTitle; }
    void SetTitleHidden(bool hidden) { m_hideTitle = hidden; }
    QUuid GetGuid() const { return m_guid; }
    bool IsIslandLocked() const { return m_islandLock; }
    bool IsIslandAvailable() const { return m_islandAvailable; }
    bool IsSymbolLinkEnabled() const { return m_symbolLinkEnabled; }
    bool IsIntervalLinkEnabled() const { return m_intervalLinkEnabled; }
    bool IsBroadcastEnabled() const { return m_broadcastEnabled; }
    // The link-group buttons the window's caption carries: one for each kind the window links by,
    // unless the window carries none.
    bool HasSymbolLinkButton() const { return m_linkButtons && m_symbolLinkEnabled; }
    bool HasIntervalLinkButton() const { return m_linkButtons && m_intervalLinkEnabled; }
    bool HideOnClose() const { return m_hideOnClose; }
    void SetHideOnClose(bool hide) { m_hideOnClose = hide; }

    // The link-group commands: store the group, mark modified, refresh.
    void SetSymbolGroup(int group);
    void SetIntervalGroup(int group);
    void ToggleIslandLock();

    // "SkellanCast It!" (command 33506): enabled when the document may be broadcast and a
    // display plug-in can take it; saves the window as a style file, uploads it to the broadcast
    // folder and hands its remote name to the chosen plug-in. False when nothing was sent.
    static constexpr int kBroadcastCommand = 33506;
    bool CanBroadcast() const;
    bool BroadcastIt(QWidget* parent);

signals:
    void viewsUpdated(QObject* sender, qint64 hint, QObject* object);
    void titleChanged(const QString& title);

protected:
    // Whether the content reports a change of what the document stores that the document's own
    // flag has not taken; cleared with the flag.
    virtual bool ContentReportsModified() const { return false; }
    virtual void ClearContentModified() {}
    // Reads lines up to the section's closing line ("[/name]" or "[/Vqname]"), an empty line or
    // the end of the section, handing each line to `take`. Whether the
    // section was read whole is the workspace reader's to judge (it frames every section).
    void ReadSectionLines(QIODevice& file, std::string_view sectionName,
                          const std::function<void(const std::string& line)>& take);
    void EnableLinking(bool symbol, bool interval) { m_symbolLinkEnabled = symbol; m_intervalLinkEnabled = interval; }
    void EnableBroadcast(bool on) { m_broadcastEnabled = on; }
    void SetIslandAvailable(bool on) { m_islandAvailable = on; }
    // A window may link without carrying link buttons (the broadcast room).
    void ShowLinkButtons(bool on) { m_linkButtons = on; }

private:
    friend class CUserCommand;
    friend class CProgramChange;
    // Weak: a closed document has left its template's list, so the template cannot clear it
    // when it ends before the document's scheduled deletion.
    QPointer<QObject> m_template;
    QString m_title;
    bool m_modified = false;
    QList<QPointer<CBaseFrame>> m_frames;

    QString m_docTypeName;
    bool m_hideOnClose = false;
    bool m_keepIdentityWhileLoading = false;
    bool m_savingStyle = false;
    int m_intervalGroup = kLinkWhite;
    int m_symbolGroup = kLinkWhite;
    bool m_hideTitle = false;
    LogFont m_baseFont;
    bool m_intervalLinkEnabled = false;
    bool m_symbolLinkEnabled = false;
    bool m_broadcastEnabled = false;
    bool m_islandAvailable = false;
    bool m_linkButtons = true;
    bool m_islandLock = false;
    QUuid m_guid;
    bool m_newDocument = false;
    bool m_settled = false;
    bool m_touched = false;
    bool m_closing = false;
    CBaseFrame* m_leavingFrame = nullptr;   // the last frame, while its close closes the document
};

// One command the user gives a window (a menu item, a tool button, a key), from before it runs
// until it has run: the window's document counts as changed by it exactly where what the
// workspace stores of the document changed. Handlers mark their document whenever they run; a
// command that sets what stood already (the chart type the chart has, the alignment a column has,
// a style saved from the window loaded back) or whose dialog was cancelled leaves the document as
// unchanged as it found it, and one that changed what is stored marks it whether its handler did
// or not (a style load). A document changed before the command stays changed.
class CUserCommand {
public:
    explicit CUserCommand(CBaseDoc* doc);
    ~CUserCommand();
    CUserCommand(const CUserCommand&) = delete;
    CUserCommand& operator=(const CUserCommand&) = delete;

private:
    QPointer<CBaseDoc> m_doc;   // null when there is nothing to watch
    QByteArray m_stored;
    bool m_touched = false;
};

// What the program does by itself (a step of a chart's tab cycle, and what the windows linked to
// it take from it), from its start to its end: no document it changes counts as changed by it.
// A document changed before stays changed.
class CProgramChange {
public:
    CProgramChange();
    ~CProgramChange();
    CProgramChange(const CProgramChange&) = delete;
    CProgramChange& operator=(const CProgramChange&) = delete;

private:
    struct Kept {
        QPointer<CBaseDoc> doc;
        bool touched;
    };
    QList<Kept> m_unchanged;
};

// The workspace-changed flag of the application: set whenever a document closes or a template
// makes one outside a workspace read (CDocTemplate::OpenDocumentFile), cleared by
// ClearModifiedFlags.
bool IsWorkspaceChangedFlag();
void SetWorkspaceChangedFlag(bool changed);

// The open file of a workspace read: set while a template opens a document, so that the
// document reads its section from it. stored tells whether the window read is one the workspace
// file holds (a workspace read) or one more than it holds (a window sent to the user), which
// changes the workspace as a new window does.
QIODevice* GetWorkspaceOpenFile();
void SetWorkspaceOpenFile(QIODevice* file, bool stored = true);
bool IsWorkspaceOpenFileStored();
