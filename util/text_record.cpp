#include "util/text_record.h"

#include "util/text_format.h"

#include <QFileDevice>
#include <QIODevice>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace {

// Records always use '.' as the decimal point: the user's locale must not leak into files.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

void WriteRaw(QIODevice& file, std::string_view text)
{
    file.write(text.data(), qint64(text.size()));
}

void WriteKeyValue(QIODevice& file, std::string_view key, std::string_view value)
{
    std::string line = SanitizeRecordText(key);
    line += '=';
    line += SanitizeRecordText(value);
    line += '\n';
    WriteRaw(file, line);
}

std::string Formatted(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string out = StringPrintfV(format, ap);   // never cut to fit a buffer
    va_end(ap);
    return out;
}

} // namespace

std::string SanitizeRecordText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r' && c != '\0')
            out += c;
    return out;
}

namespace text_record_detail {
int WriteFormatted(QIODevice& file, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = StringPrintfV(format, ap);
    va_end(ap);
    file.write(text.data(), qint64(text.size()));
    return 1;
}
} // namespace text_record_detail

void WriteTextLine(QIODevice& file, std::string_view key, std::string_view value)
{
    WriteKeyValue(file, key, value);
}

void WriteIntLine(QIODevice& file, std::string_view key, long long value)
{
    WriteKeyValue(file, key, std::to_string(value));
}

void WriteDoubleLine(QIODevice& file, std::string_view key, double value, int decimals)
{
    WriteKeyValue(file, key, Formatted("%.*f", decimals, value));
}

std::string FormatRecordPrice(double price)
{
    const std::string four = Formatted("%.4f", price);
    if (!std::isfinite(price) || RecordAtof(four) == price)
        return four;
    for (int decimals = 5; decimals <= 17; ++decimals) {
        std::string text = Formatted("%.*f", decimals, price);
        if (RecordAtof(text) == price)
            return text;
    }
    return Formatted("%.17g", price);   // very small magnitudes: only the exponent form holds them
}

void WriteColorLine(QIODevice& file, std::string_view key, uint32_t colorRef)
{
    WriteKeyValue(file, key, std::to_string(colorRef));
}

void WriteYesNoLine(QIODevice& file, std::string_view key, bool flag)
{
    WriteKeyValue(file, key, flag ? "Yes" : "No");
}

void WriteRectLine(QIODevice& file, std::string_view key, const WinRect& r)
{
    WriteKeyValue(file, key, Formatted("%d,%d,%d,%d", r.top, r.left, r.bottom, r.right));
}

void WriteFontLine(QIODevice& file, std::string_view key, const LogFont& f)
{
    std::string value = Formatted("%d,%d,%d,%d,%d,%d,", int(f.lfHeight), int(f.lfWeight),
                                  int(f.lfWidth), int(f.lfItalic), int(f.lfUnderline),
                                  int(f.lfPitchAndFamily));
    value += f.faceName();
    WriteKeyValue(file, key, value);
}

void WriteFileVersionLine(QIODevice& file, std::string_view version)
{
    WriteKeyValue(file, "FileVersion", version);
}

static void WriteMarker(QIODevice& file, const char* open, std::string_view name, const char* close)
{
    std::string line = open;
    line += SanitizeRecordText(name);
    line += close;
    line += '\n';
    WriteRaw(file, line);
}

void WriteSectionOpen(QIODevice& file, std::string_view name) { WriteMarker(file, "[", name, "]"); }
void WriteSectionClose(QIODevice& file, std::string_view name) { WriteMarker(file, "[/", name, "]"); }
void WriteBlockOpen(QIODevice& file, std::string_view name) { WriteMarker(file, "<", name, ">"); }
void WriteBlockClose(QIODevice& file, std::string_view name) { WriteMarker(file, "</", name, ">"); }

namespace {
// A line that frames something once its escaping backslashes are taken away.
bool IsFramingTextLine(std::string_view line, std::string_view endMarker)
{
    const size_t start = line.find_first_not_of('\\');
    const std::string_view bare = start == std::string_view::npos ? std::string_view() : line.substr(start);
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
        return true;
    return !endMarker.empty() && RecordUpper(bare) == RecordUpper(endMarker);
}
} // namespace

std::string EscapeRecordTextLine(std::string_view line, std::string_view endMarker)
{
    std::string out;
    if (IsFramingTextLine(line, endMarker))
        out += '\\';
    out += line;
    return out;
}

std::string UnescapeRecordTextLine(std::string_view line, std::string_view endMarker)
{
    if (!line.empty() && line.front() == '\\' && IsFramingTextLine(line, endMarker))
        line.remove_prefix(1);
    return std::string(line);
}

void WritePlainExpressionBlock(QIODevice& file, std::string_view formula)
{
    // Split the formula into its lines (CR LF, lone LF and lone CR all break a line), then write
    // them joined by CR LF so the reader gives back the same text with CR LF breaks.
    std::string out = "<StartExpr>\n";
    std::string current;
    auto flushLine = [&](bool last) {
        out += EscapeRecordTextLine(current, "<EndExpr>");
        out += last ? "\n" : "\r\n";
        current.clear();
    };
    for (size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        if (c == '\r') {
            if (i + 1 < formula.size() && formula[i + 1] == '\n')
                ++i;
            flushLine(false);
        } else if (c == '\n') {
            flushLine(false);
        } else if (c != '\0') {
            current += c;
        }
    }
    flushLine(true);
    out += "<EndExpr>\n";
    WriteRaw(file, out);
}

void WriteExpressionBlock(QIODevice& file, std::string_view formula)
{
    WritePlainExpressionBlock(file, formula);
}

namespace {
constexpr char kLineErrorProperty[] = "tqRecordLineError";
constexpr char kSourceNameProperty[] = "tqRecordSourceName";
constexpr char kSourceLineProperty[] = "tqRecordSourceLine";

// The number (from 1) of the line that starts at byte `start`; 0 when the device cannot tell.
qint64 LineNumberAt(QIODevice& file, qint64 start)
{
    if (file.isSequential())
        return 0;
    const qint64 resume = file.pos();
    bool based = false;
    qint64 number = file.property(kSourceLineProperty).toLongLong(&based);
    if (!based || number < 1)
        number = 1;
    file.seek(0);
    char buffer[65536];
    for (qint64 left = start; left > 0;) {
        const qint64 got = file.read(buffer, std::min<qint64>(left, sizeof buffer));
        if (got <= 0)
            break;
        number += std::count(buffer, buffer + got, '\n');
        left -= got;
    }
    file.seek(resume);
    return number;
}

void NoteOverlongLine(QIODevice& file, qint64 start)
{
    if (!file.property(kLineErrorProperty).toString().isEmpty())
        return;   // the first one is the one to tell
    const auto* named = qobject_cast<const QFileDevice*>(&file);
    QString name = file.property(kSourceNameProperty).toString();
    if (name.isEmpty() && named)
        name = named->fileName();
    const qint64 number = LineNumberAt(file, start);
    QString where = name.isEmpty() ? QStringLiteral("The file") : QStringLiteral("File \"%1\"").arg(name);
    if (number > 0)
        where += QStringLiteral(", line %1").arg(number);
    file.setProperty(kLineErrorProperty,
                     where + QStringLiteral(" is longer than 1 MiB: only its first 1 MiB was read."));
}

// Reads past the rest of a line without keeping it.
void SkipRestOfLine(QIODevice& file)
{
    char buffer[65536];
    for (;;) {
        const qint64 got = file.readLine(buffer, sizeof buffer);
        if (got <= 0 || buffer[got - 1] == '\n')
            return;
    }
}
} // namespace

QString RecordLineError(const QIODevice& file) { return file.property(kLineErrorProperty).toString(); }

void SetRecordSource(QIODevice& device, const QString& fileName, qint64 firstLine)
{
    device.setProperty(kSourceNameProperty, fileName);
    device.setProperty(kSourceLineProperty, firstLine);
}

namespace {
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes a UTF-8 character starting with `lead` takes; 1 for any byte that starts none.
size_t Utf8Length(char lead)
{
    const auto b = static_cast<unsigned char>(lead);
    return b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// A line cut at the bound where `next`, the first byte left out, continues a character: that
// character is left out whole rather than kept as a broken half.
void DropCharacterStraddlingTheCut(std::string& line, char next)
{
    if (!IsUtf8Continuation(next))
        return;
    size_t continuations = 0;
    while (continuations < 3 && continuations < line.size()
           && IsUtf8Continuation(line[line.size() - 1 - continuations]))
        ++continuations;
    if (continuations == line.size())
        return;
    const size_t leadAt = line.size() - 1 - continuations;
    if (Utf8Length(line[leadAt]) > continuations + 1)
        line.erase(leadAt);
}
} // namespace

RecordLineRead ReadNextRecordLine(QIODevice& file, std::string& line)
{
    line.clear();
    const qint64 start = file.isSequential() ? 0 : file.pos();
    bool gotAny = false;
    bool ended = false;   // a NUL ends the text; the rest of the line is still consumed
    char c;
    while (file.getChar(&c)) {
        gotAny = true;
        if (c == '\n')
            return RecordLineRead::Line;
        if (c == '\r' || ended)
            continue;
        if (c == '\0') {
            ended = true;
            continue;
        }
        if (qint64(line.size()) == kMaxRecordLineBytes) {
            // The line reads as its first part and the reader goes on with the next line: every
            // record after it stays readable, and the file tells the user what was left out.
            DropCharacterStraddlingTheCut(line, c);
            SkipRestOfLine(file);
            NoteOverlongLine(file, start);
            return RecordLineRead::Line;
        }
        line += c;
    }
    return gotAny ? RecordLineRead::Line : RecordLineRead::End;
}

bool TryReadRecordLine(QIODevice& file, std::string& line)
{
    return ReadNextRecordLine(file, line) == RecordLineRead::Line;
}

std::string ReadRecordLine(QIODevice& file)
{
    std::string line;
    TryReadRecordLine(file, line);
    return line;
}

int ReadIntLine(QIODevice& file) { return ValueAfterEqualsInt(ReadRecordLine(file)); }
double ReadDoubleLine(QIODevice& file) { return ValueAfterEqualsDouble(ReadRecordLine(file)); }
bool ReadYesNoLine(QIODevice& file) { return IsYesText(TextAfterEquals(ReadRecordLine(file))); }

void ReadFontLine(QIODevice& file, LogFont& font)
{
    ParseFontValue(TextAfterEquals(ReadRecordLine(file)), font);
}

ExpressionBlockRead ReadExpressionBlockToItsEnd(QIODevice& file)
{
    ExpressionBlockRead block;
    if (RecordUpper(ReadRecordLine(file)) != "<STARTEXPR>")
        return block;
    std::string line;
    while (TryReadRecordLine(file, line)) {
        if (RecordUpper(line) == "<ENDEXPR>") {
            block.whole = true;
            break;
        }
        if (!block.formula.empty())
            block.formula += "\r\n";
        block.formula += UnescapeRecordTextLine(line, "<EndExpr>");
    }
    return block;
}

std::string ReadPlainExpressionBlock(QIODevice& file) { return ReadExpressionBlockToItsEnd(file).formula; }

std::string ReadExpressionBlock(QIODevice& file) { return ReadPlainExpressionBlock(file); }

std::string KeyOfLine(std::string_view line)
{
    const size_t eq = line.find('=');
    return std::string(Trim(eq == std::string_view::npos ? line : line.substr(0, eq)));
}

std::string UpperKeyOfLine(std::string_view line) { return RecordUpper(KeyOfLine(line)); }

std::string TextAfterAnyOf(std::string_view text, std::string_view chars)
{
    const size_t pos = text.find_first_of(chars);
    return pos == std::string_view::npos ? std::string() : std::string(text.substr(pos + 1));
}

std::string TextAfterEquals(std::string_view line) { return TextAfterAnyOf(line, "="); }
std::string TextAfterComma(std::string_view text) { return TextAfterAnyOf(text, ","); }

std::string TextBeforeSeparator(std::string_view text, std::string_view separator)
{
    const size_t pos = separator.empty() ? std::string_view::npos : text.find(separator);
    return std::string(Trim(pos == std::string_view::npos ? text : text.substr(0, pos)));
}

int ValueAfterEqualsInt(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? 0 : RecordAtoi(line.substr(eq + 1));
}

double ValueAfterEqualsDouble(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? 0.0 : StoredDecimal(line.substr(eq + 1));
}

bool IsYesText(std::string_view text) { return RecordUpper(text) == "YES"; }

WinRect ParseRectLine(std::string_view line)
{
    WinRect r;
    r.top = ValueAfterEqualsInt(line);
    std::string rest = TextAfterEquals(line);
    rest = TextAfterComma(rest);
    r.left = RecordAtoi(rest);
    rest = TextAfterComma(rest);
    r.bottom = RecordAtoi(rest);
    rest = TextAfterComma(rest);
    r.right = RecordAtoi(rest);
    return r;
}

void ParseFontValue(std::string_view value, LogFont& font)
{
    std::string rest(value);
    font.lfHeight = RecordAtoi(rest);
    rest = TextAfterComma(rest);
    font.lfWeight = RecordAtoi(rest);
    rest = TextAfterComma(rest);
    font.lfWidth = RecordAtoi(rest);
    rest = TextAfterComma(rest);
    font.lfItalic = uint8_t(RecordAtoi(rest));
    rest = TextAfterComma(rest);
    font.lfUnderline = uint8_t(RecordAtoi(rest));
    rest = TextAfterComma(rest);
    font.lfPitchAndFamily = uint8_t(RecordAtoi(rest));
    rest = TextAfterComma(rest);
    font.setFaceName(rest);
}

int RecordAtoi(std::string_view text)
{
    const std::string s(text);   // strtol needs a terminated text
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

uint32_t ParseColorField(std::string_view text)
{
    const double v = RecordAtof(text);
    if (v >= 0 && v < 4294967296.0)
        return uint32_t(v);
    if (v < 0 && v >= -2147483648.0)
        return uint32_t(int32_t(v));
    return 0;
}

int RecordDurationMs(std::string_view text)
{
    return std::max(0, RecordAtoi(text));
}

double RecordAtof(std::string_view text)
{
    return RecordAtof(text, nullptr);
}

double RecordAtof(std::string_view text, bool* found)
{
    const std::string s(text);
    char* end = nullptr;
    const double value = strtod_l(s.c_str(), &end, CLocale());
    if (found)
        *found = end != s.c_str();
    return value;
}

double StoredDecimal(std::string_view text)
{
    const double value = RecordAtof(text);
    return std::isfinite(value) ? value : 0.0;
}

std::string RecordUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

std::string FormatPlacementText(const WindowPlacement& p)
{
    return Formatted("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd, p.minX, p.minY, p.maxX,
                     p.maxY, p.normal.left, p.normal.top, p.normal.right, p.normal.bottom);
}

bool ParsePlacementText(std::string_view text, WindowPlacement& p)
{
    if (text.empty())
        return false;
    const std::string s(text);
    WindowPlacement q;
    if (std::sscanf(s.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", &q.flags, &q.showCmd, &q.minX,
                    &q.minY, &q.maxX, &q.maxY, &q.normal.left, &q.normal.top, &q.normal.right,
                    &q.normal.bottom) != 10)
        return false;
    p = q;
    return true;
}

static bool IsMarker(std::string_view line, std::string_view open, std::string_view name,
                     std::string_view close)
{
    return line.size() == open.size() + name.size() + close.size()
        && line.substr(0, open.size()) == open
        && line.substr(open.size(), name.size()) == name
        && line.substr(open.size() + name.size()) == close;
}

bool IsSectionOpen(std::string_view line, std::string_view name)
{
    return IsMarker(line, "[", name, "]") || IsMarker(line, "[Vq", name, "]");
}

bool IsSectionClose(std::string_view line, std::string_view name)
{
    return IsMarker(line, "[/", name, "]") || IsMarker(line, "[/Vq", name, "]");
}

bool IsBlockOpen(std::string_view line, std::string_view name) { return IsMarker(line, "<", name, ">"); }
bool IsBlockClose(std::string_view line, std::string_view name) { return IsMarker(line, "</", name, ">"); }
