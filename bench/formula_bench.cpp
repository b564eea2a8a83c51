// Formula engine speed.
//  - StudyFormulaOverBars: evaluations per second of a typical study formula over 1,000,000 bars
//    (pull evaluation, one Evaluate per bar, bar fields read through the binding interface),
//    beside a hand-written C++ loop that computes the same values from the same arrays in the
//    same run; the counter "ratio_to_hand_loop" is the figure (engine time / hand-loop time).
//  - Compile200: compiles per second of a 200-character formula (scan, check, bind arguments,
//    compile the evaluation order; no market data), beside the floor in the same run: a
//    hand-written compiler that scans the same text, looks every word up in the same vocabulary,
//    checks its argument count and emits the postfix evaluation order by recursive descent
//    ("ratio_to_floor", engine time / floor time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formula/formula_token.h"
#include "formula/function_catalog.h"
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
    const bool c = i > 0 && s.close[size_t(i)] > s.close[size_t(i) - 1] * 1.01;   // a literal is the double nearest its decimal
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

// The floor's compiler. The vocabulary is the catalogue's (names upper-cased into a map once,
// before timing), so the floor resolves the same words; what it leaves out is everything the
// engine does beyond a textbook recursive-descent compile.
class HandCompiler {
public:
    struct Op {
        int code;        // catalogue code, 1 for an unknown word, 0 for a number, <0 an operator
        int argc;
        double number;
    };

    HandCompiler()
    {
        const CFunctionCatalog& catalog = CFunctionCatalog::Instance();
        for (int i = 0; i < catalog.Count(); ++i) {
            const CFunctionCatalogEntry* e = catalog.At(i);
            m_words.emplace(Upper(e->m_name), Word{e->m_code, int(e->m_argumentCodes.size())});
        }
    }
    // The evaluation order of text into out; false on a syntax error.
    bool Compile(std::string_view text, std::vector<Op>& out)
    {
        m_text = text;
        m_pos = 0;
        m_out = &out;
        out.clear();
        return Binary(0) && (Skip(), m_pos == m_text.size());
    }

private:
    struct Word {
        int code;
        int maxArgs;
    };
    static std::string Upper(std::string_view w)
    {
        std::string u(w);
        for (char& c : u)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return u;
    }
    void Skip()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ')
            ++m_pos;
    }
    // The operator at the cursor and its level (1 or, 2 and, 3 comparison, 4 +-, 5 */); 0 none.
    int PeekOperator(int* code, size_t* length)
    {
        Skip();
        const std::string_view rest = m_text.substr(m_pos);
        static constexpr struct { std::string_view text; int level; } kOps[] = {
            {"or ", 1}, {"and ", 2}, {">=", 3}, {"<=", 3}, {"<>", 3}, {">", 3}, {"<", 3}, {"=", 3},
            {"+", 4}, {"-", 4}, {"*", 5}, {"/", 5}};
        for (size_t i = 0; i < std::size(kOps); ++i) {
            if (rest.substr(0, kOps[i].text.size()) == kOps[i].text) {
                *code = -1 - int(i);
                *length = kOps[i].text.size();
                return kOps[i].level;
            }
        }
        return 0;
    }
    bool Binary(int minLevel)
    {
        if (!Unary())
            return false;
        int code = 0;
        size_t length = 0;
        for (int level; (level = PeekOperator(&code, &length)) > minLevel;) {
            m_pos += length;
            if (!Binary(level))
                return false;
            m_out->push_back({code, 2, 0.0});
        }
        return true;
    }
    bool Unary()
    {
        Skip();
        if (m_pos < m_text.size() && m_text[m_pos] == '-') {
            ++m_pos;
            if (!Unary())
                return false;
            m_out->push_back({-100, 1, 0.0});
            return true;
        }
        return Primary();
    }
    bool Primary()
    {
        Skip();
        if (m_pos >= m_text.size())
            return false;
        const char c = m_text[m_pos];
        if (c == '(') {
            ++m_pos;
            if (!Binary(0))
                return false;
            Skip();
            return m_pos < m_text.size() && m_text[m_pos++] == ')';
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const char* begin = m_text.data() + m_pos;
            char* end = nullptr;
            const double v = std::strtod(begin, &end);
            m_pos += size_t(end - begin);
            m_out->push_back({0, 0, v});
            return true;
        }
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
        const size_t start = m_pos;
        while (m_pos < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        const auto found = m_words.find(Upper(m_text.substr(start, m_pos - start)));
        const Word word = found == m_words.end() ? Word{1, 0} : found->second;
        int argc = 0;
        Skip();
        if (m_pos < m_text.size() && m_text[m_pos] == '(') {
            ++m_pos;
            do {
                if (!Binary(0))
                    return false;
                ++argc;
                Skip();
            } while (m_pos < m_text.size() && m_text[m_pos] == ',' && ++m_pos);
            if (m_pos >= m_text.size() || m_text[m_pos++] != ')' || argc > word.maxArgs)
                return false;
        }
        m_out->push_back({word.code, argc, 0.0});
        return true;
    }

    std::unordered_map<std::string, Word> m_words;
    std::string_view m_text;
    size_t m_pos = 0;
    std::vector<Op>* m_out = nullptr;
};

void Compile200(benchmark::State& state)
{
    // 200 characters of a realistic alert formula.
    std::string formula =
        "MA(Close,20,0,D) > MA(Close,50,0,D) and RSI(14,D) < 70 and Last > Yest * 1.02 "
        "and Volume(D) > 500000 or (HH(D,-19) - LL(D,-19)) / Close(D) * 100 > 8 and "
        "BBUpper(Close,20,2,D) > Last";
    formula.resize(200, ' ');
    HandCompiler hand;
    std::vector<HandCompiler::Op> order;
    TParser check("IBM", "D", formula, 0);
    check.Parse(0, 0, 0, 0);
    if (check.GetErrorCount() != 0 || !hand.Compile(formula, order)) {
        state.SkipWithError("the engine or the floor does not compile the formula");
        return;
    }
    // Batches keep the clock's own cost out of figures of a few microseconds (the time shown is
    // that of a batch).
    constexpr int kBatch = 100;
    double engineSeconds = 0.0, floorSeconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            TParser p("IBM", "D", formula, 0);
            p.Parse(0, 0, 0, 0);
            benchmark::DoNotOptimize(p.GetErrorCount());
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            hand.Compile(formula, order);
            benchmark::DoNotOptimize(order.data());
        }
        auto t2 = std::chrono::steady_clock::now();
        const double engine = std::chrono::duration<double>(t1 - t0).count();
        engineSeconds += engine;
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(engine);
    }
    state.counters["compiles_per_second"] = double(state.iterations()) * kBatch / engineSeconds;
    state.counters["floor_compiles_per_second"] = double(state.iterations()) * kBatch / floorSeconds;
    state.counters["ratio_to_floor"] = engineSeconds / floorSeconds;
    state.counters["floor_ops"] = double(order.size());
}
BENCHMARK(Compile200)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
