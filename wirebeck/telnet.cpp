/*
 * Implements a Telnet client on top of the TCP engine. TelnetEngine takes the engine's socket
 * callbacks and parses the received stream with a five-state machine: plain data, after IAC, after
 * a verb, inside a sub-option, and after IAC inside a sub-option. Plain runs and command sequences
 * become the Telnet component's Fire events. Parser state and the collected sub-option persist
 * between OnDataIn calls, so a sequence split across two reads is finished by the next read. The
 * Telnet Set methods pass their work through the engine's run to the send helpers, and a doubled
 * 255 cut by a blocked send leaves its second byte pending for the next send or ready-to-send.
 */
#include "wirebeck/telnet.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/tcp_engine.h"

#include <algorithm>

#include <string>
#include <sys/socket.h>

namespace wb {

namespace {
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                        SE = 240;
// Once this many bytes are collected, collect overwrites the last byte instead of growing the
// buffer.
constexpr std::size_t kSubOptionLimit = 255;   // collected bytes of one received sub-option
// Counts payload bytes after 255 doubling, so the framed message is at most 252 + 4 bytes.
constexpr std::size_t kSubOptionSendLimit = 252;   // encoded payload of one sent sub-option
constexpr int kSubOptionTooLong = 191;

// Doubles every 255 byte, as the protocol carries it inside data and sub-options.
std::string doubleIac(const char* data, std::size_t length)
{
    std::string out;
    // Reserves only the input length, so the string grows past it by one byte for each 255.
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        out += data[i];
        if (static_cast<unsigned char>(data[i]) == IAC)
            out += char(IAC);
    }
    return out;
}
} // namespace

class TelnetEngine final : public TcpEngine {
public:
    explicit TelnetEngine(Telnet* telnet) : TcpEngine(telnet), m_telnet(telnet) {}

    int Reset() override
    {
        const int ok = TcpEngine::Reset();
        // After the base reset, the remote port is 23 and the parser is back in Data state with
        // nothing pending.
        m_remotePort = 23;
        resetParser();
        m_pendingIac = false;
        return ok;
    }

    int OnConnected(int status) override
    {
        // A new connection must not inherit a half-parsed sequence or a pending IAC from the
        // previous connection.
        resetParser();
        m_pendingIac = false;
        auto code = static_cast<unsigned short>(status);
        // The description lives in this local string, so the char* handed to FireConnected is
        // valid only until the handler returns.
        std::string text = statusDescription(status);
        char* p = text.data();
        return m_telnet->FireConnected(code, p);
    }

    int OnDisconnected(int status) override
    {
        auto code = static_cast<unsigned short>(status);
        std::string text = statusDescription(status);
        char* p = text.data();
        return m_telnet->FireDisconnected(code, p);
    }

    int OnReadyToSend() override
    {
        // When the pending second 255 still cannot go out, the ready event is withheld and the
        // code waits for the next ready notice.
        if (m_pendingIac && sendPendingIac() != 0)
            return 0;
        return m_telnet->FireReadyToSend();
    }

    // The receive parser: plain runs go out as FireDataIn, command sequences as their events.
    int OnDataIn(char* data, std::uint16_t length, int) override
    {
        // Start of the current plain run; every command byte moves it past itself, so runs never
        // contain protocol bytes.
        std::size_t runStart = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            if (m_state == State::Data) {
                if (byte != IAC)
                    continue;
                // The run before the IAC is delivered first, so data and command events keep the
                // wire order; a nonzero handler result stops parsing at once.
                if (const int rc = deliverRun(data, runStart, i))
                    return rc;
                m_state = State::Command;
                // The IAC is skipped here; runStart passes it when the following byte is handled.
                continue;
            }
            int rc = 0;
            switch (m_state) {
            case State::Command:
                // IAC IAC in data yields a single 255 data byte as its own FireDataIn call.
                if (byte == IAC) {
                    m_state = State::Data;
                    char one[2] = {char(IAC), '\0'};
                    rc = fireData(one, 1);
                } else if (byte == SB) {
                    m_state = State::SubOption;
                    m_sub.clear();
                    m_subTruncated = false;
                } else if (byte >= WILL) {
                    m_verb = byte;
                    m_state = State::Option;
                } else {
                    // Any other byte, including a stray SE, is reported as a bare command.
                    m_state = State::Data;
                    unsigned short command = byte;
                    rc = m_telnet->FireCommand(command);
                }
                break;
            case State::Option: {
                m_state = State::Data;
                unsigned short option = byte;
                switch (m_verb) {
                case WILL: rc = m_telnet->FireWill(option); break;
                case WONT: rc = m_telnet->FireWont(option); break;
                case DO: rc = m_telnet->FireDo(option); break;
                // Only DONT can reach the default, because m_verb is set only from 251 to 254.
                default: rc = m_telnet->FireDont(option); break;
                }
                break;
            }
            case State::SubOption:
                if (byte == IAC)
                    m_state = State::SubOptionIac;
                else
                    rc = collect(byte);
                break;
            case State::SubOptionIac:
                if (byte == SE) {
                    m_state = State::Data;
                    std::string text;
                    // The swap empties m_sub for the next sub-option; the added terminator is not
                    // counted in len.
                    text.swap(m_sub);
                    auto len = static_cast<unsigned short>(text.size());
                    text.push_back('\0');
                    char* p = text.data();
                    rc = m_telnet->FireSubOption(p, len);
                } else {
                    // IAC IAC inside a sub-option is one 255 byte; any other byte after IAC
                    // is kept as it came.
                    m_state = State::SubOption;
                    // Example: IAC 7 inside a sub-option stores 255 then 7, while IAC IAC stores
                    // one 255.
                    if (byte != IAC)
                        rc = collect(IAC);
                    if (rc == 0)
                        rc = collect(byte);
                }
                break;
            case State::Data:
                break;
            }
            // Runs after every byte handled outside Data state, so the next plain run starts after
            // it.
            runStart = i + 1;
            // A nonzero handler result is returned unchanged, and the rest of this buffer is left
            // unparsed; the state set above persists.
            if (rc)
                return rc;
        }
        // Delivers the trailing run; when the buffer ends inside a command, nothing is delivered
        // and parsing resumes on the next read.
        if (m_state == State::Data)
            return deliverRun(data, runStart, length);
        return 0;
    }

    // Sends data with 255 bytes doubled; BytesSent counts the caller's bytes taken.
    int sendData(const char* data, std::size_t length)
    {
        // A failure before any wire byte is accepted leaves zero input bytes taken.
        m_bytesTaken = 0;
        if (m_pendingIac)
            if (const int rc = sendPendingIac())
                return rc;
        // Example: input "a" 255 "b" (3 bytes) becomes the 4 wire bytes "a" 255 255 "b".
        const std::string wire = doubleIac(data, length);
        std::size_t done = 0;
        while (done < wire.size()) {
            // Send takes a 16-bit length, so a doubled buffer longer than 65535 bytes goes out in
            // several pieces.
            const auto piece = static_cast<std::uint16_t>(std::min<std::size_t>(wire.size() - done, 65535));
            const int rc = Send(wire.data() + done, piece);
            // A full piece counts on success; on WSAEWOULDBLOCK, m_bytesSent is used as the wire
            // bytes Send accepted; on any other error the count is zero.
            const std::size_t taken = rc == 0 ? piece : (rc == WSAEWOULDBLOCK ? m_bytesSent : 0);
            done += taken;
            if (rc != 0) {
                // Converts accepted wire bytes back into input bytes, so the reported count refers
                // to the caller's buffer and not to the doubled form.
                m_bytesTaken = inputBytesIn(data, length, done);
                m_bytesSent = m_bytesTaken;
                return rc;
            }
        }
        m_bytesTaken = length;
        // On success, the bytes-sent figure is the caller's length, not the longer wire length.
        m_bytesSent = std::uint32_t(length);
        return 0;
    }

    int sendBytes(const std::string& bytes)
    {
        // Sends in one call, with the length cut to 16 bits.
        const int rc = Send(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
        return rc;
    }

    int sendOption(unsigned char verb, int option)
    {
        // Only the option's low byte is sent: 0x118 goes out as 0x18.
        return sendBytes(std::string {char(IAC), char(verb), char(option & 0xFF)});
    }

    int sendSubOption(const char* data, std::size_t length)
    {
        std::string payload;
        for (std::size_t i = 0; i < length; ++i) {
            const bool iac = static_cast<unsigned char>(data[i]) == IAC;
            // Stops before a byte would push the encoded payload past 252, so a 255 is never
            // split. Example: with 251 bytes stored, a 255 needs 253 and ends the loop.
            if (payload.size() + (iac ? 2 : 1) > kSubOptionSendLimit)
                break;
            payload += data[i];
            if (iac)
                payload += char(IAC);
        }
        return sendBytes(std::string {char(IAC), char(SB)} + payload + std::string {char(IAC), char(SE)});
    }

    int sendUrgent(const char* data, std::size_t length)
    {
        // Urgent data bypasses Send and goes straight to the socket, so the connection and socket
        // are checked here.
        if (!m_connected || socket() == kInvalidSocket)
            return WSAENOTCONN;
        // Called before every urgent send, ahead of the MSG_OOB send.
        SetOutOfBandInline();
        const int sent = ws().send(socket(), data, static_cast<int>(length), MSG_OOB);
        if (sent < 0)
            return ws().WSAGetLastError();
        // Records the count the socket call returned; no 255 doubling is applied to urgent data.
        m_bytesSent = std::uint32_t(sent);
        return 0;
    }

private:
    enum class State { Data, Command, Option, SubOption, SubOptionIac };

    void resetParser()
    {
        m_state = State::Data;
        m_sub.clear();
        m_subTruncated = false;
    }

    int deliverRun(char* data, std::size_t from, std::size_t to)
    {
        // An empty run produces no FireDataIn call.
        if (to <= from)
            return 0;
        // The byte after the run belongs to the piece (or is the buffer's spare byte): it
        // holds the terminator for the call and gets its value back afterwards.
        const char saved = data[to];
        // When to equals the read length, this writes the spare byte just past the received data.
        data[to] = '\0';
        const int rc = fireData(data + from, to - from);
        data[to] = saved;
        return rc;
    }

    int fireData(char* text, std::size_t length)
    {
        auto len = static_cast<unsigned short>(length);
        return m_telnet->FireDataIn(text, len);
    }

    int collect(unsigned char byte)
    {
        // Up to 255 bytes are appended; after that, each further byte replaces the last one, so
        // the final stored byte is the newest.
        if (m_sub.size() < kSubOptionLimit) {
            m_sub += char(byte);
            return 0;
        }
        m_sub.back() = char(byte);
        // FireError is raised only once per sub-option; m_subTruncated is cleared when the next
        // IAC SB starts.
        if (m_subTruncated)
            return 0;
        m_subTruncated = true;
        return FireError(kSubOptionTooLong, "SubOption string too long. Truncated.");
    }

    // The second byte of a doubled 255 that a full socket cut off goes first next time.
    int sendPendingIac()
    {
        const char iac = char(IAC);
        const int rc = Send(&iac, 1);
        // The flag stays set on failure, so the next sendData or ready notice retries the byte
        // before anything else.
        if (rc == 0)
            m_pendingIac = false;
        return rc;
    }

    // How many input bytes the first `wireBytes` bytes of the doubled form carry; a doubled
    // 255 cut in half counts as taken, its second byte is kept for the next send.
    std::size_t inputBytesIn(const char* data, std::size_t length, std::size_t wireBytes)
    {
        std::size_t wire = 0, i = 0;
        // Example: input "a" 255 "b" with wireBytes 2 reaches wire 3 at the 255, which sets the
        // pending flag and returns 2. With wireBytes 3, it returns 2 and sets no pending flag.
        for (; i < length && wire < wireBytes; ++i) {
            const bool iac = static_cast<unsigned char>(data[i]) == IAC;
            wire += iac ? 2 : 1;
            if (iac && wire == wireBytes + 1)
                m_pendingIac = true;
        }
        return i;
    }

    Telnet* m_telnet;
    State m_state = State::Data;
    unsigned char m_verb = 0;
    std::string m_sub;
    bool m_subTruncated = false;
    bool m_pendingIac = false;
    // The input bytes the last sendData consumed, including a 255 whose second copy is still
    // pending.
    std::size_t m_bytesTaken = 0;
};

} // namespace wb

using wb::TelnetEngine;

Telnet::Telnet() : m_engine(new TelnetEngine(this))
{
    // Events reach the component through the window procedure bound to the TCP message.
    attachEngine(m_engine, &channelWindowProc<wb::kTcpMessage>);
}

Telnet::~Telnet() = default;

// The default handlers ignore their event and return 0, which lets parsing continue; an override
// that returns nonzero makes OnDataIn stop at that byte.
int Telnet::FireCommand(unsigned short&) { return 0; }
int Telnet::FireConnected(unsigned short&, char*&) { return 0; }
int Telnet::FireDataIn(char*&, unsigned short&) { return 0; }
int Telnet::FireDisconnected(unsigned short&, char*&) { return 0; }
int Telnet::FireDo(unsigned short&) { return 0; }
int Telnet::FireDont(unsigned short&) { return 0; }
int Telnet::FireReadyToSend() { return 0; }
int Telnet::FireSubOption(char*&, unsigned short&) { return 0; }
int Telnet::FireWill(unsigned short&) { return 0; }
int Telnet::FireWont(unsigned short&) { return 0; }

int Telnet::SetCommand(int command)
{
    // Sends IAC followed by the command's low byte.
    return m_engine->run([&] { return m_engine->sendBytes(std::string {char(255), char(command & 0xFF)}); });
}
int Telnet::SetDataToSend(char* data, unsigned short length)
{
    // A null pointer is sent as zero bytes, so the given length is ignored.
    return m_engine->run([&] { return m_engine->sendData(data, data ? length : 0); });
}
// The verb values match the DO, DONT, WILL and WONT constants the parser uses.
int Telnet::SetDoOption(int option) { return m_engine->run([&] { return m_engine->sendOption(253, option); }); }
int Telnet::SetDontOption(int option) { return m_engine->run([&] { return m_engine->sendOption(254, option); }); }
int Telnet::SetWillOption(int option) { return m_engine->run([&] { return m_engine->sendOption(251, option); }); }
int Telnet::SetWontOption(int option) { return m_engine->run([&] { return m_engine->sendOption(252, option); }); }
int Telnet::SetDoSubOption(char* data, unsigned short length)
{
    // A null pointer still sends an empty IAC SB IAC SE frame.
    return m_engine->run([&] { return m_engine->sendSubOption(data, data ? length : 0); });
}
int Telnet::SetUrgentData(char* data, unsigned short length)
{
    return m_engine->run([&] { return m_engine->sendUrgent(data, data ? length : 0); });
}
