// The room protocol end to end on 127.0.0.1: a directory server, a hosting session and a guest
// session as two plug-in windows use them, the access list, and a scripted member that sends
// hostile records.
#include "room_directory_server.h"
#include "room_session.h"
#include "test_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace roombeam;
using tq::test::waitFor;

namespace {

struct Line {
    std::string sender, text;
    TextFormat format;
};

class RecordingView : public RoomView {
public:
    void AddChatLine(const std::string&, const std::string& sender, const std::string& text, TextFormat f) override
    {
        if (!text.empty())
            lines.push_back({sender, text, f});
    }
    void AddUser(const std::string&, const RoomMember* m, bool) override { users.push_back(m->name); }
    void RemoveUser(const std::string&, const RoomMember* m) override { std::erase(users, m->name); }
    void PlaySound(RoomSound) override {}
    void MarkForFlashing() override {}
    void ShowInfo(const std::string& text) override { infos.push_back(text); }
    void ClearRoom() override { users.clear(); }
    void ClearUsers() override
    {
        if (!users.empty())
            lastListed = users;
        users.clear();
    }
    void RoomStateChanged() override {}

    bool Has(const std::string& sender, const std::string& text) const
    {
        for (const auto& l : lines)
            if (l.sender == sender && l.text == text)
                return true;
        return false;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.text == text;
        return n;
    }

    std::vector<Line> lines;
    std::vector<std::string> users, infos;
    std::vector<std::string> lastListed;   // the users listed when the room's connection ended
};

// An automation object that records the two room calls.
struct RecordingAutomation : TqComInterface {
    std::vector<std::pair<std::string, int>> symbols;
    std::vector<std::string> casts;
    TqComInterfaceVtbl table{};
    RecordingAutomation()
    {
        table.structSize = sizeof table;
        table.AddRef = [](TqComInterface*) -> uint32_t { return 1; };
        table.Release = [](TqComInterface*) -> uint32_t { return 1; };
        table.SetSymbolSIS = [](TqComInterface* s, const char* symbol, int32_t group) {
            static_cast<RecordingAutomation*>(s)->symbols.emplace_back(symbol, group);
        };
        table.ReceiveSkellanCast = [](TqComInterface* s, const char* name) {
            static_cast<RecordingAutomation*>(s)->casts.emplace_back(name);
        };
        lpVtbl = &table;
    }
};

struct Participant {
    RecordingView view;
    RecordingAutomation automation;
    std::unique_ptr<RoomSession> session;
    Participant(const std::string& name, quint16 directoryPort)
        : session(std::make_unique<RoomSession>(&view))
    {
        session->userName = name;
        session->directoryHost = "127.0.0.1";
        session->directoryServerPort = directoryPort;
        session->SetAutomation(&automation);
    }
};

class RoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
        directoryPort = directory.GetLocalPort();
        host = std::make_unique<Participant>("hostess", directoryPort);
    }

    // The host creates the room and joins it as its privileged member.
    void HostRoom(const std::string& name = "Lounge")
    {
        host->session->CreateRoom(name);
        ASSERT_TRUE(waitFor([&] { return host->session->Host().Users().size() == 1; }));
    }

    RoomRow FindRoom()
    {
        CRoomListPort list;
        std::vector<RoomRow> rows;
        list.SetRowSink([&](const RoomRow& r) { rows.push_back(r); });
        EXPECT_EQ(list.Open("127.0.0.1", directoryPort), 0);
        EXPECT_TRUE(waitFor([&] { return !rows.empty(); }));
        return rows.empty() ? RoomRow{} : rows.front();
    }

    std::unique_ptr<Participant> Join(const std::string& name)
    {
        auto guest = std::make_unique<Participant>(name, directoryPort);
        const RoomRow room = FindRoom();
        guest->session->JoinRoom(room.name, room.host, room.port);
        const std::size_t before = host->session->Host().Users().size();
        EXPECT_TRUE(waitFor([&] { return host->session->Host().Users().size() == before + 1; }));
        return guest;
    }

    quint16 directoryPort = 0;
    RoomDirectoryServer directory;
    std::unique_ptr<Participant> host;
};

// A member scripted byte by byte over a plain socket.
class ScriptedMember {
public:
    explicit ScriptedMember(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.waitForConnected(30000);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll().toStdString(); });
    }
    void Send(const std::string& bytes)
    {
        socket.write(bytes.data(), qint64(bytes.size()));
        socket.flush();
    }
    void Send(const Record& r) { Send(std::string(r.data(), r.size())); }
    static Record Join(const std::string& name, std::uint32_t type = kJoin)
    {
        Record r(type, kJoinSize);
        r.Text(4, kNameWidth, name);
        return r;
    }
    // Messages received from the host: (sender, text).
    std::vector<std::pair<std::string, std::string>> Messages() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        RecordAssembler a(Stream::HostToMember);
        a.Feed(received.data(), received.size(), [&](std::uint32_t type, const char* r, std::size_t) {
            if (type == kHostMessage)
                out.emplace_back(ReadText(r, 4, kNameWidth), ReadText(r, 36, kMessageWidth));
            return true;
        });
        return out;
    }
    bool Closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
    std::string received;
};

} // namespace

TEST_F(RoomTest, TwoWindowsHostJoinChatAndCast)
{
    HostRoom();
    EXPECT_EQ(host->session->Host().Users().front().bits, 0xFFFFFFFFu);   // the privileged member

    auto guest = Join("guest");
    ASSERT_TRUE(waitFor([&] { return guest->view.users.size() == 2 && host->view.users.size() == 2; }));

    guest->session->OnSend("  hello there  ");
    ASSERT_TRUE(waitFor([&] { return host->view.Has("guest", "hello there"); }));
    EXPECT_TRUE(guest->view.Has("guest", "hello there"));
    EXPECT_EQ(guest->view.Count("hello there"), 1);   // the sender gets no copy

    host->session->linkValue = 3;
    guest->session->linkValue = 5;
    host->session->OnSend("/sym:IBM");
    ASSERT_TRUE(waitFor([&] { return !guest->automation.symbols.empty(); }));
    EXPECT_EQ(guest->automation.symbols.front(), (std::pair<std::string, int>("IBM", 5)));
    EXPECT_EQ(host->automation.symbols.front(), (std::pair<std::string, int>("IBM", 3)));
    EXPECT_TRUE(guest->view.Has("hostess", "SymbolCast: IBM"));
    EXPECT_TRUE(host->view.Has("hostess", "/sym:IBM"));
    // The program's own qualified form moves both sides too.
    host->session->OnSend("/SYM:NASDAQ:MSFT");
    ASSERT_TRUE(waitFor([&] { return guest->automation.symbols.size() == 2; }));
    EXPECT_EQ(guest->automation.symbols.back(), (std::pair<std::string, int>("NASDAQ:MSFT", 5)));
    ASSERT_EQ(host->automation.symbols.size(), 2u);
    EXPECT_EQ(host->automation.symbols.back(), (std::pair<std::string, int>("NASDAQ:MSFT", 3)));

    host->session->StartSkellanCast("MSFT daily\\\\cast42");
    ASSERT_TRUE(waitFor([&] { return !guest->automation.casts.empty(); }));
    EXPECT_EQ(guest->automation.casts.front(), "cast42");
    EXPECT_TRUE(guest->view.Has("hostess", "Receiving SkellanCast: MSFT daily"));

    // A second room of the same name is refused by the directory.
    Participant rival("rival", directoryPort);
    rival.session->CreateRoom("LOUNGE");
    EXPECT_TRUE(waitFor([&] { return rival.view.Has("SYSTEM", "Room Name Already Exists."); }));

    // Closing the hosting window closes the members' connections.
    host.reset();
    EXPECT_TRUE(waitFor([&] { return guest->view.Has("SYSTEM", "Room has disconnected, connection no longer available."); }));
}

TEST_F(RoomTest, AccessListLimitsWhatAMemberMayDo)
{
    host->session->unrestrictedAccess = 0;
    host->session->accessList = {{"Guest", kMayEnter | kMayPost}};
    HostRoom();
    auto guest = Join("guest");

    guest->session->OnSend("/SYM:IBM");
    ASSERT_TRUE(waitFor([&] { return guest->view.Has("ADMIN", "You do not have permission to SymbolCast."); }));
    EXPECT_TRUE(host->view.Has("guest", "Restricted SymbolCast: guest"));
    EXPECT_TRUE(host->automation.symbols.empty());

    guest->session->StartSkellanCast("chart\\\\c1");
    ASSERT_TRUE(waitFor([&] { return guest->view.Has("ADMIN", "You do not have permission to SkellanCast."); }));
    EXPECT_TRUE(host->automation.casts.empty());

    // A name that is not listed is refused once and stays connected without an entry: what it
    // sends is judged as a connection's that never joined, and nothing is relayed to it.
    auto stranger = std::make_unique<Participant>("stranger", directoryPort);
    const RoomRow room = FindRoom();
    stranger->session->JoinRoom(room.name, room.host, room.port);
    ASSERT_TRUE(waitFor([&] { return stranger->view.Has("ADMIN", "You do not have permission to enter this room."); }));
    EXPECT_TRUE(host->view.Has("stranger", "Restricted User: stranger"));
    EXPECT_EQ(host->session->Host().Users().size(), 2u);
    stranger->session->OnSend("anyone?");
    ASSERT_TRUE(waitFor([&] { return stranger->view.Has("ADMIN", "You do not have permission to send messages."); }));
    guest->session->OnSend("members only");
    ASSERT_TRUE(waitFor([&] { return host->view.Has("guest", "members only"); }));
    EXPECT_FALSE(stranger->view.Has("guest", "members only"));
    EXPECT_EQ(stranger->view.Count("You do not have permission to enter this room."), 1);
    EXPECT_FALSE(stranger->view.Has("SYSTEM", "Room has disconnected, connection no longer available."));
}

TEST_F(RoomTest, GlobalPermissionsApplyAtOnceToUnlistedUsers)
{
    host->session->globalPermissions = kMayEnter;
    HostRoom();
    auto guest = Join("guest");
    guest->session->OnSend("first");
    ASSERT_TRUE(waitFor([&] { return guest->view.Has("ADMIN", "You do not have permission to send messages."); }));
    host->session->globalPermissions = kMayEnter | kMayPost;
    guest->session->OnSend("second");
    EXPECT_TRUE(waitFor([&] { return host->view.Has("guest", "second"); }));
    EXPECT_FALSE(host->view.Has("guest", "first"));
}

TEST_F(RoomTest, HostileMemberCannotForgeReadPastOrFlood)
{
    host->session->unrestrictedAccess = 0;
    host->session->accessList = {{"mallory", kMayEnter | kMayPost | kMaySkellanCast}, {"guest", kMayEnter}};
    HostRoom();
    auto guest = Join("guest");

    const RoomRow room = FindRoom();
    // A privileged join from anyone but the host's own member earns nothing.
    ScriptedMember intruder(room.port);
    intruder.Send(ScriptedMember::Join("nobody", kPrivilegedJoin));
    ASSERT_TRUE(waitFor([&] { return !intruder.Messages().empty(); }));
    EXPECT_EQ(intruder.Messages().front().second, "You do not have permission to enter this room.");
    Record asks(kMessage, kMessageSize);
    asks.Text(4, kNameWidth, "nobody").Text(36, kMessageWidth, "let me in");
    intruder.Send(asks);
    ASSERT_TRUE(waitFor([&] { return intruder.Messages().size() == 2; }));
    EXPECT_EQ(intruder.Messages().back().second, "You do not have permission to send messages.");
    EXPECT_FALSE(intruder.Closed());

    // A join split at an odd byte is reassembled; a message claiming another sender is relayed
    // under the admitted name; fields without terminators stay within their widths.
    ScriptedMember mallory(room.port);
    const Record join = ScriptedMember::Join("mallory");
    mallory.Send(std::string(join.data(), 3));
    waitFor([] { return false; }, std::chrono::milliseconds(50));
    mallory.Send(std::string(join.data() + 3, join.size() - 3));
    ASSERT_TRUE(waitFor([&] { return guest->view.users.size() == 3; }));
    std::string forged(kMessageSize, 'A');
    forged[0] = char(kMessage), forged[1] = forged[2] = forged[3] = 0;
    forged.replace(4, 7, std::string("hostess", 7));
    mallory.Send(forged);
    ASSERT_TRUE(waitFor([&] { return guest->view.lines.size() > 0 && guest->view.lines.back().sender == "mallory"; }));
    EXPECT_EQ(guest->view.lines.back().text.size(), kMessageWidth - 1);
    EXPECT_FALSE(guest->view.Has("hostess", guest->view.lines.back().text));

    // A cast identifier that is not a plain name never reaches the host application.
    Record cast(kSkellanCast, kSkellanCastSize);
    cast.Text(4, kNameWidth, "mallory").Text(36, kCastIdentifierWidth, "../../etc/passwd").Text(68, 128, "evil");
    mallory.Send(cast);
    ASSERT_TRUE(waitFor([&] { return guest->view.Has("mallory", "Receiving SkellanCast: evil"); }));
    EXPECT_TRUE(guest->automation.casts.empty());

    // Flooding gets the member disconnected; the room carries on.
    std::string flood;
    for (int i = 0; i < CRoomHostDaemon::kMaxRecordsPerSecond + 5; ++i) {
        Record m(kMessage, kMessageSize);
        m.Text(36, kMessageWidth, "spam");
        flood.append(m.data(), m.size());
    }
    mallory.Send(flood);
    ASSERT_TRUE(waitFor([&] { return mallory.Closed(); }));
    EXPECT_TRUE(waitFor([&] { return guest->view.users.size() == 2; }));

    // An unknown record type ends the connection; a short tail is never read past.
    ScriptedMember garbage(room.port);
    const Record again = ScriptedMember::Join("mallory");
    garbage.Send(std::string(again.data(), 2));
    garbage.Send(std::string(again.data() + 2, 10));   // a join, still incomplete
    EXPECT_FALSE(waitFor([&] { return garbage.Closed(); }, std::chrono::milliseconds(300)));
    garbage.Send(std::string(again.data() + 12, again.size() - 12) + std::string("\x63\x00\x00\x00", 4));
    EXPECT_TRUE(waitFor([&] { return garbage.Closed(); }));
    EXPECT_EQ(host->session->Host().Users().size(), 2u);
}

// A member sending more records a second than any person types is put out of the room, and the
// host's window says so as it says it of a member that stopped reading.
TEST_F(RoomTest, FloodingMemberIsDisconnectedAndTheHostIsTold)
{
    HostRoom();
    auto guest = Join("guest");
    ScriptedMember mallory(FindRoom().port);
    mallory.Send(ScriptedMember::Join("mallory"));
    ASSERT_TRUE(waitFor([&] { return guest->view.users.size() == 3; }));
    std::string flood;
    for (int i = 0; i < CRoomHostDaemon::kMaxRecordsPerSecond + 5; ++i) {
        Record m(kMessage, kMessageSize);
        m.Text(36, kMessageWidth, "spam");
        flood.append(m.data(), m.size());
    }
    mallory.Send(flood);
    ASSERT_TRUE(waitFor([&] { return mallory.Closed(); }));
    EXPECT_TRUE(waitFor([&] { return guest->view.users.size() == 2; }));
    EXPECT_EQ(host->view.Count("Flooding, Disconnected: mallory"), 1);
    EXPECT_TRUE(host->view.Has("mallory", "Flooding, Disconnected: mallory"));
}

namespace {

// A member on a plain socket with a small receive window that reads only when told to, so the
// host's sends to it come up short.
class SlowMember {
public:
    explicit SlowMember(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int window = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        const Record join = ScriptedMember::Join("slowpoke");
        ::send(m_fd, join.data(), join.size(), MSG_NOSIGNAL);
    }
    ~SlowMember() { ::close(m_fd); }
    // Reads what has arrived; false once the host has closed the connection.
    bool Read()
    {
        char buf[8192];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 0) {
                received.append(buf, std::size_t(n));
                continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    // The texts of the host's messages, in order; framing must hold throughout.
    std::vector<std::string> Messages(bool* framed) const
    {
        std::vector<std::string> out;
        RecordAssembler a(Stream::HostToMember);
        *framed = a.Feed(received.data(), received.size(), [&](std::uint32_t type, const char* r, std::size_t) {
            if (type == kHostMessage)
                out.emplace_back(ReadText(r, 36, kMessageWidth));
            return true;
        });
        return out;
    }

    bool connected = false;
    std::string received;

private:
    int m_fd = -1;
};

Record HostMessage(const std::string& text)
{
    Record r(kHostMessage, kMessageSize);
    r.Text(4, kNameWidth, "hostess").Text(36, kMessageWidth, text);
    return r;
}

} // namespace

TEST_F(RoomTest, MemberThatReadsSlowlyGetsEveryRecordWhole)
{
    HostRoom();
    SlowMember slow(FindRoom().port);
    ASSERT_TRUE(slow.connected);
    ASSERT_TRUE(waitFor([&] { return host->session->Host().Users().size() == 2; }));
    constexpr int kCount = 300;   // about 160 KB: far more than the socket buffers hold at once
    for (int i = 0; i < kCount; ++i)
        host->session->Host().Broadcast(HostMessage("message " + std::to_string(i)), kExcludeNobody);
    bool framed = false;
    // It reads only now, long after the host has sent everything.
    ASSERT_TRUE(waitFor([&] {
        slow.Read();
        return slow.Messages(&framed).size() >= kCount || !framed;
    }));
    const std::vector<std::string> texts = slow.Messages(&framed);
    EXPECT_TRUE(framed);
    ASSERT_EQ(texts.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(texts[std::size_t(i)], "message " + std::to_string(i));
    EXPECT_EQ(host->session->Host().Users().size(), 2u);
}

TEST_F(RoomTest, MemberThatStopsReadingIsDisconnectedAndTheRoomGoesOn)
{
    HostRoom();
    auto guest = Join("guest");
    SlowMember stalled(FindRoom().port);
    ASSERT_TRUE(waitFor([&] { return host->session->Host().Users().size() == 3; }));
    // Well past what the socket buffers and the member's queue may hold together.
    // The members in this process read as they go; only the stalled one falls behind.
    for (int i = 0; i < 4000; ++i) {
        const std::string text = "message " + std::to_string(i);
        host->session->Host().Broadcast(HostMessage(text), kExcludeNobody);
        if (i % 20 == 19) {
            ASSERT_TRUE(waitFor([&] { return guest->view.Has("hostess", text) && host->view.Has("hostess", text); }));
        }
    }
    EXPECT_EQ(host->session->Host().Users().size(), 2u);
    EXPECT_TRUE(host->view.Has("slowpoke", "Not Reading, Disconnected: slowpoke"));
    EXPECT_TRUE(waitFor([&] { return !stalled.Read(); }));

}

// A room host that sends a record of a type the member does not know.
// A room that is only a socket: a guest joins it, the test writes what the room sends, and the
// guest must leave with the usual notice and list no one after. Answers the users the guest
// listed until then.
std::vector<std::string> GuestLeavesARoomThatSends(quint16 directoryPort, const std::string& bytes)
{
    QTcpServer room;
    EXPECT_TRUE(room.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    QObject::connect(&room, &QTcpServer::newConnection, [&] { peer = room.nextPendingConnection(); });
    Participant guest("guest", directoryPort);
    guest.session->JoinRoom("Den", "127.0.0.1", room.serverPort());
    if (!waitFor([&] { return peer != nullptr; })) {
        ADD_FAILURE() << "the guest never connected";
        return {};
    }
    peer->write(bytes.data(), qint64(bytes.size()));
    EXPECT_TRUE(waitFor([&] { return guest.view.Has("SYSTEM", "Room has disconnected, connection no longer available."); }));
    EXPECT_TRUE(waitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(guest.session->Member().IsJoinedTo("Den", "127.0.0.1"));
    EXPECT_TRUE(guest.view.users.empty());
    return guest.view.lastListed;
}

std::string UserPresent(const std::string& name, std::uint16_t connectionId)
{
    Record present(kUserPresent, kUserPresentSize);
    present.Text(4, kNameWidth, name).U16(36, connectionId);
    return std::string(present.data(), present.size());
}

TEST_F(RoomTest, MemberFedAnUnknownRecordLeavesTheRoomAndSaysSo)
{
    const std::string bytes = UserPresent("hostess", 1) + std::string("\x63\x00\x00\x00", 4) + std::string(40, 'x');
    EXPECT_EQ(GuestLeavesARoomThatSends(directoryPort, bytes), std::vector<std::string>{"hostess"});
}

// A host that announces ever more users: the member lists as many as a room holds, then leaves.
TEST_F(RoomTest, MemberListsNoMoreUsersThanARoomHolds)
{
    std::string bytes;
    for (int i = 0; i < int(kMaxRoomUsers) + 50; ++i)
        bytes += UserPresent("user" + std::to_string(i), static_cast<std::uint16_t>(i + 1));
    EXPECT_EQ(GuestLeavesARoomThatSends(directoryPort, bytes).size(), kMaxRoomUsers);
}

TEST(RoomSessionSettings, DirectoryAddressMayCarryAPort)
{
    struct { const char* text; const char* host; unsigned short port; } cases[] = {
        {"chat.example.net", "chat.example.net", kDirectoryServerPort},
        {"127.0.0.1:20555", "127.0.0.1", 20555},
        {"", "127.0.0.1", 20555},                // empty: kept
        {"host:0", "127.0.0.1", 20555},          // malformed ports keep the address as it was
        {"host:70000", "127.0.0.1", 20555},
        {"host:12ab", "127.0.0.1", 20555},
        {":20101", "127.0.0.1", 20555},
        {"::1", "::1", kDirectoryServerPort},    // an IPv6 address names no port
    };
    RoomSession session(nullptr);
    for (const auto& c : cases) {
        session.SetDirectoryAddress(c.text);
        EXPECT_EQ(session.directoryHost, c.host) << c.text;
        EXPECT_EQ(session.directoryServerPort, c.port) << c.text;
    }
}
