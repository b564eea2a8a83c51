// The workspaces' table of contents: any file reads; only bare names are taken; what one write
// produces, a read and a second write reproduce byte for byte.
#include "fuzz_support.h"

#include "host/index_toc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const QString input = tq_fuzz::ScratchPath("in.TOC");
    const QString first = tq_fuzz::ScratchPath("first.TOC");
    const QString second = tq_fuzz::ScratchPath("second.TOC");
    if (!tq_fuzz::WriteScratchFile(input, {}, in.RestBytes()))
        return 0;
    CIndexToc toc;
    toc.ReadFile(input);
    for (const CIndexTocItem& item : toc.Items())
        if (item.file.contains(QLatin1Char('/')) || item.file.contains(QLatin1Char('\\')) ||
            item.file.contains(QLatin1String("..")))
            tq_fuzz::Finding("an item naming another folder was taken");
    if (!toc.WriteFile(first))
        tq_fuzz::Finding("the table could not be written");
    CIndexToc again;
    again.ReadFile(first);
    if (again.Items().size() != toc.Items().size())
        tq_fuzz::Finding("a written table read back with another item count");
    again.WriteFile(second);
    if (tq_fuzz::FileBytes(first) != tq_fuzz::FileBytes(second))
        tq_fuzz::Finding("a table of contents changed on its second write");
    return 0;
}
