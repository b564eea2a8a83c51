// Sheet commands in the real main frame: the heading commands' ticks say what the sheet draws,
// whatever emptied and rebuilt the grid in between; an alert reset takes the frame's notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTemporaryDir>

#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "util/message_boxes.h"
#include "main_frame_test.h"
#include "sheets/grid/grid_ctrl.h"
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
