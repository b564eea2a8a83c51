#include "tribreak_build.h"

#include "tq_plugin_feed.h"

#include <algorithm>

TpbResult BuildThreePointBreak(const std::vector<TpbBar>& bars, const TpbSettings& settings,
                               std::uint32_t interval, bool scrolledBack)
{
    TpbResult r;
    if (bars.empty())
        return r;
    const int ptBreak = std::max(1, settings.ptBreak);
    const std::uint32_t lastTime = bars.back().time;
    int ty = 0, tm = 0, td = 0;
    tqsdk::EncodedTimeToYMD(lastTime, &ty, &tm, &td);

    double upTrigger = 0, downTrigger = 0, upStart = 0, downStart = 0, upCarry = 0, downCarry = 0;
    double previousClose = 0;
    int direction = 0, run = 0, previousDay = -1;
    bool first = true;
    auto& cols = r.columns;

    for (size_t i = 0; i < bars.size(); ++i) {
        const TpbBar& bar = bars[i];
        if (!bar.hasClose)
            continue;
        if (settings.showAfterCompletion && !scrolledBack && i + 1 == bars.size())
            continue;
        const double close = bar.close;
        int y = 0, m = 0, d = 0;
        tqsdk::EncodedTimeToYMD(bar.time, &y, &m, &d);
        const int today = (lastTime != 0 && y == ty && m == tm && d == td) ? 1 : 0;
        if (first) {
            first = false;
            upTrigger = downTrigger = close;
            r.firstUsedIndex = int(i);
        } else {
            if ((settings.method == kTpbCarryOver || settings.method == kTpbFreshStart) &&
                interval < 43200 && d != previousDay) {
                double x = 0;
                if (settings.method == kTpbCarryOver)
                    x = previousClose;
                else if (bar.hasOpen)
                    x = bar.open;
                if (x != 0) {
                    if (direction == -1)
                        upTrigger = upCarry = x;
                    else if (direction == 1)
                        downTrigger = downCarry = x;
                }
            }
            if (close > upTrigger) {
                double bottom = upTrigger;
                if (direction == -1) {
                    bottom = upStart;
                    r.lastReversalTime = bar.time;
                }
                cols.push_back({bar.time, today, close, bottom, +1});
                run = direction == 1 ? run + 1 : 1;
                direction = 1;
                downStart = upTrigger;
                upTrigger = close;
                upCarry = 0;
                if (run >= ptBreak) {
                    downTrigger = cols[cols.size() - size_t(ptBreak)].bottom;
                    if (downCarry != 0 && downTrigger < downCarry)
                        downTrigger = downCarry;
                }
            } else if (close < downTrigger) {
                double top = downTrigger;
                if (direction == 1) {
                    top = downStart;
                    r.lastReversalTime = bar.time;
                }
                cols.push_back({bar.time, today, top, close, -1});
                run = direction == -1 ? run + 1 : 1;
                direction = -1;
                upStart = downTrigger;
                downTrigger = close;
                downCarry = 0;
                if (run >= ptBreak) {
                    upTrigger = cols[cols.size() - size_t(ptBreak)].top;
                    if (upCarry != 0 && upTrigger > upCarry)
                        upTrigger = upCarry;
                }
            }
        }
        previousClose = close;
        previousDay = d;
        r.lastClose = close;
    }
    r.upTrigger = upTrigger;
    r.downTrigger = downTrigger;
    return r;
}
