#include "util/record_section.h"

#include "util/text_record.h"

#include <QVariant>

#include <algorithm>
#include <cstdlib>

std::string SectionNameOfOpening(const std::string& opening)
{
    if (opening.size() < 3 || opening.front() != '[' || opening.back() != ']' || opening[1] == '/')
        return {};
    std::string name = opening.substr(1, opening.size() - 2);
    if (name.rfind("Vq", 0) == 0)
        name.erase(0, 2);
    return name;
}

std::string_view PayloadLengthKey(std::string_view sectionName)
{
    return sectionName == "Notepad" ? std::string_view("RichTextLen") : std::string_view();
}

namespace {
// Passes a counted payload announced by `line`, if it announces one; the lines it held.
int SkipPayload(QIODevice& file, const std::string& line, std::string_view payloadKey)
{
    if (payloadKey.empty() || UpperKeyOfLine(line) != RecordUpper(payloadKey))
        return 0;
    const long long length = std::strtoll(TextAfterEquals(line).c_str(), nullptr, 10);
    if (length <= 0)
        return 0;
    const QByteArray payload = file.read(std::min<qint64>(length, file.bytesAvailable()));
    return int(payload.count('\n'));
}
} // namespace

RecordSectionFrame FindRecordSectionEnd(QIODevice& file,
                                        const std::function<bool(const std::string&)>& opensAnother)
{
    RecordSectionFrame frame;
    frame.start = file.pos();
    std::string line;
    if (ReadNextRecordLine(file, line) == RecordLineRead::End)
        return frame;
    frame.end = file.pos();
    frame.lines = 1;
    const std::string name = SectionNameOfOpening(line);
    const std::string_view payloadKey = PayloadLengthKey(name);
    const qint64 opened = file.pos();
    const int openedLines = frame.lines;
    int depth = 1;
    for (;;) {
        const RecordLineRead read = ReadNextRecordLine(file, line);
        if (read == RecordLineRead::End)
            break;
        ++frame.lines;
        frame.end = file.pos();
        if (read == RecordLineRead::TooLong)
            continue;
        if (IsSectionOpen(line, name)) {
            ++depth;
        } else if (IsSectionClose(line, name) && --depth == 0) {
            frame.closed = true;
            break;
        } else if (const int payloadLines = SkipPayload(file, line, payloadKey); file.pos() != frame.end) {
            frame.lines += payloadLines;
            frame.end = file.pos();
        }
    }
    if (!frame.closed) {
        // No closing line: the section was cut. It ends where the next section of the file opens.
        file.seek(opened);
        frame.end = opened;
        frame.lines = openedLines;
        for (;;) {
            const qint64 at = file.pos();
            const RecordLineRead read = ReadNextRecordLine(file, line);
            if (read == RecordLineRead::End)
                break;
            if (read == RecordLineRead::Line && opensAnother && opensAnother(line)) {
                file.seek(at);
                break;
            }
            ++frame.lines;
            frame.end = file.pos();
        }
    }
    return frame;
}

CSectionDevice::CSectionDevice(const QByteArray& bytes, const QString& fileName, qint64 firstLine)
    : m_bytes(bytes)
{
    setBuffer(&m_bytes);
    // Unbuffered, so the device sees every read the reader makes and none made ahead for it.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    SetRecordSource(*this, fileName, firstLine);
    std::string line;
    while (ReadNextRecordLine(*this, line) != RecordLineRead::End) {
    }
    m_lineError = RecordLineError(*this);
    Rewind();
}

void CSectionDevice::Rewind()
{
    seek(0);
    m_readPastEnd = false;
}

namespace {
constexpr char kSectionDamageProperty[] = "tqSectionDamaged";
}

void NoteSectionDamage(QIODevice& device) { device.setProperty(kSectionDamageProperty, true); }

bool CSectionDevice::ReadWhole(const RecordSectionFrame& frame) const
{
    return frame.closed && !m_readPastEnd && pos() == size() && !property(kSectionDamageProperty).toBool();
}

qint64 CSectionDevice::readData(char* data, qint64 maxSize)
{
    if (maxSize > 0 && pos() >= size())
        m_readPastEnd = true;
    return QBuffer::readData(data, maxSize);
}

bool ReadSectionWhole(const QByteArray& bytes, const std::function<void(QIODevice& section)>& read)
{
    QByteArray copy = bytes;
    QBuffer file(&copy);
    file.open(QIODevice::ReadOnly);
    const RecordSectionFrame frame = FindRecordSectionEnd(file, nullptr);
    CSectionDevice section(bytes.left(frame.end), QString(), 1);
    read(section);
    return frame.end == bytes.size() && section.ReadWhole(frame);
}
