// The Level II window's file block: any block reads; what one write produces, a read and a second
// write reproduce byte for byte.
#include "fuzz_support.h"

#include "host/lii_doc.h"

#include <QBuffer>

namespace {

QByteArray Write(CLIIDoc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.Serialize(buffer, true);
    return buffer.data();
}

void Read(CLIIDoc& doc, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.Serialize(buffer, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    // The opening line is given: a foreign block is refused with a message box.
    CLIIDoc doc;
    Read(doc, "[LevelII]\n" + in.RestBytes());
    const QByteArray first = Write(doc);
    CLIIDoc again;
    Read(again, first);
    const QByteArray second = Write(again);
    if (first != second) {
        fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", first.constData(), second.constData());
        tq_fuzz::Finding("a Level II block changed on its second write");
    }
    return 0;
}
