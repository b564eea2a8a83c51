// The log-in reply, as the login connection reads it over attempt after attempt: pieces of any
// size, pauses (the reply going quiet), the server's close, and the client's own close after its
// time-out, each close followed by a new attempt on the same connection object, as the client's
// log-in does when it tries again. The one reader must never take back a decision once made,
// never accept without a data server, and never turn the client's own close into anything.
#include "fuzz_support.h"

#include "marketdata/tolvane_login_port.h"

#include <string>

namespace {

bool Decisive(LoginReplyKind k)
{
    return k == LoginReplyKind::Refused || k == LoginReplyKind::Accepted;
}

struct Attempt {
    std::string held;             // what this attempt's reply has brought
    LoginReplyKind decided = LoginReplyKind::Incomplete;   // the reader's first decision, while open
};

void CheckPort(const TolvaneLoginPort& port)
{
    const LoginReplyKind v = port.Verdict();
    if (port.m_replyFlag && port.m_refusedFlag)
        tq_fuzz::Finding("one attempt both accepted and refused");
    if (port.m_replyFlag != (v == LoginReplyKind::Accepted))
        tq_fuzz::Finding("the reply flag disagrees with the reader's verdict");
    if (port.m_refusedFlag != (v == LoginReplyKind::Refused))
        tq_fuzz::Finding("the refused flag disagrees with the reader's verdict");
    if (v == LoginReplyKind::Accepted && port.m_dataHost.empty())
        tq_fuzz::Finding("an acceptance with no data server known");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const std::string bytes = in.Rest();
    TolvaneLoginPort port;   // no owner: no data connection is made
    if (!bytes.empty() && (bytes[0] & 1))
        port.m_dataHost = "10.0.0.1";   // a data server known from an earlier log-in
    Attempt attempt;
    auto newAttempt = [&] {
        port.m_replyFlag = 0;
        port.m_refusedFlag = 0;
        port.StartNewReply();
        attempt = Attempt{};
    };
    // Each step: a control byte, then for a piece its bytes (up to 31).
    for (std::size_t i = bytes.empty() ? 0 : 1; i < bytes.size();) {
        const std::uint8_t op = static_cast<std::uint8_t>(bytes[i++]);
        switch (op >> 5) {
        case 0: case 1: case 2: case 3: {   // a piece of the reply
            const std::size_t n = std::min<std::size_t>(op & 31, bytes.size() - i);
            std::string piece = bytes.substr(i, n);
            i += n;
            if (piece.empty())
                break;
            char* text = piece.data();
            unsigned short length = static_cast<unsigned short>(piece.size());
            int eol = 0;
            port.FireDataIn(text, length, eol);
            attempt.held += std::string(piece.data(), length);
            // Once decided while open, more of the reply never changes the decision.
            const LoginReplyKind now = ReadLoginReply(attempt.held, LoginReplyEnd::Open, !port.m_dataHost.empty()).kind;
            if (Decisive(attempt.decided) && now != attempt.decided)
                tq_fuzz::Finding("more of a reply changed a decision already made");
            if (attempt.decided == LoginReplyKind::Incomplete && Decisive(now))
                attempt.decided = now;
            break;
        }
        case 4: case 7:   // the reply goes quiet
            port.ReplyWentQuiet();
            break;
        case 5: {   // the server closes; the client tries again
            unsigned short status = 0;
            char* description = nullptr;
            port.FireDisconnected(status, description);
            CheckPort(port);
            newAttempt();
            break;
        }
        case 6: {   // the client's own close after its time-out: reads nothing
            const int reply = port.m_replyFlag, refused = port.m_refusedFlag;
            const LoginReplyKind verdict = port.Verdict();
            port.StartNewReply();
            unsigned short status = 0;
            char* description = nullptr;
            port.FireDisconnected(status, description);
            if (port.m_replyFlag != reply || port.m_refusedFlag != refused ||
                (verdict == LoginReplyKind::Incomplete && port.Verdict() != LoginReplyKind::Incomplete))
                tq_fuzz::Finding("the client's own close changed the attempt's outcome");
            newAttempt();
            break;
        }
        }
        CheckPort(port);
    }
    return 0;
}
