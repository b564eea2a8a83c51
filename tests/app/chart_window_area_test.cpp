// A chart in the main frame's window area polls its studies for new data while any part of it is
// in the area: a chart window larger than the area, straddling it with every corner outside,
// repaints a formula-driven study when its data change; a window wholly outside the area,
// minimised or hidden is not polled.
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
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
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "studies/chart_study.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

// A study that counts how often the chart's timer asks it for new data.
class PolledStudy final : public CChartStudy {
public:
    int polls = 0;
    int NeedsRecalc() override
    {
        ++polls;
        return 0;
    }
    int IsDataPending() override { return 0; }
    void BuildCursorValues(int, const CChartDocSettings*) override {}
    std::string GetTitle() const override { return "Polled"; }
    std::string GetFormulaText() const override { return {}; }
    void BindFields() override {}
    void Draw(QPainter&, const CChartDocSettings*, const int*) override {}
    int CalcMinMax() override { return 0; }
    void SetSymbolInterval(const std::string&, const std::string&, int) override {}
    int WriteBlock(QIODevice&) override { return 1; }
    int ReadBlock(QIODevice&, double) override { return 1; }
};

class ChartWindowAreaTest : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow};
        parts.linkIbmDaily = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
        CBaseDoc* chart = NewWindow(CMainFrame::ID_NEW_CHART);
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->Frames().size(), 1);
        sub = qobject_cast<QMdiSubWindow*>(chart->Frames()[0]);
        ASSERT_NE(sub, nullptr);
        view = qobject_cast<CChartView*>(sub->widget());
        ASSERT_NE(view, nullptr);
        auto study = std::make_unique<PolledStudy>();
        polled = study.get();
        polled->SetPaneId(0);
        view->GetDocument()->AppendStudy(std::move(study));
        // High - Low of another symbol's days: only the timer repaints the chart for its data.
        view->AddExpressionStudy(QStringLiteral("MSFT"), QStringLiteral("MSFT range"), QStringLiteral("High(D) - Low(D)"));
        Deliver();
    }
    // The formulas' data requests go through the data-set manager, as in the program.
    void BeforeFrame() override
    {
        TheDataSetManager().SetFeed(&dravix);
        SetFormulaMarketData(&TheFormulaMarketData());
    }
    void TearDown() override
    {
        ManualMarketProgram::TearDown();
        SetFormulaMarketData(nullptr);
        TheDataSetManager().SetFeed(nullptr);
    }
    void Deliver()
    {
        for (int i = 0; i < 3; ++i) {
            while (TheDataSetManager().ProcessPendingRequests()) {
            }
            Settle(1);
        }
    }
    // The view's rectangle in the coordinates of the area's client rectangle.
    QRect ViewInArea() const { return QRect(view->mapTo(Area()->viewport(), QPoint(0, 0)), view->size()); }

    QMdiSubWindow* sub = nullptr;
    CChartView* view = nullptr;
    PolledStudy* polled = nullptr;
};

TEST_F(ChartWindowAreaTest, AChartLargerThanTheAreaRepaintsItsFormulaStudyOnNewData)
{
    // Settled in sight: the timer polls, every study has drawn what it has.
    CChartDoc* doc = view->GetDocument();
    ASSERT_TRUE(tq::test::waitFor([&] {
        Deliver();
        return polled->polls > 0 && !doc->GetStudy(doc->StudyCount() - 1)->IsDataPending();
    }));

    const QRect area = Area()->viewport()->rect();
    sub->setGeometry(area.adjusted(-60, -60, 60, 60));
    Deliver();
    const QRect mine = ViewInArea();
    ASSERT_TRUE(mine.contains(area)) << "the chart covers the whole area";
    for (QPoint corner : {mine.topLeft(), mine.topRight(), mine.bottomLeft(), mine.bottomRight()})
        ASSERT_FALSE(area.contains(corner));
    ASSERT_TRUE(view->isVisible());

    const int before = view->PaintCount();
    ASSERT_TRUE(client.InjectTrade("MSFT", 1000.0, 100));   // a new high of the day
    EXPECT_TRUE(tq::test::waitFor([&] {
        Deliver();
        return view->PaintCount() > before;
    })) << "new data of the formula study repaint the chart";
}

// Out of sight, a chart is not polled; back in sight it is, at once.
TEST_F(ChartWindowAreaTest, AChartOutOfSightIsNotPolled)
{
    const QRect area = Area()->viewport()->rect();
    const struct {
        const char* name;
        std::function<void()> put;
        bool polled;
    } cases[] = {
        {"wholly right of the area", [&] { sub->setGeometry(area.right() + 20, 10, 300, 200); }, false},
        {"wholly below the area", [&] { sub->setGeometry(10, area.bottom() + 20, 300, 200); }, false},
        {"one corner in the area", [&] { sub->setGeometry(area.right() - 40, area.bottom() - 40, 300, 200); }, true},
        {"one edge's middle in the area", [&] { sub->setGeometry(-100, 30, area.width() + 200, 300); }, true},
        {"minimised", [&] { sub->showMinimized(); }, false},
        {"restored", [&] { sub->showNormal(); sub->setGeometry(10, 10, 300, 200); }, true},
        {"hidden", [&] { sub->hide(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.put();
        Deliver();
        const int before = polled->polls;
        view->OnTimer(1);
        EXPECT_EQ(polled->polls > before, c.polled);
    }
}

} // namespace
