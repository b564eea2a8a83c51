#include "marketdata/tolvane_login_port.h"

#include "util/debug_log.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/series_cache.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

std::string BuildDataServiceFrame(const char* tag, int localPort, const std::string& localHost,
                                  int remotePort, const std::string& remoteHost,
                                  const std::string& payload)
{
    std::string frame = tag;
    frame += ',' + std::to_string(localPort) + '/' + localHost;
    frame += ',' + std::to_string(remotePort) + '/' + remoteHost;
    if (!payload.empty())
        frame += ',' + payload;
    return frame;
}

int TolvaneLoginPort::FireConnected(unsigned short& status, char*& description)
{
    if (m_owner)
        m_owner->OnLoginConnected(status);
    return 0;
}

int TolvaneLoginPort::FireDisconnected(unsigned short& status, char*& description)
{
    // Nothing more can come. The client's own closes come after StartNewReply: they read nothing.
    if (!m_replyApplied && !m_heldReply.empty())
        readHeldReply(LoginReplyEnd::Closed);
    if (m_owner)
        m_owner->OnLoginConnectionClosed();
    return 0;
}

int TolvaneLoginPort::FireError(unsigned short& code, char*& description)
{
    return 0;
}

int TolvaneLoginPort::FireReadyToSend()
{
    return 0;
}

void TolvaneLoginPort::SendLoginFrame(const char* tag, const std::string& payload)
{
    std::string frame = BuildDataServiceFrame(tag, GetLocalPort(), GetLocalHost() ? GetLocalHost() : "",
                                              GetRemotePort(), GetRemoteHost() ? GetRemoteHost() : "",
                                              payload);
    if (frame.size() > 0xFFFF)
        frame.resize(0xFFFF);
    if (SetDataToSend(frame.data(), static_cast<unsigned short>(frame.size())) != 0) {
        const char* error = GetLastError();
        TraceMessage("%s\n", error ? error : "");
    }
}

void TolvaneLoginPort::SendLoginRequest(const std::string& user, const std::string& password)
{
    SendLoginFrame("LIN", user + ',' + password);
}

LoginReply ReadLoginReply(std::string_view held, LoginReplyEnd end, bool dataServerKnown)
{
    LoginReply reply;
    const bool more = end == LoginReplyEnd::Open || end == LoginReplyEnd::Quiet;
    for (std::size_t from = 0;;) {
        const std::size_t comma = held.find(',', from);
        reply.fields.emplace_back(held.substr(from, comma == std::string_view::npos ? held.npos : comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    const std::vector<std::string>& f = reply.fields;
    const bool tagWhole = f.size() > 1 || !more;
    if (tagWhole ? f[0] != "LRE" : !std::string_view("LRE").starts_with(f[0])) {
        reply.kind = LoginReplyKind::NotALoginReply;
        return reply;
    }
    // Field 4 is the status; fields 5-7 the account texts, 8 the data server, 10 the greeting
    // and 11, the last, the group name.
    constexpr std::size_t kStatus = 3, kAccountTexts = 7, kDataServer = 7, kGreetingEnded = 11;
    // The status has begun once its first character is in, or it has ended (empty).
    const bool hasStatus = f.size() > kStatus + 1 || (f.size() == kStatus + 1 && !f[kStatus].empty());
    if (!hasStatus) {
        if (more)
            return reply;   // Incomplete
        // A reply cut off before its status is a failed attempt; one handed over whole without
        // a status is a refusal.
        reply.kind = end == LoginReplyEnd::Closed ? LoginReplyKind::Failed : LoginReplyKind::Refused;
        return reply;
    }
    if (!f[kStatus].empty() && f[kStatus][0] == '0') {
        reply.kind = LoginReplyKind::Refused;
        return reply;
    }
    const bool whole = f.size() >= kGreetingEnded ||
                       (end == LoginReplyEnd::Quiet && f.size() == kAccountTexts) ||
                       end == LoginReplyEnd::Closed || end == LoginReplyEnd::Whole;
    if (!whole)
        return reply;   // Incomplete
    if (f.size() > kDataServer) {
        const std::string& server = f[kDataServer];
        // "port/host"; an empty host names no server (nothing could be reached there).
        if (const std::size_t slash = server.find('/'); slash != std::string::npos && slash + 1 < server.size()) {
            reply.namesDataServer = true;
            reply.dataHost = server.substr(slash + 1);
            reply.dataPort = std::atoi(server.c_str());
        }
    }
    reply.kind = reply.namesDataServer || dataServerKnown ? LoginReplyKind::Accepted : LoginReplyKind::Failed;
    return reply;
}

void TolvaneLoginPort::StartNewReply()
{
    m_heldReply.clear();
    m_replyApplied = false;
    m_verdict = LoginReplyKind::Incomplete;
}

int TolvaneLoginPort::FireDataIn(char*& data, unsigned short& length, int& eol)
{
    // The reply may arrive in pieces of any size after any pause: ReadLoginReply says when it
    // is whole.
    m_lastDataTick = RankServiceTick();
    if (m_heldReply.size() + length > kMaxHeldReply) {
        m_heldReply.clear();   // no reply is this long: nothing of it is used
        return 0;
    }
    m_heldReply.append(data, length);
    readHeldReply(LoginReplyEnd::Open);
    if (!m_replyApplied && m_owner)
        m_owner->OnLoginReplyPiece();
    return 0;
}

void TolvaneLoginPort::ReplyWentQuiet()
{
    if (!m_replyApplied && !m_heldReply.empty())
        readHeldReply(LoginReplyEnd::Quiet);
}

bool TolvaneLoginPort::AwaitsQuiet() const
{
    return !m_replyApplied && !m_heldReply.empty();
}

void TolvaneLoginPort::readHeldReply(LoginReplyEnd end)
{
    const LoginReply reply = ReadLoginReply(m_heldReply, end, !m_dataHost.empty());
    if (m_replyApplied) {
        // Later pieces only complete the tail of an acceptance: its greeting and group name.
        if (reply.kind == LoginReplyKind::Accepted && m_replyFlag) {
            if (const std::string* g = reply.greeting())
                m_greeting = *g;
            if (const std::string* g = reply.groupName())
                m_groupName = *g;
        }
        return;
    }
    switch (reply.kind) {
    case LoginReplyKind::NotALoginReply:
        m_heldReply.clear();   // ignored, as a whole one would be
        return;
    case LoginReplyKind::Incomplete:
        return;
    default:
        break;
    }
    m_replyApplied = true;
    apply(reply);
}

void TolvaneLoginPort::ApplyLoginReply(char* text)
{
    const LoginReply reply = ReadLoginReply(text, LoginReplyEnd::Whole, !m_dataHost.empty());
    if (reply.kind != LoginReplyKind::NotALoginReply && reply.kind != LoginReplyKind::Incomplete)
        apply(reply);
}

void TolvaneLoginPort::apply(const LoginReply& reply)
{
    m_verdict = reply.kind;
    if (reply.kind == LoginReplyKind::Refused) {
        m_refusedFlag = 1;
    } else if (reply.kind == LoginReplyKind::Accepted) {
        if (const std::string* f = reply.accountUser())
            m_accountUser = *f;
        if (const std::string* f = reply.accountPassword())
            m_accountPassword = *f;
        if (const std::string* f = reply.accountText3())
            m_accountText3 = *f;
        if (reply.namesDataServer) {
            m_dataHost = reply.dataHost;
            m_dataPort = reply.dataPort;
        }
        if (const std::string* f = reply.greeting())
            m_greeting = *f;
        if (const std::string* f = reply.groupName())
            m_groupName = *f;
        if (m_owner)
            m_owner->SetupDataPort();
        m_replyFlag = 1;
    }
    if (m_owner)
        m_owner->OnLoginReply();
}
