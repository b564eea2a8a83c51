#pragma once

// The data service's login connection: sends "LIN" with the user's credentials and takes the
// "LRE" reply, which names the data server. Events arrive on the thread that created it.

#include "wirebeck/ipport.h"

#include <cstdint>
#include <string>
#include <string_view>

class CRankDataService;

// How far a log-in reply that has arrived in part can be read. The reply has no terminator, so
// it is judged by its fields: it is whole for the log-in once it holds its status, the account
// texts, the data server and the greeting (the group name, its last field, may still be on its
// way and is read as it comes). Only a status that says so is a refusal.
enum class LoginReplyKind { NotALoginReply, Incomplete, Refused, Complete };
LoginReplyKind ClassifyLoginReply(std::string_view held);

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

    // Applies one reply text (split in place at commas). Exposed for the reply's own tests.
    void ApplyLoginReply(char* text);
    // Forgets the reply of an earlier attempt (a new connection starts a new reply).
    void StartNewReply();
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
    void applyHeldReply();
    // Greeting and group name from the whole reply text, once more of its tail has come.
    void readTrailingFields();

    static constexpr std::size_t kMaxHeldReply = 64 * 1024;
    std::string m_heldReply;      // the reply's pieces so far
    bool m_replyApplied = false;  // the reply has been acted on; later pieces only complete its tail
    std::uint32_t m_lastDataTick = 0;
};
