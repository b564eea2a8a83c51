// The notepad section's framing: a stated text length of any size against any rest of the file
// reads without harm, and what a read leaves writes a section that reads back to its closing line.
#include "fuzz_support.h"

#include "host/notepad_doc.h"
#include "util/record_section.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::QuietMessageBoxes();
    tq_fuzz::Input in(data, size);
    const QByteArray bytes = "[Notepad]\n" + in.RestBytes();
    CWordPadDoc doc;
    if (tq_fuzz::ReadInto(doc, bytes) > bytes.size())
        tq_fuzz::Finding("the reader went past the end of the file");
    const QByteArray written = tq_fuzz::Written(doc);
    // Framed as the workspace reader frames it: the section is the whole write, and its reader
    // takes it whole.
    CWordPadDoc again;
    if (!ReadSectionWhole(written, [&](QIODevice& section) { again.Serialize(section, false); }))
        tq_fuzz::Finding("a written note does not read back to its closing line");
    return 0;
}
