#pragma once
// The program-wide list of open chart views, in order of registration, and the broadcast of a
// cursor time to every view but the sender. GUI thread only.

#include <QList>
#include <functional>

#include "marketdata/feed_sets.h"

class CChartView;
class QObject;

// add: appends the view; remove: deletes the first entry equal to it (nothing when absent).
void RegisterChartView(CChartView* view, bool add);
const QList<CChartView*>& OpenChartViews();
// Calls SyncCursorTime on every listed view except the sender, in list order, then hands the
// time to the display-plug-in windows through the installed forwarder.
void BroadcastToChartViews(CChartView* sender, FeedTime time);
// The display-plug-in side of the broadcast (installed by the plug-in host when it exists).
void SetCursorTimeForwarder(std::function<void(QObject* sender, FeedTime time)> forwarder);
