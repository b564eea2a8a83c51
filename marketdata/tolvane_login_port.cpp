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
    // Nothing more can come. A reply that got as far as its status is read as it stands (a
    // short acceptance keeps the earlier data server); one without a status was cut off, which
    // is a failed attempt, not a refusal.
    if (!m_replyApplied && !m_heldReply.empty()) {
        const LoginReplyKind kind = ClassifyLoginReply(m_heldReply);
        std::size_t commas = 0;
        for (std::size_t i = 0; i < m_heldReply.size() && commas < 3; ++i)
            commas += m_heldReply[i] == ',';
        const bool hasStatus = commas == 3 && m_heldReply.back() != ',';
        if (kind != LoginReplyKind::NotALoginReply && (kind != LoginReplyKind::Incomplete || hasStatus))
            applyHeldReply();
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

LoginReplyKind ClassifyLoginReply(std::string_view held)
{
    const std::size_t firstComma = held.find(',');
    const std::string_view tag = held.substr(0, firstComma);
    if (firstComma == std::string_view::npos ? !std::string_view("LRE").starts_with(tag) : tag != "LRE")
        return LoginReplyKind::NotALoginReply;
    // Field 4 is the status; fields 5-10 the account texts, the data server, one more and the
    // greeting; field 11, the group name, is the last.
    constexpr std::size_t kStatusField = 4, kLastField = 11;
    std::size_t commas = 0, status = std::string_view::npos;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i] != ',')
            continue;
        if (++commas == kStatusField - 1)
            status = i + 1;
    }
    if (status < held.size() && held[status] == '0')
        return LoginReplyKind::Refused;
    return commas >= kLastField - 1 ? LoginReplyKind::Complete : LoginReplyKind::Incomplete;
}

void TolvaneLoginPort::StartNewReply()
{
    m_heldReply.clear();
    m_replyApplied = false;
}

int TolvaneLoginPort::FireDataIn(char*& data, unsigned short& length, int& eol)
{
    // The reply has no terminator and may arrive in pieces of any size after any pause: it is
    // acted on once its fields say it is whole (ClassifyLoginReply).
    m_lastDataTick = RankServiceTick();
    if (m_heldReply.size() + length > kMaxHeldReply) {
        m_heldReply.clear();   // no reply is this long: nothing of it is used
        return 0;
    }
    m_heldReply.append(data, length);
    if (m_replyApplied) {
        readTrailingFields();
        return 0;
    }
    switch (ClassifyLoginReply(m_heldReply)) {
    case LoginReplyKind::NotALoginReply:
        m_heldReply.clear();   // ignored, as a whole one would be
        break;
    case LoginReplyKind::Incomplete:
        break;
    case LoginReplyKind::Refused:
    case LoginReplyKind::Complete:
        applyHeldReply();
        break;
    }
    return 0;
}

void TolvaneLoginPort::applyHeldReply()
{
    m_replyApplied = true;
    std::string text = m_heldReply;   // split in place by the reply's reader; the whole is kept for its tail
    ApplyLoginReply(text.data());
    if (m_owner)
        m_owner->OnLoginReply();
}

void TolvaneLoginPort::readTrailingFields()
{
    if (!m_replyFlag)
        return;
    std::string_view rest = m_heldReply;
    for (int skip = 0; skip < 9; ++skip) {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos)
            return;
        rest.remove_prefix(comma + 1);
    }
    const std::size_t comma = rest.find(',');
    m_greeting = std::string(rest.substr(0, comma));
    if (comma != std::string_view::npos) {
        const std::string_view group = rest.substr(comma + 1);
        m_groupName = std::string(group.substr(0, group.find(',')));
    }
}

namespace {

// Next comma-separated field of `cursor`, split in place; null past the end of the text.
char* nextField(char*& cursor)
{
    if (!cursor)
        return nullptr;
    char* field = cursor;
    char* comma = std::strchr(cursor, ',');
    if (comma) {
        *comma = '\0';
        cursor = comma + 1;
    } else {
        cursor = nullptr;
    }
    return field;
}

} // namespace

void TolvaneLoginPort::ApplyLoginReply(char* text)
{
    char* cursor = text;
    const char* tag = nextField(cursor);
    if (!tag || std::strcmp(tag, "LRE") != 0)
        return;
    nextField(cursor);   // the two address fields
    nextField(cursor);
    const char* status = nextField(cursor);
    if (!status || status[0] == '0') {
        m_refusedFlag = 1;
        return;
    }
    if (const char* f = nextField(cursor))
        m_accountUser = f;
    if (const char* f = nextField(cursor))
        m_accountPassword = f;
    if (const char* f = nextField(cursor))
        m_accountText3 = f;
    if (const char* server = nextField(cursor)) {
        if (const char* slash = std::strchr(server, '/')) {
            m_dataHost = slash + 1;
            m_dataPort = std::atoi(server);
        }
    }
    nextField(cursor);
    if (const char* f = nextField(cursor))
        m_greeting = f;
    if (const char* f = nextField(cursor))
        m_groupName = f;
    if (m_owner)
        m_owner->SetupDataPort();
    m_replyFlag = 1;
}
