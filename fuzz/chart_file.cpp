// The chart section of chart and workspace files: any section reads; what one write produces,
// a read and a second write reproduce byte for byte.
#include "fuzz_support.h"

#include "chart/chart_doc.h"

#include <QBuffer>

namespace {

QByteArray Write(CChartDoc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.Serialize(buffer, true);
    return buffer.data();
}

void Read(CChartDoc& doc, QByteArray bytes)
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
    // The opening line is given: a foreign file is refused with a message box.
    QByteArray section = "[Chart]\n" + in.RestBytes();
    CChartDoc doc;
    Read(doc, section);
    const QByteArray first = Write(doc);
    CChartDoc again;
    Read(again, first);
    const QByteArray second = Write(again);
    if (first != second) {
        fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", first.constData(), second.constData());
        tq_fuzz::Finding("a chart section changed on its second write");
    }
    return 0;
}
