// Text rules shared by the SMTP and NNTP clients: folding of header values, dot-stuffing of
// message texts, the sender address of "MAIL FROM" and the recipient list parser.
#pragma once

#include "wirebeck/wirebeck_global.h"

#include <string>
#include <vector>

namespace wb::mail {

// Folds a header value at width (0 = unchanged): CR and LF become blanks; once width - 1
// characters are out, the next comma is followed by a fold and the next blank or tab is
// replaced by one. A fold is CR LF TAB.
WIREBECK_EXPORT std::string foldHeader(const std::string& value, unsigned width);
// Doubles every '.' at the start of the text or right after a LF.
WIREBECK_EXPORT std::string dotStuff(const std::string& text);
// The address of a sender text ("Name <addr>", "<addr>", "addr"; a leading byte 7 keeps the
// rest verbatim), at most 255 characters.
WIREBECK_EXPORT std::string senderAddress(const std::string& from);
// The addresses of a recipient list: comma-separated entries, comments in parentheses,
// "Name <addr>" forms; each at most 255 characters.
WIREBECK_EXPORT std::vector<std::string> recipientAddresses(const std::string& list);

// Dot-stuffs a file's bytes piece by piece: a '.' that begins a line (the first byte of the
// file counts as one) is sent as "..".
class WIREBECK_EXPORT DotStuffer {
public:
    std::string piece(const char* data, std::size_t length);

private:
    bool m_lineStart = true;
};

} // namespace wb::mail
