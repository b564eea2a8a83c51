// DatagramEngine: what the UDP, multicast and ICMP engines share: activation state (Active),
// flow control (AcceptData, with a read notification posted when it is set again), and the
// receive loop that delivers one datagram per turn through OnDatagram(); the socket, its
// buffer sizes and the in-receive guard come from ChannelEngine.
//
// Derived engines implement Activate() (socket creation and options) and OnDatagram() (their
// event), and give their own refusal texts.
#pragma once

#include "wirebeck/channel_engine.h"
#include "wirebeck/wirebeck_global.h"

#include <cstdint>

namespace wb {

class WIREBECK_EXPORT DatagramEngine : public ChannelEngine {
public:
    DatagramEngine(BrekCore* owner, unsigned message);
    ~DatagramEngine() override;

    int Reset() override;

    virtual int Activate() = 0;
    // One received datagram (terminated for the call); a non-zero result ends the loop.
    virtual int OnDatagram(char* data, std::uint16_t length, std::uint32_t fromAddress,
                           std::uint16_t fromPort) = 0;

    bool active() const { return socket() != kInvalidSocket; }
    int SetActive(int active) { return active ? Activate() : Deactivate(); }
    int Deactivate();
    int SetAcceptData(int accept);
    int GetDontRoute() const { return m_dontRoute ? 1 : 0; }
    int SetDontRoute(int dontRoute);
    // The socket's local address while active, else the LocalHost setting.
    char* GetLocalHost() override;
    // ChannelEngine's remote host text, clearing the last-error text first.
    char* GetRemoteHost();

    int ReceiveLoop(ReceiveMode mode) override;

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

    bool m_dontRoute = false;
    bool m_useConnection = false;
};

} // namespace wb
