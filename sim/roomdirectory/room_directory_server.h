#pragma once
// A room directory server for the room plug-in to run against: rooms register a name and get a
// port to host on (or "name taken"), answer keep-alives or are dropped, and list queries get one
// row per open room. Not part of any deliverable.

#include "room_records.h"
#include "wirebeck/ipdaemon.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

class RoomDirectoryServer : public IPDaemon {
public:
    struct Room {
        std::string name, host;
        unsigned short port = 0;
        bool answered = true;
    };

    // Listens on host:port (port 0: one the system hands out; GetLocalPort says which); rooms get
    // ports from firstRoomPort upward (0: each one the system hands out); keep-alives go out every
    // keepAliveMs (a room that did not answer the previous one is dropped).
    RoomDirectoryServer();
    ~RoomDirectoryServer() override;
    int Start(const std::string& host, unsigned short port, unsigned short firstRoomPort, int keepAliveMs);
    const std::map<unsigned short, Room>& Rooms() const { return m_rooms; }

    int FireConnected(unsigned short& id, unsigned short& status, char*& description) override;
    int FireDataIn(unsigned short& id, char*& text, unsigned short& length, int& eol) override;
    int FireDisconnected(unsigned short& id, unsigned short& status, char*& description) override;

private:
    bool Handle(unsigned short id, std::uint32_t type, const char* record);
    unsigned short FreeRoomPort() const;
    void KeepAlive();

    std::map<unsigned short, Room> m_rooms;   // by the registering connection
    std::map<unsigned short, roombeam::RecordAssembler> m_streams;
    unsigned short m_firstRoomPort = 20110;
    std::string m_host;
    QObject m_context;
    QTimer m_keepAlive;
};
