/*
 * Plays a scripted dial-up layer and records each call made to it. A dial reports its scripted
 * steps through the notifier unless dialResult fails it. After hangUp, status queries answer from
 * hangUpPolls in order, then kInvalidHandle. Otherwise, a connection's status is found by its
 * index in connections.
 */
#include "platform/netdial/scripted_dial_layer.h"

namespace netdial {

unsigned ScriptedDialLayer::dial(const std::string& phonebook, const DialParams& params,
                                 DialNotifier notify, long& handle)
{
    // A dial is recorded before the failure check, so a failed dial is recorded too.
    dialed.push_back(params);
    dialPhonebooks.push_back(phonebook);
    if (dialResult != 0)
        return dialResult;
    handle = nextHandle;
    // A new dial ends the hang-up phase, so status queries read the connections again.
    m_hangingUp = false;
    for (const auto& [state, error] : dialSteps)
        notify(state, error);
    return 0;
}

unsigned ScriptedDialLayer::hangUp(long handle)
{
    hungUp.push_back(handle);
    m_hangingUp = true;
    return 0;
}

unsigned ScriptedDialLayer::connectStatus(long handle, ConnectStatus& status)
{
    ++statusQueries;
    if (m_hangingUp) {
        if (hangUpPolls.empty())
            return kInvalidHandle;
        status = hangUpPolls.front();
        hangUpPolls.pop_front();
        return 0;
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (connections[i].handle == handle) {
            // With connectionStatusErrors {0, 5}, the second connection's query returns 5 and the
            // first goes on.
            if (i < connectionStatusErrors.size() && connectionStatusErrors[i] != 0)
                return connectionStatusErrors[i];
            // A connection without a scripted state reads as connected with error 0.
            status = i < connectionStates.size() ? connectionStates[i] : ConnectStatus{kConnected, 0};
            return 0;
        }
    }
    return kInvalidHandle;
}

unsigned ScriptedDialLayer::enumEntries(const std::string&, std::vector<std::string>& names)
{
    names = entries;
    return 0;
}

unsigned ScriptedDialLayer::enumConnections(std::vector<Connection>& out)
{
    out = connections;
    return 0;
}

unsigned ScriptedDialLayer::entryDialParams(const std::string&, DialParams& params)
{
    // Only the caller's entry name survives; every other field comes from storedParams.
    const std::string entry = params.entryName;
    params = storedParams;
    params.entryName = entry;
    return 0;
}

unsigned ScriptedDialLayer::credentials(const std::string&, const std::string&, Credentials& out)
{
    out = storedCredentials;
    return 0;
}

} // namespace netdial
