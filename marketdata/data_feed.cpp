/*
 * Holds the process's feed pointer and set counters, the free price helpers built on the SDK's
 * denominator and text rules, and the base feed's defaults. FeedPriceText goes through the current
 * feed's PriceToBuff when a feed exists. The base PriceToBuff picks a form with PriceFormFor,
 * formats the price with FormatFractionPrice and copies the text with CopyTerminated. The
 * feed-time conversions all pass through FeedDate.
 */
#include "marketdata/data_feed.h"

#include "plugin-sdk/include/tq_plugin_feed.h"
#include "plugin-sdk/include/tq_plugin_price.h"

#include "util/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

CDataFeed* g_pDataFeed = nullptr;
FeedSetCounters g_feedSetCounters;

namespace {

// Copies text into buffer, cut to fit, always terminated (when length > 0).
void CopyTerminated(const std::string& text, char* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    // Room is left for the terminator. For example, length 5 and text "123.45" copy "123." and put
    // the terminator at index 4.
    const size_t n = std::min(text.size(), size_t(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

bool IsOptionSymbol(std::string_view qualifiedSymbol)
{
    // substr clamps to the view's size, so a shorter symbol such as "OPR" compares unequal instead
    // of throwing.
    return qualifiedSymbol.substr(0, 5) == "OPRA:";
}

const char* FeedKindName(FeedKind kind)
{
    switch (kind) {
    case kFeedKindDravix: return "DravixClient";
    case kFeedKindTC2000: return "TC2000";
    case kFeedKindCsvText: return "CSVTEXT";
    case kFeedKindQP: return "QP";
    case kFeedKindYahoo: return "Yahoo";
    case kFeedKindATFI: return "ATFI";
    case kFeedKindESignal: return "eSignal";
    case kFeedKindLycos: return "Lycos";
    // Zero, or a value with several bits set, falls here.
    default: return "";
    }
}

std::uint64_t PriceTypeDenominator(PriceTypeCode type)
{
    return tqsdk::PriceTypeDenominator(type);
}

double PriceFromFeed(DWORD price, PriceTypeCode type)
{
    const std::uint64_t d = PriceTypeDenominator(type);
    // A zero denominator gives 0.0 instead of dividing. For example, price 1234 with a denominator
    // of 100 gives 12.34.
    return d == 0 ? 0.0 : double(price) / double(d);
}

namespace {

void ProgramFeedPriceToBuff(void* feed, std::uint32_t price, std::uint8_t type, char* buffer, int length)
{
    // Adapts the SDK's C-style callback: the feed travels as the void* context and is cast back
    // here.
    static_cast<CDataFeed*>(feed)->PriceToBuff(price, type, buffer, length);
}

} // namespace

std::string FeedPriceText(double value, PriceTypeCode type)
{
    CDataFeed* feed = g_pDataFeed;
    // g_pDataFeed is read once, so the callback and its context refer to the same feed. Without a
    // feed, a null callback is passed.
    return tqsdk::PriceText(value, type, feed ? ProgramFeedPriceToBuff : nullptr, feed);
}

int PriceTypeDecimals(PriceTypeCode type) { return tqsdk::PriceTypeDecimals(type); }

// Unless a subclass overrides them, the user, password and log-on result all answer "n/a".
const char* CDataFeed::GetUserName() { return "n/a"; }
const char* CDataFeed::GetUserPswd(bool) { return "n/a"; }
const char* CDataFeed::GetLogonResultString() { return "n/a"; }

const char* CDataFeed::GetConnectionStatusText(bool, bool* pKnown)
{
    // pKnown is set to false, so the caller can tell that the empty text is not a known status.
    if (pKnown)
        *pKnown = false;
    return "";
}

CDataFeed::PriceForm CDataFeed::PriceFormFor(PriceTypeCode type)
{
    // Codes 1 to 4 have denominators 2 to 16, which the sixteenths of the fraction form represent
    // exactly.
    return (type >= 1 && type <= 4) ? PriceForm::Fraction : PriceForm::Decimal;
}

void CDataFeed::PriceToBuff(DWORD price, BYTE priceType, char* buffer, int length)
{
    // For example, price 105 of type 4 (denominator 16) is 6.5625, written in fraction form as "6
    // 9/16".
    CopyTerminated(FormatFractionPrice(PriceFromFeed(price, priceType), PriceFormFor(priceType)),
                   buffer, length);
}

std::string CDataFeed::GetIndexSymbol(int indexNumber)
{
    switch (indexNumber) {
    case 1: return "INDEX:COMPX";
    case 2: return "INDEX:DOT.X";
    case 3: return "INDEX:INDU";
    default: return {};
    }
}

std::int64_t CDataFeed::EncodedTimeToUnixSeconds(FeedTime t)
{
    return FeedTimeToDate(t).time_since_epoch().count();
}

FeedTime CDataFeed::UnixSecondsToEncodedTime(std::int64_t unixSeconds)
{
    return DateToFeedTime(FeedDate(std::chrono::seconds(unixSeconds)));
}

FeedDateTime CDataFeed::EncodedTimeToDate(FeedTime t)
{
    // The shared conversion works in 64-bit seconds: 2 * t never overflows.
    const FeedDate date = FeedTimeToDate(t);
    // floor is used rather than truncation, so a date before 1970 still lands on the start of its
    // own day and secondsOfDay stays within 0 to 86399.
    const auto day = std::chrono::floor<std::chrono::days>(date);
    const std::chrono::year_month_day ymd{day};
    const std::int64_t secondsOfDay = (date - day).count();
    FeedDateTime r;
    r.year = int(ymd.year());
    r.month = int(unsigned(ymd.month()));
    r.day = int(unsigned(ymd.day()));
    r.hour = int(secondsOfDay / 3600);
    // For example, 45296 seconds into the day give 12:34:56.
    r.minute = int(secondsOfDay / 60 % 60);
    r.second = int(secondsOfDay % 60);
    return r;
}

void CDataFeed::EncodedTimeToYMD(FeedTime t, int* year, int* month, int* day)
{
    const FeedDateTime d = EncodedTimeToDate(t);
    // Any out-pointer may be null; only the parts asked for are written.
    if (year) *year = d.year;
    if (month) *month = d.month;
    if (day) *day = d.day;
}

void CDataFeed::EncodedTimeToHMS(FeedTime t, int* hour, int* minute, int* second)
{
    const FeedDateTime d = EncodedTimeToDate(t);
    if (hour) *hour = d.hour;
    if (minute) *minute = d.minute;
    if (second) *second = d.second;
}

FeedTime CDataFeed::EncodeFeedTime(int year, int month, int day, int hour, int minute, int second)
{
    return DateToFeedTime(MakeFeedDate(year, month, day, hour, minute, second));
}

std::string CDataFeed::FormatThousands(long long value)
{
    return FormatGroupedInt(value);
}

std::string CDataFeed::FormatFractionPrice(double value, PriceForm form)
{
    // NaN and the infinities print as "0".
    if (!std::isfinite(value))
        return "0";
    // Prices beyond a 64-bit integer are not prices; clamp rather than invoke undefined casts.
    constexpr double kLimit = 9.0e18;
    value = std::clamp(value, -kLimit, kLimit);

    char buf[64];
    if (form == PriceForm::Fraction) {
        const bool negative = value < 0;
        const double a = std::fabs(value);
        // The whole part is taken from the magnitude, so the sign is applied only once, when the
        // text is built.
        const long long w = (long long)a;
        // Sixteenths are truncated, not rounded. For example, 0.99 becomes 15/16, and anything
        // under 1/16 drops out.
        long long n = (long long)((a - double(w)) * 16.0);
        long long den = 16;
        if (n == 0)
            den = 1;
        // The fraction is halved while both parts are even. For example, 12/16 becomes 6/8, then
        // 3/4.
        while (n != 0 && n % 2 == 0 && den % 2 == 0) {
            n /= 2;
            den /= 2;
        }
        std::string frac;
        if (n != 0) {
            std::snprintf(buf, sizeof buf, "%lld/%lld", n, den);
            frac = buf;
        }
        if (w != 0) {
            // For example, -2.75 gives w = 2 and frac "3/4", so the text is "-2 3/4".
            std::snprintf(buf, sizeof buf, negative ? "-%lld %s" : "%lld %s", w, frac.c_str());
            return buf;
        }
        if (frac.empty())
            return "0";
        // A value between -1 and 0 carries its sign on the fraction alone. For example, -0.5 gives
        // "-1/2".
        return negative ? "-" + frac : frac;
    }

    long long w = (long long)value;  // truncated toward zero
    // Whole values print grouped, with no decimals.
    if (value == double(w))
        return FormatThousands(w);
    double f = std::fabs(value - double(w));
    // This gives four decimals of the fraction's magnitude. For example, 1234.5 gives "0.5000".
    std::snprintf(buf, sizeof buf, "%.4f", f);
    std::string ft = buf;
    if (ft[0] != '0') {
        // The fraction rounded up to a whole unit (0.99996 and above): carry it into w.
        w += value < 0 ? -1 : 1;
        return FormatThousands(w);
    }
    // Trailing zeros are removed, so "0.5000" becomes "0.5", and the leading zero is then dropped
    // to leave ".5".
    while (!ft.empty() && ft.back() == '0')
        ft.pop_back();
    ft.erase(0, 1);  // the leading "0"
    if (ft == ".")
        ft.clear();  // too small to show in four decimals
    // For values between -1 and 0, w is 0, so FormatThousands alone would lose the sign. For
    // example, -0.25 gives "-" + "0" + ".25", which is "-0.25".
    std::string text = (value < 0 && w == 0 && !ft.empty()) ? "-" : "";
    return text + FormatThousands(w) + ft;
}
