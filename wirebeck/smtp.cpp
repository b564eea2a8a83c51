/*
 * Sends mail over SMTP. SmtpEngine, built on MessageEngine, maps numbered actions to logging on
 * with HELO, closing the session, sending the message, clearing the fields and running a free
 * command. A send checks every field before any traffic, logs on if needed, then sends RSET, MAIL
 * FROM and one RCPT TO per To, Cc and Bcc address. It builds the header block and hands it, with
 * the text and attachment, to sendMessage under DATA. Transfer progress reaches the host through
 * the OnSend* hooks.
 */
#include "wirebeck/smtp.h"

#include "wirebeck/message_engine.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/mail_text.h"

#include <string>

namespace wb {

namespace {
constexpr int kRefused = 161;
constexpr int kConnectionError = 162;
constexpr int kNoSender = 164;
constexpr int kNoRecipient = 165;
constexpr int kBusy = 166;
} // namespace

class SmtpEngine final : public MessageEngine {
public:
    explicit SmtpEngine(SMTP* smtp)
        : MessageEngine(smtp, {kConnectionError, kRefused, "mail server", 5, 25, 512}), m_smtp(smtp)
    {
    }

    int PITrail(int direction, const std::string& t) override
    {
        return firePITrail(m_smtp, direction, t);
    }

    std::string from, to, cc, bcc, subject, replyTo, date, otherHeaders, messageText,
        attachedFile, hello;

    // Action 0 comes before the busy check, so an event handler can interrupt the action that is
    // still waiting. Any other action while one runs gets kBusy, and numbers above 5 do nothing
    // and return 0.
    int Action(int action) override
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

protected:
    int OnSendStart() override { return m_smtp->FireStartTransfer(); }
    int OnSendProgress(std::uint64_t count) override
    {
        long bytes = static_cast<long>(count);
        return m_smtp->FireTransfer(bytes);
    }
    int OnSendEnd() override { return m_smtp->FireEndTransfer(); }

private:

    int runAction(int action)
    {
        switch (action) {
        case 1: return logOn();
        case 2: return closeSession();
        case 3: return send();
        case 4:
            for (std::string* s : {&from, &to, &cc, &bcc, &subject, &replyTo, &date,
                                   &otherHeaders, &messageText, &attachedFile})
                s->clear();
            return 0;
        case 5:
            // Returns the code without setting an error text.
            if (!m_connected)
                return 10057;
            return runFreeCommand();
        default: return 0;
        }
    }

    int logOn()
    {
        if (const int rc = openSession())
            return rc;
        // The default name is the local host name cut to 100 characters. It is kept, so later
        // logons reuse it.
        if (hello.empty())
            hello = std::string(GetLocalHost()).substr(0, 100);
        return exchange("HELO", hello);
    }

    int recipient(const std::string& address) { return exchange("RCPT TO:<" + address + ">", ""); }

    // Every refusal below happens before any traffic, so a bad field never leaves a half-begun
    // transaction on the server.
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
        // RSET first drops whatever an earlier unfinished transaction left on a reused session.
        if (const int rc = exchange("RSET", ""))
            return rc;
        if (const int rc = exchange("MAIL FROM:<" + sender + ">", ""))
            return rc;
        for (const std::string& a : toList)
            if (const int rc = recipient(a))
                return rc;
        for (const std::string& a : ccList)
            if (const int rc = recipient(a))
                return rc;
        // A refused Bcc address is only reported and the send goes on; a refused To or Cc address,
        // or any other Bcc error, ends the send.
        for (const std::string& a : bccList) {
            const int rc = recipient(a);
            if (rc == kRefused)
                FireError(kRefused, m_reply.c_str());
            else if (rc)
                return rc;
        }
        // Clears the error a refused Bcc address left, so it does not outlast a send that carried
        // on.
        clearLastError();
        // To and From are always written, then Subject, Reply-To, Date and Cc only when set; Bcc
        // never is. Example: with only the subject "Hi" set, the block is "To: a\r\nFrom:
        // b\r\nSubject: Hi" followed by the block end.
        std::string head = "To: " + to + "\r\nFrom: " + from;
        const std::pair<const char*, const std::string*> optional[] = {
            {"\r\nSubject: ", &subject}, {"\r\nReply-To: ", &replyTo}, {"\r\nDate: ", &date},
            {"\r\nCc: ", &cc}};
        for (const auto& [name, value] : optional)
            if (!value->empty())
                head += name + *value;
        head += mail::headerBlockEnd(otherHeaders);
        return sendMessage("DATA", head, messageText, attachedFile);
    }

    SMTP* m_smtp;
};

} // namespace wb

using wb::SmtpEngine;

SMTP::SMTP() : m_engine(new SmtpEngine(this))
{
    // Routes the TCP message to the engine through the shared channel window procedure.
    attachEngine(m_engine, &channelWindowProc<wb::kTcpMessage>);
}

SMTP::~SMTP() = default;

// Default events do nothing and return 0; hosts override them.
int SMTP::FireEndTransfer() { return 0; }
int SMTP::FirePITrail(unsigned short&, char*&) { return 0; }
int SMTP::FireStartTransfer() { return 0; }
int SMTP::FireTransfer(long&) { return 0; }

WB_MESSAGE_TEXT_PROPERTY(SMTP, AttachedFile, attachedFile)
WB_MESSAGE_TEXT_PROPERTY(SMTP, Hello, hello)
WB_MESSAGE_TEXT_PROPERTY(SMTP, OtherHeaders, otherHeaders)
WB_MESSAGE_HEADER_PROPERTY(SMTP, BCc, bcc)
WB_MESSAGE_HEADER_PROPERTY(SMTP, Cc, cc)
WB_MESSAGE_HEADER_PROPERTY(SMTP, Date, date)
WB_MESSAGE_HEADER_PROPERTY(SMTP, From, from)
WB_MESSAGE_HEADER_PROPERTY(SMTP, ReplyTo, replyTo)
WB_MESSAGE_HEADER_PROPERTY(SMTP, Subject, subject)
WB_MESSAGE_HEADER_PROPERTY(SMTP, To, to)

unsigned short SMTP::GetMailPort() { return m_engine->GetRemotePort(); }
int SMTP::SetMailPort(unsigned short port) { return m_engine->run([&] { return m_engine->SetRemotePort(port); }); }
char* SMTP::GetMailServer() { return m_engine->GetRemoteHost(); }
int SMTP::SetMailServer(char* value) { return m_engine->run([&] { return m_engine->SetRemoteHost(value); }); }
int SMTP::GetMaxHeaderLength() { return static_cast<int>(m_engine->maxHeaderLength); }
int SMTP::SetMaxHeaderLength(int length) { m_engine->maxHeaderLength = static_cast<unsigned short>(length); return 0; }
char* SMTP::GetMessageText() { return m_engine->messageText.data(); }
// The text is dot-stuffed when it is set, so GetMessageText returns the stuffed form. A null value
// counts as empty.
int SMTP::SetMessageText(char* value)
{
    m_engine->messageText = wb::mail::dotStuff(value ? value : "");
    return 0;
}
