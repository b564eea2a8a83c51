#pragma once
// What the window kinds know of the program's commands: their designed ids, the services the
// window kinds lend them, and the values a new document reads while its template creates it. The
// program's CAppCommands runs the commands and sets the values.

#include <QList>
#include <QString>
#include <functional>

class CBaseDoc;
class QMenu;
class QWidget;

struct AppCommandIds {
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
};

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
AppCommandServices& GetAppCommandServices();

// What the command that opens a new document hands over to it while its template creates it.
struct NewDocumentHandOver {
    int linkMode = 0;          // 0 new link, 1 first, 2 previous, 3 next, 4 last
    // True while File > New > Alert Sheet opens its window: an alert sheet has no template of its
    // own and is made by the quote-sheet template's factory.
    bool alertSheet = false;
    QString webAddress;
    int webMode = 0;           // 0 home, 1 help, 2 a web link, 3 an address of the program
    QString displayPlugin;     // the display plug-in the next display document loads
};
NewDocumentHandOver& GetNewDocumentHandOver();
