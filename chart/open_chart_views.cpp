/*
 * Keeps a process-wide list of chart views and a single forwarder callback, both created on first
 * use. It sends a cursor time to every registered view except the sender, then passes it to the
 * forwarder if one is set.
 */
#include "chart/open_chart_views.h"

#include "chart/chart_view.h"

namespace {
QList<CChartView*>& Views()
{
    static QList<CChartView*> views;
    return views;
}
std::function<void(QObject*, FeedTime)>& Forwarder()
{
    static std::function<void(QObject*, FeedTime)> forwarder;
    return forwarder;
}
} // namespace

void RegisterChartView(CChartView* view, bool add)
{
    if (add)
        Views().append(view);
    else
        Views().removeOne(view);
}

const QList<CChartView*>& OpenChartViews() { return Views(); }

void BroadcastToChartViews(CChartView* sender, FeedTime time)
{
    // A copy: a view may close while it shows the time.
    const QList<CChartView*> views = Views();
    for (CChartView* view : views)
        if (view != sender && Views().contains(view))
            view->SyncCursorTime(time);
    if (Forwarder())
        Forwarder()(sender, time);
}

void SetCursorTimeForwarder(std::function<void(QObject*, FeedTime)> forwarder)
{
    Forwarder() = std::move(forwarder);
}
