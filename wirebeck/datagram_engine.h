// DatagramEngine: what the UDP, multicast and ICMP engines share: the socket and its buffer
// sizes, activation state (Active), flow control (AcceptData, with a read notification posted
// when it is set again), the in-receive guard with close-pending, and the receive loop that
// delivers one datagram per turn through OnDatagram().
//
// Derived engines implement Activate() (socket creation and options) and OnDatagram() (their
// event), and give their own refusal texts.
#pragma once

#include "wirebeck/data_buffer.h"
#include "wirebeck/socket_engine.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/wirebeck_global.h"

#include <cstdint>

namespace wb {

class WIREBECK_EXPORT DatagramEngine : public SocketEngine {
public:
    enum class ReceiveMode { Read, Close };

    DatagramEngine(BrekCore* owner, unsigned message);
    ~DatagramEngine() override;

    int Reset() override;

    virtual int Activate() = 0;
    // One received datagram (terminated for the call); a non-zero result ends the loop.
    virtual int OnDatagram(char* data, std::uint16_t length, std::uint32_t fromAddress,
                           std::uint16_t fromPort) = 0;
    virtual int OnReadyToSend();

    bool active() const { return m_socket != kInvalidSocket; }
    int SetActive(int active) { return active ? Activate() : Deactivate(); }
    int Deactivate();
    int GetAcceptData() const { return m_acceptData ? 1 : 0; }
    int SetAcceptData(int accept);
    std::uint16_t GetInBufferSize() const { return m_inBufferSize; }
    int SetInBufferSize(std::uint16_t size);
    std::uint16_t GetOutBufferSize() const { return m_outBufferSize; }
    int SetOutBufferSize(std::uint16_t size);
    int GetDontRoute() const { return m_dontRoute ? 1 : 0; }
    int SetDontRoute(int dontRoute);
    // The bound port while active (0 when it cannot be read), else the stored one.
    std::uint16_t GetLocalPort() const;
    // The socket's local address while active, else the LocalHost setting.
    char* GetLocalHost() override;
    // Dotted remote address, the empty text when none (clears the last-error text).
    char* GetRemoteHost();
    long GetSocketHandle() const { return m_socket; }
    std::uint16_t GetRemotePort() const { return m_remotePort; }

    // Handler of the socket's notifications.
    int HandleEvent(std::uintptr_t wParam, std::intptr_t lParam);
    int ReceiveLoop(ReceiveMode mode);

protected:
    // Stores the remote host: "" = none, "255.255.255.255" = broadcast, else resolved.
    int storeRemoteHost(const char* host);
    // Creates the socket (family Internet) and binds it to LocalHost/LocalPort.
    int openBound(int type, int protocol);
    // Closes the socket after a failed activation step; returns err.
    int failActivation(int err);
    int selectNotifications(long mask);
    void applyBufferSizes();
    void resetReceiveState();

    unsigned m_message;
    std::uint16_t m_inBufferSize = 2048;
    std::uint16_t m_outBufferSize = 2048;
    Socket m_socket = kInvalidSocket;
    std::uint32_t m_remoteAddress = 0;
    std::uint16_t m_remotePort = 0;
    std::uint16_t m_localPort = 0;
    DataBuffer m_buffer;
    bool m_acceptData = true;
    bool m_inReceive = false;
    bool m_closePending = false;
    bool m_dontRoute = false;
    bool m_useConnection = false;
    char m_remoteHostText[16] = {};
};

} // namespace wb
