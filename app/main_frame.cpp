#include "app/app_shell.h"
#include "app/main_frame.h"

#include "app/app_dialogs.h"
#include "util/program_icon.h"
#include "app/app_property_sheet.h"
#include "app/app_services.h"
#include "framework/busy_marker.h"
#include "app/feed_frame.h"
#include "framework/frame_timers.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/server_switch.h"
#include "app/toolbar_customize.h"
#include "app/short_menus.h"
#include "app/visual_options.h"
#include "app/logo_menu.h"
#include "framework/mdi_client.h"
#include "app/qapp_app.h"
#include "framework/registered_messages.h"
#include "framework/shell_hooks.h"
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

constexpr int kFeedStatusCode = dravix::CLIENTMSG_STATUS;

} // namespace

// --- CResizableToolBar -----------------------------------------------------------------------

void CResizableToolBar::SetEmbeddedWindow(QWidget* window)
{
    m_embedded = window;
    if (window)
        addWidget(window);
}

// --- CMainFrame ------------------------------------------------------------------------------

CMainFrame::CMainFrame()
{
    setObjectName(QLatin1String(kWindowClassName));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The first web page makes the frame's window anew, mapped in the normal state where its
    // client area stood: saved then, the frame would lose its maximised state or creep by its
    // border at each start.
    KeepPlaceThroughNewNativeWindow(this);
    setWindowIcon(ProgramWindowIcon());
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
        // A first start shows the menus whole; the user may turn short menus on from then on.
        g_AppPreferences.SetFullMenu = 1;
        g_AppPreferences.Save();
        m_shortMenus->SetOn(false);
    }
    DebugLog("LoadFrame #3\n");
    return created;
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
    trace();   // 3. Basic commands: the short menus' (app/short_menus.cpp), taken on with the menus.
    trace();   // 4. Protected commands: the dynamic items are rebuilt on every opening.
    trace();   // 5.
    SplashStatus(QStringLiteral("Initializing Toolbars..."));

    trace();   // 6. Menu bar.
    BuildMenus();
    menuBar()->setWindowTitle(QStringLiteral("Menu Bar"));
    // After the menus' own opening handler, so that a menu is filled before it is shortened.
    m_shortMenus = new CShortMenus(menuBar());

    trace();   // 7. Toolbars, each with its commands.
    struct BarLayout { int id; const char* caption; std::initializer_list<int> commands; };
    const BarLayout bars[] = {
        {ID_TOOLBAR, "Tool Bar",
         {ID_NEW_WORKSPACE, ID_OPEN_WORKSPACE, ID_SAVE_WORKSPACE, ID_FILE_PRINT, ID_EDIT_CUT, ID_EDIT_COPY,
          ID_EDIT_PASTE}},
        {ID_CHARTBAR, "Chart Bar", {ID_NEW_CHART, ID_NEW_QUOTESHEET, ID_NEW_HOTLIST, ID_NEW_LEVEL2, ID_NEW_NOTEPAD}},
        {ID_QUOTEBAR, "Quote Bar", {ID_QUOTE_SHEET_PREFERENCES, ID_PROPERTIES}},
        {ID_MISCBAR, "Misc. Bar", {ID_NEW_WEB, ID_NEW_KESTRUN, ID_VIEW_MARKET_CLOCK}},
        {ID_LINEBAR, "Line Bar",
         {ID_TOOL_POINTER, ID_TOOL_LINE, ID_TOOL_RAY, ID_TOOL_EXTENDED_LINE, ID_TOOL_RETRACEMENT,
          ID_TOOL_REGRESSION_LINE, ID_TOOL_NOTES, ID_TOOL_PRICE_MAGNET}},
        {ID_PUBBAR, "Pub Bar", {}},
        {ID_WORKSPACEBAR, "Workspace Bar", {}},
    };
    m_toolbars = new CToolbarCustomizer(this);
    for (const BarLayout& layout : bars) {
        QToolBar* bar = CreateBar(layout.id, QString::fromLatin1(layout.caption), Qt::TopToolBarArea);
        QList<int> buttons;
        for (int id : layout.commands)
            if (QAction* a = m_commands.value(id)) {
                bar->addAction(a);
                buttons << id;
            }
        // The workspace bar holds its tab strip, not buttons.
        m_toolbars->AddBuiltInBar(bar, BarToggleCommand(layout.id), buttons, layout.id != ID_WORKSPACEBAR);
    }
    m_workspaceBar = static_cast<CResizableToolBar*>(m_bars.value(ID_WORKSPACEBAR));

    trace();   // 8. The symbol bar ("Expression Bar1").
    m_symbolBarHolder = CreateBar(ID_SYMBOLBAR, QStringLiteral("Expression Bar1"), Qt::TopToolBarArea);
    m_toolbars->AddBuiltInBar(m_symbolBarHolder, BarToggleCommand(ID_SYMBOLBAR), {}, false);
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

    trace();   // 14. The tab strip inside the workspace bar, 500 pixels wide.
    if (QWidget* strip = CreateTabStrip(m_workspaceBar)) {
        m_tabStrip = strip;
        if (auto* tabs = qobject_cast<CTabStrip*>(strip))
            tabs->SetPreferredWidth(kWorkspaceStripWidth);
        m_workspaceBar->SetEmbeddedWindow(strip);
    }
    // The bar starts a toolbar row of its own. At the end of the row of the other bars its
    // 500 pixels came on top of theirs: that row, and the main window with it, grew wider than
    // the screen, or the strip was squeezed to one tab. On its own row the strip has the whole
    // width of the window, and in a window narrower than it it gives up its width down to room
    // for its scroll arrows, so it never makes the window wider.
    insertToolBarBreak(m_workspaceBar);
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

    trace();   // 15. User-defined toolbars (app/toolbar_customize.h); the window list comes with the menus.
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
    // The user's toolbars exist before the bars' places are restored, so theirs are too.
    m_toolbars->Load();
    RestoreBarState();
    OnActiveWindowChanged();   // the frame's own menu bar, announced once it is complete
    trace();   // 22.
    return true;
}

void CMainFrame::ShowAtStartup()
{
    // Set before the first show: a change of window flags later would hide the window again.
    setWindowFlag(Qt::WindowStaysOnTopHint, g_AppPreferences.AlwaysOnTop != 0);
    // Through the same screen test as every other window: a frame stored above or beyond the
    // screen (saved on a larger one) would open with its title bar and menus out of reach.
    if (!RestoreWindowPos(this, kSection, true, false))
        show();
}

void CMainFrame::CheckRegistryVersion()
{
    if (GetProfileInt(kSection, QStringLiteral("RegistryVersion"), 0) == kRegistryVersion)
        return;
    WriteProfileInt(kSection, QStringLiteral("RegistryVersion"), kRegistryVersion);
    RemoveProfileEntry(kSection, QStringLiteral("BarState"));
    m_toolbars->ResetAll();
    restoreState(m_defaultBarState, kRegistryVersion);
}

void CMainFrame::SaveBarState()
{
    WriteProfileString(kSection, QStringLiteral("BarState"),
                       QString::fromLatin1(saveState(kRegistryVersion).toBase64()));
    m_toolbars->Save();
    VisualOptions().Save(kSection);
}

void CMainFrame::RestoreBarState()
{
    const QString stored = GetProfileString(kSection, QStringLiteral("BarState"));
    if (!stored.isEmpty())   // bars that no longer exist are skipped; others restored
        restoreState(QByteArray::fromBase64(stored.toLatin1()), kRegistryVersion);
    VisualOptions().Load(kSection);
}

void CMainFrame::SetStatusPaneText(int pane, const QString& text)
{
    if (pane == 0 && m_messagePane) {
        m_heldNotice = HeldNotice::None;
        disconnect(m_noticeOwnerGone);
        m_messagePane->setText(text);
        m_messagePane->repaint();
    }
}

void CMainFrame::SetRoutineStatusText(const QString& text)
{
    if (m_heldNotice == HeldNotice::None)
        SetStatusPaneText(0, text);
}

void CMainFrame::ShowNotice(const QString& text, QObject* owner)
{
    SetStatusPaneText(0, text);
    if (!m_messagePane)
        return;
    m_heldNotice = HeldNotice::Note;
    // Its window closed (by itself, or with the others as a workspace is opened or made anew),
    // the note speaks of nothing the user can see.
    if (owner)
        m_noticeOwnerGone = connect(owner, &QObject::destroyed, this, [this] { SetStatusPaneText(0, QStringLiteral("Ready")); });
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
    // The application's OpenWebLink: only an "http:" address opens, in a new web window.
    ShellOpenWebLink(QString::fromUtf8(heapText));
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
    // must not leave it hidden.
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

void CMainFrame::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer1)
        OnTimer1();
    else if (e->timerId() == m_timer2)
        OnTimer2();
    else
        QMainWindow::timerEvent(e);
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

void CMainFrame::RestartAutoCycler()
{
    if (m_timer2)
        killTimer(m_timer2);
    m_timer2 = startTimer(qMax(1, g_AppPreferences.AutoRate) * 1000);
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
    if (m_toolbars && m_toolbars->IsCustomizing()) {
        // The Customize sheet runs in a loop of its own: it ends first, the close comes again.
        if (auto* sheet = findChild<CCustomizeSheet*>())
            sheet->reject();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        e->ignore();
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
void CMainFrame::DestroyToolWindows()
{
    FeedFrameDestroyToolWindows(this);
    // The Position window shows rows of sheets that are closed by now: it goes here too, not
    // with the frame's children at its destruction.
    delete m_positionsWindow.data();
}
void CMainFrame::OnTimer1() { FeedFrameTimer1(this); }
void CMainFrame::OnTimer2() { FeedFrameTimer2(this); }
void CMainFrame::CreateSymbolLinkHub() { ShellCreateSymbolLinkHub(); }
void CMainFrame::DeleteSymbolLinkHub() { ShellDeleteSymbolLinkHub(); }
void CMainFrame::ClearAutomationLink() { ShellClearAutomationLink(); }
void CMainFrame::SaveSymbolBarLists() { ShellSaveSymbolBarLists(this); }
