// The quote sheet's grid definition, keyed and positional forms: any text reads; what one write
// produces, a read and a second write reproduce byte for byte (for a sheet of foreign rows, from
// the second write on).
#include "fuzz_support.h"

#include "sheets/grid/grid_definition.h"
#include "sheets/grid/grid_model.h"

#include <QBuffer>

namespace {

QByteArray Write(CGridModel& grid, int flags)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveGridDefinition(grid, buffer, flags);
    return buffer.data();
}

void Read(CGridModel& grid, QByteArray bytes, bool keepRows, bool ownRows)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ReadGridDefinition(grid, buffer, keepRows, ownRows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const std::uint8_t mode = in.Byte();
    const bool keepRows = mode & 1;
    const bool ownRows = !(mode & 2);
    const int flags = ownRows ? 0 : 1;
    CGridModel grid;
    Read(grid, in.RestBytes(), keepRows, ownRows);
    QByteArray first = Write(grid, flags);
    CGridModel again;
    Read(again, first, false, ownRows);
    QByteArray second = Write(again, flags);
    if (!ownRows) {
        // A sheet whose rows come from elsewhere writes its live row count but no rows, and
        // reads back one empty row: stable from the second write on.
        CGridModel third;
        Read(third, second, false, ownRows);
        first = second;
        second = Write(third, flags);
    }
    if (first != second) {
        fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", first.constData(), second.constData());
        tq_fuzz::Finding("a grid definition changed on its second write");
    }
    return 0;
}
