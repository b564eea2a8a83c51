#pragma once
// What a mail reader does to the plug-in's output, for the message tests and the message fuzz
// target: quoted-printable decoding, the split into CR LF lines and the server's unstuffing.

#include <string>
#include <vector>

namespace mail_test {

// Undoes quoted-printable: soft breaks go, "=XX" becomes its byte.
inline std::string QpDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && s.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else if (s[i] == '=' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The lines between CR LF pairs; the text after the last one is the last line.
inline std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = s.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(s.substr(pos, end - pos));
    lines.push_back(s.substr(pos));
    return lines;
}

// What the receiving SMTP server passes on: one leading dot off every line.
inline std::string Unstuffed(const std::string& data)
{
    std::string out;
    for (const std::string& line : Lines(data))
        out += (line.rfind('.', 0) == 0 ? line.substr(1) : line) + "\r\n";
    out.resize(out.size() - 2);
    return out;
}

} // namespace mail_test
