// The room's access list file read from any bytes: no name keeps a line end, and the list a
// reader builds is written and read back unchanged.
#include "fuzz_support.h"

#include "plugins/roombeam/room_access_list.h"

#include <fstream>

using namespace roombeam;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    const std::string path = tq_fuzz::ScratchPath("users.scul").toStdString();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    AccessList list;
    ReadAccessList(path, list);
    for (const auto& e : list)
        if (e.name.find('\n') != std::string::npos || (!e.name.empty() && e.name.back() == '\r'))
            tq_fuzz::Finding("a name keeps a line end, so it never matches its user");
    if (!WriteAccessList(path, list))
        return 0;
    AccessList back;
    ReadAccessList(path, back);
    bool same = back.size() == list.size();
    for (std::size_t i = 0; same && i < list.size(); ++i)
        same = back[i].name == list[i].name && back[i].bits == list[i].bits;
    if (!same)
        tq_fuzz::Finding("a written access list did not read back");
    return 0;
}
