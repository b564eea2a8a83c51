#include "marketdata/tolvane_login_port.h"

#include "app/util/debug_log.h"
#include "marketdata/rank_data_service.h"

#include <cstdlib>
#include <cstring>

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
    std::string text(data, length);   // the reply is split in place: work on a copy
    ApplyLoginReply(text.data());
    return 0;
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
