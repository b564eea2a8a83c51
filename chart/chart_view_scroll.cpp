// The chart's horizontal position: how far it is scrolled back over older bars, or how many bar
// slots it leaves empty right of the newest bar for the future, and the newest bar's column that
// every bar column counts from.
#include <QWheelEvent>
#include <algorithm>

#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "studies/chart_study.h"

void CChartView::ScrollStudies(int bars)
{
    for (const auto& s : m_doc->Studies())
        s->ScrollX(bars);
}

void CChartView::ScrollChart(int bars)
{
    const int barSlots = BarSlotsOf(m_plotRect.width(), std::max(1, m_doc->Settings().BarSpacing));
    const int before = m_chartOffset;
    const int marginBefore = RightMarginBars();
    // From where the chart stands (a margin wider than the pane shows counts as the shown one),
    // forward no further than leaves the newest bar on the chart.
    m_chartOffset = ClampChartOffset((long long)ClampChartOffset(before, barSlots) + bars, barSlots);
    m_doc->Settings().ChartOffset = m_chartOffset;
    // A record set resized while scrolled back keeps its oldest bar, not its newest: the margin
    // is given up before the sets scroll back, and taken once they are at the newest bar again.
    const bool marginChanged = RightMarginBars() != marginBefore;
    if (marginChanged && bars < 0)
        RecalcPanes();
    if (const int back = ScrolledBackOf(m_chartOffset) - ScrolledBackOf(before))
        ScrollStudies(back);
    if (marginChanged && bars > 0)
        RecalcPanes();
}

void CChartView::ScrollNewData(CChartStudy* study)
{
    if (const int back = ScrolledBackOf(m_chartOffset))
        study->ScrollX(back);
}

void CChartView::ClampOffsetToSlots()
{
    if (!m_doc || m_plotRect.isEmpty())
        return;
    const int barSlots = BarSlotsOf(m_plotRect.width(), std::max(1, m_doc->Settings().BarSpacing));
    const int clamped = ClampChartOffset(m_chartOffset, barSlots);
    if (clamped == m_chartOffset)
        return;
    const int back = ScrolledBackOf(clamped) - ScrolledBackOf(m_chartOffset);
    m_chartOffset = clamped;
    m_doc->Settings().ChartOffset = clamped;
    if (back != 0)
        ScrollStudies(back);
}

int CChartView::RightMarginBars() const
{
    const int spacing = m_doc ? std::max(1, m_doc->Settings().BarSpacing) : 1;
    return RightMarginOf(m_chartOffset, BarSlotsOf(m_plotRect.width(), spacing));
}

int CChartView::NewestBarX() const
{
    const int spacing = m_doc ? std::max(1, m_doc->Settings().BarSpacing) : 1;
    return NewestBarColumn(m_plotRect.right, RightMarginBars(), spacing);
}

void CChartView::wheelEvent(QWheelEvent* event)
{
    if (!m_doc)
        return;
    const int n = event->angleDelta().y() / 120;
    if (n != 0) {
        ScrollChart(n);
        update();
    }
    event->accept();
}
