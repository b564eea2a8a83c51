// The main frame's auto-cycler (its second timer) steps every open chart window.

#include "chart/chart_template.h"

#include <QMdiArea>
#include <iterator>
#include <gtest/gtest.h>

#include "framework/doc_template.h"
#include "framework/frame_timers.h"
#include "framework/symbol_link_hub.h"
#include "chart/chart_doc.h"

namespace {

TEST(ChartAutoCycler, FrameTimerStepsEveryOpenChart)
{
    QMdiArea area;
    CDocManager manager(&area);
    CSymbolLinkHub hub;
    SetSymbolLinkHub(&hub);
    InstallChartWindow();

    // A chart whose links are held (a study dialog is open over it) is not stepped: its tab
    // strip would move away from the symbol the chart keeps.
    struct Case { int cycle; qint64 hint; bool held; };
    const Case cases[] = {{1, ChartHint::CycleSymbol, false}, {2, ChartHint::CycleInterval, false}, {0, 0, false},
                          {1, 0, true}};
    constexpr int kCharts = int(std::size(cases));
    QList<qint64> hints[kCharts];
    for (int i = 0; i < kCharts; ++i) {
        auto* chart = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));
        ASSERT_NE(chart, nullptr);
        chart->Settings().SibAutoCycle = cases[i].cycle;
        chart->SetLinkHold(cases[i].held);
        QObject::connect(chart, &CBaseDoc::viewsUpdated, chart,
                         [&hints, i](QObject*, qint64 hint, QObject*) { hints[i] << hint; });
    }
    CFrameTimers timers(nullptr);
    timers.OnTimer2();
    for (int i = 0; i < kCharts; ++i) {
        if (cases[i].hint)
            EXPECT_TRUE(hints[i].contains(cases[i].hint)) << "chart " << i;
        else
            EXPECT_TRUE(hints[i].isEmpty()) << "chart " << i << " does not cycle: " << hints[i].size();
    }
    for (CBaseDoc* doc : manager.AllDocuments())
        delete doc;
    CFrameTimers::SetAutoCyclerStep({});
    SetSymbolLinkHub(nullptr);
}

} // namespace
