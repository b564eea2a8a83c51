#include "sheets/grid/grid_cell.h"

#include <QDateTime>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "util/text_format.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"

double OleDateNow()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 ms = epoch.msecsTo(QDateTime(now.date(), now.time()));
    return double(ms) / 86400000.0;
}

CGridRow::CGridRow(void* owner, std::string symbol, int flags)
    : m_owner(owner), m_flags(flags), m_symbol(std::move(symbol))
{
    m_entryDate = m_exitDate = OleDateNow();
}

void CGridRow::SetSymbol(std::string symbol)
{
    m_symbol = std::move(symbol);
    m_qualified = 0;
    ClearFormulas();
}

void CGridRow::ClearFormulas()
{
    for (auto& f : m_formulas)
        f.reset();
}

void CGridRow::CopyPositionFieldsFrom(const CGridRow& o)
{
    m_long = o.m_long;
    m_shares = o.m_shares;
    m_multiplier = o.m_multiplier;
    m_basis = o.m_basis;
    m_stop = o.m_stop;
    m_commission = o.m_commission;
    m_position = o.m_position;
    m_entryDate = o.m_entryDate;
    m_exitDate = o.m_exitDate;
    m_buyOver = o.m_buyOver;
    m_buyUnder = o.m_buyUnder;
    m_sellOver = o.m_sellOver;
    m_sellUnder = o.m_sellUnder;
    m_exitPrice = o.m_exitPrice;
    m_note = o.m_note;
}

CGridColumn::~CGridColumn()
{
    if (m_plugin && m_plugin->QSPColumnDestroy && m_pluginColumn)
        m_plugin->QSPColumnDestroy(m_pluginColumn);
}

bool CGridAlertLink::HasFired(const std::string& symbol)
{
    for (const std::string& s : m_fired)
        if (IsSameInstrument(s, symbol))
            return true;
    m_fired.push_back(symbol);
    return false;
}

std::string ColumnLetters(int index)
{
    if (index < 0)
        return {};
    // Bijective base 26 over index + 1: 0 -> A, 25 -> Z, 26 -> AA, 701 -> ZZ, 702 -> AAA.
    std::string letters;
    long long n = (long long)index + 1;
    while (n > 0) {
        const int rem = int((n - 1) % 26);
        letters.insert(letters.begin(), char('A' + rem));
        n = (n - 1) / 26;
    }
    return letters;
}

int ClassifySortText(const std::string& text)
{
    const char first = text.empty() ? '\0' : text[0];
    if (!std::isdigit((unsigned char)first) && first != '+' && first != '-')
        return first == '$' ? 1 : -1;
    if (text.find('/') != std::string::npos || text.find(':') != std::string::npos)
        return -2;
    return 0;
}

std::string StripLeadingEquals(const std::string& text)
{
    return (!text.empty() && text[0] == '=') ? text.substr(1) : text;
}

std::string RowFormulaSymbol(const CGridRow& row)
{
    return StripLeadingEquals(row.BoundSymbol());
}

std::string TrimBlanks(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

namespace {
const char* const kNumberFormats[] = {"String", "Decimal", "Fraction256", "Fraction64", "Fraction32",
                                      "Fraction16", "Fraction8", "DontCare", "Percent", "Blank",
                                      "AlertOverride"};
const char* const kAlignments[] = {"Left", "Right", "Center"};
} // namespace

const char* CompareOperatorToName(int code) { return CColorRule::OperatorName(code); }
int NameToCompareOperator(const std::string& name) { return CColorRule::OperatorFromName(name); }

const char* NumberFormatToName(int code) { return code >= 0 && code <= 10 ? kNumberFormats[code] : ""; }

int NameToNumberFormat(const std::string& name)
{
    for (int i = 0; i <= 10; ++i)
        if (name == kNumberFormats[i])
            return i;
    return name == "FRACTION" ? 5 : 7;
}

const char* AlignmentToName(int code) { return code >= 0 && code <= 2 ? kAlignments[code] : ""; }

int NameToAlignment(const std::string& name)
{
    for (int i = 0; i <= 2; ++i)
        if (name == kAlignments[i])
            return i;
    return 0;
}

namespace {
std::string FormatFractionText(double value, int denominator)
{
    const bool negative = value < 0;
    const double v = std::fabs(value);
    long long whole = (long long)v;
    long long num = std::llround((v - double(whole)) * denominator);
    if (num == denominator) {
        ++whole;
        num = 0;
    }
    int den = denominator;
    while (num && num % 2 == 0 && den % 2 == 0) {
        num /= 2;
        den /= 2;
    }
    std::string out = negative && (whole || num) ? "-" : "";
    if (num == 0)
        return out + std::to_string(whole);
    if (whole)
        out += std::to_string(whole) + " ";
    return out + std::to_string(num) + "/" + std::to_string(den);
}
} // namespace

std::string FormatRowNumber(double value, int numberFormat, int decimals, const std::string& rowSymbol)
{
    if (numberFormat == 7 && !rowSymbol.empty())
        if (const PriceTypeCode type = TheDataSetManager().QuotePriceType(rowSymbol))
            return FeedPriceText(value, type);
    return FormatGridNumber(value, numberFormat, decimals);
}

bool ShowsResultText(const TParser& formula, int numberFormat)
{
    if (formula.GivesText())
        return true;
    if ((numberFormat != 0 && numberFormat != 7) || !formula.HasValueText())
        return false;
    // A provider's number that came without a text is written as the column writes numbers; an
    // empty text here is not "nothing to show", which a provider says by giving no value.
    return !(formula.IsProviderFunction() && formula.HasValue() && formula.GetValueText().empty());
}

std::string FormatGridNumber(double value, int numberFormat, int decimals)
{
    switch (numberFormat) {
    case 1: return FormatGroupedDecimals(value, decimals < 0 ? 0 : (decimals > 10 ? 10 : decimals));
    case 2: return FormatFractionText(value, 256);
    case 3: return FormatFractionText(value, 64);
    case 4: return FormatFractionText(value, 32);
    case 5: return FormatFractionText(value, 16);
    case 6: return FormatFractionText(value, 8);
    case 8: return FormatTwoDecimals(value);
    default: return FormatGroupedDecimals(value, 2);
    }
}
