// A dial-up layer that plays a script, for tests: the steps a dial reports, the phone-book
// entries, the active connections and the status answers while hanging up. It records what
// the component asked of it.
#pragma once

#include "platform/netdial/dial_layer.h"

#include <deque>
#include <utility>

namespace netdial {

class NETDIAL_EXPORT ScriptedDialLayer final : public DialLayer {
public:
    // script
    std::vector<std::pair<unsigned, unsigned>> dialSteps;   // (state, error) notifications
    unsigned dialResult = 0;
    long nextHandle = 4711;
    std::vector<std::string> entries;
    std::vector<Connection> connections;
    std::vector<ConnectStatus> connectionStates;           // one per connection
    std::vector<unsigned> connectionStatusErrors;          // one per connection; non-zero: the
                                                           // status query fails with it
    std::deque<ConnectStatus> hangUpPolls;                 // answered before kInvalidHandle
    bool offersCredentials = true;
    Credentials storedCredentials;
    DialParams storedParams;

    // record
    std::vector<DialParams> dialed;
    std::vector<std::string> dialPhonebooks;
    std::vector<long> hungUp;
    int statusQueries = 0;

    unsigned dial(const std::string& phonebook, const DialParams& params, DialNotifier notify,
                  long& handle) override;
    unsigned hangUp(long handle) override;
    unsigned connectStatus(long handle, ConnectStatus& status) override;
    unsigned enumEntries(const std::string& phonebook, std::vector<std::string>& names) override;
    unsigned enumConnections(std::vector<Connection>& out) override;
    unsigned entryDialParams(const std::string& phonebook, DialParams& params) override;
    bool hasCredentials() const override { return offersCredentials; }
    unsigned credentials(const std::string& phonebook, const std::string& entry,
                         Credentials& out) override;

private:
    bool m_hangingUp = false;
};

} // namespace netdial
