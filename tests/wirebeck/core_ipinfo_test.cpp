// IPInfo: host and service look-ups off the owner thread, results delivered on it.
#include "core_peer.h"
#include "test_support.h"
#include "wirebeck/ipinfo.h"
#include "wirebeck/ipport.h"
#include "wirebeck/mcast.h"
#include "wirebeck/socket_ops.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <string>
#include <vector>

namespace {

// Lets string literals be passed to the component setters, whose parameters are non-const char*.
char* text(const char* s) { return const_cast<char*>(s); }

// Keeps every completion and error the component fires, so a test can wait for them and then
// inspect their ids, statuses and texts in order.
class RecordingInfo : public IPInfo {
public:
    // Loads the socket binding. Without it, look-ups are refused with 10093 (see
    // WithoutWinsockLookupsAreRefused). Overrides installed after construction land in the table
    // this binding uses.
    RecordingInfo() { SetWinsockLoaded(1); }
    int FireRequestComplete(long& id, unsigned short& status, char*& description) override
    {
        // Look-ups run elsewhere; their results arrive on the thread that owns the component.
        EXPECT_EQ(QThread::currentThread(), thread);
        // The description is copied into a std::string at once, so the recorded text does not
        // depend on the char* handed to the callback.
        completed.push_back({id, status, description});
        return 0;
    }
    int FireError(unsigned short& code, char*& description) override
    {
        errors.emplace_back(code, description);
        return 0;
    }
    struct Completion {
        long id;
        int status;
        std::string text;
    };
    // Pumps the event loop until at least n completions have arrived and returns false on
    // time-out. Completions accumulate, so the k-th request of a test waits for k.
    bool waitFor(std::size_t n)
    {
        return tq::test::waitFor([&] { return completed.size() >= n; });
    }
    // Captured at construction; FireRequestComplete compares the delivering thread against it.
    QThread* thread = QThread::currentThread();
    std::vector<Completion> completed;
    std::vector<std::pair<int, std::string>> errors;
};

TEST(IPInfo, LocalhostByNameAndByAddress)
{
    RecordingInfo info;
    ASSERT_EQ(info.SetHostName(text("localhost")), 0);
    // Read straight after the Set, this is the id of the look-up just queued, later matched
    // against the completion's id.
    const long id = info.GetRequestID();
    EXPECT_NE(id, 0);
    ASSERT_TRUE(info.waitFor(1));
    EXPECT_EQ(info.completed[0].id, id);
    EXPECT_EQ(info.completed[0].status, 0);
    EXPECT_EQ(info.completed[0].text, "OK");
    EXPECT_STREQ(info.GetHostAddress(), "127.0.0.1");
    EXPECT_STREQ(info.GetHostName(), "localhost");
    // Back to zero once the one outstanding look-up has delivered its completion.
    EXPECT_EQ(info.GetPendingRequests(), 0);

    ASSERT_EQ(info.SetHostAddress(text("127.0.0.1")), 0);
    ASSERT_TRUE(info.waitFor(2));
    EXPECT_EQ(info.completed[1].status, 0);
    EXPECT_STRNE(info.GetHostName(), "");
}

TEST(IPInfo, ServiceByNameAndByPort)
{
    RecordingInfo info;
    // The protocol filter is set before the service look-ups that use it.
    info.SetServiceProtocol(text("tcp"));
    ASSERT_EQ(info.SetServiceName(text("http")), 0);
    ASSERT_TRUE(info.waitFor(1));
    EXPECT_EQ(info.completed[0].status, 0);
    EXPECT_EQ(info.GetServicePort(), 80);
    EXPECT_STREQ(info.GetServiceName(), "http");
    EXPECT_STREQ(info.GetServiceProtocol(), "tcp");

    ASSERT_EQ(info.SetServicePort(21), 0);
    ASSERT_TRUE(info.waitFor(2));
    EXPECT_STREQ(info.GetServiceName(), "ftp");
    EXPECT_EQ(info.GetServicePort(), 21);

    ASSERT_EQ(info.SetServiceName(text("no-such-service")), 0);
    ASSERT_TRUE(info.waitFor(3));
    // An unknown service completes with status 11004 and leaves the port at 0 rather than at the
    // earlier 21.
    EXPECT_EQ(info.completed[2].status, 11004);
    EXPECT_EQ(info.GetServicePort(), 0);
}

// The service texts keep 24 characters: the protocol filter as set, the name as looked up.
TEST(IPInfo, ServiceTextsKeepTwentyFourCharacters)
{
    const struct {
        // Member-function pointers let one loop check the protocol and name texts through the same
        // steps.
        int (IPInfo::*set)(char*);
        char* (IPInfo::*get)();
    } cases[] = {{&IPInfo::SetServiceProtocol, &IPInfo::GetServiceProtocol},
                 {&IPInfo::SetServiceName, &IPInfo::GetServiceName}};
    for (const auto& c : cases) {
        RecordingInfo info;
        // Thirty characters, six over the limit, so the getter must return exactly the first 24.
        std::string value(30, 'p');
        ASSERT_EQ((info.*c.set)(value.data()), 0);
        EXPECT_EQ(std::string((info.*c.get)()), std::string(24, 'p'));
        // Cancels the name look-up the Set queued, so no completion arrives after info is gone;
        // the protocol setter queues nothing, so this is harmless there.
        ASSERT_EQ(info.SetPendingRequests(0), 0);
    }
}

TEST(IPInfo, UnknownHostReportsHostNotFound)
{
    RecordingInfo info;
    ASSERT_EQ(info.SetHostName(text("no-such-host.invalid")), 0);
    ASSERT_TRUE(info.waitFor(1));
    // The description has the form "[code] message", and it is the same text as the status.
    EXPECT_EQ(info.completed[0].status, 11001);
    EXPECT_EQ(info.completed[0].text, "[11001] Host not found.");
    // A failed look-up leaves no address behind.
    EXPECT_STREQ(info.GetHostAddress(), "");
}

TEST(IPInfo, FirstAddressAndTheOthers)
{
    RecordingInfo info;   // loads the binding first: the override goes into the bound table
    // For the guard's lifetime, every name look-up returns this record: three addresses and two
    // aliases.
    wbtest::OpOverride guard(wb::ws().gethostbyname, +[](const char*, wb::HostRecord& out) {
        out.name = "multi.example";
        out.aliases = {"m1", "m2"};
        for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
            std::uint32_t address = 0;
            // Converts each dotted text into the uint32_t form the record stores.
            wb::parseDottedAddress(a, address);
            out.addresses.push_back(address);
        }
        return 0;
    });
    ASSERT_EQ(info.SetHostName(text("multi.example")), 0);
    ASSERT_TRUE(info.waitFor(1));
    EXPECT_STREQ(info.GetHostAddress(), "10.0.0.1");
    // The first address goes to HostAddress; the remaining ones are joined with single spaces.
    EXPECT_STREQ(info.GetOtherAddresses(), "10.0.0.2 10.0.0.3");
    EXPECT_STREQ(info.GetHostAliases(), "m1 m2");
}

// Look-ups that wait until released, so that many stay outstanding.
std::atomic<bool> g_release{false};

// Spins in 1 ms sleeps until g_release is set, keeping each look-up outstanding, then returns a
// fixed one-address record.
int slowLookup(const char*, wb::HostRecord& out)
{
    while (!g_release.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    out.name = "slow";
    out.addresses = {0x0100007F};
    return 0;
}

TEST(IPInfo, QueueLimitAndCancelling)
{
    IPInfo holder;   // keeps the binding (and the override) in place throughout
    holder.SetWinsockLoaded(1);
    wbtest::OpOverride guard(wb::ws().gethostbyname, &slowLookup);
    // Reset before queuing, because the second block below sets and clears it again.
    g_release = false;
    {
        RecordingInfo info;
        // Fills the queue exactly to its limit, and each of these must be accepted.
        for (int i = 0; i < IPInfo::kMaxPendingRequests; ++i) {
            ASSERT_EQ(info.SetHostName(text("slow")), 0) << i;
        }
        // One request over the limit is refused with 131, and the queue size stays unchanged.
        EXPECT_EQ(info.SetHostName(text("slow")), 131);
        EXPECT_STREQ(info.GetLastError(), "Request queue is full.");
        EXPECT_EQ(info.GetPendingRequests(), IPInfo::kMaxPendingRequests);

        // Keep the first two; the rest are cancelled and never complete.
        ASSERT_EQ(info.SetPendingRequests(2), 0);
        EXPECT_EQ(info.GetPendingRequests(), 2);
        g_release = true;
        // After release, wait for the two kept look-ups. Then pump a further 100 ms (the predicate
        // is never true) so a cancelled look-up that did complete would show up here.
        ASSERT_TRUE(info.waitFor(2));
        tq::test::waitFor([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(info.completed.size(), 2u);
        // Cancelling fires no error event.
        EXPECT_TRUE(info.errors.empty());
        EXPECT_EQ(info.GetPendingRequests(), 0);
    }
    // A component destroyed with look-ups outstanding: they end quietly.
    g_release = false;
    {
        RecordingInfo info;
        // The look-up is still blocked when info is destroyed. The 50 ms of pumping after the
        // release gives it time to end before guard and holder go out of scope.
        info.SetHostName(text("slow"));
    }
    g_release = true;
    tq::test::waitFor([] { return false; }, std::chrono::milliseconds(50));
}

TEST(IPInfo, WithoutWinsockLookupsAreRefused)
{
    IPInfo info;   // holds no reference; no other component in this program does either
    // Refused up front with 10093 when the binding is not loaded, and nothing is queued.
    EXPECT_EQ(info.SetHostName(text("localhost")), 10093);
    EXPECT_EQ(info.GetPendingRequests(), 0);
}

} // namespace

TEST(IPInfo, NameThatResolvesToNoAddressIsRefusedNotRead)
{
    RecordingInfo info;   // loads the binding first: the override goes into the bound table
    wbtest::OpOverride guard(wb::ws().gethostbyname, +[](const char*, wb::HostRecord& out) {
        // The record has a name but an empty address list.
        out.name = "bare.example";   // a look-up that succeeds with an empty address list
        return 0;
    });
    IPPort port;
    port.SetWinsockLoaded(1);
    // IPPort refuses a host whose look-up yields no address, returning 11004.
    EXPECT_EQ(port.SetRemoteHost(text("bare.example")), 11004);
    // A dotted address is still accepted after the refusal.
    EXPECT_EQ(port.SetRemoteHost(text("127.0.0.1")), 0);
}

namespace {
// Shared body of the four overrides: it sets 11001 as the last error and reports failure, so each
// look-up completes with status 11001.
int lookUpFails()
{
    wb::posixSocketOps().WSASetLastError(11001);
    return -1;
}
} // namespace

// What a Set asks for is kept while its look-up runs and after a look-up that failed: a start
// clears only the results of its kind.
TEST(IPInfo, EachQueryIsKeptWhileItsLookUpRunsAndAfterItFails)
{
    RecordingInfo info;   // loads the binding first: the overrides go into the bound table
    // The unary + turns the captureless lambda into a plain function pointer matching the table
    // entry's type.
    wbtest::OpOverride byName(wb::ws().gethostbyname, +[](const char*, wb::HostRecord&) { return lookUpFails(); });
    wbtest::OpOverride byAddr(wb::ws().gethostbyaddr, +[](std::uint32_t, wb::HostRecord&) { return lookUpFails(); });
    wbtest::OpOverride servName(wb::ws().getservbyname,
                                +[](const char*, const char*, wb::ServiceRecord&) { return lookUpFails(); });
    wbtest::OpOverride servPort(wb::ws().getservbyport,
                                +[](std::uint16_t, const char*, wb::ServiceRecord&) { return lookUpFails(); });
    const struct {
        const char* property;
        std::function<int()> set;
        std::function<std::string()> get;
        std::string expected;
    } cases[] = {
        {"HostName", [&] { return info.SetHostName(text("gone.example")); },
         [&] { return std::string(info.GetHostName()); }, "gone.example"},
        {"HostAddress", [&] { return info.SetHostAddress(text("10.1.2.3")); },
         [&] { return std::string(info.GetHostAddress()); }, "10.1.2.3"},
        {"ServiceName", [&] { return info.SetServiceName(text("gone")); },
         [&] { return std::string(info.GetServiceName()); }, "gone"},
        {"ServicePort", [&] { return info.SetServicePort(4242); },
         [&] { return std::to_string(info.GetServicePort()); }, "4242"},
    };
    // Counts completions across cases, since they all accumulate in the one info.
    std::size_t done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        ASSERT_EQ(c.set(), 0);
        // The requested value is readable straight after the Set, before its look-up completes.
        EXPECT_EQ(c.get(), c.expected) << "while the look-up runs";
        ASSERT_TRUE(info.waitFor(++done));
        // The failure reached the callback with the error code that lookUpFails set.
        EXPECT_EQ(info.completed.back().status, 11001);
        EXPECT_EQ(c.get(), c.expected) << "after the look-up failed";
    }
}

// Every text property a component hands out keeps its own answer: reading a second one leaves
// the first where the caller holds it (both in one printf, say).
TEST(TextProperties, EachGetterAnswersInABufferOfItsOwn)
{
    RecordingInfo info;
    ASSERT_EQ(info.SetHostName(text("localhost")), 0);
    ASSERT_TRUE(info.waitFor(1));
    info.SetServiceProtocol(text("tcp"));
    ASSERT_EQ(info.SetServiceName(text("http")), 0);
    ASSERT_TRUE(info.waitFor(2));
    // Multicast getters are included so buffers are checked across components, not only within
    // IPInfo.
    MCast mcast;
    mcast.SetWinsockLoaded(1);
    ASSERT_EQ(mcast.SetMulticastGroup(text("239.1.2.3")), 0);
    ASSERT_EQ(mcast.SetReceiveInterface(text("127.0.0.1")), 0);

    struct Getter {
        const char* name;
        std::function<char*()> get;
    };
    const std::vector<Getter> getters{
        {"host name", [&] { return info.GetHostName(); }},
        {"host address", [&] { return info.GetHostAddress(); }},
        {"host aliases", [&] { return info.GetHostAliases(); }},
        {"other addresses", [&] { return info.GetOtherAddresses(); }},
        {"service name", [&] { return info.GetServiceName(); }},
        {"service protocol", [&] { return info.GetServiceProtocol(); }},
        {"service aliases", [&] { return info.GetServiceAliases(); }},
        {"winsock info", [&] { return info.GetWinsockInfo(); }},
        {"winsock status", [&] { return info.GetWinsockStatus(); }},
        {"winsock path", [&] { return info.GetWinsockPath(); }},
        {"multicast group", [&] { return mcast.GetMulticastGroup(); }},
        {"receive interface", [&] { return mcast.GetReceiveInterface(); }},
        {"send interface", [&] { return mcast.GetSendInterface(); }},
    };
    // held keeps each returned pointer and answers copies its text immediately. Comparing them
    // only after all getters have run exposes any buffer that a later getter reused.
    std::vector<char*> held;
    std::vector<std::string> answers;
    for (const Getter& g : getters) {
        held.push_back(g.get());
        answers.emplace_back(held.back());
    }
    // Only values the setup fixes are checked; aliases and the winsock texts are compared just
    // against their own earlier copies.
    EXPECT_EQ(answers[0], "localhost");
    EXPECT_EQ(answers[1], "127.0.0.1");
    EXPECT_EQ(answers[4], "http");
    EXPECT_EQ(answers[5], "tcp");
    EXPECT_EQ(answers[10], "239.1.2.3");
    EXPECT_EQ(answers[11], "127.0.0.1");
    for (std::size_t i = 0; i < getters.size(); ++i)
        EXPECT_EQ(std::string(held[i]), answers[i]) << getters[i].name << " was overwritten by a later getter";
}
