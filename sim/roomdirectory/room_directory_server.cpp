#include "room_directory_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace roombeam;

RoomDirectoryServer::RoomDirectoryServer()
{
    SetWinsockLoaded(1);
    QObject::connect(&m_keepAlive, &QTimer::timeout, &m_context, [this] { KeepAlive(); });
}

RoomDirectoryServer::~RoomDirectoryServer()
{
    m_keepAlive.stop();
    SetListening(0);
}

int RoomDirectoryServer::Start(const std::string& host, unsigned short port, unsigned short firstRoomPort,
                               int keepAliveMs)
{
    m_firstRoomPort = firstRoomPort;
    m_host = host;
    SetLocalHost(const_cast<char*>(host.c_str()));
    SetLocalPort(port);
    if (const int r = SetListening(1))
        return r;
    if (keepAliveMs > 0)
        m_keepAlive.start(keepAliveMs);
    return 0;
}

int RoomDirectoryServer::FireConnected(unsigned short& id, unsigned short&, char*&)
{
    m_streams.insert_or_assign(id, RecordAssembler(Stream::ToDirectory));
    return 0;
}

int RoomDirectoryServer::FireDataIn(unsigned short& id, char*& text, unsigned short& length, int&)
{
    const unsigned short connection = id;
    auto it = m_streams.find(connection);
    if (it == m_streams.end())
        it = m_streams.emplace(connection, RecordAssembler(Stream::ToDirectory)).first;
    const bool good = it->second.Feed(text, length, [this, connection](std::uint32_t type, const char* r, std::size_t) {
        return Handle(connection, type, r);
    });
    if (!good)
        SetConnected(connection, 0);
    length = 0;
    return 0;
}

int RoomDirectoryServer::FireDisconnected(unsigned short& id, unsigned short&, char*&)
{
    m_rooms.erase(id);
    m_streams.erase(id);
    return 0;
}

namespace {

// A port the system hands out on host, free a moment ago; 0 when none could be had.
unsigned short SystemGivenPort(const std::string& host)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t length = sizeof a;
    unsigned short port = 0;
    if (fd >= 0 && ::inet_pton(AF_INET, host.c_str(), &a.sin_addr) == 1
        && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace

unsigned short RoomDirectoryServer::FreeRoomPort() const
{
    const auto taken = [this](unsigned port) {
        for (const auto& [id, room] : m_rooms)
            if (room.port == port)
                return true;
        return false;
    };
    if (m_firstRoomPort == 0) {
        for (int i = 0; i < 100; ++i)
            if (const unsigned short port = SystemGivenPort(m_host); port != 0 && !taken(port))
                return port;
        return 0;
    }
    for (unsigned port = m_firstRoomPort; port < 65535; ++port) {
        bool used = false;
        for (const auto& [id, room] : m_rooms)
            used = used || room.port == port;
        if (!used)
            return static_cast<unsigned short>(port);
    }
    return 0;
}

bool RoomDirectoryServer::Handle(unsigned short id, std::uint32_t type, const char* record)
{
    switch (type) {
    case kRegisterRoom: {
        const std::string name = ReadText(record, 4, kNameWidth);
        for (const auto& [other, room] : m_rooms) {
            if (other != id && SameNameIgnoringCase(room.name, name)) {
                Record taken(kNameTaken, kBareSize);
                SetDataToSend(id, taken.data(), taken.size());
                return true;
            }
        }
        Room& room = m_rooms[id];
        room.name = name;
        room.host = GetRemoteHost(id) ? GetRemoteHost(id) : "";
        if (room.port == 0)
            room.port = FreeRoomPort();
        room.answered = true;
        Record granted(kRoomPort, kRoomPortSize);
        granted.Text(4, kNameWidth, name).U16(36, room.port);
        SetDataToSend(id, granted.data(), granted.size());
        return true;
    }
    case kKeepAliveAnswer:
        if (auto it = m_rooms.find(id); it != m_rooms.end())
            it->second.answered = true;
        return true;
    case kListRequest:
        for (const auto& [other, room] : m_rooms) {
            Record row(kRoomRow, kRoomRowSize);
            row.Text(4, kNameWidth, room.name).Text(36, kNameWidth, room.host).U16(68, room.port);
            SetDataToSend(id, row.data(), row.size());
        }
        return true;
    default:
        return false;
    }
}

void RoomDirectoryServer::KeepAlive()
{
    std::vector<unsigned short> silent;
    for (auto& [id, room] : m_rooms) {
        if (!room.answered) {
            silent.push_back(id);
            continue;
        }
        room.answered = false;
        Record ping(kKeepAlive, kBareSize);
        SetDataToSend(id, ping.data(), ping.size());
    }
    for (unsigned short id : silent) {
        m_rooms.erase(id);
        SetConnected(id, 0);
    }
}
