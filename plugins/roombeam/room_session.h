#pragma once
// A room window's talk with its room: who it is, which room it is in or hosts, the room's access
// rules, its connections, and what the window's buttons, the host's casts and the network do.
// The window shows it through RoomView; nothing here touches a widget.

#include "room_access_list.h"
#include "room_connections.h"
#include "room_view.h"
#include "tq_plugin_sdk.h"

#include <cstdint>
#include <string>

namespace roombeam {

// The directory host a new window uses until the host names another.
constexpr const char* kDefaultDirectoryHost = "127.0.0.1";

// Whether a text names a room: none, or blanks only, names no room (a window saved while in no
// room holds such a name). Nothing registers a room under a name that names none.
bool NamesARoom(const std::string& name);

class RoomSession {
public:
    explicit RoomSession(RoomView* view);
    ~RoomSession();
    RoomSession(const RoomSession&) = delete;
    RoomSession& operator=(const RoomSession&) = delete;

    // The host's automation object (may be null: host calls are then skipped).
    void SetAutomation(TqComInterface* automation) { m_automation = automation; }
    void SetView(RoomView* view) { m_view = view; }

    // Settings.
    std::string userName = "Anonymous";
    std::string directoryHost = kDefaultDirectoryHost;
    unsigned short directoryServerPort = kDirectoryServerPort;
    std::string roomName;
    int roomOwner = 0;
    std::string userFile;
    int unrestrictedAccess = 1;   // stored as "Restricted": nonzero = everyone gets the global set
    std::uint32_t globalPermissions = kMayEnter | kMayPost | kMaySymbolCast | kMaySkellanCast;
    AccessList accessList;
    int linkValue = 0;
    bool allowSkellanCasts = true;
    bool modified = false;

    // The host's directory address: a host name or address, with ":port" when the directory
    // does not listen on its usual port. An empty text keeps the current one.
    void SetDirectoryAddress(const std::string& address);

    // Commands. A send while the window is in no room is refused and told; false then.
    bool OnSend(const std::string& typed);
    bool StartSkellanCast(const std::string& hostText);
    void JoinRoom(const std::string& name, const std::string& host, unsigned short port);
    void CreateRoom(const std::string& name);
    void RegisterRoom();
    // The room a saved window was in, registered again (the owner flag as saved); a window
    // saved in no room comes back in no room, as a new window stands. Whether it is in one.
    bool ReturnToSavedRoom(const std::string& name, int owner);
    void LeaveRoom();
    // The directory granted the room this port.
    void StartListening(unsigned short port);
    // The directory refused the registration: another window hosts a room of that name.
    void NameTaken();
    // The directory could not be reached (`why`: the connection's error text, may be null).
    void DirectoryUnreachable(const char* why);

    // The member connection ended; `wasInRoom` when the user had not left first. The window is
    // then in no room, unless it hosts the room, which goes on.
    void ConnectionEnded(const std::string& room, bool wasInRoom);

    // Received from the network.
    void ShowReceivedCast(const std::string& room, const std::string& sender, const std::string& identifier,
                          const std::string& description);
    void ReceivedMessage(const std::string& sender, const std::string& text);
    void NoticeRefused(const char* what, const std::string& name);

    bool Hosting() const { return m_hosting; }
    bool Registering() const { return roomOwner != 0; }
    // A saved window registering its room again, not yet answered by the directory.
    bool Returning() const { return m_returning; }
    // Closes every connection (tear-down); the room hears that the user leaves.
    void CloseAll();

    RoomView* View() const { return m_view; }
    CRoomMemberPort& Member() { return m_member; }
    CRoomHostDaemon& Host() { return m_host; }
    CRoomDirectoryPort& Directory() { return m_directory; }

private:
    // Whether what the user sends can reach a room; tells the user when it cannot.
    bool CanSend(const std::string& text);
    void CallSetSymbolSIS(const std::string& symbol);
    void CallReceiveSkellanCast(const std::string& identifier);

    RoomView* m_view;
    TqComInterface* m_automation = nullptr;
    bool m_hosting = false;
    bool m_returning = false;
    CRoomHostDaemon m_host;
    CRoomDirectoryPort m_directory;
    // Last: destroyed first, while the settings it reads (the user name) still stand. Its leave
    // record goes out in CloseAll, while the connection still stands.
    CRoomMemberPort m_member;
};

} // namespace roombeam
