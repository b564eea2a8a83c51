/*
 * Runs host and service look-ups on detached worker threads and reports each result through the
 * component's hidden window. A Set call reaches LookupEngine::start, which clears the results of
 * its kind, queues a LookupRequest under a fresh handle and starts a thread that calls the socket
 * table and posts a completion message. windowProc passes that message to HandleCompletion, which
 * finds the request by handle, removes it from the queue, copies a successful record into the
 * cut-down result fields and fires FireRequestComplete. The worker thread shares only its request
 * object, guarded by the request's mutex; the getters show the stored results through fixed-size
 * text properties.
 */
#include "wirebeck/ipinfo.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"
#include "wirebeck/socket_engine.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/text_property.h"
#include "wirebeck/winsock_binding.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace wb {

namespace {

// One outstanding look-up. The worker thread fills the result and posts the completion under
// `mutex`; cancelling takes the same mutex, so once cancelled nothing more is posted (and the
// window outlives every look-up that may still post to it).
struct LookupRequest {
    // Taken from ++m_nextHandle; it travels as the message's wParam and is the id reported to
    // FireRequestComplete.
    long handle = 0;
    // Picks which record the worker fills, which message it posts and which results
    // HandleCompletion updates.
    bool host = true;
    std::mutex mutex;
    // Set under mutex by cancelFrom; the worker checks it under the same mutex before posting.
    bool cancelled = false;
    int error = 0;
    HostRecord hostRecord;
    ServiceRecord serviceRecord;
};

// Joins texts with single spaces, cut at limit characters.
std::string joined(const std::vector<std::string>& parts, std::size_t limit)
{
    // Example: {"a", "bb"} with limit 3 builds "a bb", which is then cut to "a b".
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += ' ';
        out += p;
    }
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

// substr returns the whole text when it is shorter than limit.
std::string cut(const std::string& text, std::size_t limit)
{
    return text.substr(0, limit);
}

// These limits match the TextProperty sizes below, so every stored result fits its property.
constexpr std::size_t kJoinedLimit = 2016;
constexpr std::size_t kHostNameLimit = 96;
constexpr std::size_t kServiceFieldLimit = 24;
constexpr std::size_t kServiceAliasesLimit = 96;

} // namespace

class LookupEngine final : public SocketEngine {
public:
    explicit LookupEngine(IPInfo* owner) : SocketEngine(owner), m_info(owner) {}
    // Marks every queued request cancelled so that no worker posts once the engine is gone; the
    // threads still run to their end.
    ~LookupEngine() override { cancelFrom(0); }

    // Drops the queue and every result, the service protocol included, and sets the request id
    // back to 0; handles keep counting.
    int Reset() override
    {
        SocketEngine::Reset();
        m_queue.clear();
        m_requestId = 0;
        clearHost();
        clearService();
        m_serviceProtocol.clear();
        return 1;
    }

    int StartHostByName(const char* name)
    {
        // A null name counts as empty; the query is cut to 96 characters.
        const std::string query = cut(name ? name : "", kHostNameLimit);
        return start(true, [query](const SocketOps& ops, LookupRequest& r) {
            return ops.gethostbyname(query.c_str(), r.hostRecord);
        }, [this, query] { m_hostName = query; });
    }

    int StartHostByAddress(const char* text)
    {
        // Null or empty text only zeroes the stored address and starts no look-up.
        if (!text || !*text) {
            m_hostAddress = 0;
            return 0;
        }
        std::uint32_t address = 0xFFFFFFFFu;
        parseDottedAddress(text, address);
        return start(true, [address](const SocketOps& ops, LookupRequest& r) {
            return ops.gethostbyaddr(address, r.hostRecord);
        }, [this, address] { m_hostAddress = address; });
    }

    int StartServiceByName(const char* name)
    {
        const std::string query = cut(name ? name : "", kServiceFieldLimit);
        // Copied now, so a later SetServiceProtocol does not change a look-up already running.
        const std::string protocol = m_serviceProtocol;
        return start(false, [query, protocol](const SocketOps& ops, LookupRequest& r) {
            return ops.getservbyname(query.c_str(), protocol.c_str(), r.serviceRecord);
        }, [this, query] { m_serviceName = query; });
    }

    int StartServiceByPort(std::uint16_t port)
    {
        // Port 0 only zeroes the stored port and starts no look-up.
        if (port == 0) {
            m_servicePort = 0;
            return 0;
        }
        const std::string protocol = m_serviceProtocol;
        return start(false, [port, protocol](const SocketOps& ops, LookupRequest& r) {
            // Sent in network order; HandleCompletion turns the reply's port back with ntohs.
            return ops.getservbyport(htons(port), protocol.c_str(), r.serviceRecord);
        }, [this, port] { m_servicePort = port; });
    }

    int SetServiceProtocol(const char* protocol)
    {
        // Only stored; the next service look-up uses it.
        m_serviceProtocol = cut(protocol ? protocol : "", kServiceFieldLimit);
        return 0;
    }

    int SetPendingRequests(std::uint16_t count)
    {
        // Cancels the newest requests until count remain. Example: 5 pending and count 2 drops the
        // last 3; a count at or above the queue size does nothing.
        cancelFrom(count);
        return 0;
    }

    int HandleCompletion(std::uintptr_t wParam, std::intptr_t lParam)
    {
        const long handle = long(wParam);
        auto it = std::find_if(m_queue.begin(), m_queue.end(),
                               [handle](const auto& r) { return r->handle == handle; });
        // Also reached when a request was cancelled after its worker had already posted, since
        // cancelling removes it from the queue.
        if (it == m_queue.end()) {
            FireError(132, "Message for unknown request.");
            return 0;
        }
        std::shared_ptr<LookupRequest> request = *it;
        m_queue.erase(it);
        // lParam is the value built by makeSelectReply(0, error) in the worker.
        const int error = selectError(long(lParam));
        if (request->host && error == 0) {
            const HostRecord& h = request->hostRecord;
            // The first address becomes HostAddress; the loop below leaves out every copy of it.
            // Example: {A, B, A} gives A and "B".
            m_hostAddress = h.addresses.empty() ? 0 : h.addresses.front();
            m_hostName = cut(h.name, kHostNameLimit);
            m_hostAliases = joined(h.aliases, kJoinedLimit);
            std::vector<std::string> others;
            for (std::uint32_t a : h.addresses) {
                if (a != m_hostAddress)
                    others.push_back(dottedAddress(a));
            }
            m_otherAddresses = joined(others, kJoinedLimit);
        }
        else if (!request->host && error == 0) {
            const ServiceRecord& s = request->serviceRecord;
            m_servicePort = ntohs(s.port);
            m_serviceName = cut(s.name, kServiceFieldLimit);
            m_serviceProtocol = cut(s.protocol, kServiceFieldLimit);
            m_serviceAliases = joined(s.aliases, kServiceAliasesLimit);
        }
        // Copied into locals because the event takes references; description points into text,
        // which lives until this method returns.
        long id = handle;
        unsigned short status = static_cast<unsigned short>(error);
        std::string text = statusDescription(error);
        char* description = text.data();
        m_info->FireRequestComplete(id, status, description);
        return 0;
    }

    // A zero address shows as empty text.
    char* hostAddressText() { return m_hostAddressText.Show(m_hostAddress ? dottedAddress(m_hostAddress) : std::string()); }
    char* hostNameText() { return m_hostNameText.Show(m_hostName); }
    char* hostAliasesText() { return m_hostAliasesText.Show(m_hostAliases); }
    char* otherAddressesText() { return m_otherAddressesText.Show(m_otherAddresses); }
    char* serviceNameText() { return m_serviceNameText.Show(m_serviceName); }
    char* serviceProtocolText() { return m_serviceProtocolText.Show(m_serviceProtocol); }
    char* serviceAliasesText() { return m_serviceAliasesText.Show(m_serviceAliases); }

    std::uint16_t pending() const { return static_cast<std::uint16_t>(m_queue.size()); }

    std::uint32_t m_hostAddress = 0;
    std::string m_hostName, m_hostAliases, m_otherAddresses;
    std::uint16_t m_servicePort = 0;
    std::string m_serviceName, m_serviceProtocol, m_serviceAliases;
    // Handle of the last request that started; not changed by a failed start.
    long m_requestId = 0;

private:
    using Query = std::function<int(const SocketOps&, LookupRequest&)>;

    void clearHost()
    {
        m_hostAddress = 0;
        m_hostName.clear();
        m_hostAliases.clear();
        m_otherAddresses.clear();
    }

    void clearService()
    {
        m_servicePort = 0;
        m_serviceName.clear();
        m_serviceAliases.clear();
    }

    // Starts a look-up and keeps what the Set asked for (keepQuery) in its property, whatever
    // the start's outcome: a start clears the results of its kind, never the query itself.
    int start(bool host, Query query, const std::function<void()>& keepQuery)
    {
        // keepQuery runs after startLookup because startLookup's clearHost or clearService would
        // otherwise wipe the query just stored.
        const int rc = startLookup(host, std::move(query));
        keepQuery();
        return rc;
    }

    int startLookup(bool host, Query query)
    {
        clearLastError();
        // Early returns leave the old results in place: a full queue sets error 131, while
        // WSANOTINITIALISED and WSAEINVAL come back without fail.
        if (m_queue.size() >= std::size_t(IPInfo::kMaxPendingRequests))
            return fail(131, "Request queue is full.");
        if (WinsockBinding::instance().referenceCount() == 0)
            return WSANOTINITIALISED;
        HiddenWindow* target = window();
        if (!target)
            return WSAEINVAL;
        host ? clearHost() : clearService();

        auto request = std::make_shared<LookupRequest>();
        // Handles start at 1 and keep rising across Reset, so a late message never matches a newer
        // request.
        request->handle = ++m_nextHandle;
        request->host = host;
        const SocketOps ops = socketOps();   // the table as bound now; the look-up runs on it
        const unsigned message = host ? kHostLookupMessage : kServiceLookupMessage;
        try {
            std::thread([request, ops, query = std::move(query), target, message] {
                const int rc = query(ops, *request);
                // The error is read on the worker thread straight after the call, from the same
                // table.
                const int error = rc == 0 ? 0 : ops.WSAGetLastError();
                // Holding the mutex while posting means a cancel either happens before the check
                // or waits until the post is done.
                std::lock_guard lock(request->mutex);
                if (request->cancelled)
                    return;
                request->error = error;
                target->postMessage(message, std::uintptr_t(request->handle), makeSelectReply(0, error));
            }).detach();
        }
        catch (const std::system_error&) {
            // The thread could not be made: the handle is used up, the request is dropped and the
            // results of its kind are already cleared.
            return WSAENOBUFS;
        }
        m_requestId = request->handle;
        m_queue.push_back(std::move(request));
        return 0;
    }

    void cancelFrom(std::size_t position)
    {
        // Pops from the back, so the newest requests go first.
        while (m_queue.size() > position) {
            std::shared_ptr<LookupRequest> r = m_queue.back();
            m_queue.pop_back();
            std::lock_guard lock(r->mutex);
            r->cancelled = true;
        }
    }

    IPInfo* m_info;
    std::vector<std::shared_ptr<LookupRequest>> m_queue;   // oldest first
    long m_nextHandle = 0;
    TextProperty<15> m_hostAddressText;
    TextProperty<kHostNameLimit> m_hostNameText;
    TextProperty<kJoinedLimit> m_hostAliasesText, m_otherAddressesText;
    TextProperty<kServiceFieldLimit> m_serviceNameText, m_serviceProtocolText;
    TextProperty<kServiceAliasesLimit> m_serviceAliasesText;
};

} // namespace wb

IPInfo::IPInfo() : m_lookup(new wb::LookupEngine(this))
{
    // Routes the hidden window's messages for this component to windowProc.
    attachEngine(m_lookup, &IPInfo::windowProc);
}

IPInfo::~IPInfo() = default;

std::intptr_t IPInfo::windowProc(BrekCore* object, wb::HiddenWindow*, unsigned msg,
                                 std::uintptr_t wParam, std::intptr_t lParam)
{
    // Any other message is ignored and answers 0.
    if (msg == wb::kHostLookupMessage || msg == wb::kServiceLookupMessage)
        return static_cast<IPInfo*>(object)->m_lookup->HandleCompletion(wParam, lParam);
    return 0;
}

// Default event handler; it does nothing and returns 0.
int IPInfo::FireRequestComplete(long&, unsigned short&, char*&) { return 0; }

char* IPInfo::GetHostAddress() { return m_lookup->hostAddressText(); }
int IPInfo::SetHostAddress(char* address) { return m_lookup->run([&] { return m_lookup->StartHostByAddress(address); }); }
char* IPInfo::GetHostName() { return m_lookup->hostNameText(); }
int IPInfo::SetHostName(char* name) { return m_lookup->run([&] { return m_lookup->StartHostByName(name); }); }
char* IPInfo::GetHostAliases() { return m_lookup->hostAliasesText(); }
char* IPInfo::GetOtherAddresses() { return m_lookup->otherAddressesText(); }
// The port is returned as a number, with no text property.
unsigned short IPInfo::GetServicePort() { return m_lookup->m_servicePort; }
int IPInfo::SetServicePort(unsigned short port) { return m_lookup->run([&] { return m_lookup->StartServiceByPort(port); }); }
char* IPInfo::GetServiceName() { return m_lookup->serviceNameText(); }
int IPInfo::SetServiceName(char* name) { return m_lookup->run([&] { return m_lookup->StartServiceByName(name); }); }
char* IPInfo::GetServiceProtocol() { return m_lookup->serviceProtocolText(); }
int IPInfo::SetServiceProtocol(char* protocol) { return m_lookup->run([&] { return m_lookup->SetServiceProtocol(protocol); }); }
char* IPInfo::GetServiceAliases() { return m_lookup->serviceAliasesText(); }
unsigned short IPInfo::GetPendingRequests() { return m_lookup->pending(); }
int IPInfo::SetPendingRequests(unsigned short count) { return m_lookup->run([&] { return m_lookup->SetPendingRequests(count); }); }
long IPInfo::GetRequestID() { return m_lookup->m_requestId; }
char* IPInfo::GetLocalHost() { return m_lookup->GetLocalHost(); }
