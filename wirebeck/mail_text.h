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

// The end of a message's header block behind its last built-in header line: the other
// headers as they stand (when any) on lines of their own, then the one empty line.
WIREBECK_EXPORT std::string headerBlockEnd(const std::string& otherHeaders);

// Dot-stuffs a file's bytes piece by piece: a '.' that begins a line is sent as "..". The file
// may continue a line already sent: it starts at a line start only when that says so.
class WIREBECK_EXPORT DotStuffer {
public:
    explicit DotStuffer(bool atLineStart = true) : m_lineStart(atLineStart) {}
    std::string piece(const char* data, std::size_t length);

private:
    bool m_lineStart;
};

} // namespace wb::mail
