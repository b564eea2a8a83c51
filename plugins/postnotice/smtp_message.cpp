#include "smtp_message.h"

#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Trim(const std::string& s)
{
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string StripLineBreaks(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::string Hex2(unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    return {'=', digits[c >> 4], digits[c & 15]};
}

std::string Printf(const char* format, const std::string& a)
{
    std::string out(format);
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, a);
    return out;
}

// Base64 in lines of 76 characters, each ended by CR LF.
std::string Base64Lines(const std::string& bytes)
{
    const std::string all = CBase64Coder::Encode(bytes);
    std::string out;
    for (size_t i = 0; i < all.size(); i += 76) {
        out += all.substr(i, 76);
        out += "\r\n";
    }
    return out;
}

// How a header word encodes one byte ("q" encoding). Control bytes are encoded as well: written
// as they stand they would end or corrupt the header line at the mail servers between.
std::string QByte(unsigned char c)
{
    if (c == ' ')
        return "_";
    if (c >= 0x80 || c < 0x20 || c == 0x7F || c == '=' || c == '?' || c == '_')
        return Hex2(c);
    return std::string(1, char(c));
}

// A display name as a quoted string when it holds one of the address specials; a name the user
// typed in quotes already is kept as typed.
std::string QuotedDisplayName(const std::string& name)
{
    static const char kSpecials[] = "()<>[]:;@\\,.\"";
    if (!name.empty() && name.front() == '"') {
        size_t i = 1;   // to the closing quote, over escaped characters
        while (i < name.size() && name[i] != '"')
            i += name[i] == '\\' ? 2 : 1;
        if (i == name.size() - 1)
            return name;
    }
    if (name.find_first_of(kSpecials) == std::string::npos)
        return name;
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string CBase64Coder::Encode(const void* bytes, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < length; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < length) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < length)
            v |= uint32_t(p[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string CBase64Coder::Decode(const std::string& text)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        if ((c >= 7 && c <= 13) || c == ' ')
            continue;
        const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
        if (!at)
            break;
        acc = (acc << 6) | uint32_t(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

CSMTPAddress ParseAddress(const std::string& text)
{
    CSMTPAddress a;
    const std::string t = Trim(text);
    const size_t lt = t.find('<');
    const size_t gt = t.find('>');
    if (lt != std::string::npos && gt != std::string::npos && gt >= lt + 2) {
        a.m_sEmailAddress = t.substr(lt + 1, gt - lt - 1);
        a.m_sFriendlyName = Trim(t.substr(0, lt));
    } else {
        a.m_sEmailAddress = t;
    }
    return a;
}

std::string FormatAddress(const CSMTPAddress& address, bool encode, const std::string& charset)
{
    const std::string email = StripLineBreaks(address.m_sEmailAddress);
    if (address.m_sFriendlyName.empty())
        return email;
    const std::string plain = StripLineBreaks(address.m_sFriendlyName);
    const std::string name = encode ? EncodeHeaderText(address.m_sFriendlyName, charset) : plain;
    // Encoded words stand on their own; a plain name goes into quotes when it holds a character
    // that would split or end the address ("Doe, John" would read as two addresses).
    return (name == plain ? QuotedDisplayName(plain) : name) + " <" + email + ">";
}

bool IsUtf8Charset(const std::string& charset)
{
    std::string lower = charset;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower == "utf-8";
}

std::string EncodeHeaderText(const std::string& text, const std::string& charset)
{
    const std::string bytes = StripLineBreaks(text);
    // Plain text stays as it is while its header line keeps well within SMTP's 998 octets and
    // nothing in it could be read as an encoded word.
    constexpr size_t kMaxPlainText = 900;
    if (bytes.size() <= kMaxPlainText && bytes.find("=?") == std::string::npos &&
        std::none_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c >= 0x80; }))
        return bytes;
    // An encoded word holds at most 75 characters: "=?" charset "?q?" ... "?=".
    const std::string open = "=?" + charset + "?q?";
    const size_t room = 75 > open.size() + 2 + 3 ? 75 - open.size() - 2 : 3;
    const bool utf8 = IsUtf8Charset(charset);
    std::string out, word;
    size_t i = 0;
    while (i < bytes.size()) {
        // One character: a UTF-8 lead byte takes along as many continuation bytes as it announces
        // (a stray continuation byte, or a run longer than announced, goes one byte at a time).
        size_t n = 1;
        if (utf8) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            const size_t length = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xC0 && lead <= 0xDF ? 2 : 1;
            while (n < length && i + n < bytes.size() && (static_cast<unsigned char>(bytes[i + n]) & 0xC0) == 0x80)
                ++n;
        }
        std::string encoded;
        for (size_t k = 0; k < n; ++k)
            encoded += QByte(static_cast<unsigned char>(bytes[i + k]));
        if (!word.empty() && word.size() + encoded.size() > room) {
            out += (out.empty() ? "" : "\r\n ") + open + word + "?=";
            word.clear();
        }
        word += encoded;
        i += n;
    }
    if (!word.empty())
        out += (out.empty() ? "" : "\r\n ") + open + word + "?=";
    return out;
}

std::string QuotedPrintableEncode(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find("\r\n", pos);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line;
        size_t width = 0;
        for (size_t i = pos; i < end; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            // A blank or tab that ends a line is encoded: mail servers strip trailing blanks,
            // and the text would arrive without it.
            const bool trailingBlank = (c == ' ' || c == '\t') && i + 1 == end;
            std::string token;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !trailingBlank))
                token = std::string(1, char(c));
            else
                token = Hex2(c);
            // Keep one column for the soft break's "=".
            if (width + token.size() > 75) {
                out += line + "=\r\n";
                line.clear();
                width = 0;
            }
            // A dot at the start of a continuation line would be taken as SMTP dot-stuffing.
            if (width == 0 && i != pos && token == ".")
                token = Hex2('.');
            line += token;
            width += token.size();
        }
        out += line;
        if (last)
            break;
        out += "\r\n";
        pos = end + 2;
    }
    return out;
}

std::string NormaliseLineEnds(const std::string& text)
{
    std::string lf;
    lf.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lf += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lf += text[i];
        }
    }
    std::string out;
    out.reserve(lf.size() + lf.size() / 16 + 2);
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string StuffDots(const std::string& data)
{
    std::string out;
    out.reserve(data.size() + data.size() / 64 + 2);
    bool lineStart = true;
    for (char c : data) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string FoldLongLines(const std::string& text, bool utf8)
{
    // 998 octets per line, one kept for the dot that stuffing may add in front.
    constexpr size_t kMaxLine = 997;
    std::string out;
    out.reserve(text.size() + text.size() / kMaxLine * 2);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        size_t body = end - pos;
        if (body > 0 && text[end - 1] == '\n')
            --body;
        if (body > 0 && text[pos + body - 1] == '\r')
            --body;
        while (body > kMaxLine) {
            size_t cut = kMaxLine;
            size_t blank = kMaxLine - 1;
            while (blank > 0 && text[pos + blank] != ' ' && text[pos + blank] != '\t')
                --blank;
            if (blank > 0)
                cut = blank + 1;
            else if (utf8)
                for (int back = 0; back < 3 && (static_cast<unsigned char>(text[pos + cut]) & 0xC0) == 0x80; ++back)
                    --cut;
            out.append(text, pos, cut);
            out += "\r\n";
            pos += cut;
            body -= cut;
        }
        out.append(text, pos, end - pos);
        pos = end;
    }
    return out;
}

std::string FormatZoneOffset(int minutesEast)
{
    const int a = minutesEast < 0 ? -minutesEast : minutesEast;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d%02d", minutesEast < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

std::string FormatMailDate(std::time_t when)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d ", days[local.tm_wday % 7],
                  local.tm_mday, months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return buf + FormatZoneOffset(int(local.tm_gmtoff / 60));
}

// ---------------------------------------------------------------------------------------------

CSMTPBodyPart::CSMTPBodyPart()
    : m_sBoundary(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())
{
}

CSMTPBodyPart::CSMTPBodyPart(const CSMTPBodyPart& other) { CopyFrom(other); }

CSMTPBodyPart& CSMTPBodyPart::operator=(const CSMTPBodyPart& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CSMTPBodyPart::~CSMTPBodyPart() = default;

void CSMTPBodyPart::CopyFrom(const CSMTPBodyPart& other)
{
    m_sFilename = other.m_sFilename;
    m_sTitle = other.m_sTitle;
    m_sContentType = other.m_sContentType;
    m_sCharset = other.m_sCharset;
    m_sContentBase = other.m_sContentBase;
    m_sContentID = other.m_sContentID;
    m_sContentLocation = other.m_sContentLocation;
    m_sBoundary = other.m_sBoundary;
    m_bQuotedPrintable = other.m_bQuotedPrintable;
    m_bBase64 = other.m_bBase64;
    m_nMaxAttachmentSize = other.m_nMaxAttachmentSize;
    m_pParentBodyPart = other.m_pParentBodyPart;
    m_sText = other.m_sText;
    m_children.clear();
    for (const auto& child : other.m_children) {
        auto copy = std::make_unique<CSMTPBodyPart>(*child);
        copy->m_pParentBodyPart = this;
        m_children.push_back(std::move(copy));
    }
}

void CSMTPBodyPart::SetText(const std::string& text)
{
    m_sText = NormaliseLineEnds(text);
    m_sContentType = "text/plain";
}

int CSMTPBodyPart::AddChildPart(const CSMTPBodyPart& part)
{
    auto copy = std::make_unique<CSMTPBodyPart>(part);
    copy->m_pParentBodyPart = this;
    m_children.push_back(std::move(copy));
    return int(m_children.size()) - 1;
}

CSMTPBodyPart* CSMTPBodyPart::FindChildPart(const std::string& contentType)
{
    for (auto& child : m_children)
        if (child->m_sContentType == contentType)
            return child.get();
    return nullptr;
}

bool CSMTPBodyPart::GetPartHeader(std::string& out) const
{
    const std::string parent = m_pParentBodyPart ? m_pParentBodyPart->m_sBoundary : std::string();
    const std::string type = StripLineBreaks(m_sContentType);
    const std::string charset = StripLineBreaks(m_sCharset);
    const std::string title = StripLineBreaks(m_sTitle);
    const bool children = !m_children.empty();
    if (!m_sFilename.empty()) {
        out = "\r\n\r\n--" + parent + "\r\nContent-Type: " + type + "; charset=" + charset +
              "; name=\"" + title + "\"";
        if (children)
            out += "; Boundary=\"" + m_sBoundary + "\"";
        out += "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
               title + "\"\r\n";
    } else {
        out = "\r\n--" + parent + "\r\nContent-Type: " + type + "; charset=" + charset;
        if (children)
            out += "; Boundary=\"" + m_sBoundary + "\"";
        out += "\r\n";
        if (m_bBase64)
            out += "Content-Transfer-Encoding: base64\r\n";
        else if (m_bQuotedPrintable)
            out += "Content-Transfer-Encoding: quoted-printable\r\n";
    }
    if (!m_sContentBase.empty())
        out += Printf("Content-Base: %s\r\n", StripLineBreaks(m_sContentBase));
    if (!m_sContentID.empty())
        out += Printf("Content-ID: %s\r\n", StripLineBreaks(m_sContentID));
    if (!m_sContentLocation.empty())
        out += Printf("Content-Location: %s\r\n", StripLineBreaks(m_sContentLocation));
    out += "\r\n";
    return true;
}

bool CSMTPBodyPart::GetPartBody(std::string& out) const
{
    out.clear();
    if (!m_sFilename.empty()) {
        std::ifstream file(m_sFilename, std::ios::binary | std::ios::ate);
        if (!file)
            return false;
        const std::streamoff size = file.tellg();
        if (size < 0 || size > m_nMaxAttachmentSize)
            return false;
        std::string bytes(size_t(size), '\0');
        file.seekg(0);
        if (size > 0 && !file.read(bytes.data(), size))
            return false;
        out = Base64Lines(bytes);
        return true;
    }
    if (m_bBase64)
        out = Base64Lines(m_sText);
    else if (m_bQuotedPrintable)
        out = QuotedPrintableEncode(m_sText);
    else
        out = FoldLongLines(m_sText, IsUtf8Charset(m_sCharset));
    return true;
}

bool CSMTPBodyPart::GetPartFooter(std::string& out) const
{
    out = "\r\n--" + m_sBoundary + "--";
    return true;
}

// ---------------------------------------------------------------------------------------------

const std::vector<CSMTPAddress>* CSMTPMessage::List(int kind) const
{
    switch (kind) {
    case TO: return &m_To;
    case CC: return &m_Cc;
    case BCC: return &m_Bcc;
    default: return nullptr;
    }
}

int CSMTPMessage::AddRecipient(const CSMTPAddress& address, int kind)
{
    auto* list = const_cast<std::vector<CSMTPAddress>*>(List(kind));
    if (!list)
        return -1;
    list->push_back(address);
    return int(list->size()) - 1;
}

int CSMTPMessage::RecipientCount(int kind) const
{
    const auto* list = List(kind);
    return list ? int(list->size()) : 0;
}

const CSMTPAddress* CSMTPMessage::Recipient(int index, int kind) const
{
    const auto* list = List(kind);
    if (!list || index < 0 || index >= int(list->size()))
        return nullptr;
    return &(*list)[size_t(index)];
}

void CSMTPMessage::AddTextBody(const std::string& text)
{
    if (!m_bMime) {
        m_RootPart.SetText(text);
        return;
    }
    if (CSMTPBodyPart* plain = m_RootPart.FindChildPart("text/plain")) {
        plain->SetText(text);
        return;
    }
    m_RootPart.SetText("This is a multi-part message in MIME format");
    m_RootPart.m_sContentType = "multipart/mixed";
    CSMTPBodyPart part;
    part.m_sCharset = m_RootPart.m_sCharset;
    part.SetText(text);
    m_RootPart.AddChildPart(part);
}

std::string CSMTPMessage::GetHeaderAt(std::time_t when) const
{
    const std::string& cs = m_RootPart.m_sCharset;
    const auto joined = [&](const std::vector<CSMTPAddress>& list) {
        std::string s;
        for (size_t i = 0; i < list.size(); ++i)
            s += (i ? "," : "") + FormatAddress(list[i], true, cs);
        return s;
    };
    std::string h = "From: " + FormatAddress(m_From, true, cs) + "\r\n";
    h += "To: " + joined(m_To) + "\r\n";
    if (!m_Cc.empty())
        h += "Cc: " + joined(m_Cc) + "\r\n";
    h += "Subject: " + EncodeHeaderText(m_sSubject, cs) + "\r\n";
    if (!m_sXMailer.empty())
        h += "X-Mailer: " + StripLineBreaks(m_sXMailer) + "\r\n";
    const std::string type = StripLineBreaks(m_RootPart.m_sContentType);
    if (m_bMime) {
        // A multipart body has no transfer encoding of its own: each part names its own.
        const bool multipart = m_RootPart.GetNumberOfChildBodyParts() > 0;
        if (!multipart && m_RootPart.m_bBase64)
            h += "Content-Transfer-Encoding: base64\r\n";
        else if (!multipart && m_RootPart.m_bQuotedPrintable)
            h += "Content-Transfer-Encoding: quoted-printable\r\n";
        if (m_RootPart.GetNumberOfChildBodyParts() > 0)
            h += "MIME-Version: 1.0\r\nContent-Type: " + type + "; boundary=\"" + m_RootPart.m_sBoundary + "\"\r\n";
        else
            h += "MIME-Version: 1.0\r\nContent-Type: " + type + "\r\n";
    } else {
        h += "Content-Type: " + type + ";\r\n\tcharset=" + StripLineBreaks(cs) + "\r\n";
    }
    if (!m_ReplyTo.m_sEmailAddress.empty())
        h += "Reply-To: " + FormatAddress(m_ReplyTo, true, cs) + "\r\n";
    h += "Date: " + FormatMailDate(when) + "\r\n";
    switch (m_Priority) {
    case LOW: h += "X-Priority: 5\r\n"; break;
    case NORMAL: h += "X-Priority: 3\r\n"; break;
    case HIGH: h += "X-Priority: 1\r\n"; break;
    default: break;
    }
    for (const std::string& line : m_CustomHeaders)
        h += StripLineBreaks(line) + "\r\n";
    return h;
}

namespace {

bool SerialisePart(const CSMTPBodyPart& part, bool root, std::string& out, int& failed)
{
    std::string piece;
    if (!root) {
        if (!part.GetPartHeader(piece)) {
            failed = 513;
            return false;
        }
        out += piece;
    }
    if (!part.GetPartBody(piece)) {
        failed = 514;
        return false;
    }
    out += piece;
    for (int i = 0; i < part.GetNumberOfChildBodyParts(); ++i)
        if (!SerialisePart(*part.GetChild(i), false, out, failed))
            return false;
    if (part.GetNumberOfChildBodyParts() > 0) {
        if (!part.GetPartFooter(piece)) {
            failed = 515;
            return false;
        }
        out += piece;
    }
    return true;
}

} // namespace

bool SerialiseMessageData(const CSMTPMessage& message, std::string& out, int& failedStringId)
{
    std::string data = message.GetHeader() + "\r\n";
    failedStringId = 0;
    if (message.m_RootPart.GetNumberOfChildBodyParts() > 0 || message.m_bMime) {
        if (!SerialisePart(message.m_RootPart, true, data, failedStringId))
            return false;
    } else {
        data += FoldLongLines(message.m_RootPart.GetText(), IsUtf8Charset(message.m_RootPart.m_sCharset));
    }
    // Stuffed here, on what goes on the wire, and only here: a part encoded in base64 or
    // quoted-printable must carry its own text, not a stuffed copy of it.
    out = StuffDots(data);
    return true;
}
