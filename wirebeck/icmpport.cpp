#include "wirebeck/icmpport.h"

#include "wirebeck/datagram_engine.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"

#include <cstring>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace wb {

std::uint16_t internetChecksum(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < length; i += 2) {
        std::uint16_t word;
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (i < length) {
        std::uint16_t last = 0;
        std::memcpy(&last, bytes + i, 1);
        sum += last;
    }
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum = (sum >> 16) + (sum & 0xFFFF);
    return static_cast<std::uint16_t>(~sum);
}

class IcmpEngine final : public DatagramEngine {
public:
    explicit IcmpEngine(ICMPPort* owner) : DatagramEngine(owner, kIcmpMessage), m_port(owner) {}

    int Reset() override
    {
        const int ok = DatagramEngine::Reset();
        m_type = m_subType = 0;
        m_timeToLive = 0;
        return ok && sizeForMessages(2048) ? 1 : 0;
    }

    int Activate() override
    {
        clearLastError();
        if (socket() != kInvalidSocket)
            return fail(104, "ICMPPort is already Active.");
        m_buffer.Empty();
        m_closePending = false;
        Socket s = ws().socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        if (s == kInvalidSocket) {
            const int rawError = ws().WSAGetLastError();
            // Without the raw-socket privilege the system's ping socket carries echo traffic.
            if (rawError != WSAEACCES || (s = ws().socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP)) == kInvalidSocket) {
                ws().WSASetLastError(rawError);
                return rawError;
            }
        }
        setSocket(s);
        applyBufferSizes();
        setIntOption(s, SOL_SOCKET, SO_DONTROUTE, m_dontRoute ? 1 : 0);
        if (m_timeToLive != 0)
            setIntOption(s, IPPROTO_IP, IP_TTL, m_timeToLive);
        setIntOption(s, SOL_SOCKET, SO_BROADCAST, 1);
        if (m_useConnection) {
            const sockaddr_in remote = makeAddress(m_remoteAddress, 0);
            if (ws().connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
                const int err = ws().WSAGetLastError();
                if (err != WSAEWOULDBLOCK)
                    return failActivation(err);
            }
        }
        return selectNotifications(FD_READ | FD_WRITE);
    }

    int OnDatagram(char* data, std::uint16_t length, std::uint32_t from, std::uint16_t) override
    {
        // A raw socket hands over the IPv4 header in front; its length is in the first byte, and
        // its other fields (type of service, options) vary: errors the system sends carry 0xC0.
        const std::uint16_t header = ipv4HeaderLength(data, length);
        data += header;
        length = static_cast<std::uint16_t>(length - header);
        if (length < 4) {
            FireError(119, "Message too short.");
            return 119;
        }
        std::uint16_t received;
        std::memcpy(&received, data + 2, 2);
        std::memset(data + 2, 0, 2);
        const std::uint16_t computed = internetChecksum(data, length);
        std::memcpy(data + 2, &received, 2);

        unsigned short type = static_cast<unsigned char>(data[0]);
        unsigned short code = static_cast<unsigned char>(data[1]);
        char* body = data + 4;
        unsigned short bodyLength = static_cast<unsigned short>(length - 4);
        unsigned short valid = received == computed ? 1 : 0;
        std::string source = from ? dottedAddress(from) : std::string();
        char* sourceText = source.data();
        return m_port->FireDataIn(type, code, body, bodyLength, valid, sourceText);
    }

    int OnReadyToSend() override { return m_port->FireReadyToSend(); }

    int Send(const char* data, std::uint16_t length)
    {
        clearLastError();
        if (socket() == kInvalidSocket)
            return fail(109, "ICMPPort must be Active for this operation.");
        if (length > maxMessageSize())
            return fail(118, "Message can't be longer than MaxMessageSize.");
        std::vector<char> message(std::size_t(length) + 4);
        message[0] = static_cast<char>(m_type);
        message[1] = static_cast<char>(m_subType);
        if (length)
            std::memcpy(message.data() + 4, data, length);
        const std::uint16_t sum = internetChecksum(message.data(), message.size());
        std::memcpy(message.data() + 2, &sum, 2);
        int rc;
        if (m_useConnection) {
            rc = ws().send(socket(), message.data(), int(message.size()), 0);
        }
        else {
            const sockaddr_in to = makeAddress(m_remoteAddress, 0);
            rc = ws().sendto(socket(), message.data(), int(message.size()), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        return rc < 0 ? ws().WSAGetLastError() : 0;
    }

    int SetLocalHost(const char* text) override
    {
        if (active())
            return fail(107, "Cannot change LocalHost when ICMPPort is Active.");
        return SocketEngine::SetLocalHost(text);
    }

    int SetMaxMessageSize(std::uint16_t size)
    {
        if (active())
            return fail(112, "Cannot change MaxPacketSize while ICMPPort is Active. ");
        return sizeForMessages(size) ? 0 : kOutOfMemory;
    }
    std::uint16_t maxMessageSize() const { return m_maxMessageSize; }

private:
    bool sizeForMessages(std::uint16_t size)
    {
        if (size > 0xFFFF - kIcmpHeader)
            size = 0xFFFF - kIcmpHeader;
        // A message arrives with its ICMP header and, on a raw socket, an IP header of up to
        // 60 bytes in front: the buffer holds both beside the largest message.
        const std::uint32_t room = std::uint32_t(size) + kIcmpHeader + kLargestIpHeader;
        if (!m_buffer.SetCapacity(static_cast<std::uint16_t>(room > 0xFFFF ? 0xFFFF : room)))
            return false;
        m_maxMessageSize = size;
        return true;
    }

public:
    int SetRemoteHost(const char* host)
    {
        if (m_useConnection && active())
            return fail(114, "Cannot change RemoteHost when UseConnection is set and ICMPPort is Active.");
        return storeRemoteHost(host);
    }

    std::uint16_t GetTimeToLive()
    {
        if (!active())
            return m_timeToLive;
        int ttl = 0;
        return getIntOption(socket(), IPPROTO_IP, IP_TTL, ttl) ? static_cast<std::uint16_t>(ttl) : 0;
    }

    int SetTimeToLive(std::uint16_t ttl)
    {
        m_timeToLive = ttl;
        if (!active() || ttl == 0)
            return 0;
        const int rc = setIntOption(socket(), IPPROTO_IP, IP_TTL, ttl);
        if (rc != 0)
            m_timeToLive = GetTimeToLive();
        return rc;
    }

    int GetUseConnection() const { return m_useConnection ? 1 : 0; }
    int SetUseConnection(int useConnection)
    {
        if (active())
            return fail(117, "Cannot change UseConnection option while ICMPPort is Active.");
        m_useConnection = useConnection != 0;
        return 0;
    }

    int m_type = 0;
    int m_subType = 0;

private:
    static constexpr std::uint16_t kIcmpHeader = 4;
    static constexpr std::uint16_t kLargestIpHeader = 60;

    // Bytes of IPv4 header in front of the ICMP message: none unless the first byte reads as
    // version 4 with a header length that fits in what arrived.
    static std::uint16_t ipv4HeaderLength(const char* data, std::uint16_t length)
    {
        if (length == 0)
            return 0;
        const unsigned char first = static_cast<unsigned char>(data[0]);
        const std::uint16_t header = static_cast<std::uint16_t>((first & 0x0F) * 4);
        if ((first >> 4) != 4 || header < 20 || header > length)
            return 0;
        return header;
    }

    ICMPPort* m_port;
    std::uint16_t m_timeToLive = 0;
    std::uint16_t m_maxMessageSize = 0;
};

} // namespace wb

ICMPPort::ICMPPort() : m_icmp(new wb::IcmpEngine(this))
{
    attachEngine(m_icmp, &channelWindowProc<wb::kIcmpMessage>);
}

ICMPPort::~ICMPPort() = default;

int ICMPPort::FireDataIn(unsigned short&, unsigned short&, char*&, unsigned short&, unsigned short&, char*&) { return 0; }
int ICMPPort::FireReadyToSend() { return 0; }

int ICMPPort::SetDataToSend(char* data, unsigned short length) { return m_icmp->run([&] { return m_icmp->Send(data, length); }); }
int ICMPPort::GetDontRoute() { return m_icmp->GetDontRoute(); }
int ICMPPort::SetDontRoute(int dontRoute) { return m_icmp->run([&] { return m_icmp->SetDontRoute(dontRoute); }); }
unsigned short ICMPPort::GetMaxMessageSize() { return m_icmp->maxMessageSize(); }
int ICMPPort::SetMaxMessageSize(unsigned short size) { return m_icmp->run([&] { return m_icmp->SetMaxMessageSize(size); }); }
int ICMPPort::GetMessageType() { return m_icmp->m_type; }
int ICMPPort::SetMessageType(int type) { m_icmp->m_type = type & 0xFF; return m_icmp->run([] { return 0; }); }
int ICMPPort::GetMessageSubType() { return m_icmp->m_subType; }
int ICMPPort::SetMessageSubType(int subType) { m_icmp->m_subType = subType & 0xFF; return m_icmp->run([] { return 0; }); }
int ICMPPort::SetRemoteHost(char* host) { return m_icmp->run([&] { return m_icmp->SetRemoteHost(host); }); }
unsigned short ICMPPort::GetTimeToLive() { return m_icmp->GetTimeToLive(); }
int ICMPPort::SetTimeToLive(unsigned short ttl) { return m_icmp->run([&] { return m_icmp->SetTimeToLive(ttl); }); }
int ICMPPort::GetUseConnection() { return m_icmp->GetUseConnection(); }
int ICMPPort::SetUseConnection(int useConnection) { return m_icmp->run([&] { return m_icmp->SetUseConnection(useConnection); }); }
