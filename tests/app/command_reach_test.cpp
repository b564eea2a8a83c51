// Every command a window kind offers is walked as a user walks it, and each one's handler has an
// item a user can open while that window is active: the menu bar, the window's own menus (its
// context menus, its system menu), a toolbar or button, or a key it binds. Each window kind is
// opened in the real main frame with every subsystem installed as the program composes them.
// The commands walked are found in the program itself, not listed here: every item a user
// reaches in the window (its own menus, buttons, toolbars and keys, and the menu bar's and frame
// toolbars' items that the window's route answers), once per command id; and every id the
// window's route (view, document, frame) answers over the whole id space must be among them, so a
// handler or an item added later joins the walk by itself. The kinds' designed items (their ids
// and menu texts, listed beside each kind) must be among what a user finds. Every item found
// enabled is chosen as a user chooses it (a context menu's item by the keyboard, through the menu
// that the right click opened; a key pressed in the window) and must reach a handler. Dialogs that
// open are closed by a timer and noted as the command's visible effect.
//
// Each command is chosen twice: as the first thing done in a fresh window, and in a walk through
// all of the kind's commands one after another. Each run is a process of its own, forked from
// the test before any command ran in it (the program's files put back after each), so a command
// that works only once another one has opened, installed or written something fails its first
// run. Every run is also a row of the census of changes: File > Exit asks exactly where the
// workspace Save would store changed.
//
// The main frame's own commands (File > New, Open, Exit, the Window menu, the View menu's bars)
// belong to no window kind and are not walked here: workspace_untouched_test walks File > New of
// every template and the Window menu's restore, activate and Tile.
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "util/report_columns.h"
#include "no_printer.h"
#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "chart/chart_doc.h"
#include "chart/chart_tab_bar.h"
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
#include "sheets/field_catalogue.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheets_install.h"
#include "studies/line_tool.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

using tq::test::waitFor;

namespace {

// How long a step waits for what it brings about (a menu to open, a child run to end) before the
// step counts as failed: long enough that only a fault misses it, however busy the machine.
constexpr std::chrono::seconds kStepLimit{60};
constexpr std::chrono::minutes kHangLimit{5};
// What a run sends after each command it has tried, so that a long walk on a busy machine is told
// from a run that hangs: the bound is on the time without progress, not on the whole run.
constexpr char kProgress = '\x06';

// One command of a window kind: its id and the text of its item. The lists below are each kind's
// designed items (ids and menu texts), each of which a user must find; the walk takes them with
// every other command it finds.
struct Command {
    int id;
    std::string text;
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
    // the grid lines
    {33567, "Major X"}, {33568, "Minor X&&Y"}, {33569, "Major Y"}, {32908, "Session"},
    // Left out, each walked where it applies: the commands on a drawn line (33416, 33417, 33571,
    // 33565) in kChartLineCommands; the tab strip's own menu (33445, 33446, and the link colours
    // 32914-32944, 33038-33043 of its button) in kChartTabStripCommands. The snapshot window's
    // own menu (33526-33530, 33535, 33536, 33555) is a window of its own that "Snapshot" (33557)
    // shows beside the chart, not walked here.
};

// The commands of a chart that has a drawn line: the menu a right click on the line opens, and
// the chart's commands that act on its lines. Removing comes last, so the line is there for the
// others when they are walked one after another.
const std::vector<Command> kChartLineCommands = {
    {33417, "&Preferences..."}, {33571, "&Copy Line"}, {33565, "Add Alert..."},
    {33424, "Edit Lines..."}, {33416, "&Remove Line"}, {33419, "All Lines For &Current Symbol"},
    {33420, "All Lines For &All Symbols"},
};

// A chart's symbol and interval tab strips (shown, with tabs): the menu a right click on a tab
// opens, and the link colours of each strip's button (the symbol strip's set and the interval
// strip's). Removing and hiding come last.
const std::vector<Command> kChartTabStripCommands = {
    {33359, "Properties"},
    {32914, "White (all)"}, {32916, "Yellow"}, {32918, "Cyan"}, {32920, "Blue"}, {32924, "Magenta"},
    {32934, "Green"}, {32938, "Red"}, {32942, "Black (off)"},
    {32943, "White (all)"}, {33038, "Yellow"}, {33039, "Cyan"}, {33040, "Blue"}, {33041, "Magenta"},
    {33042, "Green"}, {33043, "Red"}, {32944, "Black (off)"},
    {33445, "&Remove"}, {33446, "Remove &All"}, {33444, "Auto Hide"},
};

// The Lines dialog ("Edit Lines..." 33424) over a chart with a line: its buttons, each with what
// a user sees it do on the chosen row.
enum class Effect { Opens, RowGoes, Closes };
struct DialogCommand {
    int id;
    const char* text;
    Effect effect;
    const char* opens = nullptr;   // Effect::Opens: the title of the window it opens
};
const std::vector<DialogCommand> kLinesDialogCommands = {
    {1427, "&Preferences...", Effect::Opens, "Line Tool Properties"},
    {1055, "&Remove", Effect::RowGoes},
    {2, "&Close", Effect::Closes},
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
    {33335, "Unhide..."}, {57607, "&Print..."}, {57608, "Print Direct"}, {32876, "Title Bar"},
    {33005, "Side by Side"}, {33006, "Stacked"}, {32902, "Meter"},
};

const std::vector<Command> kNotepadCommands = {
    {32806, "Color"}, {33380, "ColorBG"}, {33044, "Black"}, {33060, "Automatic"}, {32876, "Title Bar"},
    {33382, "Notepad Toolbar"}, {33285, "Properties..."}, {57607, "&Print...\tCtrl+P"}, {57608, "Print Direct"},
    {32803, "Bold"}, {32804, "Italic"}, {32808, "Underline"}, {32810, "Left"}, {32812, "Center"},
    {32814, "Right"},
};

const std::vector<Command> kWebCommands = {
    {32787, "&Back\tAlt+Left Arrow"}, {32788, "&Forward\tAlt+Right Arrow"}, {32779, "&Refresh\tF5"},
    {32778, "Sto&p\tEsc"}, {33318, "Home\tHome"}, {33323, "Lock Home URL"}, {32782, "Largest"},
    {32783, "Large"}, {32784, "Medium"}, {32785, "Small"}, {32786, "Smallest"}, {33383, "Browser Toolbar"},
    {32876, "Title Bar"}, {57635, "Cu&t\tCtrl+X"}, {57637, "&Paste\tCtrl+V"}, {57634, "&Copy\tCtrl+C"},
    {33311, "Font"},
    // Left out: 33308 names the address box, a control that takes typed and chosen addresses,
    // not a command of an item.
};

const std::vector<Command> kExplorerCommands = {
    // the frame and the document
    {59408, "S&mall Icons"}, {59409, "Lar&ge Icons"}, {59410, "&List"}, {59411, "&Details"},
    {33342, "Publish Mode"}, {33362, "Create Folder..."},
    // the folder tree and the file list
    {33314, "Add Folder..."}, {33316, "Delete Folder"}, {33315, "Edit Folder..."}, {33292, "&Subscribe"},
    {33293, "&Publish Current Workspace"}, {33296, "Publish Current Workspace &As..."}, {33295, "&Delete"},
    {33313, "&New..."}, {33317, "&Edit..."}, {32779, "&Refresh\tF5"}, {59412, "Line &Up Icons"},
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
    QPointer<QShortcut> key;  // a key the window binds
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

int ActionId(const QAction* a);

// The id of the toolbar item that holds the widget (a button with a drop-down menu).
int ToolbarWidgetId(QWidget* widget)
{
    if (auto* bar = qobject_cast<QToolBar*>(widget->parentWidget()))
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == widget)
                return ActionId(a);
    bool ok = false;
    const int id = widget->objectName().toInt(&ok);
    return ok ? id : 0;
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

// What a run found wrong, one entry per command.
using Verdicts = std::vector<std::string>;

// The files under some folders as they were, put back on request: what a run wrote is taken
// away and what it changed is written back. Large files (the plug-in libraries) are only looked
// at, never kept: no command writes them.
class FolderSnapshot {
public:
    void Take(const QString& root)
    {
        m_roots << root;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isDir()) {
                m_dirs << path;
                continue;
            }
            File& f = m_files[path];
            f.size = info.size();
            f.modified = info.lastModified();
            if (f.size <= kLargest) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    f.bytes = file.readAll();
                f.kept = true;
            }
        }
    }

    void Restore()
    {
        for (const QString& root : m_roots) {
            QStringList added;
            QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileInfo().isDir() ? !m_dirs.contains(path) : m_files.find(path) == m_files.end())
                    added << path;
            }
            for (const QString& path : added)
                if (QFileInfo(path).isDir())
                    QDir(path).removeRecursively();
                else
                    QFile::remove(path);
        }
        for (const QString& dir : m_dirs)
            QDir().mkpath(dir);
        for (auto& [path, f] : m_files) {
            const QFileInfo info(path);
            if (!f.kept || (info.exists() && info.size() == f.size && info.lastModified() == f.modified))
                continue;
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(f.bytes);
            file.close();
            f.modified = QFileInfo(path).lastModified();
        }
    }

private:
    static constexpr qint64 kLargest = 1 << 20;
    struct File {
        qint64 size = 0;
        QDateTime modified;
        QByteArray bytes;
        bool kept = false;
    };
    QStringList m_roots;
    QSet<QString> m_dirs;
    std::map<QString, File> m_files;
};

// The lists under a header of several columns in the window (a file dialog's own list aside,
// whose name column takes the rest by design) whose columns were not set through the one rule
// of report lists: each is named by its window and object name.
QStringList StretchedLists(QWidget* window)
{
    QStringList found;
    if (!window || qobject_cast<QFileDialog*>(window))
        return found;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        QHeaderView* header = nullptr;
        if (auto* tree = qobject_cast<QTreeView*>(view))
            header = tree->header();
        else if (auto* table = qobject_cast<QTableView*>(view))
            header = table->horizontalHeader();
        if (!header || header->isHidden() || header->count() < 2 || HasReportColumnWidths(header))
            continue;
        found << window->windowTitle() + QLatin1Char('/') + view->objectName() + QLatin1Char('(') +
                     QString::fromLatin1(view->metaObject()->className()) + QLatin1Char(')');
    }
    return found;
}

class CommandReach : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        // The display plug-ins and the room, as the program finds them in its plug-in folder and
        // the registry's cache lists them.
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs, [] { InstallSheets(); }};
        parts.pluginDir = QStringLiteral(TQ_PROGRAM_PLUGIN_DIR);
        for (const DisplayPluginKind& p : kDisplayPlugins)
            parts.plugins.push_back(p.library);
        parts.plugins.push_back("roombeam");
        parts.linkIbmDaily = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
        unhandledConnection = QObject::connect(frame.get(), &CMainFrame::commandTriggered, [this](int id) { unhandled << id; });
        // Whatever modal window or stray pop-up a command opens is closed and noted.
        closer.setInterval(15);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (driveModal && driveModal(modal))
                    return;
                stretchedLists << StretchedLists(modal);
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
        // What every run starts from: the program's home folder and the test's user folder.
        files.Take(QString::fromLocal8Bit(qgetenv("TOLVANEQUOTE_HOME")));
        files.Take(home.path());
    }

    void TearDown() override
    {
        closer.stop();
        QObject::disconnect(unhandledConnection);
        ManualMarketProgram::TearDown();
    }

    // A window read from a workspace section, as a user's saved workspace opens it.
    CBaseDoc* WindowFromSection(const QByteArray& section)
    {
        const QString path = home.filePath(QStringLiteral("one.wkf"));
        EXPECT_TRUE(tq::test::writeFileBytes(path, "[Workspace]\nFileVersion=1.00\n" + section));
        return Opened([&] { ReadWorkspace(path, false); });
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
            // Qt's own editing items of a text field's menu edit the field, not the window.
            if (!ActionId(a) && (a->objectName().startsWith(QLatin1String("edit-")) || a->objectName() == QLatin1String("select-all")))
                continue;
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
            waitFor([&] { return seen || !QApplication::activePopupWidget(); }, kStepLimit);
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
        waitFor([&] { return seen || !QApplication::activePopupWidget(); }, kStepLimit);
        poll.stop();
    }

    // Chooses the item by the keyboard in the menu the spot's right click opens.
    bool ChooseFromContextMenu(const Spot& spot, const QStringList& path, int id)
    {
        bool chosen = false;
        driving = true;
        OpenContextMenu(spot, [&](QMenu* top) {
            QMenu* menu = top;
            for (int step = 0; step < path.size() && menu; ++step) {
                QAction* found = nullptr;
                emit menu->aboutToShow();
                // The item itself by its id where it has one: its text may show a changing
                // value (an alert at the last price).
                const bool last = step + 1 == path.size();
                for (QAction* a : menu->actions())
                    if (a->isVisible() && (last && id ? ActionId(a) == id : a->text() == path[step]))
                        found = a;
                if (!found)
                    break;
                menu->setActiveAction(found);
                if (step + 1 < path.size()) {
                    QTest::keyClick(menu, Qt::Key_Right);
                    QMenu* sub = found->menu();
                    waitFor([&] { return sub && sub->isVisible(); }, kStepLimit);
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
        waitFor([] { return !QApplication::activePopupWidget(); }, kStepLimit);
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
        if (QMenu* system = sub->systemMenu()) {
            // Qt's own items of the system menu move, size and close the window: the window's
            // place, whose changes other tests walk, and no command of the kind.
            const QStringList qtOwn = QtSystemMenuTexts();
            std::vector<Item> menu;
            Harvest(system, QStringLiteral("system menu"), -1, {}, menu);
            for (Item& item : menu)
                if (item.id || !qtOwn.contains(item.path.last()))
                    items.push_back(item);
        }
        std::vector<QToolBar*> bars;
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
            bars.push_back(bar);
        for (QAbstractButton* button : sub->findChildren<QAbstractButton*>()) {
            auto* tool = qobject_cast<QToolButton*>(button);
            if (tool && tool->defaultAction()) {
                QAction* a = tool->defaultAction();
                Item item{QStringLiteral("button"), -1, {a->text()}, a, button, a->isEnabled(), ActionId(a), {}};
                items.push_back(item);
                if (a->menu())
                    Harvest(a->menu(), QStringLiteral("button menu"), -1, {a->text()}, items);
                continue;
            }
            if (tool && tool->menu()) {
                // The button whose press drops its menu down is a command of its own.
                items.push_back(Item{QStringLiteral("button"), -1, {tool->text()}, nullptr, button, button->isEnabled(),
                                     ToolbarWidgetId(button), {}});
                Harvest(tool->menu(), QStringLiteral("button menu"), -1, {tool->text()}, items);
                continue;
            }
            if (button->isVisibleTo(sub))
                items.push_back(Item{QStringLiteral("button"), -1, {button->text()}, nullptr, button, button->isEnabled(),
                                     button->objectName().toInt(), {}});
        }
        for (QToolBar* bar : bars)
            for (QAction* a : bar->actions())
                if (!a->isSeparator())
                    items.push_back(Item{(sub->isAncestorOf(bar) ? QStringLiteral("window toolbar ") : QStringLiteral("toolbar "))
                                             + bar->windowTitle(),
                                         -1, {a->text()}, a, nullptr, a->isEnabled(), ActionId(a), {}});
        for (QShortcut* key : sub->findChildren<QShortcut*>())
            if (key->isEnabled() && !key->key().isEmpty())
                items.push_back(Item{QStringLiteral("key"), -1, {key->key().toString()}, nullptr, nullptr, true,
                                     CommandIdOf(key), key});
        HarvestContextMenus(spots, items);
        return items;
    }

    // The texts of the items Qt gives every window's system menu.
    static QStringList QtSystemMenuTexts()
    {
        QMdiSubWindow bare;
        QStringList texts;
        if (QMenu* menu = bare.systemMenu())
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text();
        return texts;
    }

    // The ids the active window's own route (its view, document and frame) answers, asked as an
    // item's update asks them, over every id a command can have.
    std::set<int> RouteAnswers() const
    {
        std::set<int> ids;
        const QList<CCmdTarget*> route = ActiveWindowRoute(frame->MdiArea());
        for (int id = 1; id <= 0xFFFF; ++id) {
            CCmdUI ui(id);
            if (RouteCmdMsg(route, id, &ui))
                ids.insert(id);
        }
        return ids;
    }

    // A command once, whichever of its items is chosen: its id, or the texts down to an item
    // without one.
    static std::string CommandKey(const Item& item)
    {
        if (item.id)
            return std::to_string(item.id);
        QStringList path;
        for (const QString& step : item.path)
            path << Plain(step);
        return path.join(QStringLiteral(" > ")).toStdString();
    }

    // The commands a user reaches while the window is active, each once: every item of the
    // window's own (its context menus, system menu, buttons and toolbars, the keys it binds),
    // and the items of the menu bar and the frame's toolbars that the window's route answers.
    // Of a command's items an enabled one is chosen.
    static std::vector<std::pair<Command, const Item*>> CommandsOf(const std::vector<Item>& items,
                                                                   const std::set<int>& answered)
    {
        std::vector<std::pair<Command, const Item*>> commands;
        std::map<std::string, size_t> at;
        for (const Item& item : items) {
            const bool frames = item.where.startsWith(QLatin1String("menu bar")) || item.where.startsWith(QLatin1String("toolbar"));
            if (frames && !answered.count(item.id))
                continue;
            const std::string key = CommandKey(item);
            if (const auto it = at.find(key); it != at.end()) {
                if (!commands[it->second].second->enabled && item.enabled)
                    commands[it->second].second = &item;
                continue;
            }
            at[key] = commands.size();
            commands.push_back({Command{item.id, Plain(item.path.isEmpty() ? QString() : item.path.last()).toStdString()}, &item});
        }
        return commands;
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

    // Runs each of `runs` in a process of its own, forked from this one: it starts with every
    // window, item and file as they are here, and nothing it does is left behind (the program's
    // files are put back once it has ended, before the next run starts). Their verdicts come
    // back through pipes, in the order of `runs`.
    std::vector<Verdicts> RunInFreshProcesses(const std::vector<std::function<Verdicts()>>& runs)
    {
        // One at a time: runs side by side would share the program's files (a style one run
        // saves is the style another loads half-written).
        constexpr size_t kAtOnce = 1;
        std::vector<Verdicts> verdicts(runs.size());
        for (size_t first = 0; first < runs.size(); first += kAtOnce) {
            const QStringList stray = StrayThreads();
            std::vector<std::pair<pid_t, int>> children;
            for (size_t i = first; i < std::min(runs.size(), first + kAtOnce); ++i) {
                if (!stray.isEmpty()) {
                    verdicts[i] = {"the test runs " + std::to_string(stray.size() + 1) + " threads (" + stray.join(' ').toStdString()
                                   + " besides its own), which a fresh process would lack"};
                    children.push_back({-1, -1});
                    continue;
                }
                children.push_back(Fork(runs[i]));
                if (children.back().first < 0)
                    verdicts[i] = {"no fresh process"};
            }
            for (size_t k = 0; k < children.size(); ++k)
                if (children[k].first > 0)
                    verdicts[first + k] = Collect(children[k].first, children[k].second);
            files.Restore();
        }
        return verdicts;
    }

    // The names of the test's threads other than the one that forks, once every thread that ends
    // has ended; empty when it is alone. Only the forking thread goes on in a child: the global
    // pool's threads (Qt scales and converts images on them) are joined, so that the child's pool
    // starts its own instead of waiting for threads it does not have. Threads of other pools end
    // on their own (a host look-up's idles 30 s first; a transfer's ends at its own time-out),
    // however long a busy machine makes that: they are waited for without handling events, which
    // could give a pool new work and keep its threads. Only a thread that does not end meets the
    // bound, and once one has, later runs are not held up by it again.
    QStringList StrayThreads()
    {
        const QDeadlineTimer deadline(strayThreadSeen ? std::chrono::milliseconds(0) : std::chrono::milliseconds(kHangLimit));
        const QString own = QString::number(getpid());
        QStringList tasks;
        for (;;) {
            QThreadPool::globalInstance()->waitForDone();
            tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            tasks.removeAll(own);
            if (tasks.isEmpty() || deadline.hasExpired())
                break;
            QThread::msleep(2);   // the next look at the system's list of the test's threads
        }
        QStringList names;
        for (const QString& t : tasks) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(t));
            names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : t);
        }
        strayThreadSeen = !names.isEmpty();
        return names;
    }

    Verdicts RunInFreshProcess(const std::function<Verdicts()>& run) { return RunInFreshProcesses({run}).front(); }

    // The child runs `run`, writes its verdicts to the pipe and ends; the parent gets the child
    // and the pipe's reading end.
    std::pair<pid_t, int> Fork(const std::function<Verdicts()>& run)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return {-1, -1};
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            return {-1, -1};
        }
        if (child == 0) {
            close(pipeEnds[0]);
            progressFd = pipeEnds[1];
            std::string out;
            for (const std::string& verdict : run())
                out += verdict + '\0';
            for (size_t done = 0; done < out.size();) {
                const ssize_t n = write(pipeEnds[1], out.data() + done, out.size() - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            std::fflush(nullptr);
            _exit(0);
        }
        close(pipeEnds[1]);
        return {child, pipeEnds[0]};
    }

    static Verdicts Collect(pid_t child, int readEnd)
    {
        std::string in;
        // Only a run that hangs (a window nobody closes) meets this bound: it starts again at
        // every command the run has tried.
        auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        bool hung = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                hung = true;
                break;
            }
            pollfd readable{readEnd, POLLIN, 0};
            const int ready = poll(&readable, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[4096];
            const ssize_t n = read(readEnd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            in.append(buffer, size_t(n));
            deadline = std::chrono::steady_clock::now() + kHangLimit;
        }
        close(readEnd);
        in.erase(std::remove(in.begin(), in.end(), kProgress), in.end());
        if (hung)
            kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        Verdicts verdicts;
        for (size_t at = 0; at < in.size();) {
            const size_t end = in.find('\0', at);
            verdicts.push_back(in.substr(at, end - at));
            at = end == std::string::npos ? in.size() : end + 1;
        }
        if (hung)
            verdicts.push_back("the run did not end");
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            verdicts.push_back("the run ended abnormally (status " + std::to_string(status) + ")");
        return verdicts;
    }

    // In a forked run: one command more has been tried.
    static void TellProgress()
    {
        if (progressFd >= 0 && write(progressFd, &kProgress, 1) < 0)
            progressFd = -1;
    }

    static inline int progressFd = -1;

    static void Report(const Verdicts& verdicts, const char* how)
    {
        for (const std::string& verdict : verdicts)
            ADD_FAILURE() << verdict << " (" << how << ")";
    }

    // The item a user finds for the command; null when there is none. An enabled item is
    // preferred where the command has several.
    static const Item* FindItem(const std::vector<Item>& items, const Command& c)
    {
        const Item* found = nullptr;
        for (const Item& item : items)
            if (item.id == c.id || (!item.path.isEmpty() && Plain(item.path.last()) == Plain(QString::fromStdString(c.text))
                                    && (item.id == 0 || item.id == c.id))) {
                if (!found || (!found->enabled && item.enabled))
                    found = &item;
            }
        return found;
    }

    using SpotMaker = std::function<void(QMdiSubWindow*, std::vector<Spot>&)>;

    std::vector<Spot> SpotsOf(QMdiSubWindow* sub, const SpotMaker& extraSpots) const
    {
        std::vector<Spot> spots = DefaultSpots(sub);
        if (extraSpots)
            extraSpots(sub, spots);
        return spots;
    }

    // Chooses the command's item; a verdict when it reached no handler. `acted` counts a
    // visible effect (a dialog, a modified window).
    // The workspace as Save would store it now.
    QByteArray Stored()
    {
        // Each fresh process writes its own: runs side by side share the home.
        const QString path = home.filePath(QStringLiteral("stored-%1.wkf").arg(getpid()));
        QFile::remove(path);
        if (!WriteWorkspace(path, false))
            return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The first line that differs, both ways, so that a reader sees what the command changed.
    static std::string FirstDifference(const QByteArray& before, const QByteArray& after)
    {
        // The verdicts travel separated by NULs: a binary line is shown printable.
        const auto shown = [](QByteArray line) {
            for (char& c : line)
                if (uchar(c) < 0x20 || uchar(c) >= 0x7f)
                    c = '?';
            return line.trimmed().left(120).toStdString();
        };
        const QList<QByteArray> a = before.split('\n'), b = after.split('\n');
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            const QByteArray was = i < a.size() ? a[i] : QByteArray(), is = i < b.size() ? b[i] : QByteArray();
            if (was != is)
                return "\"" + shown(was) + "\" became \"" + shown(is) + "\"";
        }
        return "no line differs";
    }

    // Every command is also a row of the census of changes: File > Exit asks exactly where the
    // workspace Save would store changed (a dialog the command opens is cancelled by the closer,
    // and a cancelled dialog changes nothing). A window closed and the workspace left empty is
    // not asked about by design.
    Verdicts TryCommand(const std::string& kind, CBaseDoc* doc, QMdiSubWindow* sub, const std::vector<Spot>& spots,
                        const Item& item, const Command& c, int* acted = nullptr)
    {
        opened.clear();
        stretchedLists.clear();
        Settle();
        const QByteArray before = Stored();
        ClearModifiedFlags();
        const bool handled = Choose(sub, spots, item, c);
        Settle();
        if (acted && (!opened.isEmpty() || (StillOpen(doc) && doc->IsModified())))
            ++*acted;
        Verdicts verdicts;
        const std::string name = kind + ": command " + std::to_string(c.id) + " (\"" + c.text + "\") in "
                               + item.where.toStdString();
        if (!handled)
            verdicts.push_back(name + " did not reach a handler");
        if (sub)
            stretchedLists << StretchedLists(sub);
        stretchedLists.removeDuplicates();
        if (!stretchedLists.isEmpty())
            verdicts.push_back(name + " shows a list whose columns are not set as a report list's (the last one "
                               "stretches): " + stretchedLists.join(QStringLiteral(", ")).toStdString());
        if (!IsWorkspaceEmpty()) {
            const bool asks = IsWorkspaceModified();
            const QByteArray after = Stored();
            const bool storedChanged = after != before;
            // A change lost without a question fails, and so does a question where nothing
            // stored changed (a command that sets what stood already).
            if (storedChanged && !asks)
                verdicts.push_back(name + " changes the stored workspace, yet Exit asks nothing (" + FirstDifference(before, after) + ")");
            else if (asks && !storedChanged)
                verdicts.push_back(name + " makes Exit ask, yet the stored workspace is unchanged");
        }
        TellProgress();
        return verdicts;
    }

    // What the walks of one window kind found: the ids its windows' routes answer (each with the
    // walk that saw it) and the ids of the items a user can open in them.
    struct Reach {
        std::map<int, std::string> answered;
        std::set<int> reachable;
    };

    // The numbered lists a window fills from what it holds (fields, plug-in columns, the alert
    // formulas of a clicked value, and the program's ranges: recent styles, plug-ins, web links):
    // their handlers answer the whole range, and an entry has an item only while the list holds
    // it. The entries that have items are walked with the rest.
    static bool InAList(int id)
    {
        const std::pair<int, int> lists[] = {{kFirstFieldCommand, kLastFieldCommand},
                                             {kFirstPluginColumnCommand, kLastPluginColumnCommand},
                                             {CChartView::ID_ALERT_FORMULA_FIRST, CChartView::ID_ALERT_FORMULA_LAST}};
        for (const auto& [first, last] : lists)
            if (id >= first && id <= last)
                return true;
        for (const AppCommandIdEntry& e : kAppCommandIdTable)
            if (e.first != e.last && id >= e.first && id <= e.last)
                return true;
        return false;
    }

    // Every id a kind's route answers has an item a user can open in one of the kind's windows:
    // a handler added without an item fails here.
    static void CheckReach(const Reach& reach)
    {
        for (const auto& [id, kind] : reach.answered)
            if (!reach.reachable.count(id) && !InAList(id))
                ADD_FAILURE() << kind << ": command " << id
                              << " is answered by the window's route, yet no item a user can open runs it";
    }

    // Walks every command a user reaches while the window is active (CommandsOf): each enabled
    // one is chosen as the first thing done in a fresh window, then all of them one after another
    // in one window. The kind's designed items (id and text) must be among what a user finds and
    // are walked last, in their order (a command that removes what the others act on is last). What
    // the route answers and what has an item go to `reach`, held against each other by
    // CheckReach once every window of the kind is walked (here, when `reach` is null).
    // `triedFirstElsewhere`: commands that a walk of the same document and view classes has
    // already tried, first in a fresh window and one after another; here only those of them that
    // are designed items of this kind are walked one after another. Returns the commands this
    // walk tried first.
    using Tried = std::map<std::string, QString>;   // a command, and where its item was
    Tried Walk(const std::string& kind, CBaseDoc* doc, const std::vector<Command>& designed,
               const SpotMaker& extraSpots = {}, const Tried& triedFirstElsewhere = {}, Reach* reach = nullptr)
    {
        SCOPED_TRACE(kind);
        Tried triedFirst;
        Reach own;
        Reach& held = reach ? *reach : own;
        QMdiSubWindow* sub = Activate(doc);
        if (!sub) {
            ADD_FAILURE() << kind << ": the window did not open";
            return triedFirst;
        }
        const std::vector<Spot> spots = SpotsOf(sub, extraSpots);
        const std::vector<Item> items = ItemsOf(sub, spots);
        const std::set<int> answered = RouteAnswers();
        for (int id : answered)
            held.answered.emplace(id, kind);
        for (const Item& item : items) {
            if (item.id)
                held.reachable.insert(item.id);
            else if (item.key)
                ADD_FAILURE() << kind << ": the key " << item.path.last().toStdString() << " runs no command";
        }
        std::vector<std::pair<Command, const Item*>> found, designedFound;
        std::set<std::string> walked;
        size_t missing = 0;
        for (const Command& c : designed) {
            const Item* item = FindItem(items, c);
            if (!item) {
                ++missing;
                ADD_FAILURE() << kind << ": command " << c.id << " (\"" << c.text << "\") has no item a user can open";
            } else if (walked.insert(CommandKey(*item)).second) {
                designedFound.push_back({c, item});
            }
        }
        for (const auto& [c, item] : CommandsOf(items, answered))
            if (walked.insert(CommandKey(*item)).second && !triedFirstElsewhere.count(CommandKey(*item)))
                found.push_back({c, item});
        std::printf("%s: %zu commands beyond the designed items\n", kind.c_str(), found.size());
        found.insert(found.end(), designedFound.begin(), designedFound.end());
        // What the look left behind (closed menus, paints) is done here, once, not in every run.
        Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<std::function<Verdicts()>> firsts;
        for (const auto& [c, item] : found) {
            const std::string key = CommandKey(*item);
            if (item->enabled && !triedFirstElsewhere.count(key)) {
                triedFirst.emplace(key, item->where);
                firsts.push_back([&, c = c, item = item] { return TryCommand(kind, doc, sub, spots, *item, c); });
            }
        }
        for (const Verdicts& verdicts : RunInFreshProcesses(firsts))
            Report(verdicts, "the first thing done in a fresh window");
        Report(RunInFreshProcess([&] { return WalkInOrder(kind, doc, found, missing, extraSpots); }),
               "one after another");
        // The next kind starts without this window.
        if (StillOpen(doc))
            doc->OnCloseDocument();
        Settle();
        if (!reach)
            CheckReach(own);
        return triedFirst;
    }

    Verdicts WalkInOrder(const std::string& kind, CBaseDoc* doc, const std::vector<std::pair<Command, const Item*>>& found,
                         size_t missing, const SpotMaker& extraSpots)
    {
        Verdicts verdicts;
        int greyed = 0, chosen = 0, acted = 0;
        QMdiSubWindow* sub = Activate(doc);
        std::vector<Spot> spots = SpotsOf(sub, extraSpots);
        for (const auto& [c, item] : found) {
            if (!item->enabled) {
                ++greyed;
                continue;
            }
            ++chosen;
            for (const std::string& v : TryCommand(kind, doc, sub, spots, *item, c, &acted))
                verdicts.push_back(v);
            // The window is still there for the next command.
            sub = Activate(doc = StillOpen(doc));
            if (!sub) {
                verdicts.push_back(kind + ": the window closed after command " + std::to_string(c.id));
                break;
            }
            spots = SpotsOf(sub, extraSpots);
        }
        // What the walk saw, for the reader of the log: commands chosen, greyed where they do
        // not apply, and chosen with a visible effect (a dialog, a modified window).
        std::printf("%s: %zu commands, %zu without an item, %d greyed, %d chosen, %d with a dialog or a change\n",
                    kind.c_str(), found.size() + missing, missing, greyed, chosen, acted);
        return verdicts;
    }

    // The dialog that the command `opener` of the window opens, and each of its buttons chosen
    // on the dialog's first row as the first thing done in a fresh window: each must do what a
    // user sees it do.
    void WalkDialog(const std::string& kind, CBaseDoc* doc, const Command& opener, const QString& dialogName,
                    const std::vector<DialogCommand>& commands, const SpotMaker& extraSpots = {})
    {
        SCOPED_TRACE(kind);
        QMdiSubWindow* sub = Activate(doc);
        ASSERT_NE(sub, nullptr) << kind << ": the window did not open";
        const std::vector<Spot> spots = SpotsOf(sub, extraSpots);
        const std::vector<Item> items = ItemsOf(sub, spots);
        const Item* open = FindItem(items, opener);
        ASSERT_TRUE(open && open->enabled) << kind << ": command " << opener.id << " (\"" << opener.text
                                           << "\") has no enabled item a user can open";
        std::vector<std::function<Verdicts()>> firsts;
        for (const DialogCommand& c : commands)
            firsts.push_back([&, c] { return TryDialogCommand(kind, doc, sub, spots, *open, opener, dialogName, c); });
        for (const Verdicts& verdicts : RunInFreshProcesses(firsts))
            Report(verdicts, "the first thing done in a fresh window");
        if (StillOpen(doc))
            doc->OnCloseDocument();
        Settle();
    }

    Verdicts TryDialogCommand(const std::string& kind, CBaseDoc* doc, QMdiSubWindow* sub, const std::vector<Spot>& spots,
                              const Item& open, const Command& opener, const QString& dialogName, const DialogCommand& c)
    {
        const std::string name = kind + ": command " + std::to_string(c.id) + " (\"" + c.text + "\")";
        Verdicts verdicts;
        bool shown = false, done = false;
        driveModal = [&](QWidget* modal) {
            if (modal->objectName() != dialogName)
                return false;
            if (shown)
                return true;
            shown = true;
            // Chosen from the dialog's own loop, so that what it opens is the closer's.
            QTimer::singleShot(0, modal, [&, dialog = QPointer<QDialog>(qobject_cast<QDialog*>(modal))] {
                auto* rows = dialog->findChild<QTreeWidget*>();
                if (rows && rows->topLevelItemCount() > 0)
                    rows->setCurrentItem(rows->topLevelItem(0));
                auto* button = dialog->findChild<QAbstractButton*>(QString::number(c.id));
                if (!button || !button->isVisible() || !button->isEnabled()) {
                    verdicts.push_back(name + " has no enabled button in the dialog");
                    dialog->reject();
                    return;
                }
                const int before = rows ? rows->topLevelItemCount() : 0;
                opened.clear();
                button->click();
                Settle();
                switch (c.effect) {
                case Effect::Opens: done = opened.contains(QString::fromLatin1(c.opens)); break;
                case Effect::RowGoes: done = dialog && rows && rows->topLevelItemCount() == before - 1; break;
                case Effect::Closes: done = !dialog || !dialog->isVisible(); break;
                }
                if (!done)
                    verdicts.push_back(name + " did nothing a user sees (opened: "
                                       + opened.join(QStringLiteral(", ")).toStdString() + ")");
                if (dialog && dialog->isVisible())
                    dialog->reject();
            });
            return true;
        };
        const Verdicts reached = TryCommand(kind, doc, sub, spots, open, opener);
        driveModal = nullptr;
        verdicts.insert(verdicts.end(), reached.begin(), reached.end());
        if (!shown)
            verdicts.push_back(kind + ": command " + std::to_string(opener.id) + " opened no dialog "
                               + dialogName.toStdString());
        return verdicts;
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
                if (item.spot < int(spots.size()) && ChooseFromContextMenu(spots[size_t(item.spot)], item.path, item.id))
                    return true;
                for (const Spot& spot : spots)
                    if (ChooseFromContextMenu(spot, item.path, item.id))
                        return true;
            }
            return false;
        }
        if (item.key) {
            // A key runs its command in the active window, with the focus in the widget that
            // binds it.
            auto* owner = qobject_cast<QWidget*>(item.key->parent());
            if (!owner)
                return false;
            frame->activateWindow();
            waitFor([this] { return QApplication::activeWindow() == frame.get(); }, kStepLimit);
            owner->setFocus();
            waitFor([owner] {
                QWidget* focus = QApplication::focusWidget();
                return focus && (focus == owner || owner->isAncestorOf(focus));
            }, kStepLimit);
            bool fired = false;
            const QMetaObject::Connection seen = QObject::connect(item.key, &QShortcut::activated, [&fired] { fired = true; });
            QWidget* focus = QApplication::focusWidget();
            QTest::keySequence(focus ? focus : owner, item.key->key());
            QObject::disconnect(seen);
            Settle();
            return fired;
        }
        if (item.button && !item.action) {
            item.button->click();
            Settle();
            return true;
        }
        QPointer<QAction> action = item.action;
        if (!action) {
            // A menu filled afresh each time it opens holds new items: the same one, found again.
            for (const Item& again : ItemsOf(sub, spots))
                if (again.spot < 0 && again.where == item.where && again.path == item.path && again.id == item.id
                    && again.action) {
                    action = again.action;
                    break;
                }
            if (!action)
                return false;
        }
        if (item.where.startsWith(QLatin1String("menu bar")) || item.where.startsWith(QLatin1String("toolbar"))) {
            // The frame's items run through the route; none answering is announced.
            action->trigger();
            Settle();
            return !unhandled.contains(item.id);
        }
        action->trigger();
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

    // A new chart window, active; its view is null when it did not open.
    std::pair<CChartDoc*, CChartView*> NewChart()
    {
        auto* chart = qobject_cast<CChartDoc*>(NewWindow(CMainFrame::ID_NEW_CHART));
        QMdiSubWindow* sub = Activate(chart);
        return {chart, sub ? qobject_cast<CChartView*>(sub->widget()) : nullptr};
    }

    // A chart with a trend line across the middle of its price pane, as a saved chart holds one;
    // `onLine` is a point on it.
    CBaseDoc* ChartWithLine(QPoint* onLine)
    {
        auto [chart, view] = NewChart();
        if (!view)
            return chart;
        const QRect plot = view->GetPlotRect().toQRect();
        const int y = plot.center().y();
        const QPoint from(plot.left() + plot.width() / 4, y), to(plot.left() + plot.width() * 3 / 4, y);
        chart->AddLineTool(std::make_unique<CLtLine>(LtLine, chart->GetSymbol(), view->PointAt(from, 0),
                                                     view->PointAt(to, 0)));
        *onLine = QPoint((from.x() + to.x()) / 2, y);
        view->update();
        Settle();
        return chart;
    }

    // A chart whose symbol and interval tab strips are shown with two tabs each, as a saved
    // chart holds them.
    CBaseDoc* ChartWithTabStrips()
    {
        auto [chart, view] = NewChart();
        if (!view)
            return chart;
        chart->Settings().SymTabVisible = 1;
        chart->UpdateAllViews(nullptr, ChartHint::TabBar);
        view->RecalcPanes();
        for (CSymbolIntervalBar* strip : {view->SymbolTabs(), view->IntervalTabs()})
            if (strip)
                for (const char* text : strip == view->SymbolTabs() ? std::vector<const char*>{"IBM", "MSFT"}
                                                                     : std::vector<const char*>{"D", "W"})
                    strip->AddTab(QString::fromLatin1(text), false);
        chart->SetModifiedFlag(false);
        Settle();
        return chart;
    }

    // Each strip's first tab and its button, where its two menus open.
    static void TabStripSpots(QMdiSubWindow* sub, std::vector<Spot>& spots)
    {
        auto* view = qobject_cast<CChartView*>(sub->widget());
        if (!view)
            return;
        for (CSymbolIntervalBar* strip : {view->SymbolTabs(), view->IntervalTabs()}) {
            if (!strip || !strip->isVisible())
                continue;
            if (strip->TabCount() > 0)
                spots.push_back(Spot{strip, strip->TabAt(0).rect.center(), nullptr});
            spots.push_back(Spot{strip, strip->ButtonRect().center(), nullptr});
        }
    }

    // The notepad's colour buttons, each opening its colour menu.
    static void NotepadSpots(QMdiSubWindow* sub, std::vector<Spot>& spots)
    {
        for (QToolBar* bar : sub->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->data().toInt() == 32806 || a->data().toInt() == 33380)
                    spots.push_back(Spot{nullptr, QPoint(), a});
    }

    MessageBoxRecorder boxes;
    QTimer closer;
    QMetaObject::Connection unhandledConnection;
    QList<int> unhandled;
    QStringList opened;
    QStringList stretchedLists;   // the report lists that the command's windows show
    bool driving = false;
    // A modal window the run drives itself: true leaves it open to the run.
    std::function<bool(QWidget*)> driveModal;
    FolderSnapshot files;
    bool strayThreadSeen = false;
};

TEST_F(CommandReach, EverySheetKindsCommandsHaveItems)
{
    // The sheet kinds share their documents' and view's commands: each is tried first in a
    // fresh quote sheet; the other kinds try first only their own.
    const Tried shared =
        Walk("quote sheet", NewWindow(CMainFrame::ID_NEW_QUOTESHEET), kSheetCommands, SheetSpots);
    Walk("alert sheet", NewWindow(CMainFrame::ID_NEW_ALERTSHEET), kSheetCommands, SheetSpots, shared);
    Walk("option sheet",
         WindowFromSection("[OptionSheet]\nFileVersion=1.01\nTitle=Chain\nOptionChain=IBM\n[/OptionSheet]\n"),
         SheetCommandsAnd({{33005, "Side by Side"}, {33006, "Stacked"}}), SheetSpots, shared);
    Walk("hot list", WindowFromSection("[HotList]\nFileVersion=2\nTitle=Hot\n[/HotList]\n"),
         SheetCommandsAnd({{33331, "Hot List Preferences..."}}), SheetSpots, shared);
    Walk("scanner", WindowFromSection("[Scanner]\nFileVersion=1.01\nTitle=Scan\n[/Scanner]\n"),
         SheetCommandsAnd({{33478, "Scanner Preferences..."}}), SheetSpots, shared);
}

TEST_F(CommandReach, ChartAndLevelIICommandsHaveItems)
{
    // A chart's commands on a drawn line and on its tab strips have items only while it has them:
    // the chart's route is held against the items of all three.
    Reach chart;
    const Tried tried = Walk("chart", NewWindow(CMainFrame::ID_NEW_CHART), kChartCommands, ChartSpots, {}, &chart);
    QPoint onLine;
    CBaseDoc* lined = ChartWithLine(&onLine);
    const auto lineSpots = [&onLine](QMdiSubWindow* sub, std::vector<Spot>& spots) {
        ChartSpots(sub, spots);
        spots.push_back(Spot{sub->widget(), onLine, nullptr});
    };
    Walk("chart with a line", lined, kChartLineCommands, lineSpots, tried, &chart);
    WalkDialog("Lines dialog", ChartWithLine(&onLine), {33424, "Edit Lines..."}, QStringLiteral("396"),
               kLinesDialogCommands, lineSpots);
    Walk("chart tab strips", ChartWithTabStrips(), kChartTabStripCommands, TabStripSpots, tried, &chart);
    CheckReach(chart);
    Walk("Level II", NewWindow(CMainFrame::ID_NEW_LEVEL2), kLevelIICommands);
}

// File > Print Direct of a Level II window prints it without the print dialog; with no printer
// installed the user is told that nothing was printed.
TEST_F(CommandReach, LevelIIPrintDirectOnTheFileMenuSaysWhenThereIsNoPrinter)
{
    NoPrinterInstalled noPrinter;
    ASSERT_NE(Activate(NewWindow(CMainFrame::ID_NEW_LEVEL2)), nullptr);
    QMenu* file = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && Plain(top->text()) == QLatin1String("File"))
            file = top->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    const int print = FindCommandIndex(file, 57607);
    ASSERT_GE(print, 0);
    ASSERT_LT(print + 1, file->actions().size());
    QAction* direct = file->actions()[print + 1];
    EXPECT_EQ(CommandIdOf(direct), 57608);
    EXPECT_EQ(direct->text(), QStringLiteral("Print Direct"));
    ASSERT_TRUE(direct->isEnabled());
    direct->trigger();
    Settle();
    EXPECT_EQ(noPrinter.dialogs, 0);
    EXPECT_EQ(noPrinter.Told(), NoPrinterInstalled::NoPrinterText());
}

TEST_F(CommandReach, EveryDisplayWindowsCommandsHaveItems)
{
    // The host's commands are the display document's, whatever the plug-in: each is tried
    // first in the first display window; every plug-in's own are tried first in its window.
    // The plug-in's own are on the menus it opens in its window and on its buttons.
    Tried hostCommandsTried;
    for (const DisplayPluginKind& p : kDisplayPlugins) {
        const Tried tried = Walk(p.name, DisplayWindow(p.library), DisplayCommandsAnd(p.own), {}, hostCommandsTried);
        if (hostCommandsTried.empty())
            for (const auto& [key, where] : tried)
                if (!where.startsWith(QLatin1String("context menu")) && !where.startsWith(QLatin1String("button")))
                    hostCommandsTried.emplace(key, where);
    }
    Walk("room", DisplayWindow("roombeam"), DisplayCommandsAnd(kRoomButtons), {}, hostCommandsTried);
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
