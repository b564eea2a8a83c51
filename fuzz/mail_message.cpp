// The mail plug-in's message builder from any subject, display name and body: what goes between
// DATA and the final dot keeps SMTP's limits (CR LF line ends, no line over 998 octets, encoded
// header words of at most 75 characters), and a text part sent in base64 or quoted-printable
// decodes, after the server has taken the stuffed dots away, to the text that was set.
#include "fuzz_support.h"

#include "plugins/postnotice/smtp_message.h"
#include "tests/plugins/mail_decoding.h"

#include <vector>

namespace {

std::vector<std::string> Split(const std::string& s, char separator)
{
    std::vector<std::string> parts(1);
    for (char c : s) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The text as the part must carry it: CR LF line ends.
std::string Normalised(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const std::uint8_t choice = in.Byte();
    const bool utf8 = choice & 1;
    const bool mime = choice & 2;
    const bool base64 = choice & 4;
    const bool quoted = choice & 8;
    std::vector<std::string> texts;
    {
        std::string current;
        for (char c : in.Rest()) {
            if (static_cast<unsigned char>(c) == 0xFF && texts.size() < 2) {
                texts.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        texts.push_back(current);
        texts.resize(3);
    }

    CSMTPMessage message;
    message.m_RootPart.m_sCharset = utf8 ? "UTF-8" : "iso-8859-1";
    message.m_bMime = mime;
    message.m_sSubject = texts[0];
    message.m_From = {texts[1], "alerts@example.com"};
    message.AddRecipient({texts[1], "ops@example.com"});
    message.AddTextBody(texts[2]);
    CSMTPBodyPart* textPart = mime ? message.m_RootPart.FindChildPart("text/plain") : &message.m_RootPart;
    if (mime && textPart) {
        textPart->m_bBase64 = base64;
        textPart->m_bQuotedPrintable = quoted;
    }

    std::string wire;
    int failed = 0;
    if (!SerialiseMessageData(message, wire, failed))
        tq_fuzz::Finding("a mail without attachments failed to build");

    for (size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == '\n' && (i == 0 || wire[i - 1] != '\r'))
            tq_fuzz::Finding("a bare LF on the wire");
        if (wire[i] == '\r' && (i + 1 == wire.size() || wire[i + 1] != '\n'))
            tq_fuzz::Finding("a bare CR on the wire");
    }
    for (const std::string& line : mail_test::Lines(wire))
        if (line.size() > 998)
            tq_fuzz::Finding("a line over SMTP's 998 octets");

    const size_t headerEnd = wire.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        tq_fuzz::Finding("no blank line ends the header");
    std::string header = wire.substr(0, headerEnd);
    for (char& c : header)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    for (const std::string& token : Split(header, ' '))
        if (token.rfind("=?", 0) == 0 && token.size() > 75)
            tq_fuzz::Finding("an encoded header word over 75 characters");

    // The text part of a MIME mail: its body lies between its own header and the closing boundary.
    if (mime && textPart && (base64 || quoted)) {
        const std::string received = mail_test::Unstuffed(wire);
        const std::string open = "\r\n--" + message.m_RootPart.m_sBoundary + "\r\n";
        const size_t partStart = received.find(open);
        const size_t bodyStart = partStart == std::string::npos ? partStart : received.find("\r\n\r\n", partStart + 2);
        const size_t bodyEnd = received.rfind("\r\n--" + message.m_RootPart.m_sBoundary + "--");
        if (bodyStart == std::string::npos || bodyEnd == std::string::npos || bodyEnd < bodyStart + 4)
            tq_fuzz::Finding("the text part cannot be found");
        const std::string body = received.substr(bodyStart + 4, bodyEnd - bodyStart - 4);
        const std::string decoded = base64 ? CBase64Coder::Decode(body) : mail_test::QpDecode(body);
        if (decoded != Normalised(texts[2]))
            tq_fuzz::Finding("the text part does not decode to its text");
    }
    return 0;
}
