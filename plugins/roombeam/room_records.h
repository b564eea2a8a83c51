#pragma once
// The room wire format: fixed-size little-endian records whose size follows from their type and
// direction, fixed-width zero-terminated text fields, and the checks applied to what peers send.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roombeam {

constexpr std::uint16_t kDirectoryServerPort = 20101;
constexpr std::uint16_t kExcludeNobody = 65535;

constexpr std::size_t kNameWidth = 32;
constexpr std::size_t kMessageWidth = 512;
constexpr std::size_t kCastDescriptionWidth = 128;
constexpr std::size_t kCastIdentifierWidth = 32;

// Member to host.
enum : std::uint32_t { kJoin = 1, kLeave = 2, kMessage = 3, kSkellanCast = 5, kPrivilegedJoin = 7 };
// Host to member.
enum : std::uint32_t { kHostMessage = 1, kUserPresent = 2, kUserLeft = 3, kHostSkellanCast = 5 };
// Directory connection and room-list connection.
enum : std::uint32_t {
    kRegisterRoom = 1, kListRequest = 2, kKeepAliveAnswer = 3, kNameTaken = 4, kRoomRow = 4,
    kRoomPort = 6, kKeepAlive = 8
};

constexpr std::size_t kJoinSize = 36, kMessageSize = 548, kSkellanCastSize = 196;
constexpr std::size_t kUserPresentSize = 42, kUserLeftSize = 38;
constexpr std::size_t kRoomPortSize = 38, kRoomRowSize = 70, kBareSize = 4;

// The most users a room holds: the host admits no more, and a member lists no more (a host that
// announces more is not a room the member stays in).
constexpr std::size_t kMaxRoomUsers = 200;

// Permission bits.
enum : std::uint32_t {
    kMayEnter = 1, kMayPost = 2, kMaySymbolCast = 4, kMaySkellanCast = 8, kKeepsOwnBits = 16
};

// Which end reads the stream: it decides the size of each type.
enum class Stream {
    MemberToHost, HostToMember, RoomToDirectory, DirectoryToRoom, ListToDirectory, DirectoryToList,
    ToDirectory   // what a directory server reads: rooms and list queries alike
};

// The size of a record of that type in that stream; 0 for a type the stream does not know.
std::size_t RecordSize(Stream stream, std::uint32_t type);

// A zero-filled record of the given type and size; text fields keep at most width - 1 bytes so
// that each ends with a zero byte.
class Record {
public:
    Record(std::uint32_t type, std::size_t size);
    Record& Text(std::size_t offset, std::size_t width, std::string_view text);
    Record& U16(std::size_t offset, std::uint16_t value);
    char* data() { return m_bytes.data(); }
    const char* data() const { return m_bytes.data(); }
    unsigned short size() const { return static_cast<unsigned short>(m_bytes.size()); }

private:
    std::vector<char> m_bytes;
};

std::uint32_t ReadU32(const char* p);
std::uint16_t ReadU16(const char* p);
// The text of a field: up to its first zero byte, never past width - 1 bytes.
std::string ReadText(const char* record, std::size_t offset, std::size_t width);

// Cuts a connection's byte stream into whole records. Bytes of a record that is still
// incomplete wait for the next data event; nothing is ever read past the bytes received. An
// unknown type poisons the stream: the rest is dropped and Feed answers false.
class RecordAssembler {
public:
    explicit RecordAssembler(Stream stream) : m_stream(stream) {}
    // Calls onRecord(type, data, size) for each complete record. onRecord answers false to stop
    // (the connection is going away). Returns false when the stream carried an unknown type.
    template <typename F>
    bool Feed(const char* data, std::size_t length, F&& onRecord);
    void Reset() { m_pending.clear(); m_poisoned = false; }
    std::size_t Pending() const { return m_pending.size(); }

private:
    Stream m_stream;
    std::string m_pending;
    bool m_poisoned = false;
};

template <typename F>
bool RecordAssembler::Feed(const char* data, std::size_t length, F&& onRecord)
{
    if (m_poisoned)
        return false;
    m_pending.append(data, length);
    std::size_t at = 0;
    bool good = true;
    while (m_pending.size() - at >= 4) {
        const std::uint32_t type = ReadU32(m_pending.data() + at);
        const std::size_t size = RecordSize(m_stream, type);
        if (size == 0) {
            good = false;
            m_poisoned = true;
            break;
        }
        if (m_pending.size() - at < size)
            break;
        // The record is copied out: the handler may reset or destroy the assembler's owner.
        const std::string record = m_pending.substr(at, size);
        at += size;
        if (!onRecord(type, record.data(), record.size())) {
            m_pending.clear();
            return good;
        }
    }
    m_pending.erase(0, good ? at : m_pending.size());
    return good;
}

// "/SYM:" at the start, any case.
bool IsSymbolCast(std::string_view text);
std::string SymbolOfCast(std::string_view text);
// A symbol a peer may hand to the host: 1 to 31 of letters, digits and ". - _ ^ $ #", after an
// optional exchange (1 to 15 letters and digits) and one ":".
bool IsValidSymbol(std::string_view symbol);
// A cast identifier a peer may hand to the host: 1 to 31 of letters, digits, ".", "_", "-".
bool IsValidCastIdentifier(std::string_view identifier);

// The host's cast text: description, a backslash (or two), identifier. Without a backslash the
// whole text is the description and the identifier is empty.
struct CastText {
    std::string description;
    std::string identifier;
};
CastText SplitCastText(std::string_view text);

bool SameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace roombeam
