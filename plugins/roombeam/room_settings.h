#pragma once
// The room window's settings: display flags, sounds, the six text formats, and the persistence
// block a room display writes into the host's document.

#include "room_view.h"
#include "tq_plugin_sdk.h"

#include <array>
#include <cstdint>
#include <string>

namespace roombeam {

inline constexpr const char* kRoomGuid = "BC5A8BA1-720A-11d4-97F3-0060977EE84E";

struct RoomTextFormat {
    TqLogFont font{};
    std::uint32_t color = 0;
};

struct RoomSettings {
    std::uint32_t windowBG = 0xFFFFFF;
    bool announceUserEnter = true, announceUserExit = true, timeStamp = false, allowSkellanCasts = true,
         showUsersInRoom = true, flashWindow = false, msnFormatting = true, emotIcons = true;
    // In RoomSound order: enter, exit, receive, send, SymbolCast, SkellanCast.
    std::array<std::string, 6> sounds{"sounds/harp.wav", "sounds/dink.wav", "sounds/du_da.wav",
                                      "sounds/click.wav", "sounds/dingdong.wav", "sounds/gong.wav"};
    // In TextFormat order: enter, exit, sent, received, symbol, object.
    std::array<RoomTextFormat, 6> formats = DefaultFormats();

    static std::array<RoomTextFormat, 6> DefaultFormats();
    std::string& Sound(RoomSound s) { return sounds[std::size_t(s)]; }
    // A line given no format of its own (the SYSTEM notices) is shown as a received message.
    const RoomTextFormat* Format(TextFormat f) const
    {
        return &formats[std::size_t(f == TextFormat::Default ? TextFormat::MsgReceived : f)];
    }
};

// What a block holds beyond the display settings.
struct RoomBlock {
    RoomSettings settings;
    std::string roomName, userFile;
    int roomOwner = 0;
    int unrestrictedAccess = 1;
    std::uint32_t globalPermissions = 15;
};

void WriteRoomBlock(TqStream* file, const RoomBlock& block);
// False (block unchanged) when the first line is not the block's opening line. A key that is
// missing keeps its value, except the room name, which reads as empty.
bool ReadRoomBlock(TqStream* file, RoomBlock& block);

} // namespace roombeam
