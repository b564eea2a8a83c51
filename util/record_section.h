#pragma once
// Where a section of a record file ends, decided once for every reader of sections.
//
// A section runs from its opening line ("[Name]" or "[VqName]") to its own closing line
// ("[/Name]" or "[/VqName]", a whole line); sections of the same name inside it nest and are
// counted, as plug-in blocks inside plug-in blocks are. Only whole lines frame: a value that ends
// in a closing line ("Title=Ideas [/Notepad]") frames nothing, and no writer writes a free text
// line that is a section line (EscapeRecordTextLine). A counted payload (the notepad's rich text)
// is passed by its length, never read as lines, inside the kind of section that counts it; its
// section's closing line follows its last byte. A section whose closing line is lost reads on past
// the blocks its kind writes inside itself, to the next window, whatever kind it is (the kinds
// and their blocks are the reader's: RecordSectionKinds). The finder reads the file, never a
// section reader:
// each reader is handed a device holding only its section's bytes (CSectionDevice), so no count,
// no missing inner closing line and no damaged byte can make it read into the next section, and
// the device tells afterwards whether the reader took its section whole.

#include <QBuffer>
#include <QString>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The key of the line in a section of the given name that announces a counted payload of that
// many raw bytes right after it; empty for a section that holds none. Writer, reader and framer
// of such a section take the key from here.
std::string_view PayloadLengthKey(std::string_view sectionName);

// The name a section opening line gives its closing line ("[VqChart]" gives "Chart"); empty when
// the line is no opening line.
std::string SectionNameOfOpening(const std::string& opening);

// What a reader of a file knows of the kinds of section in it.
struct RecordSectionKinds {
    // Whether an opening line opens a kind the reader always takes (a window kind).
    std::function<bool(const std::string& opening)> opensKnown;
    // Whether `block` (an opening line, `lineBefore` the line before it) opens one of the blocks a
    // section opened by `section` writes inside itself (a sheet's column and symbol blocks, a
    // plug-in's own block in its window or study).
    std::function<bool(const std::string& section, const std::string& block, const std::string& lineBefore)> ownsBlock;
};

// The kinds the program's readers know, filled in once the window kinds are registered; every
// reader of sections that is given no kinds of its own frames with these, so all frame alike.
RecordSectionKinds& ProgramRecordSectionKinds();

// Whether an opening line names its block by a GUID ("[64D6B862-...]" or "[{64D6B862-...}]"): a
// plug-in writes its own block so, inside the window or study that holds it.
bool OpensPluginGuidBlock(const std::string& opening);

struct RecordSectionFrame {
    qint64 start = 0;        // the opening line's first byte
    qint64 end = 0;          // just past the closing line (or where the section was cut)
    int lines = 0;           // lines from the opening line to the end, both included
    bool closed = false;     // its closing line was found
};

// The sections of a record file from a position to its end, framed as a reader that takes them
// one after another frames them, in one pass over the file whatever its damage:
// - a section opening line names a section when the reader always takes that kind
//   (`opensKnown`), or when a closing line of its own follows (a whole section of a kind no
//   reader takes, kept as it is); an opening without either is a line like any other;
// - a section runs to its own closing line, same-name sections inside it nesting; a window's
//   closing line that stands after a whole window of another kind (not one of its own blocks) is
//   not its own but a stray one, and the window is cut;
// - a section whose closing line is missing (cut) ends where the next section opens that is not
//   one of its own blocks (`ownsBlock`): a window of a kind the reader knows, or a whole section
//   of another kind; its own blocks are passed whole, inside it; else it ends at the end of the
//   file;
// - a counted payload is passed by its length, its lines never framing anything, when the line
//   announcing it stands in the kind of section that counts it (PayloadLengthKey) and a line that
//   frames (its section's closing line, another section's opening line) or the end of the file
//   follows its last byte; a count that does not end so is damage, and its bytes are read as
//   lines. The same line in any other section is a line like any other.
class CRecordSectionMap {
public:
    // Reads the file once from its position to its end, then puts the position back.
    explicit CRecordSectionMap(QIODevice& file, const RecordSectionKinds& kinds = ProgramRecordSectionKinds());
    // Whether a section opens at `at`, the start of a line of the map.
    bool FramesAt(qint64 at) const;
    // The section whose opening line starts at `at`. A line that opens none gives the frame of
    // what a cut section there would hold: up to the next section.
    RecordSectionFrame FrameAt(qint64 at) const;
    // The start of the first section after the line at `at`; End() when none follows.
    qint64 NextSectionAfter(qint64 at) const;
    // Lines from the line at `from` up to the line at `to` (or End()), counted payloads' included.
    int LinesBetween(qint64 from, qint64 to) const;
    qint64 End() const { return m_end; }

private:
    struct Line {
        qint64 at = 0;
        qint64 linesBefore = 0;   // lines of the map before this one
        int match = -1;           // an opening's own closing line
        int cutEnd = -1;          // a cut section's end: the line after its last
        int opening = -1;         // an opening line's text and the line before it, in m_openings
        bool opens = false;       // a section opens here
    };
    struct Opening {
        std::string line;
        std::string lineBefore;   // its first bytes: enough to tell which block it opens
    };
    int IndexOf(qint64 at) const;
    int NextSectionIndex(int after) const;
    int CutSectionEnd(int opening, const RecordSectionKinds& kinds) const;
    bool WholeWindowBetween(int opening, const std::vector<bool>& known, const std::set<int>& wholeWindows,
                            const RecordSectionKinds& kinds) const;

    std::vector<Line> m_lines;
    std::vector<Opening> m_openings;
    std::vector<int> m_nextSection;   // the first line at or after each that opens a section
    std::vector<int> m_nextKnown;     // ... that opens a kind the reader always takes
    qint64 m_end = 0;
    qint64 m_totalLines = 0;
};

// Frames the section whose opening line starts at the file's position as CRecordSectionMap does
// and leaves the file at the frame's end. Reads the rest of the file: a reader of many sections
// keeps one map instead.
RecordSectionFrame FindRecordSectionEnd(QIODevice& file, const RecordSectionKinds& kinds = ProgramRecordSectionKinds());

// Frames the section at the start of `bytes` (the rest of them holding no other) and hands it to
// `read` as the workspace reader would; true when the reader took it whole.
bool ReadSectionWhole(const QByteArray& bytes, const std::function<void(QIODevice& section)>& read);

// A reader that finds its section contradicting itself (a count above what the section lists) says
// so here; the section then counts as damaged, whatever else the reader took. Any device may be
// given: one that is no section ignores it.
void NoteSectionDamage(QIODevice& device);

// A section's bytes as its reader sees them: reading stops at the section's end whatever the
// reader asks, and the device remembers whether the reader asked for more than the section holds.
class CSectionDevice final : public QBuffer {
public:
    // fileName and firstLine name the file's own line in an over-long line's message.
    CSectionDevice(const QByteArray& bytes, const QString& fileName, qint64 firstLine);
    // The first over-long line of the section, naming the file and its line; empty when none.
    QString LineError() const { return m_lineError; }
    // The reader wanted bytes beyond the section's end (a count larger than what it holds, a
    // missing inner closing line).
    bool ReadPastEnd() const { return m_readPastEnd; }
    // Forgets what was read (a plug-in's look at the block before its window reads it).
    void Rewind();
    // Whether the reader took the section whole: everything up to its closing line and no more.
    bool ReadWhole(const RecordSectionFrame& frame) const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    QByteArray m_bytes;
    QString m_lineError;
    bool m_readPastEnd = false;
};
