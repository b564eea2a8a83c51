#pragma once
// How a chart's plot height is shared among its panes. Heights are always worked out from the
// panes' shares, never from the last heights, so no sequence of resizes makes the panes drift,
// and a chart too small for its panes gives them no negative height.

#include <vector>

#include "chart/chart_doc.h"

// The price pane is never squeezed below what shows its bars: the smaller of 100 pixels and a
// fifth of the panes' height, taken from the study panes (each keeping 16 pixels). A layout the
// user chose above that is kept as it is.
inline constexpr int kPricePaneFloor = 100;
inline constexpr int kStudyPaneFloor = 16;
void KeepPricePaneFloor(std::vector<CChartPane>& panes, int available);

class CPaneLayout {
public:
    // Gives the panes heights that add up to `available` (0 when it is less): the shares the
    // panes had when they were last given heights here, or, when their heights were changed since
    // (a dragged gap, a new pane, a chart file), the shares those heights make.
    void Fit(std::vector<CChartPane>& panes, int available);

private:
    std::vector<double> m_shares;
    std::vector<int> m_given;
};
