// The dial-up family: dials, hangs up and lists dial-up connections and phone-book entries
// through the platform's dial-up layer, on the calling thread. Where the machine has no
// dial-up service every action reports that the service cannot be loaded.
#pragma once

#include "ornel2/kit_engine.h"
#include "platform/netdial/dial_layer.h"

namespace ornel2 {

class NetDialEngine final : public KitEngine {
public:
    enum Property {
        kAction = 1, kCallbackNumber, kDomain, kHandle, kPassword, kPhonebook, kPhonebookEntry,
        kPhoneNumber, kUser,
    };
    enum DialError : int { kNoDialService = 300 };

    NetDialEngine();
    ~NetDialEngine() override;
    void reset();
    intptr_t getProperty(int number, int index, int* length) override;
    int setProperty(int number, int index, const char* value, int length) override;

    // The text of a dial state or error number.
    static std::string rasText(unsigned code);

protected:
    int performAction(int) override { return 0; }
    int eventId(int kind) const override;

private:
    int action(int action);
    void dialEvent(unsigned state, unsigned error);
    void hangUpAndPoll(long handle);
    void raiseStatus4(unsigned state, unsigned error);

    std::string m_callbackNumber, m_domain, m_phonebook, m_entry, m_phoneNumber;
    long m_handle = 0;
    long m_dialHandle = 0;
    netdial::DialLayer* m_layer = nullptr;
    int m_inProgress = 0;
    bool m_done = false;
    bool m_hungUp = false;
    unsigned m_lastRasError = 0;
};

} // namespace ornel2
