/*
 * Runs a remote command over the rexec and rsh protocols. RemoteExecEngine drives the command
 * connection through ProtocolEngine and owns an ErrorChannel that listens for the server's
 * connection carrying error output. Setting a command first closes any earlier connections. It
 * then listens on the first free port of the range, connects from the next free port, and sends
 * the channel port and three NUL-ended fields. On the command connection, the first byte received
 * is the server's status and everything after it goes to FireStdout. Error-channel data goes to
 * FireStderr, and its close produces one last empty FireStderr.
 */
#include "wirebeck/remote_exec.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/listen_channel.h"
#include "wirebeck/protocol_engine.h"
#include "wirebeck/socket_ops.h"

#include <netinet/in.h>
#include <string>

namespace wb {

namespace {
// Default inclusive range of local ports tried for both connections; SetReservedPortRange replaces
// it per component.
constexpr std::uint16_t kFirstReservedPort = 515;
constexpr std::uint16_t kLastReservedPort = 999;
} // namespace

// Declared ahead so ErrorChannel can keep a pointer back; the ErrorChannel methods that call into
// the engine are defined after the engine class.
class RemoteExecEngine;

// The error channel: accepts the server's connection for the command's error output.
class ErrorChannel final : public ListenChannel {
public:
    ErrorChannel(BrekCore* owner, RemoteExecEngine* engine) : ListenChannel(owner), m_engine(engine) {}
    int OnConnected(int status) override;
    int OnDataIn(char* data, std::uint16_t length, int eol) override;
    int OnDisconnected(int status) override;
    int FireError(int code, const char* text) override;

private:
    // Not owned: the channel is a member of this engine, so the engine lives at least as long as
    // the channel.
    RemoteExecEngine* m_engine;
};

class RemoteExecEngine final : public ProtocolEngine {
public:
    RemoteExecEngine(RemoteExecComponent* component, std::uint16_t defaultPort)
        : ProtocolEngine(component), m_component(component), m_channel(component, this),
          m_defaultPort(defaultPort)
    {
    }

    // Restores the remote port to the component's default (512 for Rexec, 0 for Rshell) and cuts
    // both output streams at LF.
    int Reset() override
    {
        const int ok = ProtocolEngine::Reset();
        m_remotePort = m_defaultPort;
        m_buffer.SetEOL("\n", 1);
        m_channel.Reset();
        m_channel.buffer().SetEOL("\n", 1);
        return ok;
    }

    // Rexec keeps the remote user and password here, Rshell the local and remote user;
    // errorMessage holds the server's reason after a non-zero status.
    std::string firstIdentity, secondIdentity, command, errorMessage;
    std::uint16_t firstPort = kFirstReservedPort, lastPort = kLastReservedPort;

    ErrorChannel& channel() { return m_channel; }

    // Closing first means a new command never reuses the sockets of the one before. A null or
    // empty text only clears the command, leaving everything closed.
    int setCommand(const char* text)
    {
        closeAll();
        if (!text || !*text) {
            command.clear();
            return 0;
        }
        command = text;
        // Cleared so the first byte of the next reply is taken as the status.
        m_statusSeen = false;
        errorMessage.clear();
        const int rc = start();
        if (rc != 0) {
            // The error's own text stays; the connections go.
            const std::string kept = hasLastError() ? GetLastError() : "";
            closeAll();
            if (!kept.empty())
                setLastError(kept);
        }
        return rc;
    }

    int OnConnected(int status) override
    {
        ProtocolEngine::OnConnected(status);
        // The base handling runs first, so the connect wait already sees the outcome when the
        // host's event runs.
        return fireStatus(&RemoteExecComponent::FireConnected, status);
    }

    int OnDisconnected(int status) override
    {
        ProtocolEngine::OnDisconnected(status);
        return fireStatus(&RemoteExecComponent::FireDisconnected, status);
    }

    // Raises a connection event with the status and its text.
    int fireStatus(int (RemoteExecComponent::*event)(unsigned short&, char*&), int status)
    {
        // The description lives in a local string, so the pointer handed to the host is only valid
        // during the event call.
        auto code = static_cast<unsigned short>(status);
        std::string text = statusDescription(status);
        char* p = text.data();
        return (m_component->*event)(code, p);
    }

    // The first byte after a command is the server's status; a non-zero status comes with
    // the server's reason, kept as the error message.
    int OnDataIn(char* data, std::uint16_t length, int eol) override
    {
        // m_statusSeen is reset only by setCommand, so exactly one byte per command is taken as
        // the status. Only the first piece feeds errorMessage; a reason split over several pieces
        // keeps just that first part. Example: a first piece of length 1 with eol 0 holds only the
        // status and ends up with length 0, so no event is raised.
        if (!m_statusSeen && length > 0) {
            m_statusSeen = true;
            const char status = data[0];
            ++data;
            --length;
            if (status != 0)
                errorMessage.assign(data, length);
        }
        // A first piece that was the status byte alone carries no output: an empty event would
        // tell the caller of output that never came.
        if (length == 0 && !eol)
            return 0;
        return raise(&RemoteExecComponent::FireStdout, data, length, eol);
    }

    int stderrIn(char* data, std::uint16_t length, int eol)
    {
        return raise(&RemoteExecComponent::FireStderr, data, length, eol);
    }

    int stderrClosed()
    {
        // Two bytes are needed because raise writes a terminator at data[length], which here is
        // empty[1].
        char empty[2] = {};
        return raise(&RemoteExecComponent::FireStderr, empty, 1, 1);
    }

    // The error channel must come from the server the command went to.
    bool channelPeerAllowed()
    {
        // Compares only the IPv4 address, not the port, with the address the command connection
        // went to. A failing getpeername counts as refused.
        sockaddr_in peer {};
        socklen_t len = sizeof peer;
        return ws().getpeername(static_cast<Socket>(m_channel.GetSocketHandle()),
                                reinterpret_cast<sockaddr*>(&peer), &len) == 0
               && peer.sin_addr.s_addr == m_remoteAddress;
    }

    int sendStdin(const char* text)
    {
        // A null or empty text sends nothing and returns 0. Otherwise one Send carries at most
        // 65535 bytes, the range of its length argument.
        if (!text || !*text)
            return 0;
        return Send(text, static_cast<std::uint16_t>(std::min<std::size_t>(std::strlen(text), 65535)));
    }

private:
    using Event = int (RemoteExecComponent::*)(char*&, unsigned short&, unsigned short&);

    // data must have at least length + 1 writable bytes. The length and flag are copies, so the
    // host's changes to them do not reach the caller.
    int raise(Event event, char* data, std::uint16_t length, int eol)
    {
        // The text is terminated for the call; the byte behind it gets its value back.
        const char saved = data[length];
        data[length] = '\0';
        unsigned short len = length;
        unsigned short flag = eol ? 1 : 0;
        const int rc = (m_component->*event)(data, len, flag);
        data[length] = saved;
        return rc;
    }

    void closeAll()
    {
        // Closing without events keeps the teardown from raising FireStderr or FireDisconnected
        // for a command that is being replaced.
        m_channel.StopListening();
        m_channel.CloseWithoutEvents();
        if (socket() != kInvalidSocket)
            CloseWithoutEvents();
        resetConnectionState();
    }

    int start()
    {
        // The error channel first, on the first free port of the range.
        int rc = WSAEADDRINUSE;
        std::uint16_t channelPort = 0;
        // Only WSAEADDRINUSE moves on to the next port; any other error stops the search and is
        // returned. If every port is busy, WSAEADDRINUSE itself is returned. The counter is 32-bit
        // so that lastPort 65535 cannot wrap and loop forever. Example: with range 515 to 517 and
        // 515 busy, Listen(516) succeeds and channelPort is 516.
        for (std::uint32_t port = firstPort; port <= lastPort && rc == WSAEADDRINUSE; ++port) {
            rc = m_channel.Listen(static_cast<std::uint16_t>(port));
            channelPort = static_cast<std::uint16_t>(port);
        }
        if (rc != 0)
            return rc;
        // Then the command connection from the next free port.
        rc = WSAEADDRINUSE;
        // Starts again at firstPort; ports that are already taken are passed over the same way, by
        // their WSAEADDRINUSE.
        for (std::uint32_t port = firstPort; port <= lastPort && rc == WSAEADDRINUSE; ++port) {
            m_localPort = static_cast<std::uint16_t>(port);
            rc = ConnectAndWait();
        }
        // Cleared so the reserved local port is used only for this connect.
        m_localPort = 0;
        if (rc != 0)
            return rc;
        // Built in a std::string because the fields hold NULs. Example: port 516, identities "u"
        // and "p", command "ls" gives "516\0u\0p\0ls\0", 11 bytes.
        std::string fields = std::to_string(channelPort);
        fields += '\0';
        for (const std::string* s : {&firstIdentity, &secondIdentity, &command}) {
            fields += *s;
            fields += '\0';
        }
        return SendAll(fields);
    }

    RemoteExecComponent* m_component;
    ErrorChannel m_channel;
    std::uint16_t m_defaultPort;
    bool m_statusSeen = false;
};

int ErrorChannel::OnConnected(int status)
{
    // A refused connection is closed without events, so the host sees no closing FireStderr for
    // it.
    if (status == 0 && !m_engine->channelPeerAllowed()) {
        CloseWithoutEvents();
        return FireError(WSAEACCES, "Error channel connection from a foreign address refused.");
    }
    return 0;
}
int ErrorChannel::OnDataIn(char* data, std::uint16_t length, int eol) { return m_engine->stderrIn(data, length, eol); }
int ErrorChannel::OnDisconnected(int) { return m_engine->stderrClosed(); }
int ErrorChannel::FireError(int code, const char* text) { return m_engine->FireError(code, text); }

} // namespace wb

using wb::RemoteExecEngine;

RemoteExecComponent::RemoteExecComponent(unsigned short defaultPort)
    : m_engine(new RemoteExecEngine(this, defaultPort))
{
    // Routes the hidden window's messages to windowProc.
    attachEngine(m_engine, &RemoteExecComponent::windowProc);
}

RemoteExecComponent::~RemoteExecComponent() = default;

// Ignores everything but the TCP message and hands each one to the command engine first, then to
// the error channel.
std::intptr_t RemoteExecComponent::windowProc(BrekCore* object, wb::HiddenWindow*, unsigned msg,
                                              std::uintptr_t wParam, std::intptr_t lParam)
{
    if (msg != wb::kTcpMessage)
        return 0;
    RemoteExecEngine* engine = static_cast<RemoteExecComponent*>(object)->m_engine;
    engine->HandleEvent(wParam, lParam);
    engine->channel().HandleEvent(wParam, lParam);
    return 0;
}

// Default events do nothing and return 0; hosts override them.
int RemoteExecComponent::FireConnected(unsigned short&, char*&) { return 0; }
int RemoteExecComponent::FireDisconnected(unsigned short&, char*&) { return 0; }
int RemoteExecComponent::FireStderr(char*&, unsigned short&, unsigned short&) { return 0; }
int RemoteExecComponent::FireStdout(char*&, unsigned short&, unsigned short&) { return 0; }

int RemoteExecComponent::GetBytesSent() { return m_engine->GetBytesSent(); }
// Points into the engine's string; it stays valid only until the command changes.
char* RemoteExecComponent::GetCommand() { return m_engine->command.data(); }
int RemoteExecComponent::SetCommand(char* command)
{
    // Returns only after the connect and the sending of the fields, or after the first step that
    // fails.
    return m_engine->run([&] { return m_engine->setCommand(command); });
}
int RemoteExecComponent::GetEOL(char*& text, unsigned short& length) { return m_engine->GetEOL(text, length); }
int RemoteExecComponent::SetEOL(char* data, unsigned short length)
{
    return m_engine->run([&] { return m_engine->SetEOL(data, length); });
}
int RemoteExecComponent::GetErrEOL(char*& text, unsigned short& length)
{
    return m_engine->channel().GetEOL(text, length);
}
int RemoteExecComponent::SetErrEOL(char* data, unsigned short length)
{
    return m_engine->run([&] { return m_engine->channel().SetEOL(data, length); });
}
char* RemoteExecComponent::GetErrorMessage() { return m_engine->errorMessage.data(); }
char* RemoteExecComponent::GetLocalHost() { return m_engine->GetLocalHost(); }
char* RemoteExecComponent::GetRemoteHost() { return m_engine->GetRemoteHost(); }
int RemoteExecComponent::SetRemoteHost(char* host) { return m_engine->run([&] { return m_engine->SetRemoteHost(host); }); }
unsigned short RemoteExecComponent::GetRemotePort() { return m_engine->GetRemotePort(); }
int RemoteExecComponent::SetRemotePort(unsigned short port)
{
    return m_engine->run([&] { return m_engine->SetRemotePort(port); });
}
long RemoteExecComponent::GetSocketHandle() { return m_engine->GetSocketHandle(); }
int RemoteExecComponent::SetStdin(char* text) { return m_engine->run([&] { return m_engine->sendStdin(text); }); }
int RemoteExecComponent::SetReservedPortRange(unsigned short first, unsigned short last)
{
    return m_engine->run([&] {
        // Example: (515, 515) is allowed and tries a single port; (0, x) and (600, 599) are
        // refused.
        if (first == 0 || last < first)
            return m_engine->fail(wb::WSAEINVAL, "The port range is empty.");
        m_engine->firstPort = first;
        m_engine->lastPort = last;
        return 0;
    });
}

// rexec defaults to port 512.
Rexec::Rexec() : RemoteExecComponent(512) {}
char* Rexec::GetRemoteUser() { return m_engine->firstIdentity.data(); }
int Rexec::SetRemoteUser(char* user) { m_engine->firstIdentity = user ? user : ""; return 0; }
char* Rexec::GetRemotePassword() { return m_engine->secondIdentity.data(); }
int Rexec::SetRemotePassword(char* password) { m_engine->secondIdentity = password ? password : ""; return 0; }

// rsh has no default, so the port stays 0 until the host sets one.
Rshell::Rshell() : RemoteExecComponent(0) {}
char* Rshell::GetLocalUser() { return m_engine->firstIdentity.data(); }
int Rshell::SetLocalUser(char* user) { m_engine->firstIdentity = user ? user : ""; return 0; }
char* Rshell::GetRemoteUser() { return m_engine->secondIdentity.data(); }
// A null user counts as empty. The local user is filled in only while it is empty, so a later
// SetLocalUser still overrides it.
int Rshell::SetRemoteUser(char* user)
{
    m_engine->secondIdentity = user ? user : "";
    if (m_engine->firstIdentity.empty())
        m_engine->firstIdentity = m_engine->secondIdentity;
    return 0;
}
