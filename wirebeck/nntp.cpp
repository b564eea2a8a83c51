#include "wirebeck/nntp.h"

#include "wirebeck/message_engine.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"
#include "wirebeck/mail_text.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace wb {

namespace {
constexpr int kRefused = 181;
constexpr int kConnectionError = 182;
constexpr int kNoSender = 184;
constexpr int kNoSubject = 185;
constexpr int kNoGroup = 186;
constexpr int kBusy = 187;

enum ListState { Reply = 0, ArticleHeaders = 1, ArticleBody = 2, GroupList = 3, Overview = 4 };

std::vector<std::string> split(const std::string& s, char separator, bool skipEmpty)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(separator, start);
        std::string part = s.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!skipEmpty || !part.empty())
            parts.push_back(part);
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return parts;
}

long number(const std::vector<std::string>& parts, std::size_t i)
{
    return i < parts.size() ? std::strtol(parts[i].c_str(), nullptr, 10) : 0;
}

// Whether a positive reply to a command is followed by a text ending in a lone "." line: the
// codes that always announce one, and 211, which does so after LISTGROUP only (after GROUP it
// stands alone).
bool announcesText(const std::string& command, const std::string& reply)
{
    static const char* const kTextCodes[] = {"100", "101", "215", "220", "221", "222",
                                             "224", "225", "230", "231", "282"};
    const std::string code = reply.substr(0, 3);
    for (const char* c : kTextCodes)
        if (code == c)
            return true;
    if (code != "211")
        return false;
    std::string verb = command.substr(0, command.find(' '));
    for (char& ch : verb)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return verb == "LISTGROUP";
}
} // namespace

class NntpEngine final : public MessageEngine {
public:
    explicit NntpEngine(NNTP* nntp)
        : MessageEngine(nntp, {kConnectionError, kRefused, "news server", 11, 119, 512}), m_nntp(nntp)
    {
    }

    int Reset() override
    {
        const int ok = MessageEngine::Reset();
        SetMaxLineLength(8192);
        return ok;
    }

    int PITrail(int direction, const std::string& t) override
    {
        return firePITrail(m_nntp, direction, t);
    }

    std::string user, password, from, replyTo, newsgroups, references, organization, subject,
        otherHeaders, articleText, attachedFile, currentGroup, currentArticle,
        checkDate = "000101 000000", overviewRange = "-";
    long articleCount = 0, firstArticle = 0, lastArticle = 0;

    // A news server answers with one status line: 1xx (information), 2xx and 3xx succeed,
    // anything else is refused with that line. No reply line continues on the next.
    int exchange(const std::string& verb, const std::string& argument) override
    {
        if (const int rc = sendCommandLine(verb, argument))
            return rc;
        const char first = m_reply.empty() ? '\0' : m_reply[0];
        if (first == '1' || first == '2' || first == '3')
            return 0;
        setLastError(m_reply);
        return kRefused;
    }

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
        if (action < 1 || action > 13)
            return 0;
        currentAction = action;
        const int rc = runAction(action);
        // An interrupted action (a wait broken off, or the server gone in the middle of a
        // reply) keeps the component busy until action 0 acknowledges it; action 0 itself has
        // already cleared it when it was the interruption.
        if (rc != kInterrupted)
            currentAction = 0;
        m_listState = Reply;
        return rc;
    }

    int OnDataIn(char* data, std::uint16_t length, int eol) override
    {
        if (m_listState == Reply)
            return MessageEngine::OnDataIn(data, length, eol);
        const LinePiece piece = linePiece(length);
        if (piece == LinePiece::EndsOnly) {
            if (m_listState == ArticleHeaders || m_listState == ArticleBody)
                m_transferCount += eol ? 2 : 0;
            return 0;
        }
        if (piece == LinePiece::Continues) {
            // The rest of a line longer than the line buffer: article text goes on, a list
            // entry was handed out with its first piece.
            if (m_listState == ArticleHeaders) {
                m_transferCount += length + (eol ? 2 : 0);
                std::string value(data, length), field;
                char* f = field.data();
                char* v = value.data();
                return m_nntp->FireHeader(f, v);
            }
            if (m_listState == ArticleBody) {
                m_transferCount += length + (eol ? 2 : 0);
                long count = m_transferCount;
                unsigned short len = length;
                return m_nntp->FireTransfer(count, data, len);
            }
            return 0;
        }
        const bool dot = length == 1 && data[0] == '.';
        switch (m_listState) {
        case ArticleHeaders: {
            m_transferCount += length + 2;
            if (length == 0) {
                m_listState = ArticleBody;
                return m_nntp->FireStartTransfer();
            }
            if (dot) {
                endList();
                return 0;
            }
            std::string field, value;
            splitHeader(std::string(data, length), field, value);
            char* f = field.data();
            char* v = value.data();
            return m_nntp->FireHeader(f, v);
        }
        case ArticleBody: {
            if (m_transferCount == 0)
                m_nntp->FireStartTransfer();
            if (dot) {
                endList();
                return m_nntp->FireEndTransfer();
            }
            if (length > 0 && data[0] == '.') {
                ++data;
                --length;
            }
            m_transferCount += length + 2;
            long count = m_transferCount;
            unsigned short len = length;
            return m_nntp->FireTransfer(count, data, len);
        }
        case GroupList: {
            if (length == 0 || dot) {
                endList();
                return 0;
            }
            const auto parts = split(std::string(data, length), ' ', true);
            std::string group = parts.empty() ? std::string() : parts[0];
            long last = number(parts, 1), first = number(parts, 2);
            int canPost = parts.size() > 3 && (parts[3][0] == 'y' || parts[3][0] == 'Y');
            char* g = group.data();
            return m_nntp->FireGroupList(g, first, last, canPost);
        }
        case Overview: {
            if (length == 0 || dot) {
                endList();
                return 0;
            }
            auto parts = split(std::string(data, length), '\t', false);
            parts.resize(std::max<std::size_t>(parts.size(), 9));
            std::string rest = parts[8];
            for (std::size_t i = 9; i < parts.size(); ++i)
                rest += "\t" + parts[i];
            long articleNumber = number(parts, 0), size = number(parts, 6), lines = number(parts, 7);
            char* subject = parts[1].data();
            char* fromText = parts[2].data();
            char* date = parts[3].data();
            char* id = parts[4].data();
            char* refs = parts[5].data();
            char* other = rest.data();
            return m_nntp->FireGroupOverview(articleNumber, subject, fromText, date, id, refs,
                                             size, lines, other);
        }
        default:
            return 0;
        }
    }

protected:
    int OnSendStart() override { return m_nntp->FireStartTransfer(); }
    int OnSendProgress(std::uint64_t count) override
    {
        long bytes = static_cast<long>(count);
        std::string empty;
        char* e = empty.data();
        unsigned short zero = 0;
        return m_nntp->FireTransfer(bytes, e, zero);
    }
    int OnSendEnd() override { return m_nntp->FireEndTransfer(); }

private:
    void endList()
    {
        m_listState = Reply;
        m_waiting = false;
    }

    int waitList(int state)
    {
        m_listState = state;
        HiddenWindow::WaitScope scope(window());
        m_waiting = true;
        SetAcceptData(1);
        while (m_listState != Reply) {
            if (!m_connected || !PumpOne())
                return kInterrupted;
        }
        return 0;
    }

    int listCommand(const std::string& verb, const std::string& argument, int state)
    {
        if (const int rc = exchange(verb, argument))
            return rc;
        return waitList(state);
    }

    int runAction(int action)
    {
        if (action == 1)
            return logOn();
        if (action == 2)
            return closeSession();
        if (action == 10) {
            for (std::string* s : {&from, &replyTo, &newsgroups, &references, &organization,
                                   &subject, &otherHeaders, &articleText, &attachedFile})
                s->clear();
            return 0;
        }
        if (!m_connected)
            if (const int rc = logOn())
                return rc;
        switch (action) {
        case 3: return listCommand("LIST", "", GroupList);
        case 4: return listCommand("NEWGROUPS", checkDate, GroupList);
        case 5: return listCommand("XOVER", overviewRange, Overview);
        case 6: m_transferCount = 0; return listCommand("ARTICLE", currentArticle, ArticleHeaders);
        case 7: m_transferCount = 0; return listCommand("HEAD", currentArticle, ArticleHeaders);
        case 8: m_transferCount = 0; return listCommand("BODY", currentArticle, ArticleBody);
        case 9: return post();
        case 11: return freeCommand();
        case 13: return selectGroup();
        default: return 0;
        }
    }

    // The free command; a text its reply announces is read to its end (each line on the trail)
    // so that the next command reads its own reply. The status line stays the last reply.
    int freeCommand()
    {
        if (const int rc = runFreeCommand())
            return rc;
        if (command.empty() || !announcesText(command, m_reply))
            return 0;
        const std::string status = m_reply;
        do {
            if (const int rc = nextReplyLine())
                return rc;
        } while (m_reply != ".");
        m_reply = status;
        return 0;
    }

    int logOn()
    {
        if (const int rc = openSession())
            return rc;
        if (!user.empty())
            if (const int rc = exchange("AUTHINFO USER", user))
                return rc;
        if (!password.empty())
            return exchange("AUTHINFO PASS", password);
        return 0;
    }

    int selectGroup()
    {
        if (const int rc = exchange("GROUP", currentGroup))
            return rc;
        const auto parts = split(m_reply, ' ', true);
        articleCount = number(parts, 1);
        firstArticle = number(parts, 2);
        lastArticle = number(parts, 3);
        return 0;
    }

    int post()
    {
        if (from.empty())
            return fail(kNoSender, "Please specify a sender (From).");
        if (subject.empty())
            return fail(kNoSubject, "Please specify a subject (Subject).");
        if (newsgroups.empty() && currentGroup.empty())
            return fail(kNoGroup,
                        "Please specify at least a newsgroup to post to (CurrentGroup or Newsgroups).");
        if (maxHeaderLength == 0)
            for (const std::string* s : {&from, &subject, &newsgroups, &currentGroup, &replyTo,
                                         &references, &organization})
                if (hasLineBreak(*s))
                    return fail(kLineBreakInArgument, kLineBreakInArgumentText);
        std::string head = "From: " + from + "\r\nSubject: " + subject + "\r\nNewsgroups: "
                           + (newsgroups.empty() ? currentGroup : newsgroups);
        const std::pair<const char*, const std::string*> optional[] = {
            {"\r\nReply-To: ", &replyTo}, {"\r\nReferences: ", &references},
            {"\r\nOrganization: ", &organization}};
        for (const auto& [name, value] : optional)
            if (!value->empty())
                head += name + *value;
        head += mail::headerBlockEnd(otherHeaders);
        return sendMessage("POST", head, articleText, attachedFile);
    }

    NNTP* m_nntp;
    int m_listState = Reply;
    long m_transferCount = 0;
};

} // namespace wb

using wb::NntpEngine;

NNTP::NNTP() : m_engine(new NntpEngine(this))
{
    attachEngine(m_engine, &channelWindowProc<wb::kTcpMessage>);
}

NNTP::~NNTP() = default;

int NNTP::FireEndTransfer() { return 0; }
int NNTP::FireGroupList(char*&, long&, long&, int&) { return 0; }
int NNTP::FireGroupOverview(long&, char*&, char*&, char*&, char*&, char*&, long&, long&, char*&) { return 0; }
int NNTP::FireHeader(char*&, char*&) { return 0; }
int NNTP::FirePITrail(unsigned short&, char*&) { return 0; }
int NNTP::FireStartTransfer() { return 0; }
int NNTP::FireTransfer(long&, char*&, unsigned short&) { return 0; }

WB_MESSAGE_TEXT_PROPERTY(NNTP, AttachedFile, attachedFile)
WB_MESSAGE_TEXT_PROPERTY(NNTP, CheckDate, checkDate)
WB_MESSAGE_TEXT_PROPERTY(NNTP, CurrentArticle, currentArticle)
WB_MESSAGE_TEXT_PROPERTY(NNTP, OtherHeaders, otherHeaders)
WB_MESSAGE_TEXT_PROPERTY(NNTP, OverviewRange, overviewRange)
WB_MESSAGE_TEXT_PROPERTY(NNTP, Password, password)
WB_MESSAGE_TEXT_PROPERTY(NNTP, User, user)
WB_MESSAGE_HEADER_PROPERTY(NNTP, From, from)
WB_MESSAGE_HEADER_PROPERTY(NNTP, Newsgroups, newsgroups)
WB_MESSAGE_HEADER_PROPERTY(NNTP, Organization, organization)
WB_MESSAGE_HEADER_PROPERTY(NNTP, References, references)
WB_MESSAGE_HEADER_PROPERTY(NNTP, ReplyTo, replyTo)
WB_MESSAGE_HEADER_PROPERTY(NNTP, Subject, subject)

long NNTP::GetArticleCount() { return m_engine->articleCount; }
long NNTP::GetFirstArticle() { return m_engine->firstArticle; }
long NNTP::GetLastArticle() { return m_engine->lastArticle; }
char* NNTP::GetArticleText() { return m_engine->articleText.data(); }
int NNTP::SetArticleText(char* value)
{
    m_engine->articleText = wb::mail::dotStuff(value ? value : "");
    return 0;
}
char* NNTP::GetCurrentGroup() { return m_engine->currentGroup.data(); }
int NNTP::SetCurrentGroup(char* value)
{
    m_engine->currentGroup = value ? value : "";
    if (m_engine->currentGroup.empty())
        return 0;
    return m_engine->finish(m_engine->Action(13));
}
unsigned short NNTP::GetMaxHeaderLength() { return static_cast<unsigned short>(m_engine->maxHeaderLength); }
int NNTP::SetMaxHeaderLength(unsigned short length) { m_engine->maxHeaderLength = length; return 0; }
unsigned short NNTP::GetNewsPort() { return m_engine->GetRemotePort(); }
int NNTP::SetNewsPort(unsigned short port) { return m_engine->run([&] { return m_engine->SetRemotePort(port); }); }
char* NNTP::GetNewsServer() { return m_engine->GetRemoteHost(); }
int NNTP::SetNewsServer(char* value) { return m_engine->run([&] { return m_engine->SetRemoteHost(value); }); }
