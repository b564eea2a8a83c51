#include "wirebeck/smtp.h"

#include "wirebeck/command_engine.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/mail_text.h"

#include <cstdio>
#include <string>

namespace wb {

namespace {
constexpr int kRefused = 161;
constexpr int kConnectionError = 162;
constexpr int kNoSender = 164;
constexpr int kNoRecipient = 165;
constexpr int kBusy = 166;
constexpr int kFileError = 302;
constexpr std::size_t kBlock = 2048;
} // namespace

class SmtpEngine final : public CommandEngine {
public:
    explicit SmtpEngine(SMTP* smtp) : CommandEngine(smtp, kConnectionError), m_smtp(smtp) {}

    int Reset() override
    {
        const int ok = CommandEngine::Reset();
        m_remotePort = 25;
        return ok;
    }

    int PITrail(int direction, const std::string& t) override
    {
        auto d = static_cast<unsigned short>(direction);
        std::string copy = t;
        char* p = copy.data();
        return m_smtp->FirePITrail(d, p);
    }

    int OnProgress(std::uint64_t sent) override
    {
        if (inBody)
            fireTransfer(m_bodyBase + sent);
        return 0;
    }

    std::string from, to, cc, bcc, subject, replyTo, date, otherHeaders, messageText,
        attachedFile, hello, command;
    unsigned maxHeaderLength = 80;
    bool inBody = false;
    int currentAction = 0;

    void storeHeader(std::string& field, const char* value)
    {
        field = mail::foldHeader(value ? value : "", maxHeaderLength);
    }

    int Action(int action)
    {
        clearLastError();
        if (action == 0) {
            Interrupt();
            clearLastError();
            return 0;
        }
        if (currentAction != 0)
            return fail(kBusy, "Busy performing current action.");
        if (action < 1 || action > 5)
            return 0;
        currentAction = action;
        const int rc = runAction(action);
        currentAction = 0;
        return rc;
    }

private:
    void fireTransfer(std::uint64_t count)
    {
        long bytes = static_cast<long>(count);
        m_smtp->FireTransfer(bytes);
    }

    int runAction(int action)
    {
        switch (action) {
        case 1: return logOn();
        case 2: return logOff();
        case 3: return send();
        case 4:
            for (std::string* s : {&from, &to, &cc, &bcc, &subject, &replyTo, &date,
                                   &otherHeaders, &messageText, &attachedFile})
                s->clear();
            return 0;
        case 5:
            if (!m_connected)
                return 10057;
            return commandReply(command, "", kRefused);
        default: return 0;
        }
    }

    int logOn()
    {
        if (!m_connected) {
            PITrail(2, "Connecting to mail server.");
            if (const int rc = ConnectAndWait())
                return rc;
            if (const int rc = commandReply("", "", kRefused))
                return rc;
        }
        if (hello.empty())
            hello = std::string(GetLocalHost()).substr(0, 100);
        return commandReply("HELO", hello, kRefused);
    }

    int logOff()
    {
        if (!m_connected)
            return 0;
        if (commandReply("QUIT", "", kRefused) != 0)
            PITrail(2, "Forcing disconnection from mail server.");
        clearLastError();
        if (m_socket != kInvalidSocket)
            Disconnect(0);
        return 0;
    }

    int recipient(const std::string& address)
    {
        return commandReply("RCPT TO:<" + address + ">", "", kRefused);
    }

    int send()
    {
        if (from.empty())
            return fail(kNoSender, "Please specify a sender (From).");
        if (to.empty())
            return fail(kNoRecipient, "Please specify a recipient (To).");
        const std::string sender = mail::senderAddress(from);
        const auto toList = mail::recipientAddresses(to);
        const auto ccList = mail::recipientAddresses(cc);
        const auto bccList = mail::recipientAddresses(bcc);
        for (const auto* list : {&toList, &ccList, &bccList})
            for (const std::string& a : *list)
                if (hasLineBreak(a))
                    return fail(kLineBreakInArgument, kLineBreakInArgumentText);
        if (hasLineBreak(sender))
            return fail(kLineBreakInArgument, kLineBreakInArgumentText);
        // Unfolded header values must not carry line breaks of their own into the header block.
        if (maxHeaderLength == 0)
            for (const std::string* s : {&to, &from, &cc, &subject, &replyTo, &date})
                if (hasLineBreak(*s))
                    return fail(kLineBreakInArgument, kLineBreakInArgumentText);
        if (!m_connected)
            if (const int rc = logOn())
                return rc;
        if (const int rc = commandReply("RSET", "", kRefused))
            return rc;
        if (const int rc = commandReply("MAIL FROM:<" + sender + ">", "", kRefused))
            return rc;
        for (const std::string& a : toList)
            if (const int rc = recipient(a))
                return rc;
        for (const std::string& a : ccList)
            if (const int rc = recipient(a))
                return rc;
        for (const std::string& a : bccList) {
            const int rc = recipient(a);
            if (rc == kRefused)
                FireError(kRefused, m_reply.c_str());
            else if (rc)
                return rc;
        }
        clearLastError();
        if (const int rc = commandReply("DATA", "", kRefused))
            return rc;

        std::string head = "To: " + to + "\r\nFrom: " + from;
        const std::pair<const char*, const std::string*> optional[] = {
            {"\r\nSubject: ", &subject}, {"\r\nReply-To: ", &replyTo}, {"\r\nDate: ", &date},
            {"\r\nCc: ", &cc}};
        for (const auto& [name, value] : optional)
            if (!value->empty())
                head += name + *value;
        head += "\r\n";
        if (!otherHeaders.empty())
            head += otherHeaders + "\r\n";
        head += "\r\n";
        if (const int rc = SendAll(head))
            return rc;

        inBody = true;
        m_bodyBase = 0;
        if (!messageText.empty()) {
            m_smtp->FireStartTransfer();
            if (const int rc = SendAll(messageText))
                return rc;
            fireTransfer(messageText.size());
            m_smtp->FireEndTransfer();
        }
        if (!attachedFile.empty()) {
            m_smtp->FireStartTransfer();
            std::FILE* file = std::fopen(attachedFile.c_str(), "rb");
            if (!file)
                return fail(kFileError, "Can't open file for reading.");
            mail::DotStuffer stuffer;
            char block[kBlock];
            std::uint64_t count = 0;
            int rc = 0;
            for (;;) {
                const std::size_t n = std::fread(block, 1, sizeof block, file);
                if (n == 0)
                    break;
                m_bodyBase = count;
                if ((rc = SendAll(stuffer.piece(block, n))) != 0)
                    break;
                count += n;
                fireTransfer(count);
                if (!ServePending()) {
                    rc = kInterrupted;
                    break;
                }
            }
            std::fclose(file);
            if (rc)
                return rc;
            m_smtp->FireEndTransfer();
        }
        inBody = false;
        if (const int rc = SendAll("\r\n"))
            return rc;
        return commandReply(".", "", kRefused);
    }

    SMTP* m_smtp;
    std::uint64_t m_bodyBase = 0;
};

} // namespace wb

using wb::SmtpEngine;

SMTP::SMTP() : m_engine(new SmtpEngine(this))
{
    attachEngine(m_engine, &SMTP::windowProc);
}

SMTP::~SMTP() = default;

std::intptr_t SMTP::windowProc(BrekCore* object, wb::HiddenWindow*, unsigned msg,
                               std::uintptr_t wParam, std::intptr_t lParam)
{
    if (msg == wb::kTcpMessage)
        return static_cast<SMTP*>(object)->m_engine->HandleEvent(wParam, lParam);
    return 0;
}

int SMTP::FireEndTransfer() { return 0; }
int SMTP::FirePITrail(unsigned short&, char*&) { return 0; }
int SMTP::FireStartTransfer() { return 0; }
int SMTP::FireTransfer(long&) { return 0; }

#define WB_SMTP_TEXT(Name, member)                                                             \
    char* SMTP::Get##Name() { return m_engine->member.data(); }                                \
    int SMTP::Set##Name(char* value)                                                           \
    {                                                                                          \
        m_engine->member = value ? value : "";                                                 \
        return 0;                                                                              \
    }
#define WB_SMTP_HEADER(Name, member)                                                           \
    char* SMTP::Get##Name() { return m_engine->member.data(); }                                \
    int SMTP::Set##Name(char* value)                                                           \
    {                                                                                          \
        m_engine->storeHeader(m_engine->member, value);                                        \
        return 0;                                                                              \
    }
WB_SMTP_TEXT(AttachedFile, attachedFile)
WB_SMTP_TEXT(Hello, hello)
WB_SMTP_TEXT(OtherHeaders, otherHeaders)
WB_SMTP_HEADER(BCc, bcc)
WB_SMTP_HEADER(Cc, cc)
WB_SMTP_HEADER(Date, date)
WB_SMTP_HEADER(From, from)
WB_SMTP_HEADER(ReplyTo, replyTo)
WB_SMTP_HEADER(Subject, subject)
WB_SMTP_HEADER(To, to)
#undef WB_SMTP_TEXT
#undef WB_SMTP_HEADER

int SMTP::GetAction() { return m_engine->currentAction; }
int SMTP::SetAction(int action) { return m_engine->finish(m_engine->Action(action)); }
int SMTP::SetCommand(char* value)
{
    m_engine->command = value ? value : "";
    return m_engine->finish(m_engine->Action(5));
}
char* SMTP::GetLastReply() { return const_cast<char*>(m_engine->ReplyLine()); }
char* SMTP::GetLocalHost() { return m_engine->GetLocalHost(); }
unsigned short SMTP::GetMailPort() { return m_engine->GetRemotePort(); }
int SMTP::SetMailPort(unsigned short port) { return m_engine->run([&] { return m_engine->SetRemotePort(port); }); }
char* SMTP::GetMailServer() { return m_engine->GetRemoteHost(); }
int SMTP::SetMailServer(char* value) { return m_engine->run([&] { return m_engine->SetRemoteHost(value); }); }
int SMTP::GetMaxHeaderLength() { return static_cast<int>(m_engine->maxHeaderLength); }
int SMTP::SetMaxHeaderLength(int length) { m_engine->maxHeaderLength = static_cast<unsigned short>(length); return 0; }
char* SMTP::GetMessageText() { return m_engine->messageText.data(); }
int SMTP::SetMessageText(char* value)
{
    m_engine->messageText = wb::mail::dotStuff(value ? value : "");
    return 0;
}
long SMTP::GetSocketHandle() { return m_engine->GetSocketHandle(); }
