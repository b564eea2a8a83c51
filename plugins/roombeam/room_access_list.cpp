#include "room_access_list.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <strings.h>
#include <utility>

namespace roombeam {

namespace {

constexpr const char* kHeader = "[SkellanCastUserList]";
// Names longer than a record's name field can never join; the bound keeps a hostile file small.
constexpr std::size_t kMaxLine = 4096;

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool NextLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    // Every CR before the LF goes: an editor that turns "\r\n" into "\r\r\n" would otherwise
    // leave one in the name, which then never matches its user.
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxLine)
        line.resize(kMaxLine);
    return true;
}

std::string After(const std::string& line, char c)
{
    const auto at = line.find(c);
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

} // namespace

const AccessListEntry* FindAccessEntry(const AccessList& list, std::string_view name)
{
    for (const auto& e : list)
        if (SameName(e.name, name))
            return &e;
    return nullptr;
}

AccessListEntry* FindAccessEntry(AccessList& list, std::string_view name)
{
    return const_cast<AccessListEntry*>(FindAccessEntry(std::as_const(list), name));
}

AccessListRead ReadAccessList(const std::string& path, AccessList& list)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return AccessListRead::CannotOpen;
    std::string line;
    if (!NextLine(in, line) || line != kHeader)
        return AccessListRead::NotAUserList;
    AccessList read;
    // A user list cut short still gives what it holds.
    if (NextLine(in, line) && NextLine(in, line)) {   // version (any is accepted), then count
        const long count = std::atol(After(line, '=').c_str());
        for (long i = 0; i < count && NextLine(in, line); ++i) {
            const std::string value = After(line, '=');
            AccessListEntry entry;
            entry.bits = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            entry.name = After(value, ',');
            read.push_back(std::move(entry));
        }
    }
    list = std::move(read);
    return AccessListRead::Read;
}

bool WriteAccessList(const std::string& path, const AccessList& list)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << kHeader << '\n' << "Version=1.0\n" << "Count=" << list.size() << '\n';
    for (const auto& e : list)
        out << "User=" << static_cast<unsigned long>(e.bits) << ',' << e.name << '\n';
    out.flush();
    return static_cast<bool>(out);
}

} // namespace roombeam
