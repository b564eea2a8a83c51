#pragma once
// Text records: the one persistence format of TolvaneQuote.
//
// Every document, workspace file and library file is plain 8-bit text, one value to a line,
// "Key=Value", grouped into sections:
//
//     [Chart]                 section opening line (owners compare it whole, case included)
//     FileVersion=3           as a rule the first line of a section
//     Symbol=MSFT             value line: key before the first '=', value after it, untrimmed
//     <SSCell>                nested block inside a section
//     ...
//     </SSCell>
//     <StartExpr>             expression block: a formula, inner line breaks kept as CR LF
//     Close > Open
//     <EndExpr>
//     [/Chart]                section closing line
//
// The functions here never open, seek or close the file: the caller opens a QIODevice (QFile,
// QBuffer, ...) WITHOUT QIODevice::Text, and they write whole lines to it or read the next line
// from its current position, so several owners can write one after another into one file.
//
// Writing
//   - Typed writers (WriteTextLine, WriteIntLine, WriteDoubleLine, WriteColorLine,
//     WriteYesNoLine, WriteRectLine, WriteFontLine, WriteSectionOpen/Close, WriteBlockOpen/Close,
//     WriteFileVersionLine) are the preferred form.
//   - WriteRecordLine(file, "printf format", args...) is the free form; the format carries its own
//     "\n". Text arguments (const char*, std::string, std::string_view, QString, QByteArray) are
//     passed through SanitizeRecordText first.
//   - No writer lets a value break its line: LF, CR and NUL are removed from every key and value
//     (a value holding a line feed could otherwise end the section early or inject keys).
//   - Numbers are always written with '.' as the decimal point, whatever the user's locale.
//
// Reading
//   - ReadRecordLine returns the next line, whole up to kMaxRecordLineBytes (a longer one is cut
//     there), without its LF, every CR dropped; an empty text at end of file AND for an empty
//     line: owners end a section on an empty line. TryReadRecordLine tells the two apart.
//   - Owners that accept keys in any order loop over ReadRecordLine and dispatch on
//     UpperKeyOfLine(line) == "FILEVERSION" etc. ReadIntLine/ReadDoubleLine/ReadYesNoLine/
//     ReadFontLine read the NEXT line whatever its key (fixed-order owners).
//   - Section lines of older files carry the prefix "Vq" ("[VqChart]" for "[Chart]");
//     IsSectionOpen/IsSectionClose accept both spellings. Writers always write the plain name.
//
// Missing values read as 0 / empty / false. A line longer than kMaxRecordLineBytes reads cut
// (RecordLineError says where; util/record_line_report.h tells the user).
// Errors of the file object itself are the caller's. Where a section ends is decided once, in
// util/record_section.h: a workspace hands each section reader a device holding its own bytes.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "util/log_font.h"

class QIODevice;

// A Windows-style rectangle (right and bottom exclusive), as records store it.
// Window coordinates and sizes are kept in 16 bits by the window systems: a stored figure past
// this cannot be a window's and is damaged.
inline constexpr int kMostWindowCoordinate = 32767;

struct WinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const WinRect&) const = default;

    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    // Whether a window could stand there: not empty, every coordinate and both sizes inside
    // kMostWindowCoordinate.
    bool isWindowPlace() const
    {
        constexpr int most = kMostWindowCoordinate;
        const auto inside = [](int v) { return v >= -most && v <= most; };
        return !isEmpty() && inside(left) && inside(top) && inside(right) && inside(bottom)
               && width() <= most && height() <= most;
    }
    static WinRect fromQRect(const QRect& r)
    {
        return WinRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
};

// The members of a Windows window placement, in declaration order, as records store them.
struct WindowPlacement {
    unsigned flags = 0;      // 1: set the minimised position; 2: restore to maximised
    unsigned showCmd = 1;    // 0 hidden, 1 normal, 2 minimised, 3 maximised
    int minX = -1, minY = -1;
    int maxX = -1, maxY = -1;
    WinRect normal;          // the normal (restored) rectangle
    bool operator==(const WindowPlacement&) const = default;
};

// Window show commands used in placements.
inline constexpr unsigned kShowHide = 0, kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3;
inline constexpr unsigned kPlacementSetMinPosition = 1, kPlacementRestoreToMaximized = 2;

// --- Writing ---------------------------------------------------------------------------------

// The text with every LF, CR and NUL removed.
std::string SanitizeRecordText(std::string_view text);

namespace text_record_detail {
int WriteFormatted(QIODevice& file, const char* format, ...);

template <class T>
auto HoldArg(const T& v)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_array_v<T>)
        return SanitizeRecordText(std::string_view(v));
    else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>)
        return SanitizeRecordText(v);
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return SanitizeRecordText(v ? std::string_view(v) : std::string_view());
    else if constexpr (std::is_same_v<D, QString>)
        return SanitizeRecordText(v.toStdString());
    else if constexpr (std::is_same_v<D, QByteArray>)
        return SanitizeRecordText(std::string_view(v.constData(), size_t(v.size())));
    else {
        static_assert(std::is_arithmetic_v<D> || std::is_enum_v<D>,
                      "WriteRecordLine takes numbers and texts only");
        return v;
    }
}
template <class T>
auto PassArg(const T& held)
{
    if constexpr (std::is_same_v<T, std::string>)
        return held.c_str();
    else
        return held;
}
} // namespace text_record_detail

// Writes the printf-style formatted text unchanged (the format carries its own "\n"); text
// arguments are sanitized first. Returns 1.
template <class... Args>
int WriteRecordLine(QIODevice& file, const char* format, const Args&... args)
{
    auto held = std::make_tuple(text_record_detail::HoldArg(args)...);
    std::apply([&](const auto&... h) {
        text_record_detail::WriteFormatted(file, format, text_record_detail::PassArg(h)...);
    }, held);
    return 1;
}

void WriteTextLine(QIODevice& file, std::string_view key, std::string_view value);   // "Key=Value"
void WriteIntLine(QIODevice& file, std::string_view key, long long value);           // "%d"
void WriteDoubleLine(QIODevice& file, std::string_view key, double value, int decimals = 4);
// A price as files hold it: "%.4f" wherever four decimals read back as the same value (files of
// two- and four-decimal instruments stay as they always were), else the fewest decimals that do
// (a five-decimal pair's 1.07657, a fraction's 1/64). Readers take it with atof as ever. Values
// drawn in prices that files have always held at four decimals (a channel's standard error and
// its offsets) are written the same way.
std::string FormatRecordPrice(double price);
void WriteColorLine(QIODevice& file, std::string_view key, uint32_t colorRef);        // "%lu"
void WriteYesNoLine(QIODevice& file, std::string_view key, bool flag);                // Yes/No
void WriteRectLine(QIODevice& file, std::string_view key, const WinRect& r);  // top,left,bottom,right
void WriteFontLine(QIODevice& file, std::string_view key, const LogFont& font);
void WriteFileVersionLine(QIODevice& file, std::string_view version);                 // FileVersion=
void WriteSectionOpen(QIODevice& file, std::string_view name);    // "[name]"
void WriteSectionClose(QIODevice& file, std::string_view name);   // "[/name]"
void WriteBlockOpen(QIODevice& file, std::string_view name);      // "<name>"
void WriteBlockClose(QIODevice& file, std::string_view name);     // "</name>"

// A line of free text inside a section (a note's line, a formula's line, a listed symbol) must not
// read as a line that frames something: a section line ("[...]", which the workspace reader and
// the section readers end or open sections at) or the end marker of its own block. Such a line,
// also one that is such a line behind backslashes, is written with one more backslash in front;
// reading takes one away. Every other line is written and read as it is, so files written before
// read as they always did. The end marker is compared without regard to case.
std::string EscapeRecordTextLine(std::string_view line, std::string_view endMarker = {});
std::string UnescapeRecordTextLine(std::string_view line, std::string_view endMarker = {});

// "<StartExpr>", the formula, "<EndExpr>". Inner line breaks of the formula are written as CR LF
// (any lone CR or LF is made CR LF), NUL bytes are dropped, and each formula line is escaped as
// EscapeRecordTextLine says (against "<EndExpr>"), so no line of it ends the block or the section.
void WritePlainExpressionBlock(QIODevice& file, std::string_view formula);
void WriteExpressionBlock(QIODevice& file, std::string_view formula);

// --- Reading ---------------------------------------------------------------------------------

// The longest line a reader takes whole, far above any line the program writes. A longer line
// reads as its first kMaxRecordLineBytes bytes (cut before a UTF-8 character that would not fit
// whole), the rest of it is skipped, reading goes on with the next line, and the file carries
// RecordLineError.
inline constexpr qint64 kMaxRecordLineBytes = qint64(1) << 20;

// What reading the next line found.
enum class RecordLineRead {
    Line,      // a line (possibly empty, possibly cut at kMaxRecordLineBytes)
    End,       // no byte was left
};
RecordLineRead ReadNextRecordLine(QIODevice& file, std::string& line);
// The next line (see the header comment); false only at the end of the file.
bool TryReadRecordLine(QIODevice& file, std::string& line);
// "File "<name>", line <n> is longer than 1 MiB: only its first 1 MiB was read." after a read met
// such a line in this file (the first one met); empty otherwise.
QString RecordLineError(const QIODevice& file);
// For a device that holds a part of a file (a workspace section handed to its reader): the file
// it came from and the number of its first line, so RecordLineError names the file's own line.
void SetRecordSource(QIODevice& device, const QString& fileName, qint64 firstLine);
std::string ReadRecordLine(QIODevice& file);
int ReadIntLine(QIODevice& file);
double ReadDoubleLine(QIODevice& file);
bool ReadYesNoLine(QIODevice& file);
void ReadFontLine(QIODevice& file, LogFont& font);
// The formula of a block; empty when the next line is not "<StartExpr>" (any case; the line is
// consumed). Stops at the end of the file when the end marker is missing.
std::string ReadPlainExpressionBlock(QIODevice& file);
// The same read, telling whether the block ended at its end marker ("<EndExpr>", any case):
// `whole` is false when the end of the file cut it off, and when no block began. Readers whose records must be complete drop a block that is not whole.
struct ExpressionBlockRead {
    std::string formula;
    bool whole = false;
};
ExpressionBlockRead ReadExpressionBlockToItsEnd(QIODevice& file);
std::string ReadExpressionBlock(QIODevice& file);

// --- Line parsing (none of them fails) -------------------------------------------------------

std::string KeyOfLine(std::string_view line);        // before the first '=', blanks trimmed
std::string UpperKeyOfLine(std::string_view line);   // KeyOfLine upper-cased
std::string TextAfterEquals(std::string_view line);  // after the first '='; empty when none
std::string TextAfterComma(std::string_view text);   // after the first ','; empty when none
std::string TextAfterAnyOf(std::string_view text, std::string_view chars);
std::string TextBeforeSeparator(std::string_view text, std::string_view separator);  // trimmed
int ValueAfterEqualsInt(std::string_view line);
double ValueAfterEqualsDouble(std::string_view line);
bool IsYesText(std::string_view text);               // upper-cased equals "YES", no blanks
WinRect ParseRectLine(std::string_view line);         // value: top,left,bottom,right
void ParseFontValue(std::string_view value, LogFont& font);

// C-library number reading as records use it, independent of the user's locale:
// leading blanks skipped, reading stops at the first character that is no part of a number,
// 0 when there is none; integers saturate instead of overflowing.
int RecordAtoi(std::string_view text);
// A duration in milliseconds as records keep it: never negative. Read as an unsigned count, a
// damaged "-5" lasted for ever.
int RecordDurationMs(std::string_view text);
double RecordAtof(std::string_view text);
// The same; found tells whether the text began with a number at all ("5%" reads as 5, "abc"
// finds none).
double RecordAtof(std::string_view text, bool* found);
// A decimal a file or the profile holds, read as RecordAtof reads it, except that a text no
// figure can be (nan, inf, a number past the double range) reads as a text without a number
// does, 0: a damaged file must not hand a study, a level or a price a value no drawing or sum
// can use.
double StoredDecimal(std::string_view text);
std::string RecordUpper(std::string_view text);       // ASCII upper case
// A colour reference as records store it: the unsigned decimal they are written in, or the
// signed one older writers used (a negative value reads as its 32-bit pattern). A value no
// colour can hold (past 32 bits, or not a number) reads as 0.
uint32_t ParseColorField(std::string_view text);

// Window placements as ten numbers "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d" (normal rectangle left, top,
// right, bottom). The widget side (GetPlacementText / ApplyPlacementText) is in
// util/window_placement.h.
std::string FormatPlacementText(const WindowPlacement& placement);
// True only when all ten numbers parse.
bool ParsePlacementText(std::string_view text, WindowPlacement& placement);

// Section and block lines. Section lines are compared whole and case-sensitively; the older
// "Vq"-prefixed spelling of a section is accepted as well.
bool IsSectionOpen(std::string_view line, std::string_view name);   // "[name]" or "[Vqname]"
bool IsSectionClose(std::string_view line, std::string_view name);  // "[/name]" or "[/Vqname]"
bool IsBlockOpen(std::string_view line, std::string_view name);     // "<name>"
bool IsBlockClose(std::string_view line, std::string_view name);    // "</name>"
