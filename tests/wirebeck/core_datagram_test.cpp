// UDPPort, MCast and ICMPPort over the loopback interface.
#include "test_support.h"
#include "wirebeck/icmpport.h"
#include "wirebeck/mcast.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/udpport.h"

#include <arpa/inet.h>
#include <functional>
#include <unistd.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Exercises the datagram ports over loopback. Each test builds ports whose event hooks are
// overridden to record what arrives, activates them, sends through one, and waits with
// tq::test::waitFor until the records show the expected deliveries or errors. Recording wraps
// UDPPort or MCast and RecordingIcmp wraps ICMPPort; their vectors are filled from FireDataIn and
// FireError and read by the waiting test, and an optional onData callback lets a test act on a
// port from inside its own event. Two tests swap an entry of wb::ws() for a capture-less lambda to
// simulate a system call, and restore the saved entry before their final checks. text only strips
// const, because the port setters take char*.
char* text(const char* s) { return const_cast<char*>(s); }

// One delivery as FireDataIn reported it: the bytes copied by length, so embedded or empty data
// survives, plus the sender's address text and port.
struct Datagram {
    std::string data;
    std::string source;
    int port;
};

template <typename Base>
class Recording : public Base {
public:
    // Every recording port starts with WinsockLoaded set and LocalHost on loopback, so it binds
    // where the other test ports send; a test may still override LocalHost before activating.
    Recording()
    {
        this->SetWinsockLoaded(1);
        this->SetLocalHost(text("127.0.0.1"));
    }
    // Copies the event arguments before running onData, so a callback that changes the port, or
    // sends more data, sees this datagram already counted in got.
    int FireDataIn(char*& data, unsigned short& length, char*& source, unsigned short& port) override
    {
        got.push_back({std::string(data, length), source, port});
        // Reading data[length] relies on the port placing a terminator after the payload; one
        // unterminated delivery clears the flag for good.
        terminated = terminated && data[length] == '\0';
        if (onData)
            onData();
        return 0;
    }
    int FireError(unsigned short& code, char*& description) override
    {
        errors.emplace_back(code, description);
        return 0;
    }
    // Written from the port's event calls and polled by waitFor in the test body.
    std::vector<Datagram> got;
    std::vector<std::pair<int, std::string>> errors;
    // Starts true and can only turn false.
    bool terminated = true;
    // Empty unless a test sets it; it runs after every recorded datagram.
    std::function<void()> onData;
};

using RecordingUdp = Recording<UDPPort>;
using RecordingMCast = Recording<MCast>;

TEST(UDPPort, DatagramsCarryTheirSource)
{
    // Both ports take their local ports from the system, so sender needs receiver's port before it
    // can send.
    RecordingUdp receiver, sender;
    ASSERT_EQ(receiver.SetActive(1), 0);
    ASSERT_EQ(sender.SetActive(1), 0);
    ASSERT_NE(receiver.GetLocalPort(), 0);
    EXPECT_STREQ(receiver.GetLocalHost(), "127.0.0.1");
    sender.SetRemoteHost(text("localhost"));
    EXPECT_STREQ(sender.GetRemoteHost(), "127.0.0.1");
    sender.SetRemotePort(receiver.GetLocalPort());
    EXPECT_EQ(sender.SetDataToSend(text("one"), 3), 0);
    EXPECT_EQ(sender.SetDataToSend(text("two"), 3), 0);
    // Waiting for exactly two deliveries and then checking their order shows that loopback kept
    // "one" before "two".
    ASSERT_TRUE(tq::test::waitFor([&] { return receiver.got.size() == 2; }));
    EXPECT_EQ(receiver.got[0].data, "one");
    EXPECT_EQ(receiver.got[1].data, "two");
    EXPECT_EQ(receiver.got[0].source, "127.0.0.1");
    // The source port in the event is the sender's bound local port.
    EXPECT_EQ(receiver.got[0].port, sender.GetLocalPort());
    EXPECT_TRUE(receiver.terminated);
}

TEST(UDPPort, EmptyDatagramIsDeliveredAndPortStaysActive)
{
    // The component's own empty send produces no datagram, so a plain socket sends the empty one;
    // "x" then proves the port kept reading after it.
    RecordingUdp receiver, sender;
    ASSERT_EQ(receiver.SetActive(1), 0);
    ASSERT_EQ(sender.SetActive(1), 0);
    sender.SetRemoteHost(text("127.0.0.1"));
    sender.SetRemotePort(receiver.GetLocalPort());
    EXPECT_EQ(sender.SetDataToSend(text(""), 0), 0);   // the component sends nothing for 0 bytes
    // A peer's empty datagram is a datagram, not the end of the port.
    const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = wb::makeAddress(htonl(INADDR_LOOPBACK), receiver.GetLocalPort());
    ASSERT_EQ(::sendto(raw, "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    ::close(raw);
    ASSERT_EQ(sender.SetDataToSend(text("x"), 1), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return receiver.got.size() == 2; }));
    // If the component had also sent an empty datagram, got[1] would be "" rather than "x", so
    // this also checks that it sent nothing.
    EXPECT_EQ(receiver.got[0].data, "");
    EXPECT_EQ(receiver.got[1].data, "x");
    EXPECT_EQ(receiver.GetActive(), 1);
}

// A datagram larger than the packet size is refused with 10040, never delivered cut short as
// if it were whole; the port goes on with the next one.
TEST(UDPPort, OversizedDatagramIsReportedNotCut)
{
    // Runs once with an unconnected receiver and once with a connected one, because reading may
    // take a different path in each.
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        RecordingUdp receiver, sender;
        ASSERT_EQ(sender.SetActive(1), 0);
        // With a packet size of 8, the 16-byte datagram is over the limit and the 5-byte "whole"
        // is within it.
        receiver.SetMaxPacketSize(8);
        // A connected receiver must have its remote end set before SetActive, because those
        // settings are refused while it is active; so the sender is activated first to learn its
        // port.
        if (connected) {
            receiver.SetUseConnection(1);
            receiver.SetRemoteHost(text("127.0.0.1"));
            receiver.SetRemotePort(sender.GetLocalPort());
        }
        ASSERT_EQ(receiver.SetActive(1), 0);
        sender.SetRemoteHost(text("127.0.0.1"));
        sender.SetRemotePort(receiver.GetLocalPort());
        ASSERT_EQ(sender.SetDataToSend(text("0123456789abcdef"), 16), 0);
        ASSERT_EQ(sender.SetDataToSend(text("whole"), 5), 0);
        ASSERT_TRUE(tq::test::waitFor([&] { return !receiver.got.empty(); }));
        // Exactly one delivery shows that no cut-down piece of the oversized datagram arrived
        // before "whole".
        ASSERT_EQ(receiver.got.size(), 1u);
        EXPECT_EQ(receiver.got[0].data, "whole");
        // A single error entry: the oversized datagram is reported once and nothing else fails.
        EXPECT_EQ(receiver.errors, (std::vector<std::pair<int, std::string>>{{10040, "Winsock error in recv()"}}));
        EXPECT_EQ(receiver.GetActive(), 1);
    }
}

TEST(UDPPort, AcceptDataHoldsDatagramsInTheSocket)
{
    RecordingUdp receiver, sender;
    ASSERT_EQ(receiver.SetActive(1), 0);
    ASSERT_EQ(sender.SetActive(1), 0);
    sender.SetRemoteHost(text("127.0.0.1"));
    sender.SetRemotePort(receiver.GetLocalPort());
    // The callback switches accepting off from inside the first delivery, so "b" and "c" must stay
    // queued in the socket.
    receiver.onData = [&] { receiver.SetAcceptData(0); };
    for (const char* d : {"a", "b", "c"})
        sender.SetDataToSend(text(d), 1);
    ASSERT_TRUE(tq::test::waitFor([&] { return !receiver.got.empty(); }));
    // A predicate that is never true turns waitFor into a 100 ms pause, long enough for held
    // datagrams to show up if they were not held.
    tq::test::waitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(receiver.got.size(), 1u);
    // Cleared first, so re-enabling does not stop again after the next datagram; all three
    // arriving shows none were dropped while held.
    receiver.onData = nullptr;
    receiver.SetAcceptData(1);
    ASSERT_TRUE(tq::test::waitFor([&] { return receiver.got.size() == 3; }));
}

TEST(UDPPort, RemoteEndMayChangeWhileActiveWithoutConnection)
{
    // Without UseConnection the sender may retarget RemotePort while active, so "1" goes to first
    // and "2" to second.
    RecordingUdp first, second, sender;
    for (auto* p : {&first, &second, &sender}) {
        ASSERT_EQ(p->SetActive(1), 0);
    }
    sender.SetRemoteHost(text("127.0.0.1"));
    ASSERT_EQ(sender.SetRemotePort(first.GetLocalPort()), 0);
    sender.SetDataToSend(text("1"), 1);
    ASSERT_EQ(sender.SetRemotePort(second.GetLocalPort()), 0);
    sender.SetDataToSend(text("2"), 1);
    ASSERT_TRUE(tq::test::waitFor([&] { return first.got.size() == 1 && second.got.size() == 1; }));
    EXPECT_EQ(second.got[0].data, "2");
}

TEST(UDPPort, ConnectedSocketAndRefusedSettings)
{
    RecordingUdp receiver, port;
    ASSERT_EQ(receiver.SetActive(1), 0);
    // Sending needs an active port: 109 with its message in GetLastError.
    EXPECT_EQ(port.SetDataToSend(text("x"), 1), 109);
    EXPECT_STREQ(port.GetLastError(), "UDPPort must be Active for this operation.");
    port.SetUseConnection(1);
    port.SetRemoteHost(text("127.0.0.1"));
    // UseConnection with a host but no remote port cannot activate (116); once the port is set,
    // activation succeeds.
    EXPECT_EQ(port.SetActive(1), 116);
    port.SetRemotePort(receiver.GetLocalPort());
    ASSERT_EQ(port.SetActive(1), 0);
    // The braced list runs the setters in order, so each case records its own return code and
    // GetLastError ends up holding the message of the last one, 117.
    struct {
        int result;
        int code;
        const char* text;
    } cases[] = {
        {port.SetActive(1), 104, "UDPPort is already Active."},
        {port.SetLocalPort(5), 106, "You cannot change the LocalPort while UDPPort is Active."},
        {port.SetLocalHost(text("127.0.0.1")), 107, "Cannot change LocalHost when UPPort is Active."},
        {port.SetMaxPacketSize(10), 112, "Cannot change MaxPacketSize while UDPPort is Active."},
        {port.SetRemoteHost(text("127.0.0.2")), 114, "Cannot change RemoteHost when UseConnection is set and UPPort is Active."},
        {port.SetRemotePort(5), 115, "Cannot change RemotePort when UseConnection is set and UPPort is Active."},
        {port.SetUseConnection(0), 117, "Cannot change UseConnection option while UDPPort is Active."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.code) << c.text;
    }
    EXPECT_STREQ(port.GetLastError(), cases[6].text);
    EXPECT_EQ(port.SetDataToSend(text("via connection"), 14), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0].data, "via connection");
    EXPECT_EQ(port.SetActive(0), 0);
    EXPECT_EQ(port.GetSocketHandle(), -1);
    EXPECT_STREQ(port.GetRemoteHost(), "127.0.0.1");
}

TEST(MCast, GroupDatagramsOverLoopback)
{
    // An address in the multicast range that the receiver joins on the loopback interface.
    const char* group = "239.255.42.99";
    RecordingMCast receiver, sender;
    // The sender's defaults are checked: a TTL of 7 and loopback on, which lets a host receive its
    // own group traffic.
    receiver.SetLocalHost(text(""));
    receiver.SetReceiveInterface(text("127.0.0.1"));
    ASSERT_EQ(receiver.SetMulticastGroup(text(group)), 0);
    EXPECT_STREQ(receiver.GetMulticastGroup(), group);
    ASSERT_EQ(receiver.SetActive(1), 0);
    sender.SetSendInterface(text("127.0.0.1"));
    EXPECT_EQ(sender.GetTimeToLive(), 7);
    EXPECT_EQ(sender.GetLoopback(), 1);
    ASSERT_EQ(sender.SetActive(1), 0);
    // Sending to the group address with the receiver's port reaches the joined socket; the
    // reported port is the sender's.
    sender.SetRemoteHost(text(group));
    sender.SetRemotePort(receiver.GetLocalPort());
    ASSERT_EQ(sender.SetDataToSend(text("tick"), 4), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0].data, "tick");
    EXPECT_EQ(receiver.got[0].port, sender.GetLocalPort());

    // A signed leave is a one-off: afterwards nothing more arrives and no group is stored.
    ASSERT_EQ(receiver.SetMulticastGroup(text((std::string("-") + group).c_str())), 0);
    // After a signed leave the stored group reads empty and the 100 ms pause shows "tock" never
    // arrived.
    EXPECT_STREQ(receiver.GetMulticastGroup(), "");
    sender.SetDataToSend(text("tock"), 4);
    tq::test::waitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(receiver.got.size(), 1u);
    // ... and a signed join works again.
    ASSERT_EQ(receiver.SetMulticastGroup(text((std::string("+") + group).c_str())), 0);
    // A signed join also stores nothing, yet "tack" arrives, taking the count to 2.
    EXPECT_STREQ(receiver.GetMulticastGroup(), "");
    sender.SetDataToSend(text("tack"), 4);
    ASSERT_TRUE(tq::test::waitFor([&] { return receiver.got.size() == 2; }));
}

TEST(MCast, SignedGroupNeedsActiveAndSendNeedsActive)
{
    RecordingMCast m;
    // A signed join or leave needs an active port (109); sending likewise (109, with MCast's
    // message).
    EXPECT_EQ(m.SetMulticastGroup(text("+239.1.2.3")), 109);
    EXPECT_STREQ(m.GetLastError(), "The control must be Active before any join/leave operations may be performed.");
    EXPECT_EQ(m.SetDataToSend(text("x"), 1), 109);
    EXPECT_STREQ(m.GetLastError(), "MCast must be Active for this operation.");
    // An unsigned value that is not an address is accepted with 0 but leaves the stored group
    // empty.
    EXPECT_EQ(m.SetMulticastGroup(text("not an address")), 0);
    EXPECT_STREQ(m.GetMulticastGroup(), "");
}

class RecordingIcmp : public ICMPPort {
public:
    // Sets only WinsockLoaded; unlike Recording, it keeps the default LocalHost.
    RecordingIcmp() { SetWinsockLoaded(1); }
    int FireDataIn(unsigned short& type, unsigned short& code, char*& data, unsigned short& length,
                   unsigned short& valid, char*& source) override
    {
        // Copies by length so payload bytes, including zeros, survive; valid is stored as the port
        // reported it.
        messages.push_back({type, code, std::string(data, length), valid, source});
        return 0;
    }
    int FireError(unsigned short& code, char*&) override
    {
        errors.push_back(code);
        return 0;
    }
    struct Message {
        int type, code;
        std::string data;
        int valid;
        std::string source;
    };
    std::vector<Message> messages;
    std::vector<int> errors;
};

TEST(ICMPPort, EchoRequestIsAnswered)
{
    RecordingIcmp icmp;
    icmp.SetRemoteHost(text("127.0.0.1"));
    const int rc = icmp.SetActive(1);
    // 10013 means the system refused both kinds of ICMP socket, so the test cannot run here.
    if (rc == 10013)
        GTEST_SKIP() << "no raw or ping ICMP socket may be opened here";
    ASSERT_EQ(rc, 0);
    // Type 8 asks for an echo, and a type 0 reply is what the loop below looks for.
    icmp.SetMessageType(8);
    icmp.SetMessageSubType(0);
    // Identifier 0x1234 and sequence 7, then the payload.
    char payload[] = {0x12, 0x34, 0x00, 0x07, 'p', 'i', 'n', 'g'};
    ASSERT_EQ(icmp.SetDataToSend(payload, sizeof payload), 0);
    // A raw socket may also see the request itself (type 8), so only type 0 messages are checked.
    ASSERT_TRUE(tq::test::waitFor([&] {
        for (const auto& m : icmp.messages)
            if (m.type == 0)
                return true;
        return false;
    }));
    for (const auto& m : icmp.messages) {
        if (m.type != 0)
            continue;
        EXPECT_EQ(m.code, 0);
        EXPECT_EQ(m.valid, 1);
        EXPECT_EQ(m.source, "127.0.0.1");
        ASSERT_EQ(m.data.size(), sizeof payload);
        // Offset 2 starts at the sequence number, so only the identifier bytes may differ.
        EXPECT_EQ(m.data.substr(2), std::string(payload + 2, 6));   // a ping socket sets its own identifier
    }
}

TEST(ICMPPort, WithoutRawSocketTheDatagramSocketIsTried)
{
    RecordingIcmp icmp;   // holds the binding, so the injected entry stays in place
    // The replacement lambda captures nothing, so it reaches this vector through a static;
    // clearing keeps a repeated run from inheriting old entries.
    static std::vector<int> types;
    types.clear();
    const auto saved = wb::ws().socket;
    wb::ws().socket = [](int af, int type, int protocol) {
        types.push_back(type);
        // Failing the raw socket with 10013 forces the port to fall back to a datagram socket.
        if (type == SOCK_RAW) {   // as for a process without the raw-socket privilege
            wb::ws().WSASetLastError(10013);
            return wb::kInvalidSocket;
        }
        return wb::posixSocketOps().socket(af, type, protocol);
    };
    icmp.SetRemoteHost(text("127.0.0.1"));
    const int rc = icmp.SetActive(1);
    // Restored straight after activation, so later ports and tests use the real socket call.
    wb::ws().socket = saved;
    // Exactly one raw attempt followed by one datagram attempt: the fallback is tried once, in
    // that order.
    EXPECT_EQ(types, (std::vector<int>{SOCK_RAW, SOCK_DGRAM}));
    // Whether the datagram ICMP socket opens depends on the system's settings, so both outcomes
    // are accepted.
    if (rc == 0) {
        EXPECT_EQ(icmp.GetActive(), 1);   // the system lets this group open ping sockets
    }
    else {
        EXPECT_EQ(rc, 10013);
        EXPECT_STREQ(icmp.GetLastError(), "[10013] Access denied.");
        // A failed activation leaves no socket behind.
        EXPECT_EQ(icmp.GetSocketHandle(), -1);
    }
}

TEST(ICMPPort, LimitsAndChecksum)
{
    RecordingIcmp icmp;
    EXPECT_EQ(icmp.SetDataToSend(text("x"), 1), 109);
    EXPECT_STREQ(icmp.GetLastError(), "ICMPPort must be Active for this operation.");
    // The size may be set while inactive; 8 then bounds what SetDataToSend accepts, so 9 bytes
    // gives 118.
    ASSERT_EQ(icmp.SetMaxMessageSize(8), 0);
    icmp.SetRemoteHost(text("127.0.0.1"));
    if (icmp.SetActive(1) != 0)
        GTEST_SKIP() << "no ICMP socket here";
    std::string tooLong(9, 'x');
    EXPECT_EQ(icmp.SetDataToSend(tooLong.data(), 9), 118);
    EXPECT_STREQ(icmp.GetLastError(), "Message can't be longer than MaxMessageSize.");
    // Once active the size is fixed (112).
    EXPECT_EQ(icmp.SetMaxMessageSize(16), 112);
    EXPECT_STREQ(icmp.GetLastError(), "Cannot change MaxPacketSize while ICMPPort is Active. ");

    // A message shorter than its header is reported, not delivered.
    const auto savedRecvFrom = wb::ws().recvfrom;
    // Static for the same reason as in the test above; reset so only the first call returns data.
    static int calls;
    calls = 0;
    // The first call hands back 3 bytes (type 3, code 1, one more byte), which is shorter than a
    // message header; every later call fails with 10035, so there is nothing further to read.
    wb::ws().recvfrom = [](wb::Socket, char* buf, int, int, sockaddr*, socklen_t*) {
        if (calls++ > 0) {
            wb::ws().WSASetLastError(10035);
            return -1;
        }
        buf[0] = 3;
        buf[1] = 1;
        buf[2] = 0;
        return 3;
    };
    // Setting AcceptData again gets the port to read, and so it reaches the replaced recvfrom.
    icmp.SetAcceptData(1);   // posts a read notification
    EXPECT_TRUE(tq::test::waitFor([&] { return !icmp.errors.empty(); }));
    wb::ws().recvfrom = savedRecvFrom;
    // The short message yields one error, 119, and no DataIn event.
    EXPECT_EQ(icmp.errors, std::vector<int>{119});
    EXPECT_TRUE(icmp.messages.empty());

    // RFC 1071's example words 0001 f203 f4f5 f6f7 sum to ddf2; the checksum is its complement.
    const unsigned char sample[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // ~0xddf2 is 0x220d; the bytes 0x22 then 0x0d in memory show the result is kept in network
    // byte order, so it can be stored into a header as is.
    const std::uint16_t sum = wb::internetChecksum(sample, sizeof sample);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&sum);
    EXPECT_EQ(bytes[0], 0x22);
    EXPECT_EQ(bytes[1], 0x0d);
}

// A raw ICMP socket is one the system hands IP headers on; a ping socket hands none.
bool isRawSocket(ICMPPort& icmp)
{
    // SO_TYPE reports the socket's type; a failed getsockopt counts as not raw.
    int type = 0;
    socklen_t len = sizeof type;
    return getsockopt(int(icmp.GetSocketHandle()), SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_RAW;
}

TEST(ICMPPort, MessageOfMaxMessageSizeArrivesWhole)
{
    // The echo reply carries as many data bytes as were sent, here the most the port allows.
    for (const int size : {64, 2048}) {
        RecordingIcmp icmp;
        ASSERT_EQ(icmp.SetMaxMessageSize(static_cast<unsigned short>(size)), 0);
        EXPECT_EQ(icmp.GetMaxMessageSize(), size);
        icmp.SetInBufferSize(65535);   // room in the socket for our request and its reply at once
        icmp.SetRemoteHost(text("127.0.0.1"));
        if (icmp.SetActive(1) != 0)
            GTEST_SKIP() << "no ICMP socket here";
        icmp.SetMessageType(8);
        std::string payload(size, 'm');
        // Bytes 0 and 1 carry the identifier, bytes 2 and 3 stay 'm' as the sequence, and the
        // marker text begins at offset 4.
        payload.replace(4, 9, "max-sized");
        payload[0] = 0x12;
        payload[1] = 0x34;
        ASSERT_EQ(icmp.SetDataToSend(payload.data(), static_cast<unsigned short>(size)), 0);
        // Other programs' ICMP traffic reaches a raw socket too: the reply is known by its data.
        const auto ourReply = [&] {
            for (const auto& m : icmp.messages)
                if (m.type == 0 && m.data.size() == payload.size() && m.data.substr(2) == payload.substr(2))
                    return m.valid == 1;
            return false;
        };
        // The wait also ends on an error, so a failing size stops early instead of running out the
        // timeout.
        ASSERT_TRUE(tq::test::waitFor([&] { return ourReply() || !icmp.errors.empty(); })) << size;
        EXPECT_TRUE(icmp.errors.empty()) << size << ": error " << icmp.errors.front();
        EXPECT_TRUE(ourReply()) << size;
    }
}

TEST(ICMPPort, ErrorFromTheSystemIsReadPastItsIpHeader)
{
    RecordingIcmp icmp;
    icmp.SetRemoteHost(text("127.0.0.1"));
    if (icmp.SetActive(1) != 0)
        GTEST_SKIP() << "no ICMP socket here";
    // A datagram ICMP socket gets no ICMP errors, so this needs a raw socket.
    if (!isRawSocket(icmp))
        GTEST_SKIP() << "a ping socket receives no ICMP errors";

    // A port the system gave and took back, so nothing listens on it.
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in closed{};
    closed.sin_family = AF_INET;
    closed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t closedLen = sizeof closed;
    // Binding to port 0 makes the system choose a free port; getsockname reads which, and closing
    // frees it, so nothing listens there.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&closed), sizeof closed), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&closed), &closedLen), 0);
    ::close(probe);

    RecordingUdp sender;
    ASSERT_EQ(sender.SetActive(1), 0);
    sender.SetRemoteHost(text("127.0.0.1"));
    sender.SetRemotePort(ntohs(closed.sin_port));
    const auto unreachable = [&] {
        for (const auto& m : icmp.messages)
            if (m.type == 3)
                return true;
        return false;
    };
    // Sends again on each poll until a type 3 message has been recorded.
    ASSERT_TRUE(tq::test::waitFor([&] {
        sender.SetDataToSend(text("nobody"), 6);
        return unreachable();
    }));
    for (const auto& m : icmp.messages) {
        EXPECT_NE(m.type, 69);   // the IP header read as the message
        if (m.type != 3)
            continue;
        EXPECT_EQ(m.code, 3);   // port unreachable
        EXPECT_EQ(m.valid, 1);
        EXPECT_EQ(m.source, "127.0.0.1");
        // Four unused bytes, then the offending datagram's IP header, UDP header and data.
        ASSERT_EQ(m.data.size(), 4u + 20u + 8u + 6u);
        // 0x45 is the first byte of an IPv4 header with no options, and the data from offset 4 +
        // 20 + 8 = 32 is the payload sent.
        EXPECT_EQ(static_cast<unsigned char>(m.data[4]), 0x45);
        EXPECT_EQ(m.data.substr(32), "nobody");
    }
}

TEST(TimeToLive, RefusedValueIsAnErrorOnEveryPort)
{
    RecordingMCast mcast;
    ASSERT_EQ(mcast.SetActive(1), 0);
    ASSERT_EQ(mcast.SetTimeToLive(20), 0);
    EXPECT_EQ(mcast.GetTimeToLive(), 20);
    // 300 exceeds what the one-byte TTL field holds, so it is refused with 10022 and the earlier
    // 20 stays.
    EXPECT_EQ(mcast.SetTimeToLive(300), 10022);
    EXPECT_EQ(mcast.GetTimeToLive(), 20);   // what the socket still carries
    unsigned char onSocket = 0;
    socklen_t len = sizeof onSocket;
    // Reads the option straight from the socket as a single byte, confirming the refused value was
    // never applied there.
    ASSERT_EQ(getsockopt(int(mcast.GetSocketHandle()), IPPROTO_IP, IP_MULTICAST_TTL, &onSocket, &len), 0);
    EXPECT_EQ(onSocket, 20);

    RecordingIcmp icmp;
    icmp.SetRemoteHost(text("127.0.0.1"));
    if (icmp.SetActive(1) != 0)
        GTEST_SKIP() << "no ICMP socket here";
    // The ICMP port refuses the value in the same way as MCast.
    ASSERT_EQ(icmp.SetTimeToLive(20), 0);
    EXPECT_EQ(icmp.SetTimeToLive(300), 10022);
    EXPECT_EQ(icmp.GetTimeToLive(), 20);
}

// A port flooded with datagrams must not keep the other ports on its thread waiting: the busy
// port's handler sends it another datagram for each it takes, so it always has some waiting.
TEST(UDPPort, BusyPortLeavesTheOthersOnItsThreadServed)
{
    // busy gets a stream of datagrams, quiet gets one from other; both are served on the same
    // thread.
    RecordingUdp busy, quiet, sender;
    busy.SetInBufferSize(65535);   // room for the datagrams kept waiting
    ASSERT_EQ(busy.SetActive(1), 0);
    ASSERT_EQ(quiet.SetActive(1), 0);
    ASSERT_EQ(sender.SetActive(1), 0);
    sender.SetRemoteHost(text("127.0.0.1"));
    sender.SetRemotePort(busy.GetLocalPort());
    // Feeding stops here, so that a loop that never lets go still ends.
    constexpr std::size_t kFeedLimit = 20000;
    std::size_t fed = 0;
    const auto feed = [&] {
        // Only successful sends are counted, so busy.got reaching kFeedLimit means every counted
        // datagram arrived.
        if (fed < kFeedLimit && sender.SetDataToSend(text("busy"), 4) == 0)
            ++fed;
    };
    std::size_t busyWhenQuietServed = 0;
    busy.onData = feed;
    // Records how many busy datagrams had been handled when quiet first got its datagram.
    quiet.onData = [&] {
        if (busyWhenQuietServed == 0)
            busyWhenQuietServed = busy.got.size();
    };
    // Eight datagrams sent up front keep several waiting on busy, because each delivery adds only
    // one more.
    for (int i = 0; i < 8; ++i)
        feed();
    RecordingUdp other;
    ASSERT_EQ(other.SetActive(1), 0);
    other.SetRemoteHost(text("127.0.0.1"));
    other.SetRemotePort(quiet.GetLocalPort());
    ASSERT_EQ(other.SetDataToSend(text("quiet"), 5), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !quiet.got.empty(); }, std::chrono::seconds(60)));
    // The quiet port must be served before 2000 of the 20000 busy datagrams have been handled.
    EXPECT_LT(busyWhenQuietServed, kFeedLimit / 10) << "the quiet port waited for the busy one";
    // After quiet is served the stream runs on to the cap, and busy must get all 20000 without any
    // error.
    EXPECT_TRUE(tq::test::waitFor([&] { return busy.got.size() == kFeedLimit; }, std::chrono::seconds(60)));
    EXPECT_TRUE(busy.errors.empty());
}

} // namespace
