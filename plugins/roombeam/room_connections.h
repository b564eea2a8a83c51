#pragma once
// The room's four connections over the internet components: a member's connection into a room,
// the server of a hosted room, a hosted room's registration with the directory server, and the
// query for the directory's list of rooms.

#include "room_records.h"
#include "room_view.h"
#include "wirebeck/ipdaemon.h"
#include "wirebeck/ipport.h"
#include "wirebeck/send_queue.h"

#include <QObject>
#include <algorithm>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace roombeam {

class RoomSession;

// How far a peer may fall behind before it is given up (about 480 chat messages).
inline constexpr std::size_t kUnsentLimit = 256 * 1024;

class CRoomMemberPort : public IPPort {
public:
    CRoomMemberPort() = default;
    ~CRoomMemberPort() override;

    void Connect(RoomSession* owner, const std::string& roomName, const std::string& roomHost,
                 int privileged, unsigned short port);
    void SendMessage(const std::string& name, const std::string& text);
    void SendSkellanCast(const std::string& name, const std::string& description, const std::string& identifier);
    // Leaves the room quietly: the member list is freed, the coming disconnect shows no notice.
    void Leave();
    // Leaves for good (the window closes): the room is told first, while the connection stands.
    void Close();
    bool IsJoinedTo(const std::string& roomName, const std::string& host) const;
    const std::list<RoomMember>& Members() const { return m_members; }
    void DetachOwner() { m_owner = nullptr; }

    int FireConnected(unsigned short& status, char*& description) override;
    int FireDataIn(char*& text, unsigned short& length, int& eol) override;
    int FireDisconnected(unsigned short& status, char*& description) override;
    int FireReadyToSend() override;

private:
    bool ParseRecord(std::uint32_t type, const char* record);
    void Send(const Record& record);
    void SendLeave();
    // Ends a connection that can no longer be used; FireDisconnected tells the window.
    void Drop(const char* why);

    wb::SendQueue m_unsent{kUnsentLimit};
    int m_privileged = 0;
    std::list<RoomMember> m_members;   // the window's user list points into it: nodes stay put
    RoomSession* m_owner = nullptr;
    std::string m_roomName, m_roomHost;
    int m_active = 0;
    RecordAssembler m_assembler{Stream::HostToMember};
};

struct RoomUser {
    std::string name;
    unsigned short connectionId = 0;
    std::uint32_t bits = 0;
};

class CRoomHostDaemon : public IPDaemon {
public:
    // Bounds that keep one hostile member from flooding the room.
    static constexpr std::size_t kMaxUsers = kMaxRoomUsers;
    static constexpr int kMaxRecordsPerSecond = 50;

    CRoomHostDaemon();
    ~CRoomHostDaemon() override;

    void SetOwner(RoomSession* owner) { m_owner = owner; }
    // Tells whether a connection is the hosting window's own member connection: only that one
    // may join with all rights.
    void SetOwnMemberCheck(std::function<bool(unsigned short)> check) { m_isOwnMember = std::move(check); }

    // Answers the last send that failed (a connection that took none of it and was put out), else 0.
    int Broadcast(const Record& record, unsigned short excluded);
    void SendAdminMessage(unsigned short connectionId, const std::string& text);
    std::uint32_t GetPermissions(unsigned short connectionId) const;
    void AdmitUser(const std::string& name, unsigned short connectionId, bool privileged);
    const std::list<RoomUser>& Users() const { return m_users; }
    // Stops listening and closes every connection.
    void Shutdown();

    int FireConnected(unsigned short& connectionId, unsigned short& status, char*& description) override;
    int FireDataIn(unsigned short& connectionId, char*& text, unsigned short& length, int& eol) override;
    int FireDisconnected(unsigned short& connectionId, unsigned short& status, char*& description) override;
    int FireReadyToSend(unsigned short& connectionId) override;

private:
    struct Peer {
        RecordAssembler assembler{Stream::MemberToHost};
        wb::SendQueue unsent{kUnsentLimit};
        std::chrono::steady_clock::time_point windowStart{};
        int recordsInWindow = 0;
        bool closing = false;
    };
    bool ParseRecord(unsigned short connectionId, std::uint32_t type, const char* record);
    // Sends a record whole to one connection, queueing what it cannot take yet; a member that
    // falls too far behind is disconnected. 0 when sent or waiting, else the failed send's code.
    int SendTo(unsigned short connectionId, const Record& record);
    RoomUser* FindUser(unsigned short connectionId);
    void RemoveUser(unsigned short connectionId);
    // Sends what is queued, then closes the connection on a later turn of the event loop.
    void Disconnect(unsigned short connectionId);
    bool OverRate(Peer& peer);
    // Puts a member out of the room for misbehaving and tells the host's window why
    // (`why` leads the notice, the member's name follows).
    void PutOut(unsigned short connectionId, const char* why);

    std::list<RoomUser> m_users;
    std::map<unsigned short, Peer> m_peers;
    RoomSession* m_owner = nullptr;
    std::function<bool(unsigned short)> m_isOwnMember;
    std::unique_ptr<QObject> m_timerContext;
};

// What the user is told when the room directory cannot be reached: its address, and why when
// the connection said so.
std::string DirectoryUnreachableText(const std::string& host, unsigned short port, const char* why);

class CRoomDirectoryPort : public IPPort {
public:
    ~CRoomDirectoryPort() override = default;
    void Register(RoomSession* owner, const std::string& roomName);
    void Close();
    void DetachOwner() { m_owner = nullptr; }

    int FireConnected(unsigned short& status, char*& description) override;
    int FireDataIn(char*& text, unsigned short& length, int& eol) override;

private:
    bool ParseRecord(std::uint32_t type, const char* record);
    void SendRegister();

    std::string m_roomName;
    int m_setUp = 0;
    RoomSession* m_owner = nullptr;
    RecordAssembler m_assembler{Stream::DirectoryToRoom};
};

struct RoomRow {
    std::string name, host;
    unsigned short port = 0;
};

class CRoomListPort : public IPPort {
public:
    ~CRoomListPort() override;
    // Rows go to the sink (may be empty: rows are then consumed unseen).
    void SetRowSink(std::function<void(const RoomRow&)> sink) { m_sink = std::move(sink); }
    // Told, with the text for the user, when the directory cannot be reached.
    void SetUnreachableSink(std::function<void(const std::string&)> sink) { m_unreachable = std::move(sink); }
    // Connects to the directory server on its well-known port (or the given one); 0 or the
    // component's error code.
    int Open(const std::string& directoryHost, unsigned short port = kDirectoryServerPort);
    void Close();

    int FireConnected(unsigned short& status, char*& description) override;
    int FireDataIn(char*& text, unsigned short& length, int& eol) override;

private:
    void unreachable(const char* why);

    std::function<void(const RoomRow&)> m_sink;
    std::function<void(const std::string&)> m_unreachable;
    std::string m_host;
    unsigned short m_port = 0;
    RecordAssembler m_assembler{Stream::DirectoryToList};
};

void DebugTrace(const char* format, const char* text);

} // namespace roombeam
