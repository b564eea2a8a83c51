#pragma once

#include <QAction>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include "app/command_target.h"

class CMainFrame;
class QMenu;
class QWidget;
class CBaseDoc;
class CDocTemplate;
enum class DocKind;

// What the commands need of the plug-in host and its auxiliary windows; each may be left empty
// (the command then does nothing, or its item stays disabled).
struct AppCommandServices {
    struct DisplayPlugin {
        QString name;          // the library's path, as the registry names plug-ins
        int commandId = 0;     // 9400 onward, in registry order
        QString description;   // the menu text
    };
    // The enabled display plug-ins (read under the registry's lock).
    std::function<QList<DisplayPlugin>()> displayPlugins;
    // The "Workspace Plugins" chooser; the chosen plug-in's name, empty when cancelled.
    std::function<QString(QWidget* parent)> chooseDisplayPlugin;
    // The enabled chart-study plug-ins (ids from 9001), listed in the "Plugins" pop-up of a menu
    // that holds 32786; their commands go to the chart that is active.
    std::function<QList<DisplayPlugin>()> chartStudyPlugins;
    // The PlugIns manager ("Plugins...").
    std::function<void(QWidget* parent)> showPluginsManager;
    // The registry's name of the enabled plug-in with this GUID and kind.
    std::function<QString(const QString& guid, int kind)> pluginNameByGuid;
    // The address of a web-link command (8780 to 8999); empty when none.
    std::function<QString(int commandId)> webLinkForCommand;
    // Fills the "Web Links" popup of File > New with the web-link commands (once).
    std::function<void(QMenu* popup)> fillWebLinkMenu;
    // The table-of-contents window: shown (made on first use) when hidden; whether it shows.
    std::function<void()> showLessonToc;
    std::function<bool()> isLessonTocVisible;
    // The publish-to-support dialog: the message, or false when cancelled.
    std::function<bool(QWidget* parent, QString* message)> publishPrompt;
    // Puts a text into a notepad document.
    std::function<void(CBaseDoc* notepad, const QString& text)> setNotepadText;
    // The Workspace Info dialog, and whether the user's permissions offer it.
    std::function<void(QWidget* parent)> showWorkspaceInfo;
    std::function<bool()> workspaceInfoPermitted;
    // The modeless progress window of a long upload.
    std::function<void(const QString& text)> progressBegin;
    std::function<void()> progressEnd;
    // Every enabled alert-handler plug-in shows its list of alerts ("Alert List").
    std::function<void(QWidget* parent)> recallAlerts;
    // The Easy Alerts dialog, preset with a symbol and interval.
    std::function<void(QWidget* parent, const QString& symbol, const QString& interval)> easyAlerts;
    // The publishing preferences dialog.
    std::function<void(QWidget* parent)> showPublishingPrefs;
    // Whether the web links list holds anything (fillWebLinkMenu fills the popup).
    std::function<bool()> hasWebLinks;
};

// The application's commands: a new window of every document type, the workspace commands
// (new, open, save, save as, the recent list) and the auto-load toggle. Commands arrive as
// designed command ids from the main frame's menus and toolbars, as the last target of the
// frame's command routing (after the active window and the frame).
class CAppCommands : public QObject, public CCmdTarget {
    Q_OBJECT
public:
    enum Id : int {
        ID_NEW_WORKSPACE = 32798, ID_OPEN_WORKSPACE = 32799, ID_SAVE_WORKSPACE = 32800,
        ID_SAVE_WORKSPACE_AS = 32801,
        ID_NEW_CHART = 32807, ID_NEW_QUOTESHEET = 32809, ID_NEW_HOTLIST = 32811,
        ID_NEW_LEVEL2 = 32900, ID_NEW_OPTIONSHEET = 33004, ID_NEW_SCANNER = 33476,
        ID_NEW_NOTEPAD = 33284, ID_NEW_KESTRUN = 33290, ID_NEW_WEB = 33312,
        ID_NEW_LINK = 33330, ID_NEW_LINKSPACE = 33358, ID_LINK_FIRST = 33398,
        ID_LINK_PREVIOUS = 33395, ID_LINK_NEXT = 33399, ID_LINK_LAST = 33397,
        ID_AUTOLOAD_LAST_WORKSPACE = 33036, ID_VIEW_ALERTS = 33509, ID_BACK_TESTER = 33477,
        ID_NEW_WORKSPACE_PLUGIN = 32912, ID_SKELLANCAST = 33516, ID_PUBLISH_TO_SUPPORT = 33361,
        ID_LESSON_TOC = 33401, ID_PLUGINS_MANAGER = 32789, ID_CHART_PREFERENCES = 32786,
        ID_STUDY_PLUGIN_FIRST = 9001, ID_AUTO_CYCLER = 33371, ID_SKELLANCAST_IT = 33506,
        ID_WORKSPACE_MRU_FIRST = 8760, ID_WORKSPACE_MRU_LAST = 8770,
        ID_DISPLAY_PLUGIN_FIRST = 9400, ID_DISPLAY_PLUGIN_LAST = 9500,
        ID_WEB_LINK_FIRST = 8780, ID_WEB_LINK_LAST = 8999,
        ID_WORKSPACE_INFO = 9901, ID_APP_PREFERENCES = 32877, ID_HELP_ON_WEB = 9902,
        ID_NEW_CHAT_WINDOW = 33324, ID_ADD_ROOM = 33366, ID_NEW_ALERTSHEET = 9903,
    };
    // The broadcasting display plug-in that "SkellanCast" opens.
    static constexpr const char* kSkellanCastPluginGuid = "{BC5A8BA1-720A-11D4-97F3-0060977EE84E}";
    static constexpr const char* kSentToSupport = "Workspace Sent to Support.";   // string 202

    explicit CAppCommands(QObject* parent = nullptr);
    ~CAppCommands() override;

    static AppCommandServices& Services();

    // Connects to the frame's commands and menus and adds the items the frame does not carry.
    void Attach(CMainFrame* frame);
    // The main frame the commands were attached to (null before).
    QWidget* Window() const;

    // Runs a command; false when the id is not one of these.
    bool OnCommand(int id);
    // Whether the id is one of these commands.
    static bool HandlesCommand(int id);
    // The routing's entry: runs a command or fills in its state.
    bool OnCmdMsg(int id, CCmdUI* ui) override;
    bool IsCommandEnabled(int id) const;
    // Enables, disables and checks the items of a menu that is about to show.
    void UpdateMenu(QMenu* menu);
    // Enables and disables the frame's own items and buttons of these commands (toolbar buttons
    // share them with the menus); the frame's timer of update handlers calls it every second.
    void UpdateCommandStates();

    // The file dialog of Open (save false) and Save As (save true); empty when cancelled.
    // Replaceable for tests.
    void SetFilePrompt(std::function<QString(bool save, const QString& start)> prompt) { m_prompt = std::move(prompt); }

    bool NewWorkspace();
    bool OpenWorkspace();
    bool SaveWorkspaceAs();
    // Writes the workspace to "~Publish.sav" and uploads it to the support folder with an
    // optional message; leaves the workspace as modified or unmodified as it was.
    bool PublishWorkspaceToSupport();
    CBaseDoc* NewDocument(DocKind kind);
    // The document of the active window, or null.
    static CBaseDoc* ActiveDocument();
    // Opens an address beginning "HTTP:" or "HTTPS:" (any case) in a new web document; others
    // are ignored (the path of addresses handed over by outside programs).
    CBaseDoc* OpenWebLink(const QString& address);
    // Opens a link of the user's web-links library (the Web Links menu, the explorer).
    CBaseDoc* OpenLibraryWebLink(const QString& address);
    // Opens an address the program itself names (the brand's new-user page) in a web document.
    CBaseDoc* OpenWebPage(const QString& address);

    // Process-wide hand-over values read by the documents while their template creates them.
    static int NewLinkMode();              // 0 new link, 1 first, 2 previous, 3 next, 4 last
    // True while File > New > Alert Sheet opens its window: an alert sheet has no template of its
    // own and is made by the quote-sheet template's factory.
    static bool NewSheetIsAlert();
    static QString PendingWebAddress();
    static int PendingWebMode();           // 0 home, 1 help, 2 a web link, 3 an address of the program
    static void ClearPendingWebAddress();  // the web document took it
    static QString PendingDisplayPlugin(); // the display plug-in the next display document loads
    static void SetPendingDisplayPlugin(const QString& plugin);

private:
    QString PromptFile(bool save);
    CBaseDoc* NewDisplayDocument(const QString& plugin);

    QPointer<QWidget> m_window;
    QTimer* m_updateTimer = nullptr;
    QMap<int, QPointer<QAction>> m_added;   // the items these commands added to the frame's menus
    std::function<QString(bool, const QString&)> m_prompt;
};

CAppCommands* GetAppCommands();

// The file-dialog filter of one template ("Chart Files (*.chart)"), or of every template with
// files when t is null, then "All Files (*)"; *defaultSuffix gets the (first) template's
// extension without its dot.
QString TemplateFileFilter(const CDocTemplate* t, QString* defaultSuffix = nullptr);
// The name a workspace chosen in the save dialog is written under: with ".wkf" added unless it
// ends in ".wkf" or ".lo".
QString WorkspaceSaveName(const QString& chosen);

// The application's file dialog of the style load and save commands: starts in the folder last
// used (profile section "App"), else the preference "UserDir"; true when the user confirmed.
bool DoPromptFileName(QString& fileName, const QString& title, bool open, const CDocTemplate* t,
                      QWidget* parent = nullptr);
