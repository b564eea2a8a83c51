// Drawing tools on a chart over the simulated market: the modes answer through the command
// route, the mouse places, selects and drags tools, Delete removes one, and a saved chart
// brings its tools back.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim_market_options.h"

#include "app/command_target.h"
#include "app/util/profile.h"
#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "marketdata/data_feed.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "studies/line_tool_channels.h"
#include "studies/line_tool_note.h"
#include "test_support.h"

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to)
{
    Mouse(w, QEvent::MouseButtonPress, from);
    Mouse(w, QEvent::MouseMove, (from + to) / 2);
    Mouse(w, QEvent::MouseMove, to);
    Mouse(w, QEvent::MouseButtonRelease, to);
}

class ChartLineToolsTest : public ::testing::Test {
protected:
    ChartLineToolsTest() : client(tq::test::ManualMarket(50)), feed(&client)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        doc = std::make_unique<CChartDoc>();
        doc->OnNewDocument();
        doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
        view = MakeView(doc.get());
    }
    ~ChartLineToolsTest() override
    {
        views.clear();
        doc.reset();
        g_pDataFeed = nullptr;
    }
    CChartView* MakeView(CChartDoc* d)
    {
        views.push_back(std::make_unique<CChartView>(d));
        CChartView* v = views.back().get();
        v->resize(600, 400);
        v->show();
        client.Pump();
        QCoreApplication::processEvents();
        v->RenderChart();
        return v;
    }
    bool Checked(int id)
    {
        CCmdUI ui(id);
        EXPECT_TRUE(view->OnCmdMsg(id, &ui));
        return ui.IsChecked();
    }
    // A point in the price pane, x columns left of the newest bar.
    QPoint PanePoint(int barsBack, double fraction)
    {
        const WinRect pane = view->GetPaneRect(0);
        const int x = view->PlotRect().right - CChartView::kRightMargin - barsBack * doc->Settings().BarSpacing;
        return QPoint(x, pane.top + int((pane.bottom - pane.top) * fraction));
    }

    DravixClient client;
    CDravixFeed feed;
    std::unique_ptr<CChartDoc> doc;
    std::vector<std::unique_ptr<CChartView>> views;
    CChartView* view = nullptr;
};

} // namespace

TEST_F(ChartLineToolsTest, ModesAnswerTheirCommandsWithCheckMarks)
{
    EXPECT_TRUE(Checked(CChartView::ID_POINTER));
    EXPECT_TRUE(view->OnCmdMsg(CChartView::ID_RAY, nullptr));
    EXPECT_TRUE(Checked(CChartView::ID_RAY));
    EXPECT_FALSE(Checked(CChartView::ID_POINTER));
    // A second chart takes the mode last chosen.
    CChartView* other = MakeView(doc.get());
    CCmdUI ui(CChartView::ID_RAY);
    other->OnCmdMsg(CChartView::ID_RAY, &ui);
    EXPECT_TRUE(ui.IsChecked());
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);

    const bool magnet = CChartView::PriceMagnet();
    view->OnCmdMsg(CChartView::ID_PRICE_MAGNET, nullptr);
    EXPECT_EQ(Checked(CChartView::ID_PRICE_MAGNET), !magnet);
    EXPECT_EQ(GetProfileYesNo("ChartView", "PriceMagnet", 1), magnet ? 0 : 1);
    view->OnCmdMsg(CChartView::ID_PRICE_MAGNET, nullptr);
}

TEST_F(ChartLineToolsTest, PlaceSelectDragDeleteAndSave)
{
    CChartView::SetPriceMagnet(false);
    view->OnCmdMsg(CChartView::ID_LINE, nullptr);
    // A click without a move places nothing yet.
    Mouse(view, QEvent::MouseButtonPress, PanePoint(20, 0.5));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(20, 0.5));
    EXPECT_TRUE(view->IsPlacingTool());
    EXPECT_TRUE(doc->LineTools().empty());
    Mouse(view, QEvent::MouseMove, PanePoint(5, 0.3));
    view->RenderChart();   // the preview draws
    Mouse(view, QEvent::MouseButtonPress, PanePoint(5, 0.3));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(5, 0.3));
    ASSERT_EQ(doc->LineTools().size(), 1u);
    EXPECT_FALSE(view->IsPlacingTool());
    EXPECT_TRUE(doc->IsModified());

    // A pressed drag places a second line.
    Drag(view, PanePoint(30, 0.8), PanePoint(25, 0.8));
    ASSERT_EQ(doc->LineTools().size(), 2u);
    CLtTool* first = doc->LineTools()[0].get();
    EXPECT_EQ(first->Kind(), LtLine);
    EXPECT_EQ(first->Symbol(), "IBM");
    const FeedTime anchorTime = first->Anchor().time;
    EXPECT_EQ(anchorTime, view->XToTime(PanePoint(20, 0.5).x()));

    // Pointer: a click selects, a drag on the anchor moves it three bars.
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    view->RenderChart();
    Mouse(view, QEvent::MouseButtonPress, PanePoint(12, 0.4));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(12, 0.4));
    Mouse(view, QEvent::MouseButtonPress, PanePoint(12, 0.4));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(12, 0.4));
    EXPECT_EQ(doc->SelectedLineTool(), nullptr);   // not on a line: nothing selected
    const QPoint onLine = (PanePoint(20, 0.5) + PanePoint(5, 0.3)) / 2;
    Mouse(view, QEvent::MouseButtonPress, onLine);
    Mouse(view, QEvent::MouseButtonRelease, onLine);
    ASSERT_EQ(doc->SelectedLineTool(), first);
    Drag(view, PanePoint(20, 0.5), PanePoint(23, 0.5));
    EXPECT_EQ(first->Anchor().time, view->XToTime(PanePoint(23, 0.5).x()));
    EXPECT_EQ(doc->SelectedLineTool(), nullptr);

    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    CChartDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    ASSERT_EQ(reopened.LineTools().size(), 2u);
    EXPECT_EQ(reopened.LineTools()[0]->Anchor().time, first->Anchor().time);

    // Copy Line: the copy follows the mouse until the next click and lands where it was left.
    Mouse(view, QEvent::MouseButtonPress, PanePoint(27, 0.8));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(27, 0.8));
    ASSERT_TRUE(view->CopySelectedTool(PanePoint(27, 0.8)));
    ASSERT_EQ(doc->LineTools().size(), 3u);
    CLtTool* copy = doc->LineTools()[2].get();
    const FeedTime copyStart = copy->Anchor().time;
    Mouse(view, QEvent::MouseMove, PanePoint(24, 0.8));
    Mouse(view, QEvent::MouseButtonPress, PanePoint(24, 0.8));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(24, 0.8));
    EXPECT_FALSE(view->IsEditingTool());
    EXPECT_EQ(view->TimeToIndex(copy->Anchor().time), view->TimeToIndex(copyStart) + 3);
    doc->RemoveLineTool(copy);

    // Delete removes the selected tool.
    Mouse(view, QEvent::MouseButtonPress, PanePoint(27, 0.8));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(27, 0.8));
    ASSERT_NE(doc->SelectedLineTool(), nullptr);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(view, &del);
    ASSERT_EQ(doc->LineTools().size(), 1u);
    EXPECT_EQ(doc->LineTools()[0].get(), first);
}

TEST_F(ChartLineToolsTest, NotesRetracementsAndRegressionsFromTheMouse)
{
    CChartView::SetPriceMagnet(true);
    struct Case {
        int command;
        int kind;
    } cases[] = {{CChartView::ID_RETRACEMENT, LtRetracement}, {CChartView::ID_REGRESSION, LtRegression},
                 {CChartView::ID_SPEED_RESISTANCE, LtSpeedResistance}, {CChartView::ID_EXTENDED_LINE, LtExtended}};
    for (const Case& c : cases) {
        view->OnCmdMsg(c.command, nullptr);
        const size_t before = doc->LineTools().size();
        Drag(view, PanePoint(30, 0.3), PanePoint(10, 0.6));
        ASSERT_EQ(doc->LineTools().size(), before + 1) << c.kind;
        EXPECT_EQ(doc->LineTools().back()->Kind(), c.kind);
        EXPECT_FALSE(view->RenderChart().isNull());
    }
    auto* regression = static_cast<CLtRegression*>(doc->LineTools()[1].get());
    EXPECT_EQ(regression->DrawAnchor().time, view->XToTime(PanePoint(30, 0).x()));

    view->OnCmdMsg(CChartView::ID_NOTES, nullptr);
    Mouse(view, QEvent::MouseButtonPress, PanePoint(15, 0.2));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(15, 0.2));
    auto* editor = qobject_cast<QPlainTextEdit*>(view->NoteEditor());
    ASSERT_NE(editor, nullptr);
    editor->setPlainText("buy\nhere");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(editor, &enter);
    EXPECT_EQ(view->NoteEditor(), nullptr);
    auto* note = dynamic_cast<CLtNote*>(doc->LineTools().back().get());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetText(), "buy\r\nhere");
    EXPECT_EQ(note->Anchor().tag, -1);

    // In pointer mode a click selects the note and a double click shows it as its icon.
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    const QPoint onNote = PanePoint(15, 0.2) + QPoint(3, 3);
    Mouse(view, QEvent::MouseButtonPress, onNote);
    Mouse(view, QEvent::MouseButtonRelease, onNote);
    ASSERT_EQ(doc->SelectedLineTool(), note);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(onNote), view->mapToGlobal(QPointF(onNote)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &dbl);
    EXPECT_EQ(note->minimize, 1);
    EXPECT_EQ(doc->SelectedLineTool(), nullptr);
    view->OnCmdMsg(CChartView::ID_NOTES, nullptr);

    // Escape drops a new note.
    const size_t count = doc->LineTools().size();
    Mouse(view, QEvent::MouseButtonPress, PanePoint(25, 0.2));
    ASSERT_NE(view->NoteEditor(), nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view->NoteEditor(), &escape);
    EXPECT_EQ(doc->LineTools().size(), count);
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
}

TEST_F(ChartLineToolsTest, WholeListCommands)
{
    auto fill = [&] {
        doc->LineTools().clear();
        CChartPoint a, b;
        a.time = 1000, b.time = 2000;
        doc->AddLineTool(std::make_unique<CLtLine>(LtLine, "IBM", a, b));
        doc->AddLineTool(std::make_unique<CLtLine>(LtRay, "MSFT", a, b));
        doc->AddLineTool(std::make_unique<CLtNote>("IBM", a));
        doc->AddLineTool(std::make_unique<CLtNote>("MSFT", a));
    };
    struct Case {
        int id;
        size_t left;
    } cases[] = {{CChartView::ID_DELETE_ALL_LINES, 2}, {CChartView::ID_DELETE_SYMBOL_LINES, 3},
                 {CChartView::ID_DELETE_ALL_NOTES, 2}, {CChartView::ID_DELETE_SYMBOL_NOTES, 3}};
    for (const Case& c : cases) {
        fill();
        CCmdUI ui(c.id);
        ASSERT_TRUE(view->OnCmdMsg(c.id, &ui));
        EXPECT_TRUE(ui.IsEnabled());
        view->OnCmdMsg(c.id, nullptr);
        EXPECT_EQ(doc->LineTools().size(), c.left) << c.id;
        view->OnCmdMsg(c.id, &ui);
        EXPECT_FALSE(ui.IsEnabled()) << c.id;
    }
    fill();
    view->OnCmdMsg(CChartView::ID_MINIMIZE_ALL_NOTES, nullptr);
    EXPECT_EQ(static_cast<CLtNote*>(doc->LineTools()[3].get())->minimize, 1);
    view->OnCmdMsg(CChartView::ID_DISPLAY_ALL_NOTES, nullptr);
    EXPECT_EQ(static_cast<CLtNote*>(doc->LineTools()[2].get())->minimize, 0);
}
