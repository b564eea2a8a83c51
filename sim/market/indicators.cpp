/*
 * Turns indicator requests into value series over bars. SplitIndicatorExpression parses text of
 * the form group(symbol, args), and Groups maps each group to its output fields, its argument
 * count range and whether its first argument names a price source. Compute validates through
 * Validate, then fills one flat array with the fields of each bar, leaving NaN where a value is
 * not yet defined. The averaging helpers follow the same rule and leave NaN until their first full
 * window. Scratch vectors are thread_local and are reused between calls on the same thread.
 */
#include "sim/market/indicators.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "sim/market/universe.h"

namespace tq::sim {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Surrounding whitespace is trimmed; what remains must be one finite number.
bool Number(const std::string& s, double* v)
{
    const std::string t = Trim(s);
    if (t.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && std::isfinite(*v);
}

// Whole numbers 1..10000 in any form strtod reads: 14 and 14.0 pass, while 2.5, 0 and 20000 fail.
bool Length(const std::string& s, int* n)
{
    double v;
    if (!Number(s, &v) || v < 1 || v > 10000 || v != std::floor(v)) return false;
    *n = static_cast<int>(v);
    return true;
}

// fields gives the output columns in their stored order. minArgs and maxArgs bound the arguments
// after the symbol, and hasSource marks groups whose first argument is a price source.
struct GroupDef {
    std::vector<const char*> fields;
    size_t minArgs, maxArgs;
    bool hasSource;
};

const std::map<std::string, GroupDef>& Groups()
{
    static const std::map<std::string, GroupDef> groups = {
        {"ma", {{"Close"}, 2, 3, true}},
        {"ema", {{"Close"}, 2, 3, true}},
        {"mom", {{"Momentum"}, 2, 3, true}},
        {"rsi", {{"RSI", "HAVG", "LAVG"}, 1, 1, false}},
        {"obv", {{"OBV"}, 0, 0, false}},
        {"macd", {{"MACD", "MA1", "MA2", "Diff", "Signal"}, 4, 5, true}},
        {"adx", {{"ADX", "+DI", "-DI"}, 2, 2, false}},
        {"chop", {{"Chop", "TR", "TrueLow", "TrueHigh"}, 1, 1, false}},
        {"stoc", {{"StocK", "StocD", "Raw"}, 3, 3, false}},
        {"bb", {{"Upper", "Lower", "Basis"}, 3, 3, true}},
        {"prc", {{"Upper", "Lower", "Mid"}, 1, 2, false}},
        {"atr", {{"ATR"}, 1, 2, false}},
        {"adi", {{"ADI"}, 0, 0, false}},
        {"cci", {{"CCI"}, 2, 2, true}},
    };
    return groups;
}

// Returns x.size() for an empty or all-NaN series, so the averages below then produce only NaN.
size_t FirstDefined(const std::vector<double>& x)
{
    size_t i = 0;
    while (i < x.size() && std::isnan(x[i])) ++i;
    return i;
}

// The first bar has no previous close, so its range is high minus low. Later bars stretch the
// range to the previous close across a gap.
double TrueRange(const std::vector<Bar>& b, size_t t)
{
    if (t == 0) return b[0].high - b[0].low;
    return std::max(b[t].high, b[t - 1].close) - std::min(b[t].low, b[t - 1].close);
}

} // namespace

// Example: ma(X, close, 20) gives the group ma, the symbol X and the args close and 20, while
// obv(X) gives no args. Nested parentheses and an empty symbol are rejected. Empty arguments, as
// in ma(X,,5), are kept as empty strings.
bool SplitIndicatorExpression(const std::string& textIn, std::string* group, std::string* symbol,
                              std::vector<std::string>* args)
{
    const std::string text = Trim(textIn);
    const auto open = text.find('(');
    if (open == std::string::npos || open == 0 || text.back() != ')') return false;
    *group = Lower(Trim(text.substr(0, open)));
    const std::string inner = text.substr(open + 1, text.size() - open - 2);
    if (inner.find('(') != std::string::npos || inner.find(')') != std::string::npos) return false;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const auto comma = inner.find(',', start);
        parts.push_back(Trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.empty() || parts[0].empty()) return false;
    *symbol = parts[0];
    args->assign(parts.begin() + 1, parts.end());
    return true;
}

const std::vector<const char*>* IndicatorFields(const std::string& group)
{
    auto it = Groups().find(Lower(group));
    return it == Groups().end() ? nullptr : &it->second.fields;
}

Bar TradeAsBar(FeedTime time, double price, double size)
{
    Bar b;
    b.time = time;
    b.open = b.high = b.low = b.close = price;
    b.volume = size;
    return b;
}

// Over ticks only price and size exist, read from close and volume. Over bars the name's position
// in known selects the series, and the default case serves avgohlc. With no bars, as in Validate's
// probe, only the name is checked.
bool SourceValues(const std::string& sourceIn, const std::vector<Bar>& bars, std::vector<double>* out,
                  bool overTicks)
{
    static const char* const known[] = {"open", "high", "low", "close", "volume", "avghl", "avghlc", "avgohlc"};
    const std::string source = Lower(Trim(sourceIn));
    int kind;
    if (overTicks) {
        // A tick's trade price is its close, its size its volume.
        if (source == "price") kind = 3;
        else if (source == "size") kind = 4;
        else return false;
    } else {
        const auto* hit = std::find(std::begin(known), std::end(known), source);
        if (hit == std::end(known)) return false;
        kind = static_cast<int>(hit - std::begin(known));
    }
    out->resize(bars.size());
    double* o = out->data();
    const Bar* b = bars.data();
    const size_t n = bars.size();
    switch (kind) {
    case 0: for (size_t t = 0; t < n; ++t) o[t] = b[t].open; break;
    case 1: for (size_t t = 0; t < n; ++t) o[t] = b[t].high; break;
    case 2: for (size_t t = 0; t < n; ++t) o[t] = b[t].low; break;
    case 3: for (size_t t = 0; t < n; ++t) o[t] = b[t].close; break;
    case 4: for (size_t t = 0; t < n; ++t) o[t] = b[t].volume; break;
    case 5: for (size_t t = 0; t < n; ++t) o[t] = (b[t].high + b[t].low) / 2.0; break;
    case 6: for (size_t t = 0; t < n; ++t) o[t] = (b[t].high + b[t].low + b[t].close) / 3.0; break;
    default: for (size_t t = 0; t < n; ++t) o[t] = (b[t].open + b[t].high + b[t].low + b[t].close) / 4.0; break;
    }
    return true;
}

void SmaInto(const std::vector<double>& x, int n, std::vector<double>& out)
{
    out.assign(x.size(), kNaN);
    const size_t first = FirstDefined(x);
    const size_t len = static_cast<size_t>(n);
    // The window sum slides with a compensated (Neumaier) sum, so that its error stays that of
    // one window however long the series. A window of equal values is its value exactly: the
    // sum of n copies divided by n need not give it back, and a mean one unit off turns a zero
    // deviation into a tiny non-zero one.
    double sum = 0.0, carry = 0.0;
    // Example: with sum 1e16 and v = 1, s rounds back to 1e16 and the lost 1 goes into carry,
    // which sum + carry restores.
    auto add = [&](double v) {
        const double s = sum + v;
        carry += std::fabs(sum) >= std::fabs(v) ? (sum - s) + v : (v - s) + sum;
        sum = s;
    };
    size_t run = 0;   // how many values up to t equal x[t]
    for (size_t t = first; t < x.size(); ++t) {
        add(x[t]);
        if (t >= first + len) add(-x[t - len]);
        // Example with n = 3: the values 0.1, 0.1, 0.1 reach run 3 at the third, which outputs 0.1
        // itself instead of the rounded mean.
        run = t > first && x[t] == x[t - 1] ? run + 1 : 1;
        if (t + 1 >= first + len) out[t] = run >= len ? x[t] : (sum + carry) / n;
    }
}

std::vector<double> Sma(const std::vector<double>& x, int n)
{
    std::vector<double> out;
    SmaInto(x, n, out);
    return out;
}

// Seeds with the simple mean of the first n defined values, placed at first + n - 1, then smooths
// with alpha = 2 / (n + 1), which is 0.5 for n = 3. Fewer than n defined values leave every output
// NaN.
void EmaInto(const std::vector<double>& x, int n, std::vector<double>& out)
{
    out.assign(x.size(), kNaN);
    const size_t first = FirstDefined(x);
    if (first + static_cast<size_t>(n) > x.size()) return;
    const double alpha = 2.0 / (n + 1.0);
    double sum = 0.0;
    for (size_t t = first; t < first + static_cast<size_t>(n); ++t) sum += x[t];
    double e = sum / n;
    out[first + static_cast<size_t>(n) - 1] = e;
    for (size_t t = first + static_cast<size_t>(n); t < x.size(); ++t) {
        e = alpha * x[t] + (1.0 - alpha) * e;
        out[t] = e;
    }
}

std::vector<double> Ema(const std::vector<double>& x, int n)
{
    std::vector<double> out;
    EmaInto(x, n, out);
    return out;
}

// Alpha is 1/n, and the seed is placed like EmaInto's, but from the caller's start index instead
// of the first defined value; a negative start counts as 0. Example n = 14: each step keeps 13/14
// of the average and adds 1/14 of the new value.
static void WilderInto(const std::vector<double>& x, int n, int firstIn, std::vector<double>& out)
{
    out.assign(x.size(), kNaN);
    const size_t first = static_cast<size_t>(std::max(firstIn, 0));
    if (first + static_cast<size_t>(n) > x.size()) return;
    double sum = 0.0;
    for (size_t t = first; t < first + static_cast<size_t>(n); ++t) sum += x[t];
    double w = sum / n;
    out[first + static_cast<size_t>(n) - 1] = w;
    for (size_t t = first + static_cast<size_t>(n); t < x.size(); ++t) {
        w = (w * (n - 1) + x[t]) / n;
        out[t] = w;
    }
}

std::vector<double> WilderAverage(const std::vector<double>& x, int n, int first)
{
    std::vector<double> out;
    WilderInto(x, n, first, out);
    return out;
}

// Checks the group, the argument count and the source name, then the lengths that follow the
// source, then the remaining arguments, which may be empty but otherwise must be numbers. Each
// group's minArgs covers every length read here.
bool IndicatorSeries::Validate(const IndicatorRequest& request, std::string* error)
{
    auto it = Groups().find(Lower(request.group));
    if (it == Groups().end()) {
        if (error) *error = "unknown indicator " + request.group;
        return false;
    }
    const GroupDef& def = it->second;
    const std::vector<std::string>& a = request.args;
    if (a.size() < def.minArgs || a.size() > def.maxArgs) {
        if (error) *error = "wrong number of arguments for " + request.group;
        return false;
    }
    std::vector<double> probe;
    size_t i = 0;
    if (def.hasSource && !SourceValues(a[i++], {}, &probe, request.overTicks)) {
        if (error) *error = "unknown source " + a[0];
        return false;
    }
    const std::string g = Lower(request.group);
    // The lengths that must be whole numbers >= 1 (the rest: offsets, kinds, deviations).
    size_t lengths = 0;
    // adx reads its DI and ADX periods; macd reads its two averages and its signal; stoc reads K,
    // D and smoothing. The bb multiplier and trailing flags are only checked as numbers.
    if (g == "ma" || g == "ema" || g == "mom" || g == "rsi" || g == "chop" || g == "cci" ||
        g == "prc" || g == "atr") lengths = 1;
    else if (g == "adx") lengths = 2;
    else if (g == "macd" || g == "stoc") lengths = 3;
    else if (g == "bb") lengths = 1;
    for (size_t k = 0; k < lengths; ++k) {
        int n;
        if (!Length(a[i + k], &n)) {
            if (error) *error = "bad length " + a[i + k];
            return false;
        }
    }
    for (size_t k = i + lengths; k < a.size(); ++k) {
        double v;
        if (!a[k].empty() && !Number(a[k], &v)) {
            if (error) *error = "bad number " + a[k];
            return false;
        }
    }
    return true;
}

// Because Validate runs first, the argument reads below can rely on the counts and lengths. Field
// f of bar t is stored at t * nf + f.
bool IndicatorSeries::Compute(const IndicatorRequest& request, const std::vector<Bar>& bars,
                              std::vector<double>* values, int* fieldsOut, std::string* error)
{
    if (!Validate(request, error)) return false;
    const std::string g = Lower(request.group);
    const GroupDef& def = Groups().at(g);
    const int nf = static_cast<int>(def.fields.size());
    *fieldsOut = nf;
    const size_t N = bars.size();
    values->assign(N * static_cast<size_t>(nf), kNaN);
    auto set = [&](size_t t, int f, double v) { (*values)[t * static_cast<size_t>(nf) + static_cast<size_t>(f)] = v; };
    const std::vector<std::string>& a = request.args;
    auto num = [&](size_t k, double dflt) {
        double v;
        return k < a.size() && Number(a[k], &v) ? v : dflt;
    };
    auto len = [&](size_t k) { return static_cast<int>(num(k, 1)); };
    // Scratch series are kept per thread: long series would otherwise cost fresh pages on
    // every computation.
    thread_local std::vector<double> src, tmpA, tmpB, tmpC;
    if (def.hasSource) SourceValues(a[0], bars, &src, request.overTicks);
    auto close = [&](size_t t) { return bars[t].close; };

    if (g == "ma" || g == "ema") {
        if (g == "ma") SmaInto(src, len(1), tmpA);
        else EmaInto(src, len(1), tmpA);
        for (size_t t = 0; t < N; ++t) set(t, 0, tmpA[t]);
    } else if (g == "mom") {
        const size_t n = static_cast<size_t>(len(1));
        // A non-zero third argument gives the percent change instead of the difference, and NaN
        // over a zero base. The first n bars stay NaN.
        const bool rate = num(2, 0) != 0;
        for (size_t t = n; t < N; ++t) {
            const double prev = src[t - n];
            if (rate) set(t, 0, prev != 0 ? 100.0 * (src[t] - prev) / prev : kNaN);
            else set(t, 0, src[t] - prev);
        }
    } else if (g == "rsi") {
        // Gains and losses start at bar 1, so the Wilder averages start there and the first RSI is
        // at bar n.
        const int n = len(0);
        std::vector<double>& gain = tmpA;
        std::vector<double>& loss = tmpB;
        gain.assign(N, kNaN);
        loss.assign(N, kNaN);
        for (size_t t = 1; t < N; ++t) {
            const double d = close(t) - close(t - 1);
            gain[t] = std::max(d, 0.0);
            loss[t] = std::max(-d, 0.0);
        }
        // Averages in place of the raw series: each point reads only its own raw value.
        WilderInto(gain, n, 1, tmpC);
        // The swap puts the averages in gain and gives the raw buffer to tmpC for the loss pass,
        // with no copy.
        gain.swap(tmpC);
        WilderInto(loss, n, 1, tmpC);
        loss.swap(tmpC);
        const std::vector<double>& h = gain;
        const std::vector<double>& l = loss;
        for (size_t t = 0; t < N; ++t) {
            if (std::isnan(h[t])) continue;
            double rsi;
            // With no average loss the RSI is 50 when nothing moved and 100 when every move was a
            // gain.
            if (l[t] == 0.0) rsi = h[t] == 0.0 ? 50.0 : 100.0;
            else rsi = 100.0 - 100.0 / (1.0 + h[t] / l[t]);
            set(t, 0, rsi);
            set(t, 1, h[t]);
            set(t, 2, l[t]);
        }
    } else if (g == "obv") {
        // Starts at 0; an unchanged close leaves it as it is.
        double obv = 0.0;
        for (size_t t = 0; t < N; ++t) {
            if (t > 0) {
                if (close(t) > close(t - 1)) obv += bars[t].volume;
                else if (close(t) < close(t - 1)) obv -= bars[t].volume;
            }
            set(t, 0, obv);
        }
    } else if (g == "macd") {
        // The last argument chooses simple averages for both lines and the signal.
        const bool simple = num(4, 0) != 0;
        const auto average = [simple](const std::vector<double>& x, int n, std::vector<double>& out) {
            if (simple) SmaInto(x, n, out);
            else EmaInto(x, n, out);
        };
        // Into the per-thread scratch: fresh series of a million bars cost page faults each time.
        thread_local std::vector<double> sig;
        std::vector<double>& m1 = tmpA;
        std::vector<double>& m2 = tmpB;
        std::vector<double>& macd = tmpC;
        // Each average skips its input's leading NaNs, so macd is defined only where both averages
        // are, and the signal starts at macd's first defined value.
        average(src, len(1), m1);
        average(src, len(2), m2);
        macd.assign(N, kNaN);
        for (size_t t = 0; t < N; ++t)
            if (!std::isnan(m1[t]) && !std::isnan(m2[t])) macd[t] = m1[t] - m2[t];
        average(macd, len(3), sig);
        // Fields follow the table order MACD, MA1, MA2, Diff, Signal, so Diff is field 3 and
        // Signal is field 4.
        for (size_t t = 0; t < N; ++t) {
            set(t, 0, macd[t]);
            set(t, 1, m1[t]);
            set(t, 2, m2[t]);
            set(t, 4, sig[t]);
            set(t, 3, std::isnan(sig[t]) ? kNaN : macd[t] - sig[t]);
        }
    } else if (g == "adx") {
        // n is the DI period and m the ADX period. The moves of the first n bars are summed; after
        // that each sum loses one nth of itself and gains the new value. DI values start at bar n,
        // and the ADX, a Wilder average of DX from bar n, starts at bar n + m - 1.
        const size_t n = static_cast<size_t>(len(0));
        const int m = len(1);
        std::vector<double> dx(N, kNaN);
        double sTr = 0, sPlus = 0, sMinus = 0;
        for (size_t t = 1; t < N; ++t) {
            const double up = bars[t].high - bars[t - 1].high;
            const double down = bars[t - 1].low - bars[t].low;
            // Only the larger of the up and down moves counts, and only when it is positive; equal
            // moves count for neither.
            const double plus = up > down && up > 0 ? up : 0.0;
            const double minus = down > up && down > 0 ? down : 0.0;
            const double tr = TrueRange(bars, t);
            if (t <= n) {
                sTr += tr; sPlus += plus; sMinus += minus;
                if (t < n) continue;
            } else {
                sTr = sTr - sTr / static_cast<double>(n) + tr;
                sPlus = sPlus - sPlus / static_cast<double>(n) + plus;
                sMinus = sMinus - sMinus / static_cast<double>(n) + minus;
            }
            const double pdi = sTr > 0 ? 100.0 * sPlus / sTr : 0.0;
            const double mdi = sTr > 0 ? 100.0 * sMinus / sTr : 0.0;
            set(t, 1, pdi);
            set(t, 2, mdi);
            dx[t] = pdi + mdi > 0 ? 100.0 * std::fabs(pdi - mdi) / (pdi + mdi) : 0.0;
        }
        const std::vector<double> adx = WilderAverage(dx, m, static_cast<int>(n));
        for (size_t t = 0; t < N; ++t) set(t, 0, adx[t]);
    } else if (g == "chop") {
        const size_t n = static_cast<size_t>(len(0));
        // Each bar's true high, low and range once, not once for every window that holds it.
        std::vector<double>& trueHigh = tmpA;
        std::vector<double>& trueLow = tmpB;
        std::vector<double>& trueRange = tmpC;
        trueHigh.resize(N);
        trueLow.resize(N);
        trueRange.resize(N);
        for (size_t i = 1; i < N; ++i) {
            trueHigh[i] = std::max(bars[i].high, bars[i - 1].close);
            trueLow[i] = std::min(bars[i].low, bars[i - 1].close);
            trueRange[i] = TrueRange(bars, i);
        }
        for (size_t t = n; t < N; ++t) {
            // Windows cover bars t + 1 - n to t, so index 0, which has no previous close, is never
            // read.
            double hi = -1e300, lo = 1e300, sum = 0.0;
            for (size_t i = t + 1 - n; i <= t; ++i) {
                hi = std::max(hi, trueHigh[i]);
                lo = std::min(lo, trueLow[i]);
                sum += trueRange[i];
            }
            // Example n = 14: a true-range sum of 28 over a range of 14 gives 100 * log10(2) /
            // log10(14), about 26.3.
            const double range = hi - lo;
            set(t, 1, range);
            set(t, 2, lo);
            set(t, 3, hi);
            // One bar has no choppiness (log10 of 1 divides), but its ranges are defined.
            set(t, 0, n >= 2 && range > 0 && sum > 0 ? 100.0 * std::log10(sum / range) / std::log10(static_cast<double>(n)) : kNaN);
        }
    } else if (g == "stoc") {
        const size_t k = static_cast<size_t>(len(0));
        const int d = len(1), s = len(2);
        std::vector<double> raw(N, kNaN);
        for (size_t t = k - 1; t < N; ++t) {
            double hh = -1e300, ll = 1e300;
            for (size_t i = t + 1 - k; i <= t; ++i) { hh = std::max(hh, bars[i].high); ll = std::min(ll, bars[i].low); }
            // A window with no range reads as 50, the middle of the scale.
            raw[t] = hh > ll ? 100.0 * (close(t) - ll) / (hh - ll) : 50.0;
        }
        // StocK is raw smoothed over s bars, and StocD is StocK smoothed over d. Each Sma starts
        // after its input's leading NaNs.
        const std::vector<double> sk = Sma(raw, s), sd = Sma(sk, d);
        for (size_t t = 0; t < N; ++t) { set(t, 0, sk[t]); set(t, 1, sd[t]); set(t, 2, raw[t]); }
    } else if (g == "bb") {
        const size_t n = static_cast<size_t>(len(1));
        // The band multiplier defaults to 2 when the third argument is empty.
        const double k = num(2, 2.0);
        const std::vector<double> basis = Sma(src, static_cast<int>(n));
        for (size_t t = n - 1; t < N; ++t) {
            double var = 0.0;
            for (size_t i = t + 1 - n; i <= t; ++i) var += (src[i] - basis[t]) * (src[i] - basis[t]);
            // Population deviation: divides by n, not n - 1.
            const double sd = std::sqrt(var / static_cast<double>(n));
            set(t, 0, basis[t] + k * sd);
            set(t, 1, basis[t] - k * sd);
            set(t, 2, basis[t]);
        }
    } else if (g == "prc") {
        const size_t n = static_cast<size_t>(len(0));
        for (size_t t = n - 1; t < N; ++t) {
            double hh = -1e300, ll = 1e300;
            for (size_t i = t + 1 - n; i <= t; ++i) { hh = std::max(hh, bars[i].high); ll = std::min(ll, bars[i].low); }
            set(t, 0, hh);
            set(t, 1, ll);
            set(t, 2, (hh + ll) / 2.0);
        }
    } else if (g == "atr") {
        std::vector<double> tr(N);
        // The Wilder average starts at bar 0, whose range is high minus low, so the first ATR is
        // at bar n - 1.
        for (size_t t = 0; t < N; ++t) tr[t] = TrueRange(bars, t);
        const std::vector<double> atr = WilderAverage(tr, len(0), 0);
        for (size_t t = 0; t < N; ++t) set(t, 0, atr[t]);
    } else if (g == "adi") {
        double adi = 0.0;
        for (size_t t = 0; t < N; ++t) {
            const Bar& b = bars[t];
            // The close's place in the range runs from -1 at the low to 1 at the high, times
            // volume. Example: high 10, low 8, close 9.5 adds half the volume. A bar with no range
            // adds nothing.
            if (b.high > b.low) adi += ((b.close - b.low) - (b.high - b.close)) / (b.high - b.low) * b.volume;
            set(t, 0, adi);
        }
    } else if (g == "cci") {
        const size_t n = static_cast<size_t>(len(1));
        const std::vector<double> avg = Sma(src, static_cast<int>(n));
        for (size_t t = n - 1; t < N; ++t) {
            double md = 0.0;
            // Mean absolute deviation around the window's SMA, later scaled by the usual CCI
            // constant 0.015.
            for (size_t i = t + 1 - n; i <= t; ++i) md += std::fabs(src[i] - avg[t]);
            md /= static_cast<double>(n);
            // A flat window whose values differ only in the last place (averaged sources) has a
            // mean that rounds onto one of them: a deviation within rounding of 0 is 0.
            const bool flat = md <= 1e-12 * std::max(std::fabs(avg[t]), 1e-300);
            set(t, 0, flat ? 0.0 : (src[t] - avg[t]) / (0.015 * md));
        }
    }
    return true;
}

} // namespace tq::sim
