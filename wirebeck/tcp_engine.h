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

#include "wirebeck/channel_engine.h"
#include "wirebeck/wirebeck_global.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace wb {

class WIREBECK_EXPORT TcpEngine : public ChannelEngine {
public:
    explicit TcpEngine(BrekCore* owner);
    ~TcpEngine() override;

    int Reset() override;

    virtual int OnConnected(int status);
    virtual int OnDisconnected(int status);
    virtual int OnDataIn(char* data, std::uint16_t length, int eol);

    // Properties (with the buffer sizes, local and remote port and the socket handle of
    // ChannelEngine).
    int SetAcceptData(int accept);
    int GetBytesSent() const { return int(m_bytesSent); }
    int GetConnected() const { return m_connected ? 1 : 0; }
    int SetConnected(int connected);
    int SetDataToSend(const char* data, std::uint16_t length);
    int GetEOL(char*& text, std::uint16_t& length);
    int SetEOL(const char* data, std::uint16_t length);
    int GetKeepAlive() const { return m_keepAlive ? 1 : 0; }
    int SetKeepAlive(int keepAlive);
    int GetLinger() const { return m_linger ? 1 : 0; }
    int SetLinger(int linger);
    char* GetLocalHost() override;
    int SetLocalPort(std::uint16_t port);
    std::uint16_t GetMaxLineLength() const { return m_buffer.capacity(); }
    int SetMaxLineLength(std::uint16_t length);
    int SetRemoteHost(const char* host);
    int SetRemotePort(std::uint16_t port);

    // Actions.
    int Connect();
    int Disconnect(int status);
    int Send(const char* data, std::uint16_t length);
    int ReceiveLoop(ReceiveMode mode) override;
    void OnReceiveEnded() override;
    // The peer ended the connection (FD_CLOSE with its error): everything held is delivered,
    // then the close is reported with that status.
    int PeerClosed(int error);
    // Handler of the connection's socket notifications (message kTcpMessage).
    int HandleEvent(std::uintptr_t wParam, std::intptr_t lParam) override;

    // Takes over an accepted socket: connected, notifications as message msg with FD_READ,
    // FD_WRITE and FD_CLOSE. Returns 0 or the Winsock error of the selection.
    int AttachSocket(Socket s, unsigned msg);
    // Applies the stored socket options to the open socket; returns the first failure's code.
    int ApplyLinger();
    int ApplyKeepAlive();
    void SetOutOfBandInline();
    // Closes the socket without raising events.
    void CloseWithoutEvents();

    // How the piece being handed to OnDataIn stands to its line. A line longer than the line
    // buffer comes as pieces cut where the buffer was full (EOL 0), then its end; every client
    // asks here instead of guessing from a piece's length, which cannot tell a full-buffer
    // piece from the last bytes of a connection, nor an empty line from the end of a long one.
    enum class LinePiece {
        Starts,      // the piece begins a line
        Continues,   // more of a line whose earlier part came in full-buffer pieces
        EndsOnly,    // only the end of such a line (an empty piece): it adds no line of its own
    };
    LinePiece linePiece(std::uint16_t length) const
    {
        return !(m_pieceMarks & kPieceContinues) ? LinePiece::Starts
               : length > 0                      ? LinePiece::Continues
                                                 : LinePiece::EndsOnly;
    }
    // True when the piece just handed out was cut because the buffer was full: its line goes
    // on in the next piece.
    bool lineGoesOn() const { return (m_pieceMarks & kLineGoesOn) != 0; }

    std::uint32_t remoteAddress() const { return m_remoteAddress; }
    void setRemoteAddress(std::uint32_t addressNet) { m_remoteAddress = addressNet; }
    DataBuffer& buffer() { return m_buffer; }
    bool inReceive() const { return m_inReceive; }
    unsigned socketMessage() const { return m_message; }

protected:
    // Connection state back to idle values (socket -1, not connected, accept-data 1).
    void resetConnectionState();
    // Drops everything a connection received and did not hand out (line buffer, read-ahead
    // stage, a long line under way) with its close state: what one connection held must never
    // reach the next one, whichever way the first ended.
    void forgetReceivedData();
    // Raises OnDataIn with the piece terminated for the duration of the call; `cutByFullBuffer`
    // marks a piece of a line longer than the buffer (its line goes on).
    int deliver(char* data, std::uint16_t length, int eol, bool cutByFullBuffer = false);
    // Delivers the lines that lie whole in the stage straight from it, cut as the empty line
    // buffer would cut them; false when delivery must stop (AcceptData 0, the stage gone). This
    // one hands each line to OnDataIn; an engine whose event has one fixed target overrides it
    // as cutStagedLines(its own call), which spares every line a virtual call.
    virtual bool deliverStagedLines();
    // The cutting of deliverStagedLines, each line going to `takeLine(line, length)`, the line
    // NUL-terminated in place (EOL 1, a new line or the end of a long one as for OnDataIn).
    template <typename TakeLine>
    bool cutStagedLines(TakeLine&& takeLine);

    // The receive loop of a MaxLineLength of 0: no line fits, so whatever arrives is handed out
    // as it came, as pieces of a line that never ends (EOL 0), and the peer's close is seen.
    int ReceiveWithoutLineBuffer(ReceiveMode mode);

    std::uint32_t m_bytesSent = 0;
    // Raw data (no EOL set) goes out in the pieces the socket gave, up to 65535 bytes, instead
    // of line buffers of MaxLineLength: for bulk transfers (a download's body), where the piece
    // size is the cost of every event and every write. Set by an engine for its own data.
    bool m_largeRawPieces = false;
    bool m_connected = false;
    bool m_linger = true;
    bool m_keepAlive = false;
    // The peer's end of the stream has been read (FD_CLOSE without an error): every later
    // receive would return 0, so none is made.
    bool m_streamEnded = false;
    // The peer's close came while a delivery was under way (a handler that waits runs the event
    // loop): it is taken up, with its status, once that delivery has returned, so no line is
    // handed out inside a running event and every held line comes before the disconnect.
    bool m_peerCloseDeferred = false;
    int m_peerCloseStatus = 0;

private:
    void forgetLongLine() { m_pieceMarks = 0; }
    // Every piece, line or long line's piece, passes here on its way to the handler, whichever
    // path cut it: it continues a long line when the piece before it was cut by the full buffer.
    // (One shift moves "the last piece was cut" to "this piece continues".)
    void markPiece(bool cutByFullBuffer)
    {
        m_pieceMarks = std::uint8_t((m_pieceMarks >> 1) | (cutByFullBuffer ? kLineGoesOn : 0));
    }
    // The stage's unread bytes set by anything but a run of staged lines: a run under way stops.
    void setStage(int start, int end)
    {
        m_stageStart = start;
        m_stageEnd = end;
        noteDeliveryChange();
    }
    // How a run of staged lines under one set of cut settings ended: all lines that lie whole
    // in the stage cut, delivery to stop, or a handler changed what the run had read (perhaps
    // the settings): the next run reads it again.
    enum class StagedRun { Cut, Stop, SettingsChanged };
    template <typename TakeLine>
    StagedRun cutStagedRun(TakeLine& takeLine, const char*& window);
    // How a run goes on once something it relies on changed during a line's event; `start` is
    // where the run left the stage.
    StagedRun runAfterChange(int start) const
    {
        // The handler stopped delivery, closed, or consumed the stage itself.
        if (!acceptData() || socket() == kInvalidSocket || m_stageStart != start)
            return StagedRun::Stop;
        // Perhaps other cut settings: the lines after it are cut with those.
        return m_stageStart == m_stageEnd ? StagedRun::Cut : StagedRun::SettingsChanged;
    }

    static constexpr std::uint8_t kPieceContinues = 1;   // the piece in OnDataIn continues a long line
    static constexpr std::uint8_t kLineGoesOn = 2;       // the last piece was cut by the full buffer
    std::uint8_t m_pieceMarks = 0;

    // Bytes read from the socket and not yet moved into the line buffer. Reads take up to
    // kStageSize bytes at once, far more than a line buffer of MaxLineLength holds, so a fast
    // stream costs one receive call per stage rather than one per line buffer.
    static constexpr int kStageSize = 65536;
    // A bulk body (large raw pieces) reads four whole pieces at once: fewer receives, and
    // each piece is as large as a piece can be.
    static constexpr int kBulkStageSize = 4 * 65535;
    std::unique_ptr<char[]> m_stage;   // made on the first read
    int m_stageSize = 0;
    // The unread bytes are [m_stageStart, m_stageEnd): handing out a staged line moves only
    // the start.
    int m_stageStart = 0;
    int m_stageEnd = 0;
    int stageHeld() const { return m_stageEnd - m_stageStart; }
};

template <typename TakeLine>
bool TcpEngine::cutStagedLines(TakeLine&& takeLine)
{
    // The line buffer would take at most its capacity from the stage at a time and cut the
    // lines in it; a close asked for during those lines is seen before it takes more. The
    // same cuts and the same point of the close are kept here without copying: `window` is
    // where the buffer's present fill would end.
    const char* window = m_stage.get() + m_stageStart + std::min<int>(m_buffer.capacity(), stageHeld());
    while (stageHeld() > 0 && m_buffer.CutsAtSequence()) {
        // One run per set of cut settings: a handler may set another EOL or capacity inside
        // the event, and the lines after it are cut with those.
        const StagedRun run = cutStagedRun(takeLine, window);
        if (run != StagedRun::SettingsChanged)
            return run == StagedRun::Cut;
    }
    return true;
}

template <typename TakeLine>
TcpEngine::StagedRun TcpEngine::cutStagedRun(TakeLine& takeLine, const char*& window)
{
    // The line buffer's own cutter, its settings kept in locals for the run; the run goes on
    // while nothing it relies on changes (deliveryState).
    const std::uint32_t state = deliveryState();
    const DataBuffer::LineCutter cutter = m_buffer.lineCutter();
    char* const stage = m_stage.get();
    StagedRun run = StagedRun::Cut;
    cutter.cutLines(
        stage + m_stageStart, stage + m_stageEnd, window,
        // A close asked for during a fill's lines: the rest goes through the buffer, which sees it.
        [this] { return !m_closePending; },
        [this, stage, state, &takeLine, &run](char* line, char* terminator, char* next) {
            markPiece(false);
            m_stageStart = int(next - stage);
            // The terminator went with the line, so its first byte may become the line's NUL
            // for good: nothing reads it again.
            *terminator = '\0';
            takeLine(line, static_cast<std::uint16_t>(terminator - line));
            if (deliveryState() == state)
                return true;
            run = runAfterChange(int(next - stage));
            return false;
        });
    return run;
}

} // namespace wb
