#pragma once

// The data service's login connection: sends "LIN" with the user's credentials and takes the
// "LRE" reply, which names the data server. Events arrive on the thread that created it.

#include "wirebeck/ipport.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CRankDataService;

// The one reader of a log-in reply: whether what has arrived of it is whole, and what it says.
// The reply has no terminator, so how far it can be read depends on what is known of its end:
//  - Open: more may come. A status "0" is a refusal at once; an acceptance is whole once its
//    greeting has ended (the group name, its last field, may still be on its way).
//  - Quiet: nothing more came for a while and the connection stays open. A reply that ends after
//    the three account texts is the short acceptance, whole as it stands; any other reply still
//    waits (for more, the close, or the log-in time-out).
//  - Closed: the server closed the connection: the reply is read as it stands; one cut off
//    before its status is a failed attempt.
//  - Whole: the reply was handed over in one piece: read as it stands; a missing status is a
//    refusal.
// An acceptance that names no data server keeps the one known from before; with none known it
// is a failed attempt.
enum class LoginReplyEnd { Open, Quiet, Closed, Whole };
enum class LoginReplyKind { NotALoginReply, Incomplete, Refused, Accepted, Failed };
struct LoginReply {
    LoginReplyKind kind = LoginReplyKind::Incomplete;
    // The fields present in an acceptance (a missing one leaves the earlier value).
    const std::string* accountUser() const { return field(4); }
    const std::string* accountPassword() const { return field(5); }
    const std::string* accountText3() const { return field(6); }
    const std::string* greeting() const { return field(9); }
    const std::string* groupName() const { return field(10); }
    bool namesDataServer = false;
    std::string dataHost;
    int dataPort = 0;
    std::vector<std::string> fields;

private:
    const std::string* field(std::size_t i) const { return i < fields.size() ? &fields[i] : nullptr; }
};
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

    // Applies one reply handed over whole. Exposed for the reply's own tests.
    void ApplyLoginReply(char* text);
    // Forgets the reply of an earlier attempt (a new connection starts a new reply). Called
    // before the client closes the connection itself, so its own close reads nothing.
    void StartNewReply();
    // Nothing more of the reply came for a while (the owner's timer): a short acceptance is
    // read now.
    void ReplyWentQuiet();
    // What the reply of this attempt came to (Incomplete while it has not been read).
    LoginReplyKind Verdict() const { return m_verdict; }
    // The reply so far may yet be read as the short acceptance once it goes quiet.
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
    // Reads the held reply as far as `end` allows and acts on it.
    void readHeldReply(LoginReplyEnd end);
    void apply(const LoginReply& reply);

    static constexpr std::size_t kMaxHeldReply = 64 * 1024;
    std::string m_heldReply;      // the reply's pieces so far
    bool m_replyApplied = false;  // the reply has been acted on; later pieces only complete its tail
    LoginReplyKind m_verdict = LoginReplyKind::Incomplete;
    std::uint32_t m_lastDataTick = 0;
};
