#pragma once

// The data service's login connection: sends "LIN" with the user's credentials and takes the
// "LRE" reply, which names the data server. Events arrive on the thread that created it.

#include "wirebeck/ipport.h"

#include <cstdint>
#include <string>

class CRankDataService;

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
    // The reply gathered so far, once nothing has arrived for quietMs; applied as whole.
    bool ReplyQuiet(std::uint32_t quietMs) const;
    void ApplyHeldReply();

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
    int m_connectFailed = 0;      // the last connect attempt ended with an error status
    int m_closedByPeer = 0;       // the server closed the connection (no reply can follow)

private:
    static constexpr std::size_t kMaxHeldReply = 64 * 1024;
    std::string m_heldReply;      // the reply's pieces so far
    std::uint32_t m_lastReplyTick = 0;
};
