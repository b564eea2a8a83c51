// TcpEngine: the asynchronous TCP connection under IPPort, the IPDaemon connections and the
// protocol clients. It connects without blocking, receives through the hidden window's socket
// notifications (message kTcpMessage), cuts data into lines with its DataBuffer when an EOL is
// set, honours flow control (AcceptData) and raises the owner's events through four virtual
// operations that derived engines override:
//
//   OnConnected(status)       -> FireConnected(status, "OK" or the status text)
//   OnDisconnected(status)    -> FireDisconnected(status, text)
//   OnDataIn(data, len, eol)  -> FireDataIn(text, length, EOL); data is terminated during it
//   OnReadyToSend()           -> FireReadyToSend()
//
// The plain engine's operations do nothing and return 0; IPPort's engine raises its events,
// the IPDaemon connections raise the daemon's, the protocol clients use their own.
// Every Set and action returns a raw code (0 or a library/Winsock code, with its own
// last-error text where it has one); the component passes it through ErrorHolder::finish.
// HandleEvent(wParam, lParam) is the engine's handler of kTcpMessage.
#pragma once

#include "wirebeck/data_buffer.h"
#include "wirebeck/socket_engine.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/wirebeck_global.h"

#include <cstdint>

namespace wb {

class WIREBECK_EXPORT TcpEngine : public SocketEngine {
public:
    enum class ReceiveMode { Read, Close, Drain };

    explicit TcpEngine(BrekCore* owner);
    ~TcpEngine() override;

    int Reset() override;

    virtual int OnConnected(int status);
    virtual int OnDisconnected(int status);
    virtual int OnDataIn(char* data, std::uint16_t length, int eol);
    virtual int OnReadyToSend();

    // Properties.
    int GetAcceptData() const { return m_acceptData ? 1 : 0; }
    int SetAcceptData(int accept);
    int GetBytesSent() const { return int(m_bytesSent); }
    int GetConnected() const { return m_connected ? 1 : 0; }
    int SetConnected(int connected);
    int SetDataToSend(const char* data, std::uint16_t length);
    int GetEOL(char*& text, std::uint16_t& length);
    int SetEOL(const char* data, std::uint16_t length);
    std::uint16_t GetInBufferSize() const { return m_inBufferSize; }
    int SetInBufferSize(std::uint16_t size);
    int GetKeepAlive() const { return m_keepAlive ? 1 : 0; }
    int SetKeepAlive(int keepAlive);
    int GetLinger() const { return m_linger ? 1 : 0; }
    int SetLinger(int linger);
    char* GetLocalHost() override;
    std::uint16_t GetLocalPort();
    int SetLocalPort(std::uint16_t port);
    std::uint16_t GetMaxLineLength() const { return m_buffer.capacity(); }
    int SetMaxLineLength(std::uint16_t length);
    std::uint16_t GetOutBufferSize() const { return m_outBufferSize; }
    int SetOutBufferSize(std::uint16_t size);
    char* GetRemoteHost();
    int SetRemoteHost(const char* host);
    std::uint16_t GetRemotePort() const { return m_remotePort; }
    int SetRemotePort(std::uint16_t port);
    long GetSocketHandle() const { return m_socket; }

    // Actions.
    int Connect();
    int Disconnect(int status);
    int Send(const char* data, std::uint16_t length);
    int ReceiveLoop(ReceiveMode mode);
    // Handler of the connection's socket notifications (message kTcpMessage).
    virtual int HandleEvent(std::uintptr_t wParam, std::intptr_t lParam);

    // Takes over an accepted socket: connected, notifications as message msg with FD_READ,
    // FD_WRITE and FD_CLOSE. Returns 0 or the Winsock error of the selection.
    int AttachSocket(Socket s, unsigned msg);
    // Applies the stored socket options to the open socket; returns the first failure's code.
    int ApplyInBufferSize();
    int ApplyOutBufferSize();
    int ApplyLinger();
    int ApplyKeepAlive();
    void SetOutOfBandInline();
    // Closes the socket without raising events.
    void CloseWithoutEvents();
    // Posts a read notification so held data is delivered on the next message turn.
    void PostReadNotification();

    std::uint32_t remoteAddress() const { return m_remoteAddress; }
    void setRemoteAddress(std::uint32_t addressNet) { m_remoteAddress = addressNet; }
    DataBuffer& buffer() { return m_buffer; }
    bool inReceive() const { return m_inReceive; }
    unsigned socketMessage() const { return m_message; }

protected:
    // Connection state back to idle values (socket -1, not connected, accept-data 1).
    void resetConnectionState();
    // Raises OnDataIn with the piece terminated for the duration of the call.
    int deliver(char* data, std::uint16_t length, int eol);

    unsigned m_message;
    std::uint16_t m_inBufferSize = 2048;
    std::uint16_t m_outBufferSize = 2048;
    Socket m_socket = kInvalidSocket;
    std::uint32_t m_remoteAddress = 0;
    std::uint16_t m_remotePort = 0;
    std::uint16_t m_localPort = 0;
    std::uint32_t m_bytesSent = 0;
    DataBuffer m_buffer;
    bool m_connected = false;
    bool m_acceptData = true;
    bool m_inReceive = false;
    bool m_linger = true;
    bool m_keepAlive = false;
    bool m_closePending = false;

private:
    char m_remoteHostText[16] = {};
};

} // namespace wb
