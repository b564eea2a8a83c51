#pragma once
// The room access list: per-user rights of a hosted room, and its user-list file ("scul").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roombeam {

struct AccessListEntry {
    std::string name;        // matched ignoring case when a user joins
    std::uint32_t bits = 0;  // permission bits (room_records.h)
};
using AccessList = std::vector<AccessListEntry>;

// The first entry whose name equals name ignoring case, or null.
const AccessListEntry* FindAccessEntry(const AccessList& list, std::string_view name);
AccessListEntry* FindAccessEntry(AccessList& list, std::string_view name);

enum class AccessListRead { Read, CannotOpen, NotAUserList };
// Replaces the list with the file's. A file that cannot be opened, or whose first line is not
// the header, leaves the list as it was: a wrong file must not cost the room its rules. Reading
// stops at the end of the file whatever the count line says.
AccessListRead ReadAccessList(const std::string& path, AccessList& list);
// Creates or truncates the file and writes the list. False when the file could not be written
// completely (the caller reports it and keeps its list marked modified).
bool WriteAccessList(const std::string& path, const AccessList& list);

} // namespace roombeam
