#include "app/app_shell.h"
#include "app/main_frame.h"

#include "app/app_dialogs.h"
#include "app/app_property_sheet.h"
#include "app/app_services.h"
#include "framework/busy_marker.h"
#include "app/feed_frame.h"
#include "framework/frame_timers.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/server_switch.h"
#include "app/logo_menu.h"
#include "framework/mdi_client.h"
#include "app/qapp_app.h"
#include "framework/registered_messages.h"
#include "app/status_bar.h"
#include "framework/symbol_link_hub.h"
#include "util/image_export.h"
#include "app/app_commands.h"
#include "framework/tab_strip.h"
#include "framework/workspace_file.h"
#include "util/message_boxes.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/command_ids.h"
#include "util/content_menu.h"
#include "util/debug_log.h"
#include "util/draw_helpers.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/recent_list.h"
#include "formula/expression_object.h"
#include "marketdata/data_feed.h"
#include "platform/dravix/dravix_types.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QTime>
#include <QTimerEvent>
#include <QWindow>

namespace {

const QString kSection = QStringLiteral("MainFrame");
// Marks the Window menu's items that list the open windows (rebuilt at every opening).
constexpr const char* kWindowListItem = "windowListItem";

constexpr int kFeedStatusCode = dravix::CLIENTMSG_STATUS;
constexpr int kAddAlert = 33494;   // the application's custom-alert entry
// The items of the brand's content menu.
constexpr int kContentFirst = CContentMenu::kStatusCommand;
constexpr int kContentLast = 9799;

// A content item's target: a web address opens in a web window; anything else names a workspace
// published in the remote store.
void OpenContentItem(const QString& target)
{
    if (target.isEmpty())
        return;
    const QString upper = target.toUpper();
    if (upper.startsWith(QLatin1String("HTTP:")) || upper.startsWith(QLatin1String("HTTPS:"))) {
        if (CAppCommands* commands = GetAppCommands())
            commands->OpenWebPage(target);
        return;
    }
    QString folder, name;
    if (!CMainFrame::SplitContentTarget(target, &folder, &name)) {
        ShowMessageBox(nullptr, QStringLiteral("The content item \"%1\" names neither a web page nor a published workspace.")
                                    .arg(target),
                       QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    if (auto& open = GetWorkspaceHooks().openPublished) {
        open(folder, name);
        return;
    }
    ShowMessageBox(nullptr, QStringLiteral("The published workspace \"%1\" cannot be opened: the remote store is not available.")
                                .arg(target),
                   QMessageBox::Information, QMessageBox::Ok);
}

} // namespace

// --- CResizableToolBar -----------------------------------------------------------------------

void CResizableToolBar::SetEmbeddedWindow(QWidget* window)
{
    m_embedded = window;
    if (window)
        addWidget(window);
}

void CResizableToolBar::resizeEvent(QResizeEvent* event)
{
    QToolBar::resizeEvent(event);
    if (m_embedded)
        m_embedded->setMinimumWidth(qMax(100, width() - 40));
}

// --- CMainFrame ------------------------------------------------------------------------------

CMainFrame::CMainFrame()
{
    setObjectName(QLatin1String(kWindowClassName));
    setAttribute(Qt::WA_DeleteOnClose, false);
    CreateSymbolLinkHub();
}

CMainFrame::~CMainFrame()
{
    if (!m_destroyed)
        OnDestroy();
}

bool CMainFrame::LoadFrame()
{
    DebugLog("LoadFrame #1\n");
    const bool created = OnCreate();
    DebugLog("LoadFrame #2\n");
    if (created && !g_AppPreferences.SetFullMenu) {
        // Short (recently used) menus are not offered: the full menus are always shown.
        g_AppPreferences.SetFullMenu = 1;
        g_AppPreferences.Save();
    }
    DebugLog("LoadFrame #3\n");
    return created;
}

QAction* CMainFrame::MakeCommand(QMenu* menu, const QString& text, int id)
{
    QAction* a = AddCommand(menu, text, id);
    m_commands.insert(id, a);
    connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    return a;
}

void CMainFrame::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QString::number(ID_MENUBAR));

    auto* file = new CLogoMenu(QStringLiteral("&File"), bar);
    bar->addMenu(file);
    QMenu* newMenu = file->addMenu(QStringLiteral("&New"));
    MakeCommand(newMenu, QStringLiteral("&Chart"), ID_NEW_CHART);
    MakeCommand(newMenu, QStringLiteral("Quote Sheet"), 32809);
    MakeCommand(newMenu, QStringLiteral("Option Sheet"), 33004);
    MakeCommand(newMenu, QStringLiteral("&Hot List"), 32811);
    MakeCommand(newMenu, QStringLiteral("Level II"), 32900);
    MakeCommand(newMenu, QStringLiteral("&Notepad"), 33284);
    MakeCommand(newMenu, QStringLiteral("Kestrun"), 33290);
    MakeCommand(newMenu, QStringLiteral("Web Browser"), 33312);
    MakeCommand(newMenu, QStringLiteral("New Chat Window"), 33324);
    MakeCommand(newMenu, QStringLiteral("New WebLinks"), ID_NEW_WEBLINKS);
    file->addSeparator();
    MakeCommand(file, QStringLiteral("New Workspace"), 32798);
    MakeCommand(file, QStringLiteral("Open Workspace..."), 32799);
    MakeCommand(file, QStringLiteral("Save Workspace"), 32800);
    file->addSeparator();
    MakeCommand(file, QStringLiteral("&Print..."), 57607)->setShortcut(QKeySequence::Print);
    MakeCommand(file, QStringLiteral("Print Workspace..."), ID_PRINT_WORKSPACE);
    MakeCommand(file, QStringLiteral("&Export Workspace as Image.."), ID_EXPORT_WORKSPACE_IMAGE);
    MakeCommand(file, QStringLiteral("Publish Workspace to Web as Image..."), ID_PUBLISH_WORKSPACE_IMAGE);
    MakeCommand(file, QStringLiteral("Add Current Workspace"), ID_ADD_CURRENT_WORKSPACE);
    QMenu* recent = file->addMenu(QStringLiteral("Recent Workspaces"));
    MakeCommand(recent, QStringLiteral("(none)"), ID_WORKSPACE_MRU_FIRST)->setEnabled(false);
    file->addSeparator();
    MakeCommand(file, QStringLiteral("E&xit"), ID_APP_EXIT);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    MakeCommand(edit, QStringLiteral("Cu&t"), 57635)->setShortcut(QKeySequence::Cut);
    MakeCommand(edit, QStringLiteral("&Copy"), 57634)->setShortcut(QKeySequence::Copy);
    MakeCommand(edit, QStringLiteral("&Paste"), 57637)->setShortcut(QKeySequence::Paste);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    MakeCommand(view, QStringLiteral("&Toolbar"), 59392);
    MakeCommand(view, QStringLiteral("Chart Bar"), 32777);
    MakeCommand(view, QStringLiteral("Quote Sheet Bar"), 33554);
    MakeCommand(view, QStringLiteral("Expression Bar"), 32961);
    MakeCommand(view, QStringLiteral("Line Bar"), 32783);
    MakeCommand(view, QStringLiteral("Misc. Bar"), 33354);
    MakeCommand(view, QStringLiteral("&Publishing Bar"), 33407);
    MakeCommand(view, QStringLiteral("&Workspace Bar"), 33338);
    MakeCommand(view, QStringLiteral("&Status Bar"), 59393);
    MakeCommand(view, QStringLiteral("Title Bar"), 32876);
    MakeCommand(view, QStringLiteral("Always on Top"), ID_ALWAYS_ON_TOP);
    MakeCommand(view, QStringLiteral("Status Bar Properties..."), ID_STATUSBAR_PROPERTIES);
    MakeCommand(view, QStringLiteral("Market Clock"), 32771);
    MakeCommand(view, QStringLiteral("Memory Stats"), 33447);
    MakeCommand(view, QStringLiteral("Server Stats"), ID_SERVER_STATS);
    MakeCommand(view, QStringLiteral("Alert List"), ID_ALERT_LIST);
    MakeCommand(view, QStringLiteral("Add Alert..."), kAddAlert);
    MakeCommand(view, QStringLiteral("Easy Alerts..."), ID_EASY_ALERTS);
    MakeCommand(view, QStringLiteral("Toggle Audible Alerts"), ID_AUDIBLE_ALERTS);
    view->addSeparator();
    MakeCommand(view, QStringLiteral("Customize..."), 32822);
    MakeCommand(view, QStringLiteral("Full Menus"), 33475);
    MakeCommand(view, QStringLiteral("App Preferences..."), ID_APP_PREFERENCES);

    QMenu* chart = bar->addMenu(QStringLiteral("&Chart"));
    MakeCommand(chart, QStringLiteral("Chart Preferences..."), 32786);
    MakeCommand(chart, QStringLiteral("Overlay Symbols..."), 33015);
    MakeCommand(chart, QStringLiteral("Cursor Tracking"), 33034);
    MakeCommand(chart, QStringLiteral("Cursor Window"), 33035);
    // Filled by the active chart each time it opens (the chart's own Studies menu).
    QMenu* studies = chart->addMenu(QStringLiteral("Studies"));
    studies->setObjectName(QLatin1String(kStudiesMenuName));
    chart->addSeparator();
    MakeCommand(chart, QStringLiteral("Pointer"), 32855);
    MakeCommand(chart, QStringLiteral("Line"), 32856);
    MakeCommand(chart, QStringLiteral("Ray"), 32857);
    MakeCommand(chart, QStringLiteral("Extended Line"), 32858);
    MakeCommand(chart, QStringLiteral("Retracement"), 32860);
    MakeCommand(chart, QStringLiteral("Price Magnet"), 32861);
    MakeCommand(chart, QStringLiteral("Regression Line"), 32862);
    MakeCommand(chart, QStringLiteral("Notes"), 32863);
    MakeCommand(chart, QStringLiteral("Speed Resistance Line"), 33579);
    MakeCommand(chart, QStringLiteral("Edit Lines..."), 33424);

    QMenu* alerts = bar->addMenu(QStringLiteral("&Alerts"));
    for (const auto& [id, text] : GetSimpleAlertHooks().menuRows) {
        if (id == 0)
            alerts->addSeparator();
        else
            MakeCommand(alerts, text, id);
    }
    alerts->menuAction()->setVisible(!alerts->actions().isEmpty());

    QMenu* sheet = bar->addMenu(QStringLiteral("&Quote Sheet"));
    MakeCommand(sheet, QStringLiteral("Quote Sheet Preferences..."), 32790);
    MakeCommand(sheet, QStringLiteral("Hot List Preferences..."), 33331);
    MakeCommand(sheet, QStringLiteral("Scanner Preferences..."), 33478);
    MakeCommand(sheet, QStringLiteral("Properties..."), 33285);

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    MakeCommand(tools, QStringLiteral("Auto Cycler..."), ID_AUTO_CYCLER);
    MakeCommand(tools, QStringLiteral("Pause Auto Cycler"), ID_PAUSE_AUTO_CYCLER);
    MakeCommand(tools, QStringLiteral("Black Scholes Preferences..."), ID_BLACK_SCHOLES);
    MakeCommand(tools, QStringLiteral("&Caching..."), ID_CACHING);
    MakeCommand(tools, QStringLiteral("Publishing Preferences..."), ID_PUBLISHING_PREFS);
    MakeCommand(tools, QStringLiteral("Next Server"), ID_NEXT_SERVER);
    MakeCommand(tools, QStringLiteral("Add Room..."), 33366);
    MakeCommand(tools, QStringLiteral("Feedback"), ID_FEEDBACK);

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QLatin1String(kWindowMenuName));
    // Ctrl+F4 closes the active window, asking what its caption's close button asks.
    QAction* closeWindow = MakeCommand(window, QStringLiteral("&Close Window"), ID_CLOSE_WINDOW);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    closeWindow->setShortcutContext(Qt::WindowShortcut);
    window->addSeparator();
    MakeCommand(window, QStringLiteral("&Tile"), 57651);
    MakeCommand(window, QStringLiteral("Side by Side"), 33005);
    MakeCommand(window, QStringLiteral("Stacked"), 33006);
    MakeCommand(window, QStringLiteral("Windows..."), ID_WINDOW_LIST);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    MakeCommand(help, QStringLiteral("&About..."), ID_APP_ABOUT);

    // The chart's and the sheets' menus act on a window of their kind only.
    for (QMenu* windowMenu : {chart, alerts, sheet, edit})
        for (QAction* a : windowMenu->actions())
            MarkWindowCommand(a);
    // The Position window belongs to the program: it opens whichever window is active.
    MakeCommand(sheet, QStringLiteral("&Positions..."), ID_POSITIONS);

    for (QMenu* menu : bar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { InitMenuPopup(menu); });
}

QToolBar* CMainFrame::CreateBar(int id, const QString& caption, Qt::ToolBarArea area)
{
    QToolBar* bar = id == ID_WORKSPACEBAR ? new CResizableToolBar(caption, this) : new QToolBar(caption, this);
    bar->setObjectName(QString::number(id));
    bar->setFloatable(true);
    bar->setMovable(true);
    bar->setAllowedAreas(id == ID_WORKSPACEBAR ? (Qt::TopToolBarArea | Qt::BottomToolBarArea)
                                               : Qt::AllToolBarAreas);
    addToolBar(area, bar);
    m_bars.insert(id, bar);
    return bar;
}

bool CMainFrame::OnCreate()
{
    int step = 1;
    auto trace = [&step] { DebugLog("MainFrame::OnCreate #%d\n", step++); };

    trace();   // 1. The MDI client with scroll bars.
    m_mdiArea = new CMdiClient(this);
    m_mdiArea->setObjectName(QStringLiteral("MDIClient"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnActiveWindowChanged);

    trace();   // 2. User toolbar images (".\UserImages.bmp") are not used by these toolbars.
    trace();   // 3. Basic commands: every menu is shown in full.
    trace();   // 4. Protected commands: the dynamic items are rebuilt on every opening.
    trace();   // 5.
    SplashStatus(QStringLiteral("Initializing Toolbars..."));

    trace();   // 6. Menu bar.
    BuildMenus();
    menuBar()->setWindowTitle(QStringLiteral("Menu Bar"));

    trace();   // 7. Toolbars, each with its commands.
    struct BarLayout { int id; const char* caption; std::initializer_list<int> commands; };
    const BarLayout bars[] = {
        {ID_TOOLBAR, "Tool Bar", {32798, 32799, 32800, 57607, 57635, 57634, 57637}},
        {ID_CHARTBAR, "Chart Bar", {ID_NEW_CHART, 32809, 32811, 32900, 33284}},
        {ID_QUOTEBAR, "Quote Bar", {32790, 33285}},
        {ID_MISCBAR, "Misc. Bar", {33312, 33290, 32771}},
        {ID_LINEBAR, "Line Bar", {32855, 32856, 32857, 32858, 32860, 32862, 32863, 32861}},
        {ID_PUBBAR, "Pub Bar", {}},
        {ID_WORKSPACEBAR, "Workspace Bar", {}},
    };
    for (const BarLayout& layout : bars) {
        QToolBar* bar = CreateBar(layout.id, QString::fromLatin1(layout.caption), Qt::TopToolBarArea);
        for (int id : layout.commands)
            if (QAction* a = m_commands.value(id))
                bar->addAction(a);
    }
    m_workspaceBar = static_cast<CResizableToolBar*>(m_bars.value(ID_WORKSPACEBAR));

    trace();   // 8. The symbol bar ("Expression Bar1").
    m_symbolBarHolder = CreateBar(ID_SYMBOLBAR, QStringLiteral("Expression Bar1"), Qt::TopToolBarArea);
    CreateSymbolBar();

    trace();   // 9. Status bar: message pane and the lock indicators.
    statusBar()->setObjectName(QString::number(ID_STATUSBAR));
    m_messagePane = new QLabel(statusBar());
    m_messagePane->setObjectName(QStringLiteral("StatusPane0"));
    statusBar()->addWidget(m_messagePane, 1);

    trace();   // 10. Docking: every bar on any side, the workspace bar top or bottom (above).
    trace();   // 11. Symbol bar registration with the hub (CreateSymbolBar).
    trace();   // 12. Dock order: menu bar, Tool Bar, symbol bar, Chart Bar, Quote, Misc, Line, Pub, Workspace.
    removeToolBar(m_symbolBarHolder);
    insertToolBar(m_bars.value(ID_CHARTBAR), m_symbolBarHolder);
    m_symbolBarHolder->show();
    SplashStep();

    trace();   // 13. Hidden at start: Misc. Bar, Line Bar, Pub Bar, Quote Bar.
    for (int id : {ID_MISCBAR, ID_LINEBAR, ID_PUBBAR, ID_QUOTEBAR})
        m_bars.value(id)->hide();

    trace();   // 14. The tab strip inside the workspace bar.
    if (QWidget* strip = CreateTabStrip(m_workspaceBar)) {
        m_tabStrip = strip;
        m_workspaceBar->SetEmbeddedWindow(strip);
    }
    // Ctrl+Page Up / Down step through the workspace tabs wherever the focus is in the frame.
    for (const auto& [key, delta] : {std::pair{Qt::Key_PageUp, -1}, std::pair{Qt::Key_PageDown, 1}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        connect(shortcut, &QShortcut::activated, this, [this, delta = delta] {
            if (auto* strip = qobject_cast<CTabStrip*>(m_tabStrip.data()))
                strip->StepSelection(delta);
        });
    }
    // Not shown at start: View > Workspace Bar shows it.
    m_workspaceBar->hide();

    trace();   // 15. User-defined toolbars and the window list come with the menus.
    trace();   // 16. The vertical font of the menu logo strip.
    m_verticalFont = QFont(QStringLiteral("Arial"));
    m_verticalFont.setPixelSize(15);
    m_verticalFont.setBold(true);
    m_verticalFont.setItalic(true);
    if (auto* logo = menuBar()->findChild<CLogoMenu*>())
        logo->SetLogoFont(m_verticalFont);

    trace();   // 17.
    m_autoCyclerPaused = GetProfileYesNo(kSection, QStringLiteral("AutoCyclerPaused"), 0) != 0;

    trace();   // 18.
    SplashStatus(QStringLiteral("Initializing Statusbar..."));
    LoadStatusBarSettings();
    SplashStep();

    trace();   // 19.
    if (g_pDataFeed)
        DebugLog("Logged into: %s\n", g_pDataFeed->GetServerName());

    trace();   // 20. Tool windows.
    CreateToolWindows();

    trace();   // 21. Timers.
    SplashStatus(QStringLiteral("Initializing..."));
    m_timer1 = startTimer(1000);
    m_timer2 = startTimer(qMax(1, g_AppPreferences.AutoRate) * 1000);

    m_defaultBarState = saveState(kRegistryVersion);
    RestoreBarState();
    OnActiveWindowChanged();   // the frame's own menu bar, announced once it is complete
    trace();   // 22.
    return true;
}

QWidget* CMainFrame::GetPositionsWindow()
{
    if (const auto& maker = PositionsWindowMaker())
        m_positionsWindow = maker(this);
    return m_positionsWindow;
}

void CMainFrame::ShowAtStartup()
{
    // Set before the first show: a change of window flags later would hide the window again.
    setWindowFlag(Qt::WindowStaysOnTopHint, g_AppPreferences.AlwaysOnTop != 0);
    if (!RestoreWindowPos(this, kSection, false, false))
        show();
}

void CMainFrame::CheckRegistryVersion()
{
    if (GetProfileInt(kSection, QStringLiteral("RegistryVersion"), 0) == kRegistryVersion)
        return;
    WriteProfileInt(kSection, QStringLiteral("RegistryVersion"), kRegistryVersion);
    RemoveProfileEntry(kSection, QStringLiteral("BarState"));
    restoreState(m_defaultBarState, kRegistryVersion);
}

void CMainFrame::SaveBarState()
{
    WriteProfileString(kSection, QStringLiteral("BarState"),
                       QString::fromLatin1(saveState(kRegistryVersion).toBase64()));
}

void CMainFrame::RestoreBarState()
{
    const QString stored = GetProfileString(kSection, QStringLiteral("BarState"));
    if (!stored.isEmpty())   // bars that no longer exist are skipped; others restored
        restoreState(QByteArray::fromBase64(stored.toLatin1()), kRegistryVersion);
}

void CMainFrame::SetStatusPaneText(int pane, const QString& text)
{
    if (pane == 0 && m_messagePane) {
        m_heldNotice = HeldNotice::None;
        m_messagePane->setText(text);
        m_messagePane->repaint();
    }
}

void CMainFrame::SetRoutineStatusText(const QString& text)
{
    if (m_heldNotice == HeldNotice::None)
        SetStatusPaneText(0, text);
}

void CMainFrame::ShowNotice(const QString& text)
{
    SetStatusPaneText(0, text);
    if (m_messagePane)
        m_heldNotice = HeldNotice::Note;
}

void CMainFrame::ShowAlertNotice(const QString& text1, const QString& text2)
{
    const QString what = (text1.trimmed() + QLatin1Char(' ') + text2.trimmed()).trimmed();
    // The market's time, as the market clock shows it: the wall clock may be hours away.
    SetStatusPaneText(0, QStringLiteral("Alert: %1 (%2)").arg(what, QString::fromStdString(MarketTimeText())));
    if (m_messagePane)
        m_heldNotice = HeldNotice::Alert;
    QApplication::alert(this);
}

void CMainFrame::ClearAlertNotice()
{
    if (m_heldNotice == HeldNotice::Alert)
        SetStatusPaneText(0, QStringLiteral("Ready"));
}

void CMainFrame::OnFeedClientMessage(int code, const QString& text)
{
    if (code == kFeedStatusCode)
        SetStatusPaneText(0, text);
    else if (code == dravix::CLIENTMSG_READY)
        FeedFrameFeedReady(this);
}

void CMainFrame::OnOpenLinkMessage(const char* heapText)
{
    if (!heapText)
        return;
    const QString link = QString::fromUtf8(heapText);
    if (CQAppApp* app = GetApp())
        app->OpenWebLink(link);
}

void CMainFrame::HideMarketClockSetting()
{
    WriteProfileYesNo(kSection, QStringLiteral("ViewMarketClock"), 0);
}

void CMainFrame::HideMemoryStatsSetting()
{
    WriteProfileYesNo(kSection, QStringLiteral("ViewMemoryStats"), 0);
}

bool CMainFrame::event(QEvent* e)
{
    if (e->type() == dravix::FeedClientEvent::kType) {
        // The feed's notification (the designed WM_FEEDCLIENT); the frame shows status texts.
        const auto* feed = static_cast<const dravix::FeedClientEvent*>(e);
        OnFeedClientMessage(feed->wParam(), QString::fromStdString(feed->text()));
        return true;
    }
    // A ticked tool window stays beside the frame: a frame resized, restored or re-created
    // (Title Bar, Always on Top) must not leave it hidden.
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowStateChange:
        QTimer::singleShot(0, this, [this] { KeepTickedToolWindowsShown(false); });
        break;
    case QEvent::WinIdChange:
        // The frame's window was made anew (the first web page switches it to a surface the
        // browser can draw on): the tool windows tied to the old one are tied to the new one.
        QTimer::singleShot(0, this, [this] { KeepTickedToolWindowsShown(true); });
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

QMenu* CMainFrame::createPopupMenu()
{
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    for (auto [text, id] : {std::pair{"Alert List", int(ID_ALERT_LIST)}, {"Title Bar", int(ID_TITLE_BAR)}}) {
        QAction* a = new QAction(QString::fromLatin1(text), menu);
        SetCommandId(a, id);
        menu->addAction(a);
        const int command = id;
        connect(a, &QAction::triggered, this, [this, command] { RouteCommand(command); });
        UpdateCommandUI(a);
    }
    return menu;
}

void CMainFrame::KeepTickedToolWindowsShown(bool frameRecreated)
{
    if (!isVisible() || isMinimized() || m_closing)
        return;
    const std::pair<const char*, QWidget*> windows[] = {{"ViewMarketClock", FeedFrameMarketClock(this)},
                                                        {"ViewMemoryStats", FeedFrameMemoryStats(this)}};
    for (const auto& [key, window] : windows) {
        if (!window || GetProfileYesNo(kSection, QLatin1String(key), 1) == 0)
            continue;
        // The window system tied the tool window to the frame's old window (and may have taken
        // it away with it): mapped again, it is tied to the new one, where it was.
        if (frameRecreated && !window->isHidden()) {
            const QPoint at = window->pos();
            window->hide();
            // Its tie went with the frame's old window.
            if (QWindow* handle = window->windowHandle())
                handle->setTransientParent(windowHandle());
            window->move(at);
            DebugLog("MainFrame: %s shown again over the frame's new window\n", key);
        }
        if (window->isHidden())
            window->show();
    }
}

void CMainFrame::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer1)
        OnTimer1();
    else if (e->timerId() == m_timer2)
        OnTimer2();
    else
        QMainWindow::timerEvent(e);
}

void CMainFrame::InitMenuPopup(QMenu* menu)
{
    // The active window sees the opening first.
    for (CCmdTarget* target : ActiveWindowRoute(m_mdiArea))
        if (target->OnInitMenuPopup(menu))
            break;
    CQAppApp* app = GetApp();
    // Help on the web, right after About.
    if (FindCommand(menu, ID_APP_ABOUT) && !FindCommand(menu, ID_HELP_ON_WEB)) {
        const int at = FindCommandIndex(menu, ID_APP_ABOUT);
        const QList<QAction*> actions = menu->actions();
        QAction* a = new QAction(QStringLiteral("Help on the Web..."), menu);
        SetCommandId(a, ID_HELP_ON_WEB);
        m_commands.insert(ID_HELP_ON_WEB, a);
        connect(a, &QAction::triggered, this, [this] { RouteCommand(ID_HELP_ON_WEB); });
        menu->insertAction(at + 1 < actions.size() ? actions[at + 1] : nullptr, a);
    }
    // The brand's content links after Feedback.
    if (FindCommand(menu, ID_FEEDBACK)) {
        int nextId = CContentMenu::kStatusCommand + 1;
        g_ContentMenu.Fill(menu, nextId);
        const QList<QMenu*> menus = QList<QMenu*>{menu} + menu->findChildren<QMenu*>();
        for (QMenu* m : menus)
            for (QAction* a : m->actions())
                if (const int id = CommandIdOf(a); id >= kContentFirst && id <= kContentLast
                    && !a->property("routed").toBool()) {
                    a->setProperty("routed", true);
                    connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
                }
    }
    // The recent workspaces.
    if (app && app->RecentWorkspaces()
        && (FindCommand(menu, ID_FILE_MRU_FIRST) || FindCommand(menu, ID_WORKSPACE_MRU_FIRST))) {
        const QStringList entries = app->RecentWorkspaces()->Entries();
        for (QAction* a : menu->actions()) {
            const int id = CommandIdOf(a);
            if (id >= ID_WORKSPACE_MRU_FIRST && id <= ID_WORKSPACE_MRU_FIRST + 10) {
                m_commands.remove(id);
                menu->removeAction(a);
                a->deleteLater();
            }
        }
        if (entries.isEmpty()) {
            MakeCommand(menu, QStringLiteral("(none)"), ID_WORKSPACE_MRU_FIRST)->setEnabled(false);
        } else {
            for (int i = 0; i < entries.size() && i <= 10; ++i)
                MakeCommand(menu, QStringLiteral("&%1 %2").arg(i + 1).arg(entries[i]), ID_WORKSPACE_MRU_FIRST + i);
        }
    }
    if (menu->objectName() == QLatin1String(kWindowMenuName))
        FillWindowList(menu);
    // The Studies pop-up is the active chart's: filled now, so that it shows greyed without one.
    if (QMenu* studies = menu->findChild<QMenu*>(QLatin1String(kStudiesMenuName), Qt::FindDirectChildrenOnly)) {
        studies->clear();
        for (CCmdTarget* target : ActiveWindowRoute(m_mdiArea))
            if (target->OnInitMenuPopup(studies))
                break;
        studies->menuAction()->setEnabled(!studies->isEmpty());
    }
    emit menuAboutToShow(menu);
    for (QAction* a : menu->actions())
        UpdateCommandUI(a);
}

void CMainFrame::FillWindowList(QMenu* menu)
{
    // The open windows, as numbered items at the end of the menu; the active one ticked.
    for (QAction* a : menu->actions())
        if (a->property(kWindowListItem).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    const QList<QMdiSubWindow*> windows = ListedWindows();
    if (!windows.isEmpty())
        menu->addSeparator()->setProperty(kWindowListItem, true);
    for (int i = 0; i < windows.size(); ++i) {
        const QString title = QString(windows[i]->windowTitle()).replace(QLatin1Char('&'), QLatin1String("&&"));
        const int number = i + 1;
        QAction* a = AddCommand(menu, number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                                  : QStringLiteral("%1 %2").arg(number).arg(title),
                                ID_WINDOW_LIST_FIRST + i);
        a->setProperty(kWindowListItem, true);
        const int id = ID_WINDOW_LIST_FIRST + i;
        connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    }
}

QList<QMdiSubWindow*> CMainFrame::ListedWindows() const
{
    QList<QMdiSubWindow*> listed;
    for (QMdiSubWindow* w : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden() && listed.size() < kWindowListCount)
            listed << w;
    return listed;
}

bool CMainFrame::RouteCommandUI(int id, CCmdUI* ui)
{
    QList<CCmdTarget*> route = ActiveWindowRoute(m_mdiArea);
    route << this << m_appTarget;
    return RouteCmdMsg(route, id, ui);
}

bool CMainFrame::RouteCommand(int id)
{
    // A greyed command is never run, however it was reached (a shortcut, a button not yet
    // updated).
    CCmdUI ui(id);
    if (RouteCommandUI(id, &ui) && !ui.IsEnabled())
        return true;
    QList<CCmdTarget*> route = ActiveWindowRoute(m_mdiArea);
    route << this << m_appTarget;
    if (RouteCmdMsg(route, id, nullptr))
        return true;
    emit commandTriggered(id);
    return false;
}

void CMainFrame::UpdateCommandUI(QAction* action)
{
    const int id = CommandIdOf(action);
    if (id == 0)
        return;
    CCmdUI ui(id);
    const bool handled = RouteCommandUI(id, &ui);
    ApplyCmdUI(action, ui, handled);
}

void CMainFrame::UpdateAllCommandUI()
{
    QSet<QAction*> seen;
    auto update = [&](QAction* a) {
        if (!seen.contains(a)) {
            seen.insert(a);
            UpdateCommandUI(a);
        }
    };
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            update(a);
    for (QToolBar* bar : m_bars)
        for (QAction* a : bar->actions())
            update(a);
}

void CMainFrame::OnActiveWindowChanged()
{
    // The menu bar changes with the active window's kind: outside programs hear of it first,
    // then every item takes the new window's state.
    QString menuName = QStringLiteral("MainFrame");
    if (auto* frame = qobject_cast<CBaseFrame*>(m_mdiArea->currentSubWindow()))
        if (CBaseDoc* doc = frame->GetDocument(); doc && doc->GetDocTemplate())
            menuName = QString::fromLatin1(doc->GetDocTemplate()->Info().docName);
    if (menuName != m_menuName) {
        m_menuName = menuName;
        if (CRegisteredMessages* messages = GetRegisteredMessages())
            messages->NotifySetMenu(menuName);
    }
    UpdateAllCommandUI();
}

QWidget* CMainFrame::BarOfToggle(int id) const
{
    switch (id) {
    case 59392: return m_bars.value(ID_TOOLBAR);
    case 59393: return statusBar();
    case 32777: return m_bars.value(ID_CHARTBAR);
    case 33554: return m_bars.value(ID_QUOTEBAR);
    case 33354: return m_bars.value(ID_MISCBAR);
    case 32783: return m_bars.value(ID_LINEBAR);
    case 33407: return m_bars.value(ID_PUBBAR);
    case 32961: return m_symbolBarHolder;
    case 33338: return m_workspaceBar;
    default: return nullptr;
    }
}

bool CMainFrame::OnCmdMsg(int id, CCmdUI* ui)
{
    if (OnDialogCommand(id, ui) || OnWindowCommand(id, ui) || OnToolCommand(id, ui))
        return true;
    if (id == 32771 || id == 33447) {
        // The tool windows follow their "View" profile values, which closing them also clears.
        const QString key = id == 32771 ? QStringLiteral("ViewMarketClock") : QStringLiteral("ViewMemoryStats");
        const bool shown = GetProfileYesNo(kSection, key, 1) != 0;
        if (ui) {
            ui->SetCheck(shown);
            return true;
        }
        WriteProfileYesNo(kSection, key, shown ? 0 : 1);
        auto window = [this, id]() -> QWidget* {
            return id == 32771 ? static_cast<QWidget*>(FeedFrameMarketClock(this))
                               : static_cast<QWidget*>(FeedFrameMemoryStats(this));
        };
        if (!shown && !window())
            CreateToolWindows();
        if (QWidget* w = window()) {
            w->setVisible(!shown);
            if (!shown)
                w->raise();
        }
        return true;
    }
    if (id == ID_SERVER_STATS) {
        if (ui)
            return true;
        if (!m_serverStats)
            m_serverStats = new CServerStatsDlg(this);
        m_serverStats->show();
        m_serverStats->raise();
        return true;
    }
    if (id >= kContentFirst && id <= kContentLast) {
        if (ui) {
            // "Loading..." and "Content Not Available" say how the content stands; they open nothing.
            ui->Enable(id != CContentMenu::kStatusCommand);
            return true;
        }
        OpenContentItem(g_ContentMenu.GetTarget(id));
        return true;
    }
    if (QWidget* bar = BarOfToggle(id)) {
        if (ui) {
            ui->SetCheck(!bar->isHidden());
            return true;
        }
        bar->setVisible(bar->isHidden());
        if (id == 33338 && m_tabStrip)
            m_tabStrip->updateGeometry();
        return true;
    }
    return false;
}

bool CMainFrame::OnDialogCommand(int id, CCmdUI* ui)
{
    switch (id) {
    case ID_APP_ABOUT:
        if (!ui)
            CAboutDlg(this).exec();
        return true;
    case ID_APP_PREFERENCES:
        if (!ui)
            CAppPropertySheet(this).exec();
        return true;
    case ID_AUTO_CYCLER:
        if (!ui && CAutoCyclerDlg(this).exec() == QDialog::Accepted)
            RestartAutoCycler();
        return true;
    case ID_BLACK_SCHOLES:
        if (!ui)
            CBlackScholesDlg(this).exec();
        return true;
    case ID_CACHING:
        if (!ui)
            CCachingPrefsDlg(this).exec();
        return true;
    case ID_FEEDBACK:
        if (ui)
            ui->Enable(!g_Brand.FeedbackUrl.isEmpty());
        else if (CAppCommands* commands = GetAppCommands(); commands && !g_Brand.FeedbackUrl.isEmpty())
            commands->OpenWebPage(g_Brand.FeedbackUrl);
        return true;
    case ID_ALERT_LIST: {
        // The alert-handler plug-ins show their lists; the plug-in host answers for them.
        auto& recall = CAppCommands::Services().recallAlerts;
        if (!recall)
            return false;
        if (!ui)
            recall(m_mdiArea);
        return true;
    }
    case kAddAlert:
        if (!ui)
            CQAppApp::AddCustomAlert(QString(), QString(), QString());
        return true;
    case ID_FILE_PRINT:
    case ID_PRINT_WORKSPACE:
        // Print is reached only when no active window prints itself; Print Workspace always.
        if (!ui)
            PrintWorkspace();
        return true;
    default:
        return false;
    }
}

bool CMainFrame::OnWindowCommand(int id, CCmdUI* ui)
{
    if (id >= ID_WINDOW_LIST_FIRST && id < ID_WINDOW_LIST_FIRST + kWindowListCount) {
        QMdiSubWindow* window = ListedWindows().value(id - ID_WINDOW_LIST_FIRST);
        if (ui) {
            ui->Enable(window != nullptr);
            ui->SetCheck(window && window == m_mdiArea->activeSubWindow());
        } else {
            ActivateSubWindow(m_mdiArea, window);
        }
        return true;
    }
    switch (id) {
    case ID_CLOSE_WINDOW: {
        QMdiSubWindow* active = m_mdiArea->activeSubWindow();
        if (ui)
            ui->Enable(active != nullptr);
        else if (active)
            active->close();
        return true;
    }
    case ID_APP_EXIT:
        if (!ui)
            close();
        return true;
    case ID_WINDOW_TILE:
    case ID_WINDOW_SIDE_BY_SIDE:
    case ID_WINDOW_STACKED:
    case ID_WINDOW_LIST:
        if (ui) {
            ui->Enable(!m_mdiArea->subWindowList().isEmpty());
            return true;
        }
        if (id == ID_WINDOW_TILE)
            m_mdiArea->tileSubWindows();
        else if (id == ID_WINDOW_LIST)
            CWindowListDlg(m_mdiArea, this).exec();
        else
            ArrangeSubWindows(m_mdiArea, id == ID_WINDOW_SIDE_BY_SIDE ? Qt::Horizontal : Qt::Vertical);
        return true;
    case ID_TITLE_BAR: {
        const bool shown = !(windowFlags() & Qt::FramelessWindowHint);
        if (ui) {
            ui->SetCheck(shown);
            return true;
        }
        const bool visible = isVisible();
        setWindowFlag(Qt::FramelessWindowHint, shown);
        if (visible)
            show();   // a change of window flags hides the window
        return true;
    }
    case ID_CUSTOMIZE:
        // Toolbars cannot be edited button by button here; the bars themselves are offered.
        if (!ui) {
            QMenu* menu = createPopupMenu();
            if (menu) {
                menu->exec(QCursor::pos());
                delete menu;
            }
        }
        return true;
    case ID_FULL_MENUS:
        // Short (recently used) menus are not offered: the full menus are always shown.
        if (ui) {
            ui->SetCheck(true);
            ui->Enable(false);
        }
        return true;
    case ID_PAUSE_AUTO_CYCLER: {
        if (ui) {
            CDocManager* manager = GetDocManager();
            const bool charts = manager && !manager->Template(DocKind::Chart)->Documents().isEmpty();
            ui->Enable(charts || CFrameTimers::HasCycledSheet() || m_autoCyclerPaused);
            ui->SetCheck(m_autoCyclerPaused);
            return true;
        }
        m_autoCyclerPaused = !m_autoCyclerPaused;
        WriteProfileYesNo(kSection, QStringLiteral("AutoCyclerPaused"), m_autoCyclerPaused ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

bool CMainFrame::OnToolCommand(int id, CCmdUI* ui)
{
    AppCommandServices& services = CAppCommands::Services();
    switch (id) {
    case ID_STATUSBAR_PROPERTIES: {
        CMainStatusBar* bar = FeedFrameStatusBar(this);
        if (ui)
            ui->Enable(bar != nullptr);
        else if (bar)
            bar->EditProperties();
        return true;
    }
    case ID_PUBLISHING_PREFS:
        if (!services.showPublishingPrefs)
            return false;
        if (!ui)
            services.showPublishingPrefs(this);
        return true;
    case ID_EASY_ALERTS: {
        if (!services.easyAlerts)
            return false;
        if (!ui) {
            // The symbol the user sees in the symbol bar (on a first start it was only offered,
            // never sent), else the last one sent.
            CSymbolLinkHub* hub = GetSymbolLinkHub();
            QString symbol = hub ? hub->GetSymbol().trimmed() : QString();
            if (symbol.isEmpty() && hub)
                symbol = hub->CurrentSymbol();
            services.easyAlerts(this, symbol, hub ? hub->CurrentInterval() : QString());
        }
        return true;
    }
    case ID_NEXT_SERVER:
        if (ui)
            ui->Enable(g_pDataFeed != nullptr);
        else if (g_pDataFeed)
            g_pDataFeed->NextServer();
        return true;
    case ID_NEW_WEBLINKS:
        if (!services.fillWebLinkMenu || !services.hasWebLinks)
            return false;
        if (ui)
            ui->Enable(services.hasWebLinks());
        else if (services.hasWebLinks())
            ShowWebLinksPopup();
        return true;
    case ID_ADD_CURRENT_WORKSPACE: {
        CQAppApp* app = GetApp();
        const QString path = app ? app->WorkspacePath() : QString();
        CTabStrip* strip = GetWorkspaceTabStrip();
        if (ui)
            ui->Enable(!path.isEmpty() && strip);
        else if (!path.isEmpty() && strip)
            strip->AddItem(path);
        return true;
    }
    case ID_EXPORT_WORKSPACE_IMAGE:
        if (!ui)
            ExportWindowImage(this, QStringLiteral("Export Workspace"), true, true);
        return true;
    case ID_PUBLISH_WORKSPACE_IMAGE:
        if (!ui)
            PublishWindowImage(this, QStringLiteral("Publish Workspace"), true, true);
        return true;
    case ID_ALWAYS_ON_TOP:
        if (ui) {
            ui->SetCheck(g_AppPreferences.AlwaysOnTop != 0);
            return true;
        }
        g_AppPreferences.AlwaysOnTop = g_AppPreferences.AlwaysOnTop ? 0 : 1;
        {
            // A change of window flags hides the window; the geometry stays as it was.
            const bool visible = isVisible();
            const QRect frame = geometry();
            setWindowFlag(Qt::WindowStaysOnTopHint, g_AppPreferences.AlwaysOnTop != 0);
            setGeometry(frame);
            if (visible)
                show();
        }
        g_AppPreferences.Save();
        return true;
    case ID_POSITIONS:
        if (ui) {
            ui->Enable(bool(PositionsWindowMaker()));
            ui->SetCheck(m_positionsWindow != nullptr);
        } else {
            GetPositionsWindow();
        }
        return true;
    case ID_AUDIBLE_ALERTS:
        if (ui) {
            ui->SetCheck(g_AppPreferences.Silence == 0);
            return true;
        }
        g_AppPreferences.Silence = g_AppPreferences.Silence ? 0 : 1;
        g_AppPreferences.Save();
        return true;
    default:
        return false;
    }
}

void CMainFrame::ShowWebLinksPopup()
{
    QMenu popup(this);
    CAppCommands::Services().fillWebLinkMenu(&popup);
    // Below the Tool Bar's button of the command, else at the cursor.
    QPoint at = QCursor::pos();
    if (QToolBar* bar = m_bars.value(ID_TOOLBAR))
        if (QAction* action = m_commands.value(ID_NEW_WEBLINKS))
            if (QWidget* button = bar->widgetForAction(action))
                at = button->mapToGlobal(QPoint(0, button->height()));
    if (QAction* chosen = popup.exec(at))
        if (const int command = CommandIdOf(chosen); command > 0)
            RouteCommand(command);
}

void CMainFrame::RestartAutoCycler()
{
    if (m_timer2)
        killTimer(m_timer2);
    m_timer2 = startTimer(qMax(1, g_AppPreferences.AutoRate) * 1000);
}

bool CMainFrame::PrintWorkspace()
{
    const QPixmap capture = grab();
    QPrinter printer(QPrinter::ScreenResolution);   // the capture prints at its own size
    printer.setDocName(GetBrandAppName());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowMessageBox(this, QStringLiteral("The workspace could not be printed: the printer did not start the job."),
                       QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int headerHeight = DrawPrintHeader(painter, QRect(QPoint(0, 0), page.size()), windowTitle());
    painter.drawPixmap(0, headerHeight, capture);
    painter.end();
    return true;
}

bool CMainFrame::SplitContentTarget(const QString& target, QString* folder, QString* name)
{
    // Only a folder of the remote store: no other scheme, no parent steps, no local drive.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (target.contains(scheme))
        return false;
    const QStringList parts = QString(target).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral(".")))
        return false;
    const int cut = int(std::max(target.lastIndexOf(QLatin1Char('/')), target.lastIndexOf(QLatin1Char('\\'))));
    *folder = cut < 0 ? QString() : target.left(cut);
    *name = target.mid(cut + 1);
    return !name->isEmpty();
}

bool CMainFrame::OnQueryEndSession()
{
    // The workspace's save question decides.
    return ShellQueryEndSession();
}

void CMainFrame::CloseForExit(bool withoutQuestions)
{
    m_ignoreClients = true;
    m_skipQuestions = m_skipQuestions || withoutQuestions;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    if (m_waitingForClients) {
        // The close steps ran already; only the destroy steps wait for the clients.
        if (ExpressionObject::LiveCount() > 0 && !m_ignoreClients) {
            e->ignore();
            return;
        }
        m_waitingForClients = false;
        DebugLog("CMainFrame::OnClose: expression objects released\n");
        OnDestroy();
        e->accept();
        // The frame was hidden already, so its closing is not the last window closing.
        if (QGuiApplication::quitOnLastWindowClosed())
            QCoreApplication::quit();
        return;
    }
    if (m_closing) {
        e->accept();
        return;
    }
    // A frame that never showed (an automation start) closing is no last window closing: the
    // event loop is ended below, or the program would outlive its close.
    const bool hidden = !isVisible();
    if (!m_skipQuestions && !OnQueryEndSession()) {
        e->ignore();
        return;
    }
    DebugLog("CMainFrame::OnClose::1\n");
    m_closing = true;
    CQAppApp* app = GetApp();
    if (app)
        app->BeginShutdownWindow();
    // Held for good: no auto-save, auto-cycle or refresh runs from here on.
    CBusyMarker busy(true);
    DebugLog("CMainFrame::OnClose::2\n");
    if (app)
        app->CloseAllForExit();
    killTimer(m_timer1);
    killTimer(m_timer2);
    m_timer1 = m_timer2 = 0;
    SaveStatusBarSettings();
    SaveSymbolBarLists();
    SaveBarState();
    SaveWindowPos(this, kSection, false);
    DebugLog("CMainFrame::OnClose::3\n");
    DestroyToolWindows();
    if (auto& release = GetPluginHostHooks().releaseLoadedPlugins)
        release();
    DebugLog("CMainFrame::OnClose::4\n");
    if (app)
        app->EndShutdownWindow();
    if (const int held = ExpressionObject::LiveCount(); held > 0 && !m_ignoreClients) {
        // Other programs hold expression objects: the program stays, hidden and out of the
        // user's hands, until they release the last one (then the close goes on from here).
        DebugLog("CMainFrame::OnClose: %d expression objects held by other programs\n", held);
        m_waitingForClients = true;
        QPointer<CMainFrame> self(this);
        ExpressionObject::SetLastReleasedHandler([self] {
            if (self)
                QMetaObject::invokeMethod(self, &QWidget::close, Qt::QueuedConnection);
        });
        hide();
        e->ignore();
        return;
    }
    OnDestroy();
    e->accept();
    if (hidden && QGuiApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

void CMainFrame::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    ExpressionObject::SetLastReleasedHandler({});
    DebugLog("CMainFrame::OnDestroy::1\n");
    for (CColumnProvider* provider : ProviderArray())
        WaitProviderQuiet(provider);
    ClearAutomationLink();
    DebugLog("CMainFrame::OnDestroy::2\n");
    DeleteSymbolLinkHub();
    DebugLog("CMainFrame::OnDestroy::3\n");
    if (CQAppApp* app = GetApp())
        app->Shutdown();
    DebugLog("CMainFrame::OnDestroy::4\n");
}

// --- Hooks -----------------------------------------------------------------------------------

void CMainFrame::CreateSymbolBar() { ShellAttachMainFrame(this); }

QWidget* CMainFrame::CreateTabStrip(QWidget* parent) { return ShellCreateTabStrip(parent); }

void CMainFrame::LoadStatusBarSettings() { FeedFrameLoadStatusBar(this); }
void CMainFrame::SaveStatusBarSettings() { FeedFrameSaveStatusBar(this); }
void CMainFrame::CreateToolWindows() { FeedFrameCreateToolWindows(this); }
void CMainFrame::DestroyToolWindows() { FeedFrameDestroyToolWindows(this); }
void CMainFrame::OnTimer1() { FeedFrameTimer1(this); }
void CMainFrame::OnTimer2() { FeedFrameTimer2(this); }
void CMainFrame::CreateSymbolLinkHub() { ShellCreateSymbolLinkHub(); }
void CMainFrame::DeleteSymbolLinkHub() { ShellDeleteSymbolLinkHub(); }
void CMainFrame::ClearAutomationLink() { ShellClearAutomationLink(); }
void CMainFrame::SaveSymbolBarLists() { ShellSaveSymbolBarLists(this); }
