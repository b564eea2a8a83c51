// CommandEngine: the command dialogue shared by the FTP, SMTP, POP and NNTP clients, on top of
// the capture engine: each command is echoed to the protocol trail (direction 0; passwords
// masked), sent as "VERB argument" CR LF, and its reply lines are echoed (direction 1) and
// judged. The control connection's connect and disconnect are reported on the trail
// (direction 2, "Connected." / "Disconnected.") or, with a non-zero status, through FireError
// with the client's connection code and "Failed to connect:" / "Disconnected:", two blanks and
// the status text. Also shared: the running action and the free command, opening a session
// (connect, greeting) and closing it (QUIT).
#pragma once

#include "wirebeck/capture_engine.h"
#include "wirebeck/wirebeck_global.h"

#include <cstddef>
#include <string>

namespace wb {

class WIREBECK_EXPORT CommandEngine : public CaptureEngine {
public:
    // What tells the clients apart in the shared dialogue.
    struct Profile {
        int connectionErrorCode;    // FireError code of a failed connect or disconnect
        int refusalCode;            // result of a refused command
        const char* serverName;     // the peer on the trail ("Connecting to <serverName>.")
        int commandAction;          // the action that sends the free command
        std::uint16_t defaultPort;  // the remote port after a reset
        std::size_t echoSize;       // the sent command as the trail shows it, terminator counted
    };

    CommandEngine(BrekCore* owner, const Profile& profile);

    // CaptureEngine's reset, with the client's default remote port.
    int Reset() override;

    // Runs one of the client's actions (0 interrupts a running wait); a raw code.
    virtual int Action(int action) = 0;
    // Stores the free command and runs its action.
    int RunCommand(const char* text);

    int currentAction = 0;   // the running action, 0 when idle
    std::string command;     // the free command

    // Raises the component's FirePITrail.
    virtual int PITrail(int direction, const std::string& text) = 0;

    // Multi-line replies are captured only by the clients that fetch messages.
    int OnHeader(const char*, const char*) override { return 0; }
    int OnEndHeaders() override { return 0; }
    int OnTransfer(std::uint64_t, char*, std::uint16_t) override { return 0; }
    int OnEndTransfer() override { return 0; }

    int OnConnected(int status) override;
    int OnDisconnected(int status) override;

    // The trail text of a command: "VERB argument", with the argument of a password command
    // shown as asterisks.
    std::string echoText(const std::string& verb, const std::string& argument) const;

    // Echoes and sends one command line and waits for the first reply line. An empty verb
    // sends nothing and only waits (a greeting). 304 for a line break in the argument.
    int sendCommandLine(const std::string& verb, const std::string& argument);
    // sendCommandLine, then the reply rule of FTP and SMTP: a multi-line reply
    // ("xyz-" ... "xyz ") and 1xx replies are read on; 2xx and 3xx succeed; anything else sets
    // the last-error text to the reply line and returns refusalCode. With abortCommand a 426
    // reply is read on as well.
    int commandReply(const std::string& verb, const std::string& argument, int refusalCode,
                     bool abortCommand = false);
    // Waits for the next reply line and echoes it.
    int nextReplyLine();
    // One command under the client's reply rule: by default commandReply with the client's
    // refusal code (POP and NNTP judge their replies by rules of their own).
    virtual int exchange(const std::string& verb, const std::string& argument);

    // What exchange returns for a command the server refused: the server answered, so the
    // dialogue is still in step.
    int refusalResult() const { return m_profile.refusalCode; }

    // The free command: sent under the client's reply rule. An empty one has nothing to send
    // and so nothing to wait for: it returns 0 at once (only the connect reads a reply
    // without a command, the greeting).
    int runFreeCommand();
    // Unless connected: connects and reads the server's greeting.
    int openSession();
    // QUIT (a refused one forces the disconnection) and close; always 0.
    int closeSession();

private:
    Profile m_profile;
};

// Raises a component's FirePITrail with copies of the direction and text it may change.
template <class Component>
int firePITrail(Component* component, int direction, const std::string& text)
{
    auto d = static_cast<unsigned short>(direction);
    std::string copy = text;
    char* p = copy.data();
    return component->FirePITrail(d, p);
}

} // namespace wb
