#include "wirebeck/pop.h"

#include "wirebeck/command_engine.h"
#include "wirebeck/error_texts.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace wb {

namespace {
constexpr int kRefused = 171;
constexpr int kConnectionError = 172;
constexpr int kBusy = 174;

constexpr const char* kNumberOutOfRange = "A number in the server's reply is out of range.";

// The decimal number at pos (after blanks) into value; pos moves past it. No digits read as 0.
// False when the number is larger than limit: a count the server sends must not wrap.
bool readNumber(const std::string& s, std::size_t& pos, long limit, long& value)
{
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        const int digit = s[pos++] - '0';
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}
} // namespace

class PopEngine final : public CommandEngine {
public:
    explicit PopEngine(POP* pop)
        : CommandEngine(pop, {kConnectionError, kRefused, "mail server", 6, 110, 512}), m_pop(pop)
    {
    }

    int PITrail(int direction, const std::string& t) override
    {
        return firePITrail(m_pop, direction, t);
    }

    int OnHeader(const char* field, const char* value) override
    {
        std::string f = field, v = value;
        char* fp = f.data();
        char* vp = v.data();
        return m_pop->FireHeader(fp, vp);
    }
    int OnEndHeaders() override { return m_pop->FireStartTransfer(); }
    int OnTransfer(std::uint64_t total, char* text, std::uint16_t length) override
    {
        long count = static_cast<long>(total);
        unsigned short len = length;
        return m_pop->FireTransfer(count, text, len);
    }
    int OnEndTransfer() override { return m_pop->FireEndTransfer(); }

    std::string user, password;
    std::uint16_t messageNumber = 0, maxLines = 0, messageCount = 0, sizedMessage = 0;
    long totalSize = 0, messageSize = 0;
    bool statsValid = false;

    int Action(int action) override
    {
        clearLastError();
        if (action == 0) {
            Interrupt();
            currentAction = 0;
            clearLastError();
            return 0;
        }
        if (currentAction != 0)
            return fail(kBusy, "Busy performing current action.");
        const bool marks = action == 1 || action == 2 || action == 5;
        if (marks)
            currentAction = action;
        const int rc = runAction(action);
        if (marks)
            currentAction = 0;
        return rc;
    }

    // POP's reply rule: a positive ("+") reply, or 171 with the reply line as last-error text.
    int exchange(const std::string& verb, const std::string& argument) override
    {
        if (const int rc = sendCommandLine(verb, argument))
            return rc;
        if (!m_reply.empty() && m_reply[0] == '+')
            return 0;
        setLastError(m_reply);
        return kRefused;
    }

    long statistic(bool count)
    {
        if (m_connected && !statsValid && currentAction == 0) {
            clearLastError();
            if (const int rc = exchange("STAT", ""))
                return finish(rc);
            std::size_t pos = 4;
            long count = 0, total = 0;
            if (!readNumber(m_reply, pos, 0xFFFF, count) || !readNumber(m_reply, pos, LONG_MAX, total)) {
                messageCount = 0;
                totalSize = 0;
                setLastError(kNumberOutOfRange);
                return 0;
            }
            messageCount = static_cast<std::uint16_t>(count);
            totalSize = total;
            statsValid = true;
        }
        return count ? messageCount : totalSize;
    }

    long size()
    {
        if (!m_connected || currentAction != 0)
            return messageSize;
        if (sizedMessage != 0 && sizedMessage == messageNumber)
            return messageSize;
        clearLastError();
        if (const int rc = exchange("LIST", std::to_string(messageNumber)))
            return finish(rc);
        std::size_t pos = m_reply.find(' ', 4);
        long value = 0;
        if (pos != std::string::npos && !readNumber(m_reply, pos, LONG_MAX, value)) {
            sizedMessage = 0;
            messageSize = 0;
            setLastError(kNumberOutOfRange);
            return 0;
        }
        sizedMessage = messageNumber;
        messageSize = value;
        return messageSize;
    }

private:
    int runAction(int action)
    {
        switch (action) {
        case 1: return logOn();
        case 2: return closeSession();
        case 3: return fetch();
        case 4: return exchange("DELE", std::to_string(messageNumber));
        case 5: return exchange("RSET", "");
        case 6: return runFreeCommand();
        default: return 0;
        }
    }

    int logOn()
    {
        if (const int rc = openSession())
            return rc;
        sizedMessage = 0;
        statsValid = false;
        if (const int rc = exchange("USER", user))
            return rc;
        return exchange("PASS", password);
    }

    int fetch()
    {
        const int rc = maxLines != 0
            ? exchange("TOP", std::to_string(messageNumber) + " " + std::to_string(maxLines))
            : exchange("RETR", std::to_string(messageNumber));
        if (rc)
            return rc;
        setCaptureMode(Headers);
        const int wait = WaitOnly();
        setCaptureMode(Off);
        return wait;
    }

    POP* m_pop;
};

} // namespace wb

using wb::PopEngine;

POP::POP() : m_engine(new PopEngine(this))
{
    attachEngine(m_engine, &channelWindowProc<wb::kTcpMessage>);
}

POP::~POP()
{
    if (hiddenWindow() && hiddenWindow()->waitDepth() > 0)
        m_engine->Interrupt();
}

int POP::FireEndTransfer() { return 0; }
int POP::FireHeader(char*&, char*&) { return 0; }
int POP::FirePITrail(unsigned short&, char*&) { return 0; }
int POP::FireStartTransfer() { return 0; }
int POP::FireTransfer(long&, char*&, unsigned short&) { return 0; }

unsigned short POP::GetMailPort() { return m_engine->GetRemotePort(); }
int POP::SetMailPort(unsigned short port) { return m_engine->run([&] { return m_engine->SetRemotePort(port); }); }
char* POP::GetMailServer() { return m_engine->GetRemoteHost(); }
int POP::SetMailServer(char* value) { return m_engine->run([&] { return m_engine->SetRemoteHost(value); }); }
unsigned short POP::GetMaxLineLength() { return m_engine->GetMaxLineLength(); }
int POP::SetMaxLineLength(unsigned short length) { return m_engine->run([&] { return m_engine->SetMaxLineLength(length); }); }
unsigned short POP::GetMaxLines() { return m_engine->maxLines; }
int POP::SetMaxLines(unsigned short lines) { m_engine->maxLines = lines; return 0; }
unsigned short POP::GetMessageCount() { return static_cast<unsigned short>(m_engine->statistic(true)); }
unsigned short POP::GetMessageNumber() { return m_engine->messageNumber; }
int POP::SetMessageNumber(unsigned short number) { m_engine->messageNumber = number; return 0; }
long POP::GetMessageSize() { return m_engine->size(); }
char* POP::GetPassword() { return m_engine->password.data(); }
int POP::SetPassword(char* value) { m_engine->password = value ? value : ""; return 0; }
long POP::GetTotalSize() { return m_engine->statistic(false); }
char* POP::GetUser() { return m_engine->user.data(); }
int POP::SetUser(char* value) { m_engine->user = value ? value : ""; return 0; }
