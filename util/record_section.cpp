#include "util/record_section.h"

#include "util/text_record.h"

#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <unordered_map>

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
struct Payload {
    std::string section;   // whose closing line ends it
    qint64 length = 0;
};

// The payload `line` announces when it stands in a section of the kind named `section` (the
// name of the last opening line before it); a length of 0 when it announces none.
Payload PayloadAnnounced(const std::string& line, const std::string& section)
{
    const std::string_view key = PayloadLengthKey(section);
    if (key.empty() || line.find('=') == std::string::npos || UpperKeyOfLine(line) != RecordUpper(key))
        return {};
    const long long length = std::strtoll(TextAfterEquals(line).c_str(), nullptr, 10);
    return length > 0 ? Payload{section, length} : Payload{};
}

// The name a closing line closes ("[/VqChart]" gives "Chart"); empty for any other line.
std::string SectionNameOfClosing(const std::string& line)
{
    if (line.size() < 4 || line.compare(0, 2, "[/") != 0)
        return {};
    return SectionNameOfOpening("[" + line.substr(2));
}

// Section lines are short: a line after a payload that is longer is no section line.
constexpr qint64 kFramingLinePeek = 256;

// Whether the payload from the file's position ends at the end of the file or where a line that
// frames starts: its section's closing line, or a section's opening line (the closing line lost,
// the next section written right after the payload).
bool PayloadEndsAtAFrame(QIODevice& file, const Payload& payload)
{
    const qint64 from = file.pos();
    const qint64 left = file.size() - from;
    if (payload.length > left)
        return false;
    if (payload.length == left)
        return true;
    file.seek(from + payload.length);
    const QByteArray next = file.peek(kFramingLinePeek);
    file.seek(from);
    const qsizetype lf = next.indexOf('\n');
    if (lf < 0 && next.size() == kFramingLinePeek)
        return false;
    // As the line reader reads it: carriage returns dropped, nothing after a zero byte.
    std::string line;
    for (const char c : next.left(lf < 0 ? next.size() : lf)) {
        if (c == '\0')
            break;
        if (c != '\r')
            line += c;
    }
    return !SectionNameOfOpening(line).empty() || SectionNameOfClosing(line) == payload.section;
}
} // namespace

CRecordSectionMap::CRecordSectionMap(QIODevice& file, const RecordSectionKinds& kinds)
{
    const qint64 start = file.pos();
    std::unordered_map<std::string, std::vector<int>> unclosed;   // opening lines by name
    std::vector<bool> known;
    std::set<int> wholeWindows;   // openings of the kinds the reader takes, closed so far
    std::string line, before;
    std::string inSection;   // the name of the last opening line, until a closing line follows
    qint64 lines = 0;
    for (;;) {
        const qint64 at = file.pos();
        const RecordLineRead read = ReadNextRecordLine(file, line);
        if (read == RecordLineRead::End)
            break;
        const int index = int(m_lines.size());
        m_lines.push_back({at, lines});
        ++lines;
        bool isKnown = false;
        if (read == RecordLineRead::Line) {
            if (std::string name = SectionNameOfOpening(line); !name.empty()) {
                isKnown = kinds.opensKnown && kinds.opensKnown(line);
                m_lines.back().opening = int(m_openings.size());
                m_openings.push_back({line, before});
                inSection = name;
                unclosed[std::move(name)].push_back(index);
            } else if (const std::string closes = SectionNameOfClosing(line); !closes.empty()) {
                // Same-name sections nest: a closing line closes the innermost one still open,
                // unless that is a window with a whole window of another kind after it.
                if (const auto it = unclosed.find(closes); it != unclosed.end() && !it->second.empty()
                    && !WholeWindowBetween(it->second.back(), known, wholeWindows, kinds)) {
                    const int opening = it->second.back();
                    m_lines[size_t(opening)].match = index;
                    it->second.pop_back();
                    // What a section of a kind the reader does not take holds (a plug-in's own
                    // block, named by its GUID) is its own, windows' lines included.
                    if (known[size_t(opening)])
                        wholeWindows.insert(opening);
                    else
                        wholeWindows.erase(wholeWindows.upper_bound(opening), wholeWindows.end());
                }
                inSection.clear();
            } else if (const Payload payload = PayloadAnnounced(line, inSection);
                       payload.length > 0 && PayloadEndsAtAFrame(file, payload)) {
                lines += file.read(payload.length).count('\n');
            }
            // Only the start of the line before an opening tells which block it opens.
            before.assign(line, 0, std::min<size_t>(line.size(), kFramingLinePeek));
        } else {
            before.clear();
        }
        known.push_back(isKnown);
    }
    m_end = file.pos();
    m_totalLines = lines;
    file.seek(start);
    const size_t n = m_lines.size();
    m_nextSection.assign(n + 1, int(n));
    m_nextKnown.assign(n + 1, int(n));
    for (size_t i = n; i-- > 0;) {
        m_lines[i].opens = known[i] || m_lines[i].match >= 0;
        m_nextSection[i] = m_lines[i].opens ? int(i) : m_nextSection[i + 1];
        m_nextKnown[i] = known[i] ? int(i) : m_nextKnown[i + 1];
    }
    for (size_t i = 0; i < n; ++i)
        if (m_lines[i].opens && m_lines[i].match < 0)
            m_lines[i].cutEnd = CutSectionEnd(int(i), kinds);
}

// Whether a whole window of another kind, not one of the blocks the window opened at `opening`
// writes inside itself, stands after that opening: a closing line after it is then no closing line
// of that window but a stray one (the window's own lost, or moved past the windows after it by an
// editor), and taking it would hide every window between inside the cut one. Only windows are
// judged so: a section of a kind no reader takes is kept whole as it stands, whatever it holds.
bool CRecordSectionMap::WholeWindowBetween(int opening, const std::vector<bool>& known,
                                           const std::set<int>& wholeWindows, const RecordSectionKinds& kinds) const
{
    if (!known[size_t(opening)])
        return false;
    const std::string& window = m_openings[size_t(m_lines[size_t(opening)].opening)].line;
    const std::string name = SectionNameOfOpening(window);
    for (auto it = wholeWindows.upper_bound(opening); it != wholeWindows.end(); ++it) {
        const Opening& other = m_openings[size_t(m_lines[size_t(*it)].opening)];
        if (SectionNameOfOpening(other.line) != name
            && !(kinds.ownsBlock && kinds.ownsBlock(window, other.line, other.lineBefore)))
            return true;
    }
    return false;
}

// The line after a cut section's last: the next section that opens, passing the section's own
// blocks whole. An own block that is cut too, or whose closing line stands past a window's
// opening line (damage that paired it with a stray closing line), is passed line by line, so no
// window the reader takes is ever inside it.
int CRecordSectionMap::CutSectionEnd(int opening, const RecordSectionKinds& kinds) const
{
    const std::string& section = m_openings[size_t(m_lines[size_t(opening)].opening)].line;
    int next = NextSectionIndex(opening);
    while (kinds.ownsBlock && next < int(m_lines.size())) {
        const Line& block = m_lines[size_t(next)];
        const Opening& text = m_openings[size_t(block.opening)];
        if (!kinds.ownsBlock(section, text.line, text.lineBefore))
            break;
        const bool whole = block.match >= 0 && m_nextKnown[size_t(next + 1)] > block.match;
        next = NextSectionIndex(whole ? block.match : next);
    }
    return next;
}

int CRecordSectionMap::IndexOf(qint64 at) const
{
    const auto it = std::lower_bound(m_lines.begin(), m_lines.end(), at,
                                     [](const Line& line, qint64 pos) { return line.at < pos; });
    return int(it - m_lines.begin());
}

int CRecordSectionMap::NextSectionIndex(int after) const
{
    return m_nextSection[size_t(std::min<int>(after + 1, int(m_lines.size())))];
}

bool CRecordSectionMap::FramesAt(qint64 at) const
{
    const int i = IndexOf(at);
    return i < int(m_lines.size()) && m_lines[size_t(i)].opens;
}

qint64 CRecordSectionMap::NextSectionAfter(qint64 at) const
{
    const int next = NextSectionIndex(IndexOf(at));
    return next < int(m_lines.size()) ? m_lines[size_t(next)].at : m_end;
}

int CRecordSectionMap::LinesBetween(qint64 from, qint64 to) const
{
    auto before = [this](qint64 at) {
        const int i = IndexOf(at);
        return i < int(m_lines.size()) ? m_lines[size_t(i)].linesBefore : m_totalLines;
    };
    return int(before(to) - before(from));
}

RecordSectionFrame CRecordSectionMap::FrameAt(qint64 at) const
{
    RecordSectionFrame frame;
    frame.start = at;
    frame.end = at;
    const int i = IndexOf(at);
    if (i >= int(m_lines.size()))
        return frame;
    const Line& opening = m_lines[size_t(i)];
    frame.closed = opening.match >= 0;
    const int endIndex = frame.closed ? opening.match + 1 : opening.opens ? opening.cutEnd : NextSectionIndex(i);
    frame.end = endIndex < int(m_lines.size()) ? m_lines[size_t(endIndex)].at : m_end;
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
