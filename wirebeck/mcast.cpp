#include "wirebeck/mcast.h"

#include "wirebeck/datagram_engine.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"
#include "wirebeck/text_property.h"

#include <cstdio>
#include <netinet/in.h>
#include <string>

namespace wb {

class MCastEngine final : public DatagramEngine {
public:
    explicit MCastEngine(MCast* owner) : DatagramEngine(owner, kDatagramMessage), m_mcast(owner) {}

    int Reset() override
    {
        const int ok = DatagramEngine::Reset();
        m_timeToLive = 7;
        m_sendInterface = m_receiveInterface = m_group = 0;
        m_loopback = true;
        return ok;
    }

    int Activate() override
    {
        clearLastError();
        if (socket() != kInvalidSocket)
            return fail(104, "MCast is already Active.");
        m_buffer.Empty();
        m_closePending = false;
        const Socket s = ws().socket(AF_INET, SOCK_DGRAM, 0);
        if (s == kInvalidSocket)
            return ws().WSAGetLastError();
        setSocket(s);
        setIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
        const sockaddr_in local = makeAddress(m_localAddress, m_localPort);
        if (ws().bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            return failActivation(ws().WSAGetLastError());
        applyBufferSizes();
        setIntOption(s, SOL_SOCKET, SO_BROADCAST, 1);
        applySendInterface();
        if (m_group != 0)
            membership(IP_ADD_MEMBERSHIP, m_group);
        applyTimeToLive();
        applyLoopback();
        return selectNotifications(FD_READ | FD_WRITE);
    }

    int OnDatagram(char* data, std::uint16_t length, std::uint32_t from, std::uint16_t fromPort) override
    {
        unsigned short len = length, port = fromPort;
        std::string source = from ? dottedAddress(from) : std::string();
        char* sourceText = source.data();
        return m_mcast->FireDataIn(data, len, sourceText, port);
    }

    int OnReadyToSend() override { return m_mcast->FireReadyToSend(); }

    int Send(const char* data, std::uint16_t length)
    {
        clearLastError();
        if (socket() == kInvalidSocket)
            return fail(109, "MCast must be Active for this operation.");
        if (length == 0)
            return 0;
        const sockaddr_in to = makeAddress(m_remoteAddress, m_remotePort);
        if (ws().sendto(socket(), data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
            return ws().WSAGetLastError();
        return 0;
    }

    int SetLocalHost(const char* text) override
    {
        if (active())
            return fail(107, "Cannot change the LocalHost while MCast is Active.");
        return SocketEngine::SetLocalHost(text);
    }

    int SetLocalPort(std::uint16_t port)
    {
        if (active())
            return fail(106, "Cannot change the LocalPort while MCast is Active.");
        m_localPort = port;
        return 0;
    }

    int SetMaxPacketSize(std::uint16_t size)
    {
        if (active())
            return fail(112, "Cannot change MaxPacketSize while MCast is Active.");
        return m_buffer.SetCapacity(size) ? 0 : kOutOfMemory;
    }

    int SetRemoteHost(const char* host) { return storeRemoteHost(host); }
    int SetRemotePort(std::uint16_t port)
    {
        m_remotePort = port;
        return 0;
    }

    int SetLoopback(int loopback)
    {
        m_loopback = loopback != 0;
        const int rc = applyLoopback();
        if (rc != 0) {
            unsigned char actual = 0;
            socklen_t len = sizeof actual;
            if (ws().getsockopt(socket(), IPPROTO_IP, IP_MULTICAST_LOOP, &actual, &len) == 0)
                m_loopback = actual != 0;
        }
        return rc;
    }

    int SetTimeToLive(std::uint16_t ttl)
    {
        m_timeToLive = ttl;
        return applyTimeToLive();
    }

    int SetSendInterface(const char* address)
    {
        if (!address || !parseDottedAddress(address, m_sendInterface))
            m_sendInterface = 0;
        return applySendInterface();
    }

    int SetReceiveInterface(const char* address)
    {
        if (!address || !parseDottedAddress(address, m_receiveInterface))
            m_receiveInterface = 0;
        return 0;
    }

    int SetMulticastGroup(const char* text)
    {
        if (!text || !*text) {
            m_group = 0;
            return 0;
        }
        int sign = 0;
        if (*text == '+' || *text == '-') {
            sign = *text;
            ++text;
            if (!active())
                return fail(109,
                            "The control must be Active before any join/leave operations may be performed.");
        }
        std::uint32_t group = 0;
        if (!parseDottedAddress(text, group)) {
            m_group = 0;
            return 0;
        }
        if (!active()) {
            m_group = group;
            return 0;
        }
        const int rc = membership(sign == '-' ? IP_DROP_MEMBERSHIP : IP_ADD_MEMBERSHIP, group);
        // A signed join or leave is a one-off operation; a plain group stays stored.
        m_group = sign ? 0 : group;
        return rc;
    }

    char* groupText() { return m_groupText.Show(addressText(m_group)); }
    char* receiveInterfaceText() { return m_receiveInterfaceText.Show(addressText(m_receiveInterface)); }
    char* sendInterfaceText() { return m_sendInterfaceText.Show(addressText(m_sendInterface)); }
    bool loopback() const { return m_loopback; }
    std::uint16_t timeToLive() const { return m_timeToLive; }
    std::uint16_t maxPacketSize() const { return m_buffer.capacity(); }

private:
    static std::string addressText(std::uint32_t address) { return address == 0 ? std::string() : dottedAddress(address); }

    int membership(int option, std::uint32_t group)
    {
        ip_mreq request{};
        request.imr_multiaddr.s_addr = group;
        request.imr_interface.s_addr = m_receiveInterface;
        if (ws().setsockopt(socket(), IPPROTO_IP, option, &request, sizeof request) != 0)
            return ws().WSAGetLastError();
        return 0;
    }

    int applySendInterface()
    {
        if (socket() == kInvalidSocket)
            return 0;
        in_addr itf{};
        itf.s_addr = m_sendInterface;
        if (ws().setsockopt(socket(), IPPROTO_IP, IP_MULTICAST_IF, &itf, sizeof itf) != 0)
            return ws().WSAGetLastError();
        return 0;
    }

    int applyTimeToLive()
    {
        if (socket() == kInvalidSocket)
            return 0;
        // The whole value goes to the system, which refuses one it cannot carry; the value
        // the socket keeps is then the one reported, as ICMPPort reports its own.
        const int rc = setIntOption(socket(), IPPROTO_IP, IP_MULTICAST_TTL, m_timeToLive);
        if (rc != 0) {
            int actual = 0;
            if (getIntOption(socket(), IPPROTO_IP, IP_MULTICAST_TTL, actual))
                m_timeToLive = static_cast<std::uint16_t>(actual);
        }
        return rc;
    }

    int applyLoopback()
    {
        if (socket() == kInvalidSocket)
            return 0;
        const unsigned char loop = m_loopback ? 1 : 0;
        if (ws().setsockopt(socket(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
            return ws().WSAGetLastError();
        return 0;
    }

    MCast* m_mcast;
    std::uint16_t m_timeToLive = 7;
    std::uint32_t m_sendInterface = 0;
    std::uint32_t m_receiveInterface = 0;
    std::uint32_t m_group = 0;
    bool m_loopback = true;
    TextProperty<15> m_groupText, m_receiveInterfaceText, m_sendInterfaceText;
};

} // namespace wb

MCast::MCast() : m_mcast(new wb::MCastEngine(this))
{
    attachEngine(m_mcast, &channelWindowProc<wb::kDatagramMessage>);
}

MCast::~MCast() = default;

int MCast::FireDataIn(char*&, unsigned short&, char*&, unsigned short&) { return 0; }
int MCast::FireReadyToSend() { return 0; }

int MCast::SetDataToSend(char* data, unsigned short length) { return m_mcast->run([&] { return m_mcast->Send(data, length); }); }
unsigned short MCast::GetLocalPort() { return m_mcast->GetLocalPort(); }
int MCast::SetLocalPort(unsigned short port) { return m_mcast->run([&] { return m_mcast->SetLocalPort(port); }); }
int MCast::GetLoopback() { return m_mcast->loopback() ? 1 : 0; }
int MCast::SetLoopback(int loopback) { return m_mcast->run([&] { return m_mcast->SetLoopback(loopback); }); }
unsigned short MCast::GetMaxPacketSize() { return m_mcast->maxPacketSize(); }
int MCast::SetMaxPacketSize(unsigned short size) { return m_mcast->run([&] { return m_mcast->SetMaxPacketSize(size); }); }
char* MCast::GetMulticastGroup() { return m_mcast->groupText(); }
int MCast::SetMulticastGroup(char* group) { return m_mcast->run([&] { return m_mcast->SetMulticastGroup(group); }); }
char* MCast::GetReceiveInterface() { return m_mcast->receiveInterfaceText(); }
int MCast::SetReceiveInterface(char* address) { return m_mcast->run([&] { return m_mcast->SetReceiveInterface(address); }); }
char* MCast::GetSendInterface() { return m_mcast->sendInterfaceText(); }
int MCast::SetSendInterface(char* address) { return m_mcast->run([&] { return m_mcast->SetSendInterface(address); }); }
int MCast::SetRemoteHost(char* host) { return m_mcast->run([&] { return m_mcast->SetRemoteHost(host); }); }
unsigned short MCast::GetRemotePort() { return m_mcast->GetRemotePort(); }
int MCast::SetRemotePort(unsigned short port) { return m_mcast->run([&] { return m_mcast->SetRemotePort(port); }); }
unsigned short MCast::GetTimeToLive() { return m_mcast->timeToLive(); }
int MCast::SetTimeToLive(unsigned short ttl) { return m_mcast->run([&] { return m_mcast->SetTimeToLive(ttl); }); }
