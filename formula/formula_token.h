#pragma once
// TFormulaToken: one word, number, text or operator of a compiled formula, and the interface
// through which the market-data side binds field and function tokens to live data.
//
// ---------------------------------------------------------------------------------------------
// How market data reach a formula (for the market-data side, marketdata/)
// ---------------------------------------------------------------------------------------------
// The engine (TParser, the scanner and the function catalogue) knows nothing of feeds, sets or
// providers. At start-up the market-data side installs ONE object implementing
// IFormulaMarketData with SetFormulaMarketData(). From then on:
//
// 1. Binding. TParser::Parse(bind = 1, ...) calls TFormulaToken::Bind(immediate, attachOption)
//    on every token. For identifier and function tokens the engine looks the kind up in the
//    catalogue; an unknown word or a keyword (source 0) becomes valid with value 0. Otherwise it
//    copies m_source, m_fieldNumber, m_label, m_valueType (and for provider fields m_provider,
//    m_providerField) from the entry, copies the parser's flags into m_flags, and then calls
//        std::unique_ptr<TTokenBinding> IFormulaMarketData::Bind(token, immediate, attachOption)
//    The market-data side subscribes the token (key from token.m_symbolText or the owner's
//    default symbol, bar-series expression from token.m_args and the entry's group key, see
//    CFunctionCatalog::FindByCode(token.m_kind)->m_groupKey), adjusts m_barOffset, deletes or
//    keeps the argument tokens, and returns the token's binding (or null). The token owns the
//    binding; destroying the binding must unsubscribe (the token destroys it before its
//    argument tokens, and never while the parser's lock is held).
//    Greek tokens (source 4) create their input tokens with TFormulaToken::CreateField() and
//    keep them in m_args (m_parent set on each input); the pricing itself is TBlackScholes
//    (formula/black_scholes.h) with the preferences held there.
//
// 2. Pull (chart studies). TParser::Evaluate(barIndex, ...) marks every token not live, sets
//    m_barIndex and, for sources 1, 2 and 3, calls binding->HasData() (false: no value) and then
//    binding->Update(token, &barTime). Update reads the token's value for m_barIndex and
//    m_barOffset into the token (SetValue / SetValueText / m_valueValid) and returns 0 when the
//    record is missing. Evaluate holds NO engine lock while it calls Update, so Update may take
//    the set's read lock freely.
//
//    TParser::EvaluateRange(from, to, ...) instead asks the bindings for a whole range of bars
//    at once (binding->ReadRanges: all series of one set read together, under its read lock
//    once, the fields and record range resolved once); a binding that cannot answers false and
//    the range is evaluated bar by bar.
//
// 3. Push (quote sheets, alerts, the automation object). When a set's data change, the
//    market-data side updates the token's value and text itself (under the set's read lock)
//    and then calls token.ValueUpdated(changed): when the token holds a valid value, something
//    changed, it has an owner and it is live, this runs the owner's TParser::Recompute(), which
//    takes the engine lock. A token that is not live only marks its formula changed:
//    token.MarkOwnerChanged(). A token whose text follows from its number may keep only the
//    number (m_textOnDemand); TParser::GetValueText then asks binding->FormatValueText for the
//    text of the formula's value, outside the engine lock.
//
// 4. Requests. TParser::IsRequestPending / LoadMoreBars call binding->IsRequestPending() and
//    binding->LoadMoreBars(from, to) for bar-series and provider tokens (again without the
//    engine lock held). TParser::GetSymbolValue asks binding->QualifiedSymbol().
//
// 5. Field providers. RegisterFieldProviderFunctions / UnregisterFieldProviderFunctions
//    (formula/function_catalog.h) add and remove a provider's fields in the catalogue with codes
//    from 2000 up; a provider token carries m_provider and m_providerField from its entry and
//    m_argumentText (its argument texts joined by ",") is filled by the binder.
//
// Lock order everywhere: a data set's read lock (or a subscription's token lock) first, the
// engine's per-parser lock second. The engine never calls into a binding while it holds its own
// lock, and a binding never calls into the engine except through ValueUpdated / MarkOwnerChanged
// / SetWaiting (which take at most the engine lock).
//
// Threads: tokens are created, bound and destroyed on the main thread; push updates run on the
// feed's threads. m_live and m_owner are atomics because those threads read them.
// ---------------------------------------------------------------------------------------------

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formula/formula_blocks.h"

class TParser;
class TExpressionReader;
class TFormulaToken;
class CColumnProvider;   // a data-field provider (quote-sheet columns, data service, plug-ins)
class CProviderColumn;   // one field object of such a provider

// Token kinds. 1 to 25 come from the scanner; 28 and up are catalogue function codes (the kind of
// a function or field token), provider fields from 2000.
enum TokenKind : int {
    kTokIdentifier = 1,   // a word that is not in the catalogue
    kTokNumber = 2,
    kTokText = 3,
    kTokEnd = 4,
    kTokBad = 5,
    kTokPower = 6,
    kTokMultiply = 7,
    kTokRemainder = 8,
    kTokNot = 9,
    kTokOr = 10,
    kTokAnd = 11,
    kTokOpenParen = 12,
    kTokCloseParen = 13,
    kTokMinus = 14,
    kTokPlus = 15,
    kTokEqual = 16,
    kTokMax = 17,
    kTokMin = 18,
    kTokLess = 19,
    kTokGreater = 20,
    kTokComma = 21,
    kTokDivide = 22,
    kTokLessEqual = 23,
    kTokGreaterEqual = 24,
    kTokNotEqual = 25,
    kTokFirstFunction = 28,
    kTokFirstProviderField = 2000,
};

// Function codes that the engine and the market-data side name (the full list is the catalogue).
enum FunctionCode : int {
    kFnAsk = 28, kFnBid = 29, kFnEma = 30, kFnMa = 31,
    kFnOpen = 32, kFnHigh = 33, kFnLow = 34, kFnClose = 35, kFnVolume = 36, kFnOpenInterest = 37,
    kFnMom = 45, kFnRoc = 46,
    kFnPrcMid = 54, kFnPrcUpper = 55, kFnPrcLower = 56,
    kFnOscMacd = 62, kFnOscMacdLast = 66,
    kFnLast = 71,
    kFnTitle = 95, kFnSymbol = 161, kFnExchange = 167,
    kFnOptionExpirationMonth = 168, kFnOptionType = 169, kFnOptionExpirationCode = 170,
    kFnOptionStrikePriceCode = 171, kFnDaysToExpiration = 172, kFnOptionStrikePrice = 173,
    kFnOptionUnderlyingSymbol = 174,
    kFnGBlackScholes = 175, kFnGDelta = 176, kFnGGamma = 177, kFnGTheta = 178, kFnGVega = 179,
    kFnImpV = 180,
    kFnUnderlying = 181, kFnMarketTime = 182,
    kFnHighestHigh = 184, kFnLowestLow = 185, kFnLowestHigh = 186, kFnHighestLow = 187,
    kFnHighestClose = 188, kFnLowestClose = 189,
    kFnAvgHL = 190, kFnAvgHLC = 191, kFnAvgOHLC = 192,
    kFnPrevFirst = 193, kFnPrevLast = 200,
    kFnAtr = 201, kFnAd = 202, kFnCci = 203,
};

// Where a catalogue entry (and so a bound token) takes its value from.
enum TokenSource : int {
    kSrcNone = 0,        // keyword, operator, literal or unknown word
    kSrcQuoteField = 1,  // a field of a snapshot set
    kSrcBarSeries = 2,   // a field of a record (bar) series
    kSrcProvider = 3,    // a field of a data-field provider
    kSrcGreek = 4,       // an option Greek computed from input tokens
};

// Value types of catalogue entries and tokens.
enum TokenValueType : int { kValueNumber = 2, kValueText = 4 };

// A bar time that has not been set yet ("-1" of the unsigned 32-bit feed time word).
inline constexpr std::uint32_t kNoBarTime = 0xFFFFFFFFu;

// A text of a small vocabulary that formulas and tokens hold by the hundred thousand (catalogue
// labels such as "Close" or "Signal", intervals such as "D"): one stored copy of each text for
// the life of the process, so that each holder keeps a pointer instead of a string of its own.
// Only for texts whose number stays small; never for what a user types freely.
class TInternedText {
public:
    TInternedText() = default;
    // The stored copy of a text ("" gives the empty text). Thread-safe.
    static TInternedText Of(std::string_view text);
    const std::string& Text() const;
    const char* c_str() const { return Text().c_str(); }
    std::string_view View() const { return Text(); }
    bool empty() const { return m_text == nullptr; }
    // One copy per text: equal texts are the same copy.
    friend bool operator==(TInternedText a, TInternedText b) { return a.m_text == b.m_text; }
    friend bool operator==(TInternedText a, std::string_view b) { return a.View() == b; }

private:
    explicit TInternedText(const std::string* text) : m_text(text) {}
    const std::string* m_text = nullptr;
};

// A token's argument tokens: one word while it has none, which is what nearly every token of a
// sheet holds (quote fields drop their arguments once bound). The operations are a vector's.
class TTokenArgs {
public:
    using Item = std::unique_ptr<TFormulaToken>;
    using iterator = Item*;
    using const_iterator = const Item*;

    TTokenArgs() = default;
    ~TTokenArgs();
    TTokenArgs(const TTokenArgs&) = delete;
    TTokenArgs& operator=(const TTokenArgs&) = delete;

    iterator begin() { return m_items ? m_items->data() : nullptr; }
    iterator end() { return begin() + size(); }
    const_iterator begin() const { return m_items ? m_items->data() : nullptr; }
    const_iterator end() const { return begin() + size(); }
    std::size_t size() const { return m_items ? m_items->size() : 0; }
    bool empty() const { return size() == 0; }
    Item& operator[](std::size_t i) { return (*m_items)[i]; }
    const Item& operator[](std::size_t i) const { return (*m_items)[i]; }
    Item& back() { return m_items->back(); }
    const Item& back() const { return m_items->back(); }
    // (Defined after TFormulaToken, whose whole type they need.)
    void push_back(Item item);
    void erase(iterator at);
    void clear();

private:
    std::unique_ptr<std::vector<Item>> m_items;
};

// What one bound token reads its data through. Made by IFormulaMarketData::Bind, owned by the
// token; its destructor unsubscribes.
class TTokenBinding {
public:
    virtual ~TTokenBinding() = default;
    // True once the data-set manager attached a data handle (snapshot set, record set or
    // provider subscription).
    virtual bool HasData() const = 0;
    // Pull update for token.m_barIndex; fills the token's value and text and raises *barTime
    // (may be null) to the end time of the record read. 0 when the record is missing.
    virtual int Update(TFormulaToken& token, std::uint32_t* barTime) = 0;
    // One series of a range read: the binding that reads it and where its values go.
    struct RangeColumn {
        TTokenBinding* binding;
        double* values;
        std::uint8_t* ok;
    };
    // Range read for bar indices from..to of the series of several bindings (this one among
    // them, all of one RangeSource): for column k and bar from + i, values[i] and ok[i] (ok 0
    // where the record is missing) of the record barOffset records from the bar's newest, as the
    // column's token reads its own offset; barTimes[i] (may be null) the end time of the bar's
    // newest record, the time Update raises *barTime to, and 0 where the bar has no record.
    // Numbers only: false when the bindings cannot read ranges, and the caller then reads bar by
    // bar through Update. Called without the engine lock.
    virtual bool ReadRanges(int from, int to, int barOffset, const RangeColumn* columns,
                            std::size_t count, std::uint32_t* barTimes)
    {
        return false;
    }
    // What a range read of this binding reads (its data set); null when it reads nothing. Only
    // bindings of one class answer the same source.
    virtual const void* RangeSource() const { return nullptr; }
    // True when other reads the same field as this binding, values taken as they stand: over
    // the same data (one RangeSource, or data that read alike) a range is then read once for
    // both, shifted by their bar offsets.
    virtual bool SharesRangeWith(const TTokenBinding& other) const { return false; }
    // True when this binding's data answer a range read as other's do at every bar both hold
    // a record for (the same records, though two sources): one read of either then serves both,
    // other's ReadRanges reading this binding's columns. *heldHere and *heldThere: the records
    // this binding's data and other's hold, counted back from the same newest record. The
    // answer holds until either's data change, which reaches the formula's NoteDataChanged.
    // Called without the engine lock.
    virtual bool ReadsLike(const TTokenBinding& other, long* heldHere, long* heldThere) const
    {
        return false;
    }
    // The token's liveness changed (TFormulaToken::SetLive); called without the engine lock.
    virtual void LivenessChanged() {}
    // True while a requested series is still loading.
    virtual bool IsRequestPending() { return false; }
    // Asks for more history; false ends the parser's walk (no handle, or enough records).
    virtual bool LoadMoreBars(int from, int to) { return true; }
    // The qualified symbol of the attached set (empty when none).
    virtual std::string QualifiedSymbol() { return {}; }
    // True once the feed has answered that it has no such symbol: an answer, not a wait that
    // ran out. Any thread.
    virtual bool IsSymbolUnknown() const { return false; }
    // Tokens with m_textOnDemand: writes the text of value into text (64 bytes, terminated).
    // Such a token keeps only its number on a pushed update, as most numbers pushed are never
    // shown; the text is formatted here, once per number. False when no text can be had now
    // (no data attached, or called from inside a pushed update, whose set lock forbids taking
    // another's). Owning thread, without the engine lock.
    virtual bool FormatValueText(double value, char* text) { return false; }
};

// The market-data side's entry point, installed once at start-up.
class IFormulaMarketData {
public:
    virtual ~IFormulaMarketData() = default;
    // Subscribes a field or function token whose catalogue data were copied into it.
    virtual std::unique_ptr<TTokenBinding> Bind(TFormulaToken& token, int immediate,
                                                int attachOption) = 0;
};

// Installs (or with null removes) the market-data binder. Not owned.
void SetFormulaMarketData(IFormulaMarketData* binder);
IFormulaMarketData* GetFormulaMarketData();

// Whole cache lines, as TParser (see there).
class alignas(64) TFormulaToken final {
public:
    explicit TFormulaToken(TParser* owner);
    virtual ~TFormulaToken();
    static void* operator new(std::size_t n) { return TFormulaBlocks::Allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { TFormulaBlocks::Free(p, n); }
    TFormulaToken(const TFormulaToken&) = delete;
    TFormulaToken& operator=(const TFormulaToken&) = delete;

    // A field or function token of the given catalogue code that was not scanned (Greek inputs,
    // the Last of an underlying): kind and text set, not yet bound.
    static std::unique_ptr<TFormulaToken> CreateField(TParser* owner, int kind,
                                                      std::string text);

    // 1 for numbers, texts, operators, end and bad tokens; the value-valid flag for identifier
    // and function tokens.
    virtual int IsValueValid() const;
    // Reads this token's characters from the reader (the scanner chose the kind by the first
    // character); scan errors go to the owner's error list.
    virtual void Scan(TExpressionReader& reader);
    // 1 for text and operator tokens.
    virtual int IsConstant() const;
    // Binds identifier and function tokens to their data (see the header comment).
    virtual void Bind(int immediate, int attachOption);

    // --- helpers for the market-data side ---
    bool IsFunction() const { return m_kind >= kTokFirstFunction; }
    bool IsOperator() const;
    // A quoted text, or a field or function that yields a text (a title), bound or not.
    bool GivesText() const;
    void SetValue(double v) { m_value = v; }
    // Copies at most 63 characters.
    void SetValueText(std::string_view text);
    std::string_view ValueText() const { return std::string_view(m_valueText); }
    TParser* Owner() const { return m_owner.load(std::memory_order_acquire); }
    // End of a push update: recompute the live owner when the value is valid and changed.
    void ValueUpdated(bool changed);
    // Raises the owning formula's changed flag only (token not live).
    void MarkOwnerChanged();
    // Raises *barTime to t (sets it when it is kNoBarTime); null is ignored.
    static void RaiseBarTime(std::uint32_t* barTime, std::uint32_t t);
    TTokenBinding* Binding() const { return m_binding.get(); }
    // Sets whether pushed updates recompute the owner (1) or only mark it changed (0), and
    // tells the binding when that changes. Never under the engine lock.
    void SetLive(int live)
    {
        if (m_live.exchange(live, std::memory_order_relaxed) != live && m_binding)
            m_binding->LivenessChanged();
    }
    // Detaches from the parser (no owner, not live); the destructor of TParser does this.
    void Detach();

    // --- fields ---
    // A pushed quote update reads and writes only these first ones, which share the object's
    // first cache line with its vtable pointer: a sheet's tokens are far more than a cache
    // holds, so each further line an update reaches is a further wait for memory.
    int m_refresh = 0;          // set by the server-data sweep and by a waiting Greek
    int m_kind = 0;
    std::atomic<TParser*> m_owner{nullptr};
    double m_value = 0.0;
    int m_valueValid = 0;
    std::atomic<int> m_live{1};
    // Set by the binding before the token is attached, fixed afterwards: pushed updates leave
    // m_valueText alone (it keeps the first reading's) and the text is asked of the binding
    // (FormatValueText) when read.
    int m_textOnDemand = 0;
    int m_fieldNumber = -1;
    int m_valueType = kValueNumber;
    int m_source = kSrcNone;
    int m_detached = 0;         // the owning parser is gone
    // Bytes from the start of the token that a pushed update reaches (the fields above).
    std::uint32_t UpdatedBytes() const
    {
        return std::uint32_t(reinterpret_cast<const char*>(&m_detached + 1) -
                             reinterpret_cast<const char*>(this));
    }
    // The fields below are in no particular order of use: the numbers are kept together so that
    // no gaps open between them (a sheet holds tokens by the hundred thousand).
    int m_flags = 0;

    std::unique_ptr<TTokenBinding> m_binding;   // the data handle side (null when unbound)
    // The argument text, the Prev reading, the provider and Greek fields, the empty-text flag
    // and a waiting UNDERLYING's code: only some kinds of token use them (see Rare below).
    int m_numericType = 0;      // number literal: 1 whole, 2 real
    std::int32_t m_intValue = 0;    // whole-number literal (a real's value is m_value)
    int m_takenAsArgument = 0;
    int m_barOffset = 0;        // the [Ref] argument (less an Offset argument)
    int m_argumentPosition = -1;
    std::string m_text;         // the word or literal as scanned (texts: without quotes)
    TTokenArgs m_args;          // bound arguments / Greek inputs
    std::string m_symbolText;   // the [Symbol] argument or the resolved underlying
    TInternedText m_label;      // the catalogue entry's
    char m_valueText[64] = {};
    int m_barIndex = 0;

    // Fields only some kinds of token use. A sheet holds tokens by the hundred thousand and
    // nearly all of them are plain quote fields, so these live apart. They are made on the
    // thread that binds the token, before it takes data (Bind for provider fields, the
    // market-data binder for the others), so that updates on the feed's threads only read and
    // write them.
    struct Rare {
        std::string m_argumentText; // provider fields: the argument texts joined by ","
        // Prev fields: the field's latest value, which its next change makes the one shown.
        double m_prevValue = 0.0;
        std::string m_prevText;
        CColumnProvider* m_provider = nullptr;
        CProviderColumn* m_providerField = nullptr;
        int m_greekState = 0;       // 0, 1 once the underlying's Last exists, 2 all inputs valid
        TFormulaToken* m_parent = nullptr;   // the Greek that owns this input token
        int m_emptyText = 0;        // the last text read was empty
        int m_savedKind = 0;        // a waiting UNDERLYING token keeps its own code here
        void* m_marketData = nullptr;   // free for the market-data side
    };
    // The token's rare fields, or their defaults when it has none.
    const Rare& RareFields() const;
    // Makes them when needed (see above for the thread).
    Rare& MutableRare();

private:
    friend class TTokenScanner;
    enum class ScanAs : std::uint8_t { Identifier, Number, Text, Operator, End, Bad };
    ScanAs m_scanAs = ScanAs::Bad;   // chosen by the scanner from the first character
    std::unique_ptr<Rare> m_rare;

    void ScanIdentifier(TExpressionReader& reader);
    void ScanNumber(TExpressionReader& reader);
    void ScanText(TExpressionReader& reader);
    void ScanOperator(TExpressionReader& reader);
    void ScanBad(TExpressionReader& reader);
    void AddError(int code);
};

inline TTokenArgs::~TTokenArgs() = default;

inline void TTokenArgs::push_back(Item item)
{
    if (!m_items)
        m_items = std::make_unique<std::vector<Item>>();
    m_items->push_back(std::move(item));
}

inline void TTokenArgs::erase(iterator at)
{
    m_items->erase(m_items->begin() + (at - begin()));
}

inline void TTokenArgs::clear()
{
    m_items.reset();
}

// The bar offset a number literal writes, as its value and not its first digits (-1E1 is -10).
// False for a literal that is no whole number; an offset beyond any data is kept within
// +-kMaxBarOffset, where it reads nothing.
inline constexpr int kMaxBarOffset = 1000000000;
bool BarOffsetOfLiteral(const TFormulaToken& literal, int* offset);
