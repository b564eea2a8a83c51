#include "media/wave_file.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

bool IsWholeWaveFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    char head[12];
    if (file.read(head, sizeof head) != qint64(sizeof head))
        return false;
    const bool littleEndian = std::memcmp(head, "RIFF", 4) == 0;
    if ((!littleEndian && std::memcmp(head, "RIFX", 4) != 0) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    bool format = false;
    for (qint64 at = sizeof head; at + 8 <= size;) {
        char chunk[8];
        if (!file.seek(at) || file.read(chunk, sizeof chunk) != qint64(sizeof chunk))
            return false;
        const qint64 length = littleEndian ? qFromLittleEndian<quint32>(chunk + 4) : qFromBigEndian<quint32>(chunk + 4);
        const qint64 body = at + qint64(sizeof chunk);
        if (length > size - body)
            return false;
        // A data chunk without a length is one whose length the library guesses from the
        // file's size, and then waits for.
        if (std::memcmp(chunk, "data", 4) == 0)
            return format && length > 0;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16)
                return false;
            format = true;
        }
        at = body + length + (length & 1);   // chunks of odd length are padded to a whole word
    }
    return false;
}
