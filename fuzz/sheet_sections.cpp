// The keys the hot-list, scanner and option-sheet windows add to their sheet section: any text
// reads; what one write of the settings read produces, a read and a second write reproduce byte
// for byte, and an option sheet's stored price is one a strike range can be scaled by.
#include "fuzz_support.h"

#include "util/text_record.h"
#include "sheets/hot_lists.h"
#include "sheets/scanner.h"
#include "sheets/sheet_kind_keys.h"

#include <QBuffer>
#include <cmath>

namespace {

// Every line of the text through one section's key reader, as the document hands them.
template <typename Settings, typename Reader>
void ReadKeys(QByteArray text, Settings* settings, Reader read)
{
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    std::string line;
    while (TryReadRecordLine(buffer, line))
        read(UpperKeyOfLine(line), line, buffer, settings);
}

template <typename Settings, typename Writer>
QByteArray WriteKeys(const Settings& settings, Writer write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(buffer, settings);
    return buffer.data();
}

template <typename Settings, typename Reset, typename Reader, typename Writer>
void RoundTrip(const QByteArray& text, Reset reset, Reader read, Writer write, const char* what)
{
    Settings first;
    reset(&first);
    ReadKeys(text, &first, read);
    const QByteArray once = WriteKeys(first, write);
    Settings second;
    reset(&second);
    ReadKeys(once, &second, read);
    const QByteArray twice = WriteKeys(second, write);
    if (once != twice) {
        fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", once.constData(), twice.constData());
        tq_fuzz::Finding(what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const int section = in.Byte() % 3;
    const QByteArray text = in.RestBytes();
    switch (section) {
    case 0:
        RoundTrip<CHotListSettings>(text, ResetHotListKeysBeforeRead, ReadHotListKey, WriteHotListKeys,
                                    "hot-list keys changed on their second write");
        break;
    case 1:
        RoundTrip<CScannerSettings>(text, ResetScannerKeysBeforeRead, ReadScannerKey, WriteScannerKeys,
                                    "scanner keys changed on their second write");
        break;
    default: {
        COptionSheetChoices choices;
        ReadKeys(text, &choices, ReadOptionSheetKey);
        if (!std::isfinite(choices.price) || choices.price < 0)
            tq_fuzz::Finding("an option sheet read a price no strike range can be scaled by");
        RoundTrip<COptionSheetChoices>(text, [](COptionSheetChoices* c) { *c = {}; }, ReadOptionSheetKey,
                                       WriteOptionSheetKeys, "option-sheet keys changed on their second write");
        break;
    }
    }
    return 0;
}
