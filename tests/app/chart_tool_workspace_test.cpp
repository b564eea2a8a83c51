// A chart's drawing tool through a saved workspace, in the real main frame: a damaged thickness
// in the file keeps to the widths the property pages offer, so a click away from the line
// selects nothing; a sound block is written back as it was read; and dragging the line's body
// keeps the further fields of its points.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/main_frame.h"
#include "chart/chart_doc.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "host/host_install.h"
#include "studies/line_tool.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

// The pressed button is Left for a press or release and none for a move; the held buttons are Left
// until the release, so a press, moves and release form a left-button drag.
void Mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint at)
{
    Mouse(w, QEvent::MouseButtonPress, at);
    Mouse(w, QEvent::MouseButtonRelease, at);
}

void Drag(QWidget* w, QPoint from, QPoint to)
{
    Mouse(w, QEvent::MouseButtonPress, from);
    // The view sees a move halfway between the ends before the last one; from (100,50) to (40,80)
    // the halfway move is at (70,65).
    Mouse(w, QEvent::MouseMove, (from + to) / 2);
    Mouse(w, QEvent::MouseMove, to);
    Mouse(w, QEvent::MouseButtonRelease, to);
}

class ChartToolWorkspaceTest : public ManualMarketProgram {
protected:
    // Draws one line from 20 bars back at half the pane height to 5 bars back at three tenths,
    // then saves and closes. The saved bytes are the base that each test edits.
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow};
        parts.linkIbmDaily = parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
        CChartView* view = NewChart();
        ASSERT_NE(view, nullptr);
        // A line drawn with the mouse, saved in the workspace.
        CChartView::SetPriceMagnet(false);
        ASSERT_TRUE(view->OnCmdMsg(CChartView::ID_LINE, nullptr));
        Drag(view, PanePoint(view, 20, 0.5), PanePoint(view, 5, 0.3));
        ASSERT_EQ(view->GetDocument()->LineTools().size(), 1u);
        // Back to the pointer tool, so the clicks in the tests select rather than draw.
        ASSERT_TRUE(view->OnCmdMsg(CChartView::ID_POINTER, nullptr));
        path = Path("tools.wkf");
        ASSERT_NO_FATAL_FAILURE(SaveAndClose(path));
        saved = tq::test::fileBytes(path);
        // The save must hold a line block for OpenWithLine to change.
        ASSERT_NE(LineBlock(saved), QByteArray());
    }

    CChartView* NewChart()
    {
        CBaseDoc* chart = NewWindow(CMainFrame::ID_NEW_CHART);
        // Anything but one frame gives null, so the caller's assert fails.
        if (!chart || chart->Frames().size() != 1)
            return nullptr;
        chart->Frames()[0]->setGeometry(10, 10, 600, 400);
        return ShownChart();
    }
    // The one chart of the area, laid out and painted.
    CChartView* ShownChart()
    {
        const QList<QMdiSubWindow*> windows = Area()->subWindowList();
        if (windows.size() != 1)
            return nullptr;
        auto* view = qobject_cast<CChartView*>(windows[0]->widget());
        if (!view)
            return nullptr;
        // Pane and plot rectangles are laid out and painted before PanePoint reads them.
        Settle();
        view->RenderChart();
        return view;
    }
    // A point in the price pane, bars columns left of the newest bar.
    static QPoint PanePoint(CChartView* view, int barsBack, double fraction)
    {
        const WinRect pane = view->GetPaneRect(0);
        // For example, with a plot right edge of 590, a right margin of 40, a bar spacing of 6 and
        // 20 bars back, x = 590 - 40 - 120 = 430. With a pane from 20 to 220 and a fraction of
        // 0.5, y = 120.
        const int x = view->PlotRect().right - CChartView::kRightMargin
                    - barsBack * view->GetDocument()->Settings().BarSpacing;
        return QPoint(x, pane.top + int((pane.bottom - pane.top) * fraction));
    }
    static QByteArray LineBlock(const QByteArray& file)
    {
        // The slice ends after "</Line>\n", its 8 characters included. It is empty when either tag
        // is missing or the end tag comes first.
        const qsizetype from = file.indexOf("<Line>\n"), to = file.indexOf("</Line>\n");
        return from < 0 || to < from ? QByteArray() : file.mid(from, to + 8 - from);
    }
    // The workspace as saved, its line's block changed, opened with File > Open Workspace.
    CChartView* OpenWithLine(const std::function<void(QByteArray& block)>& change)
    {
        QByteArray block = LineBlock(saved);
        change(block);
        QByteArray file = saved;
        // The saved line block is found again in the whole file and swapped for the changed copy.
        file.replace(LineBlock(saved), block);
        // Null when the file cannot be written or opened, so the test's assert stops the case.
        if (!tq::test::writeFileBytes(path, file) || !Entries()[0].open(path))
            return nullptr;
        return ShownChart();
    }

    QString path;
    QByteArray saved;
};

TEST_F(ChartToolWorkspaceTest, ADamagedThicknessKeepsToTheWidthsOffered)
{
    // Each case replaces this line, which the drawn line was saved with.
    ASSERT_TRUE(LineBlock(saved).contains("\nThickness=1\n"));
    const struct {
        const char* stored;
        const char* read;   // as the next save writes it
    } cases[] = {{"99999", "8"}, {"-4", "1"}, {"0", "1"}, {"3", "3"}, {"8", "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CChartView* view = OpenWithLine([&](QByteArray& block) {
            block.replace("\nThickness=1\n", QByteArray("\nThickness=") + c.stored + "\n");
        });
        ASSERT_NE(view, nullptr);
        CChartDoc* doc = view->GetDocument();
        ASSERT_EQ(doc->LineTools().size(), 1u);
        // Twelve bars back and nine tenths down lies well below the line. A width read without
        // bounds would let the line's hit area reach this point.
        Click(view, PanePoint(view, 12, 0.9));
        EXPECT_EQ(doc->SelectedLineTool(), nullptr) << "a click away from the line";
        // The midpoint of the two drawn ends lies on the line.
        Click(view, (PanePoint(view, 20, 0.5) + PanePoint(view, 5, 0.3)) / 2);
        EXPECT_EQ(doc->SelectedLineTool(), doc->LineTools()[0].get()) << "a click on it";
        // Clicks away again, so the line is not left selected when the workspace is saved.
        Click(view, PanePoint(view, 12, 0.9));

        ASSERT_NO_FATAL_FAILURE(SaveAndClose(path));
        const QByteArray block = LineBlock(tq::test::fileBytes(path));
        EXPECT_TRUE(block.contains(QByteArray("\nThickness=") + c.read + "\n")) << block.toStdString();
        // Only an in-range width must come back byte for byte, with nothing in the block changed
        // but that width.
        if (QByteArray(c.stored) == c.read) {
            QByteArray sound = LineBlock(saved);
            sound.replace("\nThickness=1\n", QByteArray("\nThickness=") + c.stored + "\n");
            EXPECT_EQ(block, sound) << "a sound block is written as it was read";
        }
    }
}

TEST_F(ChartToolWorkspaceTest, DraggingALinesBodyKeepsItsPointsFurtherFields)
{
    CChartView* view = OpenWithLine([](QByteArray& block) {
        // The Anchor line's last three fields, ",0,0,0" (6 characters, hence end - 6), become
        // ",1,2,3".
        const qsizetype anchor = block.indexOf("\nAnchor=");
        const qsizetype end = block.indexOf('\n', anchor + 1);
        ASSERT_TRUE(block.mid(anchor, end - anchor).endsWith(",0,0,0")) << block.toStdString();
        block.replace(end - 6, 6, ",1,2,3");
    });
    ASSERT_NE(view, nullptr);
    CChartDoc* doc = view->GetDocument();
    ASSERT_EQ(doc->LineTools().size(), 1u);
    const CLtTool* line = doc->LineTools()[0].get();
    // The anchor's bar index before the drag.
    const long from = view->TimeToIndex(line->Anchor().time);
    const QPoint onLine = (PanePoint(view, 20, 0.5) + PanePoint(view, 5, 0.3)) / 2;
    Click(view, onLine);
    ASSERT_EQ(doc->SelectedLineTool(), line);
    // Three bar spacings to the right; with a spacing of 6 that is 18 pixels.
    Drag(view, onLine, onLine + QPoint(3 * doc->Settings().BarSpacing, 0));
    EXPECT_EQ(view->TimeToIndex(line->Anchor().time), from + 3) << "moved three bars";
    // The file's trailing 1,2,3 land in extra2, extra3 and extra1 in that order. So these checks
    // show that the drag moved the time and kept all three fields.
    EXPECT_EQ(line->Anchor().extra1, 3);
    EXPECT_EQ(line->Anchor().extra2, 1);
    EXPECT_EQ(line->Anchor().extra3, 2);

    ASSERT_NO_FATAL_FAILURE(SaveAndClose(path));
    const QByteArray block = LineBlock(tq::test::fileBytes(path));
    const qsizetype anchor = block.indexOf("\nAnchor=");
    // The Anchor line written after the drag still ends with the changed fields.
    EXPECT_TRUE(block.mid(anchor, block.indexOf('\n', anchor + 1) - anchor).endsWith(",1,2,3")) << block.toStdString();
}

} // namespace
