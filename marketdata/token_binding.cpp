#include "marketdata/token_binding.h"

#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/market_day.h"
#include "marketdata/server_data_subscription.h"
#include "marketdata/shared_data_set.h"

#include "formula/black_scholes.h"
#include "formula/parser.h"

#include "util/text_record.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

thread_local int t_updateDepth = 0;

// Marks this thread as inside a pushed update for the scope.
class UpdateScope {
public:
    UpdateScope() { ++t_updateDepth; }
    ~UpdateScope() { --t_updateDepth; }
};

// Quote fields the binding computes itself (the catalogue's numbers above the feed's fields).
enum : int {
    kFieldTitle = 32,
    kFieldSymbol = 33,
    kFieldTradeTime = 27,
    kFieldAvg65DayVol = 31,
    kFieldIndustryCode = 81,
    kFieldIndustryName = 82,
    kFieldSectorName = 83,
    kFieldExchange = 1000,
    kFieldOptionExpirationMonth = 1001,
    kFieldOptionType = 1002,
    kFieldOptionExpirationCode = 1003,
    kFieldOptionStrikePriceCode = 1004,
    kFieldDaysToExpiration = 1005,
    kFieldOptionStrikePrice = 1006,
    kFieldOptionUnderlyingSymbol = 1007,
    kFieldMarketTime = 1014,
};

// Quote fields that also note whether their last text was empty.
bool HasEmptyTextFlag(int field)
{
    return field == kFieldIndustryName || field == kFieldSectorName || field == kFieldAvg65DayVol;
}

// Prev fields show the reading before the latest one, so they keep that reading.
bool HoldsPreviousReading(int kind)
{
    return kind >= kFnPrevFirst && kind <= kFnPrevLast;
}

// Weekly and longer intervals store volumes divided by 256.
constexpr DWORD kLongIntervalWord = 216000;
constexpr double kLongIntervalVolumeFactor = 256.0;

const char* const kMonthAbbreviations[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string SetTitle(CFeedSnapshotSet* set)
{
    char buffer[256] = {};
    set->GetTitle(buffer, sizeof buffer);
    return buffer;
}

std::string SetSymbol(CFeedSnapshotSet* set)
{
    char buffer[256] = {};
    set->GetExpr(buffer, 254, true, nullptr);
    return buffer;
}

std::string FieldText(CFeedSnapshotSet* set, short field)
{
    // Read on every update of every quote token: the buffer is not cleared whole, only made
    // a text whatever the set writes into it.
    char buffer[256];
    buffer[0] = '\0';
    set->FillBuff(field, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// The underlying symbol of an option: the first word of its description, once the feed has
// filled it.
std::string UnderlyingFromDescription(const std::string& description)
{
    if (description.empty() || description.find("(Looking up.") != std::string::npos)
        return {};
    return description.substr(0, description.find(' '));
}

// The option letters are the last two characters of the symbol after its first ':'.
std::string OptionLetters(const std::string& symbol)
{
    const size_t colon = symbol.find(':');
    std::string s = colon == std::string::npos ? symbol : symbol.substr(colon + 1);
    return s.size() >= 2 ? s.substr(s.size() - 2) : std::string();
}

// Month 1..12 of an expiration letter ("A".."L" calls, "M".."X" puts); 0 for another letter.
int ExpirationMonth(char letter, bool* call)
{
    letter = char(std::toupper(static_cast<unsigned char>(letter)));
    if (letter >= 'A' && letter <= 'L') {
        if (call) *call = true;
        return letter - 'A' + 1;
    }
    if (letter >= 'M' && letter <= 'X') {
        if (call) *call = false;
        return letter - 'M' + 1;
    }
    return 0;
}

// Where an option's description ("IBM MAR27 100.00 CALL", or "IBM MAR 100.00 CALL") names its
// expiration: the first word that is a month abbreviation, alone or with a two-digit year,
// followed by a blank and the strike. An underlying named like a month ("DECK", "MAR") is no
// expiration: no year or strike follows it.
struct ExpirationWord {
    size_t strikeAt = std::string::npos;   // the strike's first character
    int year = -1;                          // the two digits of the year, -1 without
};

ExpirationWord FindExpirationWord(const std::string& description)
{
    const std::string upper = RecordUpper(description);
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    for (size_t start = 0; start < upper.size();) {
        const size_t end = std::min(upper.find(' ', start), upper.size());
        const std::string_view word(upper.data() + start, end - start);
        const bool withYear = word.size() == 5 && isDigit(word[3]) && isDigit(word[4]);
        const bool followedByStrike = end + 1 < upper.size() &&
                                      (isDigit(upper[end + 1]) || upper[end + 1] == '.');
        if ((word.size() == 3 || withYear) && followedByStrike
            && std::find_if(std::begin(kMonthAbbreviations), std::end(kMonthAbbreviations),
                            [&](const char* month) { return word.substr(0, 3) == month; })
                   != std::end(kMonthAbbreviations)) {
            ExpirationWord found;
            found.strikeAt = end + 1;
            if (withYear)
                found.year = (word[3] - '0') * 10 + (word[4] - '0');
            return found;
        }
        start = end + 1;
    }
    return {};
}

double StrikeFromDescription(const std::string& description)
{
    const ExpirationWord expiration = FindExpirationWord(description);
    if (expiration.strikeAt == std::string::npos)
        return 0.0;
    return std::atof(description.c_str() + expiration.strikeAt);
}

// Whole days from today to the third Friday of the expiration month, plus one; the month's
// expiration this year, or next year once it has passed. A two-digit year after the month
// abbreviation of the description ("MAR27") adds whole years beyond that.
int DaysToExpiration(char letter, const std::string& description, const QDate& today)
{
    const int month = ExpirationMonth(letter, nullptr);
    if (month == 0)
        return 0;
    auto thirdFriday = [](int year, int m) {
        QDate d(year, m, 1);
        while (d.dayOfWeek() != Qt::Friday)
            d = d.addDays(1);
        return d.addDays(14);
    };
    QDate expiry = thirdFriday(today.year(), month);
    if (expiry < today)
        expiry = thirdFriday(today.year() + 1, month);
    long long days = today.daysTo(expiry) + 1;
    if (const ExpirationWord expiration = FindExpirationWord(description); expiration.year >= 0) {
        const int y = 2000 + expiration.year - today.year() - 1;
        if (y > 0)
            days += 365LL * y;
    }
    return int(days);
}

std::string Format(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Stores a reading into the token; true when value or text changed. The text is a view so the
// per-bar readers pass their buffers without building a string.
bool Store(TFormulaToken& t, double value, std::string_view text)
{
    const bool changed = t.m_value != value || t.ValueText() != text.substr(0, 63);
    t.m_value = value;
    t.SetValueText(text);
    return changed;
}

} // namespace

std::recursive_mutex& FormulaDataLock(const TParser* parser)
{
    static std::array<std::recursive_mutex, 64> stripes;
    return stripes[(std::hash<const void*>{}(parser) >> 4) % stripes.size()];
}

bool InsideMarketDataUpdate()
{
    return t_updateDepth > 0;
}

// --- Base ---------------------------------------------------------------------------------------

CTokenBinding::CTokenBinding(TFormulaToken& token, CDataSetManager& manager)
    : m_token(token), m_parser(token.Owner()), m_manager(manager) {}

CTokenBinding::~CTokenBinding()
{
    Release();
}

void CTokenBinding::Release()
{
    if (m_released)
        return;
    m_released = true;
    m_manager.Unsubscribe(this);
}

void CTokenBinding::Subscribe(const std::string& key, bool immediate, bool attachOwn)
{
    if (InsideMarketDataUpdate())
        m_manager.SubscribeDeferred(this, key, m_token.m_flags);
    else
        m_manager.Subscribe(this, key, m_token.m_flags, immediate, attachOwn);
}

void CTokenBinding::LivenessChanged()
{
    // Main thread, as attaching and detaching are (the manager writes the shared set there).
    if (CSharedDataSet* shared = GetSharedSet())
        shared->RefreshToken(this);
}

CDataSetSubscriber::Footprint CTokenBinding::GetUpdateFootprint() const
{
    Footprint f;
    // Only what an update reaches: the rest of each object would take cache room for nothing.
    f.at[0] = &m_token;
    f.bytes[0] = m_token.UpdatedBytes();
    f.at[1] = m_parser;
    f.bytes[1] = m_parser ? m_parser->UpdatedBytes() : 0;
    return f;
}

bool CTokenBinding::HasData() const
{
    return GetFeedSet() != nullptr || GetServerSubscription() != nullptr;
}

std::string CTokenBinding::QualifiedSymbol()
{
    CFeedSet* set = GetFeedSet();
    if (!set)
        return {};
    char buffer[256] = {};
    CFeedReadLock lock(set);
    if (GetSourceKind() == kSourceSnapshot)
        static_cast<CFeedSnapshotSet*>(set)->GetExpr(buffer, 254, true, nullptr);
    else
        static_cast<CFeedTRecordSet*>(set)->GetExpr(buffer, 254, false, nullptr);
    return buffer;
}

// --- Quote fields -------------------------------------------------------------------------------

namespace {
// A formula of this token alone (a Greek's inputs and the Last of its underlying belong to no
// formula's list). Asked while the formula binds its tokens, on its thread: the list is complete.
bool IsFormulasOnlyToken(const TFormulaToken& t)
{
    const TParser* owner = t.Owner();
    return owner && owner->GetTokenCount() == 1 && owner->GetToken(0) == &t
           && !t.RareFields().m_parent;
}

// Numbers whose text the feed writes from the number alone, so that a change of the text is a
// change of the number: their text can wait until someone reads it. Not so the fields computed
// here, text fields, Prev fields (their text is a remembered one), the trade time (its text is a
// time of day, not the number's digits) and Avg65DayVol (an empty text of it is news itself).
bool TextFollowsNumber(const TFormulaToken& t)
{
    const int field = t.m_fieldNumber;
    return t.m_valueType == kValueNumber && field >= 0 && field < kFieldExchange
           && field != kFieldTradeTime && field != kFieldAvg65DayVol
           && !HoldsPreviousReading(t.m_kind);
}
} // namespace

// A quote update reads the binding's first two lines; a further field would add a third.
static_assert(sizeof(CQuoteTokenBinding) <= 2 * TFormulaBlocks::kLine);

CQuoteTokenBinding::CQuoteTokenBinding(TFormulaToken& token, CDataSetManager& manager,
                                       CGreekTokenBinding* parentGreek)
    : CTokenBinding(token, manager), m_textOnDemand(TextFollowsNumber(token)),
      m_field(short(token.m_fieldNumber)), m_parentGreek(parentGreek)
{
    // A pushed update reads these in the binding's first line (see CTokenBinding).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CQuoteTokenBinding, m_alone) < TFormulaBlocks::kLine &&
                  offsetof(CQuoteTokenBinding, m_waitingForUnderlying) < TFormulaBlocks::kLine &&
                  offsetof(CQuoteTokenBinding, m_hadReading) < TFormulaBlocks::kLine &&
                  offsetof(CQuoteTokenBinding, m_symbolStatus) < TFormulaBlocks::kLine);
#pragma GCC diagnostic pop
    m_alone = IsFormulasOnlyToken(token) && !parentGreek;
    token.m_textOnDemand = m_textOnDemand ? 1 : 0;
    // Made here, on the binding thread: updates on the feed's threads write them.
    if (HoldsPreviousReading(token.m_kind) || HasEmptyTextFlag(token.m_fieldNumber))
        token.MutableRare();
}

CDataSetSubscriber::Footprint CQuoteTokenBinding::GetUpdateFootprint() const
{
    Footprint f = CTokenBinding::GetUpdateFootprint();
    // A formula's only token reads the binding's first line alone (see CTokenBinding).
    if (m_alone)
        f.ownLines = 1;
    return f;
}

short CQuoteTokenBinding::GetFieldIndex() const
{
    return m_waitingForUnderlying ? short(-1) : short(m_token.m_fieldNumber);
}

bool CQuoteTokenBinding::WantsAllFields() const
{
    return m_waitingForUnderlying;
}

void CQuoteTokenBinding::WaitForUnderlying(const std::string&)
{
    m_waitingForUnderlying = true;
    m_token.MutableRare().m_savedKind = m_token.m_kind;
    m_token.m_kind = kFnUnderlying;
}

bool CQuoteTokenBinding::ReadSnapshot(CFeedSnapshotSet* set, std::uint32_t* barTime)
{
    TFormulaToken& t = m_token;
    if (barTime && *barTime == 0)
        *barTime = kNoBarTime;
    t.m_refresh = 0;

    if (m_waitingForUnderlying) {
        // Only an option has an underlying: a stock's description is its company's name.
        const std::string underlying =
            IsOptionSymbol(SetSymbol(set)) ? UnderlyingFromDescription(SetTitle(set)) : std::string();
        if (!underlying.empty()) {
            // The underlying is known: read it from now on.
            t.m_kind = t.RareFields().m_savedKind;
            t.m_symbolText = underlying;
            m_waitingForUnderlying = false;
            m_manager.SubscribeDeferred(this, underlying, t.m_flags);
        }
        return false;
    }

    if (t.m_textOnDemand && m_hadReading && t.m_valueValid) {
        // The number alone: most are never shown before the next one comes. (The token's
        // copies of the binding's fixed fields: its line is read here anyway.)
        const double value = set->RetDouble(short(t.m_fieldNumber));
        const bool changed = value != t.m_value;
        t.m_value = value;
        return changed;
    }
    if (m_textOnDemand) {
        // Before the field's first value (a subscription's first reading): whether the set
        // holds the field decides, not whether its text is empty, so the text waits until it
        // is shown as every later one does. A market subscribes every field of every symbol
        // at once, and formatting them all was a good part of what that took.
        double value = 0.0;
        const bool held = set->GetDouble(m_field, &value);
        if (!held)
            value = 0.0;
        bool changed = value != t.m_value || !m_hadReading;
        t.m_value = value;
        if (held && !t.m_valueValid) {
            t.m_valueValid = 1;
            changed = true;
        }
        m_hadReading = true;
        return changed;
    }
    const int field = t.m_fieldNumber;
    const bool textField = t.m_valueType == kValueText;
    double value = 0.0;
    std::string text;
    bool invalidWhenEmpty = false;
    switch (field) {
    case kFieldMarketTime: {
        FeedSystemTime now;
        if (CDataFeed* feed = m_manager.GetFeed())
            feed->GetServerTime(&now);
        value = now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond;
        text = Format("%.0f", value);
        break;
    }
    // The option fields of a symbol that is no option hold nothing (an empty reading), whatever
    // its symbol's last letters and its description read as.
    case kFieldOptionStrikePrice:
        if (!IsOptionSymbol(SetSymbol(set)))
            break;
        value = StrikeFromDescription(SetTitle(set));
        text = Format("%.2f", value);
        break;
    case kFieldDaysToExpiration: {
        const std::string symbol = SetSymbol(set);
        if (!IsOptionSymbol(symbol))
            break;
        const std::string letters = OptionLetters(symbol);
        value = letters.empty() ? 0 : DaysToExpiration(letters[0], SetTitle(set), MarketDay());
        text = Format("%.0f", value);
        break;
    }
    case kFieldTitle:
        text = SetTitle(set);
        invalidWhenEmpty = true;
        break;
    case kFieldSymbol:
        text = SetSymbol(set);
        break;
    case kFieldExchange: {
        const std::string symbol = SetSymbol(set);
        const size_t colon = symbol.find(':');
        text = colon == std::string::npos ? std::string() : symbol.substr(0, colon);
        invalidWhenEmpty = true;
        break;
    }
    case kFieldOptionUnderlyingSymbol:
        if (IsOptionSymbol(SetSymbol(set)))
            text = UnderlyingFromDescription(SetTitle(set));
        invalidWhenEmpty = true;
        break;
    case kFieldOptionExpirationMonth:
    case kFieldOptionType:
    case kFieldOptionExpirationCode:
    case kFieldOptionStrikePriceCode: {
        const std::string symbol = SetSymbol(set);
        const std::string letters = IsOptionSymbol(symbol) ? OptionLetters(symbol) : std::string();
        invalidWhenEmpty = true;
        if (letters.empty())
            break;
        bool call = true;
        const int month = ExpirationMonth(letters[0], &call);
        if (field == kFieldOptionExpirationMonth)
            text = month ? kMonthNames[month - 1] : "";
        else if (field == kFieldOptionType)
            text = month ? (call ? "Call" : "Put") : "";
        else if (field == kFieldOptionExpirationCode)
            text = letters.substr(0, 1);
        else
            text = letters.substr(1, 1);
        break;
    }
    default:
        text = FieldText(set, short(field));
        if (textField) {
            if (field == kFieldIndustryCode)
                value = std::atof(text.c_str());
        } else {
            value = set->RetDouble(short(field));
        }
        break;
    }

    if (HasEmptyTextFlag(field))
        t.MutableRare().m_emptyText = text.empty() ? 1 : 0;

    bool changed;
    if (HoldsPreviousReading(t.m_kind)) {
        // Prev fields show the field's value before its latest change. A reading that does not
        // hold the field (a symbol still being looked up) is none; the first that does is the
        // first value shown, as nothing came before it. Only a change of the value moves it on:
        // a read of the same value again (a chart's study reads every field for each bar, a
        // quote may leave the field as it was) keeps it, whichever way the field was read.
        TFormulaToken::Rare& rare = t.MutableRare();
        changed = false;
        if (!text.empty() && (!t.m_valueValid || value != rare.m_prevValue)) {
            changed = t.m_valueValid ? Store(t, rare.m_prevValue, rare.m_prevText)
                                     : Store(t, value, text);
            rare.m_prevValue = value;
            rare.m_prevText = text;
        }
    } else {
        changed = Store(t, value, text);
    }

    if (textField) {
        if (!m_hadReading)
            t.m_valueValid = 1;
        if (invalidWhenEmpty)
            t.m_valueValid = text.empty() ? 0 : 1;
    } else if (!t.m_valueValid && !text.empty()) {
        t.m_valueValid = 1;
        changed = true;
    }
    if (!m_hadReading)
        changed = true;
    m_hadReading = true;
    return changed;
}

void CQuoteTokenBinding::Finish(bool changed)
{
    if (!changed || !m_token.IsValueValid())
        return;
    // A formula's only token feeds no Greek: its update reads no further line of the binding.
    if (!m_alone && m_parentGreek) {
        m_parentGreek->InputChanged();
        if (TFormulaToken* parent = m_token.RareFields().m_parent)
            parent->MarkOwnerChanged();
        return;
    }
    m_token.ValueUpdated(changed);
}

bool CQuoteTokenBinding::NoteSymbolStatus(CFeedSnapshotSet* set)
{
    // Written only here, under the formula's data lock: a plain compare spares every quote update
    // a locked exchange.
    // The statuses are 0, 1 and 2; anything else is kept as "still being looked up".
    const short read = set->GetSymbolStatus();
    const std::int8_t status = read >= 0 && read <= kSymbolStatusUnknown
                                   ? std::int8_t(read)
                                   : std::int8_t(kSymbolStatusPending);
    if (m_symbolStatus.load(std::memory_order_relaxed) == status)
        return false;
    m_symbolStatus.store(status, std::memory_order_release);
    return true;
}

bool CQuoteTokenBinding::IsSymbolUnknown() const
{
    return m_symbolStatus.load(std::memory_order_acquire) == kSymbolStatusUnknown;
}

void CQuoteTokenBinding::UpdateFromSnapshot(CFeedSnapshotSet* set)
{
    if (!set)
        return;
    // The caller holds the set's read lock (every push update does): taking it again would
    // only cost a second lock per update.
    UpdateScope scope;
    // The data lock keeps apart the updates of one formula's tokens on different sets. A token
    // that is its formula's only one is on one set at a time (the manager takes it off the old
    // set, under that set's lock, before it joins another), so that set's lock alone orders its
    // updates, and the pull's (Update holds the same lock). A Greek's inputs, an UNDERLYING
    // still looking for its symbol and every token of a larger formula take it.
    std::unique_lock<std::recursive_mutex> dataLock;
    if (!m_alone || m_waitingForUnderlying)
        dataLock = std::unique_lock(FormulaDataLock(m_parser));
    // A known symbol whose field has a value stays known: the quote updates that follow skip
    // the question.
    const bool settled = m_hadReading && m_token.IsValueValid() &&
                         m_symbolStatus.load(std::memory_order_relaxed) == kSymbolStatusKnown;
    const bool statusChanged = !settled && NoteSymbolStatus(set);
    Finish(ReadSnapshot(set, nullptr));
    // "Unknown" comes with no field value, so no value change tells the owner; it must still
    // hear of it to show the symbol as one the feed does not know.
    if (statusChanged)
        m_token.MarkOwnerChanged();
}

bool CQuoteTokenBinding::FormatValueText(double, char* text)
{
    if (!m_textOnDemand || InsideMarketDataUpdate())
        return false;
    auto* set = static_cast<CFeedSnapshotSet*>(GetFeedSet());
    if (!set)
        return false;
    // The set's text is that of the number it holds now, whatever value the formula took: when
    // that number moved on, the newer text is the one to show (the notification on its way
    // brings the number). Straight into the caller's buffer: the formula keeps the text of its
    // value, so the token keeps no copy of its own, and formatting reaches no line of the token.
    CFeedReadLock setLock(set);
    text[0] = '\0';
    set->FillBuff(m_field, text, int(TParser::kValueTextBytes));
    text[TParser::kValueTextBytes - 1] = '\0';
    return true;
}

int CQuoteTokenBinding::Update(TFormulaToken&, std::uint32_t* barTime)
{
    auto* set = static_cast<CFeedSnapshotSet*>(GetFeedSet());
    if (!set)
        return 0;
    CFeedReadLock setLock(set);
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    ReadSnapshot(set, barTime);
    return 1;
}

// --- Bar series ---------------------------------------------------------------------------------

int CBarTokenBinding::GetRecordsNeeded() const
{
    // Saturating: the series holds what history there is, and the largest offset a literal
    // allows must not wrap the count negative.
    const long long needed = std::llabs(static_cast<long long>(m_token.m_barOffset)) + 1;
    return int(std::min<long long>(needed, std::numeric_limits<int>::max() / 2));
}

void CBarTokenBinding::MarkOwnerChanged()
{
    if (TParser* owner = m_token.Owner())
        owner->NoteDataChanged();
    CTokenBinding::MarkOwnerChanged();
}

void CBarTokenBinding::OnDetached()
{
    {
        // A later set may take the same address with other fields.
        std::lock_guard dataLock(FormulaDataLock(m_parser));
        m_fieldSet = nullptr;
    }
    if (TParser* owner = m_token.Owner())
        owner->NoteDataChanged();
}

short CBarTokenBinding::FieldOf(CFeedTRecordSet* set)
{
    // A set's fields do not change: looked up once per set (formula data lock held).
    if (set != m_fieldSet) {
        m_field = BarFieldIx(*set, m_token.m_label.c_str());
        m_fieldSet = set;
    }
    return m_field;
}

short CBarTokenBinding::RangeField(CFeedTRecordSet* readSet)
{
    // A set that reads like the binding's own has the same fields, so the look-up kept for the
    // own set serves; failing that the read set is asked (its lock is held: the own set's must
    // not be taken after the formula's).
    auto* own = static_cast<CFeedTRecordSet*>(GetFeedSet());
    if (readSet == own)
        return FieldOf(readSet);
    if (own && m_fieldSet == own)
        return m_field;
    return BarFieldIx(*readSet, m_token.m_label.c_str());
}

int CBarTokenBinding::ReadBars(CFeedTRecordSet* set, int barIndex, std::uint32_t* barTime,
                               bool* changed, bool withText)
{
    TFormulaToken& t = m_token;
    *changed = false;
    const short field = FieldOf(set);
    if (field == kNoField)
        return 1;
    long first = 0, last = 0;
    if (set->GetRecRange(&first, &last) == 0)
        return 0;
    const long newest = last + barIndex;
    const long record = newest + t.m_barOffset;
    if (barTime) {
        DWORD end = 0;
        if (set->GetETime(newest, 0, &end))
            TFormulaToken::RaiseBarTime(barTime, end);
    }
    if (record < first || record > last) {
        *changed = Store(t, 0.0, {});
        return 0;
    }

    long source = record;  // the record whose value is taken
    double value = 0.0;
    if (!set->GetRecDouble(record, field, &value))
        return 0;
    const int kind = t.m_kind;
    const bool highest = kind == kFnHighestHigh || kind == kFnHighestClose || kind == kFnHighestLow;
    const bool lowest = kind == kFnLowestLow || kind == kFnLowestClose || kind == kFnLowestHigh;
    if (highest || lowest) {
        for (long r = record + 1; r <= std::min(newest, last); ++r) {
            double v;
            if (!set->GetRecDouble(r, field, &v))
                continue;
            if ((highest && v > value) || (lowest && v < value)) {
                value = v;
                source = r;
            }
        }
    }
    const bool scaled = kind == kFnVolume && set->GetIntervalDWord() >= kLongIntervalWord;
    if (scaled)
        value *= kLongIntervalVolumeFactor;
    if (!withText) {
        // A numeric token read for one bar's arithmetic: its text is not looked at.
        *changed = t.m_value != value;
        t.m_value = value;
    } else {
        char text[64] = {};
        // Long bars store volume divided by the factor; the record's own text would show a
        // figure that many times smaller than the value the cell sorts and computes with.
        if (scaled)
            std::snprintf(text, sizeof text, "%.0f", value);
        else
            set->GetRecString(source, field, text, sizeof text);
        *changed = Store(t, value, text);
    }
    if (!t.m_valueValid) {
        t.m_valueValid = 1;
        *changed = true;
    }
    return 1;
}

void CBarTokenBinding::UpdateFromBars(CFeedTRecordSet* set)
{
    if (!set)
        return;
    UpdateScope scope;
    // Every notification, changed newest value or not: a new bar shifts every bar's records.
    if (TParser* owner = m_token.Owner())
        owner->NoteDataChanged();
    // The caller holds the set's read lock, as for snapshot updates.
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    m_token.m_refresh = 0;
    bool changed = false;
    ReadBars(set, 0, nullptr, &changed, true);
    m_token.ValueUpdated(changed);
}

int CBarTokenBinding::Update(TFormulaToken&, std::uint32_t* barTime)
{
    auto* set = static_cast<CFeedTRecordSet*>(GetFeedSet());
    if (!set)
        return 0;
    CFeedReadLock setLock(set);
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    bool changed = false;
    return ReadBars(set, m_token.m_barIndex, barTime, &changed,
                    m_token.m_valueType == kValueText);
}

namespace {
bool IsExtremeKind(int kind)
{
    return kind == kFnHighestHigh || kind == kFnHighestClose || kind == kFnHighestLow ||
           kind == kFnLowestLow || kind == kFnLowestClose || kind == kFnLowestHigh;
}
} // namespace

bool CBarTokenBinding::SharesRangeWith(const TTokenBinding& other) const
{
    const auto* o = dynamic_cast<const CBarTokenBinding*>(&other);
    if (!o || IsExtremeKind(m_token.m_kind) || o->m_token.m_kind != m_token.m_kind)
        return false;
    return GetFeedSet() && o->GetFeedSet() && o->m_token.m_label == m_token.m_label &&
           m_token.m_valueType != kValueText;
}

bool CBarTokenBinding::ReadsLike(const TTokenBinding& other, long* heldHere,
                                 long* heldThere) const
{
    const auto* o = dynamic_cast<const CBarTokenBinding*>(&other);
    auto* set = static_cast<CFeedTRecordSet*>(GetFeedSet());
    auto* otherSet = o ? static_cast<CFeedTRecordSet*>(o->GetFeedSet()) : nullptr;
    return set && otherSet && set->ReadsLike(*otherSet, heldHere, heldThere);
}

const void* CBarTokenBinding::RangeSource() const
{
    return GetFeedSet();
}

bool CBarTokenBinding::ReadRanges(int from, int to, int barOffset, const RangeColumn* columns,
                                  std::size_t count, std::uint32_t* barTimes)
{
    // The columns are bar bindings of this binding's formula, so this formula's data lock
    // covers them all, and of this set or of sets that read like it (ReadsLike).
    const auto column = [&](std::size_t k) -> CBarTokenBinding& {
        return *static_cast<CBarTokenBinding*>(columns[k].binding);
    };
    for (std::size_t k = 0; k < count; ++k)
        if (column(k).m_token.m_valueType == kValueText)
            return false;
    auto* set = static_cast<CFeedTRecordSet*>(GetFeedSet());
    const long n = long(to) - from + 1;
    const auto noValues = [&](long lo, long hi) {   // ok 0 outside [lo, hi]
        const long a = std::clamp(lo, 0L, n), b = std::clamp(hi + 1, a, n);
        for (std::size_t k = 0; k < count; ++k) {
            std::fill(columns[k].ok, columns[k].ok + a, std::uint8_t(0));
            std::fill(columns[k].ok + b, columns[k].ok + n, std::uint8_t(0));
        }
        return true;
    };
    const auto noTimes = [&] {
        if (barTimes)
            std::fill(barTimes, barTimes + n, 0u);
        return noValues(n, n);
    };
    if (!set)
        return noTimes();
    // One lock and one look-up of the fields and the records for all the columns.
    CFeedReadLock setLock(set);
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    long first = 0, last = 0;
    if (set->GetRecRange(&first, &last) == 0)
        return noTimes();
    const long newestOfFrom = last + from;   // the newest record of bar `from`
    if (barTimes)
        set->GetETimes(newestOfFrom, n, barTimes);   // the bars' own newest records
    // Records of the bars that exist: [lo, hi] of the range's indices.
    const long firstRecord = newestOfFrom + barOffset;
    const long lo = std::max(0L, first - firstRecord);
    const long hi = std::min(n - 1, last - firstRecord);
    noValues(lo, hi);
    if (lo > hi)
        return true;
    constexpr std::size_t kChunk = 16;
    short fields[kChunk];
    double* values[kChunk];
    BYTE* marks[kChunk];
    for (std::size_t at = 0; at < count; at += kChunk) {
        const std::size_t m = std::min(kChunk, count - at);
        for (std::size_t k = 0; k < m; ++k) {
            fields[k] = column(at + k).RangeField(set);
            values[k] = columns[at + k].values + lo;
            marks[k] = columns[at + k].ok + lo;
        }
        set->GetRecDoublesOfFields(firstRecord + lo, hi - lo + 1, fields, int(m), values, marks);
    }
    const bool longInterval = set->GetIntervalDWord() >= kLongIntervalWord;
    for (std::size_t k = 0; k < count; ++k) {
        const TFormulaToken& t = column(k).m_token;
        double* v = columns[k].values;
        const std::uint8_t* ok = columns[k].ok;
        const int kind = t.m_kind;
        if (IsExtremeKind(kind)) {
            const bool highest =
                kind == kFnHighestHigh || kind == kFnHighestClose || kind == kFnHighestLow;
            short field = column(k).RangeField(set);
            // The extreme from the record read up to the newest record of the bar the token
            // reads it for (its own offset back), over one block read of those records.
            const long from = firstRecord + lo;
            const long upTo = std::min(last, firstRecord + hi - std::min(0L, long(t.m_barOffset)));
            thread_local std::vector<double> window;
            thread_local std::vector<BYTE> held;
            window.resize(std::size_t(upTo - from + 1));
            held.resize(window.size());
            double* w = window.data();
            BYTE* h = held.data();
            set->GetRecDoublesOfFields(from, upTo - from + 1, &field, 1, &w, &h);
            for (long i = lo; i <= hi; ++i) {
                if (!ok[i])
                    continue;
                const long record = firstRecord + i;
                double best = v[i];
                for (long r = record + 1; r <= std::min(record - t.m_barOffset, last); ++r) {
                    const double x = w[r - from];
                    if (h[r - from] && (highest ? x > best : x < best))
                        best = x;
                }
                v[i] = best;
            }
        }
        if (kind == kFnVolume && longInterval) {
            for (long i = lo; i <= hi; ++i)
                v[i] *= kLongIntervalVolumeFactor;
        }
    }
    return true;
}

bool CBarTokenBinding::IsRequestPending()
{
    auto* set = static_cast<CFeedTRecordSet*>(GetFeedSet());
    return set && set->IsRequestPending();
}

bool CBarTokenBinding::LoadMoreBars(int, int)
{
    // More than the series was asked for, not than it holds: it may be shared with readers
    // that asked for more, and it holds less wherever its history is shorter.
    CSharedDataSet* shared = GetSharedSet();
    if (!GetFeedSet() || !shared || !shared->GetRecordSet())
        return false;
    const int asked = shared->RecordsAsked();
    if (asked > kMaxRecords)
        return false;
    shared->AskForRecords(asked + kMoreRecords);
    return true;
}

// --- Provider fields ----------------------------------------------------------------------------

CProviderTokenBinding::CProviderTokenBinding(TFormulaToken& token, CDataSetManager& manager,
                                             IServerDataProvider* provider)
    : CTokenBinding(token, manager), m_provider(provider) {}

void* CProviderTokenBinding::GetOwnerContext() const
{
    return m_parser ? m_parser->m_context : nullptr;
}

void CProviderTokenBinding::ForgetProvider()
{
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    m_provider = nullptr;
    m_token.MutableRare().m_providerField = nullptr;
}

int CProviderTokenBinding::ReadProvider(CServerDataSubscription* sub, int barIndex,
                                        std::uint32_t* barTime, bool* changed)
{
    TFormulaToken& t = m_token;
    *changed = false;
    if (!m_provider || !sub)
        return 0;
    CProviderColumn* field = t.RareFields().m_providerField;
    char text[256] = {};
    if (t.m_valueType == kValueText) {
        m_provider->GetText(sub, field, 0, text, 255);
        *changed = Store(t, t.m_value, text);
    } else {
        long first = 0, last = 0;
        if (!m_provider->GetRange(sub, field, &first, &last))
            return 0;
        const long record = last + t.m_barOffset + barIndex;
        if (record < first || record > last) {
            *changed = Store(t, 0.0, {});
            return 0;
        }
        double value = 0.0;
        if (!m_provider->GetValue(sub, field, t.RareFields().m_argumentText, record, &value)) {
            // The field has no value (any more): a token that held one holds none now, so the
            // formula does not keep showing a figure the provider took back.
            if (t.m_valueValid)
                *changed = Store(t, TParser::kNoValue, {});
            return 0;
        }
        FeedTime time = 0;
        if (barTime && m_provider->GetTime(sub, field, record, &time))
            TFormulaToken::RaiseBarTime(barTime, time);
        m_provider->GetText(sub, field, record, text, 255);
        *changed = Store(t, value, text);
    }
    if (!t.m_valueValid) {
        t.m_valueValid = 1;
        *changed = true;
    }
    return 1;
}

void CProviderTokenBinding::UpdateFromProvider(CServerDataSubscription* subscription)
{
    UpdateScope scope;
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    bool changed = false;
    ReadProvider(subscription, 0, nullptr, &changed);
    m_token.ValueUpdated(changed);
}

int CProviderTokenBinding::Update(TFormulaToken&, std::uint32_t* barTime)
{
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    bool changed = false;
    return ReadProvider(GetServerSubscription(), m_token.m_barIndex, barTime, &changed);
}

bool CProviderTokenBinding::IsRequestPending()
{
    CServerDataSubscription* sub = GetServerSubscription();
    return m_provider && sub && m_provider->IsRequestPending(sub);
}

bool CProviderTokenBinding::LoadMoreBars(int from, int to)
{
    CServerDataSubscription* sub = GetServerSubscription();
    if (!m_provider || !sub)
        return false;
    m_provider->RequestRange(sub, m_token.RareFields().m_providerField, from, to);
    return true;
}

// --- Greeks -------------------------------------------------------------------------------------

CGreekTokenBinding::CGreekTokenBinding(TFormulaToken& token, CDataSetManager& manager)
    : CTokenBinding(token, manager) {}

CGreekTokenBinding::~CGreekTokenBinding()
{
    // Inputs first (each unsubscribes as its binding goes), the Greek's own state after.
    m_underlyingLast.reset();
    for (auto& input : m_token.m_args)
        input->m_binding.reset();
}

void CGreekTokenBinding::CreateInputs()
{
    TParser* owner = m_token.Owner();
    m_lastIsPrice = TBlackScholes::GetPreferences().priceSource != 0;
    std::vector<std::pair<int, const char*>> inputs = {
        {kFnOptionUnderlyingSymbol, "OptionUnderlyingSymbol"},
        {kFnDaysToExpiration, "DaysToExpiration"},
        {kFnOptionStrikePrice, "OptionStrikePrice"},
        {kFnOptionType, "OptionType"},
    };
    if (m_lastIsPrice) {
        inputs.push_back({kFnLast, "Last"});
    } else {
        inputs.push_back({kFnAsk, "Ask"});
        inputs.push_back({kFnBid, "Bid"});
    }
    for (const auto& [kind, name] : inputs) {
        auto input = TFormulaToken::CreateField(owner, kind, name);
        input->MutableRare().m_parent = &m_token;
        input->m_flags = m_token.m_flags;
        TFormulaToken* raw = input.get();
        m_token.m_args.push_back(std::move(input));
        raw->Bind(1, 0);
    }
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    Compute();
}

TFormulaToken* CGreekTokenBinding::Input(int kind) const
{
    for (const auto& a : m_token.m_args)
        if (a->m_kind == kind)
            return a.get();
    return nullptr;
}

void CGreekTokenBinding::InputChanged()
{
    Compute();
}

void CGreekTokenBinding::Compute()
{
    TFormulaToken& t = m_token;
    int& state = t.MutableRare().m_greekState;   // made when the Greek was bound
    TFormulaToken* underlying = Input(kFnOptionUnderlyingSymbol);
    if (state == 0 && underlying && underlying->IsValueValid()
        && !underlying->ValueText().empty()) {
        // The underlying is known: follow its last trade too.
        m_underlyingLast = TFormulaToken::CreateField(t.Owner(), kFnLast, "Last");
        m_underlyingLast->MutableRare().m_parent = &t;
        m_underlyingLast->m_flags = t.m_flags;
        m_underlyingLast->m_symbolText = std::string(underlying->ValueText());
        // Subscribed through the idle drain: this runs under the formula's data lock, which
        // must never be held while a set's lock is taken.
        UpdateScope deferred;
        m_underlyingLast->Bind(1, 0);
        state = 1;
    }
    if (state == 1) {
        bool all = m_underlyingLast && m_underlyingLast->IsValueValid();
        for (const auto& a : t.m_args)
            all = all && a->IsValueValid();
        if (all)
            state = 2;
    }
    if (state < 2) {
        t.m_refresh = 1;
        if (TParser* owner = t.Owner())
            owner->SetWaiting();
        return;
    }

    const TBlackScholes::Preferences prefs = TBlackScholes::GetPreferences();
    const double S = m_underlyingLast->m_value;
    const double K = Input(kFnOptionStrikePrice)->m_value;
    const double T = Input(kFnDaysToExpiration)->m_value / 360.0;
    const bool call = TBlackScholes::IsCall(Input(kFnOptionType)->ValueText());
    double price = 0.0;
    if (m_lastIsPrice) {
        price = Input(kFnLast)->m_value;
    } else {
        price = (Input(kFnAsk)->m_value + Input(kFnBid)->m_value) / 2.0;
    }
    const double value =
        TBlackScholes::GreekValue(call, S, K, T, prefs.riskFreeRate, prefs.marginRate, price,
                                  TBlackScholes::GreekOfCode(t.m_kind));
    t.m_refresh = 0;
    bool changed = Store(t, value, Format("%.4f", value));
    if (!t.m_valueValid) {
        t.m_valueValid = 1;
        changed = true;
    }
    t.ValueUpdated(changed);
}

int CGreekTokenBinding::Update(TFormulaToken&, std::uint32_t*)
{
    // The Greek's value comes from its inputs; a pull reads them first.
    if (m_token.RareFields().m_greekState < 2) {
        for (const auto& a : m_token.m_args)
            if (!a->IsValueValid() && a->m_binding)
                a->m_binding->Update(*a, nullptr);
        if (m_underlyingLast && !m_underlyingLast->IsValueValid() && m_underlyingLast->m_binding)
            m_underlyingLast->m_binding->Update(*m_underlyingLast, nullptr);
    }
    std::lock_guard dataLock(FormulaDataLock(m_parser));
    Compute();
    return m_token.IsValueValid();
}
