#include "ornel2/netdial_engine.h"

#include "platform/netdial/dial_texts.h"

namespace ornel2 {

namespace {

enum DialEvent { kConnectedEntry = 1, kDialError, kPhonebookEntryEvent, kStatus };

} // namespace

std::string NetDialEngine::rasText(unsigned code)
{
    return netdial::dialText(static_cast<long>(code));
}

NetDialEngine::NetDialEngine() = default;

NetDialEngine::~NetDialEngine()
{
    shutdown();
}

void NetDialEngine::reset()
{
    resetEngine();
    m_handle = 0;
    m_inProgress = 0;
    m_callbackNumber.clear();
    m_domain.clear();
    m_phonebook.clear();
    m_entry.clear();
    m_phoneNumber.clear();
    m_layer = nullptr;
}

int NetDialEngine::eventId(int kind) const
{
    switch (kind) {
    case kEvConnectedEntry: return kConnectedEntry;
    case kEvError: return kDialError;
    case kEvPhonebookEntry: return kPhonebookEntryEvent;
    case kEvDialStatus: return kStatus;
    default: return 0;
    }
}

intptr_t NetDialEngine::getProperty(int number, int, int*)
{
    switch (number) {
    case kAction: return m_inProgress;
    case kCallbackNumber: return textResult(m_callbackNumber);
    case kDomain: return textResult(m_domain);
    case kHandle: return m_handle;
    case kPassword: return textResult(m_props.password);
    case kPhonebook: return textResult(m_phonebook);
    case kPhonebookEntry: return textResult(m_entry);
    case kPhoneNumber: return textResult(m_phoneNumber);
    case kUser: return textResult(m_props.user);
    default: return 0;
    }
}

int NetDialEngine::setProperty(int number, int, const char* value, int)
{
    // Each width counts the text's end, as the buffer it stands for does: 128, 15 and 256 characters.
    switch (number) {
    case kAction: return action(intArg(value));
    case kCallbackNumber: setFixedText(m_callbackNumber, value, 129); return 0;
    case kDomain: setFixedText(m_domain, value, 16); return 0;
    case kHandle: m_handle = static_cast<long>(reinterpret_cast<intptr_t>(value)); return 0;
    case kPassword: setFixedText(m_props.password, value, 257); return 0;
    case kPhonebook: setFixedText(m_phonebook, value, 257); return 0;
    case kPhonebookEntry: setFixedText(m_entry, value, 257); return 0;
    case kPhoneNumber: setFixedText(m_phoneNumber, value, 129); return 0;
    case kUser: setFixedText(m_props.user, value, 257); return 0;
    default: return -1;
    }
}

void NetDialEngine::raiseStatus4(unsigned state, unsigned error)
{
    raise(kEvDialStatus, {EventArg::integer(state), EventArg::integer(error),
                          EventArg::text(rasText(state)),
                          EventArg::text(error ? netdial::dialErrorText(error) : std::string("OK"))});
}

void NetDialEngine::dialEvent(unsigned state, unsigned error)
{
    const unsigned paused = netdial::pausedDialError(state);
    if (error)
        m_lastRasError = error;
    else if (paused)
        m_lastRasError = paused;   // a hung-up pause is a failed dial, not a connection
    raiseStatus4(state, error);
    if (state == netdial::kConnected || state == netdial::kDisconnected)
        m_done = true;
    if (error || paused) {
        // A failed dial, or one that waits for input nobody can give, is hung up.
        if (m_layer && m_dialHandle)
            m_layer->hangUp(m_dialHandle);
        m_done = true;
    }
}

void NetDialEngine::hangUpAndPoll(long handle)
{
    m_layer->hangUp(handle);
    for (;;) {
        netdial::ConnectStatus status;
        if (m_layer->connectStatus(handle, status) == netdial::kInvalidHandle) {
            raise(kEvDialStatus, {EventArg::integer(netdial::kDisconnected), EventArg::integer(0),
                                  EventArg::text("Disconnected"), EventArg::text("OK")});
            break;
        }
        raiseStatus4(status.state, status.error);
        // The poll waits as the dial does, in the caller's loop: the quit or a close ends it.
        if (!doEventsFor(500))
            break;
    }
}

int NetDialEngine::action(int action)
{
    clearError();
    if (action != 0 && !m_layer) {
        m_layer = netdial::loadDialLayer();
        if (!m_layer) {
            setError("Can't load the RASAPI library.");
            return kNoDialService;
        }
    }
    if (m_inProgress != 0 && !(action == 0 && m_inProgress == 1)) {
        setError("Busy performing current action.");
        return kBusy;
    }
    m_lastRasError = 0;
    setError("");
    switch (action) {
    case 0:
        if (m_inProgress == 1 && m_layer) {
            m_inProgress = 2;
            hangUpAndPoll(m_dialHandle);
            m_handle = 0;
            m_done = true;
            m_hungUp = true;
            m_inProgress = 1;   // the dial's own loop ends and clears it
            return 0;
        }
        break;
    case 1: {
        m_inProgress = 1;
        m_hungUp = false;
        m_done = false;
        m_dialHandle = 0;
        netdial::DialParams params;
        unsigned rc = 0;
        if (!m_entry.empty()) {
            params.entryName = m_entry;
            rc = netdial::storedEntryParams(*m_layer, m_phonebook, params);
        } else {
            params.phoneNumber = m_phoneNumber;
            params.callbackNumber = m_callbackNumber;
            params.user = m_props.user;
            params.password = m_props.password;
            params.domain = m_domain;
        }
        if (rc == 0) {
            rc = m_layer->dial(m_phonebook, params,
                               [this](unsigned state, unsigned error) {
                                   runOnOwner([this, state, error] { dialEvent(state, error); });
                               },
                               m_dialHandle);
        }
        if (rc != 0) {
            m_lastRasError = rc;
        } else {
            while (!m_done && !m_hungUp && doEvents() != 0) {
                netdial::ConnectStatus status;
                const unsigned q = m_layer->connectStatus(m_dialHandle, status);
                if (q != 0 && !m_done) {
                    m_lastRasError = q;
                    break;
                }
                if (status.state == netdial::kConnected)
                    m_done = true;
            }
            m_handle = m_lastRasError == 0 && !m_hungUp ? m_dialHandle : 0;
        }
        if (m_hungUp && m_lastRasError == 0) {
            // Hung up by the caller while dialing: the dial did not succeed.
            m_inProgress = 0;
            setError("Interrupted.");
            return kInterrupted;
        }
        break;
    }
    case 2:
        m_inProgress = 2;
        if (m_handle) {
            hangUpAndPoll(m_handle);
            m_handle = 0;
        }
        m_hungUp = true;
        break;
    case 3: {
        std::vector<std::string> names;
        const unsigned rc = m_layer->enumEntries(m_phonebook, names);
        if (rc != 0) {
            m_lastRasError = rc;
            break;
        }
        for (const std::string& name : names)
            raise(kEvPhonebookEntry, {EventArg::text(name)});
        raise(kEvPhonebookEntry, {EventArg::text({})});
        break;
    }
    case 4: {
        std::vector<netdial::Connection> connections;
        const unsigned rc = m_layer->enumConnections(connections);
        if (rc != 0) {
            m_lastRasError = rc;
            break;
        }
        for (const netdial::Connection& c : connections) {
            netdial::ConnectStatus status;
            const unsigned statusError = m_layer->connectStatus(c.handle, status);
            const std::string text = statusError == 0 ? rasText(status.state)
                                                      : netdial::dialErrorText(statusError);
            raise(kEvConnectedEntry, {EventArg::integer(c.handle), EventArg::text(c.entryName),
                                      EventArg::text(c.deviceType), EventArg::text(c.deviceName),
                                      EventArg::text(text)});
        }
        raise(kEvConnectedEntry, {EventArg::integer(0), EventArg::text({}), EventArg::text({}),
                                  EventArg::text({}), EventArg::text({})});
        break;
    }
    default:
        break;
    }
    m_inProgress = 0;
    if (m_lastRasError != 0) {
        setError(netdial::dialErrorText(m_lastRasError));
        return static_cast<int>(m_lastRasError);
    }
    return 0;
}

} // namespace ornel2
