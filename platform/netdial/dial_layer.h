// The dial-up layer: the remote-access calls the dial-up component makes (dial, hang up, list
// phone-book entries and connections, connection status, stored dial parameters).
//
// Linux has no remote-access service: loadDialLayer() answers null there, and the component
// reports that dial-up is not available. Tests install a ScriptedDialLayer in its place.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The layer lives inside the wirebeck shared library; tests reach the same instance.
#define NETDIAL_EXPORT __attribute__((visibility("default")))

namespace netdial {

// Remote-access error numbers used by name.
enum DialError : unsigned {
    kInvalidHandle = 6,
    kLineBusy = 676,
    kNoAnswer = 678,
    kEntryNotFound = 623,
    kPasswordExpired = 648,
    kInteractiveMode = 703,
};

// Connection states (the designed numbers).
enum DialState : unsigned {
    kOpenPort = 0,
    kPortOpened = 1,
    kConnectDevice = 2,
    kDeviceConnected = 3,
    kAuthenticate = 5,
    kAuthenticated = 14,
    kInteractive = 4096,   // 4096 to 4099: the dial waits for the caller's input
    kRetryAuthentication = 4097,
    kCallbackSetByCaller = 4098,
    kPasswordExpiredState = 4099,
    kConnected = 8192,
    kDisconnected = 8193,
};

// The error a dial ends with when it stops to wait for input (states 4096 to 4099): the
// component cannot answer, so the attempt is hung up and fails. 0 for every other state.
NETDIAL_EXPORT unsigned pausedDialError(unsigned state);

struct DialParams {
    std::string entryName;
    std::string phoneNumber;
    std::string callbackNumber;
    std::string user;
    std::string password;
    std::string domain;
};

// What a credentials query reports; mask bits 1 user, 2 password, 4 domain.
struct Credentials {
    unsigned mask = 0;
    std::string user;
    std::string password;
    std::string domain;
};

struct Connection {
    long handle = 0;
    std::string entryName;
    std::string deviceType;
    std::string deviceName;
};

struct ConnectStatus {
    unsigned state = 0;
    unsigned error = 0;
};

// Called for each progress step of a dial; may be called from inside dial() or later.
using DialNotifier = std::function<void(unsigned state, unsigned error)>;

class NETDIAL_EXPORT DialLayer {
public:
    virtual ~DialLayer() = default;

    // Starts a dial; handle receives the connection handle. Returns 0 or an error number.
    virtual unsigned dial(const std::string& phonebook, const DialParams& params,
                          DialNotifier notify, long& handle) = 0;
    virtual unsigned hangUp(long handle) = 0;
    virtual unsigned connectStatus(long handle, ConnectStatus& status) = 0;
    virtual unsigned enumEntries(const std::string& phonebook, std::vector<std::string>& names) = 0;
    virtual unsigned enumConnections(std::vector<Connection>& connections) = 0;
    // Stored parameters of an entry (params.entryName names it).
    virtual unsigned entryDialParams(const std::string& phonebook, DialParams& params) = 0;
    // Stored credentials of an entry, where the service offers them (else hasCredentials false).
    virtual bool hasCredentials() const { return false; }
    virtual unsigned credentials(const std::string& phonebook, const std::string& entry,
                                 Credentials& out);
};

// Fills params (entryName names the entry) with the entry's stored log-on: its credentials
// where the layer offers them (user, password and domain as their mask bits say), else its
// stored dial parameters. Returns 0 or an error number.
NETDIAL_EXPORT unsigned storedEntryParams(DialLayer& layer, const std::string& phonebook,
                                          DialParams& params);

// The layer of this machine: the one installed for tests, else the system's (null on Linux).
NETDIAL_EXPORT DialLayer* loadDialLayer();
// Installs a layer in place of the system's (null restores it). Not owned.
NETDIAL_EXPORT void setDialLayer(DialLayer* layer);

} // namespace netdial
