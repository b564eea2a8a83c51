#pragma once
// CMainFrame: the application's one top-level window: menu bar, toolbars, the symbol bar, the
// workspace bar with its tab strip, the status bar, and the MDI area that holds every document
// window. Closing it starts the application's orderly shut-down (CQAppApp).
//
// Menu items and toolbar buttons are QActions carrying their designed command ids
// (util/command_ids.h). A chosen item and its enabled / checked state are routed through the
// active window, the frame and the application (framework/command_target.h); a command nobody handles
// is announced as commandTriggered(id). Bars carry their designed control ids as object names.
//
// Hook points for the shell parts built beside it are the methods marked "Hook".

#include <QMainWindow>
#include <QFont>
#include <QMap>
#include <QPointer>
#include <QWindow>
#include <QToolBar>
#include <functional>

#include "framework/app_command_ids.h"
#include "framework/command_target.h"
#include "framework/main_frame_interface.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class CToolbarCustomizer;
class CShortMenus;

// The toolbar that embeds one window (the workspace bar's tab strip) and lays it out over the
// separator of command 33337 from there to its right edge.
class CResizableToolBar : public QToolBar {
    Q_OBJECT
public:
    using QToolBar::QToolBar;
    void SetEmbeddedWindow(QWidget* window);
    QWidget* EmbeddedWindow() const { return m_embedded; }

private:
    QPointer<QWidget> m_embedded;
};

class CMainFrame : public QMainWindow, public CCmdTarget, public IMainFrame, public AppCommandIds {
    Q_OBJECT
public:
    // Window class name of the frame, kept for outside programs that look for it.
    static constexpr const char* kWindowClassName = "TQ7VMain";
    static constexpr int kRegistryVersion = 609;
    // The workspace bar's tab strip, as wide as its room allows up to this.
    static constexpr int kWorkspaceStripWidth = 500;

    // Control ids of the bars.
    enum BarId : int {
        ID_TOOLBAR = 0xE800, ID_STATUSBAR = 0xE801, ID_MENUBAR = 0xE806,
        ID_CHARTBAR = 0xE901, ID_MISCBAR = 0xE902, ID_LINEBAR = 0xE903, ID_SYMBOLBAR = 0xE905,
        ID_WORKSPACEBAR = 0xE906, ID_PUBBAR = 0xE907, ID_QUOTEBAR = 0xE908,
    };
    // The frame's command ids are the program's (framework/app_command_ids.h); the Window menu
    // lists the open windows as the items of one range (Ctrl+F4 is ID_CLOSE_WINDOW).
    static constexpr int kWindowListCount = ID_WINDOW_LIST_ITEM_LAST - ID_WINDOW_LIST_ITEM_FIRST + 1;

    // Object name of the Window menu (the Studies pop-up's: IMainFrame::kStudiesMenuName).
    static constexpr const char* kWindowMenuName = "WindowMenu";

    CMainFrame();
    ~CMainFrame() override;

    // Creates the frame's bars and windows (the designed OnCreate); false when a bar cannot be
    // made. Traces "LoadFrame #1" to "#3" and "MainFrame::OnCreate #1" onward.
    bool LoadFrame();
    // Restores the placement stored in section "MainFrame"; shows normally when none is stored.
    void ShowAtStartup();
    // Resets the toolbars to their built-in layout once per stored layout version.
    void CheckRegistryVersion();

    QWidget* FrameWidget() override { return this; }
    QMdiArea* MdiArea() const override { return m_mdiArea; }
    QAction* Command(int id) const { return m_commands.value(id); }
    QToolBar* Bar(int id) const { return m_bars.value(id); }
    CResizableToolBar* WorkspaceBar() const { return m_workspaceBar; }
    // The menu bar's short (recently used) menus; "Full Menus" turns them on and off.
    CShortMenus* ShortMenus() const { return m_shortMenus; }
    QToolBar* SymbolBarHolder() const { return m_symbolBarHolder; }

    // Status pane 0 (the message pane); repainted at once. A message replaces a held notice.
    void SetStatusPaneText(int pane, const QString& text);
    // The texts of routine work ("Ready", "Working, %d Items Remaining", "Auto Saving..."): shown
    // unless a notice is held, which a trader must not miss because the idle handler drained a
    // queue.
    void SetRoutineStatusText(const QString& text) override;
    // A note for the user about something a window did on its own (a followed symbol without
    // options): held in the message pane like an alert's notice.
    void ShowNotice(const QString& text, QObject* owner) override;
    // A fired alert, wherever it came from: its text in the message pane and a request for the
    // user's attention (the taskbar entry flashes while the program is not in front), so a
    // trader looking at a chart learns of it. The notice is held until a newer message or alert
    // replaces it or the user resets alerts (ClearAlertNotice).
    void ShowAlertNotice(const QString& text1, const QString& text2) override;
    void ClearAlertNotice() override;
    // A status text of the feed (its notification code 4) goes to pane 0; "ready" (code 3, the
    // feed back after a reconnect) has refused subscriptions asked for again; other codes
    // change nothing.
    void OnFeedClientMessage(int code, const QString& text);
    // A link handed over by another program (the designed WM_USER + 2): copied and opened.
    void OnOpenLinkMessage(const char* heapText);

    static void HideMarketClockSetting();
    static void HideMemoryStatsSetting();
    // The tool windows the View menu shows and hides, each by its command and its "View"
    // profile value in section "MainFrame".
    struct ToolWindowEntry {
        int command;
        QString setting;
        QWidget* window;   // null until made
    };
    QList<ToolWindowEntry> ToolWindows();

    bool IsAutoCyclerPaused() const override { return m_autoCyclerPaused; }

    // Its maker: IMainFrame::SetPositionsWindowMaker.
    // The Position window, made on first use and brought to the front; null without a maker.
    QWidget* GetPositionsWindow() override;

    // --- Command routing (framework/command_target.h) -------------------------------------------------
    // The last target of the route, after the frame itself: the application's commands.
    void SetApplicationTarget(CCmdTarget* target) { m_appTarget = target; }
    // Runs the command through the active window, the frame and the application; true when one
    // of them handled it, else commandTriggered(id) is emitted.
    bool RouteCommand(int id);
    // Fills in the command's state through the same route; true when a target answered.
    bool RouteCommandUI(int id, CCmdUI* ui);
    // Sets an item's enabled and checked state from the route.
    void UpdateCommandUI(QAction* action);
    // Every item of the frame's menus and toolbars.
    void UpdateAllCommandUI() override;
    // The frame's own commands: the bar and window toggles, its dialogs, the window arrangement.
    bool OnCmdMsg(int id, CCmdUI* ui) override;
    // The bars' menu (a right click on a toolbar or the bar area): the View menu's bar toggles,
    // the user's toolbars, "Customize...".
    QMenu* createPopupMenu() override;
    // The frame's own context menu (a right click on the empty workspace area): the bar toggles,
    // then "Alert List" and "Title Bar".
    QMenu* CreateFrameMenu();
    // An item of a pop-up built here that runs the command's route and takes its state from it.
    QAction* AddRoutedItem(QMenu* menu, const QString& text, int id);
    // The buttons of the bars and the user's toolbars (app/toolbar_customize.h).
    CToolbarCustomizer* Toolbars() const { return m_toolbars; }
    // Captures the frame and prints it under the print header; false when nothing was printed.
    bool PrintWorkspace();
    // A content item's store target split at its last separator into folder and file name; false
    // for a target that is not a store path (another scheme, a parent step, no file name).
    static bool SplitContentTarget(const QString& target, QString* folder, QString* name);
    // Restarts the auto-cycler timer with the current rate.
    void RestartAutoCycler();

    // Closing while other programs hold expression objects runs the close steps, then hides the
    // frame and leaves the last steps (and the end of the program) until they release the last
    // one: their formulas still need the feed and the data-set manager.
    bool IsWaitingForClients() const { return m_waitingForClients; }
    // True once the frame's destroy steps (the services' shut-down) have run.
    bool IsDestroyed() const { return m_destroyed; }
    // Closes without waiting for other programs' expression objects (a termination signal).
    // withoutQuestions skips the workspace's save question too: a repeated signal means the
    // user wants the program gone even though nobody answers (the workspace file stays as it
    // was last saved).
    void CloseForExit(bool withoutQuestions = false);

    // --- Hooks -------------------------------------------------------------------------------
    // Creates the symbol bar inside its holder and registers it with the link hub.
    void CreateSymbolBar();
    // Creates the tab strip (mode 1, id 101) in the workspace bar; null when it cannot be made.
    QWidget* CreateTabStrip(QWidget* parent);
    // The status bar's settings, panes, and their saving.
    void LoadStatusBarSettings();
    void SaveStatusBarSettings();
    // Market clock, memory statistics and debug windows (the Position window is deleted with them).
    void CreateToolWindows();
    void DestroyToolWindows();
    // Timer 1 (1000 ms) and timer 2 (auto-cycler, AutoRate seconds).
    void OnTimer1();
    void OnTimer2();
    // Creates and deletes the symbol-link hub; clears the automation link.
    void CreateSymbolLinkHub();
    void DeleteSymbolLinkHub();
    void ClearAutomationLink();
    // Saves the symbol bar's lists at close.
    void SaveSymbolBarLists();

signals:
    void commandTriggered(int id);
    // Every time a pop-up menu opens (after the frame's own additions).
    void menuAboutToShow(QMenu* menu);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // A right click on a bar or on the empty workspace area: the frame's own menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool OnCreate();
    // Shows the ticked tool windows the window system took away; after the frame's window was
    // made anew, ties them to the new one first.
    void KeepTickedToolWindowsShown(bool frameRecreated);
    // Sets or clears one of the frame's window flags (Title Bar, Always on Top) where it stands.
    void SetFrameWindowFlag(Qt::WindowType flag, bool on);
    void BuildMenus();
    QToolBar* CreateBar(int id, const QString& caption, Qt::ToolBarArea area);
    // The View command that shows and hides the bar of the control id; 0 for none.
    static int BarToggleCommand(int barId);
    QAction* MakeCommand(QMenu* menu, const QString& text, int id);
    void InitMenuPopup(QMenu* menu);
    // Fills a pop-up the active window fills (IMainFrame::IsFilledByActiveWindow).
    void FillFromActiveWindow(QMenu* menu);
    void FillWindowList(QMenu* menu);
    // The open windows the Window menu lists, in the order they were opened.
    QList<QMdiSubWindow*> ListedWindows() const;
    void OnActiveWindowChanged();
    bool OnQueryEndSession();
    // The frame's own commands are the rows of one table: each row's ids, the rules that grey
    // and tick its item and its action (main_frame_commands.cpp).
    struct CommandContext;
    static bool RunFrameCommand(CommandContext& here, int id, CCmdUI* ui);
    // The bar a View toggle shows and hides, by its control id (the status bar's too).
    QWidget* ToggledBar(int barId);
    // Shows or hides a tool window of the View menu, keeping its profile value.
    void ToggleToolWindow(int index);
    void ShowWebLinksPopup();
    void OnDestroy();
    // The bars' layout and, beside it, the look options (app/visual_options.h).
    void SaveBarState();
    void RestoreBarState();

    QMdiArea* m_mdiArea = nullptr;
    CCmdTarget* m_appTarget = nullptr;
    QString m_menuName;   // the kind of menu bar last announced
    QMap<int, QAction*> m_commands;
    QMap<int, QToolBar*> m_bars;
    CResizableToolBar* m_workspaceBar = nullptr;
    CToolbarCustomizer* m_toolbars = nullptr;
    CShortMenus* m_shortMenus = nullptr;
    QToolBar* m_symbolBarHolder = nullptr;
    QPointer<QWidget> m_tabStrip;
    QLabel* m_messagePane = nullptr;
    enum class HeldNotice { None, Note, Alert };
    HeldNotice m_heldNotice = HeldNotice::None;
    QMetaObject::Connection m_noticeOwnerGone;   // a held note ends with the window it is about
    QFont m_verticalFont;
    QByteArray m_defaultBarState;
    int m_timer1 = 0;
    int m_timer2 = 0;
    bool m_autoCyclerPaused = false;
    QPointer<QWidget> m_positionsWindow;
    // The frame's native window the shown tool windows were last tied to: Qt tells of a new one
    // twice (the old one gone, the new one made), and each untying maps them anew.
    WId m_toolWindowsTiedTo = 0;
    QPointer<QWidget> m_serverStats;   // deletes itself when closed
    bool m_closing = false;
    bool m_destroyed = false;
    bool m_waitingForClients = false;
    bool m_ignoreClients = false;
    bool m_skipQuestions = false;
};
