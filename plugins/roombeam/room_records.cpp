/*
 * Builds and reads the fixed-size binary records of the room protocol, and checks the text people
 * type into casts. RecordSize gives the expected length of each record type on each stream. Record
 * writes a little-endian type into its first four bytes, then NUL-padded text fields and 16-bit
 * values at given offsets. ReadU32, ReadU16 and ReadText read those fields back. The remaining
 * functions pick apart "/SYM:" casts and folder-and-name cast text, and validate symbols and
 * identifiers.
 */
#include "room_records.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace roombeam {

std::size_t RecordSize(Stream stream, std::uint32_t type)
{
    // A type that does not belong on the given stream yields 0.
    switch (stream) {
    case Stream::MemberToHost:
        switch (type) {
        case kJoin: case kPrivilegedJoin: case kLeave: return kJoinSize;
        case kMessage: return kMessageSize;
        case kSkellanCast: return kSkellanCastSize;
        default: return 0;
        }
    case Stream::HostToMember:
        switch (type) {
        case kHostMessage: return kMessageSize;
        case kUserPresent: return kUserPresentSize;
        case kUserLeft: return kUserLeftSize;
        case kHostSkellanCast: return kSkellanCastSize;
        default: return 0;
        }
    case Stream::RoomToDirectory:
        return type == kRegisterRoom ? kJoinSize : type == kKeepAliveAnswer ? kBareSize : 0;
    case Stream::DirectoryToRoom:
        switch (type) {
        case kNameTaken: case kKeepAlive: return kBareSize;
        case kRoomPort: return kRoomPortSize;
        default: return 0;
        }
    case Stream::ListToDirectory:
        return type == kListRequest ? kBareSize : 0;
    case Stream::DirectoryToList:
        return type == kRoomRow ? kRoomRowSize : 0;
    case Stream::ToDirectory:
        // ToDirectory takes a list request as well as every room-to-directory type.
        return type == kListRequest ? kBareSize : RecordSize(Stream::RoomToDirectory, type);
    }
    return 0;
}

// The buffer is never shorter than four bytes, so the type always fits. It is stored low byte
// first: type 0x01020304 becomes the bytes 04 03 02 01.
Record::Record(std::uint32_t type, std::size_t size) : m_bytes(std::max<std::size_t>(size, 4), '\0')
{
    for (int i = 0; i < 4; ++i)
        m_bytes[std::size_t(i)] = char((type >> (8 * i)) & 0xFF);
}

Record& Record::Text(std::size_t offset, std::size_t width, std::string_view text)
{
    if (offset >= m_bytes.size() || width == 0)
        return *this;
    // The field is clipped to the record's end, and one byte is kept for the terminator. With
    // width 8, the text "ABCDEFGHIJ" keeps "ABCDEFG" and then a NUL.
    width = std::min(width, m_bytes.size() - offset);
    const std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(m_bytes.data() + offset, text.data(), n);
    // Zeroing the rest of the field leaves no bytes of an earlier, longer value behind it.
    std::fill(m_bytes.begin() + std::ptrdiff_t(offset + n), m_bytes.begin() + std::ptrdiff_t(offset + width), '\0');
    return *this;
}

Record& Record::U16(std::size_t offset, std::uint16_t value)
{
    // A value that would run past the record is dropped, not partly written.
    if (offset + 2 <= m_bytes.size()) {
        m_bytes[offset] = char(value & 0xFF);
        m_bytes[offset + 1] = char(value >> 8);
    }
    return *this;
}

std::uint32_t ReadU32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

std::uint16_t ReadU16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | u[1] << 8);
}

std::string ReadText(const char* record, std::size_t offset, std::size_t width)
{
    const char* field = record + offset;
    // At most width - 1 bytes are read, so a field with no NUL still ends inside its width. A
    // width of 0 gives an empty string. The record must hold at least offset + width - 1 bytes.
    const std::size_t limit = width ? width - 1 : 0;
    const void* zero = std::memchr(field, '\0', limit);
    return std::string(field, zero ? std::size_t(static_cast<const char*>(zero) - field) : limit);
}

bool IsSymbolCast(std::string_view text)
{
    // The match ignores case, so "/sym:" counts too.
    return text.size() >= 5 && strncasecmp(text.data(), "/SYM:", 5) == 0;
}

std::string SymbolOfCast(std::string_view text)
{
    if (!IsSymbolCast(text))
        return {};
    // "/SYM: IBM" is how people type it: the blanks set the symbol off and are no part of it.
    std::string_view symbol = text.substr(5);
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!symbol.empty() && blank(symbol.front()))
        symbol.remove_prefix(1);
    while (!symbol.empty() && blank(symbol.back()))
        symbol.remove_suffix(1);
    return std::string(symbol);
}

namespace {

bool AllOf(std::string_view text, std::size_t maxLength, const char* extra)
{
    if (text.empty() || text.size() > maxLength)
        return false;
    return std::all_of(text.begin(), text.end(), [extra](char c) {
        // The c != '\0' test is needed because strchr finds the terminator when searching for
        // '\0'.
        return std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr(extra, c));
    });
}

} // namespace

bool IsValidSymbol(std::string_view symbol)
{
    // The program's own qualified form ("NASDAQ:MSFT", as a chart's title shows it) puts the
    // exchange before one ":"; a second ":" or an empty side is no form the program makes.
    const auto colon = symbol.find(':');
    // For "NASDAQ:MSFT", "NASDAQ" must be up to 15 letters or digits. "MSFT" is then checked like
    // a plain symbol, up to 31 characters with the listed extras allowed.
    if (colon != std::string_view::npos
        && !AllOf(symbol.substr(0, colon), 15, ""))
        return false;
    const std::string_view plain = colon == std::string_view::npos ? symbol : symbol.substr(colon + 1);
    return AllOf(plain, 31, ".-_^$#");
}

bool IsValidCastIdentifier(std::string_view identifier) { return AllOf(identifier, 31, "._-"); }

CastText SplitCastText(std::string_view text)
{
    // The host joins folder and remote name with one backslash; a doubled one is read the same,
    // so no character of the identifier is ever skipped.
    const auto at = text.find('\\');
    // With no backslash, the whole text is the first part and the second part is empty.
    if (at == std::string_view::npos)
        return {std::string(text), {}};
    std::string_view rest = text.substr(at + 1);
    if (!rest.empty() && rest.front() == '\\')
        rest.remove_prefix(1);
    return {std::string(text.substr(0, at)), std::string(rest)};
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    // Comparing the sizes first keeps a prefix such as "Ann" from matching "Anna".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace roombeam
