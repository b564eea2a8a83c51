// The main frame's auto-cycler (its second timer) steps every open chart window.

#include "chart/chart_template.h"

#include <QMdiArea>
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

    struct Case { int cycle; qint64 hint; };
    const Case cases[] = {{1, ChartHint::CycleSymbol}, {2, ChartHint::CycleInterval}, {0, 0}};
    QList<qint64> hints[3];
    for (int i = 0; i < 3; ++i) {
        auto* chart = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));
        ASSERT_NE(chart, nullptr);
        chart->Settings().SibAutoCycle = cases[i].cycle;
        QObject::connect(chart, &CBaseDoc::viewsUpdated, chart,
                         [&hints, i](QObject*, qint64 hint, QObject*) { hints[i] << hint; });
    }
    CFrameTimers timers(nullptr);
    timers.OnTimer2();
    for (int i = 0; i < 3; ++i) {
        if (cases[i].hint)
            EXPECT_TRUE(hints[i].contains(cases[i].hint)) << "chart " << i;
        else
            EXPECT_TRUE(hints[i].isEmpty()) << "chart " << i << " does not cycle";
    }
    for (CBaseDoc* doc : manager.AllDocuments())
        delete doc;
    CFrameTimers::SetAutoCyclerStep({});
    SetSymbolLinkHub(nullptr);
}

} // namespace
