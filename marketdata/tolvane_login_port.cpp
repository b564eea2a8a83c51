#include "marketdata/tolvane_login_port.h"

#include "app/util/debug_log.h"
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
    m_connectFailed = status != 0;
    return 0;
}

int TolvaneLoginPort::FireDisconnected(unsigned short& status, char*& description)
{
    ApplyHeldReply();   // nothing more can come: what arrived is the reply
    m_closedByPeer = 1;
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

int TolvaneLoginPort::FireDataIn(char*& data, unsigned short& length, int& eol)
{
    // The reply has no terminator and may arrive in pieces: it is gathered until it is whole.
    // A refusal is whole once its status has come; an acceptance once the server has stopped
    // sending for a moment (ApplyHeldReply from the log-in wait) or has closed.
    m_heldReply.append(data, length);
    m_lastReplyTick = RankServiceTick();
    if (m_heldReply.size() > kMaxHeldReply) {
        m_heldReply.clear();   // no reply is this long: not a peer to log in with
        m_refusedFlag = 1;
        return 0;
    }
    const std::string_view held = m_heldReply;
    const std::string_view tag = held.substr(0, held.find(','));
    if (tag.size() >= 3 && tag != "LRE") {
        m_heldReply.clear();   // not a log-in reply: ignored, as a whole one would be
        return 0;
    }
    // The status is the fourth field.
    std::size_t commas = 0, status = std::string_view::npos;
    for (std::size_t i = 0; i < held.size() && status == std::string_view::npos; ++i)
        if (held[i] == ',' && ++commas == 3)
            status = i + 1;
    if (status < held.size() && held[status] == '0')
        ApplyHeldReply();
    return 0;
}

bool TolvaneLoginPort::ReplyQuiet(std::uint32_t quietMs) const
{
    return !m_heldReply.empty() && RankServiceTick() - m_lastReplyTick >= quietMs;
}

void TolvaneLoginPort::ApplyHeldReply()
{
    if (m_heldReply.empty())
        return;
    std::string text;
    text.swap(m_heldReply);   // split in place by the reply's reader
    ApplyLoginReply(text.data());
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
