#include "wirebeck/protocol_engine.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace wb {

namespace {
constexpr std::size_t kReplyLimit = 1024;
constexpr int kTurnsBeforeDirectRead = 10000;
// Upper bound of the turns Interrupt() spends draining its own interrupt message.
constexpr int kInterruptDrainTurns = 1000;
} // namespace

bool hasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

ProtocolEngine::ProtocolEngine(BrekCore* owner) : TcpEngine(owner) {}

ProtocolEngine::~ProtocolEngine() = default;

int ProtocolEngine::Reset()
{
    m_holdAfterReply = true;
    m_reply.clear();
    m_waiting = false;
    m_closeDeferred = false;
    return TcpEngine::Reset();
}

bool ProtocolEngine::useLineMode()
{
    if (!m_buffer.SetEOL("\r\n", 2))
        return false;
    m_buffer.SetAnyByteMode(true);
    return true;
}

int ProtocolEngine::OnConnected(int status)
{
    m_status = status;
    if (status != 0) {
        Interrupt();
        // The wait ends through the interrupt, but the action fails with the connection's own
        // status: its text, not "Interrupted.", is the last error.
        clearLastError();
    }
    return 0;
}

int ProtocolEngine::OnDisconnected(int status)
{
    m_status = status;
    m_closeDeferred = false;   // this end makes a held-back close of the peer's superfluous
    // An over-long last line ends with the connection: its first piece is the reply.
    if (lineGoesOn())
        m_waiting = false;
    if (m_waiting)
        Interrupt();
    return 0;
}

void ProtocolEngine::storeReply(const char* data, std::size_t length)
{
    m_reply.assign(data, std::min(length, kReplyLimit));
}

int ProtocolEngine::OnDataIn(char* data, std::uint16_t length, int eol)
{
    // A line longer than the line buffer comes as full-buffer pieces without an EOL, then its
    // end. Its first piece is the reply and the rest goes with it, so the next line still
    // answers the next command.
    (void)eol;
    if (linePiece(length) != LinePiece::Starts) {
        if (lineGoesOn())
            return 0;
    } else {
        storeReply(data, length);
        if (lineGoesOn()) {
            FireError(kLineTooLong, kLineTooLongText);
            return 0;
        }
    }
    m_waiting = false;
    if (m_holdAfterReply)
        setAcceptDataFlag(false);
    return 0;
}

int ProtocolEngine::OnReadyToSend()
{
    return 0;
}

int ProtocolEngine::OnProgress(std::uint64_t)
{
    return 0;
}

int ProtocolEngine::Poll()
{
    return 0;
}

bool ProtocolEngine::PumpOne()
{
    // Waits sleep until an event arrives instead of spinning; the interrupt message and the
    // window's destruction still end them.
    const QPointer<HiddenWindow> w(window());
    const bool outer = std::exchange(m_turnAwaitsReply, m_waiting);
    const bool alive = HiddenWindow::pumpOne(w, true);
    if (w)   // else the component, and this engine with it, may be gone
        m_turnAwaitsReply = outer;
    return alive;
}

int ProtocolEngine::HandleEvent(std::uintptr_t wParam, std::intptr_t lParam)
{
    if (selectEvent(long(lParam)) == FD_CLOSE && ownsNotification(wParam)) {
        // What came before the close goes out first; when a line of it ends the running wait
        // (one line of a reply in several), the close waits for that wait to return as well.
        if (!closeMustWait()) {
            m_streamEnded = selectError(long(lParam)) == 0;
            ReceiveLoop(ReceiveMode::Drain);
        }
        if (ownsNotification(wParam) && closeMustWait()) {
            deferClose(lParam);
            return 0;
        }
        // This engine decides itself when a close waits (above); it is taken now.
        if (ownsNotification(wParam))
            PeerClosed(selectError(long(lParam)));
        return 0;
    }
    return TcpEngine::HandleEvent(wParam, lParam);
}

void ProtocolEngine::deferClose(std::intptr_t lParam)
{
    HiddenWindow* w = window();
    if (!w) {
        PeerClosed(selectError(long(lParam)));
        return;
    }
    m_closeDeferred = true;
    const Socket s = socket();
    // Queued behind the turn under way: a later turn, or the host's own loop once the action
    // has returned, handles it.
    QMetaObject::invokeMethod(
        w, [this, alive = std::weak_ptr<bool>(m_alive), s, lParam] {
            if (!alive.expired())
                replayClose(s, lParam);
        },
        Qt::QueuedConnection);
}

void ProtocolEngine::replayClose(Socket s, std::intptr_t lParam)
{
    // The action closed the connection meanwhile (and perhaps opened another on that socket
    // number): the held-back close belonged to the old one.
    if (!m_closeDeferred || socket() != s)
        return;
    if (closeMustWait()) {
        deferClose(lParam);
        return;
    }
    m_closeDeferred = false;
    HandleEvent(std::uintptr_t(s), lParam);
}

bool ProtocolEngine::ServePending()
{
    return HiddenWindow::pumpOne(QPointer<HiddenWindow>(window()), false);
}

int ProtocolEngine::Interrupt()
{
    HiddenWindow* w = window();
    if (!w)
        return 0;
    QPointer<HiddenWindow> guard(w);
    {
        // Our own scope takes one of the interrupts; the others end the waits still running.
        HiddenWindow::WaitScope scope(w);
        for (int i = 0; i < 5; ++i)
            w->postMessage(kInterruptMessage, 0, 0);
        for (int turns = 0; turns < kInterruptDrainTurns; ++turns)
            if (!HiddenWindow::pumpOne(guard, false))
                break;
    }
    setLastError("Interrupted.");
    return 0;
}

int ProtocolEngine::SendAll(const char* data, std::size_t length)
{
    std::uint64_t sent = 0;
    HiddenWindow::WaitScope scope(window());
    while (length > 0) {
        const auto piece = static_cast<std::uint16_t>(std::min<std::size_t>(length, 65535));
        const int rc = Send(data, piece);
        if (rc == 0) {
            sent += piece;
            data += piece;
            length -= piece;
            if (length > 0)
                if (const int p = OnProgress(sent))
                    return p;
            continue;
        }
        if (rc != WSAEWOULDBLOCK)
            return rc;
        const std::uint32_t taken = m_bytesSent;
        data += taken;
        length -= taken;
        sent += taken;
        if (!PumpOne())
            return kInterrupted;
        if (const int p = OnProgress(sent))
            return p;
    }
    return 0;
}

int ProtocolEngine::WaitReply()
{
    HiddenWindow::WaitScope scope(window());
    m_waiting = true;
    SetAcceptData(1);
    int turns = 0;
    for (;;) {
        if (!m_waiting)
            return 0;
        if (!m_connected)
            return kInterrupted;
        if (!PumpOne())
            return kInterrupted;
        if (++turns >= kTurnsBeforeDirectRead) {
            turns = 0;
            if (acceptData() && !m_inReceive) {
                m_inReceive = true;
                ReceiveLoop(ReceiveMode::Read);
                m_inReceive = false;
                OnReceiveEnded();
            }
        }
        if (!m_waiting)
            return 0;
        if (const int rc = Poll())
            return rc;
        if (!m_connected)
            return kInterrupted;
    }
}

int ProtocolEngine::SendCommand(const std::string& text)
{
    m_reply.clear();
    m_waiting = true;
    setAcceptDataFlag(false);
    if (const int rc = SendAll(text)) {
        m_waiting = false;
        SetAcceptData(1);
        return rc;
    }
    return WaitReply();
}

int ProtocolEngine::SendCommandParts(const std::string& verb, const std::string& argument,
                                     const std::string& tail)
{
    m_reply.clear();
    m_waiting = true;
    setAcceptDataFlag(false);
    if (!verb.empty()) {
        std::string line = verb;
        if (!argument.empty()) {
            line += ' ';
            line += argument;
        }
        line += tail;
        if (const int rc = SendAll(line)) {
            m_waiting = false;
            SetAcceptData(1);
            return rc;
        }
    }
    return WaitReply();
}

int ProtocolEngine::ConnectAndWait()
{
    if (m_connected)
        return 0;
    HiddenWindow::WaitScope scope(window());
    m_status = 0;
    m_closeDeferred = false;
    setAcceptDataFlag(false);
    if (const int rc = Connect()) {
        setAcceptDataFlag(true);
        return rc;
    }
    for (;;) {
        const bool alive = PumpOne();
        if (m_connected && m_status == 0) {
            SetAcceptData(1);
            return 0;
        }
        if (m_status != 0) {
            setAcceptDataFlag(true);
            return m_status;
        }
        if (!alive)
            return kInterrupted;
    }
}

int ProtocolEngine::WaitDisconnect()
{
    if (!m_connected)
        return 0;
    HiddenWindow::WaitScope scope(window());
    m_status = 0;
    for (;;) {
        if (!PumpOne())
            return kInterrupted;
        if (!m_connected || m_status != 0)
            return m_status;
    }
}

int ProtocolEngine::WaitOnly()
{
    HiddenWindow::WaitScope scope(window());
    m_byteTotal = 0;
    m_waiting = true;
    SetAcceptData(1);
    for (;;) {
        if (!m_waiting)
            return 0;
        // A connection that ended before the wait began sends nothing more.
        if (!m_connected)
            return kInterrupted;
        if (!PumpOne())
            return kInterrupted;
    }
}

} // namespace wb
