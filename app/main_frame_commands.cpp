// The main frame's menus, the route every command takes through the active window, the frame
// and the application, and the frame's own commands as one table.
#include "app/main_frame.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QWindow>
#include <algorithm>

#include "app/app_commands.h"
#include "app/app_dialogs.h"
#include "app/app_property_sheet.h"
#include "app/app_services.h"
#include "app/feed_frame.h"
#include "app/logo_menu.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/qapp_app.h"
#include "app/server_switch.h"
#include "app/short_menus.h"
#include "app/status_bar.h"
#include "app/toolbar_customize.h"
#include "framework/command_table.h"
#include "framework/doc_template.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/frame_timers.h"
#include "framework/mdi_client.h"
#include "framework/symbol_link_hub.h"
#include "framework/tab_strip.h"
#include "framework/workspace_file.h"
#include "marketdata/data_feed.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/command_ids.h"
#include "util/content_menu.h"
#include "util/debug_log.h"
#include "util/draw_helpers.h"
#include "util/image_export.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/print_job.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/recent_list.h"

namespace {

const QString kSection = QStringLiteral("MainFrame");
// Marks the Window menu's items that list the open windows (rebuilt at every opening).
constexpr const char* kWindowListItem = "windowListItem";

// The items of the brand's content menu: its status line first.
static_assert(CMainFrame::ID_CONTENT_FIRST == CContentMenu::kStatusCommand);
static_assert(CMainFrame::ID_CONTENT_LAST == CContentMenu::kLastCommand);

// The tool windows of the View menu. Each follows its "View" profile value, which closing the
// window also clears; a ticked one stays shown beside the frame.
struct ToolWindow {
    const char* key;
    QWidget* (*window)(CMainFrame* frame);
    int command;
};
enum ToolWindowIndex { kMarketClockWindow, kMemoryStatsWindow };
const ToolWindow kToolWindows[] = {
    {"ViewMarketClock", [](CMainFrame* frame) -> QWidget* { return FeedFrameMarketClock(frame); },
     AppCommandIds::ID_VIEW_MARKET_CLOCK},
    {"ViewMemoryStats", [](CMainFrame* frame) -> QWidget* { return FeedFrameMemoryStats(frame); },
     AppCommandIds::ID_VIEW_MEMORY_STATS},
};

// The View menu's bar toggles in its order, each with the bar it shows and hides.
struct BarToggle {
    int command;
    int bar;
};
constexpr BarToggle kBarToggles[] = {
    {AppCommandIds::ID_VIEW_TOOLBAR, CMainFrame::ID_TOOLBAR},
    {AppCommandIds::ID_VIEW_CHART_BAR, CMainFrame::ID_CHARTBAR},
    {AppCommandIds::ID_VIEW_QUOTE_SHEET_BAR, CMainFrame::ID_QUOTEBAR},
    {AppCommandIds::ID_VIEW_EXPRESSION_BAR, CMainFrame::ID_SYMBOLBAR},
    {AppCommandIds::ID_VIEW_LINE_BAR, CMainFrame::ID_LINEBAR},
    {AppCommandIds::ID_VIEW_MISC_BAR, CMainFrame::ID_MISCBAR},
    {AppCommandIds::ID_VIEW_PUBLISHING_BAR, CMainFrame::ID_PUBBAR},
    {AppCommandIds::ID_VIEW_WORKSPACE_BAR, CMainFrame::ID_WORKSPACEBAR},
    {AppCommandIds::ID_VIEW_STATUS_BAR, CMainFrame::ID_STATUSBAR},
};

// The bar a View toggle shows and hides: the command rows ask here, as the Customize sheet and
// the toolbar menu do.
constexpr int BarOfToggle(int command)
{
    for (const BarToggle& t : kBarToggles)
        if (t.command == command)
            return t.bar;
    return 0;
}

// A menu's command items in order; an item without text is a separator.
struct MenuItem {
    const char* text;
    int id;
};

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
    if (GetWorkspaceHooks().fetchPublished) {
        OpenPublishedWorkspace(folder, name);
        return;
    }
    ShowMessageBox(nullptr, QStringLiteral("The published workspace \"%1\" cannot be opened: the remote store is not available.")
                                .arg(target),
                   QMessageBox::Information, QMessageBox::Ok);
}

} // namespace

// --- menus -----------------------------------------------------------------------------------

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
    auto addCommands = [this](QMenu* menu, std::initializer_list<MenuItem> items) {
        for (const MenuItem& item : items) {
            if (item.text)
                MakeCommand(menu, QString::fromLatin1(item.text), item.id);
            else
                menu->addSeparator();
        }
    };

    auto* file = new CLogoMenu(QStringLiteral("&File"), bar);
    bar->addMenu(file);
    QMenu* newMenu = file->addMenu(QStringLiteral("&New"));
    addCommands(newMenu, {{"&Chart", ID_NEW_CHART}, {"Quote Sheet", ID_NEW_QUOTESHEET},
                          {"Option Sheet", ID_NEW_OPTIONSHEET}, {"&Hot List", ID_NEW_HOTLIST},
                          {"Level II", ID_NEW_LEVEL2}, {"&Notepad", ID_NEW_NOTEPAD}, {"Kestrun", ID_NEW_KESTRUN},
                          {"Web Browser", ID_NEW_WEB}, {"New Chat Window", ID_NEW_CHAT_WINDOW},
                          {"New WebLinks", ID_NEW_WEBLINKS}});
    file->addSeparator();
    addCommands(file, {{"New Workspace", ID_NEW_WORKSPACE}, {"&Open Workspace...\tCtrl+O", ID_OPEN_WORKSPACE},
                       {"&Save Workspace\tCtrl+S", ID_SAVE_WORKSPACE}});
    file->addSeparator();
    MakeCommand(file, QStringLiteral("&Print...\tCtrl+P"), ID_FILE_PRINT)->setShortcut(QKeySequence::Print);
    addCommands(file, {{"Print Workspace...", ID_PRINT_WORKSPACE},
                       {"&Export Workspace as Image..", ID_EXPORT_WORKSPACE_IMAGE},
                       {"Publish Workspace to Web as Image...", ID_PUBLISH_WORKSPACE_IMAGE},
                       {"Add Current Workspace", ID_ADD_CURRENT_WORKSPACE}});
    QMenu* recent = file->addMenu(QStringLiteral("Recent Workspaces"));
    MakeCommand(recent, QStringLiteral("(none)"), ID_WORKSPACE_MRU_FIRST)->setEnabled(false);
    file->addSeparator();
    MakeCommand(file, QStringLiteral("E&xit"), ID_APP_EXIT);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    MakeCommand(edit, QStringLiteral("Cu&t\tCtrl+X"), ID_EDIT_CUT)->setShortcut(QKeySequence::Cut);
    MakeCommand(edit, QStringLiteral("&Copy\tCtrl+C"), ID_EDIT_COPY)->setShortcut(QKeySequence::Copy);
    MakeCommand(edit, QStringLiteral("&Paste\tCtrl+V"), ID_EDIT_PASTE)->setShortcut(QKeySequence::Paste);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    addCommands(view, {{"&Toolbar", ID_VIEW_TOOLBAR}, {"&Chart Bar", ID_VIEW_CHART_BAR},
                       {"&Quote Sheet Bar", ID_VIEW_QUOTE_SHEET_BAR}, {"&Expression Bar", ID_VIEW_EXPRESSION_BAR},
                       {"&Line Bar", ID_VIEW_LINE_BAR}, {"Misc. Bar", ID_VIEW_MISC_BAR},
                       {"&Publishing Bar", ID_VIEW_PUBLISHING_BAR}, {"&Workspace Bar", ID_VIEW_WORKSPACE_BAR},
                       {"&Status Bar", ID_VIEW_STATUS_BAR}, {"Title Bar", ID_TITLE_BAR},
                       {"Always on Top", ID_ALWAYS_ON_TOP}, {"Status Bar Properties...", ID_STATUSBAR_PROPERTIES},
                       {"&Market Clock", ID_VIEW_MARKET_CLOCK}, {"Memory Stats", ID_VIEW_MEMORY_STATS},
                       {"Server Stats", ID_SERVER_STATS}, {"Alert List", ID_ALERT_LIST},
                       {"Add Alert...", ID_ADD_ALERT}, {"Easy Alerts...", ID_EASY_ALERTS},
                       {"Toggle Audible Alerts", ID_AUDIBLE_ALERTS}, {nullptr, 0}, {"Customize...", ID_CUSTOMIZE},
                       {"Full Menus", ID_FULL_MENUS}, {"App Preferences...", ID_APP_PREFERENCES}});

    QMenu* chart = bar->addMenu(QStringLiteral("&Chart"));
    addCommands(chart, {{"&Chart Preferences...", ID_CHART_PREFERENCES}, {"Overlay Symbols...", ID_OVERLAY_SYMBOLS},
                        {"Cursor Tracking", ID_CURSOR_TRACKING}, {"Cursor Window", ID_CURSOR_WINDOW}});
    // Filled by the active chart each time it opens (the chart's own Studies menu).
    QMenu* studies = chart->addMenu(QStringLiteral("Studies"));
    studies->setObjectName(QLatin1String(kStudiesMenuName));
    chart->addSeparator();
    addCommands(chart, {{"&Pointer", ID_TOOL_POINTER}, {"&Line", ID_TOOL_LINE}, {"&Ray", ID_TOOL_RAY},
                        {"&Extended Line", ID_TOOL_EXTENDED_LINE}, {"Retr&acement", ID_TOOL_RETRACEMENT},
                        {"Price &Magnet", ID_TOOL_PRICE_MAGNET}, {"Re&gression Line", ID_TOOL_REGRESSION_LINE},
                        {"&Notes", ID_TOOL_NOTES}, {"Speed Resistance Line", ID_TOOL_SPEED_RESISTANCE_LINE},
                        {"Edit Lines...", ID_EDIT_LINES}});

    QMenu* alerts = bar->addMenu(QStringLiteral("&Alerts"));
    for (const auto& [id, text] : GetSimpleAlertHooks().menuRows) {
        if (id == 0)
            alerts->addSeparator();
        else
            MakeCommand(alerts, text, id);
    }
    alerts->menuAction()->setVisible(!alerts->actions().isEmpty());

    QMenu* sheet = bar->addMenu(QStringLiteral("&Quote Sheet"));
    // The hot list's and the scanner's preferences stand before the sheet's, as every frame's
    // pop-up with the sheet's preferences lists them.
    addCommands(sheet, {{"&Scanner Preferences...", ID_SCANNER_PREFERENCES},
                        {"&Hot List Preferences...", ID_HOT_LIST_PREFERENCES},
                        {"Quote Sheet Preferences...", ID_QUOTE_SHEET_PREFERENCES}, {"Properties...", ID_PROPERTIES},
                        {nullptr, 0}});
    // Filled by the active sheet each time it opens (the sheet's own Styles menu).
    QMenu* sheetStyles = sheet->addMenu(QStringLiteral("Styles"));
    sheetStyles->setObjectName(QLatin1String(kSheetStylesMenuName));
    addCommands(sheet, {{"Auto Cycle This Sheet", ID_AUTO_CYCLE_SHEET}});

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    addCommands(tools, {{"Auto Cycler...", ID_AUTO_CYCLER}, {"Pause Auto Cycler", ID_PAUSE_AUTO_CYCLER},
                        {"Black Scholes Preferences...", ID_BLACK_SCHOLES}, {"&Caching...", ID_CACHING},
                        {"Publishing Preferences...", ID_PUBLISHING_PREFS}, {"Next Server", ID_NEXT_SERVER},
                        {"Add Room...", ID_ADD_ROOM}, {"&Feedback", ID_FEEDBACK}});

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QLatin1String(kWindowMenuName));
    // Ctrl+F4 closes the active window, asking what its caption's close button asks.
    QAction* closeWindow = MakeCommand(window, QStringLiteral("&Close Window"), ID_CLOSE_WINDOW);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    closeWindow->setShortcutContext(Qt::WindowShortcut);
    window->addSeparator();
    addCommands(window, {{"&Tile", ID_WINDOW_TILE}, {"Side by Side", ID_SIDE_BY_SIDE}, {"Stacked", ID_STACKED},
                         {"Windows...", ID_WINDOW_LIST}});
    // The active Level II's or option sheet's panes; greyed while no such window answers.
    for (int id : {ID_SIDE_BY_SIDE, ID_STACKED})
        MarkWindowCommand(m_commands.value(id));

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

int CMainFrame::BarToggleCommand(int barId)
{
    for (const BarToggle& t : kBarToggles)
        if (t.bar == barId)
            return t.command;
    return 0;
}

QAction* CMainFrame::AddRoutedItem(QMenu* menu, const QString& text, int id)
{
    QAction* a = new QAction(text, menu);
    SetCommandId(a, id);
    menu->addAction(a);
    connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    UpdateCommandUI(a);
    return a;
}

QMenu* CMainFrame::createPopupMenu()
{
    // Each item is the View menu's command with its text, so that a bar shown from here is shown
    // as View shows it (the workspace bar's tab strip laid out again) and reads as View names it.
    auto* menu = new QMenu(this);
    for (const BarToggle& t : kBarToggles)
        if (const QAction* command = m_commands.value(t.command))
            AddRoutedItem(menu, command->text(), t.command);
    m_toolbars->AddUserToolbarItems(menu);
    menu->addSeparator();
    if (const QAction* customize = m_commands.value(ID_CUSTOMIZE))
        AddRoutedItem(menu, customize->text(), ID_CUSTOMIZE);
    return menu;
}

QMenu* CMainFrame::CreateFrameMenu()
{
    // The bar toggles, "Alert List" and "Title Bar", each the View menu's command with its text.
    auto* menu = new QMenu(this);
    auto add = [this, menu](int id) {
        if (const QAction* command = m_commands.value(id))
            AddRoutedItem(menu, command->text(), id);
    };
    for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_CHART_BAR, ID_VIEW_QUOTE_SHEET_BAR, ID_VIEW_MISC_BAR,
                   ID_VIEW_LINE_BAR, ID_VIEW_PUBLISHING_BAR, ID_VIEW_EXPRESSION_BAR, ID_VIEW_WORKSPACE_BAR})
        add(id);
    menu->addSeparator();
    for (int id : {ID_ALERT_LIST, ID_TITLE_BAR})
        add(id);
    return menu;
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // While a link-colour pop-up is up the request is that pop-up's, not the frame's.
    if (IsColorMenuActive()) {
        event->accept();
        return;
    }
    // A bar or the bar area gets the bars' menu (createPopupMenu, through Qt's own handling);
    // the empty workspace area passes its request up to the frame and gets the frame's menu. A
    // request a document window let pass is not the workspace's.
    const QWidget* under = childAt(event->pos());
    if (!under || (under != m_mdiArea && under != m_mdiArea->viewport())) {
        QMainWindow::contextMenuEvent(event);
        return;
    }
    if (QMenu* menu = CreateFrameMenu()) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        event->accept();
    }
}

void CMainFrame::FillFromActiveWindow(QMenu* menu)
{
    menu->clear();
    for (CCmdTarget* target : ActiveWindowRoute(m_mdiArea))
        if (target->OnInitMenuPopup(menu))
            break;
    menu->menuAction()->setEnabled(!menu->isEmpty());
    // Its items that carry a command id take the route every other item takes.
    for (QAction* a : menu->actions())
        if (const int id = CommandIdOf(a); id != 0 && !a->property("routed").toBool()) {
            a->setProperty("routed", true);
            connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
            UpdateCommandUI(a);
        }
}

void CMainFrame::InitMenuPopup(QMenu* menu)
{
    // The active window sees the opening first.
    if (IsFilledByActiveWindow(menu->objectName())) {
        FillFromActiveWindow(menu);
    } else {
        for (CCmdTarget* target : ActiveWindowRoute(m_mdiArea))
            if (target->OnInitMenuPopup(menu))
                break;
    }
    CQAppApp* app = GetApp();
    // Help on the web, right after About, where the brand names a help site to show.
    if (!g_Brand.HelpSite.isEmpty() && FindCommand(menu, ID_APP_ABOUT) && !FindCommand(menu, ID_HELP_ON_WEB)) {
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
                if (const int id = CommandIdOf(a); id >= ID_CONTENT_FIRST && id <= ID_CONTENT_LAST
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
    // The pop-ups the active window fills (a chart's Studies, a sheet's Styles): filled now, so
    // that they show greyed without such a window.
    for (QMenu* filled : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (IsFilledByActiveWindow(filled->objectName()))
            FillFromActiveWindow(filled);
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
                                ID_WINDOW_LIST_ITEM_FIRST + i);
        a->setProperty(kWindowListItem, true);
        const int id = ID_WINDOW_LIST_ITEM_FIRST + i;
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

// --- the route ------------------------------------------------------------------------------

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

// --- the frame's own commands ----------------------------------------------------------------

// What the rules of the frame's commands read.
struct CMainFrame::CommandContext {
    CMainFrame& frame;
    AppCommandServices& services;
};

bool CMainFrame::OnCmdMsg(int id, CCmdUI* ui)
{
    CommandContext here{*this, CAppCommands::Services()};
    return RunFrameCommand(here, id, ui);
}

QWidget* CMainFrame::ToggledBar(int barId)
{
    if (barId == ID_STATUSBAR)
        return statusBar();
    return m_bars.value(barId);
}

void CMainFrame::HideMarketClockSetting()
{
    WriteProfileYesNo(kSection, QLatin1String(kToolWindows[kMarketClockWindow].key), 0);
}

void CMainFrame::HideMemoryStatsSetting()
{
    WriteProfileYesNo(kSection, QLatin1String(kToolWindows[kMemoryStatsWindow].key), 0);
}

QList<CMainFrame::ToolWindowEntry> CMainFrame::ToolWindows()
{
    QList<ToolWindowEntry> entries;
    for (const ToolWindow& tool : kToolWindows)
        entries.append({tool.command, QLatin1String(tool.key), tool.window(this)});
    return entries;
}

void CMainFrame::ToggleToolWindow(int index)
{
    const ToolWindow& tool = kToolWindows[index];
    const QString key = QLatin1String(tool.key);
    const bool shown = GetProfileYesNo(kSection, key, 1) != 0;
    WriteProfileYesNo(kSection, key, shown ? 0 : 1);
    if (!shown && !tool.window(this))
        CreateToolWindows();
    if (QWidget* w = tool.window(this)) {
        w->setVisible(!shown);
        if (!shown)
            w->raise();
    }
}

bool CMainFrame::RunFrameCommand(CommandContext& here, int id, CCmdUI* ui)
{
    using Row = CommandRow<CommandContext>;
    using Here = const CommandContext&;

    static constexpr Row::Rule hasWindows = [](Here h, int, int) {
        return !h.frame.m_mdiArea->subWindowList().isEmpty();
    };
    // Bars: the row value is the bar's control id.
    static constexpr Row::Rule barExists = [](Here h, int, int bar) { return h.frame.ToggledBar(bar) != nullptr; };
    static constexpr Row::Rule barShown = [](Here h, int, int bar) { return !h.frame.ToggledBar(bar)->isHidden(); };
    static constexpr Row::Action toggleBar = [](CommandContext& h, int, int bar) {
        QWidget* w = h.frame.ToggledBar(bar);
        w->setVisible(w->isHidden());
        if (bar == ID_WORKSPACEBAR && h.frame.m_tabStrip)
            h.frame.m_tabStrip->updateGeometry();
    };
    // Tool windows: the row value is the window's place in kToolWindows.
    static constexpr Row::Rule toolWindowTicked = [](Here, int, int index) {
        return GetProfileYesNo(kSection, QLatin1String(kToolWindows[index].key), 1) != 0;
    };
    static constexpr Row::Action toggleToolWindow = [](CommandContext& h, int, int index) {
        h.frame.ToggleToolWindow(index);
    };

    static const Row rows[] = {
        // Dialogs and pictures of the workspace.
        {ID_APP_ABOUT, ID_APP_ABOUT, 0, [](CommandContext& h, int, int) { CAboutDlg(&h.frame).exec(); }},
        {ID_APP_PREFERENCES, ID_APP_PREFERENCES, 0,
         [](CommandContext& h, int, int) {
             if (CAppPropertySheet(&h.frame).exec() != QDialog::Accepted)
                 return;
             // The recent list takes its new length at once; the window repaints in its new look,
             // the resolution markers behind the windows included (the area paints them itself).
             if (CQAppApp* app = GetApp())
                 app->RebuildRecentWorkspaces();
             h.frame.update();
             if (QMdiArea* area = h.frame.MdiArea())
                 area->viewport()->update();
         }},
        {ID_AUTO_CYCLER, ID_AUTO_CYCLER, 0,
         [](CommandContext& h, int, int) {
             if (CAutoCyclerDlg(&h.frame).exec() == QDialog::Accepted)
                 h.frame.RestartAutoCycler();
         }},
        {ID_BLACK_SCHOLES, ID_BLACK_SCHOLES, 0, [](CommandContext& h, int, int) { CBlackScholesDlg(&h.frame).exec(); }},
        {ID_CACHING, ID_CACHING, 0, [](CommandContext& h, int, int) { CCachingPrefsDlg(&h.frame).exec(); }},
        // The symbol bar's default button, pressed by Enter in the bar as well as by a click.
        {ID_SYMBOL_BAR_APPLY, ID_SYMBOL_BAR_APPLY, 0,
         [](CommandContext&, int, int) {
             if (CSymbolLinkHub* hub = GetSymbolLinkHub())
                 hub->ApplyFocusedBar();
         }},
        {ID_ADD_ALERT, ID_ADD_ALERT, 0,
         [](CommandContext&, int, int) { CQAppApp::AddCustomAlert(QString(), QString(), QString()); }},
        // Print is reached only when no active window prints itself; Print Workspace always.
        {ID_FILE_PRINT, ID_FILE_PRINT, 0, [](CommandContext& h, int, int) { h.frame.PrintWorkspace(); }},
        {ID_PRINT_WORKSPACE, ID_PRINT_WORKSPACE, 0, [](CommandContext& h, int, int) { h.frame.PrintWorkspace(); }},
        {ID_EXPORT_WORKSPACE_IMAGE, ID_EXPORT_WORKSPACE_IMAGE, 0,
         [](CommandContext& h, int, int) {
             ExportWindowImage(&h.frame, QStringLiteral("Export Workspace"), false, true);
         }},
        {ID_PUBLISH_WORKSPACE_IMAGE, ID_PUBLISH_WORKSPACE_IMAGE, 0,
         [](CommandContext& h, int, int) {
             PublishWindowImage(&h.frame, QStringLiteral("Publish Workspace"), false, true);
         }},
        {ID_SERVER_STATS, ID_SERVER_STATS, 0,
         [](CommandContext& h, int, int) {
             if (!h.frame.m_serverStats)
                 h.frame.m_serverStats = new CServerStatsDlg(&h.frame);
             h.frame.m_serverStats->show();
             h.frame.m_serverStats->raise();
         }},
        {ID_FEEDBACK, ID_FEEDBACK, 0,
         [](CommandContext&, int, int) {
             if (CAppCommands* commands = GetAppCommands())
                 commands->OpenWebPage(g_Brand.FeedbackUrl);
         },
         [](Here, int, int) { return !g_Brand.FeedbackUrl.isEmpty(); }},
        // The brand's content items; "Loading..." and "Content Not Available" say how the
        // content stands and open nothing.
        {ID_CONTENT_FIRST, ID_CONTENT_LAST, 0,
         [](CommandContext&, int id, int) { OpenContentItem(g_ContentMenu.GetTarget(id)); },
         [](Here, int id, int) { return id != CContentMenu::kStatusCommand; }},

        // Services other parts of the program provide; without one the command goes on to the
        // application.
        // The alert-handler plug-ins show their lists; the plug-in host answers for them.
        {ID_ALERT_LIST, ID_ALERT_LIST, 0,
         [](CommandContext& h, int, int) { h.services.recallAlerts(h.frame.m_mdiArea); },
         nullptr, nullptr, [](Here h, int, int) { return bool(h.services.recallAlerts); }},
        {ID_PUBLISHING_PREFS, ID_PUBLISHING_PREFS, 0,
         [](CommandContext& h, int, int) { h.services.showPublishingPrefs(&h.frame); },
         nullptr, nullptr, [](Here h, int, int) { return bool(h.services.showPublishingPrefs); }},
        {ID_EASY_ALERTS, ID_EASY_ALERTS, 0,
         [](CommandContext& h, int, int) {
             // What the user sees in the symbol bar (on a first start only offered, never sent),
             // the symbol read as a new window reads it. The interval goes as the bar shows it:
             // the dialog makes its own short form of it.
             CSymbolLinkHub* hub = GetSymbolLinkHub();
             h.services.easyAlerts(&h.frame, hub ? hub->NewWindowSymbol().trimmed() : QString(),
                                   hub ? hub->GetInterval() : QString());
         },
         nullptr, nullptr, [](Here h, int, int) { return bool(h.services.easyAlerts); }},
        {ID_NEW_WEBLINKS, ID_NEW_WEBLINKS, 0, [](CommandContext& h, int, int) { h.frame.ShowWebLinksPopup(); },
         [](Here h, int, int) { return h.services.hasWebLinks(); }, nullptr,
         [](Here h, int, int) { return h.services.fillWebLinkMenu && h.services.hasWebLinks; }},

        // Windows.
        {ID_WINDOW_LIST_ITEM_FIRST, ID_WINDOW_LIST_ITEM_FIRST + kWindowListCount - 1, 0,
         [](CommandContext& h, int id, int) {
             ActivateSubWindow(h.frame.m_mdiArea, h.frame.ListedWindows().value(id - ID_WINDOW_LIST_ITEM_FIRST));
         },
         [](Here h, int id, int) { return h.frame.ListedWindows().value(id - ID_WINDOW_LIST_ITEM_FIRST) != nullptr; },
         [](Here h, int id, int) {
             QMdiSubWindow* window = h.frame.ListedWindows().value(id - ID_WINDOW_LIST_ITEM_FIRST);
             return window && window == h.frame.m_mdiArea->activeSubWindow();
         }},
        {ID_CLOSE_WINDOW, ID_CLOSE_WINDOW, 0,
         [](CommandContext& h, int, int) { h.frame.m_mdiArea->activeSubWindow()->close(); },
         [](Here h, int, int) { return h.frame.m_mdiArea->activeSubWindow() != nullptr; }},
        {ID_WINDOW_TILE, ID_WINDOW_TILE, 0,
         [](CommandContext& h, int, int) {
             const CUserPlaceChange tiled(h.frame.m_mdiArea);
             TileSubWindowsOnce(h.frame.m_mdiArea);
         },
         hasWindows},
        {ID_WINDOW_LIST, ID_WINDOW_LIST, 0,
         [](CommandContext& h, int, int) { CWindowListDlg(h.frame.m_mdiArea, &h.frame).exec(); }, hasWindows},
        {ID_APP_EXIT, ID_APP_EXIT, 0, [](CommandContext& h, int, int) { h.frame.close(); }},

        // The frame's own look.
        {ID_VIEW_TOOLBAR, ID_VIEW_TOOLBAR, BarOfToggle(ID_VIEW_TOOLBAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_CHART_BAR, ID_VIEW_CHART_BAR, BarOfToggle(ID_VIEW_CHART_BAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_QUOTE_SHEET_BAR, ID_VIEW_QUOTE_SHEET_BAR, BarOfToggle(ID_VIEW_QUOTE_SHEET_BAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_EXPRESSION_BAR, ID_VIEW_EXPRESSION_BAR, BarOfToggle(ID_VIEW_EXPRESSION_BAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_LINE_BAR, ID_VIEW_LINE_BAR, BarOfToggle(ID_VIEW_LINE_BAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_MISC_BAR, ID_VIEW_MISC_BAR, BarOfToggle(ID_VIEW_MISC_BAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_PUBLISHING_BAR, ID_VIEW_PUBLISHING_BAR, BarOfToggle(ID_VIEW_PUBLISHING_BAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_WORKSPACE_BAR, ID_VIEW_WORKSPACE_BAR, BarOfToggle(ID_VIEW_WORKSPACE_BAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_STATUS_BAR, ID_VIEW_STATUS_BAR, BarOfToggle(ID_VIEW_STATUS_BAR), toggleBar, nullptr, barShown, barExists},
        {ID_VIEW_MARKET_CLOCK, ID_VIEW_MARKET_CLOCK, kMarketClockWindow, toggleToolWindow, nullptr, toolWindowTicked},
        {ID_VIEW_MEMORY_STATS, ID_VIEW_MEMORY_STATS, kMemoryStatsWindow, toggleToolWindow, nullptr,
         toolWindowTicked},
        {ID_TITLE_BAR, ID_TITLE_BAR, 0,
         [](CommandContext& h, int, int) {
             CMainFrame& f = h.frame;
             f.SetFrameWindowFlag(Qt::FramelessWindowHint, !(f.windowFlags() & Qt::FramelessWindowHint));
         },
         nullptr, [](Here h, int, int) { return !(h.frame.windowFlags() & Qt::FramelessWindowHint); }},
        {ID_ALWAYS_ON_TOP, ID_ALWAYS_ON_TOP, 0,
         [](CommandContext& h, int, int) {
             g_AppPreferences.AlwaysOnTop = g_AppPreferences.AlwaysOnTop ? 0 : 1;
             h.frame.SetFrameWindowFlag(Qt::WindowStaysOnTopHint, g_AppPreferences.AlwaysOnTop != 0);
             g_AppPreferences.Save();
         },
         nullptr, [](Here, int, int) { return g_AppPreferences.AlwaysOnTop != 0; }},
        {ID_STATUSBAR_PROPERTIES, ID_STATUSBAR_PROPERTIES, 0,
         [](CommandContext& h, int, int) { FeedFrameStatusBar(&h.frame)->EditProperties(); },
         [](Here h, int, int) { return FeedFrameStatusBar(&h.frame) != nullptr; }},
        {ID_CUSTOMIZE, ID_CUSTOMIZE, 0,
         [](CommandContext& h, int, int) {
             CCustomizeSheet sheet(h.frame.m_toolbars, &h.frame);
             sheet.Run();
         },
         [](Here h, int, int) { return !h.frame.m_toolbars->IsCustomizing(); }},
        // The user's toolbars: a free slot's command is greyed.
        {ID_USER_TOOLBAR_FIRST, ID_USER_TOOLBAR_LAST, 0,
         [](CommandContext& h, int id, int) {
             QToolBar* bar = h.frame.m_toolbars->UserToolbar(id - ID_USER_TOOLBAR_FIRST);
             bar->setVisible(bar->isHidden());
         },
         [](Here h, int id, int) { return h.frame.m_toolbars->UserToolbar(id - ID_USER_TOOLBAR_FIRST) != nullptr; },
         [](Here h, int id, int) {
             const QToolBar* bar = h.frame.m_toolbars->UserToolbar(id - ID_USER_TOOLBAR_FIRST);
             return bar && !bar->isHidden();
         }},
        // Ticked while the menus show whole.
        {ID_FULL_MENUS, ID_FULL_MENUS, 0,
         [](CommandContext& h, int, int) { h.frame.m_shortMenus->SetOn(!h.frame.m_shortMenus->IsOn()); },
         [](Here h, int, int) { return h.frame.m_shortMenus != nullptr; },
         [](Here h, int, int) { return !h.frame.m_shortMenus || !h.frame.m_shortMenus->IsOn(); }},

        // Tools.
        {ID_PAUSE_AUTO_CYCLER, ID_PAUSE_AUTO_CYCLER, 0,
         [](CommandContext& h, int, int) {
             h.frame.m_autoCyclerPaused = !h.frame.m_autoCyclerPaused;
             WriteProfileYesNo(kSection, QStringLiteral("AutoCyclerPaused"), h.frame.m_autoCyclerPaused ? 1 : 0);
         },
         [](Here h, int, int) {
             CDocManager* manager = GetDocManager();
             const bool charts = manager && !manager->Template(DocKind::Chart)->Documents().isEmpty();
             return charts || CFrameTimers::HasCycledSheet();
         },
         [](Here h, int, int) { return h.frame.m_autoCyclerPaused; }},
        {ID_NEXT_SERVER, ID_NEXT_SERVER, 0, [](CommandContext&, int, int) { g_pDataFeed->NextServer(); },
         [](Here, int, int) { return g_pDataFeed != nullptr; }},
        {ID_ADD_CURRENT_WORKSPACE, ID_ADD_CURRENT_WORKSPACE, 0,
         [](CommandContext&, int, int) { GetWorkspaceTabStrip()->AddItem(GetApp()->WorkspacePath()); },
         [](Here, int, int) {
             CQAppApp* app = GetApp();
             return app && !app->WorkspacePath().isEmpty() && GetWorkspaceTabStrip();
         }},
        {ID_POSITIONS, ID_POSITIONS, 0, [](CommandContext& h, int, int) { h.frame.GetPositionsWindow(); },
         [](Here, int, int) { return bool(PositionsWindowMaker()); },
         [](Here h, int, int) { return h.frame.m_positionsWindow != nullptr; }},
        {ID_AUDIBLE_ALERTS, ID_AUDIBLE_ALERTS, 0,
         [](CommandContext&, int, int) {
             g_AppPreferences.Silence = g_AppPreferences.Silence ? 0 : 1;
             g_AppPreferences.Save();
         },
         nullptr, [](Here, int, int) { return g_AppPreferences.Silence == 0; }},
    };
    return RunCommandRow(rows, here, id, ui);
}

// --- what the commands do -------------------------------------------------------------------

void CMainFrame::KeepTickedToolWindowsShown(bool frameRecreated)
{
    if (!isVisible() || isMinimized() || m_closing)
        return;
    // The native window, not the QWindow: a change of the frame's window flags makes a new
    // native window under the same QWindow. Without one yet (the old one just gone) there is
    // nothing to tie to.
    const QWindow* frameWindow = windowHandle();
    const WId nativeId = frameWindow && frameWindow->handle() ? frameWindow->winId() : 0;
    if (frameRecreated && (nativeId == 0 || nativeId == m_toolWindowsTiedTo))
        frameRecreated = false;   // already tied to this one
    if (frameRecreated)
        m_toolWindowsTiedTo = nativeId;
    for (const ToolWindow& tool : kToolWindows) {
        QWidget* window = tool.window(this);
        const char* key = tool.key;
        if (!window || GetProfileYesNo(kSection, QLatin1String(key), 1) == 0)
            continue;
        // The window system tied the tool window to the frame's old window (and may have taken
        // it away with it): mapped again, it is tied to the new one, where it was.
        if (frameRecreated && !window->isHidden()) {
            const QRect at = SavedWindowRect(window);
            window->hide();
            // Its tie went with the frame's old window.
            if (QWindow* handle = window->windowHandle())
                handle->setTransientParent(windowHandle());
            // Mapped again, it is framed again: placed through the same rule as at its restore.
            MoveToSavedWindowRect(window, at);
            DebugLog("MainFrame: %s shown again over the frame's new window\n", key);
        }
        if (window->isHidden())
            window->show();
    }
}

void CMainFrame::SetFrameWindowFlag(Qt::WindowType flag, bool on)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(flag, on);
    QWindow* window = windowHandle();
    if (!isVisible() || !window) {
        setWindowFlags(flags);   // shown later with them
        return;
    }
    // A shown frame takes the change in place. QWidget::setWindowFlags would hide it and map it
    // again: the window manager then forgets the tool windows tied to it (the next click puts the
    // frame over them) and may report the re-mapped window at a stale place, so that menus open
    // away from their items. The window system applies caption and stacking hints to a mapped
    // window, which keeps its place, its native window and every tie to it.
    overrideWindowFlags(flags);
    window->setFlags(flags);
    // A window manager that still took a ticked tool window away with the change gets it back.
    KeepTickedToolWindowsShown(false);
}

QWidget* CMainFrame::GetPositionsWindow()
{
    if (const auto& maker = PositionsWindowMaker())
        m_positionsWindow = maker(this);
    return m_positionsWindow;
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

bool CMainFrame::PrintWorkspace()
{
    const QPixmap capture = grab();
    QPrinter printer(QPrinter::ScreenResolution);   // one printed pixel is one screen pixel
    printer.setDocName(GetBrandAppName());
    if (!ExecPrintDialog(printer, this))
        return false;
    QPainter painter;
    if (!BeginPrintJob(painter, printer, this))
        return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The header adds the brand itself, so it gets the workspace's name alone.
    const int headerHeight = DrawPrintHeader(painter, QRect(QPoint(0, 0), page.size()),
                                             WorkspaceNameOfMainTitle(windowTitle()));
    // A workspace wider or taller than the paper is scaled down whole; a smaller one keeps its size.
    const QSize room(page.width(), std::max(0, page.height() - headerHeight));
    QSize shown = capture.size();
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint(0, headerHeight), shown), capture);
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
