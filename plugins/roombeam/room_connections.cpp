#include "room_connections.h"

#include "room_session.h"

#include <QTimer>
#include <cstdio>

namespace roombeam {

namespace {

char* Text(const std::string& s) { return const_cast<char*>(s.c_str()); }

constexpr unsigned short kRoomBufferSize = 2048;
constexpr unsigned short kHostBufferSize = 32000;
constexpr int kLastConnectionId = 999;

} // namespace

void DebugTrace(const char* format, const char* text)
{
    std::fprintf(stderr, format, text ? text : "");
}

// ---------------------------------------------------------------------------------------------
// Member

CRoomMemberPort::~CRoomMemberPort()
{
    SendLeave();
    m_active = 0;
    SetAcceptData(0);
    SetConnected(0);
}

void CRoomMemberPort::Connect(RoomSession* owner, const std::string& roomName, const std::string& roomHost,
                              int privileged, unsigned short port)
{
    m_active = 1;
    m_owner = owner;
    m_roomName = roomName;
    m_roomHost = roomHost;
    m_privileged = privileged;
    m_assembler.Reset();
    m_unsent.Clear();
    SetWinsockLoaded(1);
    SetAcceptData(0);
    SetConnected(0);
    SetInBufferSize(kRoomBufferSize);
    SetOutBufferSize(kRoomBufferSize);
    SetRemoteHost(Text(roomHost));
    SetLocalPort(0);
    SetRemotePort(port);
    SetLinger(0);
    SetAcceptData(1);
    if (SetConnected(1) != 0)
        DebugTrace("Connect Error: %s\n", GetLastError());
}

void CRoomMemberPort::SendMessage(const std::string& name, const std::string& text)
{
    Record r(kMessage, kMessageSize);
    r.Text(4, kNameWidth, name).Text(36, kMessageWidth, text);
    Send(r);
}

void CRoomMemberPort::SendSkellanCast(const std::string& name, const std::string& description,
                                      const std::string& identifier)
{
    Record r(kSkellanCast, kSkellanCastSize);
    r.Text(4, kNameWidth, name).Text(36, kCastIdentifierWidth, identifier).Text(68, kCastDescriptionWidth, description);
    Send(r);
}

void CRoomMemberPort::Send(const Record& record)
{
    const int rc = m_unsent.Send(
        record.data(), record.size(),
        [this](const char* data, std::size_t n) { return SetDataToSend(const_cast<char*>(data), static_cast<unsigned short>(n)); },
        [this] { return GetBytesSent(); });
    // Any other failure is the connection's: its disconnect follows.
    if (rc == wb::SendQueue::kWouldBlock)
        Drop("Room does not take what this member sends: %s\n");
}

void CRoomMemberPort::Drop(const char* why)
{
    DebugTrace(why, m_roomName.c_str());
    m_unsent.Clear();
    SetConnected(0);
}

int CRoomMemberPort::FireReadyToSend()
{
    m_unsent.Flush(
        [this](const char* data, std::size_t n) { return SetDataToSend(const_cast<char*>(data), static_cast<unsigned short>(n)); },
        [this] { return GetBytesSent(); });
    return 0;
}

void CRoomMemberPort::Leave()
{
    m_members.clear();
    m_active = 0;
    m_assembler.Reset();
    m_unsent.Clear();
    SetAcceptData(0);
    SetConnected(0);
    SetLocalPort(0);
    SetRemotePort(0);
    SetWinsockLoaded(0);
}

void CRoomMemberPort::SendLeave()
{
    if (!m_owner || !GetConnected())
        return;
    Record leave(kLeave, kJoinSize);
    leave.Text(4, kNameWidth, m_owner->userName);
    Send(leave);
}

void CRoomMemberPort::Close()
{
    SendLeave();
    // A reset on close (linger 0) would throw away the leave record still on its way.
    SetLinger(1);
    Leave();
}

bool CRoomMemberPort::IsJoinedTo(const std::string& roomName, const std::string& host) const
{
    return m_active && m_roomName == roomName && m_roomHost == host;
}

int CRoomMemberPort::FireConnected(unsigned short& status, char*&)
{
    if (status != 0 || !m_owner)
        return 0;
    Record join(m_privileged > 0 ? kPrivilegedJoin : kJoin, kJoinSize);
    join.Text(4, kNameWidth, m_owner->userName);
    Send(join);
    return 0;
}

int CRoomMemberPort::FireDataIn(char*& text, unsigned short& length, int&)
{
    const bool good = m_assembler.Feed(text, length, [this](std::uint32_t type, const char* record, std::size_t) {
        return ParseRecord(type, record);
    });
    length = 0;
    // Records are framed by their type alone: after one of an unknown type nothing that follows
    // can be read, so the member would sit in the room deaf.
    if (!good && m_active)
        Drop("Room sent a record of unknown type: %s\n");
    return 0;
}

int CRoomMemberPort::FireDisconnected(unsigned short&, char*&)
{
    const bool wasInRoom = m_active != 0;
    m_active = 0;
    m_assembler.Reset();
    m_unsent.Clear();
    // The window lets go of the listed members before they are freed.
    if (m_owner)
        m_owner->ConnectionEnded(m_roomName, wasInRoom);
    m_members.clear();
    return 0;
}

bool CRoomMemberPort::ParseRecord(std::uint32_t type, const char* record)
{
    RoomView* view = m_owner ? m_owner->View() : nullptr;
    switch (type) {
    case kHostMessage:
        if (m_owner)
            m_owner->ReceivedMessage(ReadText(record, 4, kNameWidth), ReadText(record, 36, kMessageWidth));
        return true;
    case kUserPresent: {
        RoomMember m{ReadText(record, 4, kNameWidth), ReadU16(record + 36)};
        for (const auto& e : m_members)
            if (e.connectionId == m.connectionId && SameNameIgnoringCase(e.name, m.name))
                return true;
        if (m_members.size() >= kMaxRoomUsers) {
            // A host that names more users than a room holds would grow the list without end.
            if (m_active)
                Drop("Room lists more users than a room holds: %s\n");
            return true;
        }
        const bool arrival = ReadU32(record + 38) != 0;
        m_members.push_back(std::move(m));
        if (view)
            view->AddUser(m_roomName, &m_members.back(), arrival);
        return true;
    }
    case kUserLeft: {
        const std::string name = ReadText(record, 4, kNameWidth);
        const unsigned short id = ReadU16(record + 36);
        for (auto it = m_members.begin(); it != m_members.end(); ++it) {
            if (it->connectionId == id && SameNameIgnoringCase(it->name, name)) {
                if (view)
                    view->RemoveUser(m_roomName, &*it);
                m_members.erase(it);
                break;
            }
        }
        return true;
    }
    case kHostSkellanCast:
        if (m_owner) {
            m_owner->ShowReceivedCast(m_roomName, ReadText(record, 4, kNameWidth),
                                      ReadText(record, 36, kCastIdentifierWidth),
                                      ReadText(record, 68, kCastDescriptionWidth));
            if (view)
                view->MarkForFlashing();
        }
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Host

CRoomHostDaemon::CRoomHostDaemon() : m_timerContext(std::make_unique<QObject>()) {}

CRoomHostDaemon::~CRoomHostDaemon()
{
    m_owner = nullptr;
    Shutdown();
}

void CRoomHostDaemon::Shutdown()
{
    SetListening(0);
    for (int id = 0; id <= kLastConnectionId; ++id) {
        if (GetConnected(static_cast<unsigned short>(id))) {
            SetAcceptData(static_cast<unsigned short>(id), 0);
            SetConnected(static_cast<unsigned short>(id), 0);
        }
    }
    SetLocalPort(0);
    m_users.clear();
    m_peers.clear();
}

RoomUser* CRoomHostDaemon::FindUser(unsigned short connectionId)
{
    for (auto& u : m_users)
        if (u.connectionId == connectionId)
            return &u;
    return nullptr;
}

int CRoomHostDaemon::Broadcast(const Record& record, unsigned short excluded)
{
    // A member that falls behind is removed while this runs: walk a copy.
    std::vector<unsigned short> targets;
    for (const auto& u : m_users)
        if ((u.bits & kMayEnter) && u.connectionId != excluded)
            targets.push_back(u.connectionId);
    int failed = 0;
    for (const unsigned short id : targets)
        if (FindUser(id))
            if (const int rc = SendTo(id, record))
                failed = rc;
    return failed;
}

int CRoomHostDaemon::SendTo(unsigned short connectionId, const Record& record)
{
    const auto send = [this, connectionId](const char* data, std::size_t n) {
        return SetDataToSend(connectionId, const_cast<char*>(data), static_cast<unsigned short>(n));
    };
    auto it = m_peers.find(connectionId);
    if (it == m_peers.end())
        return send(record.data(), record.size());
    Peer& peer = it->second;
    const int rc = peer.unsent.Send(record.data(), record.size(), send,
                                    [this, connectionId] { return GetBytesSent(connectionId); });
    if (rc != wb::SendQueue::kWouldBlock || peer.closing)
        return rc;
    peer.unsent.Clear();
    PutOut(connectionId, "Not Reading, Disconnected: ");
    return rc;
}

void CRoomHostDaemon::PutOut(unsigned short connectionId, const char* why)
{
    const RoomUser* user = FindUser(connectionId);
    const std::string name = user ? user->name : std::string();
    RemoveUser(connectionId);
    Disconnect(connectionId);
    if (m_owner)
        m_owner->NoticeRefused(why, name);
}

int CRoomHostDaemon::FireReadyToSend(unsigned short& connectionId)
{
    const unsigned short id = connectionId;
    auto it = m_peers.find(id);
    if (it != m_peers.end())
        it->second.unsent.Flush(
            [this, id](const char* data, std::size_t n) {
                return SetDataToSend(id, const_cast<char*>(data), static_cast<unsigned short>(n));
            },
            [this, id] { return GetBytesSent(id); });
    return 0;
}

void CRoomHostDaemon::SendAdminMessage(unsigned short connectionId, const std::string& text)
{
    Record r(kHostMessage, kMessageSize);
    r.Text(4, kNameWidth, "ADMIN").Text(36, kMessageWidth, text);
    SendTo(connectionId, r);
}

std::uint32_t CRoomHostDaemon::GetPermissions(unsigned short connectionId) const
{
    // A connection that was never admitted has no name to speak under: it may do nothing.
    for (const auto& u : m_users) {
        if (u.connectionId != connectionId)
            continue;
        if (!(u.bits & kKeepsOwnBits) && m_owner && m_owner->unrestrictedAccess)
            return m_owner->globalPermissions;
        return u.bits;
    }
    return 0;
}

void CRoomHostDaemon::AdmitUser(const std::string& name, unsigned short connectionId, bool privileged)
{
    std::uint32_t bits = 0;
    if (m_owner && m_owner->unrestrictedAccess)
        bits = m_owner->globalPermissions;
    else if (m_owner)
        if (const AccessListEntry* e = FindAccessEntry(m_owner->accessList, name))
            bits = e->bits;
    if (privileged)
        bits = 0xFFFFFFFFu;
    // A refused joiner stays connected without an entry: nothing is relayed to it, and what it
    // sends is judged as a connection's that never joined (which may do nothing).
    if (!(bits & kMayEnter)) {
        SendAdminMessage(connectionId, "You do not have permission to enter this room.");
        if (m_owner)
            m_owner->NoticeRefused("Restricted User: ", name);
        return;
    }
    if (m_users.size() >= kMaxUsers) {
        SendAdminMessage(connectionId, "The room is full.");
        return;
    }
    m_users.push_back({name, connectionId, bits});
    Record present(kUserPresent, kUserPresentSize);
    present.Text(4, kNameWidth, name).U16(36, connectionId);
    present.data()[38] = 1;
    Broadcast(present, kExcludeNobody);
    for (const auto& u : m_users) {
        if (u.connectionId == connectionId)
            break;
        Record already(kUserPresent, kUserPresentSize);
        already.Text(4, kNameWidth, u.name).U16(36, u.connectionId);
        SendTo(connectionId, already);
    }
}

void CRoomHostDaemon::RemoveUser(unsigned short connectionId)
{
    for (auto it = m_users.begin(); it != m_users.end(); ++it) {
        if (it->connectionId != connectionId)
            continue;
        Record left(kUserLeft, kUserLeftSize);
        left.Text(4, kNameWidth, it->name).U16(36, connectionId);
        m_users.erase(it);
        Broadcast(left, kExcludeNobody);
        return;
    }
}

void CRoomHostDaemon::Disconnect(unsigned short connectionId)
{
    auto& peer = m_peers[connectionId];
    if (peer.closing)
        return;
    peer.closing = true;
    SetAcceptData(connectionId, 0);
    // The admin message is on its way; closing on a later turn lets it leave first.
    QTimer::singleShot(100, m_timerContext.get(), [this, connectionId] {
        auto it = m_peers.find(connectionId);
        if (it != m_peers.end() && it->second.closing)
            SetConnected(connectionId, 0);
    });
}

bool CRoomHostDaemon::OverRate(Peer& peer)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - peer.windowStart >= std::chrono::seconds(1)) {
        peer.windowStart = now;
        peer.recordsInWindow = 0;
    }
    return ++peer.recordsInWindow > kMaxRecordsPerSecond;
}

int CRoomHostDaemon::FireConnected(unsigned short& connectionId, unsigned short&, char*&)
{
    m_peers[connectionId] = Peer{};
    return 0;
}

int CRoomHostDaemon::FireDataIn(unsigned short& connectionId, char*& text, unsigned short& length, int&)
{
    const unsigned short id = connectionId;
    Peer& peer = m_peers[id];
    if (peer.closing) {
        length = 0;
        return 0;
    }
    const bool good = peer.assembler.Feed(text, length, [this, id](std::uint32_t type, const char* record, std::size_t) {
        auto it = m_peers.find(id);
        if (it == m_peers.end() || it->second.closing)
            return false;
        if (OverRate(it->second)) {
            PutOut(id, "Flooding, Disconnected: ");
            return false;
        }
        return ParseRecord(id, type, record);
    });
    if (!good) {
        // A stream that carries an unknown type has lost its framing for good.
        RemoveUser(id);
        Disconnect(id);
    }
    length = 0;
    return 0;
}

int CRoomHostDaemon::FireDisconnected(unsigned short& connectionId, unsigned short&, char*&)
{
    RemoveUser(connectionId);
    m_peers.erase(connectionId);
    return 0;
}

bool CRoomHostDaemon::ParseRecord(unsigned short id, std::uint32_t type, const char* record)
{
    switch (type) {
    case kJoin:
    case kPrivilegedJoin: {
        RemoveUser(id);
        const bool privileged = type == kPrivilegedJoin && m_isOwnMember && m_isOwnMember(id);
        AdmitUser(ReadText(record, 4, kNameWidth), id, privileged);
        return true;
    }
    case kLeave:
        RemoveUser(id);
        return true;
    case kMessage: {
        const RoomUser* user = FindUser(id);
        const std::string name = user ? user->name : ReadText(record, 4, kNameWidth);
        const std::string text = ReadText(record, 36, kMessageWidth);
        const std::uint32_t bits = GetPermissions(id);
        if (!(bits & kMayPost)) {
            SendAdminMessage(id, "You do not have permission to send messages.");
            if (m_owner)
                m_owner->NoticeRefused("Restricted Post: ", name);
        } else if (IsSymbolCast(text) && !(bits & kMaySymbolCast)) {
            SendAdminMessage(id, "You do not have permission to SymbolCast.");
            if (m_owner)
                m_owner->NoticeRefused("Restricted SymbolCast: ", name);
        } else {
            Record relay(kHostMessage, kMessageSize);
            relay.Text(4, kNameWidth, name).Text(36, kMessageWidth, text);
            Broadcast(relay, id);
        }
        return true;
    }
    case kSkellanCast: {
        const RoomUser* user = FindUser(id);
        const std::string name = user ? user->name : ReadText(record, 4, kNameWidth);
        if (!(GetPermissions(id) & kMaySkellanCast)) {
            SendAdminMessage(id, "You do not have permission to SkellanCast.");
            if (m_owner)
                m_owner->NoticeRefused("Restricted SkellanCast: ", name);
            return true;
        }
        Record relay(kHostSkellanCast, kSkellanCastSize);
        relay.Text(4, kNameWidth, name)
            .Text(36, kCastIdentifierWidth, ReadText(record, 36, kCastIdentifierWidth))
            .Text(68, kCastDescriptionWidth, ReadText(record, 68, kCastDescriptionWidth));
        Broadcast(relay, id);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Directory

std::string DirectoryUnreachableText(const std::string& host, unsigned short port, const char* why)
{
    std::string text = "The room directory at " + host + ":" + std::to_string(port) + " could not be reached";
    std::string reason = why ? why : "";
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();   // the component's texts end with their own full stop
    if (!reason.empty())
        text += " (" + reason + ")";
    return text + ".";
}

void CRoomDirectoryPort::Register(RoomSession* owner, const std::string& roomName)
{
    m_owner = owner;
    m_roomName = roomName;
    // Set up once, the port registers on the connection it has; one the directory has since
    // dropped is opened again, or the registration would go nowhere and the room stay unlisted.
    if (m_setUp && GetConnected()) {
        SendRegister();
        return;
    }
    m_assembler.Reset();
    SetConnected(0);
    SetWinsockLoaded(1);
    SetInBufferSize(kRoomBufferSize);
    SetOutBufferSize(kRoomBufferSize);
    SetLocalPort(0);
    SetRemoteHost(Text(owner->directoryHost));
    SetRemotePort(owner->directoryServerPort);
    SetLinger(1);
    SetAcceptData(1);
    const int result = SetConnected(1);
    m_setUp = 1;
    if (result != 0 && m_owner)
        m_owner->DirectoryUnreachable(GetLastError());
}

void CRoomDirectoryPort::Close()
{
    SetAcceptData(0);
    SetConnected(0);
    SetLocalPort(0);
    SetWinsockLoaded(0);
    m_setUp = 0;
}

void CRoomDirectoryPort::SendRegister()
{
    Record r(kRegisterRoom, kJoinSize);
    r.Text(4, kNameWidth, m_roomName);
    SetDataToSend(r.data(), r.size());
}

int CRoomDirectoryPort::FireConnected(unsigned short& status, char*& description)
{
    if (status == 0)
        SendRegister();
    else if (m_owner)
        m_owner->DirectoryUnreachable(description);
    return 0;
}

int CRoomDirectoryPort::FireDataIn(char*& text, unsigned short& length, int&)
{
    const bool good = m_assembler.Feed(text, length, [this](std::uint32_t type, const char* record, std::size_t) {
        return ParseRecord(type, record);
    });
    length = 0;
    // Nothing after a record of unknown type can be read; the next registration connects afresh.
    if (!good) {
        DebugTrace("Room directory sent a record of unknown type: %s\n", m_roomName.c_str());
        SetAcceptData(0);
        SetConnected(0);
        m_setUp = 0;
    }
    return 0;
}

bool CRoomDirectoryPort::ParseRecord(std::uint32_t type, const char* record)
{
    switch (type) {
    case kNameTaken:
        if (m_owner)
            m_owner->NameTaken();
        return true;
    case kRoomPort:
        if (m_owner)
            m_owner->StartListening(ReadU16(record + 36));
        return true;
    case kKeepAlive: {
        Record answer(kKeepAliveAnswer, kBareSize);
        SetDataToSend(answer.data(), answer.size());
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Room list

CRoomListPort::~CRoomListPort() { Close(); }

int CRoomListPort::Open(const std::string& directoryHost, unsigned short port)
{
    m_assembler.Reset();
    m_host = directoryHost;
    m_port = port;
    SetWinsockLoaded(1);
    SetInBufferSize(kRoomBufferSize);
    SetOutBufferSize(kRoomBufferSize);
    SetLocalPort(0);
    SetRemoteHost(Text(directoryHost));
    SetRemotePort(port);
    SetLinger(1);
    SetAcceptData(1);
    const int result = SetConnected(1);
    if (result != 0) {
        DebugTrace("Connect Error: %s\n", GetLastError());
        unreachable(GetLastError());
    }
    return result;
}

void CRoomListPort::unreachable(const char* why)
{
    if (m_unreachable)
        m_unreachable(DirectoryUnreachableText(m_host, m_port, why));
}

void CRoomListPort::Close()
{
    SetAcceptData(0);
    SetConnected(0);
    SetWinsockLoaded(0);
}

int CRoomListPort::FireConnected(unsigned short& status, char*& description)
{
    if (status == 0) {
        Record request(kListRequest, kBareSize);
        SetDataToSend(request.data(), request.size());
    } else {
        unreachable(description);
    }
    return 0;
}

int CRoomListPort::FireDataIn(char*& text, unsigned short& length, int&)
{
    const bool good = m_assembler.Feed(text, length, [this](std::uint32_t, const char* record, std::size_t) {
        if (m_sink)
            m_sink({ReadText(record, 4, kNameWidth), ReadText(record, 36, kNameWidth), ReadU16(record + 68)});
        return true;
    });
    length = 0;
    if (!good) {
        DebugTrace("Room directory sent a list record of unknown type%s\n", "");
        SetAcceptData(0);
        SetConnected(0);
    }
    return 0;
}

} // namespace roombeam
