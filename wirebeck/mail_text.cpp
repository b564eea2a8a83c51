#include "wirebeck/mail_text.h"

namespace wb::mail {

namespace {
constexpr std::size_t kAddressLimit = 255;
const char* const kFold = "\r\n\t";

void trimTrailingBlanks(std::string& s)
{
    while (!s.empty() && static_cast<unsigned char>(s.back()) < '!')
        s.pop_back();
}
} // namespace

std::string foldHeader(const std::string& value, unsigned width)
{
    if (width == 0)
        return value;
    std::string out;
    out.reserve(value.size() + value.size() / 16);
    unsigned count = width;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' || c == '\n')
            c = ' ';
        const bool last = i + 1 == value.size();
        if (count >= 2) {
            out += c;
            --count;
        } else if (c == ',') {
            out += c;
            if (!last) {
                out += kFold;
                count = width;
            }
        } else if ((c == ' ' || c == '\t') && !last) {
            out += kFold;
            count = width;
        } else {
            out += c;
        }
    }
    return out;
}

std::string dotStuff(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.' && (i == 0 || text[i - 1] == '\n'))
            out += '.';
        out += text[i];
    }
    return out;
}

std::string senderAddress(const std::string& from)
{
    std::string text = from;
    if (!text.empty() && text.front() == '<')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '>')
        text.pop_back();
    std::string address;
    if (!text.empty() && text.front() == '\x07') {
        address = text.substr(1);
    } else {
        const auto open = text.find('<');
        if (open == std::string::npos) {
            address = text;
        } else {
            const auto close = text.find('>', open + 1);
            address = text.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                        : close - open - 1);
        }
    }
    if (address.size() > kAddressLimit)
        address.resize(kAddressLimit);
    return address;
}

std::vector<std::string> recipientAddresses(const std::string& list)
{
    std::vector<std::string> out;
    std::string current;
    bool closed = false;
    int depth = 0;
    auto flush = [&] {
        trimTrailingBlanks(current);
        if (!current.empty()) {
            if (current.size() > kAddressLimit)
                current.resize(kAddressLimit);
            out.push_back(current);
        }
        current.clear();
        closed = false;
    };
    for (const char c : list) {
        if (depth > 0) {
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            continue;
        }
        switch (c) {
        case '(':
            depth = 1;
            if (!current.empty())
                closed = true;
            break;
        case '<':
            current.clear();
            closed = false;
            break;
        case '>':
            closed = true;
            break;
        case ',':
            flush();
            break;
        default:
            if (closed)
                break;
            if (static_cast<unsigned char>(c) < '!' && current.empty())
                break;
            current += c;
        }
    }
    flush();
    return out;
}

std::string headerBlockEnd(const std::string& otherHeaders)
{
    std::string end = "\r\n";
    if (!otherHeaders.empty())
        end += otherHeaders + "\r\n";
    return end + "\r\n";
}

std::string DotStuffer::piece(const char* data, std::size_t length)
{
    std::string out;
    out.reserve(length + 8);
    for (std::size_t i = 0; i < length; ++i) {
        if (data[i] == '.' && m_lineStart)
            out += '.';
        out += data[i];
        m_lineStart = data[i] == '\n';
    }
    return out;
}

} // namespace wb::mail
