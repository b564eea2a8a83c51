// The main frame's menus, its dialogs and what they store, the monitor windows, the splash
// window and the control-panel rights.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "app/app_commands.h"
#include "app/app_dialogs.h"
#include "app/app_services.h"
#include "app/app_property_sheet.h"
#include "app/feed_frame.h"
#include "framework/frame_timers.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/qapp_app.h"
#include "app/splash_dlg.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/catalog.h"
#include "util/command_ids.h"
#include "util/control_panel_permissions.h"
#include "util/draw_helpers.h"
#include "util/home_folder.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/recent_list.h"
#include "main_frame_test.h"
#include "no_printer.h"
#include "print_to_pdf.h"

namespace {

// Answers the modal dialog that opens next.
void AnswerNextDialog(const std::function<void(QDialog*)>& answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

QStringList Texts(const MessageBoxRecorder& boxes)
{
    QStringList texts;
    for (const MessageBoxRequest& box : boxes.boxes)
        texts << box.text;
    return texts;
}

// Items whose action arrives with another subsystem's installer (not linked into this test);
// each line goes once its installer lands.
const QStringList kWaitingForInstallers = {
    QStringLiteral("Alert List"),        // plug-in host: alert handlers' lists (recallAlerts)
    QStringLiteral("Publishing Preferences..."),   // plug-in host (showPublishingPrefs)
    QStringLiteral("Easy Alerts..."),    // formula dialogs (easyAlerts)
    QStringLiteral("New WebLinks"),      // web links (fillWebLinkMenu, hasWebLinks)
};

using PeripheryFrameTest = MainFrameTest;

TEST_F(PeripheryFrameTest, EveryMenuItemHasAnAction)
{
    QStringList missing;
    for (QAction* top : frame->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        QList<QMenu*> menus{menu};
        for (int i = 0; i < menus.size(); ++i) {
            emit menus[i]->aboutToShow();   // the dynamic items come with the opening
            for (QAction* a : menus[i]->actions()) {
                if (a->isSeparator())
                    continue;
                if (a->menu()) {
                    menus << a->menu();
                    continue;
                }
                const int id = CommandIdOf(a);
                CCmdUI ui(id);
                const bool answered = id != 0 && frame->RouteCommandUI(id, &ui);
                // A window command belongs to the active window: greyed while none answers.
                if (!answered && !IsWindowCommand(a) && !kWaitingForInstallers.contains(a->text()))
                    missing << QStringLiteral("%1 > %2 (%3)").arg(top->text(), a->text()).arg(id);
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PeripheryFrameTest, TheFramesMenuAndPrintWorkspace)
{
    std::unique_ptr<QMenu> menu(frame->CreateFrameMenu());
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Alert List"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Title Bar"))) << texts.join('|').toStdString();
    ASSERT_NE(frame->Command(CMainFrame::ID_PRINT_WORKSPACE), nullptr);
    for (int id : {int(CMainFrame::ID_PRINT_WORKSPACE), int(CMainFrame::ID_HELP_ON_WEB)}) {
        CCmdUI ui(id);
        EXPECT_TRUE(frame->RouteCommandUI(id, &ui)) << id;
        EXPECT_TRUE(ui.IsEnabled()) << id;
    }
}

// The frame's own menu holds the View menu's bar commands, as View names them, then "Alert List"
// and "Title Bar"; a bar shown from it is shown as View shows it.
TEST_F(PeripheryFrameTest, TheFramesMenuHoldsTheViewMenusBarCommands)
{
    frame->show();
    const struct {
        const char* text;
        int id;
    } expected[] = {
        {"&Toolbar", CMainFrame::ID_VIEW_TOOLBAR},
        {"&Status Bar", CMainFrame::ID_VIEW_STATUS_BAR},
        {"&Chart Bar", CMainFrame::ID_VIEW_CHART_BAR},
        {"&Quote Sheet Bar", CMainFrame::ID_VIEW_QUOTE_SHEET_BAR},
        {"Misc. Bar", CMainFrame::ID_VIEW_MISC_BAR},
        {"&Line Bar", CMainFrame::ID_VIEW_LINE_BAR},
        {"&Publishing Bar", CMainFrame::ID_VIEW_PUBLISHING_BAR},
        {"&Expression Bar", CMainFrame::ID_VIEW_EXPRESSION_BAR},
        {"&Workspace Bar", CMainFrame::ID_VIEW_WORKSPACE_BAR},
        {"Alert List", CMainFrame::ID_ALERT_LIST},
        {"Title Bar", CMainFrame::ID_TITLE_BAR},
    };
    auto items = [this] {
        std::unique_ptr<QMenu> menu(frame->CreateFrameMenu());
        QList<QPair<QString, int>> shown;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                shown << qMakePair(a->text(), CommandIdOf(a));
        return shown;
    };
    QList<QPair<QString, int>> wanted;
    for (const auto& e : expected)
        wanted << qMakePair(QString::fromLatin1(e.text), e.id);
    EXPECT_EQ(items(), wanted);

    auto workspaceBarTicked = [this] {
        std::unique_ptr<QMenu> menu(frame->CreateFrameMenu());
        for (QAction* a : menu->actions())
            if (CommandIdOf(a) == CMainFrame::ID_VIEW_WORKSPACE_BAR)
                return a->isChecked();
        ADD_FAILURE() << "no Workspace Bar item";
        return false;
    };
    const bool before = workspaceBarTicked();
    std::unique_ptr<QMenu> menu(frame->CreateFrameMenu());
    for (QAction* a : menu->actions())
        if (CommandIdOf(a) == CMainFrame::ID_VIEW_WORKSPACE_BAR)
            a->trigger();
    EXPECT_NE(workspaceBarTicked(), before);
}

// A right click on a toolbar pops up the bars' menu, one on the empty workspace area the
// frame's own menu; neither pops anything up while a link-colour menu is up.
TEST_F(PeripheryFrameTest, ABarAndTheEmptyWorkspaceAreaPopUpTheirOwnMenus)
{
    frame->show();
    auto textsOf = [](QMenu* made) {
        std::unique_ptr<QMenu> menu(made);
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        return texts;
    };
    const QStringList barsMenu = textsOf(frame->createPopupMenu());
    const QStringList framesMenu = textsOf(frame->CreateFrameMenu());
    ASSERT_NE(barsMenu, framesMenu);
    QWidget* bar = frame->Bar(CMainFrame::ID_TOOLBAR);
    ASSERT_NE(bar, nullptr);
    QWidget* workspace = frame->MdiArea()->viewport();
    ASSERT_EQ(workspace->childAt(workspace->rect().center()), nullptr);   // nothing stands there
    const struct {
        const char* where;
        QWidget* widget;
        QPoint at;
        bool colourMenuUp;
        const QStringList* wanted;
    } cases[] = {
        {"toolbar", bar, QPoint(bar->width() - 2, bar->height() / 2), false, &barsMenu},
        {"workspace area", workspace, workspace->rect().center(), false, &framesMenu},
        {"toolbar", bar, QPoint(bar->width() - 2, bar->height() / 2), true, nullptr},
        {"workspace area", workspace, workspace->rect().center(), true, nullptr},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.where) + (c.colourMenuUp ? " with a colour menu up" : "");
        std::unique_ptr<CLinkColorMenu> colours(c.colourMenuUp ? new CLinkColorMenu(false) : nullptr);
        // As the window system asks for a menu after a right click: at the widget under the mouse.
        QWidget* target = c.widget->childAt(c.at) ? c.widget->childAt(c.at) : c.widget;
        const QPoint local = target->mapFrom(c.widget, c.at);
        QContextMenuEvent ask(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &ask);
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (c.colourMenuUp) {
            EXPECT_EQ(shown, nullptr) << label;
        } else {
            ASSERT_NE(shown, nullptr) << label;
            QStringList texts;
            for (QAction* a : shown->actions())
                texts << a->text();
            EXPECT_EQ(texts, *c.wanted) << label;
        }
        if (shown)
            shown->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The Help menu offers help on the web right after About only where the brand names a help site.
TEST_F(PeripheryFrameTest, HelpOnTheWebFollowsAboutOnlyWithABrandHelpSite)
{
    QMenu* help = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->text().remove(QLatin1Char('&')) == QLatin1String("Help"))
            help = top->menu();
    ASSERT_NE(help, nullptr);
    const struct {
        const char* helpSite;
        QList<int> expected;   // the ids from About on
    } cases[] = {
        {"", {CMainFrame::ID_APP_ABOUT}},
        {"http://127.0.0.1/help", {CMainFrame::ID_APP_ABOUT, CMainFrame::ID_HELP_ON_WEB}},
        {"http://127.0.0.1/help", {CMainFrame::ID_APP_ABOUT, CMainFrame::ID_HELP_ON_WEB}},   // not twice
    };
    for (const auto& c : cases) {
        g_Brand.HelpSite = QString::fromLatin1(c.helpSite);
        emit help->aboutToShow();
        QList<int> ids;
        for (QAction* a : help->actions())
            if (const int id = CommandIdOf(a); id != 0 && (id == CMainFrame::ID_APP_ABOUT || !ids.isEmpty()))
                ids << id;
        EXPECT_EQ(ids, c.expected) << c.helpSite;
    }
    g_Brand.HelpSite.clear();
}

// Print Workspace with no printer installed says that nothing was printed and why.
TEST_F(PeripheryFrameTest, PrintWorkspaceWithNoPrinterSaysNothingWasPrinted)
{
    NoPrinterInstalled noPrinter;
    frame->RouteCommand(CMainFrame::ID_PRINT_WORKSPACE);
    EXPECT_EQ(noPrinter.dialogs, 1);
    EXPECT_EQ(noPrinter.Told(), NoPrinterInstalled::NoPrinterText());
}

// Print Workspace offers printing to a PDF file too: the file named in the print dialog is a
// one-page PDF of the main window under its heading.
TEST_F(PeripheryFrameTest, PrintWorkspaceToAPdfFileChosenInThePrintDialog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("workspace.pdf");
    MessageBoxRecorder boxes;
    PrintToPdfFile pdf(path);
    const std::time_t before = std::time(nullptr);
    frame->RouteCommand(CMainFrame::ID_PRINT_WORKSPACE);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(pdf.dialogs, 1);
    EXPECT_EQ(pdf.printers.join('|'), PrintToPdfFile::PdfChoice());
    EXPECT_EQ(boxes.boxes.size(), 0u);
    EXPECT_EQ(PrintToPdfFile::Pages(path), 1);
    const QString text = PrintToPdfFile::Text(path);
    EXPECT_TRUE(text.contains(frame->windowTitle()));
    EXPECT_TRUE(PrintToPdfFile::ShowsPrintDate(text, before, after)) << text.toStdString();
}

// A workspace wider than the paper prints whole: its picture is scaled into the page, and the
// heading names the workspace and the brand once each.
TEST_F(PeripheryFrameTest, PrintWorkspaceFitsTheWholeWindowOnThePageUnderOneTitle)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.pdf");
    frame->resize(1600, 900);
    frame->setWindowTitle(MainTitleText(QStringLiteral("FirstStart.wkf")));   // as a workspace read names it
    PrintToPdfFile pdf(path);
    frame->RouteCommand(CMainFrame::ID_PRINT_WORKSPACE);
    ASSERT_EQ(PrintToPdfFile::Pages(path), 1);
    const QString text = PrintToPdfFile::Text(path).simplified();
    const QString brand = GetBrandAppName();
    EXPECT_TRUE(text.contains(QStringLiteral("FirstStart.wkf - ") + brand)) << text.toStdString();
    EXPECT_EQ(text.count(brand), 1) << text.toStdString();
    const PrintToPdfFile::Placement picture = PrintToPdfFile::LargestImage(path);
    const QSizeF page = PrintToPdfFile::PageSize(path);
    ASSERT_GT(picture.pixels.width(), 1000);
    ASSERT_FALSE(page.isEmpty());
    EXPECT_LE(picture.points.width(), page.width());
    EXPECT_LE(picture.points.height(), page.height());
    // Scaled, not squeezed: the picture keeps the window's shape.
    EXPECT_NEAR(picture.points.width() / picture.points.height(),
                double(picture.pixels.width()) / picture.pixels.height(), 0.02);
}

// A window small enough for the paper prints at its own size, never enlarged.
TEST_F(PeripheryFrameTest, PrintWorkspaceKeepsASmallWindowAtItsOwnSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("small.pdf");
    frame->resize(400, 300);
    PrintToPdfFile pdf(path);
    frame->RouteCommand(CMainFrame::ID_PRINT_WORKSPACE);
    const PrintToPdfFile::Placement picture = PrintToPdfFile::LargestImage(path);
    ASSERT_GT(picture.pixels.width(), 0);
    const double screenDpi = frame->logicalDpiX();
    EXPECT_NEAR(picture.points.width(), picture.pixels.width() * 72.0 / screenDpi, 2.0);
}

// Export Workspace as Image opens its file dialog in the program's folder, wherever the process
// was started from.
TEST_F(PeripheryFrameTest, ExportWorkspaceStartsInTheProgramsFolder)
{
    QTemporaryDir elsewhere;
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    QString shownFolder;
    int shown = 0;
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files)
            return;
        ++shown;
        shownFolder = files->directory().absolutePath();
        files->reject();
    });
    frame->RouteCommand(CMainFrame::ID_EXPORT_WORKSPACE_IMAGE);
    QDir::setCurrent(started);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QFileInfo(shownFolder).canonicalFilePath(), QFileInfo(ProgramHomeFolder()).canonicalFilePath());
}

// Easy Alerts from the View menu is handed the interval as the symbol bar shows it; the dialog
// makes its own short form of it ("Daily" shows as D there).
TEST_F(PeripheryFrameTest, EasyAlertsIsHandedTheBarsIntervalAsShown)
{
    AppCommandServices& services = CAppCommands::Services();
    const auto saved = services.easyAlerts;
    QString handed;
    services.easyAlerts = [&](QWidget*, const QString&, const QString& interval) { handed = interval; };
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    ASSERT_TRUE(hub && hub->GetActiveBar());
    const struct { const char* shown; const char* handed; } cases[] = {
        {"Daily", "Daily"}, {"Weekly", "Weekly"}, {"15", "15"}, {"Tick", "Tick"},
    };
    for (const auto& c : cases) {
        hub->GetActiveBar()->ShowInterval(QString::fromLatin1(c.shown));
        handed = QStringLiteral("<not opened>");
        EXPECT_TRUE(frame->RouteCommand(33514));
        EXPECT_EQ(handed, QString::fromLatin1(c.handed)) << c.shown;
    }
    services.easyAlerts = saved;
}

TEST_F(PeripheryFrameTest, MonitorWindowToggleShowsTheSameWindowInFront)
{
    frame->show();
    frame->RouteCommand(32771);   // shown by default: hidden now
    QWidget* clock = FeedFrameMarketClock(frame.get());
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->isVisible());
    frame->RouteCommand(32771);
    QWidget* again = FeedFrameMarketClock(frame.get());
    EXPECT_EQ(clock, again);
    EXPECT_TRUE(again->isVisible());
    // A tool window of the frame stays above it.
    EXPECT_EQ(again->parentWidget(), frame.get());
    EXPECT_TRUE(again->windowFlags().testFlag(Qt::Tool));
    CCmdUI ui(32771);
    frame->RouteCommandUI(32771, &ui);
    EXPECT_TRUE(ui.IsChecked());
}

TEST_F(PeripheryFrameTest, AFiredAlertIsToldInTheMessagePane)
{
    frame->ShowAlertNotice(QStringLiteral("NYSE:IBM"), QStringLiteral("Last >= 100 "));
    const QString text = frame->statusBar()->findChild<QLabel*>(QStringLiteral("StatusPane0"))->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Alert: NYSE:IBM Last >= 100 ("))) << text.toStdString();
}

TEST_F(PeripheryFrameTest, AFiredAlertCarriesTheMarketsTimeNotTheWallClocks)
{
    const FeedSystemTime saved = g_serverTime;
    g_serverTime.wHour = 3, g_serverTime.wMinute = 7, g_serverTime.wSecond = 9;
    frame->ShowAlertNotice(QStringLiteral("NYSE:IBM"), QStringLiteral("Last >= 100"));
    g_serverTime = saved;
    const QString text = frame->statusBar()->findChild<QLabel*>(QStringLiteral("StatusPane0"))->text();
    EXPECT_EQ(text, QStringLiteral("Alert: NYSE:IBM Last >= 100 (03:07:09)"));
}

TEST_F(PeripheryFrameTest, AFiredAlertsNoticeOutlastsRoutineTextsUntilANewerMessageOrAReset)
{
    auto pane = [this] {
        return frame->statusBar()->findChild<QLabel*>(QStringLiteral("StatusPane0"))->text().toStdString();
    };
    const int savedAutoSave = g_AppPreferences.AutoSaveEnabled;
    g_AppPreferences.AutoSaveEnabled = 1;
    CFrameTimers timers(frame.get());

    frame->ShowAlertNotice(QStringLiteral("NYSE:IBM"), QStringLiteral("Last >= 100"));
    const std::string notice = pane();
    timers.OnTimer1();                                       // auto-save's "Auto Saving..." and "Ready"
    EXPECT_EQ(pane(), notice);
    frame->SetRoutineStatusText(QStringLiteral("Working, 3 Items Remaining"));   // the idle handler
    EXPECT_EQ(pane(), notice);

    frame->ClearAlertNotice();                               // the user reset the alerts
    EXPECT_EQ(pane(), "Ready");
    frame->SetRoutineStatusText(QStringLiteral("Working, 3 Items Remaining"));
    EXPECT_EQ(pane(), "Working, 3 Items Remaining");

    frame->ShowAlertNotice(QStringLiteral("NYSE:IBM"), QStringLiteral("Last >= 100"));
    frame->OnFeedClientMessage(4, QStringLiteral("Connecting to sim..."));   // newer news replaces it
    EXPECT_EQ(pane(), "Connecting to sim...");
    frame->SetRoutineStatusText(QStringLiteral("Ready"));
    EXPECT_EQ(pane(), "Ready");

    // A window's note about what it did on its own is held the same way; an alert reset is not
    // about it.
    auto sheet = std::make_unique<QObject>();   // the option sheet's document
    frame->ShowNotice(QStringLiteral("No options for ZZZQQ: the option sheet keeps its chain."), sheet.get());
    frame->SetRoutineStatusText(QStringLiteral("Ready"));
    frame->ClearAlertNotice();
    EXPECT_EQ(pane(), "No options for ZZZQQ: the option sheet keeps its chain.");
    // It ends with its window (closed by the user, or with the others as a workspace opens).
    sheet.reset();
    EXPECT_EQ(pane(), "Ready");
    // A window gone after a newer note replaced its own leaves the newer one.
    auto first = std::make_unique<QObject>(), second = std::make_unique<QObject>();
    frame->ShowNotice(QStringLiteral("No options for AAA: the option sheet keeps its chain."), first.get());
    frame->ShowNotice(QStringLiteral("No options for BBB: the option sheet keeps its chain."), second.get());
    first.reset();
    EXPECT_EQ(pane(), "No options for BBB: the option sheet keeps its chain.");
    second.reset();
    EXPECT_EQ(pane(), "Ready");
    g_AppPreferences.AutoSaveEnabled = savedAutoSave;
}

TEST_F(PeripheryFrameTest, AddAlertOpensTheCustomAlertEntryEmpty)
{
    QStringList seen{QStringLiteral("unset")};
    GetSimpleAlertHooks().addAlert = [&seen](const QString& symbol, const QString& formula, const QString& description) {
        seen = {symbol, formula, description};
    };
    EXPECT_TRUE(frame->RouteCommand(33494));
    GetSimpleAlertHooks().addAlert = {};
    EXPECT_EQ(seen, (QStringList{QString(), QString(), QString()}));
}

TEST_F(PeripheryFrameTest, InstalledServicesAnswerTheirCommands)
{
    AppCommandServices& services = CAppCommands::Services();
    const AppCommandServices saved = services;
    QWidget* easyParent = nullptr;
    int prefs = 0;
    bool links = false;
    QStringList filled;
    QString easySymbol;
    QString easyInterval;
    services.easyAlerts = [&](QWidget* parent, const QString& symbol, const QString& interval) {
        easyParent = parent;
        easySymbol = symbol;
        easyInterval = interval;
    };
    // The symbol and interval the bar shows, even ones only offered and never sent, go to Easy
    // Alerts, as a new window would start on them.
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    ASSERT_TRUE(hub && hub->GetActiveBar());
    hub->GetActiveBar()->ShowSymbol(QStringLiteral("MSFT"));
    hub->GetActiveBar()->ShowInterval(QStringLiteral("15"));
    services.showPublishingPrefs = [&](QWidget*) { ++prefs; };
    services.hasWebLinks = [&] { return links; };
    services.fillWebLinkMenu = [&](QMenu*) { filled << QStringLiteral("filled"); };
    struct Case { int id; bool enabled; };
    for (const Case& c : {Case{33514, true}, Case{33520, true}, Case{33333, false}}) {
        CCmdUI ui(c.id);
        EXPECT_TRUE(frame->RouteCommandUI(c.id, &ui)) << c.id;
        EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.id;
    }
    EXPECT_TRUE(frame->RouteCommand(33514));
    EXPECT_TRUE(frame->RouteCommand(33520));
    EXPECT_TRUE(frame->RouteCommand(33333));   // empty list: no popup
    EXPECT_EQ(easyParent, frame.get());
    EXPECT_EQ(easySymbol, QStringLiteral("MSFT"));
    EXPECT_EQ(easyInterval, QStringLiteral("15"));
    EXPECT_EQ(prefs, 1);
    EXPECT_TRUE(filled.isEmpty());
    links = true;
    CCmdUI ui(33333);
    frame->RouteCommandUI(33333, &ui);
    EXPECT_TRUE(ui.IsEnabled());
    services = saved;
}

TEST_F(PeripheryFrameTest, AlwaysOnTopAndAudibleAlertsFlipTheirPreferences)
{
    frame->show();
    const QRect before = frame->geometry();
    struct Case { int id; int* value; bool checkedWhenSet; };
    for (const Case& c : {Case{32946, &g_AppPreferences.AlwaysOnTop, true},
                          Case{33491, &g_AppPreferences.Silence, false}}) {
        *c.value = 0;
        ASSERT_TRUE(frame->RouteCommand(c.id));
        EXPECT_EQ(*c.value, 1) << c.id;
        CCmdUI ui(c.id);
        frame->RouteCommandUI(c.id, &ui);
        EXPECT_EQ(ui.IsChecked(), c.checkedWhenSet) << c.id;
        frame->RouteCommand(c.id);
        EXPECT_EQ(*c.value, 0) << c.id;
    }
    frame->RouteCommand(32946);
    EXPECT_TRUE(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry().size(), before.size());
    frame->RouteCommand(32946);
    EXPECT_FALSE(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(PeripheryFrameTest, AddCurrentWorkspaceIsGreyedWithoutAWorkspaceFile)
{
    CCmdUI ui(33340);
    ASSERT_TRUE(frame->RouteCommandUI(33340, &ui));
    EXPECT_FALSE(ui.IsEnabled());
}

TEST_F(PeripheryFrameTest, BarTogglesCarryCheckMarks)
{
    frame->show();
    for (int id : {59392, 33354, 59393}) {
        QAction* a = frame->Command(id);
        frame->UpdateCommandUI(a);
        const bool before = a->isChecked();
        frame->RouteCommand(id);
        frame->UpdateCommandUI(a);
        EXPECT_TRUE(a->isCheckable()) << id;
        EXPECT_NE(a->isChecked(), before) << id;
    }
}

TEST_F(PeripheryFrameTest, PauseAutoCyclerIsOfferedWithACycledSheetAndNoChart)
{
    bool cycled = false;
    CFrameTimers::SetCycledSheet([&cycled] { return cycled; }, {});
    CCmdUI off(CMainFrame::ID_PAUSE_AUTO_CYCLER);
    ASSERT_TRUE(frame->OnCmdMsg(CMainFrame::ID_PAUSE_AUTO_CYCLER, &off));
    EXPECT_FALSE(off.IsEnabled());
    cycled = true;
    CCmdUI on(CMainFrame::ID_PAUSE_AUTO_CYCLER);
    ASSERT_TRUE(frame->OnCmdMsg(CMainFrame::ID_PAUSE_AUTO_CYCLER, &on));
    EXPECT_TRUE(on.IsEnabled());
    // Paused, and then the sheet stops cycling with no chart open: nothing is left to pause, so
    // the item greys however it stands; it still shows that the cycler is paused.
    frame->RouteCommand(CMainFrame::ID_PAUSE_AUTO_CYCLER);
    ASSERT_TRUE(frame->IsAutoCyclerPaused());
    cycled = false;
    CCmdUI paused(CMainFrame::ID_PAUSE_AUTO_CYCLER);
    ASSERT_TRUE(frame->OnCmdMsg(CMainFrame::ID_PAUSE_AUTO_CYCLER, &paused));
    EXPECT_FALSE(paused.IsEnabled());
    EXPECT_TRUE(paused.IsChecked());
    cycled = true;
    frame->RouteCommand(CMainFrame::ID_PAUSE_AUTO_CYCLER);
    EXPECT_FALSE(frame->IsAutoCyclerPaused());
    CFrameTimers::SetCycledSheet({}, {});
}

TEST_F(PeripheryFrameTest, AutoCyclerFromTheMenuStoresTheRate)
{
    MessageBoxRecorder boxes;
    AnswerNextDialog([](QDialog* dialog) {
        auto* d = static_cast<CAutoCyclerDlg*>(dialog);
        d->m_rate->setText(QStringLiteral("0"));
        d->accept();   // refused: stays open
        ASSERT_TRUE(d->isVisible());
        d->m_rate->setText(QStringLiteral("300"));
        d->accept();
    });
    frame->RouteCommand(CMainFrame::ID_AUTO_CYCLER);
    EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("The auto cycler rate must be between 1 and 300 seconds")});
    EXPECT_EQ(g_AppPreferences.AutoRate, 300);
    EXPECT_EQ(GetProfileInt(QStringLiteral("AppPreferences"), QStringLiteral("AutoRate"), 0), 300);
}

TEST_F(PeripheryFrameTest, PreferencesFromTheMenuStoreWhatTheyEdit)
{
    AnswerNextDialog([](QDialog* dialog) {
        auto* sheet = qobject_cast<CAppPropertySheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->m_tabs->count(), 4);
        sheet->m_page1->m_mruFiles->setText(QStringLiteral("25"));
        sheet->m_page1->m_autoReconnect->setChecked(true);
        sheet->m_page1->m_serverTimeout->setText(QStringLiteral("301"));
        sheet->m_page2->m_rate->setText(QStringLiteral("45"));
        sheet->m_page3->m_width->setText(QStringLiteral("0"));
        sheet->accept();
    });
    frame->RouteCommand(CMainFrame::ID_APP_PREFERENCES);
    CAppPreferences stored;
    stored.Load();
    EXPECT_EQ(stored.MruFiles, 10);
    EXPECT_EQ(stored.ServerTimeout, 10);
    EXPECT_EQ(stored.AutoSaveRate, 10);
    EXPECT_EQ(stored.PublishMarkerWidth, 1024);
}

// The resolution markers are painted behind the windows: switching them on or off in the
// preferences shows at once, not at the area's next repaint for some other reason.
TEST_F(PeripheryFrameTest, PreferencesOkRepaintsTheMarkersBehindTheWindows)
{
    frame->show();
    QWidget* behind = frame->MdiArea()->viewport();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    behind->installEventFilter(&counter);
    for (const bool show : {true, false}) {
        QCoreApplication::processEvents();
        counter.paints = 0;
        AnswerNextDialog([show](QDialog* dialog) {
            auto* sheet = qobject_cast<CAppPropertySheet*>(dialog);
            ASSERT_NE(sheet, nullptr);
            sheet->m_page3->m_show->setChecked(show);
            sheet->accept();
        });
        frame->RouteCommand(CMainFrame::ID_APP_PREFERENCES);
        QCoreApplication::processEvents();
        EXPECT_EQ(g_AppPreferences.ShowPublishMarker, show ? 1 : 0);
        EXPECT_GT(counter.paints, 0) << (show ? "on" : "off");
    }
}

// The recent-workspace list is as long as the preferences say from their OK on, in the File
// menu at once; Cancel leaves it as it was.
TEST_F(PeripheryFrameTest, PreferencesOkGivesTheRecentListItsNewLength)
{
    CQAppApp app;
    g_AppPreferences.MruFiles = 4;
    app.RebuildRecentWorkspaces();
    for (const char* path : {"/w/one.wkf", "/w/two.wkf", "/w/three.wkf"})
        app.RecentWorkspaces()->Add(QString::fromLatin1(path));
    auto recentItems = [this] {
        QMenu* recent = nullptr;
        for (QMenu* m : frame->menuBar()->findChildren<QMenu*>())
            if (m->title() == QLatin1String("Recent Workspaces"))
                recent = m;
        EXPECT_NE(recent, nullptr);
        if (!recent)
            return QStringList();
        emit recent->aboutToShow();
        QStringList texts;
        for (QAction* a : recent->actions())
            texts << a->text();
        return texts;
    };
    const struct { const char* typed; bool ok; QStringList shown; } cases[] = {
        {"1", false, {"&1 /w/three.wkf", "&2 /w/two.wkf", "&3 /w/one.wkf"}},
        {"1", true, {"&1 /w/three.wkf"}},
    };
    for (const auto& c : cases) {
        AnswerNextDialog([&c](QDialog* dialog) {
            auto* sheet = qobject_cast<CAppPropertySheet*>(dialog);
            ASSERT_NE(sheet, nullptr);
            sheet->m_page1->m_mruFiles->setText(QString::fromLatin1(c.typed));
            if (c.ok)
                sheet->accept();
            else
                sheet->reject();
        });
        frame->RouteCommand(CMainFrame::ID_APP_PREFERENCES);
        EXPECT_EQ(recentItems(), c.shown) << c.typed << (c.ok ? " OK" : " Cancel");
    }
}

// What the auto-save box holds, as the dialog stores it: a box that holds no whole number is no
// period, and takes the rule's fallback.
TEST_F(PeripheryFrameTest, AutoSavePeriodTypedIsStoredByItsRule)
{
    const struct { const char* typed; int stored; } cases[] = {
        {"", 10}, {"abc", 10}, {"12x", 10}, {" 7 ", 7}, {"0", 1}, {"30", 30}, {"45", 10},
    };
    for (const auto& c : cases) {
        AnswerNextDialog([&c](QDialog* dialog) {
            auto* sheet = qobject_cast<CAppPropertySheet*>(dialog);
            ASSERT_NE(sheet, nullptr);
            sheet->m_page2->m_rate->setText(QString::fromLatin1(c.typed));
            sheet->accept();
        });
        frame->RouteCommand(CMainFrame::ID_APP_PREFERENCES);
        CAppPreferences stored;
        stored.Load();
        EXPECT_EQ(stored.AutoSaveRate, c.stored) << '"' << c.typed << '"';
        EXPECT_EQ(g_AppPreferences.AutoSaveRate, c.stored) << '"' << c.typed << '"';
    }
}

// The Misc page's three link-colour pickers show the chosen group's colour, not its name alone.
TEST(AppPreferencesPage, LinkColourPickersShowTheGroupsColour)
{
    g_AppPreferences = CAppPreferences();
    g_AppPreferences.SisCom = 1;       // Yellow
    g_AppPreferences.SisReceive = 3;   // Blue
    g_AppPreferences.SisSend = 5;      // Green
    CAppPropertyPage1 page;
    page.resize(page.sizeHint());
    page.show();
    const struct {
        QComboBox* combo;
        int group;
    } cases[] = {{page.m_sisCom, 1}, {page.m_sisReceive, 3}, {page.m_sisSend, 5}};
    for (const auto& c : cases) {
        const QImage shown = c.combo->grab().toImage();
        const QColor colour = LinkGroupColor(c.group);
        bool found = false;
        for (int y = 0; y < shown.height() && !found; ++y)
            for (int x = 0; x < shown.width() && !found; ++x)
                found = shown.pixelColor(x, y) == colour;
        EXPECT_TRUE(found) << c.group;
    }
    g_AppPreferences = CAppPreferences();
}

// The time-out's row, its label, its edit and its unit, is usable only while "Auto Re-Connect to
// Server" is ticked: as the page opens, and at each click on the box.
TEST(AppPreferencesPage, ReconnectTimeOutRowFollowsItsCheckBox)
{
    for (const bool reconnect : {false, true}) {
        g_AppPreferences = CAppPreferences();
        g_AppPreferences.AutoReconnect = reconnect ? 1 : 0;
        CAppPropertyPage1 page;
        page.resize(page.sizeHint());
        page.show();
        QLabel* after = nullptr;
        QLabel* seconds = nullptr;
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Re-establish connection after:"))
                after = label;
            else if (label->text() == QStringLiteral("(seconds)"))
                seconds = label;
        }
        ASSERT_NE(after, nullptr);
        ASSERT_NE(seconds, nullptr);
        const QWidget* row[] = {after, page.m_serverTimeout, seconds};
        QStyleOptionButton option;
        option.initFrom(page.m_autoReconnect);
        const QPoint box = page.m_autoReconnect->style()
                               ->subElementRect(QStyle::SE_CheckBoxClickRect, &option, page.m_autoReconnect)
                               .center();
        for (const bool ticked : {reconnect, !reconnect, reconnect}) {
            EXPECT_EQ(page.m_autoReconnect->isChecked(), ticked);
            for (const QWidget* w : row)
                EXPECT_EQ(w->isEnabled(), ticked) << "opened " << reconnect << " ticked " << ticked;
            QTest::mouseClick(page.m_autoReconnect, Qt::LeftButton, Qt::NoModifier, box);
        }
    }
    g_AppPreferences = CAppPreferences();
}

// "Side by Side" and "Stacked" arrange the panes of the active Level II or option sheet; with
// any other window active they are greyed and move nothing (arranging the windows is "Tile").
TEST_F(PeripheryFrameTest, SideBySideAndStackedAreOnlyThePaneWindowsOwn)
{
    frame->resize(800, 600);
    frame->show();
    QMdiArea* area = frame->MdiArea();
    for (int i = 0; i < 2; ++i)
        area->addSubWindow(new QWidget)->show();
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    windows[0]->setGeometry(10, 10, 200, 150);
    windows[1]->setGeometry(40, 60, 250, 120);
    area->setActiveSubWindow(windows[1]);
    for (int id : {CMainFrame::ID_SIDE_BY_SIDE, CMainFrame::ID_STACKED}) {
        QAction* item = frame->Command(id);
        ASSERT_NE(item, nullptr) << id;
        frame->UpdateCommandUI(item);
        EXPECT_FALSE(item->isEnabled()) << id;
        frame->RouteCommand(id);
        EXPECT_EQ(windows[0]->geometry(), QRect(10, 10, 200, 150)) << id;
        EXPECT_EQ(windows[1]->geometry(), QRect(40, 60, 250, 120)) << id;
    }
    for (QMdiSubWindow* w : windows)
        delete w;
}

TEST(ContentItems, OnlyStorePathsOpenAsPublishedWorkspaces)
{
    struct Case { const char* target; bool ok; const char* folder; const char* name; };
    const Case cases[] = {
        {"/Content/Lessons/Intro.wkf", true, "/Content/Lessons", "Intro.wkf"},
        {"Lessons\\Intro.wkf", true, "Lessons", "Intro.wkf"},
        {"Intro.wkf", true, "", "Intro.wkf"},
        {"file:///etc/passwd", false, "", ""},
        {"C:\\Windows\\x.wkf", false, "", ""},
        {"/Content/../../home/x.wkf", false, "", ""},
        {"/Content/", false, "", ""},
    };
    for (const Case& c : cases) {
        QString folder, name;
        EXPECT_EQ(CMainFrame::SplitContentTarget(QString::fromLatin1(c.target), &folder, &name), c.ok) << c.target;
        if (c.ok) {
            EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.target;
            EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.target;
        }
    }
}

TEST(PreferenceRules, ClampsOfWhatWasTyped)
{
    struct Case { int (*rule)(int); int typed; int stored; };
    const Case cases[] = {
        {ClampMruFiles, 25, 10}, {ClampMruFiles, -3, 4}, {ClampMruFiles, 0, 0},
        {ClampServerTimeout, 0, 10}, {ClampServerTimeout, 301, 10}, {ClampServerTimeout, 300, 300},
        {AutoSaveRateOf, 45, 10}, {AutoSaveRateOf, 31, 10}, {AutoSaveRateOf, -3, 10}, {AutoSaveRateOf, 0, 1},
        {AutoSaveRateOf, 1, 1}, {AutoSaveRateOf, 30, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule(c.typed), c.stored) << c.typed;
    EXPECT_EQ(ClampMarkerSize(0, 1024), 1024);
    EXPECT_EQ(ClampMarkerSize(800, 1024), 800);
}

TEST(PreferenceRules, AutoSavePeriodFromTheProfileIsBounded)
{
    for (const auto& [stored, read] : {std::pair{0, 1}, std::pair{-5, 10}, std::pair{99, 10}, std::pair{7, 7}}) {
        WriteProfileInt(QStringLiteral("AppPreferences"), QStringLiteral("AutoSaveRate"), stored);
        CAppPreferences p;
        p.Load();
        EXPECT_EQ(p.AutoSaveRate, read) << stored;
    }
    // A hand-edited entry that is no number reads as the dialog stores such a box.
    for (const auto& [stored, read] : {std::pair{"abc", 10}, std::pair{"", 10}, std::pair{" 7 ", 7}}) {
        WriteProfileString(QStringLiteral("AppPreferences"), QStringLiteral("AutoSaveRate"), QString::fromLatin1(stored));
        CAppPreferences p;
        p.Load();
        EXPECT_EQ(p.AutoSaveRate, read) << stored;
    }
}

TEST(PaletteEditor, MovesRemovesAndRestoresAndSavesAtOnce)
{
    PaletteColors = {0x1, 0x2, 0x3};
    CAppPropertyPage4 page;
    page.m_list->setCurrentRow(0);
    page.MoveUp();   // at the top: nothing
    EXPECT_EQ(page.Colors(), (std::vector<uint32_t>{0x1, 0x2, 0x3}));
    page.m_list->setCurrentRow(2);
    page.MoveDown();   // at the bottom: nothing
    page.MoveUp();
    EXPECT_EQ(page.Colors(), (std::vector<uint32_t>{0x1, 0x3, 0x2}));
    EXPECT_EQ(page.m_list->currentRow(), 1);
    page.m_list->setCurrentRow(2);
    page.Remove();   // the last: the previous one is selected
    EXPECT_EQ(page.m_list->currentRow(), 1);
    std::vector<uint32_t> saved;
    LoadPaletteList(saved);
    EXPECT_EQ(saved, (std::vector<uint32_t>{0x1, 0x3}));
    page.RestoreDefaults();
    ASSERT_EQ(page.Colors().size(), 16u);
    EXPECT_EQ(page.Colors().front(), 0x000000u);
    EXPECT_EQ(page.Colors()[1], 0x000080u);
    EXPECT_EQ(page.Colors().back(), 0xFFFFFFu);
    EXPECT_EQ(PaletteColors, page.Colors());
}

// A colour taken from the list or made of the RGB edits is the colour Add and Modify store: the
// field shows it by hue, lightness and saturation, but never rounds the colour through them.
TEST(PaletteEditor, AColourChosenIsTheColourStored)
{
    PaletteColors = {0x000000, 0x808080, 0xC0C0C0, 0x00FFFF, 0x123456, 0x0A0B0C, 0xFEFDFC, 0x7F7F7F};
    CAppPropertyPage4 page;
    for (int row = 0; row < int(PaletteColors.size()); ++row) {
        page.m_list->setCurrentRow(row);   // the list's own colour into the field
        page.Modify();
        EXPECT_EQ(page.Colors()[size_t(row)], PaletteColors[size_t(row)]) << std::hex << PaletteColors[size_t(row)];
    }
    const struct {
        const char *r, *g, *b;
        uint32_t stored;
    } typed[] = {{"255", "255", "0", 0x00FFFF}, {"1", "2", "3", 0x030201}, {"128", "128", "128", 0x808080}};
    for (const auto& t : typed) {
        page.m_red->setText(QString::fromLatin1(t.r));
        page.m_green->setText(QString::fromLatin1(t.g));
        page.m_blue->setText(QString::fromLatin1(t.b));
        page.ApplyRgb();
        page.Add();
        EXPECT_EQ(page.Colors().back(), t.stored) << t.r << "," << t.g << "," << t.b;
    }
}

// The palette list shows each colour as a swatch and nothing else: no number beside it (a
// stored colour reference written out reads back to front as a web colour).
TEST(PaletteEditor, ListsEachColourAsASwatchAlone)
{
    PaletteColors = {0x000080, 0x00FF00};   // red 128; green
    CAppPropertyPage4 page;
    page.resize(page.sizeHint());
    page.show();
    page.m_list->setCurrentRow(0);
    page.m_red->setText(QStringLiteral("0"));   // blue over the first entry
    page.m_green->setText(QStringLiteral("0"));
    page.m_blue->setText(QStringLiteral("255"));
    page.ApplyRgb();
    page.Modify();
    page.m_list->clearSelection();
    page.m_list->setCurrentRow(-1);
    const QImage shown = page.m_list->viewport()->grab().toImage();
    const struct {
        int row;
        QColor colour;
    } cases[] = {{0, QColor(0, 0, 255)}, {1, QColor(0, 255, 0)}};
    for (const auto& c : cases) {
        EXPECT_TRUE(page.m_list->item(c.row)->text().isEmpty()) << c.row;
        const QRect row = page.m_list->visualItemRect(page.m_list->item(c.row));
        EXPECT_EQ(shown.pixelColor(row.center()), c.colour) << c.row;
    }
}

TEST(SettingsDialogs, BlackScholesRefusesARateOfZeroAndTextThatIsNoNumber)
{
    // Each figure is read as a decimal number is: its leading number, whatever follows it. A rate
    // of 0 (text that is no number included) is no rate.
    struct Case { const char* interest; bool accepted; double stored; const char* margin = "5.00"; double storedMargin = 0.05; };
    const Case cases[] = {{"abc", false, 0.05}, {"", false, 0.05}, {"0", false, 0.05}, {"0.00", false, 0.05},
                          {"-0", false, 0.05}, {"6", false, 0.05, "0", 0.05}, {"0.01", true, 0.0001},
                          {"-2", true, -0.02}, {"7.5", true, 0.075},
                          {"5%", true, 0.05, "7%", 0.07}, {" 4.5 percent", true, 0.045}, {"%5", false, 0.05},
                          {"inf", false, 0.05}, {"nan", false, 0.05}, {"6", false, 0.05, "x7", 0.05}};
    for (const Case& c : cases) {
        g_AppPreferences = CAppPreferences();
        MessageBoxRecorder boxes;
        CBlackScholesDlg dialog;
        auto* interest = dialog.findChild<QLineEdit*>(QStringLiteral("1049"));
        auto* margin = dialog.findChild<QLineEdit*>(QStringLiteral("1271"));
        auto* useLast = dialog.findChild<QRadioButton*>(QStringLiteral("1272"));
        auto* useMid = dialog.findChild<QRadioButton*>(QStringLiteral("1273"));
        ASSERT_TRUE(interest && margin && useLast && useMid);
        EXPECT_TRUE(useMid->isChecked());
        interest->setText(QString::fromLatin1(c.interest));
        margin->setText(QString::fromLatin1(c.margin));
        useLast->setChecked(true);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.interest << " / " << c.margin;
        EXPECT_DOUBLE_EQ(g_AppPreferences.GreekIRate, c.stored) << c.interest;
        EXPECT_DOUBLE_EQ(g_AppPreferences.GreekCOC, c.storedMargin) << c.margin;
        const QString first = c.accepted ? QStringLiteral("These settings will take affect next time the application is started.")
                                         : QStringLiteral("You must provide an interest rate");
        EXPECT_EQ(Texts(boxes).value(0), first) << c.interest << " / " << c.margin;
        EXPECT_EQ(Texts(boxes).size(), 1) << c.interest << " / " << c.margin;
        EXPECT_EQ(g_AppPreferences.GreekUseLast, c.accepted ? 1 : 0);
    }
}

TEST(SettingsDialogs, CachingLabelsItsFiguresAndTheirArrowsKeepToTheirRanges)
{
    CCachingPrefsDlg dialog;
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels.join(QLatin1Char('|')).toStdString(),
              "Bars:|minutes.|T&&S:|minutes.|# of Items per list.|# of extra bars to load:");
    QStringList boxes;
    for (const QGroupBox* box : dialog.findChildren<QGroupBox*>())
        boxes << box->title();
    EXPECT_EQ(boxes.join(QLatin1Char('|')).toStdString(), "Hot Lists|Formulas");
    const struct { int edit, spin, low, high; } figures[] = {
        {1085, 1246, 1, 60}, {1086, 1247, 1, 5}, {1050, 1248, 1, 500}, {1049, 1250, 0, 100}};
    for (const auto& f : figures) {
        auto* spin = dialog.findChild<QAbstractSpinBox*>(QString::number(f.spin));
        ASSERT_NE(spin, nullptr) << f.spin;
        auto* edit = dialog.findChild<QLineEdit*>(QString::number(f.edit));
        ASSERT_NE(edit, nullptr) << f.edit;
        edit->setText(QString::number(f.low));
        spin->stepBy(-1);
        EXPECT_EQ(edit->text(), QString::number(f.low)) << f.spin;
        edit->setText(QString::number(f.high));
        spin->stepBy(1);
        EXPECT_EQ(edit->text(), QString::number(f.high)) << f.spin;
    }
}

TEST(SettingsDialogs, CachingChecksInOrderAndStoresNothingWhenRefused)
{
    struct Case { const char* bars; const char* ts; const char* items; const char* extra; const char* message; };
    const Case cases[] = {
        {"0", "1", "100", "0", "Invalid # Bars.  Must be between 1 and 60"},
        {"10", "6", "100", "0", "Invalid # T&S.  Must be between 1 and 5"},
        {"10", "2", "501", "0", "Invalid # for Hotlists.  Must be between 1 and 500."},
        {"10", "2", "50", "101", "Invalid # of Formula Bars (must be between 0 and 100)"},
        {"61", "6", "0", "x", "Invalid # Bars.  Must be between 1 and 60"},   // the first one only
        {"20", "2", "50", "100", nullptr},
    };
    for (const Case& c : cases) {
        g_AppPreferences = CAppPreferences();
        MessageBoxRecorder boxes;
        CCachingPrefsDlg dialog;
        dialog.m_bars->setText(QString::fromLatin1(c.bars));
        dialog.m_timeAndSales->setText(QString::fromLatin1(c.ts));
        dialog.m_hotList->setText(QString::fromLatin1(c.items));
        dialog.m_formulaBars->setText(QString::fromLatin1(c.extra));
        dialog.accept();
        if (c.message) {
            EXPECT_EQ(Texts(boxes), QStringList{QString::fromLatin1(c.message)});
            EXPECT_EQ(g_AppPreferences.QcBarCache, 100000);
            EXPECT_EQ(g_AppPreferences.FormulaBars, 0);
            EXPECT_EQ(g_AppPreferences.QcHlCache, 100);
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(g_AppPreferences.QcBarCache, 200000);
            EXPECT_EQ(g_AppPreferences.QcTsCache, 20000);
            EXPECT_EQ(g_AppPreferences.QcHlCache, 50);
            EXPECT_EQ(g_AppPreferences.FormulaBars, 100);
        }
    }
}

// A figure box emptied by the user and left with Enter reaches the check as empty text, refused
// like any text that is not a number, rather than getting its old figure back unasked.
TEST(SettingsDialogs, CachingRefusesAnEmptiedBoxLeftWithEnter)
{
    g_AppPreferences = CAppPreferences();
    MessageBoxRecorder boxes;
    CCachingPrefsDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* spin = dialog.findChild<QAbstractSpinBox*>(QStringLiteral("1246"));
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    dialog.m_bars->selectAll();
    QTest::keyClicks(spin, QStringLiteral("20"));   // a good figure first, the one to come back
    dialog.m_bars->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("Invalid # Bars.  Must be between 1 and 60")});
    EXPECT_EQ(dialog.m_bars->text(), QString());
    EXPECT_EQ(g_AppPreferences.QcBarCache, 100000);
}

TEST(AboutBox, WithoutBrandFileShowsTheBuiltInPictureAndTexts)
{
    g_Brand = CBrand();
    CAboutDlg about;
    EXPECT_TRUE(about.m_builtInPicture);
    EXPECT_EQ(about.m_version->text(), QStringLiteral("Version 2.61"));
    EXPECT_EQ(about.m_copyright->text(), g_Brand.Copyright);
    EXPECT_TRUE(about.m_mail->text().contains(QStringLiteral("mailto:") + g_Brand.Email));
    EXPECT_TRUE(about.m_web->text().contains(QStringLiteral("Goto WebSite")));
    about.adjustSize();
    about.layout()->activate();
    EXPECT_EQ(about.m_picture->geometry().top(), 8);
}

// Other programs and tests reach the box's texts and links by their designed ids.
TEST(AboutBox, ControlsAreFoundByTheirIds)
{
    g_Brand = CBrand();
    CAboutDlg about;
    const struct { const char* id; QLabel* label; } cases[] = {
        {"1285", about.m_version}, {"1286", about.m_copyright}, {"1139", about.m_mail}, {"1140", about.m_web},
    };
    for (const auto& c : cases)
        EXPECT_EQ(about.findChild<QLabel*>(QString::fromLatin1(c.id)), c.label) << c.id;
}

TEST(SplashWindow, ClosesWhenStartUpEndsAndItsTimeIsOver)
{
    g_Brand = CBrand();
    g_Brand.Copyright = QStringLiteral("Line one\\nLine two");
    {
        auto* splash = new CSplashDlg;   // no showing time
        EXPECT_EQ(CSplashDlg::Current(), splash);
        EXPECT_EQ(splash->StatusLabel()->text(), QStringLiteral("Initializing..."));
        EXPECT_EQ(splash->CopyrightLabel()->text(), QStringLiteral("Line one\nLine two"));
        splash->SetProgressRange(6);
        splash->StepProgress();
        EXPECT_EQ(splash->Progress()->value(), 1);
        QTest::mouseClick(splash, Qt::LeftButton);   // before start-up ends: stays
        EXPECT_TRUE(splash->isVisible());
        splash->RequestClose();
        EXPECT_EQ(CSplashDlg::Current(), nullptr);
    }
    g_Brand.SplashDelay = 60000;
    auto* splash = new CSplashDlg;
    splash->RequestClose();   // the showing time is not over: stays
    EXPECT_EQ(CSplashDlg::Current(), splash);
    EXPECT_TRUE(splash->isVisible());
    QTest::mouseClick(splash, Qt::LeftButton);   // a click ends the wait
    EXPECT_EQ(CSplashDlg::Current(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_Brand = CBrand();
}

TEST(SplashWindow, TheBuiltInPictureStandsInOnlyWhereNoFileIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto picture = [&](const char* name, int width) {
        QPixmap pixmap(width, 10);
        pixmap.fill(Qt::red);
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(pixmap.save(path, "BMP"));
        return path;
    };
    const QString low = picture("low.bmp", 40), high = picture("high.bmp", 60);
    QFile text(dir.filePath(QStringLiteral("text.bmp")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    const QString missing = dir.filePath(QStringLiteral("missing.bmp")), broken = text.fileName();
    constexpr int kBuiltIn = -1, kNone = 0;
    struct Case { int depth; QString splash, highColor; int width; };
    const Case cases[] = {
        {32, {}, {}, kBuiltIn},
        {8, {}, {}, kBuiltIn},
        {8, {}, high, kBuiltIn},    // a screen of 8 bits takes only "splash"
        {8, low, high, 40},
        {32, low, high, 60},
        {32, low, {}, 40},          // "splash" serves every screen
        {32, missing, {}, kNone},   // a named file that does not load leaves no picture
        {32, low, broken, kNone},
        {8, missing, high, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("depth %1 splash %2 high %3").arg(c.depth).arg(c.splash, c.highColor).toStdString());
        g_Brand = CBrand();
        g_Brand.Splash = c.splash;
        g_Brand.HighColorSplash = c.highColor;
        bool builtIn = false;
        const QPixmap shown = BrandSplashPicture(c.depth, &builtIn);
        EXPECT_EQ(builtIn, c.width == kBuiltIn);
        if (c.width == kBuiltIn)
            EXPECT_EQ(shown.toImage(), BuiltInSplashPicture().toImage());
        else
            EXPECT_EQ(shown.width(), c.width);
    }
    // The windows that show it: a broken file draws nothing, and the rest of the window works.
    g_Brand = CBrand();
    g_Brand.Splash = missing;
    auto* splash = new CSplashDlg;
    EXPECT_FALSE(splash->HasBuiltInPicture());
    EXPECT_EQ(splash->StatusLabel()->text(), QStringLiteral("Initializing..."));
    splash->RequestClose();
    EXPECT_EQ(CSplashDlg::Current(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(CAboutDlg().m_builtInPicture);
    g_Brand = CBrand();
}

TEST(CatalogList, SearchesByCategoryInOrder)
{
    CCatalog catalog;
    catalog.Add(QStringLiteral("Price"), QStringLiteral("C"), QStringLiteral("Close"));
    catalog.Add(QStringLiteral("Volume"), QStringLiteral("V"), QStringLiteral("Volume"));
    catalog.Add(QStringLiteral("Price"), QStringLiteral("H"), QStringLiteral("High"));
    catalog.Add(QStringLiteral("price"), QStringLiteral("L"), QStringLiteral("Low"));
    struct Case { const char* category; QStringList names; };
    const Case cases[] = {
        {"Price", {"C", "H"}},            // exact compare: "price" is another category
        {"", {"C", "V", "H", "L"}},       // empty: every entry in order
        {"Missing", {}},
    };
    for (const Case& c : cases) {
        const QString category = QString::fromLatin1(c.category);
        QStringList found;
        int position = 7;
        for (const CCatalogEntry* e = catalog.FindFirst(category, position); e; e = catalog.FindNext(category, position))
            found << e->GetName();
        EXPECT_EQ(found, c.names) << c.category;
        EXPECT_EQ(catalog.CountInCategory(category), c.names.size()) << c.category;
    }
}

TEST(ControlPanelRights, AbsentSectionGivesZerosAndValuesAreRead)
{
    CControlPanelPermissions rights;
    rights.EnableChat = 5;
    rights.Load();
    EXPECT_EQ(rights.EnableChat, 0);
    EXPECT_EQ(rights.PermitSave + rights.PermitDelete + rights.PermitCreateRoom + rights.ShowSupport
                  + rights.ShowMySharewellUsers + rights.EnableWksInfo + rights.DebugWindow + rights.ShowAPED,
              0);
    WriteProfileInt(QStringLiteral("QuindleControlPanel"), QStringLiteral("ShowAPED"), 1);
    WriteProfileInt(QStringLiteral("QuindleControlPanel"), QStringLiteral("EnableWksInfo"), 2);
    rights.Load();
    EXPECT_EQ(rights.ShowAPED, 1);
    EXPECT_EQ(rights.EnableWksInfo, 2);
}

} // namespace

TEST_F(PeripheryFrameTest, PositionsShowsOneWindowCheckedWhileItExists)
{
    CCmdUI ui(CMainFrame::ID_POSITIONS);
    ASSERT_TRUE(frame->RouteCommandUI(ui.Id(), &ui));
    EXPECT_FALSE(ui.IsEnabled());   // no quote sheets, no Position window
    QPointer<QWidget> window;
    int made = 0;
    CMainFrame::SetPositionsWindowMaker([&](QWidget* parent) {
        if (!window) {
            window = new QWidget(parent, Qt::Tool);
            ++made;
        }
        window->show();
        return window.data();
    });
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(frame->RouteCommand(ui.Id()));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(frame->GetPositionsWindow(), window.data());
    EXPECT_EQ(window->parentWidget(), frame.get());
    frame->RouteCommandUI(ui.Id(), &ui);
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_TRUE(ui.IsChecked());
    delete window;
    frame->RouteCommandUI(ui.Id(), &ui);
    EXPECT_FALSE(ui.IsChecked());
    CMainFrame::SetPositionsWindowMaker({});
}

TEST_F(PeripheryFrameTest, AlwaysOnTopHoldsFromStartUp)
{
    for (int onTop : {1, 0}) {
        g_AppPreferences.AlwaysOnTop = onTop;
        frame->ShowAtStartup();
        EXPECT_EQ(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop != 0);
        EXPECT_TRUE(frame->isVisible());
    }
}
