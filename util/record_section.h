#pragma once
// Where a section of a record file ends, decided once for every reader of sections.
//
// A section runs from its opening line ("[Name]" or "[VqName]") to its own closing line
// ("[/Name]" or "[/VqName]", a whole line). Only whole lines frame: a value that ends in a closing
// line ("Title=Ideas [/Notepad]") frames nothing, and no writer writes a free text line that is a
// section line (EscapeRecordTextLine). A counted payload (the notepad's rich text) is passed by
// its length, never read as lines, where it ends on its section's closing line. No window is ever
// inside another: a window's opening line ends any section around it but the blocks its kind
// writes inside itself (the kinds and their blocks are the reader's: RecordSectionKinds). The
// finder reads the file, never a section reader: each reader is handed a device holding only its
// section's bytes (CSectionDevice), so no count, no missing inner closing line and no damaged byte
// can make it read into the next section, and the device tells afterwards whether the reader took
// its section whole.

#include <QBuffer>
#include <QString>
#include <functional>
#include <unordered_map>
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
    // Whether a section opened by `section` holds lines another writer wrote (a plug-in's own
    // data in its window): a window's opening line there ends it only where that window stands
    // whole, as a bare one may be that writer's.
    std::function<bool(const std::string& section)> holdsForeignLines;
};

// The kinds the program's readers know, filled in once the window kinds are registered; every
// reader of sections that is given no kinds of its own frames with these, so all frame alike.
RecordSectionKinds& ProgramRecordSectionKinds();

// Whether an opening line names its block by a GUID ("[64D6B862-...]" or "[{64D6B862-...}]"): a
// plug-in writes its own block so, inside the window or study that holds it.
bool OpensPluginGuidBlock(const std::string& opening);

// Whether `line` closes the block `opening` opened ("[/plugin]" closes "[Plugin]"): the name is
// compared without regard to case, as every reader of a window's own blocks compares it, so the
// framer and the block's reader end the block on the same line.
bool ClosesRecordBlock(const std::string& line, const std::string& opening);

struct RecordSectionFrame {
    qint64 start = 0;        // the opening line's first byte
    qint64 end = 0;          // just past the closing line (or where the section was cut)
    int lines = 0;           // lines from the opening line to the end, both included
    bool closed = false;     // its closing line was found
};

// The sections of a record file from a position to its end, framed as a reader that takes them
// one after another frames them, in one pass over the file whatever its damage. The rule is the
// program's own way of writing: it writes no window inside another window, nor in any block or
// free text (a line that would frame is escaped, EscapeRecordTextLine), and a counted payload
// runs to its section's closing line. So:
// - a window (an opening line the reader always takes, `opensKnown`) runs to its own closing
//   line; an opening line of a window that is none of the blocks its kind writes inside itself
//   (`ownsBlock`) ends it there, closed or cut, wherever it stands in it: every window placed at
//   the top level opens as its own, whatever damage stands before, around or after it. In a
//   section holding another writer's lines (`holdsForeignLines`: a plug-in's data) only a window
//   standing whole ends it, as a bare opening line there may be that writer's;
// - a section of a kind no reader takes is a section when its own closing line follows (same-name
//   sections inside it nested and counted) before any window opens; else its opening line is a
//   line like any other. Inside a window it is part of the window, read by the window's reader;
// - what a cut window leaves after the window that cut it (the rest of a symbol list, the blocks
//   its kind writes inside itself) lies between sections: such a block is no section of its own;
// - a window whose closing line is missing (cut) ends where the next window opens, or before that
//   at a whole section of a kind no reader takes, or at a closing line of another window kind
//   (one that closes no window), whichever comes first; its own blocks are read inside it;
// - a counted payload is passed by its length, its lines never framing anything, when the line
//   announcing it stands in the kind of window that counts it (PayloadLengthKey) and the length
//   ends on that window's own closing line (not on a later one, with a whole window in between); in a cut window, also where it ends at the end of the
//   file or where a section opens before the cut. A count that ends anywhere else is damage, and
//   its bytes are read as lines. The same line in any other section is a line like any other.
class CRecordSectionMap {
public:
    // Reads the file once from its position to its end, then puts the position back.
    explicit CRecordSectionMap(QIODevice& file, const RecordSectionKinds& kinds = ProgramRecordSectionKinds());
    // Whether a section opens at `at`, the start of an item of the map.
    bool FramesAt(qint64 at) const;
    // The section whose opening line starts at `at`. A line that opens none gives the frame of
    // what lies there up to the next section.
    RecordSectionFrame FrameAt(qint64 at) const;
    // The start of the first section after `at`; End() when none follows.
    qint64 NextSectionAfter(qint64 at) const;
    // Lines from `from` up to `to` (or End()), counted payloads' included; a stretch ending inside
    // a line holds that line.
    int LinesBetween(qint64 from, qint64 to) const;
    qint64 End() const { return m_start + m_bytes.size(); }

private:
    struct LineView {
        qint64 at = 0, next = 0;   // its start, and the start of the line after it
        std::string text;          // as the line reader gives it (its start, for a long line)
        std::string opens;         // the section name it opens, or empty
        std::string closes;        // the section name it closes, or empty
        bool framing = true;       // short enough to be a section line
    };
    struct Span {
        qint64 end = 0;
        bool closed = false;
    };
    struct Item {
        qint64 start = 0, end = 0;   // relative to the map's start
        bool closed = false;
        bool section = false;        // else lines between sections
    };
    LineView LineAt(qint64 at) const;
    bool OpensKnown(const std::string& line) const;
    bool ClosesKnown(const std::string& line) const;
    qint64 UnknownSectionEnd(qint64 at) const;
    bool StartsSection(qint64 at) const;
    qint64 OwnBlockLikeAWindowEnd(const LineView& opening) const;
    Span FrameWindow(const LineView& opening) const;
    bool HoldsWholeWindow(qint64 from, qint64 to) const;
    int ItemAt(qint64 at) const;

    RecordSectionKinds m_kinds;
    qint64 m_start = 0;
    QByteArray m_bytes;               // the file from the map's start
    std::vector<qint64> m_lineEnds;   // where each line feed stands
    std::vector<Item> m_items;
    mutable std::unordered_map<qint64, qint64> m_unknownEnds;   // UnknownSectionEnd's answers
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
