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
