#pragma once
// What the room's connections and its session ask of the window that shows the room. The room
// window implements it; tests implement it with a recorder.

#include <string>

namespace roombeam {

// The window's six text formats; Default is the chat control's own format.
enum class TextFormat { EnterRoom, ExitRoom, MsgSent, MsgReceived, Symbol, Object, Default };
enum class RoomSound { EnterRoom, ExitRoom, Receive, Send, SymbolCast, SkellanCast };

struct RoomMember {
    std::string name;
    unsigned short connectionId = 0;
};

class RoomView {
public:
    virtual ~RoomView() = default;
    virtual void AddChatLine(const std::string& room, const std::string& sender, const std::string& text,
                             TextFormat format) = 0;
    virtual void AddUser(const std::string& room, const RoomMember* member, bool arrival) = 0;
    virtual void RemoveUser(const std::string& room, const RoomMember* member) = 0;
    virtual void PlaySound(RoomSound sound) = 0;
    virtual void MarkForFlashing() = 0;
    virtual void ShowInfo(const std::string& text) = 0;
    // The visible user list and the chat are emptied (leaving a room).
    virtual void ClearRoom() = 0;
    // The visible user list is emptied (the room's connection ended; the chat stays to be read).
    virtual void ClearUsers() = 0;
    // The room state changed (buttons follow it).
    virtual void RoomStateChanged() = 0;
};

} // namespace roombeam
