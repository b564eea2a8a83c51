// Formula engine speed.
//  - StudyFormulaOverBars: evaluations per second of a typical study formula over 1,000,000 bars
//    (pull evaluation, one Evaluate per bar, bar fields read through the binding interface),
//    beside a hand-written C++ loop that computes the same values from the same arrays in the
//    same run; the counter "ratio_to_hand_loop" is the figure (engine time / hand-loop time).
//  - Compile200: compiles per second of a 200-character formula (scan, check, bind arguments,
//    compile the evaluation order; no market data).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formula/formula_token.h"
#include "formula/parser.h"
#include "synthetic_bars.h"

namespace {

constexpr int kBars = int(benchbars::kBars);
volatile double g_sink = 0.0;

using benchbars::Bars;
using benchbars::Series;

// Reads a bar field for the token's bar index, as a record-set binding would.
class ArrayBinding final : public TTokenBinding {
public:
    explicit ArrayBinding(const std::vector<double>& field) : m_field(field) {}
    bool HasData() const override { return true; }
    int Update(TFormulaToken& t, std::uint32_t*) override
    {
        const long rec = long(m_field.size()) - 1 + t.m_barOffset + t.m_barIndex;
        if (rec < 0 || rec >= long(m_field.size()))
            return 0;
        t.m_value = m_field[size_t(rec)];
        t.m_valueValid = 1;
        return 1;
    }

private:
    const std::vector<double>& m_field;
};

class ArrayMarketData final : public IFormulaMarketData {
public:
    std::unique_ptr<TTokenBinding> Bind(TFormulaToken& t, int, int) override
    {
        const Series& s = Bars();
        t.m_args.clear();
        const std::vector<double>* f = &s.close;
        if (t.m_label == "Open") f = &s.open;
        else if (t.m_label == "High") f = &s.high;
        else if (t.m_label == "Low") f = &s.low;
        else if (t.m_label == "Volume") f = &s.volume;
        return std::make_unique<ArrayBinding>(*f);
    }
};

const char* const kStudyFormula =
    "(Close(D) - Open(D)) / (High(D) - Low(D)) * 100 > 50 and Volume(D) > 2000 "
    "or Close(D) > Close(D,-1) * 1.01";

double HandWritten(const Series& s, long i)
{
    const double range = s.high[size_t(i)] - s.low[size_t(i)];
    const double body = range == 0.0 ? 0.0 : (s.close[size_t(i)] - s.open[size_t(i)]) / range;
    const bool a = body * 100 > 50;
    const bool b = s.volume[size_t(i)] > 2000;
    const bool c = i > 0 && s.close[size_t(i)] > s.close[size_t(i) - 1] * double(1.01f);   // literals are single precision
    return (a && (b || c)) ? 1.0 : 0.0;
}

void StudyFormulaOverBars(benchmark::State& state)
{
    const Series& s = Bars();
    ArrayMarketData md;
    SetFormulaMarketData(&md);
    TParser parser("IBM", "D", kStudyFormula, 0);
    parser.Parse(1, 1, 1, 0);
    if (parser.GetErrorCount() != 0) {
        state.SkipWithError(parser.GetErrorString(0).c_str());
        SetFormulaMarketData(nullptr);
        return;
    }

    // The floor: the same values by hand, in this run.
    double handSeconds = 1e9;
    double handSum = 0.0;
    for (int rep = 0; rep < 3; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        double sum = 0.0;
        for (long i = 1; i < kBars; ++i)
            sum += HandWritten(s, i);
        g_sink = sum;   // (DoNotOptimize on a double is unreliable with this compiler)
        handSeconds = std::min(handSeconds,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
                                   .count());
        handSum = sum;
    }

    double engineSeconds = 0.0;
    long runs = 0;
    double engineSum = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        double sum = 0.0;
        for (int bar = -(kBars - 2); bar <= 0; ++bar) {
            double v = 0.0;
            parser.Evaluate(bar, &v);
            sum += v;
        }
        g_sink = sum;   // (DoNotOptimize on a double is unreliable with this compiler)
        engineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
                             .count();
        ++runs;
        engineSum = sum;
    }
    SetFormulaMarketData(nullptr);
    if (engineSum != handSum) {
        const std::string msg = "engine and hand-written loop disagree: " +
                                std::to_string(engineSum) + " vs " + std::to_string(handSum);
        state.SkipWithError(msg.c_str());
    }
    const double perRun = engineSeconds / double(runs);
    state.counters["evaluations_per_second"] = double(kBars - 1) / perRun;
    state.counters["hand_loop_bars_per_second"] = double(kBars - 1) / handSeconds;
    state.counters["ratio_to_hand_loop"] = perRun / handSeconds;
}
BENCHMARK(StudyFormulaOverBars)->Unit(benchmark::kMillisecond)->UseRealTime();

void Compile200(benchmark::State& state)
{
    // 200 characters of a realistic alert formula.
    std::string formula =
        "MA(Close,20,0,D) > MA(Close,50,0,D) and RSI(14,D) < 70 and Last > Yest * 1.02 "
        "and Volume(D) > 500000 or (HH(D,-19) - LL(D,-19)) / Close(D) * 100 > 8 and "
        "BBUpper(Close,20,2,D) > Last";
    formula.resize(200, ' ');
    for (auto _ : state) {
        TParser p("IBM", "D", formula, 0);
        p.Parse(0, 0, 0, 0);
        benchmark::DoNotOptimize(p.GetErrorCount());
    }
    state.counters["compiles_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Compile200);

// Parsing a long formula costs its length: the time per call of a formula of 20,000 MA calls
// against one of 2,000, parsed in the same run ("ratio_per_call", 1 where parsing is linear).
void ParseLongFormula(benchmark::State& state)
{
    const auto formulaOf = [](int calls) {
        std::string f;
        for (int i = 0; i < calls; ++i)
            f += i ? " + MA(Close,20,0,D)" : "MA(Close,20,0,D)";
        return f;
    };
    const auto secondsToParse = [](const std::string& f) {
        std::vector<double> t;
        for (int run = 0; run < 5; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            TParser p("IBM", "D", f, 0);
            p.Parse(0, 0, 0, 0);
            benchmark::DoNotOptimize(p.GetErrorCount());
            t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    const std::string small = formulaOf(2000), large = formulaOf(20000);
    double smallSeconds = 0.0, largeSeconds = 0.0;
    for (auto _ : state) {
        smallSeconds = secondsToParse(small);
        largeSeconds = secondsToParse(large);
        state.SetIterationTime(largeSeconds);
    }
    state.counters["seconds_20000_calls"] = largeSeconds;
    state.counters["ratio_per_call"] = (largeSeconds / 20000) / (smallSeconds / 2000);
}
BENCHMARK(ParseLongFormula)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
