/*
 * Turns each formula token into a market-data binding and subscribes it with the data-set manager
 * under a key taken from the token's source. Bind dispatches on the source: quote fields key on a
 * symbol, bar series on an expression built by BarSeriesExpression, and provider fields on the
 * default symbol at a registered provider. Greeks only create the bindings of their inputs. The
 * provider map is the one piece of state shared between callers, and it has its own lock. Bind
 * clears the token's arguments for quote, bar and provider tokens, so anything that reads them,
 * BarSeriesExpression included, must run first.
 */
#include "marketdata/formula_market_data.h"

#include "marketdata/data_set_manager.h"
#include "marketdata/feed_sets.h"
#include "marketdata/server_data_subscription.h"
#include "marketdata/token_binding.h"

#include "formula/function_catalog.h"
#include "formula/parser.h"

#include "util/text_record.h"

namespace {

// Views into the text they are given: binding runs for every token of every formula, and
// nearly every symbol is already trimmed and unquoted.
std::string_view Trimmed(std::string_view s)
{
    // An empty or all-blank input gives an empty view. For example, "  IBM\t" has b=2 and its last
    // non-blank at 4, so the length is 3 and the result is "IBM".
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string_view WithoutQuotes(std::string_view s)
{
    s = Trimmed(s);
    // Quotes are stripped only after trimming, and only as a matching pair; a lone quote character
    // stays as given.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

// Maps a price or volume argument kind to its series name. Any other kind gives an empty view,
// which tells BarSeriesExpression to use the argument's own text.
std::string_view SourceFieldName(int kind)
{
    switch (kind) {
    case kFnOpen: return "Open";
    case kFnHigh: return "High";
    case kFnLow: return "Low";
    case kFnClose: return "Close";
    case kFnVolume: return "Volume";
    case kFnAvgHL: return "AvgHL";
    case kFnAvgHLC: return "AvgHLC";
    case kFnAvgOHLC: return "AvgOHLC";
    default: return {};
    }
}

// Argument position of a bar function's Offset argument; -1 when it has none.
int OffsetArgumentPosition(int kind)
{
    switch (kind) {
    case kFnEma:
    case kFnMa:
        return 2;
    case kFnPrcMid:
    case kFnPrcUpper:
    case kFnPrcLower:
    case kFnAtr:
        return 1;
    default:
        return -1;
    }
}

} // namespace

CFormulaMarketData& TheFormulaMarketData()
{
    // A function-local static, built on the first call and shared by every caller after that.
    static CFormulaMarketData binder(TheDataSetManager());
    return binder;
}

CFormulaMarketData::CFormulaMarketData(CDataSetManager& manager) : m_manager(manager) {}

void CFormulaMarketData::RegisterServerDataProvider(const CColumnProvider* columnProvider,
                                                    IServerDataProvider* provider)
{
    // Registration and lookup take the same lock, so a lookup never sees the map part-way through
    // a change.
    std::lock_guard lock(m_providersLock);
    // Registering again for the same column provider replaces the earlier provider.
    if (provider)
        m_providers[columnProvider] = provider;
    else
        m_providers.erase(columnProvider);
}

IServerDataProvider* CFormulaMarketData::FindServerDataProvider(
    const CColumnProvider* columnProvider) const
{
    std::lock_guard lock(m_providersLock);
    auto it = m_providers.find(columnProvider);
    // An unregistered column provider gives null. Bind passes that on to the provider binding and
    // then skips its subscription.
    return it == m_providers.end() ? nullptr : it->second;
}

std::string CFormulaMarketData::BarSeriesExpression(const TFormulaToken& token,
                                                    const std::string& qualifiedSymbol)
{
    // The catalogue entry's group key names the function. With no entry, or an empty key, the
    // expression is just the bare symbol and arguments, with no parentheses.
    const CFunctionCatalogEntry* entry = CFunctionCatalog::Instance().FindByCode(token.m_kind);
    std::string expression = entry ? entry->m_groupKey : std::string();
    const bool opened = !expression.empty();
    if (opened)
        expression += "(";
    expression += qualifiedSymbol;
    const auto& args = token.m_args;
    TParser* owner = token.Owner();
    // The last argument is the interval; a token with no arguments uses the formula's default
    // interval.
    std::string interval = !args.empty() ? args.back()->m_text
                                         : (owner ? owner->GetDefaultInterval() : std::string());
    // A study interval, or the wildcard "*", is replaced by the owner's study interval, with
    // ":255" appended when AppendsAllSessions is set.
    if (owner && (owner->UsesStudyInterval() || interval == "*"))
        interval = owner->GetStudyInterval() + (owner->AppendsAllSessions() ? ":255" : "");
    // Every argument except the last (the interval) is added after a comma. For example, ma with
    // arguments Close, 10 and D on NYSE:IBM gives "ma(NYSE:IBM," then the bar field for Close at
    // D, then ",10),D".
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        expression += ",";
        // A price or volume argument is named as the series of the interval names it (a tick
        // series' trades have a "Price" and a "Size").
        const std::string_view source = SourceFieldName(args[i]->m_kind);
        expression += source.empty() ? args[i]->m_text
                                     : std::string(BarFieldNameFor(std::string(source).c_str(), interval.c_str()));
    }
    if (!args.empty()) {
        // These fixed trailing arguments are added only when the token has arguments at all.
        if (token.m_kind == kFnMom)
            expression += ",0";
        else if (token.m_kind == kFnRoc
                 || (token.m_kind >= kFnOscMacd && token.m_kind <= kFnOscMacdLast))
            expression += ",1";
    }
    // The interval comes after the closing parenthesis, or directly after the symbol for a plain
    // series: "IBM,D".
    expression += opened ? ")," : ",";
    return expression + interval;
}

std::unique_ptr<TTokenBinding> CFormulaMarketData::Bind(TFormulaToken& token, int immediate,
                                                        int attachOption)
{
    TParser* owner = token.Owner();
    const std::string_view defaultSymbol =
        owner ? WithoutQuotes(owner->GetDefaultSymbol()) : std::string_view();

    switch (token.m_source) {
    case kSrcQuoteField: {
        // A quote token whose parent is a Greek hands that Greek's binding to its own binding; the
        // pointer comes from the parent's rare fields, which the Greek case sets.
        const TFormulaToken* parent = token.RareFields().m_parent;
        auto* parentGreek =
            parent ? static_cast<CGreekTokenBinding*>(parent->RareFields().m_marketData) : nullptr;
        auto binding = std::make_unique<CQuoteTokenBinding>(token, m_manager, parentGreek);
        const std::string_view symbol = Trimmed(token.m_symbolText);
        std::string key;
        // An empty symbol falls back to the default symbol, UNDERLYING to that symbol's option
        // underlying, and anything else is used as typed.
        if (symbol.empty()) {
            key = defaultSymbol;
        } else if (RecordUpper(symbol) == "UNDERLYING") {
            // Answered only from what the feed has already told; never waited for here.
            const std::string underlying =
                InsideMarketDataUpdate()
                    ? std::string()
                    : m_manager.GetOptionUnderlying(std::string(defaultSymbol), kSourceSnapshot);
            // Once the underlying is known, the token's symbol text is rewritten to it, so later
            // binds use it directly. Until then the binding waits for it and subscribes to the
            // default symbol.
            if (!underlying.empty()) {
                token.m_symbolText = underlying;
                key = underlying;
            } else {
                binding->WaitForUnderlying(std::string(defaultSymbol));
                key = defaultSymbol;
            }
        } else {
            key = symbol;
        }
        binding->Subscribe(key, immediate != 0, attachOption != 0);
        token.m_args.clear();
        return binding;
    }
    case kSrcBarSeries: {
        auto binding = std::make_unique<CBarTokenBinding>(token, m_manager);
        const std::string_view symbol = Trimmed(token.m_symbolText);
        // Quotes around the typed symbol are removed before qualification; an empty symbol uses
        // the default symbol.
        const std::string typed(symbol.empty() ? defaultSymbol : WithoutQuotes(symbol));
        // Inside a market-data update, qualification never asks the feed to look a symbol up.
        const std::string qualified = m_manager.QualifySymbol(typed, InsideMarketDataUpdate());
        const std::string key = BarSeriesExpression(token, qualified);
        const int offsetAt = OffsetArgumentPosition(token.m_kind);
        // Only the argument at the function's offset position counts. A literal whole offset of 2
        // lowers m_barOffset by 2; a number that is not a whole offset is reported to the owner as
        // an error.
        for (const auto& a : token.m_args) {
            int offset = 0;
            if (offsetAt < 0 || a->m_argumentPosition != offsetAt)
                continue;
            if (BarOffsetOfLiteral(*a, &offset))
                token.m_barOffset -= offset;
            else if (TParser* owner = token.Owner(); owner && a->m_kind == kTokNumber)
                owner->AddError(TParser::kErrorBarOffsetNotWhole, a->m_text);
        }
        token.m_args.clear();
        binding->Subscribe(key, immediate != 0, attachOption != 0);
        return binding;
    }
    case kSrcProvider: {
        IServerDataProvider* provider = FindServerDataProvider(token.RareFields().m_provider);
        auto binding = std::make_unique<CProviderTokenBinding>(token, m_manager, provider);
        std::string arguments;
        // Joins the argument texts with commas, so A and B give "A,B". The result is kept in the
        // rare fields because the arguments are cleared next.
        for (const auto& a : token.m_args) {
            if (!arguments.empty())
                arguments += ",";
            arguments += a->m_text;
        }
        token.MutableRare().m_argumentText = arguments;
        token.m_args.clear();
        // Without a registered provider, the binding is still returned but is never subscribed.
        if (provider)
            binding->Subscribe(std::string(defaultSymbol), immediate != 0, attachOption != 0);
        return binding;
    }
    case kSrcGreek: {
        auto binding = std::make_unique<CGreekTokenBinding>(token, m_manager);
        // Stored before CreateInputs, because the quote case reads this pointer from the rare
        // fields of any quote token whose parent is this Greek.
        token.MutableRare().m_marketData = binding.get();
        binding->CreateInputs();
        return binding;
    }
    default:
        // Any other source gets no binding, and the caller receives null.
        return nullptr;
    }
}
