#pragma once
// Formatting, parsing and text helpers shared by every window: numbers, prices, volumes, dates
// and times to text, typed prices back to numbers, the feed's 32-bit time word, and small text
// and path helpers. Texts are bytes (std::string); numbers always use '.' as decimal point.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;
class QString;

// Copies text into a caller's buffer of length bytes, cut to fit, always terminated (length > 0).
void CopyTextToBuffer(const std::string& text, char* buffer, int length);

// printf into a std::string, always with the C locale's number format.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringPrintfV(const char* format, va_list ap);

// --- Numbers to text -------------------------------------------------------------------------
std::string IntToText(long long value);                       // "%d"
std::string FormatGroupedInt(long long value);                // "," every three digits
std::string FormatDecimals(double value, int decimals);       // "%.nf"
std::string FormatTwoDecimals(double value);                  // "%.2f"
std::string FormatGroupedDecimals(double value, int decimals); // "," every three digits
// "%.nf" of value (n = decimals), with "," every three digits when grouped, into out (size
// bytes, terminated), a value that rounds to zero without its sign ("0.00", never "-0.00"),
// making no string: a sheet formats every change it shows. Returns the
// length, or 0 when value is not finite, decimals is negative or the text does not fit (the
// forms above then give the text).
std::size_t FormatDecimalsInto(double value, int decimals, bool grouped, char* out,
                               std::size_t size);
std::string FormatGroupedNumber(double value);                // 1234.5 -> "1,234.5"
std::string FormatTrimmedDecimal(double value);               // FormatRecordPrice, trailing zeros off
// A price in whole units and a reduced fraction of the denominator (256, 64, 32, 16 or 8),
// truncated: 16.18 in 64ths "16 11/64", 0.5 "1/2", a whole number "16 " (its blank kept), under
// one unit with no fraction "0".
std::string FormatFraction(double value, int denominator);
std::string FormatLargeNumber(double value);                  // 1.50K, 2.50 mil, 3.00 bil
std::string Colon255Suffix(bool flag);                        // ":255" or empty
// The mark between thousands in every grouped figure: ",", whatever the desktop's language.
std::string ThousandsSeparator();

// --- Dates and times -------------------------------------------------------------------------
std::string FormatDateMDY(int year, int month, int day);       // "MM/DD/YYYY"
std::string FormatDateMDY(std::chrono::year_month_day date);
// "HH:MM:SS". Without the suffix on the 24-hour clock (14:24:40), as the market clock, the status
// bar and every other market time read. With it on the 12-hour clock followed by " AM" or " PM":
// a 12-hour time is never shown without them.
std::string FormatTimeOfDay(int hour, int minute, int second, bool suffix);
// An hour of the 24-hour clock on the 12-hour clock: 0 is 12 AM, 12 is 12 PM, 13 is 1 PM.
struct TwelveHour {
    int hour;            // 1 to 12
    const char* suffix;  // "AM" or "PM"
};
TwelveHour ToTwelveHour(int hour);
int TwoDigitYear(int year);                                    // 1999 -> 99, 2005 -> 5

// The market-data feed's time word: 2-second units since 1801-01-01 00:00:00. Dates are wall
// clock times of the market (no time zone), carried in sys_seconds.
using FeedTime = std::uint32_t;
using FeedDate = std::chrono::sys_seconds;
FeedDate FeedTimeZero();                                       // 1801-01-01 00:00:00
FeedDate FeedTimeToDate(FeedTime word);
// Dates before the zero give 0; dates past the last word's give the largest word.
FeedTime DateToFeedTime(FeedDate date);
FeedDate MakeFeedDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// --- Parsing ---------------------------------------------------------------------------------
double ParsePriceText(std::string_view text);      // decimal or fraction ("12 3/8", "3/8")
double ParseFractionText(std::string_view text);

// --- Texts -----------------------------------------------------------------------------------
std::string CutAtComma(std::string_view text);            // before the first ","; whole when none
std::string TextBeforeComma(std::string_view text);
std::string TextBeforeLastComma(std::string_view text);
std::string TextAfterColon(std::string_view text);        // after the first ":"; whole when none
std::string RemoveCommas(std::string_view text);
std::string ExpandNewlineEscapes(std::string_view text);  // backslash-n -> CR LF
std::string FirstLetterIfNotNumber(std::string_view text);
void CutAtSpace(char* text);                              // ends the string at its first blank
// strtok with one delimiter that keeps empty fields: a text starts a split, null continues it.
// Overwrites delimiters with zeros; null when nothing is left. State is per thread.
char* NextToken(char* text, char delimiter);
bool IsIsldSymbol(std::string_view text);                 // "ISLD:" in any case
bool IsKestrunSymbol(std::string_view text);              // "KESTRUN:" in any case
std::string StripKestrunPrefix(std::string_view text);    // without its first 8 characters
// Byte complement. Kept only to read texts that old profiles hold scrambled; new secrets go to
// the secret store (util/secret_store.h).
std::string ScrambleText(std::string_view text);
std::string UnscrambleText(std::string_view text);
std::string GuidToText(const std::array<uint8_t, 16>& guid);   // 36 characters, no braces
int GuidFromText(std::string_view text, std::array<uint8_t, 16>& guid);  // 0 on success
void CopyStringArray(std::vector<std::string>& target, const std::vector<std::string>& source);
uint32_t ParseRgbText(std::string_view text);             // "r,g,b" -> colour reference

// Clipboard and drag-and-drop texts. The format is a MIME type ("text/plain" or one of ours).
std::string GetDataObjectText(const QMimeData* data, const QString& format);
// A new data object holding the text under the format; null for an empty text. Caller owns it.
QMimeData* MakeTextDataSource(std::string_view text, const QString& format);

// --- Paths (both '/' and '\' separate folders) -----------------------------------------------
std::string FileNameOfPath(std::string_view path);
std::string FolderOfPath(std::string_view path);
std::string ExtensionOfPath(std::string_view path);
std::string StripExtension(std::string_view path);
// Appends the folder separator ('/' here) unless the text ends with '/' or '\'.
std::string AddBackslash(std::string_view folder);
std::string AddSlash(std::string_view text);              // appends "/" unless present
std::string JoinPath(std::string_view folder, std::string_view fileName);
// Deletes the folder with everything in it, depth first. Symbolic links are removed, never
// followed; a folder that does not lie inside the program home folder is refused (false).
bool DeleteFolderTree(const std::string& folder);
