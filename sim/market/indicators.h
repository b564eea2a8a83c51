#pragma once

// Indicator series of the simulated market, computed from bars by their textbook definitions.
//
// A record set expression "group(SYMBOL,args...),INTERVAL" asks for one of these groups; the
// series has one record per bar of SYMBOL at INTERVAL and the fields listed with each group.
// Records before a value is defined (the warm-up) hold no value (NaN; reads answer false).
// Notation: bars t = 0..N-1 (oldest first), O/H/L/C/V their prices and volume, n a length.
// Source (src): "Open", "High", "Low", "Close", "Volume", "AvgHL" = (H+L)/2,
// "AvgHLC" = (H+L+C)/3, "AvgOHLC" = (O+H+L+C)/4.
// SMA_n(x)_t = (x_{t-n+1} + ... + x_t) / n, defined from t = n-1.
// EMA_n(x): alpha = 2/(n+1); EMA_{n-1} = SMA_n(x)_{n-1}; EMA_t = alpha*x_t + (1-alpha)*EMA_{t-1}.
// Wilder's average W_n(x): W at the first defined point = mean of the first n values, then
// W_t = (W_{t-1}*(n-1) + x_t) / n.
// True range TR_t = max(H_t, C_{t-1}) - min(L_t, C_{t-1}); TR_0 = H_0 - L_0.
//
//  group  args (after the symbol)              fields: definition
//  ma     Source, Length, Offset              Close = SMA_n(src)
//  ema    Source, Length, Offset              Close = EMA_n(src)
//         (Offset shifts the plotted series; readers apply it, the values are not shifted)
//  mom    Source, Length, Kind                Momentum = src_t - src_{t-n} (Kind 0);
//                                             100 * (src_t - src_{t-n}) / src_{t-n} (Kind 1, rate of change)
//  rsi    Length                              with gain_t = max(C_t - C_{t-1}, 0), loss_t = max(C_{t-1} - C_t, 0)
//                                             for t >= 1: HAVG = W_n(gain), LAVG = W_n(loss) (first at t = n),
//                                             RSI = 100 - 100 / (1 + HAVG/LAVG); 100 when LAVG = 0 < HAVG, 50 when both 0
//  obv    -                                   OBV_0 = 0; OBV_t = OBV_{t-1} + V_t if C_t > C_{t-1}, - V_t if C_t < C_{t-1}, else unchanged
//  macd   Source, Length1, Length2, Smoothing [, SimpleMA]
//                                             MA1 = EMA_{n1}(src), MA2 = EMA_{n2}(src), Signal = EMA_s(MACD) over the
//                                             defined MACD values (SimpleMA 0); with SimpleMA 1 the same three with
//                                             SMA in place of EMA; MACD = MA1 - MA2; Diff = MACD - Signal
//  adx    Length, Smoothing                   +DM_t = H_t - H_{t-1} when that exceeds L_{t-1} - L_t and is > 0, else 0;
//                                             -DM_t = L_{t-1} - L_t when that exceeds H_t - H_{t-1} and is > 0, else 0;
//                                             Wilder sums S_t = S_{t-1} - S_{t-1}/n + x_t (first S = sum of x_1..x_n)
//                                             of TR, +DM, -DM; +DI = 100 S(+DM)/S(TR), -DI = 100 S(-DM)/S(TR);
//                                             DX = 100 |+DI - -DI| / (+DI + -DI) (0 when both 0); ADX = W_m(DX)
//  chop   Length                              over the window t-n+1..t (t >= n): TrueHigh = max of max(H_i, C_{i-1}),
//                                             TrueLow = min of min(L_i, C_{i-1}), TR = TrueHigh - TrueLow,
//                                             Chop = 100 * log10(sum of TR_i / TR) / log10(n) (none for n = 1)
//  stoc   %KLength k, %DLength d, %KSmoothing s
//                                             Raw = 100 (C_t - LL_k) / (HH_k - LL_k) (50 when HH = LL) with HH_k, LL_k the
//                                             highest high and lowest low of the last k bars; StocK = SMA_s(Raw);
//                                             StocD = SMA_d(StocK)
//  bb     Source, Length, StdDev k            Basis = SMA_n(src); sd = population standard deviation of src over
//                                             the same n bars; Upper = Basis + k sd; Lower = Basis - k sd
//  prc    Length, Offset                      Upper = highest H of the last n bars, Lower = lowest L, Mid = (Upper+Lower)/2
//  atr    Length, Offset                      ATR = W_n(TR) (first at t = n-1, over TR_0..TR_{n-1})
//  ADI    -                                   ADI_t = ADI_{t-1} + ((C-L) - (H-C)) / (H-L) * V (term 0 when H = L); ADI_{-1} = 0
//  cci    Source, Length                      CCI = (src_t - SMA_n(src)_t) / (0.015 * MD), MD = mean |src_i - SMA_n(src)_t|
//                                             over the n bars; 0 when MD = 0
//
// Group names are matched without regard to case. A series over bars with volumes stores them
// as they come (the record set divides long-interval volumes, not the indicators).
//
// Over ticks ("ma(IBM,Price,10,0),T") every tick is a bar of one trade: its open, high, low and
// close are the tick's Price and its volume the tick's Size, so a source is named by the tick
// series' own fields, "Price" or "Size" (a tick series has no "Close").

#include <string>
#include <vector>

#include "sim/market/bar.h"

namespace tq::sim {

struct IndicatorRequest {
    std::string group;                 // lower case: "ma", "ema", ..., "adi"
    std::vector<std::string> args;     // the arguments after the symbol
    bool overTicks = false;            // the series is of ticks (sources "Price" and "Size")
};

// Splits "ma(IBM,Close,10,0)" into group, symbol and arguments. False when the text is not of
// that form (no parentheses: not an indicator).
bool SplitIndicatorExpression(const std::string& text, std::string* group, std::string* symbol,
                              std::vector<std::string>* args);

// The field names of a group, or nullptr for an unknown group.
const std::vector<const char*>* IndicatorFields(const std::string& group);

class IndicatorSeries {
public:
    // Checks the request (known group, arguments of the right count and range).
    static bool Validate(const IndicatorRequest& request, std::string* error);

    // Computes the series: values has bars.size() * fields records, record-major (the fields
    // of bar t at t * fields ... t * fields + fields - 1); NaN where undefined.
    static bool Compute(const IndicatorRequest& request, const std::vector<Bar>& bars,
                        std::vector<double>* values, int* fields, std::string* error);
};

// Building blocks, exposed for tests and the benchmark: NaN in, NaN out where undefined.
std::vector<double> Sma(const std::vector<double>& x, int n);
void SmaInto(const std::vector<double>& x, int n, std::vector<double>& out);
void EmaInto(const std::vector<double>& x, int n, std::vector<double>& out);
std::vector<double> Ema(const std::vector<double>& x, int n);
std::vector<double> WilderAverage(const std::vector<double>& x, int n, int first);
bool SourceValues(const std::string& source, const std::vector<Bar>& bars, std::vector<double>* out,
                  bool overTicks = false);
// A tick as the bar of its one trade (see above).
Bar TradeAsBar(FeedTime time, double price, double size);

} // namespace tq::sim
