#include "spreadbars_build.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tq_plugin_price.h"

namespace spreadbars {

int KindOf(int basCode)
{
    switch (basCode) {
    case 0: return kTrade;
    case 1:
    case 2: return kBid;
    case 3:
    case 4: return kAsk;
    default: return kNone;
    }
}

Walk WalkTicks(const TickList& ticks, int chartLeft, int chartRight, const WalkOptions& o)
{
    Walk w;
    const int width = std::max(0, chartRight - chartLeft);
    w.columns.assign(size_t(width), Column{});
    if (width == 0)
        return w;

    // The quotes in force at each trade: the nearest older bid and ask.
    std::vector<double> bidBefore(ticks.size()), askBefore(ticks.size());
    double bid = 0, ask = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        bidBefore[i] = bid;
        askBefore[i] = ask;
        if (ticks[i].kind == kBid && ticks[i].price > 0) bid = ticks[i].price;
        if (ticks[i].kind == kAsk && ticks[i].price > 0) ask = ticks[i].price;
    }

    const int spacing = std::max(1, o.barSpacing);
    int x = chartRight - 11;
    bool havePrevious = false;
    int prevKind = kNone;
    std::uint32_t prevSecond = 0;
    double lastOfKind[3] = {0, 0, 0};   // trade, bid, ask
    const auto slot = [](int kind) { return kind == kTrade ? 0 : kind == kBid ? 1 : 2; };
    w.ranOut = true;
    for (long i = long(ticks.size()) - 1; i >= 0; --i) {
        const Tick& t = ticks[size_t(i)];
        bool between = true;
        if (t.kind == kTrade) {
            const double b = bidBefore[size_t(i)], a = askBefore[size_t(i)];
            between = !(b > 0 && a > 0) || (t.price >= b && t.price <= a);
        }
        const bool shown = t.kind != kTrade || (between ? o.showTrd : o.showOutside);

        if (havePrevious && shown && t.kind != kNone) {
            const bool sameSecondOtherKind = t.second == prevSecond && t.kind != prevKind;
            bool advance = false;
            if (!sameSecondOtherKind)
                advance = o.progressChart || t.kind != prevKind || t.price != lastOfKind[slot(t.kind)];
            if (advance)
                x -= spacing;
        }
        if (x < chartLeft) {
            w.ranOut = false;
            break;
        }
        const int index = x - chartLeft;
        if (index < 0 || index >= width)   // a chart narrower than the right margin
            continue;
        Column& c = w.columns[size_t(index)];
        w.oldestIndex = i;

        // Volume.
        if (t.kind == kTrade && o.volumeUseTrades) {
            if (!o.separate) c.volume += t.size;
            else if (t.flags & 0x1000) c.bidVolume += t.size;
            else if (t.flags & 0x2000) c.askVolume += t.size;
        } else if ((t.kind == kBid || t.kind == kAsk) && o.volumeUseBidAsk) {
            if (!o.separate) c.volume += t.size;
            else if (t.kind == kBid) c.bidVolume += t.size;
            else c.askVolume += t.size;
        }
        w.maxVolume = std::max(w.maxVolume, c.volume);
        w.maxBidVolume = std::max(w.maxBidVolume, c.bidVolume);
        w.maxAskVolume = std::max(w.maxAskVolume, c.askVolume);

        if (t.kind == kNone || !shown || !(t.price > 0))
            continue;
        c.time = t.second;
        if (t.kind == kBid) {
            c.bid = t.price;
            if (w.newestBid < 0) w.newestBid = i;
        } else if (t.kind == kAsk) {
            c.ask = t.price;
            if (w.newestAsk < 0) w.newestAsk = i;
        } else {
            (between ? c.trade : c.outside) = t.price;
            if (w.newestTrade < 0) w.newestTrade = i;
        }
        if (w.low == 0 || t.price < w.low) w.low = t.price;
        if (t.price > w.high) w.high = t.price;
        havePrevious = true;
        prevKind = t.kind;
        prevSecond = t.second;
        lastOfKind[slot(t.kind)] = t.price;
    }
    return w;
}

double GridStep(double range, int labels)
{
    const double wanted = range / std::max(1, labels);
    double step = 0.00001;
    for (int k = 0; step < wanted && k < 40; ++k)
        step *= (k % 2 == 0) ? 5 : 2;
    return step;
}

int AxisLabelCount(double a, double b, double c)
{
    if (b == 0 || c == 0)
        return 1;
    return int(std::trunc(a / c / b + 0.9)) + 1;
}

namespace {
Range Rounded(double low, double high, double step)
{
    Range r;
    r.step = step;
    // Rounded outwards as every price axis rounds its range to its lines.
    const tqsdk::PriceAxisLines lines =
        tqsdk::PriceAxisLinesEvery(low, high, step, step, std::numeric_limits<int>::max());
    r.low = lines.count > 0 ? lines.First() : low;
    r.high = lines.count > 0 ? lines.Last() : high;
    return r;
}
} // namespace

Range AutoRange(double dataLow, double dataHigh, int labels, double centreMid)
{
    if (!(dataHigh > 0) || dataHigh < dataLow)
        return {};
    const double step = GridStep(dataHigh - dataLow, labels);
    double low = dataLow - step / 2, high = dataHigh + step / 2;
    if (centreMid > 0) {
        const double shift = centreMid - (low + high) / 2;
        low += shift;
        high += shift;
    }
    return Rounded(low, high, step);
}

Range FixedRange(double low, double high, int labels)
{
    Range r;
    r.low = low;
    r.high = high;
    r.step = high > low ? GridStep(high - low, labels) : 0;
    return r;
}

int VolumeSplitRow(int top, int height, std::uint32_t maxBid, std::uint32_t maxAsk)
{
    const double total = double(maxBid) + double(maxAsk);
    if (total <= 0)
        return top + height / 2;
    return top + int(height * (double(maxAsk) / total));
}

std::vector<int> TimeLabelColumns(const std::vector<Column>& columns, int slots)
{
    std::vector<int> out;
    const int width = int(columns.size());
    if (slots < 2 || width < 2)
        return out;
    for (int s = 1; s < slots; ++s) {
        int x = width - 1 - int(double(width - 1) * s / slots);
        while (x > 0 && !columns[size_t(x)].HasTick())
            --x;
        if (x > 0 && columns[size_t(x)].HasTick() && (out.empty() || out.back() != x))
            out.push_back(x);
    }
    return out;
}

} // namespace spreadbars
