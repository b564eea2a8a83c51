#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "app/app_services.h"
#include "framework/doc_template.h"
#include "framework/file_prompt.h"
#include "framework/frame_timers.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/image_export.h"
#include "framework/command_target.h"
#include "util/message_boxes.h"
#include "dialog_controls.h"
#include "fake_market_data.h"
#include "marketdata/column_provider.h"
#include "marketdata/rank_data_service.h"
#include "sheets/column_providers.h"
#include "sheets/field_catalogue.h"
#include "sheets/grid/grid_column_plugin.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/grid/grid_drag_data.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_import_dialogs.h"
#include "sheets/sheet_view.h"
#include "sheets/sheet_view_extras.h"
#include "sheets/sheets_install.h"
#include "test_support.h"
#include "sheet_file_helpers.h"
#include "linked_window_doc.h"

using tq::test::ScopedFakeMarketData;

namespace {

QMenu* SubMenu(QMenu& menu, const QString& title)
{
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

QAction* Item(QMenu& menu, const QString& title)
{
    for (QAction* a : menu.findChildren<QAction*>())
        if (a->text() == title && a->data().isValid())
            return a;
    return nullptr;
}

bool Enabled(CSgView& view, int id)
{
    CCmdUI ui(id);
    EXPECT_TRUE(view.OnCmdMsg(id, &ui)) << id;
    return ui.IsEnabled();
}

// Two symbol rows and the focus on the empty row below them, in the symbol column.
void TwoSymbolsAndFocusBelow(CGridCtrl& g, const char* first, const char* second)
{
    const int sym = g.FindSymbolColumn();
    g.SetRowSymbol(1, first);
    g.InsertRow(second);
    g.InsertRow(std::string());
    g.MoveFocusTo(3, sym);
}

class SheetView : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSgDoc::ResetTitleCounters();
        view.resize(700, 300);
        TwoSymbolsAndFocusBelow(*view.Grid(), "IBM", "MSFT");
        GetSheetIoHooks().chooseFile = [this](QWidget*, const SheetFileRequest& r) {
            requests.push_back(r);
            return chosen;
        };
        SetImportReplaces(false);
        doc.SetModifiedFlag(false);
    }
    void TearDown() override { GetSheetIoHooks() = {}; }
    QString Write(const char* name, const QByteArray& content)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    bool Run(int id) { return view.OnCmdMsg(id, nullptr); }

    ScopedFakeMarketData fake;
    MessageBoxRecorder boxes;
    QTemporaryDir dir;
    CSgDoc doc{SheetKind::Quote};
    CSgView view{&doc};
    QString chosen;
    std::vector<SheetFileRequest> requests;
};

} // namespace

TEST_F(SheetView, EachFileImportGoesThroughItsDialogAndConfirmation)
{
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        int id;
        const char* file;
        QByteArray content;
        bool replace;
        std::vector<QMessageBox::StandardButton> answers;
        const char* extension;
        V symbols;
        const char* column;    // a column the import adds, or null
        int boxes;
    } cases[] = {
        {"text, insert", 33363, "a.txt", "AAPL\nORCL\n", false, {}, "txt", {"IBM", "MSFT", "AAPL", "ORCL"}, nullptr, 0},
        {"text, replace refused", 33363, "a.txt", "AAPL\n", true, {QMessageBox::No}, "txt", {"IBM", "MSFT"}, nullptr, 1},
        {"text, replace", 33363, "a.txt", "AAPL\n", true, {QMessageBox::Yes}, "txt", {"AAPL"}, nullptr, 1},
        {"symbol list", 32995, "l.sym", "=CSCO,Cisco\n", false, {}, "sym", {"IBM", "MSFT", "CSCO"}, "Comment", 0},
        {"alert file asks always", 33030, "a.AIF", "INTC,Last > 1\n", false, {QMessageBox::Yes}, "AIF", {"INTC"},
         "IFormula", 1},
        {"formula file not one", 32994, "f.qf", "[Other]\n", false, {QMessageBox::Yes}, "qf", {"IBM", "MSFT"},
         nullptr, 2},
        {"custom data", 33576, "c.csv", "Symbol,Target\nIBM,150\nDELL,NULL\n", false, {}, "csv",
         {"IBM", "MSFT", "DELL"}, "Target", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSgDoc d(SheetKind::Quote);
        CSgView v(&d);
        CGridCtrl& g = *v.Grid();
        g.SetRowSymbol(1, "IBM");
        g.InsertRow("MSFT");
        g.InsertRow(std::string());
        g.MoveFocusTo(3, g.FindSymbolColumn());
        d.SetModifiedFlag(false);
        SetImportReplaces(c.replace);
        chosen = Write(c.file, c.content);
        requests.clear();
        boxes.boxes.clear();
        boxes.answers.assign(c.answers.begin(), c.answers.end());
        ASSERT_TRUE(v.OnCmdMsg(c.id, nullptr));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, QStringLiteral("Import"));
        EXPECT_EQ(requests[0].extension, QString::fromLatin1(c.extension));
        EXPECT_FALSE(requests[0].save);
        EXPECT_EQ(Symbols(g), c.symbols);
        EXPECT_EQ(int(boxes.boxes.size()), c.boxes);
        if (c.column) {
            EXPECT_GE(g.FindColumnByHeading(c.column), 0);
        }
        if (c.id == 32994) {
            EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Not a supported file"));
        }
        // The sheet keeps its empty row for typing.
        EXPECT_EQ(g.GetRowSymbol(g.GetRowCount() - 1), "");
    }
    SetImportReplaces(false);
}

TEST_F(SheetView, CancelledDialogLeavesTheSheet)
{
    chosen.clear();
    for (int id : {33363, 32995, 32994, 33030, 33435, 33576, 33434, 33412}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(Run(id));
        EXPECT_EQ(Symbols(*view.Grid()), (std::vector<std::string>{"IBM", "MSFT"}));
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_FALSE(doc.IsModified());
    }
    EXPECT_EQ(requests.size(), 8u);
    EXPECT_TRUE(requests[6].save && requests[7].save);
    EXPECT_EQ(requests[7].extension, QStringLiteral("txt"));
}

int ColumnsHeaded(const CGridModel& g, const std::string& heading)
{
    int n = 0;
    for (int c = 0; c < g.GetColumnCount(); ++c)
        n += g.GetItemText(0, c) == heading ? 1 : 0;
    return n;
}

TEST_F(SheetView, ARepeatedImportFillsTheColumnItMadeBefore)
{
    const struct {
        const char* name;
        int id;
        const char* file;
        QByteArray first, second;
        const char* column;
        const char* symbol;    // of the second file
        const char* cell;      // its text in the column
    } cases[] = {
        {"alert file", 33030, "a.AIF", "INTC,Last > 1\n", "DELL,Last < 2\n", "IFormula", "DELL", "Last < 2"},
        {"symbol list", 32995, "l.sym", "=CSCO,Cisco\n", "=DELL,Dell Inc\n", "Comment", "DELL", "Dell Inc"},
        {"custom data", 33576, "c.csv", "Symbol,Target\nIBM,150\n", "Symbol,Target\nDELL,9\n", "Target", "DELL",
         "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSgDoc d(SheetKind::Quote);
        CSgView v(&d);
        CGridCtrl& g = *v.Grid();
        for (const QByteArray& content : {c.first, c.second}) {
            chosen = Write(c.file, content);
            boxes.answers = {QMessageBox::Yes};
            ASSERT_TRUE(v.OnCmdMsg(c.id, nullptr));
        }
        EXPECT_EQ(ColumnsHeaded(g, c.column), 1);
        const int row = g.FindRowBySymbol(c.symbol);
        ASSERT_GE(row, 0);
        EXPECT_EQ(g.GetItemText(row, g.FindColumnByHeading(c.column)), c.cell);
    }
}

TEST_F(SheetView, AWholeSheetFileThatDoesNotLoadLeavesTheSheet)
{
    CGridCtrl& g = *view.Grid();
    const int columns = g.GetColumnCount();
    const struct {
        const char* name;
        QByteArray content;
        const char* message;
    } rejected[] = {
        {"not a sheet", "[Something]\nFileVersion=1.01\n", "Not a supported file"},
        {"binary junk", QByteArray("\x01\x02\xff\xfe", 4), "Not a supported file"},
    };
    for (const auto& c : rejected) {
        SCOPED_TRACE(c.name);
        chosen = Write("bad.eqs", c.content);
        boxes.boxes.clear();
        boxes.answers = {QMessageBox::Yes};
        ASSERT_TRUE(Run(33435));
        ASSERT_EQ(boxes.boxes.size(), 2u);   // the confirmation, then the reason
        EXPECT_EQ(boxes.boxes.back().text, QString::fromLatin1(c.message));
        EXPECT_EQ(g.GetColumnCount(), columns);
        EXPECT_EQ(Symbols(g), (std::vector<std::string>{"IBM", "MSFT"}));
        EXPECT_FALSE(doc.IsModified());
    }
    // A file that names no file at all leaves it too.
    chosen = dir.filePath(QStringLiteral("missing/none.eqs"));
    boxes.boxes.clear();
    boxes.answers = {QMessageBox::Yes};
    ASSERT_TRUE(Run(33435));
    EXPECT_EQ(Symbols(g), (std::vector<std::string>{"IBM", "MSFT"}));
    EXPECT_FALSE(doc.IsModified());

    // A good file replaces the sheet.
    CSgDoc other(SheetKind::Quote);
    CSgView otherView(&other);
    otherView.Grid()->SetRowSymbol(1, "DELL");
    otherView.Grid()->DeleteColumn(otherView.Grid()->FindColumnByHeading("Bid"));
    const QString good = dir.filePath(QStringLiteral("good.eqs"));
    ASSERT_TRUE(other.SaveStyle(good));
    chosen = good;
    boxes.boxes.clear();
    boxes.answers = {QMessageBox::Yes};
    ASSERT_TRUE(Run(33435));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(Symbols(g), (std::vector<std::string>{"DELL"}));
    EXPECT_LT(g.FindColumnByHeading("Bid"), 0);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(SheetView, ARejectedFormulaFileLeavesTheSheetUnmodified)
{
    const QByteArray rejected[] = {"[Other]\n", "[QFormula]\nVersion=1.00\n"};
    for (const QByteArray& content : rejected) {
        SCOPED_TRACE(content.toStdString());
        chosen = Write("f.qf", content);
        boxes.boxes.clear();
        boxes.answers = {QMessageBox::Yes};
        ASSERT_TRUE(Run(32994));
        EXPECT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(Symbols(*view.Grid()), (std::vector<std::string>{"IBM", "MSFT"}));
        EXPECT_FALSE(doc.IsModified());
    }
    // One that is read marks the sheet changed.
    chosen = Write("f.qf", "[QFormula]\nVersion=1.01\nA=0\nB=0\nF=0\nS=1\nE=0\nC=0\nSym=DELL\n");
    boxes.answers = {QMessageBox::Yes};
    ASSERT_TRUE(Run(32994));
    EXPECT_EQ(Symbols(*view.Grid()), (std::vector<std::string>{"DELL"}));
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(SheetView, QuickImportRunsItsDialog)
{
    GetSheetIoHooks().runDialog = [](QDialog& dialog) {
        Control<QPlainTextEdit>(dialog, CQuickSymbolImportDlg::IDC_SYMBOLS)->setPlainText("AAPL ORCL\n\nCSCO");
        Control<QRadioButton>(dialog, CQuickSymbolImportDlg::IDC_INSERT)->setChecked(true);
        dialog.accept();
        return dialog.result();
    };
    ASSERT_TRUE(Run(32969));
    CGridCtrl& g = *view.Grid();
    EXPECT_EQ(Symbols(g), (std::vector<std::string>{"IBM", "MSFT", "AAPL", "ORCL", "CSCO"}));
    EXPECT_EQ(g.GetRowSymbol(5), "");   // the empty line gave an empty row
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(SheetView, AHeadingRowOfAnImportedListIsNeverSentAsASymbol)
{
    const struct {
        const char* name;
        int id;
        const char* file;
        QByteArray content;
        const char* heading;
    } cases[] = {
        {"symbol list", 32995, "l.sym", "=KO\nHeader line\n=DELL\n", "Header line"},
        {"text file", 33363, "l.txt", "KO\nSymbol\nDELL\n", "Symbol"},
    };
    InstallSheetDocuments();   // the auto-cycler's step reaches the cycled sheet's views
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledHub links;
        LinkedWindowDoc linked;
        links.hub.AddDocument(&linked);
        CSgDoc d(SheetKind::Quote);
        CSgView v(&d);
        v.resize(700, 300);
        v.show();
        CGridCtrl& g = *v.Grid();
        const int sym = g.FindSymbolColumn();
        TwoSymbolsAndFocusBelow(g, "MSFT", "IBM");
        chosen = Write(c.file, c.content);
        ASSERT_TRUE(v.OnCmdMsg(c.id, nullptr));
        const int ko = 3, heading = 4, dell = 5;
        ASSERT_EQ(g.GetRowSymbol(heading), c.heading);
        ASSERT_EQ(g.GetRowSymbol(dell), "DELL");

        // A click on the heading, then Return: the user's two ways to activate a row.
        QRect cell;
        ASSERT_TRUE(g.CellRect(heading, sym, &cell));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(g.GetFocusCell().row, heading);
        QTest::keyClick(&g, Qt::Key_Return);
        EXPECT_EQ(g.SelectedRowSymbolsText(), "");   // nothing to copy or drag either
        // Space from KO steps over the heading; so does the auto-cycler, around the sheet.
        g.MoveFocusTo(ko, sym);
        QTest::keyClick(&g, Qt::Key_Space);
        EXPECT_EQ(g.GetFocusCell().row, dell);
        CSgDoc::SetCycledSheet(&d);
        CFrameTimers timers(nullptr);
        for (int i = 0; i < 4; ++i)
            timers.OnTimer2();
        EXPECT_EQ(linked.heard, (std::vector<std::string>{"DELL", "MSFT", "IBM", "KO", "DELL"}));

        // A formula column added later binds no cell of the heading, nor of a total row.
        const int total = g.InsertRow(std::string(), -1, false, kRowGrandTotal);
        const int last = g.InsertFormulaColumn(-1, "Last", "Last");
        EXPECT_EQ(g.GetCell(heading, last)->m_formula, nullptr);
        EXPECT_EQ(g.GetCell(total, last)->m_formula, nullptr);
        EXPECT_NE(g.GetCell(ko, last)->m_formula, nullptr);
        // Given a symbol, the row stands for it.
        g.SetRowSymbol(heading, "AAPL");
        g.MoveFocusTo(heading, sym);
        QTest::keyClick(&g, Qt::Key_Return);
        EXPECT_EQ(linked.heard.back(), "AAPL");
        links.hub.RemoveDocument(&linked);
    }
}

TEST_F(SheetView, ExportsWriteWhatTheImportsReadBack)
{
    chosen = dir.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(Run(33412));
    QFile symbols(chosen);
    ASSERT_TRUE(symbols.open(QIODevice::ReadOnly));
    EXPECT_EQ(symbols.readAll(), QByteArray("IBM\nMSFT\n\n"));

    // The whole sheet, columns included, comes back from its export.
    CGridCtrl& g = *view.Grid();
    const int columns = g.GetColumnCount();
    chosen = dir.filePath(QStringLiteral("sheet.eqs"));
    ASSERT_TRUE(Run(33434));
    g.DeleteColumn(g.FindColumnByHeading("Bid"));
    g.DeleteRow(1);
    boxes.answers = {QMessageBox::Yes};
    ASSERT_TRUE(Run(33435));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(view.Grid()->GetColumnCount(), columns);
    EXPECT_GE(view.Grid()->FindColumnByHeading("Bid"), 0);
    EXPECT_EQ(Symbols(*view.Grid()), (std::vector<std::string>{"IBM", "MSFT"}));
}

TEST_F(SheetView, ImportCommandsFollowTheSheetKind)
{
    const struct {
        SheetKind kind;
        bool rowImports;    // text, sym, formula, alert, quick
        bool sheetImports;  // entire sheet both ways, custom data
    } cases[] = {{SheetKind::Quote, true, true}, {SheetKind::HotList, false, false},
                 {SheetKind::Scanner, false, true}};
    for (const auto& c : cases) {
        CSgDoc d(c.kind);
        CSgView v(&d);
        for (int id : {33363, 32995, 32994, 33030, 32969})
            EXPECT_EQ(Enabled(v, id), c.rowImports) << id;
        for (int id : {33435, 33434, 33576})
            EXPECT_EQ(Enabled(v, id), c.sheetImports) << id;
    }
    // Insert and Replace are one process-wide choice, kept in the profile.
    ASSERT_TRUE(Run(33448));
    EXPECT_TRUE(ImportReplaces());
    CCmdUI replace(33448);
    view.OnCmdMsg(33448, &replace);
    EXPECT_TRUE(replace.IsChecked());
    ASSERT_TRUE(Run(33449));
    EXPECT_FALSE(ImportReplaces());
}

TEST_F(SheetView, SheetMenuReachesImportsExportsAndImages)
{
    QRect cell;
    ASSERT_TRUE(view.Grid()->CellRect(1, 2, &cell));
    std::unique_ptr<QMenu> menu(view.BuildContextMenu(cell.center()));
    QMenu* import = SubMenu(*menu, QStringLiteral("&Import"));
    QMenu* exportMenu = SubMenu(*menu, QStringLiteral("Export"));
    ASSERT_TRUE(import && exportMenu);
    for (const char* text : {"&Text File", "VEderoz SYM file", "QFormula file...", "Alert File...",
                             "Entire Quote Sheet...", "Custom Data...", "&Quick Import...", "Hot List...",
                             "Option Chain...", "Symbol Set..."})
        EXPECT_NE(Item(*import, QString::fromLatin1(text)), nullptr) << text;
    EXPECT_NE(Item(*exportMenu, QStringLiteral("Symbols...")), nullptr);
    EXPECT_NE(Item(*menu, QStringLiteral("&Export as Image..")), nullptr);
    EXPECT_NE(Item(*menu, QStringLiteral("Publish to Web as Image...")), nullptr);
}

namespace {

// The texts of a menu's own items in order, a separator as "-".
QStringList Texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Every command item of a menu and its submenus: command id and whether it is enabled.
std::map<int, bool> CommandStates(const QMenu& menu)
{
    std::map<int, bool> states;
    for (const QAction* a : menu.findChildren<QAction*>())
        if (a->data().isValid() && a->data().toInt())
            states[a->data().toInt()] = a->isEnabled();
    return states;
}

// A right click at a point of the grid (or on a cell) and the item at the end of `path` chosen by
// the keyboard, as a user does; false when an item of the path is not on the menu or is greyed.
bool ChooseFromMenuAt(CGridCtrl& g, const QPoint& at, const QStringList& path)
{
    bool chosen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!top)
            return;
        poll.stop();
        QMenu* menu = top;
        for (int i = 0; i < path.size() && menu; ++i) {
            QAction* found = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == path[i] && a->isEnabled())
                    found = a;
            if (!found)
                break;
            menu->setActiveAction(found);
            if (i + 1 == path.size()) {
                chosen = true;
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
            QTest::keyClick(menu, Qt::Key_Right);
            menu = found->menu();
            if (!menu || !tq::test::waitFor([menu] { return menu->isVisible(); }))
                break;
        }
        top->close();
    });
    poll.start();
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, at);   // the press chooses the cell
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, g.viewport()->mapToGlobal(at));
    QApplication::sendEvent(g.viewport(), &event);
    return chosen;
}

bool ChooseFromCellMenu(CGridCtrl& g, int row, int column, const QStringList& path)
{
    QRect rect;
    return g.CellRect(row, column, &rect) && ChooseFromMenuAt(g, rect.center(), path);
}

// The rows' own commands: the whole menu of a row's leftmost shown cell, and the start of the
// whole-sheet menu of its other cells.
const QStringList kRowsMenu = {
    "Insert Empty Row\tInsert", "Delete Row\tDelete", "Clear Row", "Delete All Rows", "-",
    "Insert &SubTotal Row", "Insert &Grand Total Row", "-", "&Positions...", "&Targets...", "-",
    "Hide Row(s)", "Unhide Row(s)",
};

} // namespace

// Wide columns in a narrow window, scrolled so that the Ask column stands at the left edge.
void ScrollPastTheSymbols(CGridCtrl& g)
{
    for (int c = g.FirstDataColumn(); c < g.GetColumnCount(); ++c)
        g.SetColumnWidth(c, 300);
    g.ComputeScrollBars();
    g.horizontalScrollBar()->setValue(g.GetColumnWidth(g.FindSymbolColumn()));
    ASSERT_EQ(g.TopLeftScrollCell().col, g.FindColumnByHeading("Ask"));
}

TEST_F(SheetView, ARowsLeftmostShownCellOpensTheRowsMenuAndItsOtherCellsTheWholeSheetMenu)
{
    const struct {
        const char* where;
        std::function<void(CGridCtrl&)> arrange;
        const char* heading;   // of the column clicked
        bool rowsMenu;
    } cases[] = {
        {"the Symbol cell", [](CGridCtrl&) {}, "Symbol", true},
        {"a Bid cell", [](CGridCtrl&) {}, "Bid", false},
        {"an Ask cell", [](CGridCtrl&) {}, "Ask", false},
        {"the Symbol cell of an anchored Symbol column",
         [](CGridCtrl& g) { g.ToggleColumnFrozen(g.FindSymbolColumn()); }, "Symbol", true},
        {"the Symbol cell right of a hidden column",
         [](CGridCtrl& g) {
             g.MoveColumn(g.FindSymbolColumn(), g.FindColumnByHeading("Ask"));
             g.SetColumnWidth(g.FindColumnByHeading("Ask"), 0);
         },
         "Symbol", true},
        {"the Ask cell left of the Symbol column",
         [](CGridCtrl& g) { g.MoveColumn(g.FindSymbolColumn(), g.FindColumnByHeading("Ask")); }, "Ask", true},
        {"the Symbol cell right of the Ask column",
         [](CGridCtrl& g) { g.MoveColumn(g.FindSymbolColumn(), g.FindColumnByHeading("Ask")); }, "Symbol", false},
        {"the Ask cell at the left edge of a sheet scrolled past its Symbol column", ScrollPastTheSymbols, "Ask",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        CSgDoc d(SheetKind::Quote);
        CSgView v(&d);
        v.resize(700, 300);
        CGridCtrl& g = *v.Grid();
        TwoSymbolsAndFocusBelow(g, "IBM", "MSFT");
        c.arrange(g);
        const int ibm = g.FindRowBySymbol("IBM");
        QRect cell;
        ASSERT_TRUE(g.CellRect(ibm, g.FindColumnByHeading(c.heading), &cell));
        std::unique_ptr<QMenu> menu(v.BuildContextMenu(cell.center()));
        ASSERT_NE(menu, nullptr);
        const QStringList texts = Texts(*menu);
        if (c.rowsMenu) {
            EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(), kRowsMenu.join(QLatin1Char('|')).toStdString());
            continue;
        }
        // The whole-sheet menu starts with the rows' commands and goes on to the sheet's own.
        EXPECT_EQ(texts.mid(0, kRowsMenu.size()).join(QLatin1Char('|')).toStdString(),
                  kRowsMenu.join(QLatin1Char('|')).toStdString());
        for (const char* item : {"Lock Row Height", "Title Bar", "Easy Alerts...", "Quote Sheet Preferences...",
                                 "Styles", "&Import", "Export", "&Export as Image..", "&Print...\tCtrl+P"})
            EXPECT_TRUE(texts.contains(QString::fromLatin1(item))) << item;
    }
}

TEST_F(SheetView, ACommandOnBothRowMenusIsGreyedAlikeAndRunsFromARightClick)
{
    CGridCtrl& g = *view.Grid();
    view.show();
    const int sym = g.FindSymbolColumn(), bid = g.FindColumnByHeading("Bid");
    const int msft = g.FindRowBySymbol("MSFT");
    for (const auto& [kind, focusRow] : {std::pair{SheetKind::Quote, msft}, std::pair{SheetKind::HotList, 1}}) {
        SCOPED_TRACE(kind == SheetKind::Quote ? "quote sheet" : "hot list");
        CSgDoc d(kind);
        CSgView v(&d);
        v.resize(700, 300);
        CGridCtrl& grid = kind == SheetKind::Quote ? g : *v.Grid();
        CSgView& on = kind == SheetKind::Quote ? view : v;
        grid.MoveFocusTo(focusRow, grid.FirstDataColumn());
        QRect symbolCell, otherCell;
        ASSERT_TRUE(grid.CellRect(focusRow, grid.FindSymbolColumn(), &symbolCell));
        ASSERT_TRUE(grid.CellRect(focusRow, grid.GetColumnCount() - 1, &otherCell));
        std::unique_ptr<QMenu> rows(on.BuildContextMenu(symbolCell.center()));
        std::unique_ptr<QMenu> whole(on.BuildContextMenu(otherCell.center()));
        const std::map<int, bool> rowStates = CommandStates(*rows), wholeStates = CommandStates(*whole);
        ASSERT_FALSE(rowStates.empty());
        for (const auto& [id, enabled] : rowStates) {
            ASSERT_TRUE(wholeStates.count(id)) << id;
            EXPECT_EQ(wholeStates.at(id), enabled) << id;
        }
    }
    // The user's own path: a right click on MSFT's symbol and Delete Row takes the row away;
    // one on IBM's Bid cell reaches the sheet's commands.
    ASSERT_TRUE(ChooseFromCellMenu(g, msft, sym, {QStringLiteral("Delete Row\tDelete")}));
    EXPECT_EQ(Symbols(g), (std::vector<std::string>{"IBM"}));
    EXPECT_FALSE(ChooseFromCellMenu(g, g.FindRowBySymbol("IBM"), sym, {QStringLiteral("Title Bar")}));
    EXPECT_FALSE(doc.IsTitleHidden());
    ASSERT_TRUE(ChooseFromCellMenu(g, g.FindRowBySymbol("IBM"), bid, {QStringLiteral("Title Bar")}));
    EXPECT_TRUE(doc.IsTitleHidden());
}

// Every kind of sheet writes its symbols out, a hot list's and a scanner's too: the item on the
// whole-sheet menu is offered and what it writes is the rows' symbols.
TEST_F(SheetView, ExportSymbolsWritesTheRowsOfEverySheetKind)
{
    for (const auto& [kind, name] : {std::pair{SheetKind::Quote, "quote sheet"}, std::pair{SheetKind::HotList, "hot list"},
                                     std::pair{SheetKind::Scanner, "scanner"}}) {
        SCOPED_TRACE(name);
        CSgDoc d(kind);
        CSgView v(&d);
        v.resize(700, 300);
        v.show();
        CGridCtrl& g = *v.Grid();
        TwoSymbolsAndFocusBelow(g, "IBM", "MSFT");
        EXPECT_TRUE(Enabled(v, 33412));
        // The whole-sheet menu: a cell right of the symbols, else the space right of them.
        const int last = g.GetColumnCount() - 1;
        QRect cell;
        ASSERT_TRUE(g.CellRect(1, last, &cell));
        const QPoint at = last == g.FindSymbolColumn() ? QPoint(cell.right() + 10, cell.center().y()) : cell.center();
        chosen = dir.filePath(QStringLiteral("symbols-%1.txt").arg(int(kind)));
        ASSERT_TRUE(ChooseFromMenuAt(g, at, {QStringLiteral("Export"), QStringLiteral("Symbols...")}));
        QFile written(chosen);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), QByteArray("IBM\nMSFT\n\n"));
    }
}

// --- provider catalogues, column plug-ins and their help -----------------------------------

namespace {

const QString kPlugin = QStringLiteral(TQ_TEST_COLUMN_PLUGIN);

struct TestProviders {
    CColumnProvider sheets{"Ratings", 1};
    CColumnProvider hotLists{"Scans", 4};
    TestProviders()
    {
        sheets.AddColumn(0, 0, 0, 0, "", "Scores", 1, "rtScore", "rtScore", "Rating Score", "Score");
        sheets.AddColumn(0, 1, 0, 0, "", "Scores", 2, "rtGrade", "rtGrade", "Rating Grade", "Grade");
        sheets.AddColumn(0, 0, 2, 0, "nn", "Scores", 3, "rtAvg", "rtAvg(a,b)", "Average", "Avg");   // a function
        sheets.AddColumn(0, 0, 0, 0x10000000, "", "Scores", 4, "rtHidden", "rtHidden", "Hidden", "H");
        sheets.AddColumn(0, 0, 0, 0, "", "Analysts", 5, "rtCount", "rtCount", "Analyst Count", "Count");
        sheets.AddColumn(0, 0, 0, 0, "", "", 6, "rtRank", "rtRank", "Rank", "Rank");   // no category
        hotLists.AddColumn(0, 0, 0, 0, "", "Hits", 1, "scHits", "scHits", "Scan Hits", "Hits");
        ProviderArray().push_back(&sheets);
        ProviderArray().push_back(&hotLists);
    }
    ~TestProviders()
    {
        std::erase(ProviderArray(), &sheets);
        std::erase(ProviderArray(), &hotLists);
    }
};

int g_propertiesAnswer = 1;
TqBool ChangeColumnSettings(void* column, void*)
{
    // The test plug-in keeps its settings text after two counters.
    std::snprintf(static_cast<char*>(column) + 2 * sizeof(int), 64, "%s", "edited");
    return g_propertiesAnswer;
}

class HeaderMenu : public SheetView {
protected:
    void SetUp() override
    {
        SheetView::SetUp();
        GridPluginServices ps;
        ps.load = LoadGridColumnPluginLibrary;
        // Two registered plug-ins; the second has left the registry since the menu was built.
        // The first is registered under the test library's own GUID, which a written sheet names.
        static const QUuid kTest(QStringLiteral("{1a2b3c4d-5e6f-7081-92a3-b4c5d6e7f809}"));
        static const QUuid kGone = QUuid::createUuid();
        ps.enabledPlugins = [] {
            return std::vector<GridPluginListing>{{kTest, QStringLiteral("Test column")},
                                                  {kGone, QStringLiteral("Gone column")}};
        };
        ps.pathForGuid = [](const QUuid& guid) { return guid == kTest ? kPlugin : QString(); };
        SetGridPluginServices(ps);
    }
    void TearDown() override
    {
        SetGridPluginServices({});
        SheetView::TearDown();
    }
    std::unique_ptr<QMenu> OpenHeaderMenu(CSgView& v, int column)
    {
        QRect head;
        EXPECT_TRUE(v.Grid()->CellRect(0, column, &head));
        return std::unique_ptr<QMenu>(v.BuildContextMenu(head.center()));
    }
    TestProviders providers;
};

} // namespace

TEST_F(HeaderMenu, ListsProviderCataloguesByUsageAndInsertsTheirFields)
{
    std::unique_ptr<QMenu> menu = OpenHeaderMenu(view, 1);
    QMenu* ratings = SubMenu(*menu, QStringLiteral("Ratings"));
    ASSERT_NE(ratings, nullptr);
    EXPECT_EQ(SubMenu(*menu, QStringLiteral("Scans")), nullptr);   // hot lists only
    QMenu* scores = SubMenu(*ratings, QStringLiteral("Scores"));
    ASSERT_TRUE(scores && SubMenu(*ratings, QStringLiteral("Analysts")));
    QStringList titles;
    for (QAction* a : scores->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Rating Score", "Rating Grade"}));   // no functions, no hidden fields
    // A provider with categories lists its fields by category only: a field of none is in no
    // pop-up, not even one without a name.
    EXPECT_EQ(Item(*menu, QStringLiteral("Rank")), nullptr);
    EXPECT_EQ(SubMenu(*ratings, QString()), nullptr);
    // Numbered on from the built-in fields, inside their range.
    const int score = Item(*scores, QStringLiteral("Rating Score"))->data().toInt();
    EXPECT_GT(score, kFirstFieldCommand);
    EXPECT_LE(score, kLastFieldCommand);

    const struct {
        const char* title;
        const char* expression;
        const char* heading;   // the field's short title
        int align;
    } cases[] = {{"Rating Score", "rtScore", "Score", 1}, {"Rating Grade", "rtGrade", "Grade", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        menu = OpenHeaderMenu(view, 1);
        const int id = Item(*menu, QString::fromLatin1(c.title))->data().toInt();
        ASSERT_TRUE(Enabled(view, id));
        ASSERT_TRUE(Run(id));
        const CGridColumn* col = view.Grid()->GetColumnRecord(1);
        EXPECT_EQ(col->m_expression, c.expression);
        EXPECT_EQ(view.Grid()->GetItemText(0, 1), c.heading);
        EXPECT_EQ(col->m_align, c.align);
        EXPECT_EQ(col->m_numberFormat, 7);
    }

    CSgDoc hot(SheetKind::HotList);
    CSgView hotView(&hot);
    hotView.resize(700, 300);
    menu = OpenHeaderMenu(hotView, 1);
    EXPECT_NE(SubMenu(*menu, QStringLiteral("Scans")), nullptr);
    EXPECT_EQ(SubMenu(*menu, QStringLiteral("Ratings")), nullptr);
    menu.reset();   // the hot list's view owns it too
}

namespace {
std::string MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu ? menu->actions() : QList<QAction*>())
        texts << a->text();
    return texts.join(QLatin1Char('|')).toStdString();
}
} // namespace

// The data service's catalogue in a heading's menu: its listed categories in the service's order,
// a record whose flags keep it out of menus nowhere, and an inserted series headed by its short
// label (its display title where it has none).
TEST_F(HeaderMenu, TheDataServicesCatalogueKeepsItsOrderAndHeadsColumnsByTheirLabels)
{
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    ProviderArray().push_back(&service);
    const std::string order = "Issues|Options|Short Interest|Group Ranks|Group Indicators|Sector Ranks|"
                              "Sector Indicators|Ford Data|Other Options";
    std::unique_ptr<QMenu> menu = OpenHeaderMenu(view, 1);
    QMenu* tolvane = SubMenu(*menu, QStringLiteral("Tolvane"));
    ASSERT_NE(tolvane, nullptr);
    EXPECT_EQ(MenuTexts(tolvane), order);   // the sector/industry choice is the chart's alone
    EXPECT_EQ(MenuTexts(SubMenu(*tolvane, QStringLiteral("Options"))),
              "Tolvane Options Rank (D)|Tolvane Option Composite (D)|"
              "Put/Call Ratio 10-Day Average (D)|Call/Put Ratio 10-Day Average (D)|"
              "Put/Call Tolvane Ratio 10-Day Average (D)|Call/Put Tolvane Ratio 10-Day Average (D)|"
              "Put Open Interest 10-Day Average (D)|Call Open Interest 10-Day Average (D)|"
              "Put/Call Flow Ratio 10-Day Average (D)");

    const struct {
        const char* category;
        const char* item;
        const char* expression;
        const char* heading;
    } cases[] = {
        {"Options", "Tolvane Options Rank (D)", "t7vTolvaneOptionsRank", "T7V Options Rank"},
        {"Options", "Put/Call Ratio 10-Day Average (D)", "t7vPutCallRatio10Day", "P/C (10)"},
        {"Other Options", "Composite Option Open Interest Flow (D)", "t7vCompOptionOIF", "CompOption OI Flow"},
        {"Issues", "TechRank (D)", "t7vIssuesTechRank", "TechRank (D)"},
        {"Group Ranks", "Rank (D)", "t7vGroupIssueRank", "Rank (D)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        menu = OpenHeaderMenu(view, 1);
        QMenu* category = SubMenu(*SubMenu(*menu, QStringLiteral("Tolvane")), QString::fromLatin1(c.category));
        ASSERT_NE(category, nullptr);
        QAction* item = Item(*category, QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);
        const int id = item->data().toInt();
        ASSERT_TRUE(Enabled(view, id));
        ASSERT_TRUE(Run(id));
        const CGridColumn* col = view.Grid()->GetColumnRecord(1);
        EXPECT_EQ(col->m_expression, c.expression);
        EXPECT_EQ(view.Grid()->GetItemText(0, 1), c.heading);
        EXPECT_EQ(col->m_align, 1);
    }

    CSgDoc hot(SheetKind::HotList);
    CSgView hotView(&hot);
    hotView.resize(700, 300);
    menu = OpenHeaderMenu(hotView, 1);
    EXPECT_EQ(MenuTexts(SubMenu(*menu, QStringLiteral("Tolvane"))), order);
    menu.reset();
    std::erase(ProviderArray(), &service);
}

// Every provider's pop-up in a quote sheet's and a hot list's heading menu lists its categories as
// the provider orders them.
TEST_F(HeaderMenu, EveryProvidersCategoriesStandInItsOwnOrder)
{
    // The program's own providers beside the test's: the two built in and the data service.
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    const std::unique_ptr<CColumnProvider> position(CreatePositionColumnProvider());
    const std::unique_ptr<CColumnProvider> hotList(CreateHotListColumnProvider());
    for (CColumnProvider* provider : {position.get(), hotList.get(), static_cast<CColumnProvider*>(&service)})
        ProviderArray().push_back(provider);
    CSgDoc hot(SheetKind::HotList);
    CSgView hotView(&hot);
    hotView.resize(700, 300);
    for (auto [v, mask] : {std::pair<CSgView*, unsigned>{&view, 1u}, {&hotView, 4u}}) {
        std::unique_ptr<QMenu> menu = OpenHeaderMenu(*v, 1);
        for (CColumnProvider* provider : ProviderArray()) {
            SCOPED_TRACE(provider->GetName() + " " + std::to_string(mask));
            QMenu* popup = SubMenu(*menu, QString::fromStdString(provider->GetName()));
            ASSERT_EQ(popup != nullptr, (provider->UsageMask() & mask) != 0);
            if (!popup)
                continue;
            QStringList shown, expected;
            for (QAction* a : popup->actions())
                if (a->menu())
                    shown << a->text();
            for (const std::string& category : ProviderMenuCategories(*provider))
                expected << QString::fromStdString(category);
            EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
        }
    }
    for (CColumnProvider* provider : {position.get(), hotList.get(), static_cast<CColumnProvider*>(&service)})
        std::erase(ProviderArray(), provider);
}

// The heading's menu shows Market Guide beside Fields, between Fields and the catalogues.
TEST_F(HeaderMenu, MarketGuideStandsBesideFields)
{
    std::unique_ptr<QMenu> menu = OpenHeaderMenu(view, 1);
    QStringList popups;
    for (QAction* a : menu->actions())
        if (a->menu())
            popups << a->text();
    const qsizetype fields = popups.indexOf(QStringLiteral("Fields"));
    ASSERT_GE(fields, 0);
    ASSERT_LT(fields + 1, popups.size());
    EXPECT_EQ(popups[fields + 1], QStringLiteral("Market Guide"));
    EXPECT_EQ(popups.last(), QStringLiteral("Plugins"));
    EXPECT_EQ(SubMenu(*SubMenu(*menu, QStringLiteral("Fields")), QStringLiteral("Market Guide")), nullptr);
}

TEST_F(HeaderMenu, PluginItemsInsertTheirColumnAndOfferItsHelpAndProperties)
{
    std::unique_ptr<QMenu> menu = OpenHeaderMenu(view, 2);
    QMenu* plugins = SubMenu(*menu, QStringLiteral("Plugins"));
    ASSERT_NE(plugins, nullptr);
    ASSERT_EQ(plugins->actions().size(), 2);
    EXPECT_EQ(plugins->actions()[0]->text(), QStringLiteral("Test column"));
    EXPECT_EQ(plugins->actions()[0]->data().toInt(), 9200);

    CGridCtrl& g = *view.Grid();
    const int columns = g.GetColumnCount();
    ASSERT_TRUE(Run(9201));   // gone from the registry: nothing happens
    EXPECT_EQ(g.GetColumnCount(), columns);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.HasPluginHelp(), 0);

    ASSERT_TRUE(Run(9200));
    ASSERT_EQ(g.GetColumnCount(), columns + 1);
    EXPECT_EQ(g.GetColumnRecord(2)->m_kind, kColPlugin);
    EXPECT_EQ(g.GetItemText(0, 2), "Test ");
    EXPECT_TRUE(doc.IsModified());
    while (g.ProcessRequestQueue(100)) {
    }
    EXPECT_EQ(g.GetCellLook(1, 2).text, "IBM#1");

    // Its help page is offered by the sheet's help menu.
    CGridColumn* col = g.GetColumnRecord(2);
    col->m_plugin->m_registryHelpUrl = QStringLiteral("https://help.example/test");
    EXPECT_EQ(doc.HasPluginHelp(), 1);
    const auto help = CollectPluginHelp({&g});
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].first, QStringLiteral("Test "));
    EXPECT_EQ(help[0].second, QStringLiteral("https://help.example/test"));

    // Column Properties of the plug-in column: the plug-in's own page; on a change the heading is
    // read again and the cells are made anew.
    col->m_plugin->QSPColumnProperties = &ChangeColumnSettings;
    view.SetContextCell(0, 2);
    doc.SetModifiedFlag(false);
    g_propertiesAnswer = 0;
    ASSERT_TRUE(Enabled(view, CSgView::ID_COLUMN_PROPERTIES));
    ASSERT_TRUE(Run(CSgView::ID_COLUMN_PROPERTIES));
    EXPECT_EQ(g.GetItemText(0, 2), "Test ");
    EXPECT_FALSE(doc.IsModified());
    g_propertiesAnswer = 1;
    ASSERT_TRUE(Run(CSgView::ID_COLUMN_PROPERTIES));
    EXPECT_EQ(g.GetItemText(0, 2), "Test edited");
    EXPECT_TRUE(doc.IsModified());
    const std::string remade = g.GetCellLook(1, 2).text;
    EXPECT_NE(remade, "IBM#1");   // the plug-in made the cell again
    EXPECT_EQ(remade.rfind("IBM#", 0), 0u);
}

// --- save dialogs ------------------------------------------------------------------------

// A name typed without an extension gets its type's after the dialog: each save dialog asks
// whether to replace the file of the name it writes, and writes nothing over it unless told Yes.
TEST_F(SheetView, EachSaveDialogAsksAboutTheFileItWrites)
{
    GetSheetIoHooks() = {};   // the sheet's own file dialog
    const CDocTemplate quoteSheets(DocTemplateInfoOf(DocKind::QuoteSheet));
    const QString styleExtension = QString::fromLatin1(quoteSheets.Info().extension);
    const struct {
        const char* dialog;
        const char* typed;
        QString written;
        std::function<void()> save;
    } cases[] = {
        {"Export Workspace as Image", "pic", "pic.jpg",
         [&] { ExportWindowImage(&view, QStringLiteral("Export Workspace"), false, true); }},
        {"Save Style", "style", "style" + styleExtension,
         [&] {
             QString path;
             if (DoPromptFileName(path, QStringLiteral("Save As"), false, &quoteSheets))
                 doc.SaveStyle(path);
         }},
        {"Export Sheet", "list", "list.eqs", [&] { Run(33434); }},
        // "All Files" names no type: dots of the name's own get the type's extension.
        {"Save Style", "style.2026", "style.2026" + styleExtension,
         [&] {
             QString path;
             if (DoPromptFileName(path, QStringLiteral("Save As"), false, &quoteSheets))
                 doc.SaveStyle(path);
         }},
        {"Export Sheet", "list.2026", "list.2026.eqs", [&] { Run(33434); }},
    };
    ASSERT_TRUE(styleExtension.startsWith(QLatin1Char('.'))) << styleExtension.toStdString();
    for (const auto& c : cases)
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.dialog) + (replace ? ", replaced" : ", kept"));
            const QString path = dir.filePath(c.written);
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old");
            old.close();
            boxes.boxes.clear();
            boxes.answers = {replace ? QMessageBox::Yes : QMessageBox::No};
            const QString typed = QString::fromLatin1(c.typed);
            // "No" to replacing returns to the file dialog, which is then cancelled.
            int shown = 0;
            std::function<void()> answer = [&] {
                auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!files)
                    return;   // the name was taken: no dialog asks again
                if (++shown > 1) {
                    files->reject();
                    return;
                }
                files->setDirectory(dir.path());
                files->selectFile(typed);
                QTimer::singleShot(0, answer);
                static_cast<QDialog*>(files)->accept();   // the file dialog's, as its Save button
            };
            QTimer::singleShot(0, answer);
            c.save();
            QCoreApplication::processEvents();   // the answer waiting for a dialog that did not come
            EXPECT_EQ(shown, replace ? 1 : 2);
            EXPECT_EQ(boxes.boxes.size(), 1u) << "no question before the file was replaced";
            if (boxes.boxes.size() == 1) {
                EXPECT_EQ(boxes.boxes[0].text, QFileInfo(path).fileName() + " already exists.\nDo you want to replace it?")
                    << boxes.boxes[0].text.toStdString();
            }
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll() != "old", replace);
            old.close();
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(typed))) << "written under the name typed";
        }
}

// Export Sheet under a name that names no file (dots alone, a bare extension, a folder) writes
// nothing: ".eqs" once was written.
TEST_F(SheetView, ExportSheetWritesNothingUnderANameThatNamesNoFile)
{
    for (const QString& typed : {dir.filePath("."), dir.filePath(".."), dir.filePath(".eqs"), dir.path() + "/"}) {
        chosen = typed;
        Run(33434);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join('|').toStdString(), "")
            << typed.toStdString();
    }
}

// --- columns that arrive in or leave the anchored area ------------------------------------

namespace {

// A column is anchored when it lies in the fixed area after the row-number column.
bool Anchored(const CGridModel& g, int c) { return g.IsAnchoredColumn(c); }

// What the user sees of a sheet: per column its heading, anchor, kind and format, then per row
// every cell's text and colours as drawn.
std::vector<std::string> ShownColumnsAndCells(CGridCtrl& g)
{
    while (g.ProcessRequestQueue(100)) {
    }
    std::vector<std::string> seen;
    seen.push_back("fixed " + std::to_string(g.GetFixedColumnCount()) + " first data " +
                   std::to_string(g.FirstDataColumn()));
    for (int c = g.FirstDataColumn(); c < g.GetColumnCount(); ++c) {
        const CGridColumn& col = *g.GetColumnRecord(c);
        seen.push_back(g.GetItemText(0, c) + (Anchored(g, c) ? " anchored" : "") + " kind " +
                       std::to_string(col.m_kind) + " format " + std::to_string(col.m_numberFormat) + "/" +
                       std::to_string(col.m_decimals) + " align " + std::to_string(col.m_align) + " rules " +
                       std::to_string(col.m_colorRules ? int(col.m_colorRules->m_rules.size()) : -1));
    }
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
        std::string row = "row " + g.GetRowSymbol(r) + ":";
        for (int c = g.FirstDataColumn(); c < g.GetColumnCount(); ++c) {
            const GridCellLook look = g.GetCellLook(r, c);
            row += " [" + look.text;
            // The focus and the selection are drawn over the cell's own colours.
            if (!(g.GetItemState(r, c) & (kCellFocused | kCellSelected)))
                row += " " + std::to_string(look.fg) + "/" + std::to_string(look.bg);
            row += "]";
        }
        seen.push_back(row);
    }
    return seen;
}

// Holds every grid's one-second pass while alive. A pass flashes the cells whose values changed
// since the last one, for 3 s of real time: what a sheet shows then depends on how long the test
// took. Held, it depends on the values alone.
class GridPassesHeld {
public:
    GridPassesHeld() : m_saved(GetGridServices())
    {
        GridServices held = m_saved;
        held.refreshHeld = [] { return true; };
        SetGridServices(held);
    }
    ~GridPassesHeld() { SetGridServices(m_saved); }
    GridPassesHeld(const GridPassesHeld&) = delete;
    GridPassesHeld& operator=(const GridPassesHeld&) = delete;

private:
    GridServices m_saved;
};

// The data column with that heading (an empty heading is no row-number column).
int DataColumnHeaded(const CGridModel& g, const std::string& heading)
{
    for (int c = g.FirstDataColumn(); c < g.GetColumnCount(); ++c)
        if (g.GetItemText(0, c) == heading)
            return c;
    return -1;
}

// Each cell text of the IBM row by heading.
std::map<std::string, std::string> IbmTexts(CGridCtrl& g)
{
    while (g.ProcessRequestQueue(100)) {
    }
    std::map<std::string, std::string> texts;
    const int r = g.FindRowBySymbol("IBM");
    for (int c = g.FirstDataColumn(); c < g.GetColumnCount(); ++c)
        texts[g.GetItemText(0, c)] = g.GetCellLook(r, c).text;
    return texts;
}

} // namespace

TEST_F(HeaderMenu, AColumnThatLandsAmongTheAnchoredIsAnchoredAndKeepsEverything)
{
    for (const char* s : {"IBM", "MSFT"})
        for (const auto& [field, value] : {std::pair{3, 50.0}, {6, 49.5}, {7, 50.5}, {35, 1.25}, {36, 2.5}, {1, 51.0}, {4, 48.75}})
            fake.md.SetQuote(s, field, std::string(s) == "MSFT" && field >= 35 ? -value : value);

    // The column heading "Last" is the second anchored column; each way in acts on it.
    using Act = std::function<void(CSgView&, int last)>;
    const auto runOn = [](CSgView& v, int column, int id) {
        v.SetContextCell(0, column);
        ASSERT_TRUE(v.OnCmdMsg(id, nullptr)) << id;
    };
    const auto fieldItem = [this](CSgView& v, int column, const char* title) {
        std::unique_ptr<QMenu> menu = OpenHeaderMenu(v, column);
        QAction* item = Item(*menu, QString::fromLatin1(title));
        EXPECT_NE(item, nullptr) << title;
        return item ? item->data().toInt() : 0;
    };
    const struct {
        const char* way;
        Act act;
        const char* arrived;   // the heading of the column that moved or came
        bool anchored;         // where it landed
        int anchoredCount;
    } cases[] = {
        {"Insert Empty Column", [&](CSgView& v, int last) { runOn(v, last, CSgView::ID_INSERT_EMPTY_COLUMN); }, "", true, 3},
        {"field", [&](CSgView& v, int last) { runOn(v, last, fieldItem(v, last, "High")); }, "High", true, 3},
        {"formula column",
         [&](CSgView& v, int last) {
             QTimer::singleShot(0, [] {
                 auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                 ASSERT_NE(dialog, nullptr);
                 dialog->findChild<QComboBox*>(QStringLiteral("1005"))->setEditText(QStringLiteral("Twice"));
                 dialog->findChild<QPlainTextEdit*>(QStringLiteral("1004"))->setPlainText(QStringLiteral("Last * 2"));
                 dialog->findChild<QAbstractButton*>(QStringLiteral("1"))->click();
             });
             runOn(v, last, CSgView::ID_INSERT_FORMULA_COLUMN);
         },
         "Twice", true, 3},
        {"plug-in column",
         [&](CSgView& v, int last) {
             fieldItem(v, last, "High");   // the menu numbers the plug-in items
             runOn(v, last, 9200);
         },
         "Test ", true, 3},
        {"column from another sheet",
         [&](CSgView& v, int last) {
             CSgDoc otherDoc{SheetKind::Quote};
             CSgView other{&otherDoc};
             CGridCtrl& o = *other.Grid();
             o.SetRowSymbol(1, "IBM");
             const int prev = o.InsertFormulaColumn(-1, "Prev", "Yest", 1, 1, 3);
             o.SetColumnColourRules(prev, CSgDoc::DefaultNetRules());
             QMimeData data;
             data.setData(kGridColumnMimeType, BuildColumnRecord(o, prev));
             QRect head;
             ASSERT_TRUE(v.Grid()->CellRect(0, last, &head));
             ASSERT_EQ(v.Grid()->DropEffect(&data, head.center(), false), Qt::MoveAction);
             ASSERT_TRUE(v.Grid()->DropData(&data, head.center(), false));
         },
         "Prev", true, 3},
        // A heading dragged within the sheet is moved to the heading it is dropped on.
        {"drag in", [&](CSgView& v, int last) { v.Grid()->MoveColumn(last, v.Grid()->FindColumnByHeading("Bid")); }, "Bid", true, 3},
        {"drag out", [&](CSgView& v, int last) { v.Grid()->MoveColumn(v.Grid()->FindColumnByHeading("Net"), last); }, "Last", false, 1},
        {"Shift+Insert",
         [&](CSgView& v, int last) {
             CGridCtrl& g = *v.Grid();
             g.setFocus();
             g.MoveFocusTo(g.FindRowBySymbol("IBM"), last);
             QTest::keyClick(&g, Qt::Key_Insert, Qt::ShiftModifier);
         },
         "", true, 3},
    };
    for (const bool rowNumbers : {false, true})
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.way) + (rowNumbers ? " with row numbers" : ""));
            const GridPassesHeld held;   // the colours compared below include no change flash
            CSgDoc d{SheetKind::Quote};
            CSgView v{&d};
            v.resize(900, 300);
            CGridCtrl& g = *v.Grid();
            g.SetRowSymbol(1, "IBM");
            g.InsertRow("MSFT");
            g.InsertRow(std::string());
            if (rowNumbers)
                runOn(v, 0, CSgView::ID_ROW_NUMBERS);
            runOn(v, g.FindColumnByHeading("Symbol"), CSgView::ID_ANCHOR);
            runOn(v, g.FindColumnByHeading("Last"), CSgView::ID_ANCHOR);
            const int first = rowNumbers ? 1 : 0;
            ASSERT_EQ(g.GetFixedColumnCount(), first + 2);
            ASSERT_EQ(g.FindColumnByHeading("Last"), first + 1);
            const std::map<std::string, std::string> before = IbmTexts(g);

            k.act(v, first + 1);
            // The arrived column holds data the user typed, where it can.
            const int arrived = DataColumnHeaded(g, k.arrived);
            ASSERT_GE(arrived, first);
            if (g.GetColumnRecord(arrived)->m_kind == kColUser)
                g.ApplyEditedText(g.FindRowBySymbol("IBM"), arrived, "typed");

            EXPECT_EQ(Anchored(g, arrived), k.anchored);
            EXPECT_EQ(g.GetFixedColumnCount(), first + k.anchoredCount);
            EXPECT_EQ(g.FirstDataColumn(), first);
            for (int c = 0; c < g.GetColumnCount(); ++c) {
                SCOPED_TRACE(g.GetItemText(0, c) + " at " + std::to_string(c));
                EXPECT_EQ(g.IsDataColumn(c), c >= first);
                EXPECT_EQ(Anchored(g, c), c >= first && c < first + k.anchoredCount);
                if (c < first)
                    continue;
                // The heading menu offers the column's commands on every column.
                v.SetContextCell(0, c);
                EXPECT_TRUE(Enabled(v, CSgView::ID_ALIGN_LEFT));
                EXPECT_TRUE(Enabled(v, CSgView::ID_ANCHOR));
                EXPECT_TRUE(Enabled(v, kFirstFieldCommand));
                EXPECT_EQ(Enabled(v, CSgView::ID_DELETE_COLUMN), g.GetItemText(0, c) != "Symbol");
            }
            // Every column that was there shows what it showed.
            std::map<std::string, std::string> after = IbmTexts(g);
            for (const auto& [heading, text] : before)
                EXPECT_EQ(after[heading], text) << heading;
            EXPECT_FALSE(after[k.arrived].empty()) << "the arrived column shows nothing";

            // Written and read back, the sheet is what was shown.
            const std::vector<std::string> shown = ShownColumnsAndCells(g);
            CSgDoc reopened{SheetKind::Quote};
            CSgView reopenedView{&reopened};
            reopenedView.resize(900, 300);
            Load(reopened, Store(d));
            EXPECT_EQ(ShownColumnsAndCells(*reopenedView.Grid()), shown);
        }
}

namespace {

// Right-clicks a cell as a user does (the button with its keys, then the menu the click asks
// for) and chooses the item by the keyboard in the menu that opens; false when the item is not
// there.
bool ChooseFromCellMenu(CSgView& view, int row, int column, Qt::KeyboardModifiers keys, const QString& item)
{
    CGridCtrl& g = *view.Grid();
    QRect head;
    if (!g.CellRect(row, column, &head))
        return false;
    QWidget* viewport = g.viewport();
    const QPoint at = head.center();
    bool chosen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        for (QAction* a : menu->actions())
            if (a->text() == item && a->isEnabled()) {
                menu->setActiveAction(a);
                chosen = true;
            }
        QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    poll.start();
    QTest::mousePress(viewport, Qt::RightButton, keys, at);
    QTest::mouseRelease(viewport, Qt::RightButton, keys, at);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at), keys);
    QApplication::sendEvent(viewport, &context);
    poll.stop();
    return chosen;
}

bool ChooseFromHeadingMenu(CSgView& view, int column, const QString& item)
{
    return ChooseFromCellMenu(view, 0, column, Qt::NoModifier, item);
}

} // namespace

// The column commands of a heading's menu act on the heading right-clicked, wherever the focus
// cell is, or on the selected columns when the user selected cells in two or more; the symbol
// column (the symbols, the SubTotal and Total labels) is never hidden; Unhide brings back the
// hidden columns beside the heading, since a hidden column has no heading of its own to click.
TEST_F(SheetView, AHeadingsMenuActsOnTheHeadingRightClicked)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const struct {
        const char* what;
        const char* focus;        // heading of the focus cell's column (IBM's row)
        const char* selectTo;     // cells selected from the focus cell to this column's; none: null
        const char* hiddenBefore; // a column hidden before the click (as a file may hold it)
        const char* clicked;
        const char* item;
        const char* hidden;       // the hidden columns after, by heading
        const char* headings;     // the columns after
        bool changed;
    } cases[] = {
        {"Hide on another heading", "Last", nullptr, nullptr, "Net", "Hide Column(s)", "Net",
         "Symbol Ask Bid Last Net NetPct", true},
        {"Hide with the focus on a symbol", "Symbol", nullptr, nullptr, "Bid", "Hide Column(s)", "Bid",
         "Symbol Ask Bid Last Net NetPct", true},
        {"Hide on the symbol heading", "Last", nullptr, nullptr, "Symbol", "Hide Column(s)", "",
         "Symbol Ask Bid Last Net NetPct", false},
        {"Hide of selected columns", "Ask", "Bid", nullptr, "Net", "Hide Column(s)", "Ask Bid",
         "Symbol Ask Bid Last Net NetPct", true},
        {"Hide of a selection over the symbol", "Symbol", "Ask", nullptr, "Net", "Hide Column(s)", "Ask",
         "Symbol Ask Bid Last Net NetPct", true},
        {"Unhide on the heading left of it", "Symbol", nullptr, "Net", "Last", "Unhide Column(s)", "",
         "Symbol Ask Bid Last Net NetPct", true},
        {"Unhide on the heading right of it", "Last", nullptr, "Net", "NetPct", "Unhide Column(s)", "",
         "Symbol Ask Bid Last Net NetPct", true},
        {"Unhide of a hidden symbol column", "Last", nullptr, "Symbol", "Ask", "Unhide Column(s)", "",
         "Symbol Ask Bid Last Net NetPct", true},
        {"Unhide far from it", "Last", nullptr, "Net", "Ask", "Unhide Column(s)", "Net",
         "Symbol Ask Bid Last Net NetPct", false},
        {"Delete on another heading", "Last", nullptr, nullptr, "Net", "Delete Column", "",
         "Symbol Ask Bid Last NetPct", true},
    };
    const bool confirm = g_AppPreferences.ConfirmColDelete;
    g_AppPreferences.ConfirmColDelete = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSgDoc sheet(SheetKind::Quote);
        CSgView v(&sheet);
        v.resize(700, 300);
        v.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
        CGridCtrl& g = *v.Grid();
        TwoSymbolsAndFocusBelow(g, "IBM", "MSFT");
        const auto column = [&](const char* heading) { return g.FindColumnByHeading(heading); };
        for (const char* h : {"Symbol", "Ask", "Bid", "Last", "Net", "NetPct"})
            ASSERT_GE(column(h), 0) << h;
        if (c.hiddenBefore)
            g.SetColumnWidth(column(c.hiddenBefore), 0);
        g.MoveFocusTo(g.FindRowBySymbol("IBM"), column(c.focus));
        if (c.selectTo)
            g.SelectRange({1, std::min(column(c.focus), column(c.selectTo)), 1,
                           std::max(column(c.focus), column(c.selectTo))});
        sheet.SetModifiedFlag(false);
        ASSERT_TRUE(ChooseFromHeadingMenu(v, column(c.clicked), QString::fromLatin1(c.item)));
        QStringList hidden, headings;
        for (int col = g.FirstDataColumn(); col < g.GetColumnCount(); ++col) {
            const QString heading = QString::fromStdString(g.GetItemText(0, col));
            headings << heading;
            if (g.GetColumnWidth(col) == 0)
                hidden << heading;
        }
        EXPECT_EQ(hidden.join(' ').toStdString(), c.hidden);
        EXPECT_EQ(headings.join(' ').toStdString(), c.headings);
        EXPECT_EQ(sheet.IsModified(), c.changed);
        // What the file keeps of the symbol column: its width, never 0.
        const QByteArray text = Store(sheet);
        const int at = text.indexOf("ColWidths=");
        ASSERT_GE(at, 0);
        const QList<QByteArray> widths = text.mid(at + 10, text.indexOf('\n', at) - at - 10).split(',');
        ASSERT_GT(widths.size(), g.FindSymbolColumn());
        EXPECT_NE(widths[g.FindSymbolColumn()].toInt(), 0) << text.constData();
    }
    g_AppPreferences.ConfirmColDelete = confirm;
}

namespace {

// Every row below the fixed rows, empty ones included, top to bottom.
std::vector<std::string> AllRows(const CGridModel& g)
{
    std::vector<std::string> out;
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
        out.push_back(g.GetRowSymbol(r));
    return out;
}

} // namespace

// A row a path adds at the end of the sheet's rows goes above the empty row the sheet keeps for
// typing, which stays last; no blank row is left inside the rows.
TEST_F(SheetView, RowsAddedAtTheEndGoAboveTheTypingRow)
{
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        std::function<void(CSgView&, CGridCtrl&)> run;
        V rows;
    } cases[] = {
        {"custom data, a new symbol", [&](CSgView& v, CGridCtrl&) {
             chosen = Write("c.csv", "Symbol,Target,Note\nIBM,NULL,buy\nZZZ extra,5,new,ignored\n");
             ASSERT_TRUE(v.OnCmdMsg(33576, nullptr));
         }, {"IBM", "MSFT", "INTC", "ZZZ", ""}},
        {"custom data, known symbols only", [&](CSgView& v, CGridCtrl&) {
             chosen = Write("c.csv", "Symbol,Note\nMSFT,hold\n");
             ASSERT_TRUE(v.OnCmdMsg(33576, nullptr));
         }, {"IBM", "MSFT", "INTC", ""}},
        {"text file, the focus on the typing row", [&](CSgView& v, CGridCtrl& g) {
             g.MoveFocusTo(4, g.FindSymbolColumn());
             chosen = Write("a.txt", "AAPL\nORCL\n");
             ASSERT_TRUE(v.OnCmdMsg(33363, nullptr));
         }, {"IBM", "MSFT", "INTC", "AAPL", "ORCL", ""}},
        {"paste with no current row", [&](CSgView& v, CGridCtrl& g) {
             g.MoveFocusTo(-1, -1);
             QApplication::clipboard()->setText(QStringLiteral("AAPL\nORCL"));
             ASSERT_TRUE(v.OnCmdMsg(CSgView::ID_EDIT_PASTE, nullptr));
         }, {"IBM", "MSFT", "INTC", "AAPL", "ORCL", ""}},
        {"a list that arrives for the sheet", [&](CSgView& v, CGridCtrl&) {
             v.Document()->AppendSymbols({"AAPL", "ORCL"}, false);
         }, {"IBM", "MSFT", "INTC", "AAPL", "ORCL", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSgDoc d(SheetKind::Quote);
        CSgView v(&d);
        CGridCtrl& g = *v.Grid();
        TwoSymbolsAndFocusBelow(g, "IBM", "MSFT");
        g.SetRowSymbol(3, "INTC");
        g.InsertRow(std::string());
        g.MoveFocusTo(1, g.FindSymbolColumn());
        ASSERT_EQ(AllRows(g), (V{"IBM", "MSFT", "INTC", ""}));
        c.run(v, g);
        EXPECT_EQ(AllRows(g), c.rows);
    }
}

// Whatever a sheet is sorted by and however the sort comes, the empty row for typing the next
// symbol stays last, below the rows whose cells are empty; a symbol typed into it leaves a new
// one below it. The test column ranks a row without a cell (the typing row's) below every other.
TEST_F(HeaderMenu, ASortKeepsTheTypingRowLast)
{
    using V = std::vector<std::string>;
    enum Kind { Plugin, User, Formula };
    enum Route { HeadingClick, SecondHeadingClick, AutoSort, AutoSortDescending };
    const char* const kinds[] = {"plug-in column", "user column", "formula column"};
    const char* const routes[] = {"a click on the heading", "a second click on the heading", "auto-sort",
                                  "auto-sort, descending"};
    for (const Kind kind : {Plugin, User, Formula})
        for (const Route route : {HeadingClick, SecondHeadingClick, AutoSort, AutoSortDescending}) {
            SCOPED_TRACE(std::string(kinds[kind]) + ", " + routes[route]);
            CSgDoc d(SheetKind::Quote);
            CSgView v(&d);
            v.resize(700, 300);
            CGridCtrl& g = *v.Grid();
            TwoSymbolsAndFocusBelow(g, "IBM", "MSFT");
            g.SetRowSymbol(3, "GE");
            g.InsertRow("AAPL");
            g.InsertRow(std::string());
            ASSERT_EQ(AllRows(g), (V{"IBM", "MSFT", "GE", "AAPL", ""}));
            int c = -1;
            if (kind == Plugin) {
                c = g.InsertPluginColumnByGuid(-1, "1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809", "");
            } else if (kind == User) {
                c = g.InsertUserColumn(-1, "Note");
                g.SetItemText(1, c, "b");   // MSFT and AAPL keep empty notes
                g.SetItemText(3, c, "a");
            } else {
                c = g.InsertFormulaColumn(-1, "Twice", "Last * 2");
            }
            ASSERT_GE(c, 0);
            while (g.ProcessRequestQueue(100)) {
            }
            const bool descending = route == SecondHeadingClick || route == AutoSortDescending;
            if (route == HeadingClick || route == SecondHeadingClick) {
                if (route == SecondHeadingClick)
                    g.m_sortKeys = {{c, 1}};
                QRect head;
                ASSERT_TRUE(g.CellRect(0, c, &head));
                QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, head.center());
            } else {
                g.m_sortKeys = {{c, descending ? 0 : 1}};
                g.SetAutoSort(true);
                g.OnAutoSortTimer();
            }
            ASSERT_EQ(g.m_sortKeys, (std::vector<GridSortKey>{{c, descending ? 0 : 1}}));
            V rows = AllRows(g);
            ASSERT_EQ(rows.size(), 5u);
            EXPECT_EQ(rows.back(), "") << "the typing row stays last";
            if (kind == Plugin) {
                // The symbols' lengths in the key's direction.
                const V expected = descending ? V{"MSFT", "AAPL", "IBM", "GE", ""} : V{"GE", "IBM", "MSFT", "AAPL", ""};
                EXPECT_EQ(rows, expected);
            } else if (kind == User) {
                // Empty notes stay at the bottom of the symbols in both directions.
                const V expected = descending ? V{"IBM", "GE", "MSFT", "AAPL", ""} : V{"GE", "IBM", "MSFT", "AAPL", ""};
                EXPECT_EQ(rows, expected);
            }

            // A symbol typed into the empty row, wherever the sort left it.
            const int typing = g.GetFixedRowCount() + int(std::find(rows.begin(), rows.end(), "") - rows.begin());
            g.setFocus();
            g.MoveFocusTo(typing, g.FindSymbolColumn());
            QTest::keyClick(&g, 'X');
            ASSERT_TRUE(g.IsEditing());
            QTest::keyClicks(g.InPlaceEdit(), "OM");
            QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
            rows = AllRows(g);
            EXPECT_NE(std::find(rows.begin(), rows.end(), "XOM"), rows.end());
            EXPECT_EQ(rows.back(), "") << "a new typing row below the rows";
            EXPECT_EQ(std::count(rows.begin(), rows.end(), ""), 1);
        }
}

// The empty row a row was dragged below is still where the user types the next symbol: once a
// symbol is typed into it, the sheet has an empty row at the end again.
TEST_F(SheetView, TypingIntoAnEmptyRowInsideTheRowsLeavesATypingRowAtTheEnd)
{
    using V = std::vector<std::string>;
    CGridCtrl& g = *view.Grid();
    ASSERT_EQ(AllRows(g), (V{"IBM", "MSFT", ""}));
    g.MoveRows({1}, g.GetRowCount(), false);
    ASSERT_EQ(AllRows(g), (V{"MSFT", "", "IBM"}));
    g.setFocus();
    g.MoveFocusTo(2, g.FindSymbolColumn());
    QTest::keyClick(&g, 'X');
    ASSERT_TRUE(g.IsEditing());
    QTest::keyClicks(g.InPlaceEdit(), "OM");
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
    EXPECT_EQ(AllRows(g), (V{"MSFT", "XOM", "IBM", ""}));
}

namespace {

// Where the focus cell lies against the part of the view that scrolls (right of the row numbers,
// below the headings); empty when it lies whole in it.
std::string FocusCellOutsideScrolledView(CGridCtrl& g)
{
    const GridCellId f = g.GetFocusCell();
    QRect cell;
    if (!g.CellRect(f.row, f.col, &cell))
        return "the focus cell is scrolled out of view";
    const QRect area(QPoint(g.GetFixedColumnWidth(), g.GetFixedRowHeight()), g.viewport()->rect().bottomRight());
    if (area.contains(cell))
        return {};
    return "cell (" + std::to_string(f.row) + ", " + std::to_string(f.col) + ") at x " + std::to_string(cell.left()) +
           ".." + std::to_string(cell.right()) + ", y " + std::to_string(cell.top()) + ".." +
           std::to_string(cell.bottom()) + " outside x " + std::to_string(area.left()) + ".." +
           std::to_string(area.right()) + ", y " + std::to_string(area.top()) + ".." + std::to_string(area.bottom());
}

} // namespace

// However the keys take the focus to a cell, the cell comes whole into the part of the view that
// scrolls, columns and rows alike; also after the view was scrolled to its end, where the scroll
// bars stop part way into the first column and row in view.
TEST_F(SheetView, TheFocusCellComesWholeIntoViewWhateverKeyTakesItThere)
{
    CSgDoc d(SheetKind::Quote);
    CSgView v(&d);
    v.resize(520, 260);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    CGridCtrl& g = *v.Grid();
    ASSERT_TRUE(v.OnCmdMsg(CSgView::ID_COLUMN_HEADERS, nullptr));
    ASSERT_TRUE(v.OnCmdMsg(CSgView::ID_ROW_NUMBERS, nullptr));
    ASSERT_TRUE(g.ShowsRowNumbers());
    const int sym = g.FindSymbolColumn();
    g.SetRowSymbol(g.GetFixedRowCount(), "DAQ:AAPL");
    for (int i = 0; i < 28; ++i)
        g.InsertRow("SYM" + std::to_string(i));
    const int lastRow = g.GetRowCount() - 1, lastCol = g.GetColumnCount() - 1;
    // Column widths and row heights that do not divide the scrolled part of the view, so that at
    // its end each scroll bar stops part way into a column (row).
    const int pageW = g.viewport()->width() - g.GetFixedColumnWidth();
    const int pageH = g.viewport()->height() - g.GetFixedRowHeight();
    for (int c = g.FirstDataColumn(); c <= lastCol; ++c)
        g.SetColumnWidth(c, pageW * 2 / 5);
    for (int r = g.GetFixedRowCount(); r <= lastRow; ++r)
        g.SetRowHeight(r, pageH * 2 / 9);
    g.ComputeScrollBars();
    QApplication::processEvents();
    QScrollBar* h = g.horizontalScrollBar();
    QScrollBar* vbar = g.verticalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    ASSERT_GT(vbar->maximum(), 0);

    const int net = g.FindColumnByHeading("Net");
    ASSERT_GT(net, sym);
    const auto keys = [&](Qt::Key key, int times, Qt::KeyboardModifiers mods = {}) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(&g, key, mods);
            EXPECT_EQ(FocusCellOutsideScrolledView(g), "") << "after key " << i + 1 << " of " << times;
        }
    };
    const int columns = lastCol - g.FirstDataColumn() + 1;
    const struct {
        const char* path;
        GridCellId from;
        std::function<void()> press;
    } paths[] = {
        {"Right to the end and round again", {3, net}, [&] { keys(Qt::Key_Right, 2 * columns); }},
        {"Right to the end, then Left back", {3, net}, [&] { keys(Qt::Key_Right, 1); keys(Qt::Key_Left, columns); }},
        {"Tab along the rows, Shift+Tab back", {3, sym}, [&] {
             keys(Qt::Key_Tab, 2 * columns);
             keys(Qt::Key_Tab, 2 * columns, Qt::ShiftModifier);
         }},
        {"End, then Up to the top", {3, sym}, [&] { keys(Qt::Key_End, 1); keys(Qt::Key_Up, lastRow); }},
        {"End, then Page Up to the top", {3, net}, [&] { keys(Qt::Key_End, 1); keys(Qt::Key_PageUp, 8); }},
        {"Page Down to the end, then Up", {3, net}, [&] { keys(Qt::Key_PageDown, 8); keys(Qt::Key_Up, 6); }},
        {"End, then Shift+Space back over the rows", {3, sym}, [&] {
             keys(Qt::Key_End, 1);
             keys(Qt::Key_Space, 6, Qt::ShiftModifier);
         }},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        h->setValue(0);
        vbar->setValue(0);
        g.setFocus();
        g.MoveFocusTo(p.from.row, p.from.col);
        p.press();
    }

    // The part of a cell left showing where the scroll bars stop (at their ends, or where the
    // thumb was dragged) clicked and F2 pressed, or double-clicked: the cell comes whole into
    // view, and so does the edit box opened over it.
    const QPoint corner(g.GetFixedColumnWidth() + 2, g.GetFixedRowHeight() + 2);
    const struct {
        const char* way;
        int across;   // the horizontal scroll position
        std::function<void()> edit;
        bool edits;
    } edits[] = {
        {"a click and F2 at the scroll bars' ends", h->maximum(), [&] {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, corner);
             QTest::keyClick(&g, Qt::Key_F2);
         }, false},
        {"a double-click on a symbol half scrolled off", g.GetColumnWidth(sym) / 2, [&] {
             QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, corner);
         }, true},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.way);
        g.setFocus();
        h->setValue(e.across);
        vbar->setValue(vbar->maximum());
        const GridCellId first = g.TopLeftScrollCell();
        QRect cell;
        ASSERT_TRUE(g.CellRect(first.row, first.col, &cell));
        ASSERT_LT(cell.left(), g.GetFixedColumnWidth()) << "the first column in view shows whole already";
        ASSERT_LT(cell.top(), g.GetFixedRowHeight()) << "the first row in view shows whole already";
        e.edit();
        ASSERT_EQ(g.GetFocusCell(), first);
        EXPECT_EQ(FocusCellOutsideScrolledView(g), "");
        ASSERT_EQ(g.IsEditing(), e.edits);
        if (QLineEdit* edit = g.InPlaceEdit()) {
            EXPECT_TRUE(g.viewport()->rect().contains(edit->geometry())) << "the edit box is cut off";
            QTest::keyClick(edit, Qt::Key_Escape);
        }
    }
}

namespace {

// A sheet shown beside a line edit standing for another box of the window (the symbol bar's).
struct SheetBesideABox {
    SheetBesideABox()
    {
        auto* lay = new QHBoxLayout(&window);
        lay->addWidget(&view);
        lay->addWidget(&box);
        window.resize(900, 300);
        TwoSymbolsAndFocusBelow(*view.Grid(), "IBM", "MSFT");
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QPoint Centre(int r, int c) const
    {
        QRect rect;
        EXPECT_TRUE(view.Grid()->CellRect(r, c, &rect));
        return rect.center();
    }
    // Keys typed as the user types them: to whatever holds the focus.
    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window.windowHandle(), *c);
    }
    bool FocusInGrid() const
    {
        QWidget* f = QApplication::focusWidget();
        return f && (f == view.Grid() || view.Grid()->isAncestorOf(f));
    }

    ScopedFakeMarketData fake;
    QWidget window;
    CSgDoc doc{SheetKind::Quote};
    CSgView view{&doc};
    QLineEdit box;
};

} // namespace

// A click elsewhere ends the edit with the text typed and leaves the focus where the click put
// it, so the keys that follow go there; a key that ends the edit gives the focus to the grid.
TEST(SheetEditFocus, AClickElsewhereKeepsTheFocusAKeyReturnsItToTheGrid)
{
    SheetBesideABox s;
    CGridCtrl& g = *s.view.Grid();
    const int sym = g.FindSymbolColumn();
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, s.Centre(3, sym));
    ASSERT_TRUE(g.IsEditing());
    s.Type("INTC");
    QTest::mouseClick(&s.box, Qt::LeftButton, {}, s.box.rect().center());
    s.Type("QQ");
    EXPECT_FALSE(g.IsEditing());
    EXPECT_EQ(s.box.text(), QStringLiteral("QQ"));
    EXPECT_EQ(QApplication::focusWidget(), &s.box);
    EXPECT_NE(g.GetRowSymbol(3).find("INTC"), std::string::npos) << g.GetRowSymbol(3);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Up}) {
        SCOPED_TRACE(int(key));
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, s.Centre(1, sym));
        ASSERT_TRUE(g.IsEditing());
        QTest::keyClick(s.window.windowHandle(), key);
        EXPECT_TRUE(s.FocusInGrid()) << QApplication::focusWidget();
        if (QLineEdit* edit = g.InPlaceEdit())
            QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_FALSE(g.IsEditing());
        EXPECT_EQ(QApplication::focusWidget(), &g);
    }
}

// A click on the current cell edits it when it brings the focus back from elsewhere; with the
// grid holding the focus a click on the selected current cell may start a drag and edits nothing.
TEST(SheetEditFocus, AClickFromElsewhereOnTheCurrentCellEditsIt)
{
    SheetBesideABox s;
    CGridCtrl& g = *s.view.Grid();
    const int sym = g.FindSymbolColumn();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, s.Centre(1, sym));
    ASSERT_EQ(g.GetFocusCell(), (GridCellId{1, sym}));
    ASSERT_FALSE(g.IsEditing());
    ASSERT_TRUE(g.GetItemState(1, sym) & kCellSelected);

    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, s.Centre(1, sym));
    EXPECT_FALSE(g.IsEditing()) << "a second click with the grid holding the focus";

    QTest::mouseClick(&s.box, Qt::LeftButton, {}, s.box.rect().center());
    ASSERT_EQ(QApplication::focusWidget(), &s.box);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, s.Centre(1, sym));
    ASSERT_TRUE(g.IsEditing()) << "a click that brings the focus back";
    EXPECT_EQ(QApplication::focusWidget(), g.InPlaceEdit());
    EXPECT_EQ(g.InPlaceEdit()->text(), QStringLiteral("IBM"));
    QTest::keyClick(s.window.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(g.IsEditing());
    EXPECT_EQ(g.GetRowSymbol(1), "IBM");
}

// A click on a column's or a row's edge that leaves every size as it was leaves the sheet
// unchanged; a drag that sizes marks it changed.
TEST(SheetEdges, OnlyASizeThatChangesMarksTheSheetChanged)
{
    SheetBesideABox s;
    CGridCtrl& g = *s.view.Grid();
    ASSERT_TRUE(s.view.OnCmdMsg(CSgView::ID_ROW_NUMBERS, nullptr));
    ASSERT_GT(g.GetFixedColumnCount(), 0);
    const int sym = g.FindSymbolColumn();
    QRect head, number;
    ASSERT_TRUE(g.CellRect(0, sym, &head));
    ASSERT_TRUE(g.CellRect(1, 0, &number));
    const QPoint columnEdge(head.right(), head.center().y());
    const QPoint rowEdge(number.center().x(), number.bottom());
    // A double-click fits the column to its texts; fitted once, a second fit changes nothing.
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, columnEdge);
    ASSERT_TRUE(g.CellRect(0, sym, &head));
    const QPoint fittedEdge(head.right(), head.center().y());
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, rowEdge);

    const auto sizes = [&] {
        std::vector<int> out;
        for (int c = 0; c < g.GetColumnCount(); ++c)
            out.push_back(g.GetColumnWidth(c));
        for (int r = 0; r < g.GetRowCount(); ++r)
            out.push_back(g.GetRowHeight(r));
        return out;
    };
    const struct {
        const char* name;
        std::function<void()> act;
        bool changes;
    } cases[] = {
        {"a bare click on a column edge", [&] { QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, fittedEdge); }, false},
        {"a bare click on a row edge", [&] { QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, rowEdge); }, false},
        {"a double-click on a fitted column's edge", [&] {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, fittedEdge);
             QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, fittedEdge);
             QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, fittedEdge);
         }, false},
        {"a double-click on a fitted row's edge", [&] {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, rowEdge);
             QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, rowEdge);
             QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, rowEdge);
         }, false},
        {"a column edge dragged", [&] {
             QTest::mousePress(g.viewport(), Qt::LeftButton, {}, fittedEdge);
             const QPoint to = fittedEdge + QPoint(20, 0);
             QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(), Qt::NoButton, Qt::LeftButton, {});
             QApplication::sendEvent(g.viewport(), &move);
             QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, to);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.doc.SetModifiedFlag(false);
        g.SetModified(false);
        const std::vector<int> before = sizes();
        c.act();
        EXPECT_EQ(sizes() != before, c.changes);
        EXPECT_EQ(s.doc.IsModified(), c.changes);
        EXPECT_EQ(g.IsModified(), c.changes);
    }
}

// The rows menu after a right click acts on what the click chose: with Shift the rows from the
// last clicked one, keeping the rows Ctrl-clicks added; without a key the row clicked alone.
TEST_F(SheetView, ARowsMenuActsOnTheRowsARightClickWithShiftOrCtrlChose)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CGridCtrl& g = *view.Grid();
    for (const char* s : {"AA", "BB", "CC", "DD"})
        g.InsertRow(s, g.AppendRowIndex());
    const int sym = g.FindSymbolColumn();
    const auto leftClick = [&](int r, Qt::KeyboardModifiers keys) {
        QRect rect;
        ASSERT_TRUE(g.CellRect(r, sym, &rect));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, keys, rect.center());
    };
    const auto hiddenRows = [&] {
        std::vector<std::string> hidden;
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            if (g.GetRowHeight(r) == 0)
                hidden.push_back(g.GetRowSymbol(r));
        return hidden;
    };
    const struct {
        const char* gesture;
        std::function<void()> before;
        Qt::KeyboardModifiers keys;
        std::vector<std::string> hidden;
    } cases[] = {
        {"Shift", [&] { leftClick(2, {}); }, Qt::ShiftModifier, {"MSFT", "AA", "BB", "CC"}},
        {"Shift after a Ctrl-click", [&] { leftClick(1, {}); leftClick(3, Qt::ControlModifier); },
         Qt::ShiftModifier, {"IBM", "AA", "BB", "CC"}},
        {"Ctrl after a Ctrl-click", [&] { leftClick(1, {}); leftClick(3, Qt::ControlModifier); },
         Qt::ControlModifier, {"IBM", "AA", "BB", "CC"}},
        {"no key", [&] { leftClick(1, {}); leftClick(3, Qt::ControlModifier); }, Qt::NoModifier, {"CC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        g.ClearSelection();
        g.setFocus();
        c.before();
        ASSERT_TRUE(ChooseFromCellMenu(view, 5, sym, c.keys, QStringLiteral("Hide Row(s)")));
        EXPECT_EQ(hiddenRows(), c.hidden);
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            g.AutoSizeRow(r);
    }
}

// A right click on an alert link's row opens the rows menu; its row commands act on the rows
// selected before the click, never on every row of the clicked column.
TEST_F(SheetView, TheRowsMenuOfAnAlertLinkRowActsOnTheRowsSelectedBefore)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CGridCtrl& g = *view.Grid();
    for (const char* s : {"AA", "BB"})
        g.InsertRow(s, g.AppendRowIndex());
    g.AddAlertLink("L", "", false);
    g.ComputeScrollBars();
    const int fixed = g.GetFixedRowCount();
    ASSERT_EQ(fixed, 2);
    const int sym = g.FindSymbolColumn();
    int other = -1;
    for (int c = g.FirstDataColumn(); c < g.GetColumnCount() && other < 0; ++c)
        if (c != sym && g.GetColumnWidth(c) > 0)
            other = c;
    ASSERT_GE(other, 0);
    QRect cell;
    ASSERT_TRUE(g.CellRect(fixed + 1, sym, &cell));
    g.setFocus();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(ChooseFromCellMenu(view, 1, other, Qt::NoModifier, QStringLiteral("Hide Row(s)")));
    std::vector<std::string> hidden;
    for (int r = fixed; r < g.GetRowCount(); ++r)
        if (g.GetRowHeight(r) == 0)
            hidden.push_back(g.GetRowSymbol(r));
    EXPECT_EQ(hidden, std::vector<std::string>{"MSFT"});
}
