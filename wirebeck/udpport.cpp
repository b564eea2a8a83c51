/*
 * Implements the UDP component on the datagram engine. UdpEngine turns Activate into a bound
 * datagram socket with broadcast enabled, and connects it when UseConnection is set. Each received
 * datagram goes to FireDataIn with its source, and Send writes one datagram per call. The setters
 * for local and remote endpoints, packet size and UseConnection refuse changes while the socket is
 * active, as the UDPPort wrappers route them through the engine's run.
 */
#include "wirebeck/udpport.h"

#include "wirebeck/datagram_engine.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"

#include <netinet/in.h>
#include <string>

namespace wb {

class UdpEngine final : public DatagramEngine {
public:
    explicit UdpEngine(UDPPort* port) : DatagramEngine(port, kDatagramMessage), m_port(port) {}

    int Activate() override
    {
        // The last error is cleared first, so a failure below reports only its own cause.
        clearLastError();
        if (socket() != kInvalidSocket)
            return fail(104, "UDPPort is already Active.");
        // Any datagram left over from an earlier activation is dropped.
        m_buffer.Empty();
        m_closePending = false;
        // A port of 0 is refused only with UseConnection, because connect fixes the destination
        // for the whole activation.
        if (m_useConnection && m_remotePort == 0)
            return fail(116,
                        "RemotePort can't be zero when UseConnection is set. Please specify a valid service port number.");
        if (const int rc = openBound(SOCK_DGRAM, 0))
            return rc;
        applyBufferSizes();
        setIntOption(socket(), SOL_SOCKET, SO_DONTROUTE, m_dontRoute ? 1 : 0);
        setIntOption(socket(), SOL_SOCKET, SO_BROADCAST, 1);
        if (m_useConnection) {
            const sockaddr_in remote = makeAddress(m_remoteAddress, m_remotePort);
            if (ws().connect(socket(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
                const int err = ws().WSAGetLastError();
                // WSAEWOULDBLOCK from connect is tolerated; any other error makes the activation
                // fail.
                if (err != WSAEWOULDBLOCK)
                    return failActivation(err);
            }
        }
        // Read and write notifications drive OnDatagram and OnReadyToSend.
        return selectNotifications(FD_READ | FD_WRITE);
    }

    int OnDatagram(char* data, std::uint16_t length, std::uint32_t from, std::uint16_t fromPort) override
    {
        // Local copies are needed because FireDataIn takes its arguments by reference.
        unsigned short len = length, port = fromPort;
        // A zero source address is reported as an empty string; the text is valid only until the
        // handler returns.
        std::string source = from ? dottedAddress(from) : std::string();
        char* sourceText = source.data();
        return m_port->FireDataIn(data, len, sourceText, port);
    }

    int OnReadyToSend() override { return m_port->FireReadyToSend(); }

    int Send(const char* data, std::uint16_t length)
    {
        clearLastError();
        if (socket() == kInvalidSocket)
            return fail(109, "UDPPort must be Active for this operation.");
        // A zero-length request sends nothing and succeeds.
        if (length == 0)
            return 0;
        int rc;
        if (m_useConnection) {
            rc = ws().send(socket(), data, length, 0);
        }
        else {
            // The destination is rebuilt from the current RemoteHost and RemotePort on every send,
            // so changing them while active affects the next datagram.
            const sockaddr_in to = makeAddress(m_remoteAddress, m_remotePort);
            rc = ws().sendto(socket(), data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        // Success means the socket call did not fail; a partial count is not checked.
        return rc < 0 ? ws().WSAGetLastError() : 0;
    }

    int SetLocalHost(const char* text) override
    {
        if (active())
            return fail(107, "Cannot change LocalHost when UPPort is Active.");
        return SocketEngine::SetLocalHost(text);
    }

    int SetLocalPort(std::uint16_t port)
    {
        if (active())
            return fail(106, "You cannot change the LocalPort while UDPPort is Active.");
        m_localPort = port;
        return 0;
    }

    int SetMaxPacketSize(std::uint16_t size)
    {
        if (active())
            return fail(112, "Cannot change MaxPacketSize while UDPPort is Active.");
        // Returns 200 when the buffer does not accept the requested capacity.
        return m_buffer.SetCapacity(size) ? 0 : 200;
    }

    int SetRemoteHost(const char* host)
    {
        // Without UseConnection, the remote endpoint may change at any time, because each sendto
        // reads it anew.
        if (m_useConnection && active())
            return fail(114, "Cannot change RemoteHost when UseConnection is set and UPPort is Active.");
        return storeRemoteHost(host);
    }

    int SetRemotePort(std::uint16_t port)
    {
        if (m_useConnection && active())
            return fail(115, "Cannot change RemotePort when UseConnection is set and UPPort is Active.");
        m_remotePort = port;
        return 0;
    }

    int GetUseConnection() const { return m_useConnection ? 1 : 0; }
    int SetUseConnection(int useConnection)
    {
        if (active())
            return fail(117, "Cannot change UseConnection option while UDPPort is Active.");
        // Any nonzero value turns the option on.
        m_useConnection = useConnection != 0;
        return 0;
    }

    std::uint16_t maxPacketSize() const { return m_buffer.capacity(); }

private:
    UDPPort* m_port;
};

} // namespace wb

UDPPort::UDPPort() : m_udp(new wb::UdpEngine(this))
{
    attachEngine(m_udp, &channelWindowProc<wb::kDatagramMessage>);
}

UDPPort::~UDPPort() = default;

int UDPPort::FireDataIn(char*&, unsigned short&, char*&, unsigned short&) { return 0; }
int UDPPort::FireReadyToSend() { return 0; }

// Setters run through the engine's run; getters read engine state directly.
int UDPPort::SetDataToSend(char* data, unsigned short length) { return m_udp->run([&] { return m_udp->Send(data, length); }); }
int UDPPort::GetDontRoute() { return m_udp->GetDontRoute(); }
int UDPPort::SetDontRoute(int dontRoute) { return m_udp->run([&] { return m_udp->SetDontRoute(dontRoute); }); }
unsigned short UDPPort::GetLocalPort() { return m_udp->GetLocalPort(); }
int UDPPort::SetLocalPort(unsigned short port) { return m_udp->run([&] { return m_udp->SetLocalPort(port); }); }
unsigned short UDPPort::GetMaxPacketSize() { return m_udp->maxPacketSize(); }
int UDPPort::SetMaxPacketSize(unsigned short size) { return m_udp->run([&] { return m_udp->SetMaxPacketSize(size); }); }
int UDPPort::SetRemoteHost(char* host) { return m_udp->run([&] { return m_udp->SetRemoteHost(host); }); }
unsigned short UDPPort::GetRemotePort() { return m_udp->GetRemotePort(); }
int UDPPort::SetRemotePort(unsigned short port) { return m_udp->run([&] { return m_udp->SetRemotePort(port); }); }
int UDPPort::GetUseConnection() { return m_udp->GetUseConnection(); }
int UDPPort::SetUseConnection(int useConnection) { return m_udp->run([&] { return m_udp->SetUseConnection(useConnection); }); }
