/*
 * Holds quote fields and bar series in maps that the formula engine reads through Bind, which
 * returns one Binding per token. Quote-field tokens are recorded in quoteTokens when bound, so
 * SetQuote can find them, copy the new value in through Read and then notify them; each Binding's
 * destructor takes its token off that list again. Bar tokens are computed on every Update by
 * counting back from the newest bar. Bindings keep a reference to this object, so it has to
 * outlive them.
 */
#pragma once
// A small in-memory stand-in for the market-data side: quote fields per symbol and one bar
// series per symbol, bound through the engine's IFormulaMarketData interface. Installed by the
// fixtures that need data; tests push new quotes with SetQuote().

#include <map>
#include <set>
#include <string>
#include <vector>

#include "formula/formula_token.h"
#include "formula/function_catalog.h"
#include "formula/parser.h"

namespace tq::test {

struct FakeBar {
    double open, high, low, close, volume;
};

class FakeMarketData : public IFormulaMarketData {
public:
    struct Quote {
        double value = 0.0;
        std::string text;
    };

    // symbol (upper case) -> field number -> quote
    std::map<std::string, std::map<int, Quote>> quotes;
    std::map<std::string, std::vector<FakeBar>> bars;
    std::vector<TFormulaToken*> quoteTokens;   // bound quote-field tokens, for pushes
    std::set<std::string> unknownSymbols;      // symbols the feed has answered it does not know
    int pendingRequests = 0;
    int loadMoreCalls = 0;
    int maxRecords = 1000000;

    void SetQuote(const std::string& symbol, int field, double value, std::string text = {})
    {
        // An empty text is filled from std::to_string, so SetQuote("IBM", 3, 10.5) stores the text
        // "10.500000".
        if (text.empty())
            text = std::to_string(value);
        quotes[symbol][field] = {value, text};
        // Only tokens with the same symbol and field are refreshed; a token with no symbol text is
        // matched through its owner's default symbol.
        for (TFormulaToken* t : quoteTokens) {
            if (KeyOf(*t) != symbol || t->m_fieldNumber != field)
                continue;
            Read(*t);
            // A token flagged live is told of the new value directly; any other token only has its
            // owner marked changed.
            if (t->m_live.load())
                t->ValueUpdated(true);
            else
                t->MarkOwnerChanged();
        }
    }

    std::string KeyOf(const TFormulaToken& t) const
    {
        return t.m_symbolText.empty() ? t.Owner()->GetDefaultSymbol() : t.m_symbolText;
    }

    // Returns false and leaves the token untouched when the symbol or the field has no stored
    // quote yet.
    bool Read(TFormulaToken& t)
    {
        auto s = quotes.find(KeyOf(t));
        if (s == quotes.end())
            return false;
        auto f = s->second.find(t.m_fieldNumber);
        if (f == s->second.end())
            return false;
        t.SetValue(f->second.value);
        t.SetValueText(f->second.text);
        t.m_valueValid = 1;
        return true;
    }

    class Binding : public TTokenBinding {
    public:
        Binding(FakeMarketData& md, TFormulaToken& t) : m_md(md), m_token(t) {}
        ~Binding() override { std::erase(m_md.quoteTokens, &m_token); }
        bool HasData() const override { return true; }
        int Update(TFormulaToken& t, std::uint32_t* barTime) override
        {
            if (t.m_source == kSrcQuoteField)
                return m_md.Read(t) ? 1 : 0;
            auto it = m_md.bars.find(m_md.KeyOf(t));
            if (it == m_md.bars.end() || it->second.empty())
                return 0;
            const auto& series = it->second;
            const long last = long(series.size()) - 1;
            // The newest bar is record last; offset and index count back from it, so with 5 bars,
            // offset -2 and index 0, rec is 2.
            const long rec = last + t.m_barOffset + t.m_barIndex;
            // A record outside the series clears the value and text and reports no data.
            if (rec < 0 || rec > last) {
                t.SetValue(0.0);
                t.SetValueText("");
                return 0;
            }
            auto field = [&](long r) {
                const FakeBar& b = series[size_t(r)];
                if (t.m_label == "Open") return b.open;
                if (t.m_label == "High") return b.high;
                if (t.m_label == "Low") return b.low;
                if (t.m_label == "Volume") return b.volume;
                return b.close;
            };
            double v = field(rec);
            // Highest and lowest functions scan rec through end inclusive: with 5 bars, offset -2
            // and index 0 they cover records 2 to 4.
            const long end = last + t.m_barIndex;
            if (t.m_kind == kFnHighestHigh || t.m_kind == kFnHighestClose ||
                t.m_kind == kFnHighestLow) {
                for (long r = rec; r <= end; ++r)
                    v = std::max(v, field(r));
            } else if (t.m_kind == kFnLowestLow || t.m_kind == kFnLowestClose ||
                       t.m_kind == kFnLowestHigh) {
                for (long r = rec; r <= end; ++r)
                    v = std::min(v, field(r));
            }
            t.SetValue(v);
            t.m_valueValid = 1;
            // The bar time handed back is 1000 plus the last record scanned, so a later record
            // gives a later time.
            TFormulaToken::RaiseBarTime(barTime, std::uint32_t(1000 + end));
            return 1;
        }
        bool IsRequestPending() override { return m_md.pendingRequests > 0; }
        bool LoadMoreBars(int, int) override
        {
            ++m_md.loadMoreCalls;
            // Each call is counted, and it reports success only while maxRecords is 5000 or less.
            return m_md.maxRecords > 5000 ? false : true;
        }
        std::string QualifiedSymbol() override { return "Q:" + m_md.KeyOf(m_token); }
        bool IsSymbolUnknown() const override
        {
            return m_token.m_source == kSrcQuoteField && m_md.unknownSymbols.count(m_md.KeyOf(m_token)) != 0;
        }

    private:
        FakeMarketData& m_md;
        TFormulaToken& m_token;
    };

    std::unique_ptr<TTokenBinding> Bind(TFormulaToken& t, int immediate, int) override
    {
        // Greek tokens are left without a binding.
        if (t.m_source == kSrcGreek)
            return nullptr;
        // Bar-series tokens keep no argument tokens once subscribed; the fake ignores the
        // interval (one series per symbol).
        if (t.m_source != kSrcQuoteField)
            t.m_args.clear();
        auto b = std::make_unique<Binding>(*this, t);
        // Quote tokens are registered for later pushes and are notified at once if a quote is
        // already stored; bar tokens are updated once and notified only if that found data.
        if (t.m_source == kSrcQuoteField) {
            quoteTokens.push_back(&t);
            if (Read(t))
                t.ValueUpdated(true);
        } else if (b->Update(t, nullptr)) {
            t.ValueUpdated(true);
        }
        return b;
    }
};

// Installs a fake for the lifetime of the object.
class ScopedFakeMarketData {
public:
    ScopedFakeMarketData() { SetFormulaMarketData(&md); }
    // Resetting to nullptr leaves the engine with no market data once the scope ends.
    ~ScopedFakeMarketData() { SetFormulaMarketData(nullptr); }
    FakeMarketData md;
};

} // namespace tq::test
