/*
 * Divides an available height among chart panes in proportion to their heights, then gives the
 * first pane a minimum taken from the others. Fit remembers the shares and the heights it handed
 * out, and reuses the old shares while the panes come back with exactly those heights, so repeated
 * fits do not drift through rounding.
 */
#include "chart/pane_layout.h"

#include <algorithm>
#include <cmath>

void KeepPricePaneFloor(std::vector<CChartPane>& panes, int available)
{
    if (panes.size() < 2)
        return;
    // When less than five times the floor is available, the floor shrinks to a fifth of the
    // available height.
    const int floor = std::min(kPricePaneFloor, available / 5);
    const int need = floor - panes[0].height;
    if (need <= 0)
        return;
    // Taken from the study panes in proportion to their room above their own floor.
    long long spare = 0;
    for (size_t i = 1; i < panes.size(); ++i)
        spare += std::max(0, panes[i].height - kStudyPaneFloor);
    const int wanted = int(std::min<long long>(need, spare));
    if (wanted <= 0)
        return;
    int taken = 0;
    for (size_t i = 1; i < panes.size(); ++i) {
        // Integer division rounds each share down; e.g. a need of 30 against spares of 40 and 20
        // takes 20 and 10. Any shortfall from rounding is taken in the next loop, starting from
        // the last pane and moving upward.
        const int take = int(wanted * std::max(0LL, (long long)panes[i].height - kStudyPaneFloor) / spare);
        panes[i].height -= take;
        taken += take;
    }
    for (size_t i = panes.size() - 1; i >= 1 && taken < wanted; --i) {
        const int take = std::min(wanted - taken, std::max(0, panes[i].height - kStudyPaneFloor));
        panes[i].height -= take;
        taken += take;
    }
    panes[0].height += taken;
}

void CPaneLayout::Fit(std::vector<CChartPane>& panes, int available)
{
    available = std::max(0, available);
    std::vector<int> heights;
    long long total = 0;
    for (const CChartPane& p : panes) {
        heights.push_back(p.height);
        total += std::max(0, p.height);
    }
    if (heights != m_given || m_shares.size() != panes.size()) {
        m_shares.assign(panes.size(), panes.empty() ? 0.0 : 1.0 / double(panes.size()));
        if (total > 0)
            for (size_t i = 0; i < panes.size(); ++i)
                m_shares[i] = double(std::max(0, panes[i].height)) / double(total);
    }
    // Each pane ends where the running sum of shares puts it: the rounding never accumulates.
    double sum = 0.0;
    int top = 0;
    for (size_t i = 0; i < panes.size(); ++i) {
        sum += m_shares[i];
        // The last pane always ends at available; e.g. shares 0.5, 0.25 and 0.25 of 101 end at 51,
        // 76 and 101, giving heights of 51, 25 and 25.
        const int bottom = i + 1 == panes.size() ? available : std::clamp(int(std::lround(sum * available)), top, available);
        panes[i].height = bottom - top;
        top = bottom;
    }
    KeepPricePaneFloor(panes, available);
    m_given.clear();
    for (const CChartPane& p : panes)
        m_given.push_back(p.height);
}
