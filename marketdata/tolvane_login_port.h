#pragma once

// The data service's login connection: sends "LIN" with the user's credentials and takes the
// "LRE" reply, which names the data server. Events arrive on the thread that created it.

#include "wirebeck/ipport.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CRankDataService;

// The one reader of a log-in reply: whether what has arrived of it can be read yet, and what it
// says. The reply has no end mark, so how far it can be read depends on what is known of its end:
//  - Open: more may come. A status "0" is a refusal at once; an acceptance is read once its data
//    server field has ended (the fields after it are taken as they arrive).
//  - Quiet: nothing more came for a while though the connection stays open: the reply is read as
//    far as a pause can tell (a reply without a status is a refusal; an acceptance is read with
//    the data server it names so far, or the one known from before). What a pause cannot tell
//    waits for more: a tag or status cut before it could be read, an acceptance with no data
//    server at all. More may still come after a pause, and amends what was read.
//  - Closed: the server closed the connection (or the reply was handed over whole): the reply is
//    read as it stands.
// An acceptance that names no data server keeps the one known from before; with none known it
// is a failed attempt once its data server field can no longer come (there would be nothing to
// connect to).
enum class LoginReplyEnd { Open, Quiet, Closed };
enum class LoginReplyKind { NotALoginReply, Incomplete, Refused, Accepted, Failed };
struct LoginReply {
    LoginReplyKind kind = LoginReplyKind::Incomplete;
    bool namesDataServer = false;
    std::string dataHost;
    int dataPort = 0;
    // The fields as they arrived (filled by ReadLoginReply only; the login connection reads
    // them from its reader). A missing one leaves the earlier value.
    std::vector<std::string> fields;
    const std::string* accountUser() const { return field(kLoginAccountUser); }
    const std::string* accountPassword() const { return field(kLoginAccountPassword); }
    const std::string* accountText3() const { return field(kLoginAccountText3); }
    const std::string* greeting() const { return field(kLoginGreeting); }
    const std::string* groupName() const { return field(kLoginGroupName); }

    // Where each field the client reads sits (0-based): the tag, the status, three account
    // texts, the data server as port "/" host, the greeting and the group name, the last field
    // read. Fields 2, 3 and 9 are skipped.
    static constexpr std::size_t kLoginTag = 0, kLoginStatus = 3, kLoginAccountUser = 4,
                                 kLoginAccountPassword = 5, kLoginAccountText3 = 6, kLoginDataServer = 7,
                                 kLoginGreeting = 9, kLoginGroupName = 10, kLoginFieldsRead = 11;

private:
    const std::string* field(std::size_t i) const { return i < fields.size() ? &fields[i] : nullptr; }
};

// Takes a log-in reply piece by piece at a cost in proportion to the bytes that arrive: each
// byte is looked at once, only the fields the client reads are kept (each up to
// kMaxFieldLength; a longer one is cut there), and once the last of them has ended nothing more
// is looked at or held.
class LoginReplyReader {
public:
    static constexpr std::size_t kMaxFieldLength = 4096;

    void Reset();
    void Feed(std::string_view piece);
    // Nothing more came for a while (Quiet) or nothing more can come (Closed). More after a
    // pause opens the reply again.
    void SetEnd(LoginReplyEnd end);
    // What the reply says so far; `dataServerKnown`: a data server is known from before.
    LoginReply Read(bool dataServerKnown) const;

    bool Empty() const { return m_count == 0; }
    // Nothing has said yet that the reply stopped (no pause, no close since its last piece).
    bool Open() const { return m_end == LoginReplyEnd::Open; }
    // Every field read has ended: nothing more of this reply matters.
    bool Finished() const { return m_count > LoginReply::kLoginFieldsRead; }
    std::size_t FieldCount() const { return std::min(m_count, LoginReply::kLoginFieldsRead); }
    const std::string& Field(std::size_t i) const { return m_fields[i]; }
    bool Present(std::size_t i) const { return i < m_count; }
    // Field i is whole: a comma followed it, or the reply has paused or ended after it.
    bool Ended(std::size_t i) const { return Final(i) || (i + 1 == m_count && m_end != LoginReplyEnd::Open); }
    // Field i can no longer change: a comma followed it, or the server closed after it.
    bool Final(std::size_t i) const { return i + 1 < m_count || m_end == LoginReplyEnd::Closed; }
    // The fields that changed (begun, grown or ended) since the last call, one bit each.
    unsigned TakeChanges();

private:
    std::string m_fields[LoginReply::kLoginFieldsRead];
    std::size_t m_count = 0;   // fields begun (kLoginFieldsRead + 1 once the last read has ended)
    LoginReplyEnd m_end = LoginReplyEnd::Open;
    unsigned m_changed = 0;
};

// Reads a reply held whole as far as `end` allows (the reader's verdict on those bytes).
LoginReply ReadLoginReply(std::string_view held, LoginReplyEnd end, bool dataServerKnown);

// One frame of the data-service protocol: tag "," local-port "/" local-host "," remote-port "/"
// remote-host, then "," payload when the payload is not empty. The login connection sends it
// as is; the data connection ends it with CR.
std::string BuildDataServiceFrame(const char* tag, int localPort, const std::string& localHost,
                                  int remotePort, const std::string& remoteHost,
                                  const std::string& payload);

class TolvaneLoginPort : public IPPort {
public:
    TolvaneLoginPort() = default;

    int FireConnected(unsigned short& status, char*& description) override;
    int FireDataIn(char*& data, unsigned short& length, int& eol) override;
    int FireDisconnected(unsigned short& status, char*& description) override;
    int FireError(unsigned short& code, char*& description) override;
    int FireReadyToSend() override;

    void SendLoginFrame(const char* tag, const std::string& payload);
    // "LIN" with user, comma, password. The caller has refused credentials holding a comma, CR
    // or LF, which the frame cannot carry.
    void SendLoginRequest(const std::string& user, const std::string& password);

    // Applies one reply handed over whole (as if the server closed after it). For the reply's
    // own tests.
    void ApplyLoginReply(char* text);
    // Forgets the reply of an earlier attempt (a new connection starts a new reply). Called
    // before the client closes the connection itself, so its own close reads nothing.
    void StartNewReply();
    // Nothing more of the reply came for a while (the owner's timer): it is read as it stands,
    // and a reply that was not a log-in reply is over.
    void ReplyWentQuiet();
    // What the reply of this attempt came to (Incomplete while it has not been read).
    LoginReplyKind Verdict() const { return m_verdict; }
    // What the reply would come to if nothing more came (the wait for it has run out).
    LoginReplyKind VerdictAsItStands() const;
    // The reply's data server field may still begin, grow or end: a data server read from it
    // early (at a pause) may not be the one it names.
    bool DataServerMayStillChange() const;
    // More of the reply may yet matter: the owner's timer should say when it goes quiet.
    bool AwaitsQuiet() const;
    // When the last piece of the reply arrived (RankServiceTick).
    std::uint32_t LastDataTick() const { return m_lastDataTick; }

    // Members in their designed order.
    int m_replyFlag = 0;       // a successful "LRE" has been processed
    int m_refusedFlag = 0;     // an "LRE" reported refusal
    std::string m_greeting;
    std::string m_dataHost;
    int m_dataPort = 0;
    std::string m_accountUser;
    std::string m_accountPassword;
    std::string m_accountText3;   // carried by the reply; nothing reads it
    CRankDataService* m_owner = nullptr;
    std::string m_groupName;      // last field of the reply; read by the content service

private:
    // Reads the reply as far as `end` allows and acts on it; after an acceptance, applies what
    // arrived since.
    void readReply(LoginReplyEnd end);
    void apply(const LoginReply& reply);
    void applyLateFields(unsigned changed);
    // Copies the account texts, greeting and group name among `changed` (one bit a field) that
    // the reply holds; answers whether an account text changed.
    bool applyTexts(unsigned changed);
    // While a text that is not a reply is dropped: whether a reply begins with this piece; if
    // so, `piece` is left holding what follows its "LRE,".
    bool replyBeginsIn(std::string_view& piece);

    LoginReplyReader m_reader;
    bool m_replyApplied = false;  // the reply has been acted on; later fields only amend it
    bool m_ignoring = false;      // what arrives is the rest of a text that is not a reply
    std::size_t m_replyStartMatched = 0;   // bytes of "LRE," seen from a piece's start, while ignoring
    LoginReplyKind m_verdict = LoginReplyKind::Incomplete;
    std::uint32_t m_lastDataTick = 0;
};
