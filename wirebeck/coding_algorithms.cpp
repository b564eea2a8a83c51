#include "wirebeck/coding_algorithms.h"

#include "wirebeck/code_sink.h"
#include "wirebeck/code_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace wb::coding {

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";
// Bytes that URL encoding escapes besides controls, blanks and bytes from 128 up.
constexpr char kUrlUnsafe[] = "<>\",{}|^~'[]`%";

struct Base64Table {
    signed char value[256];
    constexpr Base64Table() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr Base64Table kBase64;

// The two characters of every 12-bit value, in output order: the encoder writes two at a time.
struct Base64PairTable {
    char pair[4096][2];
    constexpr Base64PairTable() : pair()
    {
        for (int v = 0; v < 4096; ++v) {
            pair[v][0] = kBase64Alphabet[v >> 6];
            pair[v][1] = kBase64Alphabet[v & 63];
        }
    }
};
constexpr Base64PairTable kBase64Pairs;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The end of the part files is the normal end of a decoder's input.
int inputResult(const CodeSource& in)
{
    return in.error() == NoMoreFiles ? Ok : in.error();
}

// The input's error, else otherwise (the coder's own result).
int inputResultOr(const CodeSource& in, int otherwise)
{
    const int rc = inputResult(in);
    return rc ? rc : otherwise;
}

// Four base64 characters for count (1 to 3) bytes, padded with '='.
void base64Group(const unsigned char* bytes, std::size_t count, char* to)
{
    const unsigned v = (bytes[0] << 16) | (count > 1 ? bytes[1] << 8 : 0)
                       | (count > 2 ? bytes[2] : 0u);
    to[0] = kBase64Alphabet[(v >> 18) & 63];
    to[1] = kBase64Alphabet[(v >> 12) & 63];
    to[2] = count > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    to[3] = count > 2 ? kBase64Alphabet[v & 63] : '=';
}

char uuChar(unsigned v)
{
    v &= 63;
    return v == 0 ? '`' : static_cast<char>(v + 32);
}

std::string partHeader(unsigned part, unsigned parts)
{
    char line[80];
    const int n = std::snprintf(line, sizeof line, "------------ Part %u of %u ------------\n",
                                part, parts);
    return std::string(line, static_cast<std::size_t>(n));
}

int writePartHeader(CodeSink& out, unsigned part, unsigned parts)
{
    return out.write(partHeader(part, parts));
}

// A uuencoded part ends after the first data line that takes it past this many bytes.
std::uint64_t uuPartLimit(std::uint64_t partSize)
{
    return partSize > 235 ? partSize - 235 : 0;
}

std::string uuBeginLine(const std::string& name, const std::string& mode)
{
    return "begin " + (mode.empty() ? std::string("755") : mode) + " " + name + "\n";
}

// How many parts uuencode writes for parts announced as `announced`: the same bytes counted the
// same way, with each LF written as lineEndBytes bytes.
unsigned uuPartsWritten(std::uint64_t size, const std::string& name, const std::string& mode,
                        std::uint64_t partSize, std::size_t lineEndBytes, unsigned announced)
{
    const auto lineBytes = [&](const std::string& text) { return text.size() - 1 + lineEndBytes; };
    const std::uint64_t limit = uuPartLimit(partSize);
    const std::uint64_t lines = (size + 44) / 45;
    const std::uint64_t fullLine = 61 + lineEndBytes;
    const std::uint64_t lastLine = lines == 0 ? 0 : 1 + 4 * ((size - (lines - 1) * 45 + 2) / 3) + lineEndBytes;
    std::uint64_t left = lines;
    unsigned part = 1;
    std::uint64_t bytes = lineBytes(partHeader(part, announced)) + lineBytes(uuBeginLine(name, mode));
    while (left != 0) {
        const std::uint64_t taken = bytes > limit ? 1 : (limit - bytes) / fullLine + 1;
        if (taken >= left) {
            // The rest fits, unless its last line tips the part, when the end goes to one more.
            return bytes + (left - 1) * fullLine + lastLine > limit ? part + 1 : part;
        }
        left -= taken;
        ++part;
        bytes = lineBytes(partHeader(part, announced));
    }
    return part;
}

int writePartFooter(CodeSink& out, unsigned part, unsigned parts)
{
    char line[80];
    const int n = std::snprintf(line, sizeof line, "-------- End of part %u of %u --------\n",
                                part, parts);
    return out.write(line, static_cast<std::size_t>(n));
}

// Decodes the escape at line[i] (the escape character, then two hex digits; a byte follows
// it) into bytes; a malformed one is kept as the escape character and the byte after it.
// Returns the index of the escape's last byte.
std::size_t decodeEscape(const std::string& line, std::size_t i, std::string& bytes)
{
    const int hi = hexValue(line[i + 1]);
    const int lo = i + 2 < line.size() ? hexValue(line[i + 2]) : -1;
    if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        return i + 2;
    }
    bytes.push_back(line[i]);
    bytes.push_back(line[i + 1]);
    return i + 1;
}

void stripLineEnd(std::string& line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
}

// A base name that cannot leave the output folder, or the empty text when there is none.
std::string safeBaseName(const std::string& name)
{
    const auto slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base == "." || base == "..")
        return {};
    return base;
}

// Quoted-printable of one input line (its LF included when it has one), handed to hand one
// output line at a time: each piece a soft break ends, with its "=\n", then the rest. The
// encoder and its size count both go through here, so they cannot disagree.
template <class Emit>
void quotedPrintableLine(const std::string& line, std::string& piece, Emit&& hand)
{
    piece.clear();
    unsigned column = 0;
    const auto softBreak = [&] {
        piece += "=\n";
        hand(piece);
        piece.clear();
        column = 0;
    };
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\n') {
            piece.push_back('\n');
            hand(piece);
            piece.clear();
            column = 0;
            continue;
        }
        if (column >= 75)
            softBreak();
        const bool blank = c == ' ' || c == '\t';
        const bool atLineEnd = i + 1 == n || line[i + 1] == '\n';
        const bool literal = (blank && !atLineEnd) || (c >= '!' && c <= '~' && c != '=');
        if (literal) {
            piece.push_back(static_cast<char>(c));
            ++column;
        } else {
            if (column > 72)
                softBreak();
            const char esc[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            piece.append(esc, 3);
            column += 3;
        }
    }
    if (!piece.empty())
        hand(piece);
}

} // namespace

int uuencode(CodeSource& in, CodeSink& out, const std::string& name, const std::string& mode,
             unsigned parts, std::uint64_t partSize)
{
    if (name.empty())
        return NoUuName;
    std::uint64_t limit = 0;
    unsigned part = 1;
    if (parts != 0) {
        limit = uuPartLimit(partSize);
        if (writePartHeader(out, part, parts))
            return out.error();
    }
    if (out.write(uuBeginLine(name, mode)))
        return out.error();

    unsigned char block[45];
    char line[64];
    for (;;) {
        const std::size_t n = in.readRaw(reinterpret_cast<char*>(block), sizeof block);
        if (n == 0)
            break;
        for (std::size_t i = n; i < sizeof block; ++i)
            block[i] = 0;
        std::size_t k = 0;
        line[k++] = static_cast<char>((n & 63) + 32);
        for (std::size_t i = 0; i < n; i += 3) {
            const unsigned a = block[i], b = block[i + 1], c = block[i + 2];
            line[k++] = uuChar(a >> 2);
            line[k++] = uuChar(((a << 4) | (b >> 4)) & 63);
            line[k++] = uuChar(((b << 2) | (c >> 6)) & 63);
            line[k++] = uuChar(c & 63);
        }
        line[k++] = '\n';
        if (out.write(line, k))
            return out.error();
        if (parts != 0 && out.partBytes() > limit) {
            if (writePartFooter(out, part, parts) || out.beginNextPart())
                return out.error();
            ++part;
            if (writePartHeader(out, part, parts))
                return out.error();
        }
    }
    if (const int rc = inputResult(in))
        return rc;
    out.write("`\nend\n");
    if (parts != 0)
        writePartFooter(out, part, parts);
    out.put(' ');
    return out.error();
}

int uudecode(CodeSource& in, CodeSink& out, bool intelligent, std::string& fileName,
             std::string& mode, const OpenOutput& open)
{
    std::string line;
    for (;;) {
        if (in.readLine(line) == 0)
            return in.error() && in.error() != NoMoreFiles ? in.error() : BeginMissing;
        if (line.compare(0, 6, "begin ") == 0)
            break;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    std::size_t pos = 6;
    mode.clear();
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '7')
        mode.push_back(line[pos++]);
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    // The begin line's name is used only when the buffer has none or names a folder; a name
    // the caller chose stands whatever the begin line says.
    const bool nameUsed = fileName.empty() || fileName.back() == '\\' || fileName.back() == '/';
    if (nameUsed) {
        if (pos >= line.size())
            return NoUuName;   // "begin" with neither mode nor name
        const std::string name = safeBaseName(line.substr(pos));
        if (name.empty())
            return CannotCreate;
        fileName += name;
    }
    if (fileName.size() > 259)
        fileName.resize(259);
    if (const int rc = open ? open(fileName) : 0)
        return rc;

    std::size_t firstDataLength = 0;   // length of the first data line, with its LF
    bool shortLineSeen = false;
    bool lastWasEnd = false;
    std::string bytes;
    for (;;) {
        if (in.readLine(line) == 0)
            return inputResultOr(in, ShortUuencoded);
        lastWasEnd = line == "end\n";
        const unsigned char first = static_cast<unsigned char>(line[0]);
        bool isData = true;
        if (intelligent) {
            const std::size_t expected = (((first - 30) & 63) / 3) * 4 + 2;
            bool charsOk = true;
            for (const char ch : line) {
                const unsigned char c = static_cast<unsigned char>(ch);
                if (c != '\n' && (c < 32 || c > 96)) {
                    charsOk = false;
                    break;
                }
            }
            const bool zeroLine = first == '`' || first == ' ';
            isData = charsOk && ((line.size() == expected && first != ' ')
                                 || (zeroLine && shortLineSeen));
            if (isData && !zeroLine) {
                if (firstDataLength == 0)
                    firstDataLength = line.size();
                else if (line.size() < firstDataLength)
                    shortLineSeen = true;
            }
        }
        if (!isData) {
            if (lastWasEnd)
                break;
            continue;
        }
        std::size_t count = (first - 32) & 63;
        if (count == 0)
            break;
        bytes.clear();
        for (std::size_t i = 1; count > 0; i += 4) {
            unsigned v[4];
            for (std::size_t j = 0; j < 4; ++j) {
                const unsigned char c = i + j < line.size() ? line[i + j] : '`';
                v[j] = (c - 32) & 63;
            }
            const unsigned char out3[3] = {
                static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
                static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2)),
                static_cast<unsigned char>((v[2] << 6) | v[3]),
            };
            for (std::size_t j = 0; j < 3 && count > 0; ++j, --count)
                bytes.push_back(static_cast<char>(out3[j]));
        }
        if (out.write(bytes))
            return out.error();
    }
    // One more line after the data; it may only be missing when the data ended at "end".
    if (!lastWasEnd && in.readLine(line) == 0)
        return inputResultOr(in, EndMissing);
    return out.error();
}

int base64Encode(CodeSource& in, CodeSink& out, std::uint64_t partSize)
{
    const std::uint64_t limit = partSize > 76 ? partSize - 76 : 0;
    if (partSize == 0) {
        // Without parts, many lines are coded per read and written at once (the same lines:
        // 54 bytes each, the last one shorter).
        constexpr std::size_t kLines = 256;
        std::unique_ptr<unsigned char[]> raw(new unsigned char[54 * kLines]);
        std::unique_ptr<char[]> text(new char[73 * kLines]);
        for (;;) {
            const std::size_t n = in.readRaw(reinterpret_cast<char*>(raw.get()), 54 * kLines);
            if (n == 0)
                break;
            std::size_t k = 0;
            for (std::size_t at = 0; at < n; at += 54) {
                const std::size_t end = std::min(n, at + 54);
                std::size_t i = at;
                char* to = text.get() + k;
                for (; i + 3 <= end; i += 3, to += 4) {
                    const unsigned char* b = raw.get() + i;
                    const unsigned v = (unsigned(b[0]) << 16) | (unsigned(b[1]) << 8) | b[2];
                    std::memcpy(to, kBase64Pairs.pair[v >> 12], 2);
                    std::memcpy(to + 2, kBase64Pairs.pair[v & 0xFFF], 2);
                }
                k = std::size_t(to - text.get());
                if (i < end) {
                    base64Group(raw.get() + i, end - i, text.get() + k);
                    k += 4;
                }
                text[k++] = '\n';
            }
            if (out.write(text.get(), k))
                return out.error();
        }
        return inputResultOr(in, out.error());
    }
    unsigned char block[54];
    char line[80];
    for (;;) {
        const std::size_t n = in.readRaw(reinterpret_cast<char*>(block), sizeof block);
        if (n == 0)
            break;
        std::size_t k = 0;
        std::size_t i = 0;
        for (; i + 3 <= n; i += 3, k += 4)
            base64Group(block + i, 3, line + k);
        if (i < n) {
            base64Group(block + i, n - i, line + k);
            k += 4;
        }
        line[k++] = '\n';
        if (out.write(line, k))
            return out.error();
        if (partSize != 0 && out.partBytes() > limit && out.beginNextPart())
            return out.error();
    }
    return inputResultOr(in, out.error());
}

int base64Decode(CodeSource& in, CodeSink& out)
{
    std::string line;
    std::string bytes;
    while (in.readLine(line) > 0) {
        std::size_t begin = 0;
        while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t'))
            ++begin;
        std::size_t end = line.size();
        while (end > begin && kBase64.value[static_cast<unsigned char>(line[end - 1])] < 0)
            --end;
        bytes.clear();
        unsigned acc = 0;
        int held = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const int v = kBase64.value[static_cast<unsigned char>(line[i])];
            // A stray character inside a line has no six bits to give: counted as 64 it would
            // carry into its neighbour and write wrong bytes as if the text had decoded.
            if (v < 0)
                return InvalidBase64;
            acc = (acc << 6) | static_cast<unsigned>(v);
            if (++held == 4) {
                bytes.push_back(static_cast<char>(acc >> 16));
                bytes.push_back(static_cast<char>(acc >> 8));
                bytes.push_back(static_cast<char>(acc));
                acc = 0;
                held = 0;
            }
        }
        if (held == 2) {
            bytes.push_back(static_cast<char>(acc >> 4));
        } else if (held == 3) {
            bytes.push_back(static_cast<char>(acc >> 10));
            bytes.push_back(static_cast<char>(acc >> 2));
        }
        if (out.write(bytes))
            return out.error();
    }
    return inputResultOr(in, out.error());
}

int quotedPrintableEncode(CodeSource& in, CodeSink& out, std::uint64_t partSize)
{
    const std::uint64_t limit = partSize > 76 ? partSize - 76 : 0;
    std::string line, piece;
    // Lines have no length limit, so one input line may span parts: a part may end after any
    // output line, a soft break's included, and does so before a line that would take it past
    // the part size.
    const auto write = [&](const std::string& text) {
        if (out.error())
            return;
        if (partSize != 0 && out.partBytes() != 0
            && (out.partBytes() > limit || out.partBytes() + out.bytesFor(text) > partSize)
            && out.beginNextPart())
            return;
        out.write(text);
    };
    for (;;) {
        if (partSize != 0 && out.partBytes() > limit && out.beginNextPart())
            return out.error();
        if (in.readLine(line) == 0)
            break;
        quotedPrintableLine(line, piece, write);
        if (out.error())
            return out.error();
    }
    return inputResultOr(in, out.error());
}

std::uint64_t quotedPrintableEncodedSize(CodeSource& in)
{
    std::uint64_t total = 0;
    std::string line, piece;
    while (in.readLine(line) > 0)
        quotedPrintableLine(line, piece, [&total](const std::string& text) { total += text.size(); });
    return total;
}

int quotedPrintableDecode(CodeSource& in, CodeSink& out)
{
    std::string line;
    std::string bytes;
    while (in.readLine(line) > 0) {
        const bool hadLineEnd = line.back() == '\n';
        stripLineEnd(line);
        bytes.clear();
        bool softBreak = false;
        const std::size_t n = line.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char c = line[i];
            if (c != '=') {
                bytes.push_back(c);
                continue;
            }
            if (i + 1 == n) {
                softBreak = true;
                break;
            }
            i = decodeEscape(line, i, bytes);
        }
        // A last line without a line end stays without one, so a round trip keeps the data.
        if (!softBreak && hadLineEnd)
            bytes.push_back('\n');
        if (out.write(bytes))
            return out.error();
    }
    return inputResultOr(in, out.error());
}

int urlEncode(CodeSource& in, CodeSink& out)
{
    char block[270];
    std::string bytes;
    for (;;) {
        const std::size_t n = in.readRaw(block, sizeof block);
        if (n == 0)
            break;
        bytes.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(block[i]);
            const bool escape = c < 32 || c == ' ' || c >= 127
                                || std::char_traits<char>::find(kUrlUnsafe, sizeof kUrlUnsafe - 1,
                                                                static_cast<char>(c));
            if (escape) {
                bytes.push_back('%');
                bytes.push_back(kHex[c >> 4]);
                bytes.push_back(kHex[c & 15]);
            } else {
                bytes.push_back(static_cast<char>(c));
            }
        }
        if (out.write(bytes))
            return out.error();
    }
    return inputResultOr(in, out.error());
}

int urlDecode(CodeSource& in, CodeSink& out)
{
    std::string line;
    std::string bytes;
    while (in.readLine(line) > 0) {
        stripLineEnd(line);
        bytes.clear();
        const std::size_t n = line.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char c = line[i];
            if (c != '%' || i + 1 == n) {
                bytes.push_back(c);
                continue;
            }
            i = decodeEscape(line, i, bytes);
        }
        if (out.write(bytes))
            return out.error();
    }
    return inputResultOr(in, out.error());
}

std::string base64(const std::string& data)
{
    CodeSource in;
    in.openMemory(data.data(), data.size(), false);
    std::string encoded;
    CodeSink out;
    out.openMemory(encoded, false);
    base64Encode(in, out, 0);
    std::string joined;
    for (const char c : encoded)
        if (c != '\n')
            joined.push_back(c);
    return joined;
}

std::uint64_t uudecodedSize(std::uint64_t n) { return n * 45 / 46 * 3 / 4 + 1; }
unsigned uuencodedPartCount(std::uint64_t size, const std::string& name, const std::string& mode,
                            std::uint64_t partSize, std::size_t lineEndBytes)
{
    // The headers name the count, so their width depends on it: settle on a count that
    // reproduces itself (more digits only ever add parts, so this ends).
    unsigned parts = 1;
    for (int round = 0; round < 8; ++round) {
        const unsigned written = uuPartsWritten(size, name, mode, partSize, lineEndBytes, parts);
        if (written == parts)
            break;
        parts = written;
    }
    return parts;
}

std::uint64_t uuencodedSize(std::uint64_t n) { return n * 63 / 45 + 417; }
std::uint64_t uuencodedSize(std::uint64_t n, std::size_t nameLength)
{
    return n * 63 / 45 + 157 + nameLength;
}
std::uint64_t base64DecodedSize(std::uint64_t n) { return n * 71 / 72 * 3 / 4 + 1; }
std::uint64_t base64EncodedSize(std::uint64_t n) { return ((4 * n + 16) / 3 * 56 + 56) / 54 + 2; }
// The escaped sizes keep to one 64 KB block while the input is smaller than one, and allow half
// as much again beyond it.
std::uint64_t escapedEncodedSize(std::uint64_t n)
{
    const std::uint64_t e = 3 * n + 3;
    if (e <= 65534)
        return e;
    return n < 65535 ? 65534 : 3 * n / 2;
}
std::uint64_t escapedEncodedSize(std::uint64_t n, std::uint64_t written)
{
    const std::uint64_t e = std::max(3 * n + 3, written);
    if (e <= 65534)
        return e;
    return n < 65535 ? 65534 : std::max(3 * n / 2, written);
}
std::uint64_t escapedDecodedSize(std::uint64_t n)
{
    return escapedDecodedSize(n, 0);
}
std::uint64_t escapedDecodedSize(std::uint64_t n, std::uint64_t lineEnds)
{
    // Each line end written as CR LF takes a byte more than it did in the input.
    std::uint64_t e = n * 16 / 15 + lineEnds;
    if (e < 1023)
        e = 1023;
    if (e < 65535)
        return e;
    return n < 65535 ? 65534 : std::max(3 * n / 2, e);
}

} // namespace wb::coding
