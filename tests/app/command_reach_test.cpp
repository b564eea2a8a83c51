// Every command a window kind's document and view handle is on an item a user can open while
// that window is active: the menu bar, the window's own menus (its context menus, its system
// menu) or a toolbar or button. Each window kind is opened in the real main frame with every
// subsystem installed as the program composes them; for each command of the kind's table (the
// designed command ids and menu texts) the item is looked for where a user looks, and every
// item found enabled is chosen as a user chooses it (a context menu's item by the keyboard,
// through the menu that the right click opened) and must reach a handler. Dialogs that open are
// closed by a timer and noted as the command's visible effect.
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "host/plugin_registry.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheets_install.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"

using tq::test::waitFor;

namespace {

// One command of a window kind: its designed id and the text of its item.
struct Command {
    int id;
    const char* text;
};

// The commands of the sheet documents and the sheet view, every kind alike.
const std::vector<Command> kSheetCommands = {
    // the document
    {32882, "Load Default Style"}, {32881, "Load Style..."}, {32985, "Save Style..."},
    {32883, "Set as Default Style"}, {33010, "Hot List..."}, {33012, "Symbol Set..."},
    {33011, "Option Chain..."}, {33375, "Auto Cycler"},
    // the view
    {32876, "Title Bar"}, {32795, "Delete Column"}, {32889, "0 Decimal Places"}, {32890, "1 Decimal Places"},
    {32891, "2 Decimal Places"}, {32892, "3 Decimal Places"}, {32893, "4 Decimal Places"}, {32888, "Default"},
    {32953, "256"}, {32954, "64"}, {32955, "32"}, {32956, "16"}, {32957, "8"}, {32886, "Center"},
    {32884, "Left"}, {32885, "Right"}, {32958, "Horizontal Grid"}, {32959, "Vertical Grid"},
    {32790, "Quote Sheet Preferences..."}, {32973, "Sort Lock"}, {33029, "Auto Sort"}, {32997, "Reset Alert"},
    {33009, "Reset Alerts"}, {33031, "Reset All Alerts"}, {33484, "Auto Reset Alerts"},
    {33558, "&Override Alert Formatting"}, {33000, "Add..."}, {33001, "Edit"}, {33003, "Delete"}, {33002, "Hide"},
    {33025, "Hide All"}, {33026, "Show All"}, {33028, "Reset"}, {33007, "Insert Empty Column\tCtrl+Insert"},
    {33008, "Insert Formula Column..."}, {33033, "Column Properties..."}, {33322, "Column Headers"},
    {33321, "Row Numbers"}, {33326, "Hide Column(s)"}, {33327, "Unhide Column(s)"}, {33328, "Hide Row(s)"},
    {33329, "Unhide Row(s)"}, {33379, "Anchor"}, {33387, "Lock Row Height"}, {32987, "Insert Empty Row\tInsert"},
    {32988, "Delete Row\tDelete"}, {32989, "Clear Row"}, {33426, "Insert &SubTotal Row"},
    {33425, "Insert &Grand Total Row"}, {33032, "Delete All Rows"}, {33297, "&Positions..."},
    {33577, "&Targets..."}, {33514, "Easy Alerts..."}, {33521, "Custom Alert..."}, {33449, "&Insert"},
    {33448, "&Replace"}, {33363, "&Text File"}, {32995, "VEderoz SYM file"}, {32994, "QFormula file..."},
    {33030, "Alert File..."}, {33435, "Entire Quote Sheet..."}, {33576, "Custom Data..."},
    {32969, "&Quick Import..."}, {33434, "Entire Quote Sheet..."}, {33412, "Symbols..."},
    {32992, "&Export as Image.."}, {33492, "Publish to Web as Image..."}, {57607, "&Print...\tCtrl+P"},
    {33485, "Color Study"}, {33486, "Insert HistoColumn"},
};

std::vector<Command> SheetCommandsAnd(std::vector<Command> own)
{
    std::vector<Command> all = kSheetCommands;
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// The display window's host commands, every display plug-in alike.
const std::vector<Command> kDisplayCommands = {
    {32864, "Auto Scale"}, {32775, "Logarithmic"}, {32813, "OHLC Chart"}, {32815, "Candlestick Chart"},
    {32816, "Line Chart"}, {32835, "Decrease Spacing"}, {32841, "Decrease Width"}, {32834, "Increase Spacing"},
    {32840, "Increase Width"}, {32842, "Reset"}, {32882, "Load Default Style"}, {32881, "Load Style..."},
    {32883, "Set as Default Style"}, {32985, "Save Style..."}, {32992, "&Export as Image.."},
    {33492, "Publish to Web as Image..."},
};

std::vector<Command> DisplayCommandsAnd(std::vector<Command> own)
{
    std::vector<Command> all = kDisplayCommands;
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// The three commands of the chart-like plug-in windows' own "Options" menu.
const std::vector<Command> kPluginChartCommands = {
    {32771, "Properties..."}, {32772, "Cursor Tracking"}, {32773, "Cursor Window"}};

const std::vector<Command> kChartCommands = {
    // the document
    {32813, "OHLC Chart"}, {32815, "Candlestick Chart"}, {32816, "Line Chart"}, {32835, "Decrease Spacing"},
    {32834, "Increase Spacing"}, {32841, "Decrease Width"}, {32840, "Increase Width"},
    {33472, "Auto Scale Price Data Only"}, {32864, "Auto Scale"}, {32775, "Logarithmic"},
    {33370, "X-Axis Major Labels"}, {32950, "X-Axis Labels"}, {32951, "Left Y-Axis"}, {32952, "Right Y-Axis"},
    {32842, "Reset"}, {32786, "&Chart Preferences..."}, {32882, "Load Default Style"}, {32881, "Load Style..."},
    {32883, "Set as Default Style"}, {32985, "Save Style..."},
    // its studies
    {32836, "&Moving Average"}, {32843, "&Bollinger Bands"}, {32850, "&Donchian Channels"},
    {32848, "E&nvelopes"}, {33580, "DMA Channel"}, {32838, "&Volume"}, {32839, "&Open Interest"},
    {32837, "&Stochastic"}, {32849, "On Ba&lance Volume"}, {32852, "C&hoppiness"}, {32846, "Momen&tum"},
    {32847, "RO&C"}, {32845, "&RSI"}, {32854, "D&irectional Movement"}, {32844, "M&ACD"},
    {32853, "Remov&e All Studies"}, {32851, "Edit St&udies..."}, {32876, "Title Bar"},
    // the view
    {33013, "Toggle Secondary Chart"}, {33014, "Toggle Tertiary Chart"}, {33015, "Overlay Symbols..."},
    {33016, "Separate Charts in Pane"}, {33034, "Cursor Tracking"}, {33035, "Cursor Window"},
    {33384, "Breakout Bars"}, {33411, "Display Leading Zeroes"}, {33413, "Lock Vertical Scaling"},
    {32859, "Pre&ferences..."}, {32855, "Pointer"}, {32856, "Line"}, {32857, "Ray"}, {32858, "Extended Line"},
    {32860, "Retracement"}, {32862, "Regression Line"}, {32863, "Notes"}, {33579, "Speed Resistance Line"},
    {32861, "Price &Magnet"}, {33421, "&Display All Notes"}, {33422, "&Minimize All Notes"},
    {33420, "All Lines For &All Symbols"}, {33419, "All Lines For &Current Symbol"},
    {33440, "All Notes For &All Symbols"}, {33439, "All Notes For &Current Symbol"}, {33424, "Edit Lines..."},
    {33443, "Symbol/Interval Bar"}, {33444, "Auto Hide"}, {33359, "&Properties..."}, {32960, "Formula Study..."},
    {33479, "Color Study"}, {33514, "Easy Alerts..."}, {33521, "Custom Alert..."}, {33557, "Snapshot"},
    {33570, "Invert Scale"}, {33572, "Set Scale..."}, {33578, "Use Shared Scale"}, {33581, "Average True Range"},
    {33582, "Accumulation / Distribution"}, {33583, "Commodity Channel Index (CCI)"},
    {32992, "&Export as Image.."}, {33492, "Publish to Web as Image..."},
};

const std::vector<Command> kLevelIICommands = {
    // the document
    {33018, "&Preferences..."}, {32967, "&Grid Lines"}, {33418, "Auto Sync Columns"},
    {32907, "Remove All Trackers"}, {32888, "Default"}, {32889, "0 Decimal Places"}, {32890, "1 Decimal Places"},
    {32891, "2 Decimal Places"}, {32892, "3 Decimal Places"}, {32893, "4 Decimal Places"},
    {32881, "Load Style..."}, {32882, "Load Default Style"}, {32883, "Set as Default Style"},
    {32985, "Save Style..."},
    // the view and the frame
    {33019, "Add Tracker..."}, {33020, "Edit Tracker..."}, {33021, "Remove Tracker"}, {33334, "Hide "},
    {33335, "Unhide..."}, {57607, "&Print..."}, {32876, "Title Bar"}, {33005, "Side by Side"},
    {33006, "Stacked"}, {32902, "Meter"},
};

const std::vector<Command> kNotepadCommands = {
    {32806, "Color"}, {33380, "ColorBG"}, {33044, "Black"}, {33060, "Automatic"}, {32876, "Title Bar"},
    {33382, "Notepad Toolbar"}, {33285, "Properties..."}, {57607, "&Print...\tCtrl+P"}, {57608, "Print Direct"},
    {32803, "Bold"},
    {32804, "Italic"}, {32808, "Underline"}, {32810, "Left"}, {32812, "Center"}, {32814, "Right"},
};

const std::vector<Command> kWebCommands = {
    {32787, "&Back\tAlt+Left Arrow"}, {32788, "&Forward\tAlt+Right Arrow"}, {32779, "&Refresh\tF5"},
    {32778, "Sto&p\tEsc"}, {33318, "Home\tHome"}, {33323, "Lock Home URL"}, {32782, "Largest"},
    {32783, "Large"}, {32784, "Medium"}, {32785, "Small"}, {32786, "Smallest"}, {33383, "Browser Toolbar"},
    {32876, "Title Bar"}, {57635, "Cu&t\tCtrl+X"}, {57637, "&Paste\tCtrl+V"}, {57634, "&Copy\tCtrl+C"},
};

const std::vector<Command> kExplorerCommands = {
    // the frame and the document
    {59408, "S&mall Icons"}, {59409, "Lar&ge Icons"}, {59410, "&List"}, {59411, "&Details"},
    {33342, "Publish Mode"}, {33362, "Create Folder..."},
    // the folder tree and the file list
    {33314, "Add Folder..."}, {33316, "Delete Folder"}, {33315, "Edit Folder..."}, {33292, "&Subscribe"},
    {33293, "&Publish Current Workspace"}, {33296, "Publish Current Workspace &As..."}, {33295, "&Delete"},
    {33313, "&New..."}, {33317, "&Edit..."}, {32779, "&Refresh\tF5"},
};

const std::vector<Command> kSimpleAlertCommands = {
    {33498, "&Alert Preferences..."}, {33494, "Add Alert..."}, {33519, "Clone Alert..."},
    {33500, "Edit Alert..."}, {33501, "Delete Alert"}, {33495, "Delete All Alerts"},
    {33496, "Delete All Pending"}, {33497, "Delete All Triggered"}, {33499, "Reset Alert"},
    {33518, "Reset All Alerts"},
};

const std::vector<Command> kTitleBarOnly = {{32876, "Title Bar"}};

// The room window's buttons.
const std::vector<Command> kRoomButtons = {
    {1, "Send"}, {108, "Join Room"}, {110, "Create Room"}, {111, "Room Admin"}, {112, "Your Settings"}};

// The display plug-ins and the GUIDs their windows are stored under.
struct DisplayPluginKind {
    const char* name;
    const char* library;
    std::vector<Command> own;
};
const DisplayPluginKind kDisplayPlugins[] = {
    {"three-point break", "tribreak", kPluginChartCommands},
    {"point and figure", "xogrid", kPluginChartCommands},
    {"market profile", "profilebars", kPluginChartCommands},
    {"equivolume", "boxvolume", kPluginChartCommands},
    {"bid/ask", "spreadbars", {{32771, "&Properties..."}}},
    {"time and sales", "tapetones",
     {{32771, "&Colors"}, {32772, "&Filters"}, {32776, "Font"}, {32773, "&Sounds"}, {32774, "&Grid"},
      {32775, "&Play"}}},
};

// An item as a user finds it: where, the path of item texts from the opened menu to it, and the
// action while it exists.
struct Item {
    QString where;
    int spot = -1;            // the context spot whose menu holds it; -1: menu bar, toolbar, button
    QStringList path;         // texts from the top menu down to the item
    QPointer<QAction> action; // menu bar, toolbars and system menu: kept
    QPointer<QAbstractButton> button;
    bool enabled = false;
    int id = 0;
};

// Where a right click opens a menu in the window.
struct Spot {
    QPointer<QWidget> widget;
    QPoint at;
    QPointer<QAction> press;   // a button whose press opens a menu instead (a colour button)
};

QString Plain(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

int ActionId(const QAction* a)
{
    if (const int id = CommandIdOf(a))
        return id;
    bool ok = false;
    if (const int id = a->data().toInt(&ok); ok && id)
        return id;
    const int id = a->objectName().toInt(&ok);
    return ok ? id : 0;
}

class CommandReach : public ::testing::Test {
protected:
    CommandReach() : client(tq::test::ManualMarket(40)), feed(&client) {}

    void SetUp() override
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        g_AppPreferences = CAppPreferences();
        // Set as Default Style and the other commands write into the user folder: the test's own,
        // never the folder the tests run in, where other test programs would read them.
        g_AppPreferences.UserDir = home.path();
        g_AppPreferences.ConfirmWorkspaceClosing = 0;
        g_AppPreferences.ConfirmWindowClosing = 0;
        // The display plug-ins, as the program finds them in its plug-in folder.
        QDir().mkpath(CPluginRegistry::UserPluginFolder());
        for (const DisplayPluginKind& p : kDisplayPlugins)
            QFile::copy(PluginPath(p.library), UserPlugin(p.library));
        QFile::copy(PluginPath("roombeam"), UserPlugin("roombeam"));
        InstallPluginHost();
        InstallChartWindow();
        InstallFormulaDialogs();
        InstallSheets();
        // The plug-ins the user added, as the registry's cache lists them.
        QByteArray cache = "[Plugins]\nVersion=1.00\n";
        for (const DisplayPluginKind& p : kDisplayPlugins)
            cache += "1," + UserPlugin(p.library).toUtf8() + "\n";
        cache += "1," + UserPlugin("roombeam").toUtf8() + "\n";
        ASSERT_TRUE(tq::test::writeFileBytes(CPluginRegistry::CachePath(), cache));
        CPluginRegistry::Instance().Clear();
        CPluginRegistry::Instance().LoadCache();
        ShellRegisterDocumentTemplates(&owner);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        frame->resize(1400, 1000);
        frame->show();
        GetShellRequests().mainFrame = [this]() -> IMainFrame* { return frame.get(); };
        if (CSymbolLinkHub* hub = GetSymbolLinkHub()) {
            hub->SetSymbol("IBM", 0, 0);
            hub->SetInterval("D", 0, 0);
        }
        unhandledConnection = QObject::connect(frame.get(), &CMainFrame::commandTriggered, [this](int id) { unhandled << id; });
        // Whatever modal window or stray pop-up a command opens is closed and noted.
        closer.setInterval(15);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened << (modal->windowTitle().isEmpty() ? QString::fromLatin1(modal->metaObject()->className())
                                                          : modal->windowTitle());
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            } else if (QWidget* popup = QApplication::activePopupWidget(); popup && !driving) {
                opened << QStringLiteral("pop-up");
                popup->close();
            }
        });
        closer.start();
    }

    void TearDown() override
    {
        closer.stop();
        QObject::disconnect(unhandledConnection);
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CPluginRegistry::Instance().ReleaseLoadedPlugins();
        GetShellRequests().mainFrame = nullptr;
        frame.reset();
        g_pDataFeed = nullptr;
    }

    static QString PluginPath(const char* library)
    {
        return QStringLiteral(TQ_PROGRAM_PLUGIN_DIR "/") + QString::fromLatin1(library) + QStringLiteral(".so");
    }
    static QString UserPlugin(const char* library)
    {
        return CPluginRegistry::UserPluginFolder() + QLatin1Char('/') + QString::fromLatin1(library)
            + QStringLiteral(".so");
    }

    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
        }
    }

    // A new window of the kind, as File > New opens it.
    CBaseDoc* NewWindow(int commandId)
    {
        const QList<CBaseDoc*> before = GetDocManager()->AllDocuments();
        frame->RouteCommand(commandId);
        Settle();
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            if (!before.contains(doc))
                return doc;
        return nullptr;
    }

    // A window read from a workspace section, as a user's saved workspace opens it.
    CBaseDoc* WindowFromSection(const QByteArray& section)
    {
        const QList<CBaseDoc*> before = GetDocManager()->AllDocuments();
        const QString path = home.filePath(QStringLiteral("one.wkf"));
        EXPECT_TRUE(tq::test::writeFileBytes(path, "[Workspace]\nFileVersion=1.00\n" + section));
        ReadWorkspace(path, false);
        Settle();
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            if (!before.contains(doc))
                return doc;
        return nullptr;
    }

    CBaseDoc* DisplayWindow(const char* library)
    {
        CAppCommands::SetPendingDisplayPlugin(UserPlugin(library));
        CBaseDoc* doc = nullptr;
        const QList<CBaseDoc*> before = GetDocManager()->AllDocuments();
        GetDocManager()->Template(DocKind::Display)->OpenDocumentFile(QString());
        Settle();
        for (CBaseDoc* d : GetDocManager()->AllDocuments())
            if (!before.contains(d))
                doc = d;
        return doc;
    }

    QMdiSubWindow* Activate(CBaseDoc* doc)
    {
        if (!doc || doc->Frames().isEmpty())
            return nullptr;
        QMdiSubWindow* sub = doc->Frames().first();
        frame->MdiArea()->setActiveSubWindow(sub);
        sub->showMaximized();
        QCoreApplication::processEvents();
        return sub;
    }

    // --- finding the items -------------------------------------------------------------------

    // Every item of a menu and its sub-menus, each opened as a user opens it.
    void Harvest(QMenu* menu, const QString& where, int spot, QStringList path, std::vector<Item>& items)
    {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QStringList here = path;
            here << a->text();
            if (a->menu()) {
                Harvest(a->menu(), where, spot, here, items);
                continue;
            }
            Item item;
            item.where = where;
            item.spot = spot;
            item.path = here;
            item.action = a;
            item.enabled = a->isEnabled();
            item.id = ActionId(a);
            items.push_back(item);
        }
    }

    // The menus that a right click on each spot opens.
    void HarvestContextMenus(const std::vector<Spot>& spots, std::vector<Item>& items)
    {
        for (int i = 0; i < int(spots.size()); ++i) {
            bool done = false;
            driving = true;
            OpenContextMenu(spots[i], [&](QMenu* menu) {
                Harvest(menu, QStringLiteral("context menu %1").arg(i), i, {}, items);
                done = true;
                menu->close();
            });
            driving = false;
        }
    }

    // Right-clicks the spot; `withMenu` is called with the menu it opened (not at all when none).
    void OpenContextMenu(const Spot& spot, const std::function<void(QMenu*)>& withMenu)
    {
        if (!spot.widget && !spot.press)
            return;
        bool seen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (seen)
                return;
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                seen = true;
                withMenu(menu);
            }
        });
        poll.start();
        if (spot.press) {
            spot.press->trigger();
            waitFor([&] { return seen || !QApplication::activePopupWidget(); }, std::chrono::seconds(10));
            poll.stop();
            return;
        }
        QWidget* w = spot.widget;
        const QPoint global = w->mapToGlobal(spot.at);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(spot.at), QPointF(global), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        if (!QApplication::activePopupWidget() && spot.widget) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(spot.at), QPointF(global), Qt::RightButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &release);
        }
        if (!QApplication::activePopupWidget() && spot.widget) {
            QContextMenuEvent context(QContextMenuEvent::Mouse, spot.at, global);
            QApplication::sendEvent(w, &context);
        }
        waitFor([&] { return seen || !QApplication::activePopupWidget(); }, std::chrono::seconds(10));
        poll.stop();
    }

    // Chooses the item by the keyboard in the menu the spot's right click opens.
    bool ChooseFromContextMenu(const Spot& spot, const QStringList& path)
    {
        bool chosen = false;
        driving = true;
        OpenContextMenu(spot, [&](QMenu* top) {
            QMenu* menu = top;
            for (int step = 0; step < path.size() && menu; ++step) {
                QAction* found = nullptr;
                emit menu->aboutToShow();
                for (QAction* a : menu->actions())
                    if (a->text() == path[step] && a->isVisible())
                        found = a;
                if (!found)
                    break;
                menu->setActiveAction(found);
                if (step + 1 < path.size()) {
                    QTest::keyClick(menu, Qt::Key_Right);
                    QMenu* sub = found->menu();
                    waitFor([&] { return sub && sub->isVisible(); }, std::chrono::seconds(10));
                    menu = sub;
                } else {
                    chosen = true;
                    // Return runs it once this callback is left; what the command opens (a
                    // dialog, another menu) is the closer's again.
                    QTimer::singleShot(0, menu, [this, menu] {
                        driving = false;
                        QTest::keyClick(menu, Qt::Key_Return);
                    });
                }
            }
            if (!chosen)
                top->close();
        });
        // The chosen command runs once the menu's loop has ended.
        waitFor([] { return !QApplication::activePopupWidget(); }, std::chrono::seconds(10));
        driving = false;
        Settle();
        return chosen;
    }

    // Every item a user can open while the window is active.
    std::vector<Item> ItemsOf(QMdiSubWindow* sub, const std::vector<Spot>& spots)
    {
        std::vector<Item> items;
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->isVisible())
                Harvest(top->menu(), QStringLiteral("menu bar ") + Plain(top->text()), -1, {Plain(top->text())}, items);
        if (QMenu* system = sub->systemMenu())
            Harvest(system, QStringLiteral("system menu"), -1, {}, items);
        std::vector<QToolBar*> bars;
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
            bars.push_back(bar);
        for (QAbstractButton* button : sub->findChildren<QAbstractButton*>()) {
            auto* tool = qobject_cast<QToolButton*>(button);
            if (tool && tool->defaultAction()) {
                QAction* a = tool->defaultAction();
                Item item{QStringLiteral("button"), -1, {a->text()}, a, button, a->isEnabled(), ActionId(a)};
                items.push_back(item);
                if (a->menu())
                    Harvest(a->menu(), QStringLiteral("button menu"), -1, {a->text()}, items);
                continue;
            }
            if (tool && tool->menu()) {
                Harvest(tool->menu(), QStringLiteral("button menu"), -1, {tool->text()}, items);
                continue;
            }
            if (button->isVisibleTo(sub))
                items.push_back(Item{QStringLiteral("button"), -1, {button->text()}, nullptr, button, button->isEnabled(),
                                     button->objectName().toInt()});
        }
        for (QToolBar* bar : bars)
            for (QAction* a : bar->actions())
                if (!a->isSeparator())
                    items.push_back(Item{QStringLiteral("toolbar ") + bar->windowTitle(), -1, {a->text()}, a, nullptr,
                                         a->isEnabled(), ActionId(a)});
        HarvestContextMenus(spots, items);
        return items;
    }

    // Right-click spots: the middle of every widget of the window that offers a menu, and the
    // kind's own (a sheet's heading row, a chart's price axis).
    static std::vector<Spot> DefaultSpots(QMdiSubWindow* sub)
    {
        std::vector<Spot> spots;
        QWidget* view = sub->widget();
        if (!view)
            return spots;
        QList<QWidget*> widgets{view};
        widgets += view->findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            if (!w->isVisible() || w->contextMenuPolicy() == Qt::NoContextMenu || qobject_cast<QAbstractButton*>(w)
                || w->inherits("QScrollBar") || w->width() < 8 || w->height() < 8)
                continue;
            spots.push_back(Spot{w, w->rect().center(), nullptr});
        }
        return spots;
    }

    // --- walking a window --------------------------------------------------------------------

    // Looks for each command's item, chooses each one found enabled, and fails for each command
    // that has none, naming it and the window kind.
    void Walk(const std::string& kind, CBaseDoc* doc, const std::vector<Command>& commands,
              const std::function<void(QMdiSubWindow*, std::vector<Spot>&)>& extraSpots = {})
    {
        SCOPED_TRACE(kind);
        QMdiSubWindow* sub = Activate(doc);
        ASSERT_NE(sub, nullptr) << kind << ": the window did not open";
        std::vector<Spot> spots = DefaultSpots(sub);
        if (extraSpots)
            extraSpots(sub, spots);
        const std::vector<Item> items = ItemsOf(sub, spots);
        std::vector<int> missing;
        int greyed = 0, chosen = 0, acted = 0;
        for (const Command& c : commands) {
            const Item* found = nullptr;
            for (const Item& item : items)
                if (item.id == c.id || (!item.path.isEmpty() && Plain(item.path.last()) == Plain(QString::fromLatin1(c.text))
                                        && (item.id == 0 || item.id == c.id))) {
                    // An enabled item is preferred where the command has several.
                    if (!found || (!found->enabled && item.enabled))
                        found = &item;
                }
            if (!found) {
                missing.push_back(c.id);
                ADD_FAILURE() << kind << ": command " << c.id << " (\"" << c.text
                              << "\") has no item a user can open";
                continue;
            }
            if (!found->enabled) {
                ++greyed;
                continue;
            }
            opened.clear();
            const bool wasModified = doc->IsModified();
            ++chosen;
            const bool handled = Choose(sub, spots, *found, c);
            if (!opened.isEmpty() || (!wasModified && StillOpen(doc) && doc->IsModified()))
                ++acted;
            if (!handled)
                ADD_FAILURE() << kind << ": command " << c.id << " (\"" << c.text << "\") in " << found->where.toStdString()
                              << " did not reach a handler";
            // The window is still there for the next command.
            sub = Activate(doc = StillOpen(doc));
            ASSERT_NE(sub, nullptr) << kind << ": the window closed after command " << c.id;
            spots = DefaultSpots(sub);
            if (extraSpots)
                extraSpots(sub, spots);
        }
        // What the walk saw, for the reader of the log: commands chosen, greyed where they do
        // not apply, and chosen with a visible effect (a dialog, a modified window).
        std::printf("%s: %zu commands, %zu without an item, %d greyed, %d chosen, %d with a dialog or a change\n",
                    kind.c_str(), commands.size(), missing.size(), greyed, chosen, acted);
    }

    CBaseDoc* StillOpen(CBaseDoc* doc) const
    {
        return GetDocManager()->AllDocuments().contains(doc) ? doc : nullptr;
    }

    // Chooses the item as a user does; false when its command reached no handler.
    bool Choose(QMdiSubWindow* sub, const std::vector<Spot>& spots, const Item& item, const Command& c)
    {
        unhandled.clear();
        if (item.spot >= 0) {
            // The handler that fills in the item's state is the one that runs it.
            if (item.id) {
                CCmdUI ui(item.id);
                bool answered = false;
                for (CCmdTarget* target : ActiveWindowRoute(frame->MdiArea()))
                    answered = answered || target->OnCmdMsg(item.id, &ui);
                answered = answered || frame->RouteCommandUI(item.id, &ui);
                if (!answered && item.id != c.id)
                    return false;
            }
            // Earlier commands may have moved what lies under a spot (a column deleted, a
            // drawing mode that the next right click only ends): the spot it was found on
            // first, then every other, twice.
            for (int round = 0; round < 2; ++round) {
                if (item.spot < int(spots.size()) && ChooseFromContextMenu(spots[size_t(item.spot)], item.path))
                    return true;
                for (const Spot& spot : spots)
                    if (ChooseFromContextMenu(spot, item.path))
                        return true;
            }
            return false;
        }
        if (item.button && !item.action) {
            item.button->click();
            Settle();
            return true;
        }
        if (!item.action)
            return false;
        if (item.where.startsWith(QLatin1String("menu bar")) || item.where.startsWith(QLatin1String("toolbar"))) {
            // The frame's items run through the route; none answering is announced.
            item.action->trigger();
            Settle();
            return !unhandled.contains(item.id);
        }
        item.action->trigger();
        Settle();
        return true;
    }

    // A sheet's heading row and a cell of a column other than the symbol's, where its column
    // and whole-sheet menus open.
    static void SheetSpots(QMdiSubWindow* sub, std::vector<Spot>& spots)
    {
        auto* grid = sub->widget() ? sub->widget()->findChild<CGridCtrl*>() : nullptr;
        if (!grid)
            return;
        for (auto [r, c] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}, std::pair{1, 2}}) {
            QRect rect;
            if (grid->CellRect(r, c, &rect))
                spots.push_back(Spot{grid->viewport(), rect.center(), nullptr});
        }
    }

    static void ChartSpots(QMdiSubWindow* sub, std::vector<Spot>& spots)
    {
        auto* view = qobject_cast<CChartView*>(sub->widget());
        if (!view)
            return;
        const WinRect axis = view->RightAxisRect();
        if (!axis.isEmpty())
            spots.push_back(Spot{view, QPoint((axis.left + axis.right) / 2, (axis.top + axis.bottom) / 2), nullptr});
    }

    // The notepad's colour buttons, each opening its colour menu.
    static void NotepadSpots(QMdiSubWindow* sub, std::vector<Spot>& spots)
    {
        for (QToolBar* bar : sub->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->data().toInt() == 32806 || a->data().toInt() == 33380)
                    spots.push_back(Spot{nullptr, QPoint(), a});
    }

    DravixClient client;
    CDravixFeed feed;
    QObject owner;
    std::unique_ptr<CMainFrame> frame;
    QTemporaryDir home;
    MessageBoxRecorder boxes;
    QTimer closer;
    QMetaObject::Connection unhandledConnection;
    QList<int> unhandled;
    QStringList opened;
    bool driving = false;
};

TEST_F(CommandReach, EverySheetKindsCommandsHaveItems)
{
    Walk("quote sheet", NewWindow(CMainFrame::ID_NEW_QUOTESHEET), kSheetCommands, SheetSpots);
    Walk("alert sheet", NewWindow(CMainFrame::ID_NEW_ALERTSHEET), kSheetCommands, SheetSpots);
    Walk("option sheet",
         WindowFromSection("[OptionSheet]\nFileVersion=1.01\nTitle=Chain\nOptionChain=IBM\n[/OptionSheet]\n"),
         SheetCommandsAnd({{33005, "Side by Side"}, {33006, "Stacked"}}), SheetSpots);
    Walk("hot list", WindowFromSection("[HotList]\nFileVersion=2\nTitle=Hot\n[/HotList]\n"),
         SheetCommandsAnd({{33331, "Hot List Preferences..."}}), SheetSpots);
    Walk("scanner", WindowFromSection("[Scanner]\nFileVersion=1.01\nTitle=Scan\n[/Scanner]\n"),
         SheetCommandsAnd({{33478, "Scanner Preferences..."}}), SheetSpots);
}

TEST_F(CommandReach, ChartAndLevelIICommandsHaveItems)
{
    Walk("chart", NewWindow(CMainFrame::ID_NEW_CHART), kChartCommands, ChartSpots);
    Walk("Level II", NewWindow(CMainFrame::ID_NEW_LEVEL2), kLevelIICommands);
}

TEST_F(CommandReach, EveryDisplayWindowsCommandsHaveItems)
{
    for (const DisplayPluginKind& p : kDisplayPlugins)
        Walk(p.name, DisplayWindow(p.library), DisplayCommandsAnd(p.own));
    Walk("room", DisplayWindow("roombeam"), DisplayCommandsAnd(kRoomButtons));
}

TEST_F(CommandReach, AuxiliaryWindowsCommandsHaveItems)
{
    Walk("notepad", NewWindow(CMainFrame::ID_NEW_NOTEPAD), kNotepadCommands, NotepadSpots);
    Walk("link", NewWindow(CMainFrame::ID_NEW_LINK), kTitleBarOnly);
    Walk("link space", NewWindow(CMainFrame::ID_NEW_LINKSPACE), kTitleBarOnly);
    Walk("explorer", NewWindow(CMainFrame::ID_NEW_KESTRUN), kExplorerCommands);
    Walk("simple alert", WindowFromSection("[SimpleAlert]\nTitle=Alerts\n[/SimpleAlert]\n"), kSimpleAlertCommands);
    Walk("web", NewWindow(CMainFrame::ID_NEW_WEB), kWebCommands);
}

} // namespace
