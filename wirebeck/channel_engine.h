// ChannelEngine: what the TCP and datagram engines share: the socket with its notification
// message, remote and local addresses and buffer sizes, the receive buffer, flow control
// (AcceptData), the in-receive guard with close-pending, and the read and write notifications
// (FD_READ runs one receive loop unless delivery is off or one runs already; FD_WRITE raises
// OnReadyToSend).
#pragma once

#include "wirebeck/data_buffer.h"
#include "wirebeck/socket_engine.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/wirebeck_global.h"

#include <cstdint>

namespace wb {

// What one socket may take from the network on one turn of its thread's event loop: enough
// that a busy stream pays the loop's dispatch once per several reads, little enough that a
// socket whose peer never runs dry cannot keep the other sockets of the thread (and its
// windows) waiting. A socket that stops here still has data, and its readiness, re-armed by
// its last read, brings it back on the next turn.
class ReadTurn {
public:
    // Counts a read of `bytes`; false once the turn has had its share.
    bool take(int bytes)
    {
        m_bytes += bytes;
        return ++m_reads < kMaxReads && m_bytes < kMaxBytes;
    }

private:
    static constexpr int kMaxReads = 256;          // many small datagrams
    static constexpr int kMaxBytes = 256 * 1024;   // four full reads of a stream's stage
    int m_reads = 0;
    int m_bytes = 0;
};

class WIREBECK_EXPORT ChannelEngine : public SocketEngine {
public:
    // Read: data is there; Close: the last data before a close; Drain: the peer closed (TCP).
    enum class ReceiveMode { Read, Close, Drain };

    ChannelEngine(BrekCore* owner, unsigned message);
    ~ChannelEngine() override;

    // Buffer sizes 2048, no socket, addresses and ports 0, the receive buffer at 2048 bytes
    // (0 when that fails), accepting data.
    int Reset() override;

    virtual int OnReadyToSend();
    virtual int ReceiveLoop(ReceiveMode mode) = 0;
    // Called once a receive loop run under the in-receive guard has returned and the guard is
    // clear: what arrived during its events and had to wait is taken up here.
    virtual void OnReceiveEnded() {}
    // Handler of the socket's notifications: read and write here, derived engines add theirs.
    virtual int HandleEvent(std::uintptr_t wParam, std::intptr_t lParam);

    int GetAcceptData() const { return m_acceptData ? 1 : 0; }
    std::uint16_t GetInBufferSize() const { return m_inBufferSize; }
    int SetInBufferSize(std::uint16_t size);
    std::uint16_t GetOutBufferSize() const { return m_outBufferSize; }
    int SetOutBufferSize(std::uint16_t size);
    // The bound port while a socket is open (0 when it cannot be read), else the stored one.
    std::uint16_t GetLocalPort() const;
    // Dotted remote address, the empty text when none.
    char* GetRemoteHost();
    std::uint16_t GetRemotePort() const { return m_remotePort; }
    long GetSocketHandle() const { return m_socket; }

    // Apply the stored buffer sizes to the open socket (0 without one).
    int ApplyInBufferSize();
    int ApplyOutBufferSize();
    // Stores the buffer sizes for a socket that already has the sizes `heldIn` and `heldOut`
    // (an accepted socket inherits its listening socket's; -1: not known) and applies only a
    // size that differs.
    void AdoptBufferSizes(std::uint16_t in, int heldIn, std::uint16_t out, int heldOut);
    // Posts a read notification so held data is delivered on the next message turn.
    void PostReadNotification();

protected:
    // Before a close: inside a receive loop the close is only marked pending; otherwise the
    // data still held is delivered. True when the socket is to be closed now (false also when
    // one of the events just raised closed it).
    bool prepareClose();
    // Whether a notification's socket (wParam) is this engine's open socket.
    bool ownsNotification(std::uintptr_t wParam) const
    {
        return m_socket != kInvalidSocket && Socket(wParam) == m_socket;
    }

    Socket socket() const { return m_socket; }
    void setSocket(Socket s)
    {
        m_socket = s;
        ++m_deliveryChanges;
    }
    // Whether received data is handed out (AcceptData).
    bool acceptData() const { return m_acceptData; }
    void setAcceptDataFlag(bool accept)
    {
        m_acceptData = accept;
        ++m_deliveryChanges;
    }
    // Changes whenever anything that lines handed out one after another rely on may have
    // changed: the socket, AcceptData, the receive buffer's cut settings, or (counted by the
    // engine that holds it) data held outside the buffer. A loop handing out lines compares
    // this one number after each event instead of each of those after each event.
    std::uint32_t deliveryState() const { return m_deliveryChanges + m_buffer.settingsVersion(); }
    void noteDeliveryChange() { ++m_deliveryChanges; }

    unsigned m_message;
    std::uint16_t m_inBufferSize = 2048;
    std::uint16_t m_outBufferSize = 2048;
    // The socket keeps the system's own (self-tuning) receive buffer until the caller sets a
    // size; m_inBufferSize still reports the designed default.
    bool m_systemInBuffer = false;
    std::uint32_t m_remoteAddress = 0;
    std::uint16_t m_remotePort = 0;
    std::uint16_t m_localPort = 0;
    DataBuffer m_buffer;
    bool m_inReceive = false;
    // A read notification came while a delivery was under way (a handler that waits runs the
    // event loop) and was not taken then: it is announced again when that delivery ends.
    bool m_readDuringReceive = false;
    bool m_closePending = false;

private:
    // Written only through setSocket and setAcceptDataFlag, which count the change.
    Socket m_socket = kInvalidSocket;
    bool m_acceptData = true;
    std::uint32_t m_deliveryChanges = 0;
    char m_remoteHostText[16] = {};
};

} // namespace wb
