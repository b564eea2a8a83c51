#include "util/text_format.h"
#include <algorithm>
#include <cstring>

#include "util/home_folder.h"
#include "util/text_record.h"

#include <QMimeData>
#include <QString>
#include <QUuid>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <locale.h>
#include <system_error>

namespace {

locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

std::string GroupDigits(std::string_view digits, std::string_view separator)
{
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// "-1234567.50" -> "-1,234,567.50" with the given separator.
std::string GroupIntegerPart(const std::string& text, std::string_view separator)
{
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    size_t end = text.find('.', start);
    if (end == std::string::npos)
        end = text.size();
    return text.substr(0, start) + GroupDigits(std::string_view(text).substr(start, end - start), separator)
        + text.substr(end);
}

std::string TrimTrailingZeros(std::string text)
{
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    return text;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(std::string_view path)
{
    const size_t pos = path.find_last_of("/\\");
    return pos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && RecordUpper(text.substr(0, prefix.size())) == prefix;
}

} // namespace

std::string StringPrintfV(const char* format, va_list ap)
{
    const locale_t previous = uselocale(CLocale());
    va_list ap2;
    va_copy(ap2, ap);
    char small[256];
    const int n = vsnprintf(small, sizeof small, format, ap);
    std::string out;
    if (n >= 0 && n < int(sizeof small)) {
        out.assign(small, size_t(n));
    } else if (n >= 0) {
        out.resize(size_t(n) + 1);
        vsnprintf(out.data(), out.size(), format, ap2);
        out.resize(size_t(n));
    }
    va_end(ap2);
    uselocale(previous);
    return out;
}

std::string StringPrintf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string out = StringPrintfV(format, ap);
    va_end(ap);
    return out;
}

std::string IntToText(long long value) { return std::to_string(value); }

std::string ThousandsSeparator()
{
    // Always ",", not the desktop's own mark: every figure is written with a "." decimal point, so
    // a German "." or a French blank would make 1234.5 read as "1.234.5" or "1 234.5", unlike the
    // columns beside it, and formulas built from a figure drop only commas.
    return ",";
}

std::string FormatGroupedInt(long long value)
{
    const std::string digits = std::to_string(value < 0 ? -(unsigned long long)value : (unsigned long long)value);
    return (value < 0 ? "-" : "") + GroupDigits(digits, ThousandsSeparator());
}

std::size_t FormatDecimalsInto(double value, int decimals, bool grouped, char* out,
                               std::size_t size)
{
    if (!std::isfinite(value) || decimals < 0 || size == 0)
        return 0;
    // to_chars writes what printf's "%.*f" writes in the C locale, without the locale switch
    // and the strings StringPrintf takes.
    char plain[64];
    const std::to_chars_result r = std::to_chars(plain, plain + sizeof plain, value,
                                                 std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return 0;
    std::string_view text(plain, std::size_t(r.ptr - plain));
    // A value that rounds to zero is written without a sign: "-0.00" would read as a loss.
    if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string_view::npos)
        text.remove_prefix(1);
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    const std::size_t point = std::min(text.find('.'), text.size());
    const std::size_t digits = point - sign;
    const std::size_t separators = grouped && digits > 0 ? (digits - 1) / 3 : 0;
    const std::size_t length = text.size() + separators;
    if (length >= size)
        return 0;
    char* to = out;
    if (sign)
        *to++ = '-';
    for (std::size_t i = 0; i < digits; ++i) {
        if (i > 0 && separators && (digits - i) % 3 == 0)
            *to++ = ',';
        *to++ = text[sign + i];
    }
    std::memcpy(to, text.data() + point, text.size() - point);
    out[length] = '\0';
    return length;
}

namespace {
// The text of FormatDecimalsInto, or printf's where that gives none (infinities, NaN, texts too
// long for its buffer).
std::string DecimalsText(double value, int decimals, bool grouped)
{
    char text[64];
    if (const std::size_t n = FormatDecimalsInto(value, decimals, grouped, text, sizeof text))
        return std::string(text, n);
    const std::string plain = StringPrintf("%.*f", decimals, value);
    return grouped ? GroupIntegerPart(plain, ",") : plain;
}
} // namespace

std::string FormatDecimals(double value, int decimals)
{
    return DecimalsText(value, decimals, false);
}

std::string FormatTwoDecimals(double value) { return DecimalsText(value, 2, false); }

std::string FormatGroupedDecimals(double value, int decimals)
{
    return DecimalsText(value, decimals, true);
}

std::string FormatGroupedNumber(double value)
{
    // Rounded to the four decimals shown first, so 0.99999 carries into the integer part.
    const double rounded = std::round(value * 10000.0) / 10000.0;
    const double whole = std::trunc(rounded);
    std::string out = FormatGroupedInt((long long)whole);
    const double fraction = std::fabs(rounded - whole);
    if (fraction > 0.0) {
        if (rounded < 0 && whole == 0)
            out = "-" + out;
        std::string f = TrimTrailingZeros(StringPrintf("%.4f", fraction));
        if (!f.empty() && f[0] == '0')
            f.erase(0, 1);
        if (f != ".")
            out += f;
    }
    return out;
}

std::string FormatTrimmedDecimal(double value)
{
    // Written as files hold a price, so that a value shown for editing (a target, a basis, a
    // colour rule's threshold) reads back as it was typed when the box is applied unchanged:
    // four decimals would make a five-decimal pair's 1.08595 into 1.086.
    const std::string text = FormatRecordPrice(value);
    return text.find_first_of("eE") == std::string::npos ? TrimTrailingZeros(text) : text;
}

std::string FormatFraction(double value, int denominator)
{
    const bool negative = value < 0;
    const double v = std::abs(value);
    const double whole = std::trunc(v);
    long long numerator = (long long)((v - whole) * double(denominator));
    long long below = denominator;
    while (numerator != 0 && numerator % 2 == 0 && below % 2 == 0) {
        numerator /= 2;
        below /= 2;
    }
    const std::string fraction = numerator != 0 ? std::to_string(numerator) + "/" + std::to_string(below) : "";
    const std::string sign = negative ? "-" : "";
    if (whole == 0.0)
        return fraction.empty() ? "0" : sign + fraction;
    return sign + StringPrintf("%.0f", whole) + " " + fraction;
}

std::string FormatLargeNumber(double value)
{
    if (value < 1000.0)
        return FormatGroupedInt((long long)std::trunc(value));
    if (value < 1000000.0)
        return StringPrintf("%.2fK", value / 1000.0);
    if (value < 1000000000.0)
        return StringPrintf("%.2f mil", value / 1000000.0);
    return StringPrintf("%.2f bil", value / 1000000000.0);
}

std::string Colon255Suffix(bool flag) { return flag ? ":255" : ""; }

std::string FormatDateMDY(int year, int month, int day)
{
    return StringPrintf("%2.2d/%2.2d/%4.4d", month, day, year);
}

std::string FormatDateMDY(std::chrono::year_month_day date)
{
    return FormatDateMDY(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())));
}

TwelveHour ToTwelveHour(int hour)
{
    const int shown = hour % 12;
    return {shown == 0 ? 12 : shown, hour % 24 < 12 ? "AM" : "PM"};
}

std::string FormatTimeOfDay(int hour, int minute, int second, bool suffix)
{
    if (!suffix)
        return StringPrintf("%2.2d:%2.2d:%2.2d", hour, minute, second);
    const TwelveHour twelve = ToTwelveHour(hour);
    return StringPrintf("%2.2d:%2.2d:%2.2d %s", twelve.hour, minute, second, twelve.suffix);
}

int TwoDigitYear(int year)
{
    if (year > 1900) {
        year -= 1900;
        if (year >= 100)
            year -= 100;
    }
    return year;
}

FeedDate FeedTimeZero()
{
    using namespace std::chrono;
    return sys_seconds(sys_days(std::chrono::year(1801) / January / 1));
}

FeedDate FeedTimeToDate(FeedTime word)
{
    return FeedTimeZero() + std::chrono::seconds(2 * std::int64_t(word));
}

FeedTime DateToFeedTime(FeedDate date)
{
    using namespace std::chrono;
    const std::int64_t span = (date - FeedTimeZero()).count();
    if (span <= 0)
        return 0;
    const std::int64_t days = span / 86400;
    const std::int64_t rest = span % 86400;
    const std::int64_t word = days * 43200 + (rest / 3600) * 1800 + (rest % 3600 / 60) * 30 + (rest % 60) / 2;
    return word > std::int64_t(UINT32_MAX) ? UINT32_MAX : FeedTime(word);
}

FeedDate MakeFeedDate(int year, int month, int day, int hour, int minute, int second)
{
    using namespace std::chrono;
    const sys_days d = std::chrono::year(year) / std::chrono::month(unsigned(month)) / std::chrono::day(unsigned(day));
    return sys_seconds(d) + hours(hour) + minutes(minute) + seconds(second);
}

double ParsePriceText(std::string_view text)
{
    return text.find('/') != std::string_view::npos ? ParseFractionText(text) : RecordAtof(text);
}

double ParseFractionText(std::string_view text)
{
    const bool hasBlank = text.find(' ') != std::string_view::npos;
    const bool hasSlash = text.find('/') != std::string_view::npos;
    const int whole = (hasBlank || !hasSlash) ? RecordAtoi(text) : 0;
    std::string buffer;
    int numerator = 0;
    for (char c : text) {
        if (c == ' ') {
            buffer.clear();
        } else if (c == '/') {
            numerator = RecordAtoi(buffer);
            buffer.clear();
        } else {
            buffer += c;
        }
    }
    const int denominator = RecordAtoi(buffer);
    if (denominator == 0)
        return whole;
    return whole + double(numerator) / double(denominator);
}

std::string CutAtComma(std::string_view text) { return std::string(text.substr(0, text.find(','))); }
std::string TextBeforeComma(std::string_view text) { return CutAtComma(text); }

std::string TextBeforeLastComma(std::string_view text)
{
    return std::string(text.substr(0, text.rfind(',')));
}

std::string TextAfterColon(std::string_view text)
{
    const size_t pos = text.find(':');
    return std::string(pos == std::string_view::npos ? text : text.substr(pos + 1));
}

std::string RemoveCommas(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ',')
            out += c;
    return out;
}

std::string ExpandNewlineEscapes(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string FirstLetterIfNotNumber(std::string_view text)
{
    if (!text.empty() && RecordAtoi(text) == 0)
        return std::string(text.substr(0, 1));
    return std::string(text);
}

void CutAtSpace(char* text)
{
    for (; text && *text; ++text)
        if (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n' || *text == '\v' || *text == '\f') {
            *text = '\0';
            return;
        }
}

char* NextToken(char* text, char delimiter)
{
    thread_local char* next = nullptr;
    char* start = text ? text : next;
    if (!start)
        return nullptr;
    char* p = start;
    while (*p && *p != delimiter)
        ++p;
    if (!*p && p == start) {   // nothing left after the last delimiter
        next = nullptr;
        return nullptr;
    }
    if (*p) {
        *p = '\0';
        next = p + 1;
    } else {
        next = nullptr;
    }
    return start;
}

bool IsIsldSymbol(std::string_view text) { return StartsWithNoCase(text, "ISLD:"); }
bool IsKestrunSymbol(std::string_view text) { return StartsWithNoCase(text, "KESTRUN:"); }

std::string StripKestrunPrefix(std::string_view text)
{
    return text.size() > 8 ? std::string(text.substr(8)) : std::string();
}

std::string ScrambleText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(~static_cast<unsigned char>(c));
    return out;
}

std::string UnscrambleText(std::string_view text) { return ScrambleText(text); }

std::string GuidToText(const std::array<uint8_t, 16>& guid)
{
    const QByteArray bytes(reinterpret_cast<const char*>(guid.data()), 16);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper().toStdString();
}

int GuidFromText(std::string_view text, std::array<uint8_t, 16>& guid)
{
    const QUuid uuid(QAnyStringView(QByteArrayView(text.data(), qsizetype(text.size()))));
    if (uuid.isNull() && RecordUpper(text).find_first_not_of("0-{}") != std::string::npos)
        return 1;
    const QByteArray bytes = uuid.toRfc4122();
    std::copy(bytes.begin(), bytes.end(), guid.begin());
    return 0;
}

void CopyStringArray(std::vector<std::string>& target, const std::vector<std::string>& source)
{
    target = source;
}

uint32_t ParseRgbText(std::string_view text)
{
    std::string rest(text);
    const uint32_t r = uint32_t(RecordAtoi(rest)) & 0xFF;
    rest = TextAfterComma(rest);
    const uint32_t g = uint32_t(RecordAtoi(rest)) & 0xFF;
    rest = TextAfterComma(rest);
    const uint32_t b = uint32_t(RecordAtoi(rest)) & 0xFF;
    return r | g << 8 | b << 16;
}

std::string GetDataObjectText(const QMimeData* data, const QString& format)
{
    if (!data || !data->hasFormat(format))
        return {};
    const QByteArray bytes = data->data(format);
    const qsizetype zero = bytes.indexOf('\0');   // stored with its terminating zero
    return std::string(bytes.constData(), size_t(zero < 0 ? bytes.size() : zero));
}

QMimeData* MakeTextDataSource(std::string_view text, const QString& format)
{
    if (text.empty())
        return nullptr;
    auto* data = new QMimeData;
    QByteArray bytes(text.data(), qsizetype(text.size()));
    bytes.append('\0');
    data->setData(format, bytes);
    return data;
}

std::string FileNameOfPath(std::string_view path)
{
    const size_t pos = LastSeparator(path);
    if (pos == std::string_view::npos || pos + 1 == path.size())
        return std::string(path);
    return std::string(path.substr(pos + 1));
}

std::string FolderOfPath(std::string_view path)
{
    const size_t pos = LastSeparator(path);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

std::string ExtensionOfPath(std::string_view path)
{
    const size_t sep = LastSeparator(path);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
        return {};
    return std::string(path.substr(dot + 1));
}

std::string StripExtension(std::string_view path)
{
    return std::string(path.substr(0, path.rfind('.')));
}

std::string AddBackslash(std::string_view folder)
{
    if (!folder.empty() && IsSeparator(folder.back()))
        return std::string(folder);
    return std::string(folder) + '/';
}

std::string AddSlash(std::string_view text)
{
    if (!text.empty() && text.back() == '/')
        return std::string(text);
    return std::string(text) + '/';
}

std::string JoinPath(std::string_view folder, std::string_view fileName)
{
    return AddBackslash(folder) + std::string(fileName);
}

bool DeleteFolderTree(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path home = fs::weakly_canonical(fs::path(ProgramHomeFolder().toStdString()), ec);
    if (ec)
        return false;
    const fs::path target = fs::absolute(fs::path(folder), ec).lexically_normal();
    if (ec)
        return false;
    // The folder's parent chain is resolved (a linked parent could lead out of the home folder);
    // the last element itself is not, so a link named like the folder is removed, not followed.
    const fs::path resolvedParent = fs::weakly_canonical(target.parent_path(), ec);
    if (ec)
        return false;
    const fs::path resolved = resolvedParent / target.filename();
    const auto rel = resolved.lexically_relative(home);
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return false;
    if (!fs::exists(fs::symlink_status(resolved, ec)))
        return true;
    fs::remove_all(resolved, ec);   // removes links themselves, never what they point at
    return !ec;
}

void CopyTextToBuffer(const std::string& text, char* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    const size_t n = std::min(text.size(), size_t(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}
