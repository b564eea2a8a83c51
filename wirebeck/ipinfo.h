// IPInfo: the exported host and service look-up component. Each Set of a query property
// starts one look-up that runs off the owner thread; its completion arrives on the owner
// thread: the result properties are filled and FireRequestComplete(request id, status, text)
// is raised. Up to 96 look-ups may be outstanding; each has its own result, so the properties
// hold the results of the last completed look-up.
//
//   SetHostName / SetHostAddress  -> HostName, HostAddress, HostAliases, OtherAddresses
//   SetServiceName / SetServicePort (with ServiceProtocol as filter)
//                                 -> ServiceName, ServicePort, ServiceProtocol, ServiceAliases
//   SetPendingRequests(n)         -> cancels every outstanding look-up from position n on
#pragma once

#include "wirebeck/socket_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class LookupEngine;
}

class WIREBECK_EXPORT IPInfo : public SocketComponent {
public:
    static constexpr int kMaxPendingRequests = 96;

    IPInfo();
    ~IPInfo() override;

    virtual int FireRequestComplete(long& requestId, unsigned short& status, char*& description);

    char* GetHostAddress();
    int SetHostAddress(char* address);
    char* GetHostName();
    int SetHostName(char* name);
    char* GetHostAliases();
    char* GetOtherAddresses();
    unsigned short GetServicePort();
    int SetServicePort(unsigned short port);
    char* GetServiceName();
    int SetServiceName(char* name);
    char* GetServiceProtocol();
    int SetServiceProtocol(char* protocol);
    char* GetServiceAliases();
    unsigned short GetPendingRequests();
    int SetPendingRequests(unsigned short count);
    long GetRequestID();
    char* GetLocalHost();

private:
    static std::intptr_t windowProc(BrekCore* object, wb::HiddenWindow* window, unsigned msg,
                                    std::uintptr_t wParam, std::intptr_t lParam);
    wb::LookupEngine* m_lookup;
};
