/*
 * Builds the simulated market's bar history, and reads CSV daily bars that can replace it for an
 * instrument. Generated daily bars start from LogLevels, whose per-trading-day levels feed
 * MakeDailyBar as a previous close and a close. DailyBar and DailyBars read the same level
 * indices, so a day's bar is the same whichever one asks for it. DayPath turns one daily bar into
 * its session's one-minute bars, for past intraday days (MinuteBars) and for the live market day
 * (TodayMinutes). Once CSV rows are set for an instrument, DailyBars returns them, MinuteBars
 * returns nothing, and the market day continues from the last row's close.
 */
#include "sim/market/history.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "sim/market/bar_rule.h"
#include "sim/market/sim_random.h"
#include "sim/market/trade_stream.h"

namespace tq::sim {

// Uses the RoundToTick overload that takes a decimal count, with two decimals.
double RoundCents(double price)
{
    return RoundToTick(2, price);
}

namespace {

// Splits on commas, semicolons or tabs outside quotes. A double quote toggles quoting and is
// dropped, so the line "a,b";c gives the cells a,b and c. Carriage returns are dropped so CRLF
// lines parse, and every cell is trimmed.
std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') { quoted = !quoted; continue; }
        if ((c == ',' || c == ';' || c == '\t') && !quoted) { cells.push_back(cell); cell.clear(); continue; }
        if (c != '\r') cell += c;
    }
    cells.push_back(cell);
    for (std::string& s : cells) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
    }
    return cells;
}

// Accepts eight digits read as year, month and day, or three numbers joined by one repeated
// separator (-, / or .). A first number above 31 cannot be a month, so it is taken as the year;
// otherwise the order is month, day, year.
bool ParseDate(const std::string& s, int* dayNumber)
{
    int y = 0, m = 0, d = 0;
    char sep1 = 0, sep2 = 0;
    std::istringstream in(s);
    if (s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        y = std::stoi(s.substr(0, 4)); m = std::stoi(s.substr(4, 2)); d = std::stoi(s.substr(6, 2));
    } else {
        int a = 0, b = 0, c = 0;
        if (!(in >> a >> sep1 >> b >> sep2 >> c)) return false;
        // Mixed or unknown separators mean the cell is not a date, which on the first line marks a
        // header.
        if (sep1 != sep2 || (sep1 != '-' && sep1 != '/' && sep1 != '.')) return false;
        if (a > 31) { y = a; m = b; d = c; }      // YYYY-MM-DD, YYYY/MM/DD
        else { m = a; d = b; y = c; }              // MM/DD/YYYY
    }
    if (y < 1801 || y > 2200 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    *dayNumber = DayNumber(y, m, d);
    return true;
}

// The whole string must be one finite number, so trailing text, NaN and infinities count as a
// missing cell.
bool ParseNumber(const std::string& s, double* v)
{
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(*v);
}

} // namespace

namespace {

// Decimals a number's text needs: the digits after its point without trailing zeros.
int DecimalsOf(const std::string& text)
{
    const size_t point = text.find('.');
    if (point == std::string::npos)
        return 0;
    size_t end = point + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    // Example: 12.3400 drops its two trailing zeros and gives 2, while 7 and 7.0 both give 0.
    // Digits end at any non-digit, so 1.25e3 gives 2.
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    return static_cast<int>(end - point - 1);
}

} // namespace

// Rows go into a map keyed by day number, which sorts them and lets a later row for the same day
// replace an earlier one. The decimal count starts at 2 and only grows.
bool ReadCsvDailyBars(const std::string& path, std::vector<Bar>* bars, std::string* error, int* priceDecimals)
{
    int decimals = 2;
    bars->clear();
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    // Positional order for a headerless file; a header row sets each entry to the column it finds,
    // or to -1.
    int col[6] = {0, 1, 2, 3, 4, 5};   // Date, Open, High, Low, Close, Volume
    std::string line;
    bool first = true;
    std::map<int, Bar> byDay;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = SplitCsv(line);
        if (cells.size() < 5) continue;
        if (first) {
            first = false;
            int day;
            // The first line with at least five cells is a header only when its first cell is not
            // a date; a dated first line is read as data.
            if (!ParseDate(cells[0], &day)) {   // a header line
                static const char* names[6] = {"DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOLUME"};
                for (int k = 0; k < 6; ++k) {
                    col[k] = -1;
                    for (size_t c = 0; c < cells.size(); ++c) {
                        std::string u = ToUpper(cells[c]);
                        // An exact CLOSE column wins wherever it stands. ADJ CLOSE is only the
                        // first fallback until CLOSE is seen. For every other name the first match
                        // ends the search.
                        if (u == names[k] || (k == 4 && u == "ADJ CLOSE" && col[k] < 0)) { col[k] = static_cast<int>(c); if (u == names[k]) break; }
                    }
                }
                if (col[0] < 0 || col[4] < 0) {
                    if (error) *error = "no Date and Close columns in " + path;
                    return false;
                }
                continue;
            }
        }
        // A missing column or short row gives an empty cell, which every parser rejects, so the
        // defaults below apply.
        auto cell = [&](int k) -> std::string {
            return col[k] >= 0 && col[k] < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(col[k])] : std::string();
        };
        int day;
        double close;
        if (!ParseDate(cell(0), &day) || !ParseNumber(cell(4), &close) || close <= 0) continue;
        Bar b;
        b.time = AtSecondOfDay(day, kSessionCloseSecond);
        b.close = close;
        // A missing or non-positive open becomes the close, and missing highs and lows become the
        // open-close envelope. The next two lines widen any given high or low that does not
        // contain the open and close.
        if (!ParseNumber(cell(1), &b.open) || b.open <= 0) b.open = close;
        if (!ParseNumber(cell(2), &b.high)) b.high = std::max(b.open, close);
        if (!ParseNumber(cell(3), &b.low)) b.low = std::min(b.open, close);
        b.high = std::max({b.high, b.open, close});
        b.low = std::min({b.low, b.open, close});
        if (!ParseNumber(cell(5), &b.volume) || b.volume < 0) b.volume = 0;
        for (int k = 1; k <= 4; ++k)
            decimals = std::max(decimals, DecimalsOf(cell(k)));
        byDay[day] = b;
    }
    for (auto& [day, bar] : byDay) bars->push_back(bar);
    if (priceDecimals) {
        double highest = 0;
        for (const Bar& b : *bars) highest = std::max(highest, b.high);
        // Capped at kMaxPriceDecimals, then lowered while the highest price in units reaches the
        // 31-bit limit, but never below 2. Example: a highest price of 50000 at 5 decimals is 5e9
        // units, so 4 decimals (5e8 units) are kept.
        decimals = std::min(decimals, kMaxPriceDecimals);
        while (decimals > 2 && highest * std::pow(10.0, decimals) >= 2147483647.0) --decimals;
        *priceDecimals = decimals;
    }
    if (bars->empty() && error) *error = "no rows in " + path;
    return !bars->empty();
}

// Drops rows timed at or after the market day's midnight, because that day is produced live. A
// later call replaces the instrument's rows; DailyBars and PreviousClose take the last row as the
// latest.
void HistoryGenerator::SetCsvHistory(int instrumentId, std::vector<Bar> bars)
{
    // Only days before the market day: the market day is live.
    const FeedTime limit = AtSecondOfDay(m_marketDay, 0);
    bars.erase(std::remove_if(bars.begin(), bars.end(), [&](const Bar& b) { return b.time >= limit; }),
               bars.end());
    m_csv[instrumentId] = std::move(bars);
}

// Floor division makes negative offsets count backwards. Example: day 9 gives d = 5, week 0,
// offset 5 clamped to 4, the same index as day 8. Day 3 gives d = -1, week -1, offset 6 clamped to
// 4, so index -1.
long TradingIndex(int dayNumber)
{
    // Day 4 (1801-01-05) was a Monday; a Saturday or Sunday counts as the Friday before it.
    const long d = dayNumber - 4L;
    const long weeks = d >= 0 ? d / 7 : (d - 6) / 7;
    const long inWeek = d - weeks * 7;
    return weeks * 5 + std::min(inWeek, 4L);
}

// Inverse of TradingIndex on weekdays. Example: index -1 gives week -1 and offset 4, so day 4 - 7
// + 4 = 1, and TradingIndex(1) is -1 again.
int DayOfTradingIndex(long index)
{
    const long weeks = index >= 0 ? index / 5 : (index - 4) / 5;
    return static_cast<int>(4 + weeks * 7 + (index - weeks * 5));
}

// Trading index n lies in block floor(n / kBlockDays) at offset at. The level is the straight line
// from this block's anchor to the next one, plus the block's walk with its own line from 0 to
// w[kBlockDays] taken out. So it equals a0 at offset 0 and would reach a1 at offset kBlockDays,
// and consecutive blocks join without a jump.
std::vector<double> HistoryGenerator::LogLevels(const Instrument& inst, long first, int count) const
{
    // Independent anchors every kBlockDays trading days, joined by a bridge that carries the
    // block's own walk with the stock's daily volatility.
    const std::uint64_t id = static_cast<std::uint64_t>(inst.id) + 1;
    auto anchor = [&](long b) {
        const std::uint64_t k = HashKey(m_seed, id, static_cast<std::uint64_t>(b), 0x616E6368ull);
        // Anchors are normal draws with a standard deviation of 0.2 in log price, whatever the
        // instrument's volatility.
        return 0.2 * ToNormal(Mix64(k ^ 1), Mix64(k ^ 2));
    };
    std::vector<double> levels(static_cast<size_t>(std::max(0, count)));
    std::array<double, kBlockDays + 1> w{};
    long block = 0;
    double a0 = 0, a1 = 0;
    bool have = false;
    for (int i = 0; i < count; ++i) {
        const long n = first + i;
        // Example: n = -1 gives block -1 and offset 63 when kBlockDays is 64.
        const long b = n >= 0 ? n / kBlockDays : (n - kBlockDays + 1) / kBlockDays;
        if (!have || b != block) {
            block = b;
            have = true;
            a0 = anchor(b);
            a1 = anchor(b + 1);
            // A different last key argument from the anchors' keeps the walk's draws separate from
            // the anchor draws of the same block.
            const std::uint64_t walkKey = HashKey(m_seed, id, static_cast<std::uint64_t>(b), 0x77616C6Bull);
            for (int j = 1; j <= kBlockDays; ++j)
                w[static_cast<size_t>(j)] = w[static_cast<size_t>(j) - 1] +
                    inst.dailyVol * ToNormal(Mix64(walkKey + 2 * static_cast<std::uint64_t>(j)),
                                             Mix64(walkKey + 2 * static_cast<std::uint64_t>(j) + 1));
        }
        const int at = static_cast<int>(n - block * kBlockDays);
        const double t = static_cast<double>(at) / kBlockDays;
        // Example: at = 32 gives t = 0.5 and the level a0 + (a1 - a0) / 2 + w[32] - w[64] / 2.
        levels[static_cast<size_t>(i)] = a0 + (a1 - a0) * t + w[static_cast<size_t>(at)] - t * w[kBlockDays];
    }
    return levels;
}

Bar HistoryGenerator::DailyBar(const Instrument& inst, int day) const
{
    auto csv = m_csv.find(inst.id);
    if (csv != m_csv.end() && !csv->second.empty()) {
        // A stock served from a file trades on from its last row: its live day opens at the last
        // close (a forex pair trades round the clock; a file's history has no overnight news).
        const double prevClose = csv->second.back().close;
        // The close is one lognormal step of dailyVol from the file's last close, and the open is
        // that close. The XOR values 11 and 12 give draws that MakeDailyBar, which uses the same
        // key, does not use for its own 3 to 10.
        const std::uint64_t k = HashKey(m_seed, static_cast<std::uint64_t>(inst.id) + 1, static_cast<std::uint64_t>(day));
        return MakeDailyBar(inst, day, prevClose, prevClose * std::exp(inst.dailyVol * ToNormal(Mix64(k ^ 11), Mix64(k ^ 12))),
                            false);
    }
    // The levels at the day's trading index and the one before it give prevClose and close.
    // DailyBars uses the same two indices for this day, so the bars agree.
    const std::vector<double> levels = LogLevels(inst, TradingIndex(day) - 1, 2);
    return MakeDailyBar(inst, day, inst.refPrice * std::exp(levels[0]), inst.refPrice * std::exp(levels[1]));
}

// Every draw comes from one key of seed, instrument and day, XORed with its own constant, so the
// bar depends only on those. The high and low extend the open-close envelope by half a volatility
// times an absolute normal. They are widened again after tick rounding, which could pull them
// inside the open or close. Volume is rounded to hundreds with a floor of 2000, enough for the
// four key minutes' four lots each in DayPath; indices get 0.
Bar HistoryGenerator::MakeDailyBar(const Instrument& inst, int day, double prevClose, double close, bool gapOpen) const
{
    const std::uint64_t k = HashKey(m_seed, static_cast<std::uint64_t>(inst.id) + 1, static_cast<std::uint64_t>(day));
    const double sigma = inst.dailyVol;
    Bar b;
    b.time = AtSecondOfDay(day, kSessionCloseSecond);
    b.close = RoundToTick(inst, close);
    b.open = RoundToTick(inst, gapOpen ? prevClose * std::exp(0.25 * sigma * ToNormal(Mix64(k ^ 3), Mix64(k ^ 4))) : prevClose);
    b.high = RoundToTick(inst, std::max(b.open, b.close) * std::exp(0.5 * sigma * std::fabs(ToNormal(Mix64(k ^ 5), Mix64(k ^ 6)))));
    b.low = RoundToTick(inst, std::min(b.open, b.close) * std::exp(-0.5 * sigma * std::fabs(ToNormal(Mix64(k ^ 7), Mix64(k ^ 8)))));
    b.high = std::max(b.high, std::max(b.open, b.close));
    b.low = std::min(b.low, std::min(b.open, b.close));
    // At least enough lots for the minutes that hold the day's open, high, low and close to
    // trade each of their prices.
    b.volume = inst.kind == InstrumentKind::Index
                   ? 0.0
                   : std::max(2000.0, std::round(inst.avgVolume * std::exp(0.35 * ToNormal(Mix64(k ^ 9), Mix64(k ^ 10)) - 0.06) / 100.0) * 100.0);
    return b;
}

double HistoryGenerator::PreviousClose(const Instrument& inst) const
{
    auto it = m_csv.find(inst.id);
    if (it != m_csv.end() && !it->second.empty()) return it->second.back().close;
    return DailyBar(inst, m_calendar.PreviousTradingDay(m_marketDay)).close;
}

// Empty for a file-served instrument. Otherwise gives the kIntradayDays calendar trading days
// before the market day, each inserted at the front so the result is oldest first. The market day
// itself is not included.
std::vector<int> HistoryGenerator::IntradayDays(const Instrument& inst) const
{
    std::vector<int> days;
    if (m_csv.count(inst.id)) return days;
    int d = m_marketDay;
    for (int k = 0; k < kIntradayDays; ++k) {
        d = m_calendar.PreviousTradingDay(d);
        days.insert(days.begin(), d);
    }
    return days;
}

// The per-minute volatility is dailyVol / sqrt(n), so that n steps add up to the daily variance.
// The walk is turned into a bridge from the log open to the log close, and its range is then
// fitted to the day's high and low.
std::vector<Bar> HistoryGenerator::DayPath(const Instrument& inst, int dayNumber, const Bar& daily) const
{
    const int n = m_calendar.Minutes();
    const size_t un = static_cast<size_t>(n);
    const double sigma = inst.dailyVol / std::sqrt(static_cast<double>(n));
    const std::uint64_t base = HashKey(m_seed, static_cast<std::uint64_t>(inst.id) + 1, static_cast<std::uint64_t>(dayNumber), 0x6D696Eull);
    // A Brownian bridge from the open to the close at the minutes' ends, and each minute's own
    // extremes between its ends (the law of a bridge's maximum and minimum), in log prices.
    std::vector<double> x(un + 1, 0.0), up(un + 1, 0.0), down(un + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        x[static_cast<size_t>(i)] = x[static_cast<size_t>(i) - 1] + sigma * ToFastNormal(Mix64(base + static_cast<std::uint64_t>(i)));
    const double lo = std::log(daily.open), lc = std::log(daily.close), wn = x[un];
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        x[static_cast<size_t>(i)] = lo + (lc - lo) * t + x[static_cast<size_t>(i)] - t * wn;
    }
    // Each minute's extremes use the closed form for a bridge between x[i-1] and x[i]. With d
    // their difference and U the unit draw, the extreme is x[i-1] + (d ± sqrt(d² - 2σ² ln U)) / 2.
    // For U at most 1, up[i] is at least the larger end and down[i] at most the smaller. The 1e-12
    // floor keeps the log finite.
    const double s2 = 2.0 * sigma * sigma;
    for (size_t i = 1; i <= un; ++i) {
        const std::uint64_t key = Mix64(base ^ (0x1234567ull + i));
        const double d = x[i] - x[i - 1];
        up[i] = x[i - 1] + (d + std::sqrt(d * d - s2 * std::log(std::max(1e-12, ToUnit(key))))) / 2.0;
        down[i] = x[i - 1] + (d - std::sqrt(d * d - s2 * std::log(std::max(1e-12, ToUnit(Mix64(key)))))) / 2.0;
    }
    // The whole path (minute extremes included) is brought inside the day's range so that it
    // reaches the day's high and low in a minute each and moves freely below them, as a market
    // does, instead of running along a clamped lid: a side the path falls short of is
    // stretched out to its extreme (the open and close kept), a side it passes is reflected at
    // its extreme, as a walk is at a barrier, and the nearest minute then touches it.
    const double top = std::max(lo, lc), bottom = std::min(lo, lc);
    const double lh = std::log(daily.high), ll = std::log(daily.low);
    const double rawMax = *std::max_element(up.begin() + 1, up.end());
    const double rawMin = *std::min_element(down.begin() + 1, down.end());
    // The stretch scales values above the higher of open and close so that rawMax lands on lh, but
    // only when rawMax is at or below lh; the low side works the same way. The fold then reflects
    // into [ll, lh]. Example with ll = 0 and lh = 1: 1.3 becomes 0.7 and -0.2 becomes 0.2. A
    // zero-width day maps every value to its low.
    auto stretch = [&](double v) {
        if (v > top && rawMax > top && rawMax <= lh) v = top + (v - top) * (lh - top) / (rawMax - top);
        else if (v < bottom && rawMin < bottom && rawMin >= ll) v = bottom + (v - bottom) * (ll - bottom) / (rawMin - bottom);
        const double width = lh - ll;
        if (width <= 0) return ll;
        double r = std::fmod(v - ll, 2.0 * width);
        if (r < 0) r += 2.0 * width;
        return ll + (r <= width ? r : 2.0 * width - r);
    };
    auto price = [&](double v) { return std::clamp(RoundToTick(inst, std::exp(stretch(v))), daily.low, daily.high); };

    // Each minute's share of the day's volume, heavier at the open and the close.
    const bool index = inst.kind == InstrumentKind::Index;
    std::vector<double> weights(un);
    double weightSum = 0.0;
    for (int i = 0; i < n; ++i) {
        // u runs from -1 at the first minute towards 1 at the last, so the shape is 2.5 at the
        // ends and 1 at midsession, times 0.5 plus a unit draw.
        const double u = (i - n / 2.0) / (n / 2.0);
        weights[static_cast<size_t>(i)] = (1.0 + 1.5 * u * u) * (0.5 + ToUnit(Mix64(base ^ (0xABCDull + static_cast<std::uint64_t>(i)))));
        weightSum += weights[static_cast<size_t>(i)];
    }
    std::vector<long> lots(un, 0);
    long shared = 0;
    const long dayLots = static_cast<long>(std::llround(daily.volume / 100.0));
    for (size_t i = 0; i < un; ++i) {
        lots[i] = static_cast<long>(std::llround(static_cast<double>(dayLots) * weights[i] / weightSum));
        shared += lots[i];
    }
    // What rounding left over goes to the busiest minute, so the minutes sum to the day.
    const size_t busiest = static_cast<size_t>(std::max_element(lots.begin(), lots.end()) - lots.begin());
    // Example: 10 lots over three equal weights round to 3 each, which sums to 9. The first of the
    // tied minutes takes the extra lot and gets 4.
    lots[busiest] = std::max(0L, lots[busiest] + dayLots - shared);

    // The minutes that hold the day's open, high, low and close trade each of their four prices.
    std::vector<double> hi(un), lw(un);
    for (size_t i = 1; i <= un; ++i) {
        const double a = price(up[i]), b = price(down[i]), c = price(x[i - 1]), d = price(x[i]);
        hi[i - 1] = std::max({a, b, c, d});
        lw[i - 1] = std::min({a, b, c, d});
    }
    // The minute with the highest high takes the day's high exactly, and the one with the lowest
    // low takes the day's low.
    const size_t hiAt = static_cast<size_t>(std::max_element(hi.begin(), hi.end()) - hi.begin());
    const size_t loAt = static_cast<size_t>(std::min_element(lw.begin(), lw.end()) - lw.begin());
    hi[hiAt] = daily.high;
    lw[loAt] = daily.low;
    std::vector<char> key(un, 0);
    for (size_t k : {size_t{0}, hiAt, loAt, un - 1}) key[k] = 1;
    // Key minutes are topped up to four lots, one lot at a time, from the non-key minute with the
    // most lots. This stops when no other minute has lots left. Moving lots never changes the
    // day's total.
    if (!index)
        for (size_t k = 0; k < un; ++k)
            while (key[k] && lots[k] < 4) {
                size_t from = un;
                for (size_t j = 0; j < un; ++j)
                    if (!key[j] && lots[j] > 0 && (from == un || lots[j] > lots[from])) from = j;
                if (from == un) break;
                --lots[from];
                ++lots[k];
            }

    std::vector<Bar> bars(un);
    double prev = daily.open;
    for (size_t i = 1; i <= un; ++i) {
        Bar& b = bars[i - 1];
        b.time = AtSecondOfDay(dayNumber, m_calendar.OpenSecond() + 60 * static_cast<int>(i));
        b.volume = index ? 0.0 : 100.0 * static_cast<double>(lots[i - 1]);
        const double close = i == un ? daily.close : price(x[i]);
        // A flat no-trade bar leaves prev unchanged, so the next traded minute opens at the last
        // traded price.
        if (!index && lots[i - 1] == 0) {
            // No trade this minute: the bar stays at the last price.
            b.open = b.high = b.low = b.close = prev;
            continue;
        }
        b.open = prev;
        b.close = close;
        b.high = std::max({hi[i - 1], b.open, b.close});
        b.low = std::min({lw[i - 1], b.open, b.close});
        if (i == 1) { b.high = std::max(b.high, daily.open); b.low = std::min(b.low, daily.open); }
        // A minute of fewer lots than prices trades only what it can.
        if (!index) b = TradeWithin(b, lots[i - 1]);
        prev = b.close;
    }
    return bars;
}

// Any day outside IntradayDays, including the market day, and any file-served instrument give an
// empty vector.
std::vector<Bar> HistoryGenerator::MinuteBars(const Instrument& inst, int dayNumber) const
{
    if (m_csv.count(inst.id)) return {};
    const std::vector<int> days = IntradayDays(inst);
    if (std::find(days.begin(), days.end(), dayNumber) == days.end()) return {};
    return DayPath(inst, dayNumber, DailyBar(inst, dayNumber));
}

// count is clamped to 0..kDailyHistoryDays. Generated bars need count + 1 levels, because the
// extra oldest level is the previous close of the first bar. Example: count 2 with last = L reads
// levels L-2, L-1 and L, and builds the bars for L-1 and L.
std::vector<Bar> HistoryGenerator::DailyBars(const Instrument& inst, int count) const
{
    count = std::clamp(count, 0, kDailyHistoryDays);
    auto it = m_csv.find(inst.id);
    if (it != m_csv.end()) {
        const std::vector<Bar>& all = it->second;
        const size_t n = std::min(all.size(), static_cast<size_t>(count));
        return std::vector<Bar>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
    }
    std::vector<Bar> bars(static_cast<size_t>(count));
    const long last = TradingIndex(m_calendar.PreviousTradingDay(m_marketDay));
    const std::vector<double> levels = LogLevels(inst, last - count, count + 1);
    for (int i = 0; i < count; ++i)
        bars[static_cast<size_t>(i)] = MakeDailyBar(inst, DayOfTradingIndex(last - count + 1 + i),
                                                    inst.refPrice * std::exp(levels[static_cast<size_t>(i)]),
                                                    inst.refPrice * std::exp(levels[static_cast<size_t>(i) + 1]));
    return bars;
}

double HistoryGenerator::TodayOpen(const Instrument& inst) const
{
    return DailyBar(inst, m_marketDay).open;
}

// The live minutes are a prefix of the whole day's path, so minutes asked for later extend the
// ones already given without changing them.
std::vector<Bar> HistoryGenerator::TodayMinutes(const Instrument& inst, int minutes) const
{
    minutes = std::clamp(minutes, 0, m_calendar.Minutes());
    if (minutes == 0) return {};
    std::vector<Bar> bars = DayPath(inst, m_marketDay, DailyBar(inst, m_marketDay));
    bars.resize(static_cast<size_t>(minutes));
    return bars;
}

FeedTime BarEndFor(FeedTime t, const Interval& interval)
{
    return BarRule(interval).BarEndFor(t);
}

bool SamePeriod(FeedTime a, FeedTime b, const Interval& interval)
{
    const BarRule rule(interval);
    return rule.PeriodOf(a) == rule.PeriodOf(b);
}

// Consecutive bars with equal period keys merge into the first. It keeps its open, takes the
// latest time, close and open interest, widens its high and low, and sums the volume. A key that
// comes back after a different key starts a new bar.
std::vector<Bar> AggregateDaily(const std::vector<Bar>& daily, const Interval& interval)
{
    const BarRule rule(interval);
    std::vector<Bar> out;
    long long lastKey = 0;
    for (const Bar& d : daily) {
        const long long key = rule.PeriodOf(d.time);
        if (out.empty() || key != lastKey) {
            out.push_back(d);
            lastKey = key;
            continue;
        }
        Bar& b = out.back();
        b.time = d.time;
        b.high = std::max(b.high, d.high);
        b.low = std::min(b.low, d.low);
        b.close = d.close;
        b.volume += d.volume;
        b.openInt = d.openInt;
    }
    return out;
}

std::vector<Bar> AggregateMinutes(const std::vector<Bar>& minutes, int n)
{
    if (n <= 1) return minutes;
    const BarRule rule(Interval{IntervalUnit::Minute, n});
    std::vector<Bar> out;
    for (const Bar& m : minutes) {
        // A one-minute bar ending at e covers [e - 1 min, e): it belongs to the n-minute bar of
        // its start.
        const FeedTime end = rule.BarEndFor(m.time - kUnitsPerMinute);
        // Merging continues only while the end matches the last output bar, and each new bar keeps
        // its first minute's open.
        if (out.empty() || out.back().time != end) {
            Bar b = m;
            b.time = end;
            out.push_back(b);
            continue;
        }
        Bar& b = out.back();
        b.high = std::max(b.high, m.high);
        b.low = std::min(b.low, m.low);
        b.close = m.close;
        b.volume += m.volume;
    }
    return out;
}

} // namespace tq::sim
