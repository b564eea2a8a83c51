// The web links library: any file reads without harm, however deeply its folders nest; the tree
// kept is bounded in depth; what one write produces, a read and a second write reproduce byte for
// byte.
#include "fuzz_support.h"

#include "host/web_link_list.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

int Depth(const CWebLinkFolder& root)
{
    int deepest = 0;
    std::vector<std::pair<const CWebLinkFolder*, int>> open{{&root, 0}};
    while (!open.empty()) {
        const auto [folder, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& sub : folder->folders)
            open.push_back({sub.get(), depth + 1});
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const QString input = tq_fuzz::ScratchPath("in.inf");
    const QString first = tq_fuzz::ScratchPath("first.inf");
    const QString second = tq_fuzz::ScratchPath("second.inf");
    // Most inputs start as a library file does, so the fuzzer spends its time in the blocks.
    const QByteArray head = (in.Byte() & 1) ? QByteArray("[WebLinks]\nVersion=1.00\n") : QByteArray();
    if (!tq_fuzz::WriteScratchFile(input, head, in.RestBytes()))
        return 0;
    CWebLinkList list;
    list.Load(input);
    if (Depth(list) > CWebLinkFolder::kMaxReadDepth)
        tq_fuzz::Finding("a tree deeper than the reader keeps was read");
    if (!list.Save(first))
        tq_fuzz::Finding("the library could not be written");
    CWebLinkList again;
    again.Load(first);
    again.Save(second);
    if (tq_fuzz::FileBytes(first) != tq_fuzz::FileBytes(second))
        tq_fuzz::Finding("a web links library changed on its second write");
    return 0;
}
