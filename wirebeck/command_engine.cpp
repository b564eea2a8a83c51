#include "wirebeck/command_engine.h"

#include "wirebeck/error_texts.h"

#include <algorithm>

namespace wb {

namespace {
constexpr std::size_t kEventTextLimit = 100;

bool isPasswordVerb(const std::string& verb)
{
    return verb == "PASS" || verb == "AUTHINFO PASS";
}
} // namespace

CommandEngine::CommandEngine(BrekCore* owner, const Profile& profile)
    : CaptureEngine(owner), m_profile(profile)
{
}

int CommandEngine::Reset()
{
    const int ok = CaptureEngine::Reset();
    m_remotePort = m_profile.defaultPort;
    return ok;
}

int CommandEngine::RunCommand(const char* text)
{
    command = text ? text : "";
    return Action(m_profile.commandAction);
}

int CommandEngine::OnConnected(int status)
{
    ProtocolEngine::OnConnected(status);
    if (status == 0)
        return PITrail(2, "Connected.");
    std::string text = "Failed to connect:  " + statusDescription(status);
    text.resize(std::min(text.size(), kEventTextLimit - 1));
    return FireError(m_profile.connectionErrorCode, text.c_str());
}

int CommandEngine::OnDisconnected(int status)
{
    ProtocolEngine::OnDisconnected(status);
    if (status == 0)
        return PITrail(2, "Disconnected.");
    std::string text = "Disconnected:  " + statusDescription(status);
    text.resize(std::min(text.size(), kEventTextLimit - 1));
    return FireError(m_profile.connectionErrorCode, text.c_str());
}

std::string CommandEngine::echoText(const std::string& verb, const std::string& argument) const
{
    std::string echo = verb;
    if (!argument.empty()) {
        echo += ' ';
        echo += isPasswordVerb(verb) ? std::string(argument.size(), '*') : argument;
    }
    // The trail shows what fits the client's echo; the line sent is whole.
    if (echo.size() >= m_profile.echoSize)
        echo.resize(m_profile.echoSize - 1);
    return echo;
}

int CommandEngine::sendCommandLine(const std::string& verb, const std::string& argument)
{
    if (hasLineBreak(argument) || hasLineBreak(verb))
        return fail(kLineBreakInArgument, kLineBreakInArgumentText);
    if (!verb.empty())
        PITrail(0, echoText(verb, argument));
    const int rc = SendCommandParts(verb, argument);
    if (rc == 0)
        PITrail(1, m_reply);
    return rc;
}

int CommandEngine::nextReplyLine()
{
    const int rc = SendCommandParts(std::string(), std::string());
    if (rc == 0)
        PITrail(1, m_reply);
    return rc;
}

int CommandEngine::commandReply(const std::string& verb, const std::string& argument,
                                int refusalCode, bool abortCommand)
{
    int rc = sendCommandLine(verb, argument);
    std::string multiLineCode;   // "xyz" while inside a "xyz-" ... "xyz " reply
    for (;;) {
        if (rc)
            return rc;
        const std::string& line = m_reply;
        if (!multiLineCode.empty()) {
            if (line.size() >= 4 && line.compare(0, 3, multiLineCode) == 0 && line[3] == ' ')
                multiLineCode.clear();
            else {
                rc = nextReplyLine();
                continue;
            }
        } else if (line.size() >= 4 && line[3] == '-') {
            multiLineCode = line.substr(0, 3);
            rc = nextReplyLine();
            continue;
        }
        const char first = line.empty() ? '\0' : line[0];
        if (first == '1' || first == ' ' || first == '\t'
            || (abortCommand && line.compare(0, 3, "426") == 0)) {
            rc = nextReplyLine();
            continue;
        }
        if (first == '2' || first == '3')
            return 0;
        setLastError(line);
        return refusalCode;
    }
}

int CommandEngine::exchange(const std::string& verb, const std::string& argument)
{
    return commandReply(verb, argument, m_profile.refusalCode);
}

int CommandEngine::runFreeCommand()
{
    if (command.empty())
        return 0;
    return exchange(command, "");
}

int CommandEngine::openSession()
{
    if (m_connected)
        return 0;
    PITrail(2, std::string("Connecting to ") + m_profile.serverName + ".");
    if (const int rc = ConnectAndWait())
        return rc;
    return exchange("", "");
}

int CommandEngine::closeSession()
{
    if (!m_connected)
        return 0;
    if (exchange("QUIT", "") != 0)
        PITrail(2, std::string("Forcing disconnection from ") + m_profile.serverName + ".");
    clearLastError();
    if (socket() != kInvalidSocket)
        Disconnect(0);
    return 0;
}

} // namespace wb
