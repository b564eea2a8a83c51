#include "plugin_text_io.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace tqkit {

namespace {
// A value cannot hold every byte as it stands in its line: a line feed would end the line (and
// what follows would read as other keys), and a carriage return at its end would be taken for
// the line's own end. Those, and the mark itself, are written marked; lines of files written
// before (raw carriage returns inside values) read as they did.
constexpr char kMark = '\x1B';

std::string MarkedValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\n')
            out.append({kMark, 'n'});
        else if (c == '\r')
            out.append({kMark, 'r'});
        else if (c == kMark)
            out.append({kMark, kMark});
        else
            out.push_back(c);
    }
    return out;
}

std::string Unmarked(const std::string& line)
{
    if (line.find(kMark) == std::string::npos)
        return line;
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (line[i] == kMark && (next == 'n' || next == 'r' || next == kMark)) {
            out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : kMark);
            ++i;
        } else {
            out.push_back(line[i]);
        }
    }
    return out;
}
} // namespace

void WriteText(TqStream* file, std::string_view text)
{
    if (file && file->Write && !text.empty())
        file->Write(file, text.data(), int32_t(text.size()));
}

void WriteKeyLine(TqStream* file, std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + value.size() + 2);
    line.append(key).append("=").append(MarkedValue(value)).append("\n");
    WriteText(file, line);
}

void WriteIntLine(TqStream* file, std::string_view key, long long value)
{
    WriteKeyLine(file, key, std::to_string(value));
}

void WriteColorLine(TqStream* file, std::string_view key, std::uint32_t color)
{
    WriteKeyLine(file, key, std::to_string(static_cast<unsigned long>(color)));
}

void WriteYesNoLine(TqStream* file, std::string_view key, bool flag)
{
    WriteKeyLine(file, key, flag ? "Yes" : "No");
}

void WriteRectLine(TqStream* file, std::string_view key, const TqRect& r)
{
    WriteKeyLine(file, key, std::to_string(r.top) + "," + std::to_string(r.left) + "," +
                                std::to_string(r.bottom) + "," + std::to_string(r.right));
}

void WriteFontLine(TqStream* file, std::string_view key, const TqLogFont& f)
{
    std::string face(f.faceName, strnlen(f.faceName, sizeof f.faceName));
    WriteKeyLine(file, key, std::to_string(f.height) + "," + std::to_string(f.weight) + "," +
                                std::to_string(f.width) + "," + std::to_string(int(f.italic)) + "," +
                                std::to_string(int(f.underline)) + "," + std::to_string(int(f.pitchAndFamily)) + "," + face);
}

std::string ReadLine(TqStream* file)
{
    std::string line;
    if (!file || !file->Read)
        return line;
    // Lines up to this many bytes (with their line feed) keep every byte but the line's end; the
    // bytes of a longer one are taken one by one without any carriage return or line feed.
    constexpr size_t kWholeLineBytes = 1023;
    char c = 0;
    // Reads byte by byte so the stream stands just after the line: the host reads on from there.
    while (file->Read(file, &c, 1) == 1) {
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        if (line.empty() || line == "\r") {
            line.clear();   // an empty line is skipped
            continue;
        }
        break;
    }
    if (line.size() + 1 > kWholeLineBytes)
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    else if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return Unmarked(line);
}

std::string KeyOfLine(std::string_view line)
{
    const size_t eq = line.find('=');
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front())))
        key.remove_prefix(1);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())))
        key.remove_suffix(1);
    std::string out(key);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    return out;
}

std::string ValueAfter(std::string_view line, std::string_view delimiters)
{
    const size_t at = line.find_first_of(delimiters);
    return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 1));
}

bool IsYes(std::string_view text)
{
    std::string up(text);
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    return up == "YES";
}

long ValueInt(std::string_view line)
{
    return std::atol(ValueAfter(line).c_str());
}

TqRect ParseRect(std::string_view value)
{
    TqRect r{};
    int v[4] = {0, 0, 0, 0};
    std::string s(value);
    const char* p = s.c_str();
    for (int i = 0; i < 4 && *p; ++i) {
        v[i] = std::atoi(p);
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    r.top = v[0];
    r.left = v[1];
    r.bottom = v[2];
    r.right = v[3];
    return r;
}

void ParseFont(std::string_view value, TqLogFont& font)
{
    std::string s(value);
    int v[6] = {0, 0, 0, 0, 0, 0};
    const char* p = s.c_str();
    int i = 0;
    for (; i < 6; ++i) {
        v[i] = std::atoi(p);
        const char* comma = std::strchr(p, ',');
        if (!comma)
            return;   // a cut value keeps the font as it was
        p = comma + 1;
    }
    font.height = v[0];
    font.weight = v[1];
    font.width = v[2];
    font.italic = uint8_t(v[3]);
    font.underline = uint8_t(v[4]);
    font.pitchAndFamily = uint8_t(v[5]);
    std::memset(font.faceName, 0, sizeof font.faceName);
    std::strncpy(font.faceName, p, sizeof font.faceName - 1);
}

void CopyBounded(char* destination, int length, std::string_view text)
{
    if (!destination || length <= 0)
        return;
    // The host reads these buffers as strncpy fills them: the text, then
    // zeros to the end, and no terminator when the text fills the buffer.
    const size_t n = std::min(size_t(length), text.size());
    std::memcpy(destination, text.data(), n);
    std::memset(destination + n, 0, size_t(length) - n);
}

std::string PluginSettingsPath(const std::string& name)
{
    std::string home;
    if (const char* h = std::getenv("TOLVANEQUOTE_HOME"); h && *h)
        home = h;
    else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        home = std::string(x) + "/TolvaneQuote";
    else if (const char* u = std::getenv("HOME"); u && *u)
        home = std::string(u) + "/.local/share/TolvaneQuote";
    return home + "/" + name + ".ini";
}

} // namespace tqkit
