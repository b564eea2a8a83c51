#pragma once
// The top-level sections of a workspace file this program wrote, framed as the workspace reader
// frames them: the damage tests cut, move and repeat them to make the files a crash or an editor
// leaves.
#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <string>

#include "util/record_section.h"
#include "util/text_record.h"

namespace tq::test {

struct WrittenSection {
    QByteArray opening;   // its opening line
    qsizetype at = 0;     // the offset of that line in the file
    QByteArray bytes;     // the section whole, its closing line and line end included
};

// Stops at the first section that is not closed (a file the program wrote has none).
inline QList<WrittenSection> SectionsOf(const QByteArray& file)
{
    QList<WrittenSection> out;
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::string line;
    TryReadRecordLine(buffer, line);   // the header
    TryReadRecordLine(buffer, line);   // the version line
    while (!buffer.atEnd()) {
        const qint64 at = buffer.pos();
        TryReadRecordLine(buffer, line);
        buffer.seek(at);
        const RecordSectionFrame frame = FindRecordSectionEnd(buffer);
        if (!frame.closed)
            break;
        out << WrittenSection{QByteArray::fromStdString(line), at, file.mid(at, frame.end - at)};
    }
    return out;
}

} // namespace tq::test
