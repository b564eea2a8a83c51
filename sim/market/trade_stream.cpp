#include "sim/market/trade_stream.h"

#include <algorithm>
#include <cmath>

#include "sim/market/sim_random.h"

namespace tq::sim {

int HomeExchange(const Instrument& inst)
{
    if (inst.exchange == "NASDAQ") return 1;
    if (inst.exchange == "AMEX") return 2;
    if (inst.exchange == "OPRA") return 8;
    if (inst.exchange == "INDEX") return 9;
    return 0;
}

int StreamEvent::AppendTicks(std::vector<TickRecord>* out) const
{
    const FeedTime t = Time();
    if (trade) {
        out->push_back({t, 0, price, size, exchange, flags});
        return 1;
    }
    out->push_back({t, 1, price, size, exchange, 0});
    out->push_back({t, 3, ask, askSize, askExchange, 0});
    return 2;
}

namespace {

constexpr int kMinuteMs = 60000;
// Trades a minute of average volume has per unit of an instrument's activity weight: a heavily
// traded stock prints a few dozen a minute, a thin one now and then.
constexpr double kTradesPerWeight = 2.5;

} // namespace

std::uint64_t StreamIdOf(const Instrument& inst)
{
    if (inst.kind != InstrumentKind::Option) return static_cast<std::uint64_t>(inst.id) + 1;
    // FNV-1a of the symbol, kept clear of the small numbers ids give.
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : inst.ticker) h = (h ^ c) * 0x100000001B3ull;
    return h | (1ull << 63);
}

Bar TradeWithin(const Bar& bar, long lots)
{
    std::vector<double> prices = MinutePrices(bar);
    while (static_cast<long>(prices.size()) > lots && prices.size() > 1) {
        if (prices.size() > 2) prices.erase(prices.begin() + 1);
        else prices.erase(prices.begin());
    }
    Bar b = bar;
    b.open = prices.front();
    b.close = prices.back();
    b.high = *std::max_element(prices.begin(), prices.end());
    b.low = *std::min_element(prices.begin(), prices.end());
    return b;
}

namespace {

double NormCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

} // namespace

double OptionValue(const Instrument& opt, const Instrument& underlying, double s, FeedTime t)
{
    const double vol = std::max(0.05, underlying.dailyVol * std::sqrt(252.0));
    const double days = std::max(0.5, (static_cast<double>(opt.expiration) - static_cast<double>(t)) / kUnitsPerDay);
    const double years = days / 365.0, r = 0.05, k = opt.strike;
    const double d1 = (std::log(s / k) + (r + vol * vol / 2) * years) / (vol * std::sqrt(years));
    const double d2 = d1 - vol * std::sqrt(years);
    const double call = s * NormCdf(d1) - k * std::exp(-r * years) * NormCdf(d2);
    const double price = opt.isCall ? call : call - s + k * std::exp(-r * years);
    return std::max(0.05, RoundToTick(opt, price));
}

std::vector<Bar> OptionMinutes(std::uint64_t seed, int dayNumber, const Instrument& opt,
                               const Instrument& underlying, const std::vector<Bar>& underlyingMinutes,
                               double open)
{
    const std::uint64_t base = HashKey(seed, StreamIdOf(opt), static_cast<std::uint64_t>(dayNumber), 0x6F7074ull);
    std::vector<Bar> bars;
    bars.reserve(underlyingMinutes.size());
    double last = open;
    for (size_t i = 0; i < underlyingMinutes.size(); ++i) {
        const Bar& u = underlyingMinutes[i];
        Bar b;
        b.time = u.time;
        // Options near the money trade in about half the minutes, far ones now and then.
        const double away = u.close > 0 && opt.strike > 0 ? std::fabs(std::log(u.close / opt.strike)) : 1.0;
        const double chance = 0.05 + 0.45 * std::exp(-away / 0.05);
        if (ToUnit(Mix64(base + 2 * i)) >= chance) {
            b.open = b.high = b.low = b.close = last;
            bars.push_back(b);
            continue;
        }
        const long lots = 1 + static_cast<long>(Mix64(base + 2 * i + 1) % 30);
        const double at[4] = {OptionValue(opt, underlying, u.open, u.time), OptionValue(opt, underlying, u.high, u.time),
                              OptionValue(opt, underlying, u.low, u.time), OptionValue(opt, underlying, u.close, u.time)};
        b.open = at[0];
        b.close = at[3];
        b.high = *std::max_element(std::begin(at), std::end(at));
        b.low = *std::min_element(std::begin(at), std::end(at));
        b = TradeWithin(b, lots);
        b.volume = 100.0 * static_cast<double>(lots);
        last = b.close;
        bars.push_back(b);
    }
    return bars;
}

std::vector<double> MinutePrices(const Bar& bar)
{
    // The prices a minute's trades pass through: its open, its extremes in the order the bar
    // moves, its close; a price the one before already holds is not passed twice.
    const bool rising = bar.close >= bar.open;
    const double points[4] = {bar.open, rising ? bar.low : bar.high, rising ? bar.high : bar.low, bar.close};
    std::vector<double> out;
    for (double p : points)
        if (out.empty() || out.back() != p) out.push_back(p);
    return out;
}

std::vector<StreamEvent> MinuteEvents(const Instrument& inst, const MinuteContext& m)
{
    std::vector<StreamEvent> events;
    const bool index = inst.kind == InstrumentKind::Index;
    const Bar& bar = m.bar;
    const long lots = index ? 0 : static_cast<long>(std::llround(bar.volume / 100.0));
    if (!index && lots <= 0 && m.quoteValues.empty()) return events;
    const std::uint64_t base = HashKey(m.seed, StreamIdOf(inst),
                                       static_cast<std::uint64_t>(m.dayNumber) * 1024 + static_cast<std::uint64_t>(m.minute),
                                       0x7472616465ull);
    auto unit = [&](std::uint64_t k) { return ToUnit(Mix64(base + k)); };
    const StreamKey minuteStart = KeyOf(AtSecondOfDay(m.dayNumber, m.openSecond + 60 * m.minute));
    const double tick = TickOf(inst);
    const double minuteSigma = inst.dailyVol / std::sqrt(static_cast<double>(kSessionMinutes));
    const int home = HomeExchange(inst);
    // The k-th of `count` events of the minute: each at a random moment of its own share of it,
    // after the events before it with `ahead` keys to spare (a quote goes a millisecond ahead of
    // its trade). Two moments drawn in neighbouring shares can fall in one millisecond; the later
    // then takes the next free one, which keeps the minute's last event inside it while the
    // minute holds no more than a trade every two milliseconds.
    auto keyOf = [&](long k, long count, std::uint64_t kk, StreamKey ahead = 0) {
        const StreamKey drawn = minuteStart + 2 +
            static_cast<StreamKey>((static_cast<double>(k) + unit(kk)) * (kMinuteMs - 4) / static_cast<double>(count));
        return events.empty() ? drawn : std::max(drawn, events.back().key + 1 + ahead);
    };
    // A spread on the instrument's scale, at least a tick.
    auto spreadAt = [&](double price, std::uint64_t kk) {
        return std::max(tick, RoundToTick(inst, price * minuteSigma * (0.1 + 0.3 * unit(kk + 3))));
    };
    auto quote = [&](StreamKey key, double bidPrice, double askPrice, std::uint64_t kk) {
        StreamEvent q;
        q.key = key;
        q.price = bidPrice;
        q.ask = askPrice;
        q.size = static_cast<std::uint32_t>(100 * (1 + Mix64(base + kk + 5) % 50));
        q.askSize = static_cast<std::uint32_t>(100 * (1 + Mix64(base + kk + 6) % 50));
        q.exchange = unit(kk + 7) < 0.6 ? home : 3 + static_cast<int>(Mix64(base + kk + 8) % 5);
        q.askExchange = unit(kk + 9) < 0.6 ? home : 3 + static_cast<int>(Mix64(base + kk + 10) % 5);
        return q;
    };

    if (!index && lots <= 0) {
        // Quoted, not traded: a quote about each value in turn.
        const long count = static_cast<long>(m.quoteValues.size());
        for (long k = 0; k < count; ++k) {
            const std::uint64_t kk = 1000 + 16 * static_cast<std::uint64_t>(k);
            const double value = m.quoteValues[static_cast<size_t>(k)], spread = spreadAt(value, kk);
            const double bidPrice = RoundToTick(inst, value - spread / 2);
            events.push_back(quote(keyOf(k, count, kk), bidPrice, RoundToTick(inst, bidPrice + spread), kk));
        }
        return events;
    }
    const std::vector<double> anchors = MinutePrices(bar);

    // How many trades: the minute's share of the day's volume at the instrument's activity.
    long n;
    if (index) {
        n = 12 + static_cast<long>(Mix64(base) % 8);
    } else {
        const double averageMinute = std::max(100.0, inst.avgVolume / kSessionMinutes);
        const double wanted = kTradesPerWeight * inst.weight * bar.volume / averageMinute * (0.7 + 0.6 * unit(1));
        n = std::clamp(static_cast<long>(std::lround(wanted)), static_cast<long>(anchors.size()), lots);
    }
    n = std::clamp<long>(n, static_cast<long>(anchors.size()), (kMinuteMs - 4) / 2);

    // Which trades hold the anchor prices: the first and the last, the extremes between.
    std::vector<long> at(anchors.size());
    at.front() = 0;
    at.back() = n - 1;
    if (anchors.size() == 3) {
        at[1] = n == 3 ? 1 : 1 + static_cast<long>(Mix64(base + 2) % static_cast<std::uint64_t>(n - 2));
    } else if (anchors.size() == 4) {
        long a = 1 + static_cast<long>(Mix64(base + 2) % static_cast<std::uint64_t>(n - 2));
        long b = 1 + static_cast<long>(Mix64(base + 3) % static_cast<std::uint64_t>(n - 2));
        if (a == b) b = a + 1 < n - 1 ? a + 1 : a - 1;
        at[1] = std::min(a, b);
        at[2] = std::max(a, b);
    }

    // Sizes: a lot each, the rest shared out at random, together the minute's volume.
    std::vector<std::uint32_t> sizes(static_cast<size_t>(n), 0);
    if (!index) {
        std::vector<double> w(static_cast<size_t>(n));
        double sum = 0;
        for (long k = 0; k < n; ++k) {
            const double u = unit(100 + static_cast<std::uint64_t>(k));
            w[static_cast<size_t>(k)] = u * u;
            sum += w[static_cast<size_t>(k)];
        }
        long rest = lots - n, given = 0;
        size_t largest = 0;
        for (long k = 0; k < n; ++k) {
            const long extra = sum > 0 ? static_cast<long>(std::floor(static_cast<double>(rest) * w[static_cast<size_t>(k)] / sum)) : 0;
            sizes[static_cast<size_t>(k)] = static_cast<std::uint32_t>(100 * (1 + extra));
            given += extra;
            if (sizes[static_cast<size_t>(k)] > sizes[largest]) largest = static_cast<size_t>(k);
        }
        sizes[largest] += static_cast<std::uint32_t>(100 * (rest - given));
    }

    double high = m.dayHigh, low = m.dayLow;
    double bid = 0, ask = 0, previous = anchors.front();
    size_t leg = 0;
    events.reserve(static_cast<size_t>(n) * 2);
    for (long k = 0; k < n; ++k) {
        const std::uint64_t kk = 1000 + 16 * static_cast<std::uint64_t>(k);
        // A quote before a trade comes a millisecond ahead of it.
        const bool quoted = !index && (k == 0 || unit(kk + 2) < 0.5);
        const StreamKey key = keyOf(k, n, kk, quoted ? 1 : 0);
        while (leg + 1 < at.size() && at[leg + 1] <= k) ++leg;
        double price;
        if (anchors.size() == 1) {
            price = anchors.front();
        } else if (at[leg] == k) {
            price = anchors[leg];
        } else {
            const double from = anchors[leg], to = anchors[leg + 1];
            const double f = static_cast<double>(k - at[leg]) / static_cast<double>(at[leg + 1] - at[leg]);
            const double noise = (unit(kk + 1) - 0.5) * 0.5 * std::fabs(to - from);
            price = std::clamp(RoundToTick(inst, from + (to - from) * f + noise), bar.low, bar.high);
        }
        if (quoted) {
            // A quote that brackets the trade: a rise takes the ask, a fall hits the bid. A trade
            // at the lowest price, with no bid below it, is at the bid.
            const double spread = spreadAt(price, kk), below = RoundToTick(inst, price - spread);
            const bool atAsk = below < price && (price > previous || (price == previous && unit(kk + 4) < 0.5));
            const StreamEvent q = quote(key - 1, atAsk ? below : price,
                                        atAsk ? price : RoundToTick(inst, price + spread), kk);
            bid = q.price;
            ask = q.ask;
            events.push_back(q);
        }
        StreamEvent t;
        t.key = key;
        t.trade = true;
        t.price = price;
        t.size = sizes[static_cast<size_t>(k)];
        t.exchange = index ? 9 : (unit(kk + 11) < 0.7 ? home : 3 + static_cast<int>(Mix64(base + kk + 12) % 5));
        t.flags = kTradeFlagBase;
        if (!index && ask > 0 && price >= ask) t.flags |= kTradeFlagAtAsk;
        else if (!index && bid > 0 && price <= bid) t.flags |= kTradeFlagAtBid;
        if (high == 0 || price > high) high = price;
        if (low == 0 || price < low) low = price;
        if (price >= high) t.flags |= kTradeFlagDayHigh;
        if (price <= low) t.flags |= kTradeFlagDayLow;
        events.push_back(t);
        previous = price;
    }
    return events;
}

} // namespace tq::sim
