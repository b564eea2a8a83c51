#include "marketdata/tolvane_ip_port.h"

#include "util/debug_log.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/rank_reply_parser.h"
#include "marketdata/tolvane_login_port.h"

TolvaneIpPort::TolvaneIpPort() : m_lastInputTick(RankServiceTick()), m_stream(*this)
{
}

int TolvaneIpPort::FireConnected(unsigned short& status, char*& description)
{
    m_stream.Reset();
    m_pendingOutput.Clear();
    if (m_owner)
        m_owner->OnDataConnected(status);
    return 0;
}

int TolvaneIpPort::FireDisconnected(unsigned short& status, char*& description)
{
    m_pendingOutput.Clear();
    if (m_owner)
        m_owner->OnDataDisconnected();
    return 0;
}

int TolvaneIpPort::FireError(unsigned short& code, char*& description)
{
    return 0;
}

int TolvaneIpPort::FireReadyToSend()
{
    flushPendingOutput();
    return 0;
}

int TolvaneIpPort::SendDataFrame(const char* tag, const std::string& payload)
{
    std::string frame = BuildDataServiceFrame(tag, GetLocalPort(), m_localHostText, GetRemotePort(),
                                              GetRemoteHost() ? GetRemoteHost() : "", payload);
    frame += '\r';
    if (frame.size() > 0xFFFF)
        return 10040;   // message too long: never cut a request short
    // A frame cut short, or overtaken by a later one, would corrupt the stream.
    return m_pendingOutput.Send(frame.data(), frame.size(), [this](const char* data, std::size_t n) {
        return SetDataToSend(const_cast<char*>(data), static_cast<unsigned short>(n));
    }, [this] { return GetBytesSent(); });
}

int TolvaneIpPort::flushPendingOutput()
{
    return m_pendingOutput.Flush([this](const char* data, std::size_t n) {
        return SetDataToSend(const_cast<char*>(data), static_cast<unsigned short>(n));
    }, [this] { return GetBytesSent(); });
}

void TolvaneIpPort::SendLogout()
{
    SendDataFrame("LOU", {});
    m_logoutDue = 0;
}

int TolvaneIpPort::FireDataIn(char*& data, unsigned short& length, int& eol)
{
    m_lastInputTick = RankServiceTick();
    const CDataPortStream::FeedResult r = m_stream.Feed(data, length);
    if (r != CDataPortStream::FeedResult::Ok) {
        DebugLog("Data service: %s; closing the data connection\n",
                 r == CDataPortStream::FeedResult::Overflow ? "a reply exceeds the receive limit"
                                                            : "malformed reply");
        SetConnected(0);
    }
    return 0;
}

bool TolvaneIpPort::OnSeriesBlock(const std::uint8_t* payload, std::size_t length)
{
    if (!m_parser)
        return true;
    // A block that contradicts itself, or a series beyond what the cache may hold, means a peer
    // that cannot be trusted with the rest of the stream.
    const CRankReplyParser::Result r = m_parser->ParseSeriesBlock(payload, length);
    return r == CRankReplyParser::Result::Stored || r == CRankReplyParser::Result::Ignored;
}

bool TolvaneIpPort::OnGroupSectorText(const char* text)
{
    if (m_owner)
        return m_owner->ParseGroupSectorReply(text) != CRankReplyParser::Result::Overflow;
    return true;
}

bool TolvaneIpPort::OnKeepAlive()
{
    SendDataFrame("SAA", {});
    return true;
}

bool TolvaneIpPort::OnServerDataValid()
{
    if (m_owner)
        m_owner->m_serverDataValid = 1;
    return true;
}
