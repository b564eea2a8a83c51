#include "room_settings.h"

#include "plugin_text_io.h"

#include <cstring>

namespace roombeam {

namespace {

using namespace tqkit;

TqLogFont Arial(int weight, bool italic)
{
    TqLogFont f{};
    f.height = -11;
    f.weight = weight;
    f.italic = italic ? 1 : 0;
    std::strncpy(f.faceName, "Arial", sizeof f.faceName - 1);
    return f;
}

const char* const kSoundKeys[6] = {"SoundEnterRoom", "SoundExitRoom", "SoundReceive",
                                   "SoundSend", "SoundSymbolCast", "SoundSkellanCast"};
const char* const kFormatNames[6] = {"EnterRoom", "ExitRoom", "MsgSent", "MsgReceived", "Symbol", "Object"};

struct Flag {
    const char* key;
    bool RoomSettings::*member;
};
const Flag kFlags[] = {
    {"AnnounceUserEnter", &RoomSettings::announceUserEnter}, {"AnnounceUserExit", &RoomSettings::announceUserExit},
    {"TimeStamp", &RoomSettings::timeStamp}, {"AllowSkellanCasts", &RoomSettings::allowSkellanCasts},
    {"ShowUsersInRoom", &RoomSettings::showUsersInRoom}, {"FlashWindow", &RoomSettings::flashWindow},
    {"MSNFormatting", &RoomSettings::msnFormatting}, {"EmotIcons", &RoomSettings::emotIcons},
};

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::array<RoomTextFormat, 6> RoomSettings::DefaultFormats()
{
    return {{{Arial(400, true), 0x0000FF}, {Arial(400, true), 0x000000}, {Arial(700, false), 0x000000},
             {Arial(400, false), 0x000000}, {Arial(400, false), 0x800080}, {Arial(400, false), 0x800080}}};
}

void WriteRoomBlock(TqStream* file, const RoomBlock& b)
{
    const RoomSettings& s = b.settings;
    WriteText(file, std::string("[") + kRoomGuid + "]\n");
    WriteKeyLine(file, "FileVersion", "1.00");
    WriteKeyLine(file, "RoomName", b.roomName);
    WriteColorLine(file, "WindowBG", s.windowBG);
    WriteKeyLine(file, "UserFile", b.userFile);
    WriteYesNoLine(file, "RoomOwner", b.roomOwner != 0);
    for (const Flag& f : kFlags)
        WriteYesNoLine(file, f.key, s.*f.member);
    WriteYesNoLine(file, "Restricted", b.unrestrictedAccess != 0);
    WriteColorLine(file, "GlobalPermissions", b.globalPermissions);
    for (int i = 0; i < 6; ++i)
        WriteKeyLine(file, kSoundKeys[i], s.sounds[std::size_t(i)]);
    for (int i = 0; i < 6; ++i)
        WriteColorLine(file, std::string("Rf") + kFormatNames[i] + "FG", s.formats[std::size_t(i)].color);
    for (int i = 0; i < 6; ++i)
        WriteFontLine(file, std::string("Rf") + kFormatNames[i] + "Font", s.formats[std::size_t(i)].font);
    WriteText(file, std::string("[/") + kRoomGuid + "]\n");
}

bool ReadRoomBlock(TqStream* file, RoomBlock& b)
{
    if (ReadLine(file) != std::string("[") + kRoomGuid + "]")
        return false;
    const std::string closing = std::string("[/") + kRoomGuid + "]";
    RoomSettings& s = b.settings;
    b.roomName.clear();
    for (std::string line = ReadLine(file); !line.empty() && line != closing; line = ReadLine(file)) {
        const std::string key = KeyOfLine(line);
        const std::string value = ValueAfter(line);
        if (key == "ROOMNAME") b.roomName = value;
        else if (key == "ROOMOWNER") b.roomOwner = IsYes(value);
        else if (key == "RESTRICTED") b.unrestrictedAccess = IsYes(value);
        else if (key == "GLOBALPERMISSIONS") b.globalPermissions = std::uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "USERFILE") b.userFile = value;
        else if (key == "WINDOWBG") s.windowBG = std::uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        else {
            bool known = false;
            for (const Flag& f : kFlags)
                if (key == Upper(f.key))
                    s.*f.member = IsYes(value), known = true;
            for (int i = 0; i < 6 && !known; ++i) {
                if (key == Upper(kSoundKeys[i]))
                    s.sounds[std::size_t(i)] = value, known = true;
                else if (key == Upper(std::string("Rf") + kFormatNames[i] + "FG"))
                    s.formats[std::size_t(i)].color = std::uint32_t(std::strtoul(value.c_str(), nullptr, 10)), known = true;
                else if (key == Upper(std::string("Rf") + kFormatNames[i] + "Font"))
                    ParseFont(value, s.formats[std::size_t(i)].font), known = true;
            }
        }
    }
    return true;
}

} // namespace roombeam
