#pragma once
// Line-oriented persistence through the host's stream, key=value helpers and the text values
// every display plug-in writes (yes/no, rectangles, fonts), and bounded copies into host buffers.

#include "tq_plugin_sdk.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tqkit {

// Writes the text as it stands (no terminator); lines of any length.
void WriteText(TqStream* file, std::string_view text);
// "key=value\n"; a line feed, a carriage return or an escape byte (27) in the value is written
// marked (27 followed by 'n', 'r' or 27), so every value reads back equal through ReadLine.
void WriteKeyLine(TqStream* file, std::string_view key, std::string_view value);
void WriteIntLine(TqStream* file, std::string_view key, long long value);
void WriteColorLine(TqStream* file, std::string_view key, std::uint32_t color);
void WriteYesNoLine(TqStream* file, std::string_view key, bool flag);
// top,left,bottom,right
void WriteRectLine(TqStream* file, std::string_view key, const TqRect& r);
// height,weight,width,italic,underline,pitch-and-family,face
void WriteFontLine(TqStream* file, std::string_view key, const TqLogFont& font);

// The next non-empty line without its line end, marked bytes given back; empty at the end of the
// data. Lines of any length are read whole.
std::string ReadLine(TqStream* file);

std::string KeyOfLine(std::string_view line);        // before the first '=', trimmed, upper-case
std::string ValueAfter(std::string_view line, std::string_view delimiters = "=");
bool IsYes(std::string_view text);
long ValueInt(std::string_view line);                // atoi of the text after '='
TqRect ParseRect(std::string_view value);            // top,left,bottom,right
void ParseFont(std::string_view value, TqLogFont& font);

// Copies at most length bytes like strncpy: no terminator when the text fills the length.
void CopyBounded(char* destination, int length, std::string_view text);

// The plug-in's own settings file under the program's home folder ("<name>.ini").
std::string PluginSettingsPath(const std::string& name);

} // namespace tqkit
