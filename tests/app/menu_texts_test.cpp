// The menus' texts as a user reads them: each item with its underlined letter ("&Open") and the
// key it shows after a tab ("\tCtrl+O"), in the real main frame with every subsystem installed
// as the program composes them, and in the windows' own menus as they are built for a right
// click. A key a menu shows is the key bound to its item (the frame's), or does what the item
// does where the window takes the key (a sheet's grid). No two items of one menu underline the
// same letter, so a letter typed in an open menu chooses one item. And Alt+F, O on the real
// menu bar opens Open Workspace.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "chart/chart_tab_bar.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "host/host_install.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "util/command_ids.h"
#include "util/brand.h"
#include "util/dialog_keys.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

using tq::test::waitFor;

namespace {

// One item of a menu: where a user finds it (the menu's titles from the top, without their
// letters), its command id and its text exactly as the menu is given it.
struct MenuItemText {
    const char* menu;
    int id;
    const char* text;
};

// The main frame's menus.
const MenuItemText kMainMenus[] = {
    {"File", 32798, "New Workspace"},
    {"File", 32799, "&Open Workspace...\tCtrl+O"},
    {"File", 32800, "&Save Workspace\tCtrl+S"},
    {"File", 32801, "Save Workspace &As..."},
    {"File", 33036, "AutoLoad Last Workspace"},
    {"File", 33361, "Publish Workspace to Support..."},
    {"File", 57607, "&Print...\tCtrl+P"},
    {"File", 33378, "Print Workspace..."},
    {"File", 33360, "&Export Workspace as Image.."},
    {"File", 33493, "Publish Workspace to Web as Image..."},
    {"File", 33340, "Add Current Workspace"},
    {"File/New", 32807, "&Chart"},
    {"File/New", 32809, "Quote Sheet"},
    {"File/New", 33004, "Option Sheet"},
    {"File/New", 32811, "&Hot List"},
    {"File/New", 32900, "Level II"},
    {"File/New", 33476, "Scanner"},
    {"File/New", 33284, "&Notepad"},
    {"File/New", 33290, "Kestrun"},
    {"File/New", 33312, "Web Browser"},
    {"File/New", 33330, "LinkObject"},
    {"File/New", 33358, "LinkSpace"},
    {"File/New", 33398, "Goto First Link"},
    {"File/New", 33395, "Goto Previous Link"},
    {"File/New", 33399, "Goto Next Link"},
    {"File/New", 33397, "Goto Last Link"},
    {"File/New", 32912, "New Workspace Plugin..."},
    {"File/New", 33516, "SkellanCast"},
    {"File/New", 33509, "View Alerts"},
    {"File/New", 33333, "New WebLinks"},
    {"Edit", 57635, "Cu&t\tCtrl+X"},
    {"Edit", 57634, "&Copy\tCtrl+C"},
    {"Edit", 57637, "&Paste\tCtrl+V"},
    {"View", 59392, "&Toolbar"},
    {"View", 59393, "&Status Bar"},
    {"View", 32777, "&Chart Bar"},
    {"View", 33554, "&Quote Sheet Bar"},
    {"View", 33354, "Misc. Bar"},
    {"View", 32783, "&Line Bar"},
    {"View", 33407, "&Publishing Bar"},
    {"View", 32961, "&Expression Bar"},
    {"View", 33338, "&Workspace Bar"},
    {"View", 32771, "&Market Clock"},
    {"View", 33447, "Memory Stats"},
    {"View", 33475, "Full Menus"},
    {"View", 33491, "Toggle Audible Alerts"},
    {"View", 32822, "Customize..."},
    {"View", 32820, "Status Bar Properties..."},
    {"View", 33437, "Alert List"},
    {"View", 33494, "Add Alert..."},
    {"View", 33514, "Easy Alerts..."},
    {"View", 32877, "App Preferences..."},
    {"Chart", 32786, "&Chart Preferences..."},
    {"Chart", 33015, "Overlay Symbols..."},
    {"Chart", 33034, "Cursor Tracking"},
    {"Chart", 33035, "Cursor Window"},
    {"Chart", 32855, "&Pointer"},
    {"Chart", 32856, "&Line"},
    {"Chart", 32857, "&Ray"},
    {"Chart", 32858, "&Extended Line"},
    {"Chart", 32860, "Retr&acement"},
    {"Chart", 32861, "Price &Magnet"},
    {"Chart", 32862, "Re&gression Line"},
    {"Chart", 32863, "&Notes"},
    {"Chart", 33579, "Speed Resistance Line"},
    {"Chart", 33424, "Edit Lines..."},
    {"Alerts", 33498, "&Alert Preferences..."},
    {"Alerts", 33494, "Add Alert..."},
    {"Alerts", 33519, "Clone Alert..."},
    {"Alerts", 33500, "Edit Alert..."},
    {"Alerts", 33501, "Delete Alert"},
    {"Alerts", 33495, "Delete All Alerts"},
    {"Alerts", 33496, "Delete All Pending"},
    {"Alerts", 33497, "Delete All Triggered"},
    {"Alerts", 33499, "Reset Alert"},
    {"Alerts", 33518, "Reset All Alerts"},
    {"Quote Sheet", 33478, "&Scanner Preferences..."},
    {"Quote Sheet", 33331, "&Hot List Preferences..."},
    {"Quote Sheet", 32790, "Quote Sheet Preferences..."},
    {"Quote Sheet", 33297, "&Positions..."},
    {"Tools", 33371, "Auto Cycler..."},
    {"Tools", 33393, "Pause Auto Cycler"},
    {"Tools", 33027, "Black Scholes Preferences..."},
    {"Tools", 33017, "&Caching..."},
    {"Tools", 33520, "Publishing Preferences..."},
    {"Tools", 32991, "Next Server"},
    {"Tools", 33377, "&Feedback"},
    {"Tools", 33401, "Lesson TOC..."},
    {"Tools", 33477, "Back Tester"},
    {"Help", 57664, "&About..."},
    {"Help", 9902, "Help on the Web..."},
};

// A chart's menu, as a right click on its plot opens it.
const MenuItemText kChartMenu[] = {
    {"", 32786, "&Chart Preferences..."},
    {"Studies", 32836, "&Moving Average"},
    {"Studies", 32843, "&Bollinger Bands"},
    {"Studies", 32850, "&Donchian Channels"},
    {"Studies", 32848, "E&nvelopes"},
    {"Studies", 33580, "DMA Channel"},
    {"Studies", 32838, "&Volume"},
    {"Studies", 32839, "&Open Interest"},
    {"Studies", 32837, "&Stochastic"},
    {"Studies", 32849, "On Ba&lance Volume"},
    {"Studies", 32852, "C&hoppiness"},
    {"Studies", 32846, "Momen&tum"},
    {"Studies", 32847, "RO&C"},
    {"Studies", 32845, "&RSI"},
    {"Studies", 32854, "D&irectional Movement"},
    {"Studies", 32844, "M&ACD"},
    {"Studies", 32853, "Remov&e All Studies"},
    {"Studies", 32851, "Edit St&udies..."},
    {"", 32876, "Title Bar"},
    {"Overlays", 33013, "Toggle Secondary Chart"},
    {"Overlays", 33014, "Toggle Tertiary Chart"},
    {"Overlays", 33015, "Overlay Symbols..."},
    {"", 33034, "Cursor Tracking"},
    {"", 33035, "Cursor Window"},
    {"", 33411, "Display Leading Zeroes"},
    {"", 33413, "Lock Vertical Scaling"},
    {"Lines", 32859, "Pre&ferences..."},
    {"Lines", 33421, "&Display All Notes"},
    {"Lines", 33422, "&Minimize All Notes"},
    {"Lines", 33420, "All Lines For &All Symbols"},
    {"Lines", 33419, "All Lines For &Current Symbol"},
    {"Lines", 33440, "All Notes For &All Symbols"},
    {"Lines", 33439, "All Notes For &Current Symbol"},
    {"Lines", 33424, "Edit Lines..."},
    {"Symbol/Interval Bar", 33443, "Symbol/Interval Bar"},
    {"Symbol/Interval Bar", 33444, "Auto Hide"},
    {"Symbol/Interval Bar", 33359, "&Properties..."},
    {"", 32992, "&Export as Image.."},
    {"", 33492, "Publish to Web as Image..."},
};

// A quote sheet's menus, as a right click on its heading row, on a row's symbol and on another
// cell of the row opens them.
const MenuItemText kSheetMenus[] = {
    {"heading", 33007, "Insert Empty Column\tCtrl+Insert"},
    {"heading/Alerts", 33558, "&Override Alert Formatting"},
    {"symbol", 32987, "Insert Empty Row\tInsert"},
    {"symbol", 32988, "Delete Row\tDelete"},
    {"symbol", 32989, "Clear Row"},
    {"symbol", 33297, "&Positions..."},
    {"symbol", 33577, "&Targets..."},
    {"row", 32987, "Insert Empty Row\tInsert"},
    {"row", 32988, "Delete Row\tDelete"},
    {"row", 32989, "Clear Row"},
    {"row", 33297, "&Positions..."},
    {"row", 33577, "&Targets..."},
    {"row", 32790, "Quote Sheet Preferences..."},
    {"row", 32992, "&Export as Image.."},
    {"row", 57607, "&Print...\tCtrl+P"},
};

int ActionId(const QAction* a)
{
    if (const int id = CommandIdOf(a))
        return id;
    bool ok = false;
    const int id = a->data().toInt(&ok);
    return ok ? id : 0;
}

// The titles of a menu path without their letters ("&File" -> "File").
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// What an item shows and the key bound to it, kept beyond the menu (a window's menu goes once
// it has closed).
struct Shown {
    QString text;
    QKeySequence key;
};

// Every item of a menu and of its sub-menus, each opened as a user opens it, keyed by the path
// of sub-menu titles under `menu` and the command id.
using Found = std::map<std::pair<QString, int>, Shown>;
void Harvest(QMenu* menu, const QString& path, Found& found)
{
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (a->menu()) {
            Harvest(a->menu(), path.isEmpty() ? Plain(a->text()) : path + QLatin1Char('/') + Plain(a->text()), found);
            continue;
        }
        found.emplace(std::pair{path, ActionId(a)}, Shown{a->text(), a->shortcut()});
    }
}

// The visible items of one menu (not its sub-menus) that underline the same letter.
std::vector<std::string> MnemonicClashes(QMenu* menu, const QString& where)
{
    std::vector<std::string> clashes;
    emit menu->aboutToShow();
    std::map<int, QString> byKey;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QKeySequence letter = QKeySequence::mnemonic(a->text());
        if (!letter.isEmpty()) {
            const int key = letter[0].key();
            if (auto [at, added] = byKey.emplace(key, a->text()); !added)
                clashes.push_back((where + QStringLiteral(": \"%1\" and \"%2\"").arg(at->second, a->text())).toStdString());
        }
        if (a->menu())
            for (const std::string& c : MnemonicClashes(a->menu(), where + QLatin1Char('/') + Plain(a->text())))
                clashes.push_back(c);
    }
    return clashes;
}

// Runs `use` on the menu that `open` pops up, while it is up, then closes it.
void WithMenuOpenedBy(const std::function<void()>& open, const std::function<void(QMenu*)>& use)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen)
            return;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen = true;
            use(menu);
            menu->close();
        }
    });
    poll.start();
    open();
    waitFor([&] { return seen; }, std::chrono::seconds(10));
}

// The menu that `open` pops up, harvested while it is up.
Found MenuOpenedBy(const std::function<void()>& open)
{
    Found found;
    WithMenuOpenedBy(open, [&](QMenu* menu) { Harvest(menu, QString(), found); });
    return found;
}

class MenuTexts : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {[] { InstallDialogKeys(qApp); }, InstallPluginHost, InstallChartWindow, InstallFormulaDialogs,
                            [] { InstallSheets(); }};
        // The help item shows where the brand names a help site.
        g_Brand.HelpSite = QStringLiteral("http://127.0.0.1/help");
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
    void TearDown() override
    {
        ManualMarketProgram::TearDown();
        g_Brand.HelpSite.clear();
    }

    // A new window of the kind, as File > New opens it, active in the frame.
    CBaseDoc* NewWindow(int commandId)
    {
        CBaseDoc* doc = ManualMarketProgram::NewWindow(commandId);
        if (!doc || doc->Frames().isEmpty())
            return nullptr;
        frame->MdiArea()->setActiveSubWindow(doc->Frames().first());
        doc->Frames().first()->showMaximized();
        Settle();
        return doc;
    }

    // A right click's menu on the chart's plot (by the keyboard's menu key, at that point).
    static std::function<void()> ChartMenuOpener(CBaseDoc* chart)
    {
        return [chart] {
            auto* view = chart->Frames().first()->findChild<CChartView*>();
            const QPoint inPlot(view->width() / 3, view->height() / 3);
            QContextMenuEvent event(QContextMenuEvent::Keyboard, inPlot, view->mapToGlobal(inPlot));
            QApplication::sendEvent(view, &event);
        };
    }

    // A sheet's menus as a right click builds them: on its heading row, on the symbol of its
    // first data row (the rows' menu) and on another cell of that row (the whole sheet's).
    static std::vector<std::pair<const char*, std::unique_ptr<QMenu>>> SheetMenus(CSgDoc* sheet)
    {
        std::vector<std::pair<const char*, std::unique_ptr<QMenu>>> menus;
        auto* view = sheet->Frames().first()->findChild<CSgView*>();
        CGridCtrl* grid = sheet->MainGrid();
        const int first = grid->GetFixedRowCount(), symbol = grid->FindSymbolColumn();
        const struct {
            const char* path;
            int row, column;
        } spots[] = {{"heading", 0, symbol}, {"symbol", first, symbol}, {"row", first, symbol + 1}};
        for (const auto& spot : spots) {
            QRect cell;
            if (grid->CellRect(spot.row, spot.column, &cell))
                menus.emplace_back(spot.path, view->BuildContextMenu(cell.center()));
        }
        return menus;
    }

    // The main frame's menus, each opened as a user opens it.
    Found MainMenus()
    {
        Found found;
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->isVisible())
                Harvest(top->menu(), Plain(top->text()), found);
        return found;
    }

    // Each row's item is where the row says, with the row's text; a key it shows is its key.
    static void ExpectTexts(const Found& found, const MenuItemText* rows, size_t count, const char* where,
                            bool keysAreBound)
    {
        for (size_t i = 0; i < count; ++i) {
            const MenuItemText& row = rows[i];
            const auto it = found.find({QString::fromLatin1(row.menu), row.id});
            const std::string name = std::string(where) + " " + row.menu + " " + std::to_string(row.id);
            if (it == found.end()) {
                ADD_FAILURE() << name << ": no item";
                continue;
            }
            const Shown& item = it->second;
            EXPECT_EQ(item.text.toStdString(), row.text) << name;
            const QString text = QString::fromLatin1(row.text);
            if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0 && keysAreBound) {
                EXPECT_EQ(item.key.toString(QKeySequence::PortableText).toStdString(), text.mid(tab + 1).toStdString())
                    << name << ": the key it shows is not its key";
            }
        }
    }
};

} // namespace

TEST_F(MenuTexts, EachItemReadsWithItsLetterAndItsKey)
{
    ExpectTexts(MainMenus(), kMainMenus, std::size(kMainMenus), "menu bar", true);
    // The frame's toolbars carry the same items: their buttons and tips name them without the key.
    for (QToolBar* toolbar : frame->findChildren<QToolBar*>())
        for (QAction* a : toolbar->actions())
            if (a->text().contains(QLatin1Char('\t'))) {
                EXPECT_FALSE(a->iconText().contains(QLatin1Char('\t'))) << a->iconText().toStdString();
                EXPECT_FALSE(a->toolTip().contains(QLatin1Char('\t'))) << a->toolTip().toStdString();
                EXPECT_FALSE(a->iconText().contains(QLatin1Char('&'))) << a->iconText().toStdString();
            }
    // Every frame's pop-up with the sheet's preferences lists the scanner's and the hot list's first.
    for (QAction* top : frame->menuBar()->actions())
        if (Plain(top->text()) == QLatin1String("Quote Sheet")) {
            QList<int> ids;
            for (QAction* a : top->menu()->actions())
                ids << ActionId(a);
            const int at = int(ids.indexOf(33478));
            ASSERT_GE(at, 0);
            EXPECT_EQ(ids.mid(at, 3), (QList<int>{33478, 33331, 32790}));
        }

    auto* chart = NewWindow(AppCommandIds::ID_NEW_CHART);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->Frames().first()->findChild<CChartView*>(), nullptr);
    const Found chartMenu = MenuOpenedBy(ChartMenuOpener(chart));
    ExpectTexts(chartMenu, kChartMenu, std::size(kChartMenu), "chart menu", false);

    auto* sheet = qobject_cast<CSgDoc*>(NewWindow(AppCommandIds::ID_NEW_QUOTESHEET));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->Frames().first()->findChild<CSgView*>() && sheet->MainGrid());
    // The heading row's menu holds the column commands, a row's symbol the row commands and its
    // other cells the whole sheet's.
    Found sheetItems;
    for (auto& [path, menu] : SheetMenus(sheet)) {
        ASSERT_NE(menu, nullptr) << path;
        Harvest(menu.get(), QString::fromLatin1(path), sheetItems);
    }
    ExpectTexts(sheetItems, kSheetMenus, std::size(kSheetMenus), "sheet", false);
}

// Two items of one menu that underline one letter make the letter step between them instead of
// choosing. Where a window's menu holds two items whose letters its commands' texts give alike,
// both keep them (the letter steps, Return chooses); every letter of the program's own gives way.
TEST_F(MenuTexts, NoTwoItemsOfAMenuUnderlineTheSameLetter)
{
    CBaseDoc* chart = NewWindow(AppCommandIds::ID_NEW_CHART);
    ASSERT_NE(chart, nullptr);
    std::vector<std::string> clashes;
    std::map<int, QString> titles;
    for (QAction* top : frame->menuBar()->actions()) {
        if (!top->menu() || !top->isVisible())
            continue;
        const QKeySequence letter = QKeySequence::mnemonic(top->text());
        if (!letter.isEmpty())
            if (auto [at, added] = titles.emplace(letter[0].key(), top->text()); !added)
                clashes.push_back("menu bar: " + at->second.toStdString() + " and " + top->text().toStdString());
        for (const std::string& c : MnemonicClashes(top->menu(), Plain(top->text())))
            clashes.push_back(c);
    }
    WithMenuOpenedBy(ChartMenuOpener(chart), [&](QMenu* menu) {
        for (const std::string& c : MnemonicClashes(menu, QStringLiteral("chart")))
            clashes.push_back(c);
    });
    auto* sheet = qobject_cast<CSgDoc*>(NewWindow(AppCommandIds::ID_NEW_QUOTESHEET));
    ASSERT_TRUE(sheet && sheet->MainGrid());
    for (auto& [path, menu] : SheetMenus(sheet))
        for (const std::string& c : MnemonicClashes(menu.get(), QStringLiteral("sheet ") + QLatin1String(path)))
            clashes.push_back(c);
    EXPECT_EQ(clashes, (std::vector<std::string>{
                           "chart/Lines: \"All Lines For &All Symbols\" and \"All Notes For &All Symbols\"",
                           "chart/Lines: \"All Lines For &Current Symbol\" and \"All Notes For &Current Symbol\"",
                           "sheet row: \"&Positions...\" and \"&Print...\tCtrl+P\"",
                       }));
}

// The keys a sheet's menus show do what their items do, pressed in the sheet's grid.
TEST_F(MenuTexts, TheKeysASheetsMenusShowWorkInItsGrid)
{
    auto* sheet = qobject_cast<CSgDoc*>(NewWindow(AppCommandIds::ID_NEW_QUOTESHEET));
    ASSERT_TRUE(sheet && sheet->MainGrid());
    CGridCtrl* grid = sheet->MainGrid();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    grid->setFocus();
    grid->MoveFocusTo(grid->GetFixedRowCount(), grid->FirstDataColumn());
    const struct {
        const char* shown;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int moreRows;
        int moreColumns;
    } cases[] = {
        {"Insert Empty Row\tInsert", Qt::Key_Insert, Qt::NoModifier, 1, 0},
        {"Delete Row\tDelete", Qt::Key_Delete, Qt::NoModifier, -1, 0},
        {"Insert Empty Column\tCtrl+Insert", Qt::Key_Insert, Qt::ControlModifier, 0, 1},
    };
    for (const auto& c : cases) {
        const int rows = grid->GetRowCount(), columns = grid->GetColumnCount();
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        Settle();
        EXPECT_EQ(grid->GetRowCount() - rows, c.moreRows) << c.shown;
        EXPECT_EQ(grid->GetColumnCount() - columns, c.moreColumns) << c.shown;
    }
    // A cell being edited keeps Delete for its text: the row stays.
    grid->InsertRow(std::string(), grid->GetFixedRowCount());
    grid->MoveFocusTo(grid->GetFixedRowCount(), grid->FirstDataColumn());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(grid->IsEditing());
    QTest::keyClicks(grid->InPlaceEdit(), "IBMX");
    QTest::keyClick(grid->InPlaceEdit(), Qt::Key_Left);
    const int rows = grid->GetRowCount();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(grid->GetRowCount(), rows);
    ASSERT_TRUE(grid->IsEditing());
    EXPECT_EQ(grid->InPlaceEdit()->text().toStdString(), "IBM");
}

// Alt+F opens the File menu from the frame (the dialogs' Alt+letter rule leaves it alone) and O,
// typed in the open menu, chooses Open Workspace: the open dialog is asked for.
TEST_F(MenuTexts, AltFThenOOpensTheWorkspaceDialog)
{
    std::vector<bool> asked;
    commands->SetFilePrompt([&](bool save, const QString&) {
        asked.push_back(save);
        return QString();   // the user cancels
    });
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::keyClick(focus, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                        std::chrono::seconds(10)))
        << "Alt+F opened no menu";
    auto* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(Plain(file->title()).toStdString(), "File");
    QTest::keyClick(file, Qt::Key_O);
    EXPECT_TRUE(waitFor([&] { return !asked.empty(); }, std::chrono::seconds(10))) << "O chose nothing";
    EXPECT_EQ(asked, std::vector<bool>{false});
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// Every link-colour menu a user opens names the colours alike: the caption's symbol and interval
// buttons of each window that has them, and a chart's symbol and interval tab strips' buttons.
// (What is stored in files keeps the plain names.)
TEST_F(MenuTexts, EveryLinkColourMenuNamesTheColoursAlike)
{
    const QStringList colours{"White (all)", "Yellow", "Cyan", "Blue", "Magenta", "Green", "Red", "Black (off)"};
    const auto itemsOf = [](const std::function<void()>& open) {
        QStringList texts;
        WithMenuOpenedBy(open, [&](QMenu* menu) {
            for (QAction* a : menu->actions())
                texts << a->text();
        });
        return texts;
    };
    const auto rightClick = [](QWidget* on, QPoint at) {
        return [on, at] {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(on->mapToGlobal(at)), Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(on, &press);
        };
    };
    int walked = 0;
    QStringList withButtons;
    for (const int kind : {AppCommandIds::ID_NEW_CHART, AppCommandIds::ID_NEW_LEVEL2, AppCommandIds::ID_NEW_QUOTESHEET,
                           AppCommandIds::ID_NEW_NOTEPAD}) {
        CBaseDoc* doc = NewWindow(kind);
        ASSERT_NE(doc, nullptr) << kind;
        auto* window = qobject_cast<CBaseFrame*>(doc->Frames().first());
        ASSERT_NE(window, nullptr) << kind;
        window->showNormal();
        Settle();
        for (const bool symbol : {true, false}) {
            const QRect button = window->LinkButtonRect(symbol);
            if (button.isEmpty())
                continue;
            withButtons << QString::number(kind);
            EXPECT_EQ(itemsOf(rightClick(window, button.center())), colours)
                << kind << (symbol ? " symbol button" : " interval button");
            ++walked;
        }
        if (doc->Frames().first()->findChild<CChartView*>()) {
            auto* view = doc->Frames().first()->findChild<CChartView*>();
            static_cast<CChartDoc*>(doc)->Settings().SymTabVisible = 1;
            doc->UpdateAllViews(nullptr, ChartHint::TabBar);
            view->RecalcPanes();
            Settle();
            for (CSymbolIntervalBar* strip : {view->SymbolTabs(), view->IntervalTabs()}) {
                ASSERT_TRUE(strip && strip->isVisible());
                EXPECT_EQ(itemsOf(rightClick(strip, strip->ButtonRect().center())), colours)
                    << (strip == view->SymbolTabs() ? "symbol strip" : "interval strip");
                ++walked;
            }
        }
    }
    // The chart's and Level II's caption buttons and the chart's two strips at the least.
    EXPECT_GE(walked, 6) << withButtons.join(QLatin1Char(' ')).toStdString();
}
