#include "marketdata/tolvane_login_port.h"

#include "util/debug_log.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/series_cache.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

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
    if (!m_ignoring && !m_reader.Empty() && !m_reader.Finished()) {
        m_reader.SetEnd(LoginReplyEnd::Closed);
        readReply(LoginReplyEnd::Closed);
    }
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

namespace {

using R = LoginReply;

constexpr unsigned Bit(std::size_t field) { return 1u << field; }

// The data server field, port "/" host. An empty host names no server (nothing could be
// reached there).
bool ReadDataServer(const std::string& field, std::string& host, int& port)
{
    const std::size_t slash = field.find('/');
    if (slash == std::string::npos || slash + 1 >= field.size())
        return false;
    host = field.substr(slash + 1);
    port = std::atoi(field.c_str());
    return true;
}

} // namespace

void LoginReplyReader::Reset()
{
    for (std::string& f : m_fields)
        f.clear();
    m_count = 0;
    m_end = LoginReplyEnd::Open;
    m_changed = 0;
}

void LoginReplyReader::Feed(std::string_view piece)
{
    if (piece.empty() || Finished())
        return;
    m_end = LoginReplyEnd::Open;   // more came after a pause: the last field may go on
    if (m_count == 0) {
        m_count = 1;
        m_changed |= Bit(0);
    }
    for (;;) {
        const std::size_t i = m_count - 1;
        const std::size_t comma = piece.find(',');
        std::string& field = m_fields[i];
        const std::string_view part = piece.substr(0, comma);
        if (!part.empty() && field.size() < kMaxFieldLength) {
            field.append(part.substr(0, kMaxFieldLength - field.size()));
            m_changed |= Bit(i);
        }
        if (comma == std::string_view::npos)
            return;
        m_changed |= Bit(i);   // it has ended
        ++m_count;
        if (Finished())
            return;   // the last field read has ended: the rest is neither looked at nor held
        m_changed |= Bit(m_count - 1);
        piece.remove_prefix(comma + 1);
    }
}

void LoginReplyReader::SetEnd(LoginReplyEnd end)
{
    if (m_count > 0 && !Finished())
        m_changed |= Bit(m_count - 1);   // the last field has ended, for now or for good
    m_end = end;
}

unsigned LoginReplyReader::TakeChanges()
{
    return std::exchange(m_changed, 0u);
}

LoginReply LoginReplyReader::Read(bool dataServerKnown) const
{
    LoginReply reply;
    if (Empty())
        return reply;   // Incomplete
    const std::string& tag = m_fields[R::kLoginTag];
    if (!Ended(R::kLoginTag) || (tag != "LRE" && !Final(R::kLoginTag))) {
        // A tag cut by a pause may still become "LRE".
        if (!std::string_view("LRE").starts_with(tag))
            reply.kind = LoginReplyKind::NotALoginReply;
        return reply;
    }
    if (tag != "LRE") {
        reply.kind = LoginReplyKind::NotALoginReply;
        return reply;
    }
    if (!Present(R::kLoginStatus)) {
        // A reply that stops before its status, once it is known to have stopped, is a refusal.
        if (m_end != LoginReplyEnd::Open)
            reply.kind = LoginReplyKind::Refused;
        return reply;
    }
    const std::string& status = m_fields[R::kLoginStatus];
    if (!status.empty() && status[0] == '0') {
        reply.kind = LoginReplyKind::Refused;
        return reply;
    }
    if (status.empty() && !Final(R::kLoginStatus))
        return reply;   // Incomplete: its first character may still come
    // An acceptance is acted on once its data server is known: when that field has ended, or the
    // reply has stopped without one. What comes after it amends the acceptance.
    if (m_end == LoginReplyEnd::Open && !Ended(R::kLoginDataServer))
        return reply;   // Incomplete
    if (Present(R::kLoginDataServer))
        reply.namesDataServer = ReadDataServer(m_fields[R::kLoginDataServer], reply.dataHost, reply.dataPort);
    if (reply.namesDataServer || dataServerKnown)
        reply.kind = LoginReplyKind::Accepted;
    else if (Final(R::kLoginDataServer))
        reply.kind = LoginReplyKind::Failed;   // nothing to connect to, and nothing more will come
    // else Incomplete: paused before its data server, which may still come
    return reply;
}

LoginReply ReadLoginReply(std::string_view held, LoginReplyEnd end, bool dataServerKnown)
{
    LoginReplyReader reader;
    reader.Feed(held);
    if (end != LoginReplyEnd::Open)
        reader.SetEnd(end);
    LoginReply reply = reader.Read(dataServerKnown);
    for (std::size_t i = 0; i < reader.FieldCount(); ++i)
        reply.fields.push_back(reader.Field(i));
    return reply;
}

void TolvaneLoginPort::StartNewReply()
{
    m_reader.Reset();
    m_replyApplied = false;
    m_ignoring = false;
    m_replyStartMatched = 0;
    m_verdict = LoginReplyKind::Incomplete;
}

namespace {
constexpr std::string_view kReplyStart = "LRE,";
}

bool TolvaneLoginPort::replyBeginsIn(std::string_view& piece)
{
    // A piece that begins with "LRE," begins a reply; its first bytes may come as pieces of their
    // own (a server writing a byte at a time), so a match begun at a piece's start goes on into
    // the next. A match that fails there may begin again at that piece's own start.
    for (;;) {
        const std::size_t matched = m_replyStartMatched;
        const std::size_t n = std::min(piece.size(), kReplyStart.size() - matched);
        m_replyStartMatched = 0;
        if (piece.substr(0, n) == kReplyStart.substr(matched, n)) {
            if (matched + n < kReplyStart.size()) {
                m_replyStartMatched = matched + n;
                return false;
            }
            piece.remove_prefix(n);
            return true;
        }
        if (matched == 0)
            return false;
    }
}

int TolvaneLoginPort::FireDataIn(char*& data, unsigned short& length, int& eol)
{
    // The reply may arrive in pieces of any size after any pause: the reader says when it can be
    // read, and keeps nothing once its last field has ended.
    m_lastDataTick = RankServiceTick();
    std::string_view piece(data, length);
    if (m_ignoring && replyBeginsIn(piece)) {
        // What went before was not a reply (it is dropped); a reply begins here.
        m_ignoring = false;
        m_reader.Reset();
        m_reader.Feed(kReplyStart);
    }
    if (!m_ignoring && !m_reader.Finished()) {
        m_reader.Feed(piece);
        readReply(LoginReplyEnd::Open);
        if (m_ignoring && replyBeginsIn(piece)) {
            // The bytes held before this piece made a text that is not a reply; the piece
            // itself begins one.
            m_ignoring = false;
            m_reader.Feed(kReplyStart);
            m_reader.Feed(piece);
            readReply(LoginReplyEnd::Open);
        }
    }
    if (m_owner && AwaitsQuiet())
        m_owner->OnLoginReplyPiece();
    return 0;
}

void TolvaneLoginPort::ReplyWentQuiet()
{
    if (m_ignoring) {
        // The text that was not a log-in reply is over; what comes next is a new reply.
        m_ignoring = false;
        m_replyStartMatched = 0;
        m_reader.Reset();
        return;
    }
    if (m_reader.Empty() || m_reader.Finished())
        return;
    m_reader.SetEnd(LoginReplyEnd::Quiet);
    readReply(LoginReplyEnd::Quiet);
}

bool TolvaneLoginPort::DataServerMayStillChange() const
{
    return !m_ignoring && !m_reader.Final(R::kLoginDataServer);
}

LoginReplyKind TolvaneLoginPort::VerdictAsItStands() const
{
    if (m_verdict != LoginReplyKind::Incomplete || m_ignoring)
        return m_verdict;
    LoginReplyReader ended = m_reader;
    ended.SetEnd(LoginReplyEnd::Closed);
    return ended.Read(!m_dataHost.empty()).kind;
}

bool TolvaneLoginPort::AwaitsQuiet() const
{
    if (m_ignoring)
        return true;
    if (m_reader.Empty() || m_reader.Finished() || !m_reader.Open())
        return false;
    return !m_replyApplied || m_verdict == LoginReplyKind::Accepted;
}

void TolvaneLoginPort::readReply(LoginReplyEnd end)
{
    if (m_replyApplied) {
        if (m_verdict == LoginReplyKind::Accepted)
            applyLateFields(m_reader.TakeChanges());
        return;
    }
    const LoginReply reply = m_reader.Read(!m_dataHost.empty());
    switch (reply.kind) {
    case LoginReplyKind::NotALoginReply:
        // Ignored, as a whole one would be. Without an end mark its rest is whatever comes
        // until it goes quiet.
        m_reader.Reset();
        m_ignoring = end == LoginReplyEnd::Open;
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
    StartNewReply();
    m_reader.Feed(text);
    m_reader.SetEnd(LoginReplyEnd::Closed);
    readReply(LoginReplyEnd::Closed);
}

void TolvaneLoginPort::apply(const LoginReply& reply)
{
    m_verdict = reply.kind;
    m_reader.TakeChanges();   // everything so far is applied here
    if (reply.kind == LoginReplyKind::Refused) {
        m_refusedFlag = 1;
    } else if (reply.kind == LoginReplyKind::Accepted) {
        applyTexts(~0u);
        if (reply.namesDataServer) {
            m_dataHost = reply.dataHost;
            m_dataPort = reply.dataPort;
        }
        if (m_owner)
            m_owner->SetupDataPort();
        m_replyFlag = 1;
    }
    if (m_owner)
        m_owner->OnLoginReply();
}

void TolvaneLoginPort::applyLateFields(unsigned changed)
{
    // Fields that arrive after the acceptance (a pause made it early) amend it: the texts as
    // they grow, the data server once its field has ended.
    if (!changed)
        return;
    const bool accountChanged = applyTexts(changed);
    // The data server field has just become final (a comma, or the close): a data connection
    // that failed while it could still change now fails for good, unless it moves.
    const bool settled = (changed & Bit(R::kLoginDataServer)) && m_reader.Final(R::kLoginDataServer);
    bool moved = false;
    if ((changed & Bit(R::kLoginDataServer)) && m_reader.Ended(R::kLoginDataServer)) {
        std::string host;
        int port = 0;
        if (ReadDataServer(m_reader.Field(R::kLoginDataServer), host, port) &&
            (host != m_dataHost || port != m_dataPort)) {
            m_dataHost = std::move(host);
            m_dataPort = port;
            moved = true;
        }
    }
    if (m_owner && (accountChanged || moved || settled))
        m_owner->OnLoginReplyAmended(moved);
}

bool TolvaneLoginPort::applyTexts(unsigned changed)
{
    const std::pair<std::size_t, std::string*> texts[] = {
        {R::kLoginAccountUser, &m_accountUser}, {R::kLoginAccountPassword, &m_accountPassword},
        {R::kLoginAccountText3, &m_accountText3}, {R::kLoginGreeting, &m_greeting},
        {R::kLoginGroupName, &m_groupName}};
    bool accountChanged = false;
    for (const auto& [field, member] : texts) {
        if ((changed & Bit(field)) && m_reader.Present(field) && *member != m_reader.Field(field)) {
            *member = m_reader.Field(field);
            accountChanged |= field <= R::kLoginAccountText3;
        }
    }
    return accountChanged;
}
