// The notepad's rich text: any input reads without harm, and what the first write produces a
// read and a second write reproduce byte for byte (a note saved without edits does not change).
#include "fuzz_support.h"

#include "host/rtf_codec.h"

#include <QFont>
#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    QTextDocument doc;
    doc.setDefaultFont(font);
    // Most inputs start as rich text, so the fuzzer spends its time in the reader proper.
    QByteArray input = (in.Byte() & 1) ? QByteArray("{\\rtf1") : QByteArray();
    input += in.RestBytes();
    ReadRichText(input, doc);
    const QByteArray first = WriteRichText(doc);
    QTextDocument again;
    again.setDefaultFont(font);
    if (!ReadRichText(first, again).complete)
        tq_fuzz::Finding("a written note did not read back whole");
    if (WriteRichText(again) != first)
        tq_fuzz::Finding("a note changed on its second write");
    return 0;
}
