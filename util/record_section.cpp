#include "util/record_section.h"

#include "util/text_record.h"

#include <QVariant>

#include <algorithm>
#include <cctype>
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

RecordSectionKinds& ProgramRecordSectionKinds()
{
    static RecordSectionKinds kinds;
    return kinds;
}

bool OpensPluginGuidBlock(const std::string& opening)
{
    // "[" GUID "]", the GUID 8-4-4-4-12 hexadecimal digits, with or without its braces.
    std::string_view guid(opening);
    if (guid.size() < 2 || guid.front() != '[' || guid.back() != ']')
        return false;
    guid = guid.substr(1, guid.size() - 2);
    if (guid.size() == 38 && guid.front() == '{' && guid.back() == '}')
        guid = guid.substr(1, 36);
    if (guid.size() != 36)
        return false;
    for (size_t i = 0; i < guid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = guid[i];
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

namespace {
// The name a closing line closes ("[/VqChart]" gives "Chart"); empty for any other line.
std::string SectionNameOfClosing(const std::string& line)
{
    if (line.size() < 4 || line.compare(0, 2, "[/") != 0)
        return {};
    return SectionNameOfOpening("[" + line.substr(2));
}

} // namespace

bool ClosesRecordBlock(const std::string& line, const std::string& opening)
{
    const std::string name = SectionNameOfOpening(opening);
    return !name.empty() && RecordUpper(SectionNameOfClosing(line)) == RecordUpper(name);
}

namespace {
// Section lines are short: only so much of a line is kept to tell what it is; a longer line is
// never a section line.
constexpr size_t kFramingLinePeek = 256;
} // namespace

CRecordSectionMap::LineView CRecordSectionMap::LineAt(qint64 at) const
{
    // As the line reader reads it: carriage returns dropped, nothing after a zero byte; of a line
    // over the reader's limit, as of any long line, its start.
    LineView view;
    view.at = at;
    const char* data = m_bytes.constData();
    const qint64 size = m_bytes.size();
    const qint64 lf = at < size ? qint64(m_bytes.indexOf('\n', at)) : -1;
    const qint64 stop = lf < 0 ? size : lf;
    view.next = lf < 0 ? size : lf + 1;
    bool ended = false;
    for (qint64 i = at; i < stop; ++i) {
        const char c = data[i];
        if (c == '\r' || ended)
            continue;
        if (c == '\0') {
            ended = true;
            continue;
        }
        if (view.text.size() > kFramingLinePeek) {
            view.framing = false;   // longer than any section line; its start is enough
            break;
        }
        view.text += c;
    }
    if (view.framing) {
        view.opens = SectionNameOfOpening(view.text);
        view.closes = SectionNameOfClosing(view.text);
    } else {
        view.opens.clear();
        view.closes.clear();
    }
    return view;
}

// A window: a kind the reader always takes, or a kind that counts a payload (framed by its count
// wherever it stands, as only a window's own reader can take it).
bool CRecordSectionMap::OpensKnown(const std::string& line) const
{
    return (m_kinds.opensKnown && m_kinds.opensKnown(line)) || !PayloadLengthKey(SectionNameOfOpening(line)).empty();
}

bool CRecordSectionMap::ClosesKnown(const std::string& line) const
{
    return line.size() > 3 && line.compare(0, 2, "[/") == 0 && OpensKnown("[" + line.substr(2));
}

// A section of a kind no reader takes is whole when its own closing line follows (sections of its
// name inside it nested and counted) before any window opens: no such section holds a window, as
// none the program writes does, so an editor's stray line can never hide the windows after it.
qint64 CRecordSectionMap::UnknownSectionEnd(qint64 at) const
{
    if (const auto it = m_unknownEnds.find(at); it != m_unknownEnds.end())
        return it->second;
    const LineView opening = LineAt(at);
    qint64 end = -1;
    int depth = 0;
    for (qint64 pos = at; pos < m_bytes.size();) {
        const LineView line = LineAt(pos);
        if (pos != at && OpensKnown(line.text))
            break;
        if (line.opens == opening.opens)
            ++depth;
        else if (line.closes == opening.opens && --depth == 0) {
            end = line.next;
            break;
        }
        pos = line.next;
    }
    m_unknownEnds.emplace(at, end);
    return end;
}

bool CRecordSectionMap::StartsSection(qint64 at) const
{
    if (at >= m_bytes.size())
        return false;
    const LineView line = LineAt(at);
    return !line.opens.empty() && (OpensKnown(line.text) || UnknownSectionEnd(at) >= 0);
}

// A block the window's kind writes inside itself that opens as a window does (a sheet's plug-in
// column, "[Plugin]" after its "Column=" line) is the window's only as the window writes it:
// whole, holding value lines only, and not starting with the version line every window's own
// section starts with. Else it is the window it looks like. Returns its end, or -1.
qint64 CRecordSectionMap::OwnBlockLikeAWindowEnd(const LineView& opening) const
{
    for (qint64 pos = opening.next; pos < m_bytes.size();) {
        const LineView line = LineAt(pos);
        if (pos == opening.next && UpperKeyOfLine(line.text) == "FILEVERSION")
            return -1;
        if (line.framing && ClosesRecordBlock(line.text, opening.text))
            return line.next;
        if (!line.opens.empty() || !line.closes.empty())
            return -1;
        pos = line.next;
    }
    return -1;
}

// Where the window whose opening line starts at `at` ends. It runs to its own closing line. A
// window's opening line that is none of the blocks its kind writes inside itself ends it there,
// closed or not: the program writes no window inside another (it escapes such a line in any free
// text), so a window placed there is a window of its own, and the one around it is cut. Its
// counted payload is passed by its length only where the length ends on its own closing line. A
// cut window (no closing line of its own before the next window or the end of the file) ends
// before that: at a whole section of a kind no reader takes, or at a closing line of another
// window kind, whichever comes first; or where its counted payload ends, when that ends at the end
// of the file or where a section opens before the cut (the closing line lost right after the
// payload).
CRecordSectionMap::Span CRecordSectionMap::FrameWindow(const LineView& opening) const
{
    const std::string& name = opening.opens;
    const std::string_view payloadKey = PayloadLengthKey(name);
    qint64 cutBefore = -1;       // where a cut window ends at the latest: something not its own
    qint64 payloadEnd = -1;      // where a count that ended on no closing line would end
    std::string before = opening.text;
    qint64 pos = opening.next;
    auto cut = [&](qint64 stop) {
        qint64 end = cutBefore >= 0 ? std::min(cutBefore, stop) : stop;
        if (payloadEnd >= 0 && payloadEnd <= end && (payloadEnd == m_bytes.size() || StartsSection(payloadEnd)))
            end = payloadEnd;
        return Span{end, false};
    };
    // The payload's last line runs into the closing line ("...}[/Notepad]"): once a count was
    // announced and not taken, a line ending in the closing line closes the window.
    const std::string closingText = "[/" + opening.text.substr(1);
    const bool foreign = m_kinds.holdsForeignLines && m_kinds.holdsForeignLines(opening.text);
    bool payloadAnnounced = false;
    while (pos < m_bytes.size()) {
        const LineView line = LineAt(pos);
        if (payloadAnnounced && line.text.size() > closingText.size()
            && line.text.compare(line.text.size() - closingText.size(), closingText.size(), closingText) == 0)
            return {line.next, true};
        if (!line.closes.empty()) {
            if (line.closes == name)
                return {line.next, true};
            if (cutBefore < 0 && ClosesKnown(line.text))
                cutBefore = pos;   // a stray closing line of another window
        } else if (!line.opens.empty()) {
            const bool own = m_kinds.ownsBlock && m_kinds.ownsBlock(opening.text, line.text, before);
            if (OpensKnown(line.text)) {
                const qint64 ownEnd = own ? OwnBlockLikeAWindowEnd(line) : -1;
                if (ownEnd < 0 && foreign && !FrameWindow(line).closed) {
                    before = line.text;
                    pos = line.next;
                    continue;
                }
                if (ownEnd < 0)
                    return cut(pos);
                before = "[/" + line.text.substr(1);
                pos = ownEnd;
                continue;
            }
            if (!own) {
                if (const qint64 end = UnknownSectionEnd(pos); end >= 0) {
                    if (cutBefore < 0)
                        cutBefore = pos;
                    before = "[/" + line.text.substr(1);
                    pos = end;
                    continue;
                }
            }
        } else if (!payloadKey.empty() && payloadEnd < 0 && line.text.find('=') != std::string::npos
                   && UpperKeyOfLine(line.text) == RecordUpper(payloadKey)) {
            payloadAnnounced = true;
            const long long length = std::strtoll(TextAfterEquals(line.text).c_str(), nullptr, 10);
            if (length > 0 && length <= m_bytes.size() - line.next) {
                const qint64 end = line.next + length;
                if (end < m_bytes.size() && LineAt(end).closes == name && !HoldsWholeWindow(line.next, end)) {
                    before = line.text;
                    pos = end;   // the payload's bytes frame nothing
                    continue;
                }
                payloadEnd = end;
            }
        }
        before = line.text;
        pos = line.next;
    }
    return cut(m_bytes.size());
}

// Whether a window opening on a line between `from` and `to` ends whole there, or on the closing
// line at `to`: a count running so far took a window placed after the closing line that is its
// section's own (another notepad's text, ending on that notepad's closing line).
bool CRecordSectionMap::HoldsWholeWindow(qint64 from, qint64 to) const
{
    const qint64 limit = LineAt(to).next;
    for (qint64 pos = from; pos < to;) {
        const LineView line = LineAt(pos);
        if (!line.opens.empty() && OpensKnown(line.text)) {
            const Span span = FrameWindow(line);
            if (span.closed && span.end <= limit)
                return true;
        }
        pos = line.next;
    }
    return false;
}

CRecordSectionMap::CRecordSectionMap(QIODevice& file, const RecordSectionKinds& kinds)
    : m_kinds(kinds)
{
    m_start = file.pos();
    m_bytes = file.readAll();
    file.seek(m_start);
    for (qsizetype lf = m_bytes.indexOf('\n'); lf >= 0; lf = m_bytes.indexOf('\n', lf + 1))
        m_lineEnds.push_back(lf);
    // The top level, one item after another: a window, a whole section of a kind no reader takes,
    // or a line between them. What a cut window leaves after the window that cut it (the rest of
    // its symbol list, its blocks) lies between windows: its blocks are no sections of their own.
    std::string cutWindow, before;
    for (qint64 pos = 0; pos < m_bytes.size();) {
        const LineView line = LineAt(pos);
        qint64 end = -1;
        bool closed = false;
        if (!line.opens.empty()) {
            if (OpensKnown(line.text)) {
                const Span span = FrameWindow(line);
                end = span.end;
                closed = span.closed;
                if (!closed)
                    cutWindow = line.text;
            } else if (!cutWindow.empty() && m_kinds.ownsBlock && m_kinds.ownsBlock(cutWindow, line.text, before)) {
                end = -1;
            } else if ((end = UnknownSectionEnd(pos)) >= 0) {
                closed = true;
                cutWindow.clear();
            }
        }
        before = line.text;
        if (end > pos) {
            m_items.push_back({pos, end, closed, true});
            pos = end;
        } else {
            if (m_items.empty() || m_items.back().section)
                m_items.push_back({pos, line.next, false, false});
            else
                m_items.back().end = line.next;
            pos = line.next;
        }
    }
    m_unknownEnds.clear();
}

int CRecordSectionMap::ItemAt(qint64 at) const
{
    const qint64 rel = at - m_start;
    const auto it = std::upper_bound(m_items.begin(), m_items.end(), rel,
                                     [](qint64 pos, const Item& item) { return pos < item.start; });
    return int(it - m_items.begin()) - 1;
}

bool CRecordSectionMap::FramesAt(qint64 at) const
{
    const int i = ItemAt(at);
    return i >= 0 && m_items[size_t(i)].section && m_items[size_t(i)].start == at - m_start;
}

qint64 CRecordSectionMap::NextSectionAfter(qint64 at) const
{
    for (size_t i = size_t(std::max(0, ItemAt(at) + 1)); i < m_items.size(); ++i)
        if (m_items[i].section && m_items[i].start > at - m_start)
            return m_start + m_items[i].start;
    return End();
}

int CRecordSectionMap::LinesBetween(qint64 from, qint64 to) const
{
    const qint64 a = std::clamp<qint64>(from - m_start, 0, m_bytes.size());
    const qint64 b = std::clamp<qint64>(to - m_start, a, m_bytes.size());
    auto lfBefore = [this](qint64 pos) {
        return qint64(std::lower_bound(m_lineEnds.begin(), m_lineEnds.end(), pos) - m_lineEnds.begin());
    };
    // A stretch that ends inside a line (the end of the file, or a section written right after a
    // counted payload) holds that line too.
    return int(lfBefore(b) - lfBefore(a) + (b > a && m_bytes[b - 1] != '\n' ? 1 : 0));
}

RecordSectionFrame CRecordSectionMap::FrameAt(qint64 at) const
{
    RecordSectionFrame frame;
    frame.start = at;
    frame.end = at;
    if (at >= End())
        return frame;
    if (FramesAt(at)) {
        const Item& item = m_items[size_t(ItemAt(at))];
        frame.closed = item.closed;
        frame.end = m_start + item.end;
    } else {
        frame.end = NextSectionAfter(at);
    }
    frame.lines = LinesBetween(at, frame.end);
    return frame;
}

RecordSectionFrame FindRecordSectionEnd(QIODevice& file, const RecordSectionKinds& kinds)
{
    const CRecordSectionMap map(file, kinds);
    const RecordSectionFrame frame = map.FrameAt(file.pos());
    file.seek(frame.end);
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
    const RecordSectionFrame frame = FindRecordSectionEnd(file);
    CSectionDevice section(bytes.left(frame.end), QString(), 1);
    read(section);
    return frame.end == bytes.size() && section.ReadWhole(frame);
}
