// ProtocolEngine: blocking command/reply actions over the asynchronous TcpEngine, for the HTTP,
// FTP, SMTP, POP, NNTP and remote-execution clients.
//
// Each wait runs the owner thread's event loop (HiddenWindow::pumpOne), so the host's windows
// stay alive and the host may call any component from an event handler meanwhile. Interrupt()
// ends the innermost running wait with 301 "Interrupted."; a wait also ends with 301 when the
// hidden window goes away or the connection ends before the reply.
//
//   SendCommand(text)          - send a line, wait for one reply line (ReplyLine())
//   SendCommandParts(v, a, t)  - send "verb arg" + tail, wait; an empty verb only waits
//   ConnectAndWait()           - connect to the remote host and port; 0 or the status
//   WaitDisconnect()           - wait until the peer closes
//   SendAll(data, n)           - send everything, serving events while the socket is full
//
// With hold-after-reply set (the default) each reply line switches accept-data off, so the next
// line waits in the buffer until the next command asks for it.
//
// A wait's turn runs every event that is pending, and a server that answers and closes in one
// go has both the reply and the close pending at once. The close that comes in the turn whose
// reply ended the wait is handled on a later turn, once the wait has returned with the reply:
// the action takes (and echoes) the reply before the connection's end is seen.
#pragma once

#include "wirebeck/tcp_engine.h"
#include "wirebeck/wirebeck_global.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wb {

// Refused argument: a CR, LF or NUL in a text that goes onto the wire would end the command
// line early and let the rest pass as a command of its own.
inline constexpr int kLineBreakInArgument = 304;
inline constexpr const char* kLineBreakInArgumentText =
    "The text holds a line break (CR or LF), which cannot be sent in a command.";

// Reported (FireError) when a reply line is longer than the line buffer: the line is taken as
// one reply, cut to what the buffer held.
inline constexpr int kLineTooLong = 305;
inline constexpr const char* kLineTooLongText =
    "A reply line was longer than MaxLineLength; its end was dropped.";

// True when text holds CR or LF.
WIREBECK_EXPORT bool hasLineBreak(const std::string& text);

class WIREBECK_EXPORT ProtocolEngine : public TcpEngine {
public:
    explicit ProtocolEngine(BrekCore* owner);
    ~ProtocolEngine() override;

    int Reset() override;

    int OnConnected(int status) override;
    int OnDisconnected(int status) override;
    int OnDataIn(char* data, std::uint16_t length, int eol) override;
    int OnReadyToSend() override;
    int HandleEvent(std::uintptr_t wParam, std::intptr_t lParam) override;
    // Called while a long send proceeds with the bytes sent so far; non-zero ends the send.
    virtual int OnProgress(std::uint64_t sent);
    // Called on every turn of a reply wait; non-zero ends the wait with that code.
    virtual int Poll();

    bool PumpOne();
    // Serves the events already queued without waiting for more (used between the pieces of
    // a long send); false when an interrupt ended the running action.
    bool ServePending();
    int Interrupt();
    int SendAll(const char* data, std::size_t length);
    int SendAll(const std::string& text) { return SendAll(text.data(), text.size()); }
    int WaitReply();
    int SendCommand(const std::string& text);
    int SendCommandParts(const std::string& verb, const std::string& argument,
                         const std::string& tail = "\r\n");
    int ConnectAndWait();
    int WaitDisconnect();
    int WaitOnly();

    const char* ReplyLine() const { return m_reply.c_str(); }
    void setHoldAfterReply(bool hold) { m_holdAfterReply = hold; }
    int status() const { return m_status; }

    // Receive lines cut at CR, LF or CR LF.
    bool useLineMode();

protected:
    void storeReply(const char* data, std::size_t length);

    bool m_waiting = false;
    bool m_holdAfterReply = true;
    int m_status = 0;
    std::string m_reply;
    std::uint64_t m_byteTotal = 0;   // WaitOnly clears it; capture engines count into it

private:
    // The close is held back while the turn whose reply ended the wait is still running.
    bool closeMustWait() const { return m_turnAwaitsReply && !m_waiting; }
    void deferClose(std::intptr_t lParam);
    void replayClose(Socket s, std::intptr_t lParam);

    bool m_turnAwaitsReply = false;   // the running turn of PumpOne began while a reply was awaited
    bool m_closeDeferred = false;     // a close of the present connection waits to be handled
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);   // for the queued replay
};

} // namespace wb
