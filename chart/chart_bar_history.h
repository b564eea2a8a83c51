#pragma once
// The bars of a chart's series further back than the chart holds: a record set of its own,
// grown on request to reach a given time, for the drawing tools that read bars between their
// points (the regression channel's fit) whatever the chart shows. No widgets: the owner is told
// through `arrived` (on any thread) that new records came in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "marketdata/feed_sets.h"
#include "studies/line_geometry.h"

class CChartBarHistory {
public:
    explicit CChartBarHistory(std::function<void()> arrived);
    ~CChartBarHistory();
    CChartBarHistory(const CChartBarHistory&) = delete;
    CChartBarHistory& operator=(const CChartBarHistory&) = delete;

    // The bars of `expression` from t1 to t2, oldest first. False while the set does not yet
    // reach back to t1: it is then asked for `reach` records (from the newest back). Once the
    // feed has no older records, what there is.
    bool Read(const std::string& expression, FeedTime t1, FeedTime t2, long reach, std::vector<LtBar>* bars);
    // The end times of the newest `reach` records of `expression` that the set holds, oldest
    // first. False while more are on their way (they are asked for here).
    bool Times(const std::string& expression, long reach, std::vector<FeedTime>* times);

    static constexpr long kMaxReach = 20000;

private:
    class Sink;
    bool Attach(const std::string& expression, long reach);
    void Release();

    std::function<void()> m_arrived;
    std::unique_ptr<Sink> m_sink;
    CFeedTRecordSet* m_set = nullptr;
    std::string m_expression;
};
