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

// The program's command ids, each with one meaning: the application's commands, the main frame's
// own, and the ids a window kind answers for itself in the frame's menus (the pane arrangement of
// a Level II or option sheet). A range holds the items one list fills (inclusive bounds). The
// designed numbers are kept: plug-ins, workspace files and the menus of the window kinds use them.
#define TQ_APP_COMMAND_IDS(X) \
    X(ID_NEW_WORKSPACE, 32798) X(ID_OPEN_WORKSPACE, 32799) X(ID_SAVE_WORKSPACE, 32800) \
    X(ID_SAVE_WORKSPACE_AS, 32801) \
    X(ID_NEW_CHART, 32807) X(ID_NEW_QUOTESHEET, 32809) X(ID_NEW_HOTLIST, 32811) \
    X(ID_NEW_LEVEL2, 32900) X(ID_NEW_OPTIONSHEET, 33004) X(ID_NEW_SCANNER, 33476) \
    X(ID_NEW_NOTEPAD, 33284) X(ID_NEW_KESTRUN, 33290) X(ID_NEW_WEB, 33312) \
    X(ID_NEW_LINK, 33330) X(ID_NEW_LINKSPACE, 33358) X(ID_LINK_FIRST, 33398) \
    X(ID_LINK_PREVIOUS, 33395) X(ID_LINK_NEXT, 33399) X(ID_LINK_LAST, 33397) \
    X(ID_AUTOLOAD_LAST_WORKSPACE, 33036) X(ID_VIEW_ALERTS, 33509) X(ID_BACK_TESTER, 33477) \
    X(ID_NEW_WORKSPACE_PLUGIN, 32912) X(ID_SKELLANCAST, 33516) X(ID_PUBLISH_TO_SUPPORT, 33361) \
    X(ID_LESSON_TOC, 33401) X(ID_PLUGINS_MANAGER, 32789) X(ID_CHART_PREFERENCES, 32786) \
    X(ID_AUTO_CYCLER, 33371) X(ID_SKELLANCAST_IT, 33506) \
    X(ID_WORKSPACE_INFO, 9901) X(ID_APP_PREFERENCES, 32877) X(ID_HELP_ON_WEB, 9902) \
    X(ID_NEW_CHAT_WINDOW, 33324) X(ID_ADD_ROOM, 33366) X(ID_NEW_ALERTSHEET, 9903) \
    /* the main frame's own */ \
    X(ID_FEEDBACK, 33377) X(ID_APP_ABOUT, 57664) X(ID_APP_EXIT, 57665) X(ID_FILE_MRU_FIRST, 57616) \
    X(ID_WORKSPACE_SEPARATOR, 33337) X(ID_WINDOW_LIST, 366) X(ID_FILE_PRINT, 57607) \
    X(ID_WINDOW_TILE, 57651) X(ID_CUSTOMIZE, 32822) X(ID_FULL_MENUS, 33475) X(ID_TITLE_BAR, 32876) \
    X(ID_PAUSE_AUTO_CYCLER, 33393) X(ID_BLACK_SCHOLES, 33027) X(ID_CACHING, 33017) \
    X(ID_ALERT_LIST, 33437) X(ID_PRINT_WORKSPACE, 33378) X(ID_STATUSBAR_PROPERTIES, 32820) \
    X(ID_PUBLISHING_PREFS, 33520) X(ID_EASY_ALERTS, 33514) X(ID_NEXT_SERVER, 32991) \
    X(ID_NEW_WEBLINKS, 33333) X(ID_ADD_CURRENT_WORKSPACE, 33340) X(ID_EXPORT_WORKSPACE_IMAGE, 33360) \
    X(ID_PUBLISH_WORKSPACE_IMAGE, 33493) X(ID_ALWAYS_ON_TOP, 32946) X(ID_AUDIBLE_ALERTS, 33491) \
    X(ID_POSITIONS, 33297) X(ID_SERVER_STATS, 33531) X(ID_ADD_ALERT, 33494) X(ID_CLOSE_WINDOW, 57602) \
    X(ID_SYMBOL_BAR_APPLY, 1016) /* the symbol bar's default button, which Enter in the bar presses */ \
    /* the View menu's bars and tool windows, each shown or hidden by its item */ \
    X(ID_VIEW_TOOLBAR, 59392) X(ID_VIEW_STATUS_BAR, 59393) X(ID_VIEW_CHART_BAR, 32777) \
    X(ID_VIEW_QUOTE_SHEET_BAR, 33554) X(ID_VIEW_EXPRESSION_BAR, 32961) X(ID_VIEW_LINE_BAR, 32783) \
    X(ID_VIEW_MISC_BAR, 33354) X(ID_VIEW_PUBLISHING_BAR, 33407) X(ID_VIEW_WORKSPACE_BAR, 33338) \
    X(ID_VIEW_MARKET_CLOCK, 32771) X(ID_VIEW_MEMORY_STATS, 33447) \
    /* answered by the active window of a kind, which takes them from here: the Edit, Chart and \
       Quote Sheet menus (Properties is the active window's own), and the File menu's direct \
       printing that the windows printing without the dialog add after Print */ \
    X(ID_EDIT_CUT, 57635) X(ID_EDIT_COPY, 57634) X(ID_EDIT_PASTE, 57637) X(ID_FILE_PRINT_DIRECT, 57608) \
    X(ID_OVERLAY_SYMBOLS, 33015) X(ID_CURSOR_TRACKING, 33034) X(ID_CURSOR_WINDOW, 33035) \
    X(ID_TOOL_POINTER, 32855) X(ID_TOOL_LINE, 32856) X(ID_TOOL_RAY, 32857) X(ID_TOOL_EXTENDED_LINE, 32858) \
    X(ID_TOOL_RETRACEMENT, 32860) X(ID_TOOL_PRICE_MAGNET, 32861) X(ID_TOOL_REGRESSION_LINE, 32862) \
    X(ID_TOOL_NOTES, 32863) X(ID_TOOL_SPEED_RESISTANCE_LINE, 33579) X(ID_EDIT_LINES, 33424) \
    X(ID_QUOTE_SHEET_PREFERENCES, 32790) X(ID_HOT_LIST_PREFERENCES, 33331) X(ID_SCANNER_PREFERENCES, 33478) \
    X(ID_PROPERTIES, 33285) \
    /* answered by the active document of every kind that keeps styles: the Quote Sheet menu's \
       Styles pop-up, which the active sheet fills, and the sheet's auto-cycler switch */ \
    X(ID_LOAD_STYLE, 32881) X(ID_LOAD_DEFAULT_STYLE, 32882) X(ID_SET_DEFAULT_STYLE, 32883) \
    X(ID_SAVE_STYLE, 32985) X(ID_AUTO_CYCLE_SHEET, 33375) \
    /* answered by the active Level II or option sheet only: the arrangement of its panes */ \
    X(ID_SIDE_BY_SIDE, 33005) X(ID_STACKED, 33006)
#define TQ_APP_COMMAND_RANGES(R) \
    R(ID_STUDY_PLUGIN, 9001, 9101) R(ID_WORKSPACE_MRU, 8760, 8770) R(ID_DISPLAY_PLUGIN, 9400, 9499) \
    R(ID_RECENT_STYLE, 8700, 8750) R(ID_WEB_LINK, 8780, 8999) R(ID_CONTENT, 9500, 9799) R(ID_WINDOW_LIST_ITEM, 0xFF00, 0xFF00 + 199) \
    R(ID_USER_TOOLBAR, 32865, 32874) /* the user's toolbars, shown and hidden from the bars' menu */

struct AppCommandIds {
#define TQ_COMMAND_ENUMERATOR(name, id) name = id,
#define TQ_RANGE_ENUMERATORS(name, first, last) name##_FIRST = first, name##_LAST = last,
    enum Id : int { TQ_APP_COMMAND_IDS(TQ_COMMAND_ENUMERATOR) TQ_APP_COMMAND_RANGES(TQ_RANGE_ENUMERATORS) };
#undef TQ_COMMAND_ENUMERATOR
#undef TQ_RANGE_ENUMERATORS
    // The broadcasting display plug-in that "SkellanCast" opens.
    static constexpr const char* kSkellanCastPluginGuid = "{BC5A8BA1-720A-11D4-97F3-0060977EE84E}";
    static constexpr const char* kSentToSupport = "Workspace Sent to Support.";   // string 202
};

// The table the ids above are made from, for the checks that walk it: an id is a range of one.
struct AppCommandIdEntry {
    const char* name;
    int first;
    int last;
};
inline constexpr AppCommandIdEntry kAppCommandIdTable[] = {
#define TQ_COMMAND_ENTRY(name, id) {#name, id, id},
#define TQ_RANGE_ENTRY(name, first, last) {#name, first, last},
    TQ_APP_COMMAND_IDS(TQ_COMMAND_ENTRY) TQ_APP_COMMAND_RANGES(TQ_RANGE_ENTRY)
#undef TQ_COMMAND_ENTRY
#undef TQ_RANGE_ENTRY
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
