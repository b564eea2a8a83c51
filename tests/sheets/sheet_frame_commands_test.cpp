// Sheet commands in the real main frame: the heading commands' ticks say what the sheet draws,
// whatever emptied and rebuilt the grid in between; an alert reset takes the frame's notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "util/message_boxes.h"
#include "main_frame_test.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_prefs_dlg.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheet_view_extras.h"
#include "sheets/sheets_install.h"
#include "fake_market_data.h"
#include "sheet_file_helpers.h"

namespace {

constexpr int kImportQFormula = 32994;   // Import > QFormula file...

class SheetCommandsThroughTheFrame : public MainFrameTest {
protected:
    void BeforeFrame() override { InstallSheetDocuments(); }
    void TearDown() override
    {
        GetSheetIoHooks() = {};
        MainFrameTest::TearDown();
    }
    CSgView* OpenSheet()
    {
        auto* doc = qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
        return doc ? doc->Frames().value(0)->findChild<CSgView*>() : nullptr;
    }
    static bool Ticked(CSgView& view, int id)
    {
        CCmdUI ui(id);
        view.OnCmdMsg(id, &ui);
        return ui.IsChecked();
    }
    // What the grid draws: the letter "A" over the first data column, "1" beside the first row.
    static bool LettersDrawn(const CGridModel& g)
    {
        return g.GetFixedCellLook(g.GetFixedRowCount() - 1, g.FirstDataColumn()).text == "A";
    }
    static bool NumbersDrawn(const CGridModel& g)
    {
        return g.FirstDataColumn() > 0 && g.GetFixedCellLook(g.GetFixedRowCount(), 0).text == "1";
    }
    tq::test::ScopedFakeMarketData fake;
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
};

} // namespace

TEST_F(SheetCommandsThroughTheFrame, TicksFollowWhatTheSheetDrawsAfterAnImportRebuiltIt)
{
    CSgView* view = OpenSheet();
    ASSERT_NE(view, nullptr);
    CSgDoc* doc = view->Document();
    CGridCtrl& g = *view->Grid();
    view->OnCmdMsg(CSgView::ID_COLUMN_HEADERS, nullptr);
    view->OnCmdMsg(CSgView::ID_ROW_NUMBERS, nullptr);
    ASSERT_TRUE(LettersDrawn(g) && NumbersDrawn(g));

    // A QFormula file rebuilds the columns and rows from nothing.
    const QString path = dir.filePath("list.qf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("[QFormula]\nVersion=1.02\nA=0\nB=0\nFormulas=0\nSymbols=2\nE=0\nColumns=0\n") +
               "S=IBM\nS=MSFT\n");
    file.close();
    GetSheetIoHooks().chooseFile = [&](QWidget*, const SheetFileRequest&) { return path; };
    boxes.defaultAnswer = QMessageBox::Yes;   // replace the sheet's rows
    view->OnCmdMsg(kImportQFormula, nullptr);
    ASSERT_EQ(Symbols(g), (std::vector<std::string>{"IBM", "MSFT"}));

    EXPECT_EQ(Ticked(*view, CSgView::ID_COLUMN_HEADERS), LettersDrawn(g));
    EXPECT_EQ(Ticked(*view, CSgView::ID_ROW_NUMBERS), NumbersDrawn(g));
    // Ticking them again brings them back over the imported rows; the heading row stays.
    for (const int id : {int(CSgView::ID_COLUMN_HEADERS), int(CSgView::ID_ROW_NUMBERS)})
        if (!Ticked(*view, id))
            view->OnCmdMsg(id, nullptr);
    EXPECT_TRUE(LettersDrawn(g));
    EXPECT_TRUE(NumbersDrawn(g));
    EXPECT_EQ(g.GetItemText(0, g.FirstDataColumn()), "Symbol");
    EXPECT_EQ(Symbols(g), (std::vector<std::string>{"IBM", "MSFT"}));
    // And a sheet written now reads back with what it showed.
    CSgDoc back(SheetKind::Quote);
    Load(back, Store(*doc));
    EXPECT_TRUE(LettersDrawn(*back.MainGrid()));
    EXPECT_TRUE(NumbersDrawn(*back.MainGrid()));
}

TEST_F(SheetCommandsThroughTheFrame, ResettingASheetsAlertsTakesTheFramesAlertNotice)
{
    CSgView* view = OpenSheet();
    ASSERT_NE(view, nullptr);
    view->Grid()->InsertRow("IBM", view->Grid()->GetRowCount() - 1);
    auto* pane = frame->statusBar()->findChild<QLabel*>(QStringLiteral("StatusPane0"));
    for (const int reset : {int(CSgView::ID_RESET_ALERTS_ALL), int(CSgView::ID_RESET_ALERT)}) {
        frame->ShowAlertNotice(QStringLiteral("NYSE:IBM"), QStringLiteral("Last > 1"));
        ASSERT_TRUE(pane->text().startsWith(QStringLiteral("Alert: "))) << reset;
        view->Grid()->MoveFocusTo(view->Grid()->FindRowBySymbol("IBM"), view->Grid()->FirstDataColumn());
        view->OnCmdMsg(reset, nullptr);
        EXPECT_EQ(pane->text().toStdString(), "Ready") << reset;
    }
}

namespace {

// Runs `step` on the first widget `find` gives while a modal loop runs (a context menu, a
// dialog), polling the event loop every 10 ms; gives up after two minutes, a bound no busy
// machine reaches, so a window that never opens fails the test instead of waiting for ever.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> step)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, find, step] {
        if (QWidget* w = find()) {
            timer->deleteLater();
            timer->stop();
            step(w);
        } else if (++*tries > 12000) {
            timer->deleteLater();
            timer->stop();
        }
    });
    timer->start(10);
}

// The column property sheet the command opened: its page captions, then Cancel.
void ReadPagesAndCancel(QStringList* pages)
{
    WhenShown([] { return dynamic_cast<CSgPropertySheet*>(QApplication::activeModalWidget()); },
              [pages](QWidget* w) {
                  auto* sheet = static_cast<CSgPropertySheet*>(w);
                  *pages = sheet->PageTitles();
                  sheet->reject();
              });
}

} // namespace

// "Column Properties..." from a column's heading menu and "Properties..." of the frame's Quote
// Sheet menu open the same pages for a column, chosen by its kind: a formula column edits its
// formula, a typed-text column its title; each then its format, colours and alerts.
TEST_F(SheetCommandsThroughTheFrame, ColumnPropertiesShowTheSamePagesByEveryRoute)
{
    const SheetDialogHooks saved = GetSheetDialogHooks();
    InstallSheetPrefsDialogs();
    CSgView* view = OpenSheet();
    ASSERT_NE(view, nullptr);
    frame->show();
    CGridCtrl& g = *view->Grid();
    const int formula = g.FindColumnByHeading("Ask");
    const int typed = g.InsertUserColumn(-1, "Notes");
    const int interval = g.InsertIntervalColumn(-1, "Period");
    ASSERT_TRUE(g.IsDataColumn(formula) && g.IsDataColumn(typed) && g.IsDataColumn(interval));
    QAction* frameItem = nullptr;
    for (QMenu* m : frame->menuBar()->findChildren<QMenu*>())
        if (m->title() == QStringLiteral("&Quote Sheet"))
            for (QAction* a : m->actions())
                if (a->text() == QStringLiteral("Properties..."))
                    frameItem = a;
    ASSERT_NE(frameItem, nullptr);

    const QStringList title{"Title", "Format", "Colors", "Alerts"};
    const struct {
        int column;
        QStringList pages;
    } cases[] = {
        {formula, {"Formula", "Format", "Colors", "Alerts"}},
        {typed, title},
        {interval, title},
    };
    for (const auto& k : cases) {
        // The heading's own menu, opened as a right click opens it.
        QStringList pages;
        QRect head;
        ASSERT_TRUE(g.CellRect(0, k.column, &head));
        WhenShown([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, [](QWidget* w) {
            auto* menu = static_cast<QMenu*>(w);
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("Column Properties...")) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
            menu->close();
        });
        ReadPagesAndCancel(&pages);
        QContextMenuEvent event(QContextMenuEvent::Mouse, head.center(), g.viewport()->mapToGlobal(head.center()));
        QApplication::sendEvent(g.viewport(), &event);
        EXPECT_EQ(pages, k.pages) << "heading menu, column " << g.GetItemText(0, k.column);

        // The frame's menu item, at the focus cell's column.
        pages.clear();
        view->SetContextCell(-1, -1);
        g.MoveFocusTo(g.GetFixedRowCount(), k.column);
        view->setFocus();
        ReadPagesAndCancel(&pages);
        frameItem->trigger();
        EXPECT_EQ(pages, k.pages) << "frame menu, column " << g.GetItemText(0, k.column);
    }
    GetSheetDialogHooks() = saved;
}

// An alert link fires for a row's symbol. With a link that wants its column false, the symbol
// row whose cell is false fires it into the frame's status bar; a sub-total and a grand-total row
// inserted by their commands, an empty row, a heading row bound to no symbol and the sheet's
// trailing row hold no value there either, and never fire it.
TEST_F(SheetCommandsThroughTheFrame, AnAlertLinkFiresForSymbolRowsNeverForTotalOrEmptyRows)
{
    CSgView* view = OpenSheet();
    ASSERT_NE(view, nullptr);
    CGridCtrl& g = *view->Grid();
    auto* pane = frame->statusBar()->findChild<QLabel*>(QStringLiteral("StatusPane0"));
    ASSERT_NE(pane, nullptr);

    // Every alert the grid raises, passed on to the frame as the plug-in host passes it.
    std::vector<std::pair<std::string, std::string>> fired;
    const GridServices before = GetGridServices();
    struct Restore {
        GridServices s;
        ~Restore() { SetGridServices(s); }
    } restore{before};
    GridServices s = before;
    s.broadcastAlert = [&](const std::string& t1, const std::string& t2, GridColor, GridColor) {
        fired.emplace_back(t1, t2);
        frame->ShowAlertNotice(QString::fromStdString(t1), QString::fromStdString(t2));
    };
    SetGridServices(s);

    fake.md.SetQuote("IBM", 3, 50);
    const int up = g.InsertFormulaColumn(-1, "Up", "Last > 1000");   // false for IBM
    ASSERT_GE(up, g.FirstDataColumn());
    CGridAlertLink* link = g.AddAlertLink("Link1", "", false);
    ASSERT_NE(link, nullptr);
    g.AlertLinkColumnsFromText(link, std::to_string(up - g.FirstDataColumn()));
    g.AlertLinkStatesFromText(link, "F");
    ASSERT_EQ(link->m_conditions.size(), 1u);

    const int ibm = g.InsertRow("IBM", g.AppendRowIndex());
    ASSERT_GE(ibm, 0);
    g.InsertRow(std::string(), g.AppendRowIndex());        // an empty row
    g.InsertRow("Tech stocks", g.AppendRowIndex(), false);   // a heading row, bound to nothing
    for (const int command : {int(CSgView::ID_INSERT_SUBTOTAL), int(CSgView::ID_INSERT_GRAND_TOTAL)}) {
        g.MoveFocusTo(g.AppendRowIndex(), g.FirstDataColumn());
        view->OnCmdMsg(command, nullptr);
    }
    std::vector<std::string> kinds;
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
        const CGridRow* row = g.GetRowRecord(r);
        kinds.push_back(!row ? "?" : row->IsSymbolRow() ? "S" : !row->IsOrdinary() ? "T" : "E");
    }
    ASSERT_EQ(kinds, (std::vector<std::string>{"S", "E", "E", "T", "T", "E"}));

    // The grid's own one-second pass evaluates the link over every row; once the symbol row has
    // fired, that pass has walked the rows under it too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fired.empty(); }, 60000));
    const std::string symbol = g.GetRowRecord(ibm)->m_symbol;
    ASSERT_TRUE(QString::fromStdString(symbol).endsWith(QStringLiteral("IBM"))) << symbol;
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, std::string>>{{symbol, "Link1"}}));
    EXPECT_TRUE(pane->text().startsWith(QStringLiteral("Alert: %1 Link1 (").arg(QString::fromStdString(symbol))))
        << pane->text().toStdString();
}
