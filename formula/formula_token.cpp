#include "formula/formula_token.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "formula/expression_reader.h"
#include "formula/function_catalog.h"
#include "formula/parser.h"
#include "formula/token_scanner.h"
#include "util/text_record.h"

namespace {

std::atomic<IFormulaMarketData*> g_marketData{nullptr};

bool IsLetterOrDigit(char c)
{
    const auto k = TTokenScanner::ClassOf(c);
    return k == TTokenScanner::kLetter || k == TTokenScanner::kDigit;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsQuote(char c) { return c == '\'' || c == '"'; }

} // namespace

void SetFormulaMarketData(IFormulaMarketData* binder) { g_marketData.store(binder); }
IFormulaMarketData* GetFormulaMarketData() { return g_marketData.load(); }

TInternedText TInternedText::Of(std::string_view text)
{
    if (text.empty())
        return {};
    // Looked up by the view itself: a text already held (nearly every one: a sheet's formulas
    // share a few intervals and labels) costs no copy.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    static std::mutex lock;
    static auto* const texts = new std::unordered_set<std::string, Hash, std::equal_to<>>;
    // Never freed: holders of any lifetime may keep a text (the set's nodes stay where they are).
    std::lock_guard guard(lock);
    if (const auto held = texts->find(text); held != texts->end())
        return TInternedText(&*held);
    return TInternedText(&*texts->emplace(text).first);
}

const std::string& TInternedText::Text() const
{
    static const std::string* const empty = new std::string;
    return m_text ? *m_text : *empty;
}

TFormulaToken::TFormulaToken(TParser* owner) : m_owner(owner) {}

TFormulaToken::~TFormulaToken()
{
    // The binding unsubscribes first, then the argument tokens go (members are destroyed in
    // reverse order, so reset explicitly).
    m_binding.reset();
    m_args.clear();
}

std::unique_ptr<TFormulaToken> TFormulaToken::CreateField(TParser* owner, int kind,
                                                          std::string text)
{
    auto t = std::make_unique<TFormulaToken>(owner);
    t->m_scanAs = ScanAs::Identifier;
    t->m_kind = kind;
    t->m_text = std::move(text);
    return t;
}

bool TFormulaToken::IsOperator() const
{
    switch (m_kind) {
    case kTokPower: case kTokMultiply: case kTokRemainder: case kTokNot: case kTokOr:
    case kTokAnd: case kTokMinus: case kTokPlus: case kTokEqual: case kTokMax: case kTokMin:
    case kTokLess: case kTokGreater: case kTokDivide: case kTokLessEqual:
    case kTokGreaterEqual: case kTokNotEqual:
        return true;
    default:
        return false;
    }
}

int TFormulaToken::IsValueValid() const
{
    if (m_kind == kTokIdentifier || m_kind >= kTokFirstFunction)
        return m_valueValid;
    return 1;
}

int TFormulaToken::IsConstant() const
{
    return (m_kind == kTokText || IsOperator() || m_kind == kTokOpenParen ||
            m_kind == kTokCloseParen || m_kind == kTokComma) ? 1 : 0;
}

void TFormulaToken::SetValueText(std::string_view text)
{
    const size_t n = std::min(text.size(), sizeof(m_valueText) - 1);
    if (n > 0)   // an empty view may hold no pointer at all
        std::memcpy(m_valueText, text.data(), n);
    m_valueText[n] = '\0';
}

void TFormulaToken::ValueUpdated(bool changed)
{
    if (!changed || !IsValueValid())
        return;
    TParser* owner = Owner();
    if (owner && m_live.load(std::memory_order_relaxed))
        owner->Recompute();
}

void TFormulaToken::MarkOwnerChanged()
{
    if (TParser* owner = Owner())
        owner->MarkChanged();
}

void TFormulaToken::RaiseBarTime(std::uint32_t* barTime, std::uint32_t t)
{
    if (!barTime)
        return;
    if (*barTime == kNoBarTime || t > *barTime)
        *barTime = t;
}

const TFormulaToken::Rare& TFormulaToken::RareFields() const
{
    static const Rare none;
    return m_rare ? *m_rare : none;
}

TFormulaToken::Rare& TFormulaToken::MutableRare()
{
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

void TFormulaToken::Detach()
{
    m_owner.store(nullptr, std::memory_order_release);
    m_live.store(0, std::memory_order_relaxed);
    m_detached = 1;
    for (auto& a : m_args)
        a->Detach();
}

bool BarOffsetOfLiteral(const TFormulaToken& literal, int* offset)
{
    const double value = literal.m_value;
    if (literal.m_kind != kTokNumber || !std::isfinite(value) || value != std::trunc(value))
        return false;
    *offset = int(std::clamp(value, -double(kMaxBarOffset), double(kMaxBarOffset)));
    return true;
}

void TFormulaToken::AddError(int code)
{
    if (TParser* owner = Owner())
        owner->AddError(code);
}

// --- binding ------------------------------------------------------------------------------------

bool TFormulaToken::GivesText() const
{
    if (m_valueType == kValueText)
        return true;
    const CFunctionCatalogEntry* e =
        IsFunction() ? CFunctionCatalog::Instance().FindByCode(m_kind) : nullptr;
    return e && e->m_valueType == kValueText;
}

void TFormulaToken::Bind(int immediate, int attachOption)
{
    if (m_kind != kTokIdentifier && m_kind < kTokFirstFunction)
        return;   // numbers, texts and operators have nothing to bind
    const CFunctionCatalogEntry* e =
        m_kind >= kTokFirstFunction ? CFunctionCatalog::Instance().FindByCode(m_kind) : nullptr;
    if (!e || e->m_source == kSrcNone) {
        m_valueValid = 1;
        m_value = 0.0;
        return;
    }
    m_source = e->m_source;
    m_fieldNumber = e->m_fieldNumber;
    m_label = e->m_tokenLabel;
    m_valueType = e->m_valueType;
    if (e->m_ownerProvider || e->m_providerField) {
        Rare& rare = MutableRare();
        rare.m_provider = e->m_ownerProvider;
        rare.m_providerField = e->m_providerField;
    }
    if (IFormulaMarketData* md = GetFormulaMarketData())
        m_binding = md->Bind(*this, immediate, attachOption);
}

// --- scanning -----------------------------------------------------------------------------------

void TFormulaToken::Scan(TExpressionReader& reader)
{
    switch (m_scanAs) {
    case ScanAs::Identifier: ScanIdentifier(reader); break;
    case ScanAs::Number: ScanNumber(reader); break;
    case ScanAs::Text: ScanText(reader); break;
    case ScanAs::Operator: ScanOperator(reader); break;
    case ScanAs::End: break;
    case ScanAs::Bad: ScanBad(reader); break;
    }
}

void TFormulaToken::ScanIdentifier(TExpressionReader& reader)
{
    char c = reader.Current();
    for (;;) {
        m_text.push_back(c);
        c = reader.Next();
        if (c == '.' || c == ':') {
            const char sep = c;
            const char after = reader.Next();
            if (IsLetterOrDigit(after)) {
                m_text.push_back(sep);
                c = after;
                continue;
            }
            reader.BackUp();   // the '.' or ':' stays current and the word ends
            break;
        }
        if (!IsLetterOrDigit(c))
            break;
    }
    m_kind = CFunctionCatalog::Instance().FindCodeByName(m_text);
}

void TFormulaToken::ScanNumber(TExpressionReader& reader)
{
    // A literal keeps the value it was typed with: a real is the double nearest its decimal
    // text, the value a feed's price, a history file's and the data service's give for the same
    // decimal, so "Last >= 37.65" holds on a trade at 37.65 (a single-precision literal would
    // be 37.6500015 and never equal a price). Whole numbers are exact within their 32-bit range.
    double value = 0.0;
    int digitCount = 0;
    int integerDigits = 0;
    int fractionDigits = 0;
    bool tooManyDigits = false;
    m_numericType = 1;
    m_kind = kTokBad;

    auto takeDigits = [&](double& into, int& count, int* perPart) {
        char c = reader.Current();
        int taken = 0;
        while (IsDigit(c)) {
            m_text.push_back(c);
            ++count;
            ++taken;
            if (count <= 20)
                into = into * 10.0 + double(c - '0');
            else
                tooManyDigits = true;
            c = reader.Next();
        }
        if (perPart)
            *perPart += taken;
        return taken;
    };

    takeDigits(value, digitCount, &integerDigits);

    // Every check of the literal runs and adds its own error line, as the scan goes on past a
    // failed one: "1.e5" is one bad literal (an invalid fraction), and a whole number of 21
    // digits has too many digits and lies outside the integer range. Only a literal that passed
    // every check becomes a number.
    bool endedAtDoubleDot = false;
    bool failed = false;
    if (reader.Current() == '.') {
        const char after = reader.Next();
        if (after == '.') {
            reader.BackUp();
            endedAtDoubleDot = true;
        } else {
            m_numericType = 2;
            m_text.push_back('.');
            if (takeDigits(value, digitCount, &fractionDigits) == 0) {
                AddError(5);
                failed = true;
            }
        }
    }

    double exponent = 0.0;
    if (!endedAtDoubleDot && (reader.Current() == 'E' || reader.Current() == 'e')) {
        m_numericType = 2;
        m_text.push_back(reader.Current());
        char c = reader.Next();
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            m_text.push_back(c);
            reader.Next();
        }
        int expCount = 0;
        if (takeDigits(exponent, expCount, nullptr) == 0) {
            AddError(6);
            failed = true;
        }
        if (negative)
            exponent = -exponent;
    }
    if (tooManyDigits) {
        AddError(7);
        failed = true;
    }

    // The range is judged before anything is narrowed to int: an exponent of many digits is
    // out of range, not a conversion overflow.
    const double magnitude = double(integerDigits) + exponent - double(fractionDigits);
    if (magnitude < -37.0 || magnitude > 37.0) {
        AddError(8);
        failed = true;
    }
    if (m_numericType == 1) {
        // Up to 20 digits accumulate exactly far beyond the 32-bit range that bounds them.
        if (!(value >= -2147483648.0 && value < 2147483648.0)) {
            AddError(9);
            failed = true;
        } else {
            m_intValue = std::int32_t(value);
            m_value = double(m_intValue);
        }
        if (reader.Current() == ':') {   // a time literal: 9:30 keeps the value 9
            m_text.push_back(':');
            char c = reader.Next();
            while (IsDigit(c)) {
                m_text.push_back(c);
                c = reader.Next();
            }
        }
    } else if (!failed) {
        m_value = RecordAtof(m_text);
    }
    if (failed)
        return;
    m_kind = kTokNumber;
}

void TFormulaToken::ScanText(TExpressionReader& reader)
{
    char c = reader.Next();   // past the opening quote
    for (;;) {
        if (c == TExpressionReader::kEndOfInput)
            break;
        if (IsQuote(c)) {
            const char after = reader.Next();
            if (IsQuote(after)) {
                m_text.push_back(after);
                c = reader.Next();
                continue;
            }
            break;   // the character after the closing quote stays current
        }
        m_text.push_back(c == '\0' ? ' ' : c);
        c = reader.Next();
    }
    m_kind = kTokText;
    m_valueType = kValueText;
    // A quoted text is its own value, and its text is what a formula of it shows.
    SetValueText(m_text);
}

void TFormulaToken::ScanOperator(TExpressionReader& reader)
{
    const char c = reader.Current();
    m_text.assign(1, c);
    const char after = reader.Next();
    switch (c) {
    case '!':
        if (after == '=') { m_kind = kTokNotEqual; m_text = "!="; reader.Next(); }
        else m_kind = kTokNot;
        return;
    case '<':
        if (after == '=') { m_kind = kTokLessEqual; m_text = "<="; reader.Next(); }
        else if (after == '>') { m_kind = kTokNotEqual; m_text = "<>"; reader.Next(); }
        else m_kind = kTokLess;
        return;
    case '>':
        if (after == '=') { m_kind = kTokGreaterEqual; m_text = ">="; reader.Next(); }
        else m_kind = kTokGreater;
        return;
    case '%': m_kind = kTokRemainder; return;
    case '&': m_kind = kTokAnd; return;
    case '(': m_kind = kTokOpenParen; return;
    case ')': m_kind = kTokCloseParen; return;
    case '*': m_kind = kTokMultiply; return;
    case '+': m_kind = kTokPlus; return;
    case ',': m_kind = kTokComma; return;
    case '-': m_kind = kTokMinus; return;
    case '/': m_kind = kTokDivide; return;
    case '=': m_kind = kTokEqual; return;
    case '^': m_kind = kTokPower; return;
    case '|': m_kind = kTokOr; return;
    default:
        m_kind = kTokBad;
        AddError(1);
        return;
    }
}

void TFormulaToken::ScanBad(TExpressionReader& reader)
{
    m_text.assign(1, reader.Current());
    reader.Next();
    m_kind = kTokBad;
    AddError(1);
}
