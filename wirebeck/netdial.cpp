#include "wirebeck/netdial.h"

#include "platform/netdial/dial_layer.h"
#include "platform/netdial/dial_texts.h"
#include "wirebeck/error_holder.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"

#include <QPointer>
#include <chrono>
#include <cstdio>
#include <thread>

namespace wb {

namespace {

// The dial notifications' message: the number the platform uses when the named message
// "RasDialEvent" cannot be registered, as there is no registry of named messages here.
constexpr unsigned kDialEventMessage = 52429;
constexpr int kBusy = 143;
constexpr int kCannotLoad = 300;
constexpr int kCannotBind = 301;
// Status polls after a hang-up before the component stops waiting for the line to drop.
constexpr int kHangUpPolls = 10000;


} // namespace

// Texts are kept to their designed sizes (size - 1 characters).
std::string cut(const char* value, std::size_t size)
{
    std::string s = value ? value : "";
    if (s.size() > size - 1)
        s.resize(size - 1);
    return s;
}

std::string dialStatusText(long number)
{
    return netdial::dialText(number);
}

class NetDialEngine final : public ErrorHolder {
public:
    explicit NetDialEngine(NetDial* owner) : m_owner(owner) {}

    int Reset() override
    {
        callbackNumber.clear();
        domain.clear();
        password.clear();
        phonebook.clear();
        entry.clear();
        phoneNumber.clear();
        user.clear();
        handle = 0;
        return ErrorHolder::Reset();
    }

    std::string callbackNumber, domain, password, phonebook, entry, phoneNumber, user;
    long handle = 0;
    int currentAction = 0;

    int action(int which)
    {
        clearLastError();
        if (which == 0) {
            if (currentAction == 1 && m_dialing)
                m_cancelled = true;   // the dial wait sees it on its next turn
            return 0;
        }
        if (which < 1 || which > 4)
            return 0;
        if (currentAction != 0)
            return fail(kBusy, "Busy performing current action.");
        netdial::DialLayer* layer = netdial::loadDialLayer();
        if (!layer)
            return fail(kCannotLoad, "Can't load the RASAPI library.");
        currentAction = which;
        int rc = 0;
        switch (which) {
        case 1: rc = dial(*layer); break;
        case 2: rc = hangUp(*layer); break;
        case 3: rc = listEntries(*layer); break;
        default: rc = listConnections(*layer); break;
        }
        currentAction = 0;
        if (rc != 0 && !hasLastError())
            setLastError(rc == kOutOfMemory ? std::string("Out of memory.") : netdial::dialErrorText(rc));
        return rc;
    }

    // A dial notification, delivered through the hidden window.
    void notified(unsigned state, unsigned error)
    {
        if (m_done)
            return;   // the dial has ended; late notices of the attempt are not reported
        report(error, state);
        const unsigned paused = netdial::pausedDialError(state);
        if (error != 0 || (state >= 601 && state <= 752) || paused != 0) {
            m_layer->hangUp(m_dialHandle);
            m_dialError = error != 0 ? int(error) : paused != 0 ? int(paused) : int(state);
            m_done = true;
        } else if (state == netdial::kConnected || state == netdial::kDisconnected) {
            m_dialError = state == netdial::kDisconnected ? int(netdial::kDisconnected) : 0;
            m_done = true;
        }
    }

    bool dialing() const { return m_dialing; }

private:
    int report(long error, long state)
    {
        std::string stateText = dialStatusText(state);
        std::string errorText = error == 0 ? std::string("OK") : netdial::dialErrorText(error);
        char* s = stateText.data();
        char* e = errorText.data();
        return m_owner->FireStatus(error, state, s, e);
    }

    int dial(netdial::DialLayer& layer)
    {
        netdial::DialParams params;
        unsigned rc = 0;
        if (!entry.empty()) {
            params.entryName = entry;
            rc = netdial::storedEntryParams(layer, phonebook, params);
        } else {
            params.phoneNumber = phoneNumber;
            params.callbackNumber = callbackNumber;
            params.user = user;
            params.password = password;
            params.domain = domain;
        }
        if (rc != 0)
            return int(rc);
        m_layer = &layer;
        m_done = false;
        m_cancelled = false;
        m_dialError = 0;
        m_dialHandle = 0;
        m_dialing = true;
        QPointer<HiddenWindow> window(m_owner->hiddenWindow());
        rc = layer.dial(phonebook, params,
                        [window](unsigned state, unsigned error) {
                            if (window)
                                window->postMessage(kDialEventMessage, state, error);
                        },
                        m_dialHandle);
        int result = int(rc);
        if (rc == 0) {
            HiddenWindow::WaitScope scope(window);
            while (!m_done && !m_cancelled) {
                if (!HiddenWindow::pumpOne(window, true))
                    break;
            }
            if (!window)
                return kInterrupted;   // the component is gone
            if (!m_done) {
                layer.hangUp(m_dialHandle);
                m_dialError = kInterrupted;
            }
            result = m_dialError;
        }
        m_dialing = false;
        // A failed attempt was hung up: its handle is no longer a connection.
        handle = result == 0 ? m_dialHandle : 0;
        return result;
    }

    int hangUp(netdial::DialLayer& layer)
    {
        if (handle == 0)
            return 0;
        layer.hangUp(handle);
        for (int i = 0; i < kHangUpPolls; ++i) {
            std::this_thread::yield();
            netdial::ConnectStatus status;
            const unsigned rc = layer.connectStatus(handle, status);
            if (rc == netdial::kInvalidHandle) {
                report(0, netdial::kDisconnected);
                break;
            }
            report(rc != 0 ? long(rc) : long(status.error), long(status.state));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        handle = 0;
        return 0;
    }

    int listEntries(netdial::DialLayer& layer)
    {
        std::vector<std::string> names;
        if (const unsigned rc = layer.enumEntries(phonebook, names))
            return int(rc);
        for (std::string& name : names) {
            char* p = name.data();
            m_owner->FirePhonebookEntry(p);
        }
        std::string empty;
        char* p = empty.data();
        m_owner->FirePhonebookEntry(p);
        return 0;
    }

    int listConnections(netdial::DialLayer& layer)
    {
        std::vector<netdial::Connection> connections;
        if (const unsigned rc = layer.enumConnections(connections))
            return int(rc);
        for (netdial::Connection& c : connections) {
            netdial::ConnectStatus status;
            const unsigned rc = layer.connectStatus(c.handle, status);
            std::string text = rc == 0 ? dialStatusText(status.state) : netdial::dialErrorText(rc);
            char* e = c.entryName.data();
            char* t = c.deviceType.data();
            char* n = c.deviceName.data();
            char* s = text.data();
            m_owner->FireConnectedEntry(c.handle, e, t, n, s);
        }
        std::string empty1, empty2, empty3, empty4;
        char* e = empty1.data();
        char* t = empty2.data();
        char* n = empty3.data();
        char* s = empty4.data();
        long zero = 0;
        m_owner->FireConnectedEntry(zero, e, t, n, s);
        return 0;
    }

    NetDial* m_owner;
    netdial::DialLayer* m_layer = nullptr;
    long m_dialHandle = 0;
    int m_dialError = 0;
    bool m_done = false;
    bool m_cancelled = false;
    bool m_dialing = false;
};

} // namespace wb

using wb::NetDialEngine;

NetDial::NetDial() : m_engine(new NetDialEngine(this))
{
    attachEngine(m_engine, &NetDial::windowProc);
}

NetDial::~NetDial() = default;

std::intptr_t NetDial::windowProc(BrekCore* object, wb::HiddenWindow*, unsigned msg,
                                  std::uintptr_t wParam, std::intptr_t lParam)
{
    if (msg == wb::kDialEventMessage) {
        NetDialEngine* engine = static_cast<NetDial*>(object)->m_engine;
        if (engine->dialing())
            engine->notified(static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
    }
    return 0;
}

int NetDial::FireConnectedEntry(long&, char*&, char*&, char*&, char*&) { return 0; }
int NetDial::FirePhonebookEntry(char*&) { return 0; }
int NetDial::FireStatus(long&, long&, char*&, char*&) { return 0; }

int NetDial::GetAction() { return m_engine->currentAction; }
int NetDial::SetAction(int action) { return m_engine->finish(m_engine->action(action)); }

#define WB_DIAL_TEXT(Name, member, size)                                                        \
    char* NetDial::Get##Name() { return m_engine->member.data(); }                             \
    int NetDial::Set##Name(char* value)                                                        \
    {                                                                                          \
        m_engine->member = wb::cut(value, size);                                               \
        return 0;                                                                              \
    }
WB_DIAL_TEXT(CallbackNumber, callbackNumber, 129)
WB_DIAL_TEXT(Domain, domain, 16)
WB_DIAL_TEXT(Password, password, 257)
WB_DIAL_TEXT(Phonebook, phonebook, 257)
WB_DIAL_TEXT(PhonebookEntry, entry, 257)
WB_DIAL_TEXT(PhoneNumber, phoneNumber, 129)
WB_DIAL_TEXT(User, user, 257)
#undef WB_DIAL_TEXT

long NetDial::GetHandle() { return m_engine->handle; }
int NetDial::SetHandle(long handle) { m_engine->handle = handle; return 0; }
