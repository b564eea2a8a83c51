// Windows strung one after another from sections the program wrote (window_samples.wkf: a chart,
// two quote sheets with their grid blocks and a plug-in column, a notepad whose text runs into its
// closing line, a link, a plug-in window with its own block), then damaged as editors damage
// files: window and block closing lines moved or lost, stray opening and closing lines, windows
// pasted anywhere (inside another's block too), a notepad's count made wrong (short, long, running
// exactly over the windows after it or to the end of the file). Whatever the damage, every window
// that still stands whole at the start of a line is framed as its own section, whole, and the
// framing walks the file to its end.
#include "fuzz_support.h"

#include "util/record_section.h"
#include "util/text_record.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The window kinds and their own blocks as the workspace reader knows them once every kind is
// installed (the replay of this target in the suite and the workspace tests read through the
// registered kinds themselves).
bool OpensWindow(const std::string& line)
{
    static const char* const openings[] = {
        "[LevelII]", "[VqLevelII]", "[AppInfo]", "[Chart]", "[VqChart]", "[Scanner]", "[HotList]", "[SimpleAlert]",
        "[DasKestrun]", "[Link]", "[LinkSpace]", "[OptionSheet]", "[VqOptionSheet]", "[QuoteSheet]",
        "[VqQuoteSheet]", "[WebBrowser]", "[Notepad]", "[Plugin]", "[VqPlugin]", "[KeptText]",
    };
    return std::any_of(std::begin(openings), std::end(openings), [&](const char* o) { return line == o; });
}

bool OwnsBlock(const std::string& section, const std::string& block, const std::string& before)
{
    const std::string name = SectionNameOfOpening(section);
    if (name == "QuoteSheet" || name == "OptionSheet" || name == "HotList" || name == "Scanner") {
        static const char* const blocks[] = {"[Grid]", "[Formula]", "[User]", "[Interval]", "[CFR]", "[NoCFR]",
                                             "[CustomAlerts]", "[NoCustomAlerts]", "[Symbols]", "[CustomCells]",
                                             "[RowHeight]"};
        if (block == "[Plugin]")
            return UpperKeyOfLine(before) == "COLUMN";
        return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return block == b; });
    }
    if (name == "Chart")
        return OpensPluginGuidBlock(block) || block == "[CFR]" || block == "[NoCFR]";
    return name == "Plugin" && (OpensPluginGuidBlock(block) || block == "[Plugin]" || block == "[VqPlugin]");
}

const RecordSectionKinds& Kinds()
{
    static const RecordSectionKinds kinds{OpensWindow, OwnsBlock,
                                          [](const std::string& s) { return s == "[Plugin]" || s == "[VqPlugin]"; }};
    return kinds;
}

// A line of a window as it may be moved: a whole line, or the closing line a notepad's text runs
// into, split from that text.
struct Piece {
    QByteArray bytes;
    int owner = -1;   // the window it belongs to
};

struct Window {
    std::vector<Piece> pieces;
    qsizetype countPiece = -1;   // the piece announcing a counted payload, when the window has one
};

std::vector<Window>& Samples()
{
    static std::vector<Window> samples = [] {
        std::vector<Window> out;
        QFile file(QStringLiteral(TQ_FUZZ_DIR "/window_samples.wkf"));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        QByteArray bytes = file.readAll();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        std::string line;
        TryReadRecordLine(buffer, line);
        TryReadRecordLine(buffer, line);
        const CRecordSectionMap map(buffer, Kinds());
        for (qint64 at = buffer.pos(); at < map.End();) {
            const RecordSectionFrame frame = map.FrameAt(at);
            if (frame.end <= at)
                break;
            Window window;
            const QByteArray section = bytes.mid(at, frame.end - at);
            for (qsizetype start = 0; start < section.size();) {
                qsizetype lf = section.indexOf('\n', start);
                lf = lf < 0 ? section.size() : lf + 1;
                QByteArray piece = section.mid(start, lf - start);
                if (piece.startsWith("RichTextLen="))
                    window.countPiece = qsizetype(window.pieces.size());
                const qsizetype glued = piece.indexOf("[/");
                if (glued > 0 && piece.endsWith("]\n") && !piece.startsWith('[')) {
                    window.pieces.push_back({piece.left(glued)});
                    piece = piece.mid(glued);
                }
                window.pieces.push_back({piece});
                start = lf;
            }
            if (frame.closed)
                out.push_back(std::move(window));
            at = frame.end;
        }
        return out;
    }();
    return samples;
}

const char* const kStrayLines[] = {
    "[Chart]\n", "[/Chart]\n", "[QuoteSheet]\n", "[/QuoteSheet]\n", "[Link]\n", "[/Link]\n", "[Notepad]\n",
    "[/Notepad]\n", "[Plugin]\n", "[/Plugin]\n", "[Symbols]\n", "[/Symbols]\n", "[Formula]\n", "[/Formula]\n",
    "[Grid]\n", "[/Grid]\n", "[Journal]\n", "[/Journal]\n", "[KeptText]\n", "[/KeptText]\n", "IBM\n",
    "Column=1\n", "RichTextLen=40\n", "[840A6081-FE0C-11d3-97AA-0060977EE84E]\n",
    "[/840A6081-FE0C-11d3-97AA-0060977EE84E]\n", "FileVersion=1.00\n",
};

struct CountChange {
    int window;
    int mode;   // 0 shorter, 1 longer, 2 over the pieces after it, 3 to the end of the file
    int amount;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<Window>& samples = Samples();
    if (samples.empty())
        tq_fuzz::Finding("the window samples could not be read");
    tq_fuzz::Input in(data, size);

    // The windows, each whole.
    std::vector<Piece> pieces;
    std::vector<qsizetype> countPieceOf;   // by window: its count piece's index among its pieces
    std::vector<bool> intact;
    auto place = [&](size_t sample, size_t at) {
        const int owner = int(intact.size());
        intact.push_back(true);
        countPieceOf.push_back(samples[sample].countPiece);
        std::vector<Piece> copy = samples[sample].pieces;
        for (Piece& p : copy)
            p.owner = owner;
        // A window inserted inside another breaks that one.
        if (at > 0 && at < pieces.size() && pieces[at - 1].owner == pieces[at].owner && pieces[at].owner >= 0)
            intact[size_t(pieces[at].owner)] = false;
        pieces.insert(pieces.begin() + qsizetype(at), copy.begin(), copy.end());
    };
    const int windows = 1 + in.Byte() % 6;
    for (int w = 0; w < windows; ++w)
        place(in.Byte() % samples.size(), pieces.size());

    std::vector<CountChange> counts;
    const int damages = in.Byte() % 5;
    for (int d = 0; d < damages; ++d) {
        const int kind = in.Byte() % 5;
        const size_t at = size_t(in.Byte()) * 256 + in.Byte();
        if (kind <= 1) {
            // A closing line moved elsewhere, or lost.
            std::vector<size_t> closings;
            for (size_t i = 0; i < pieces.size(); ++i)
                if (pieces[i].bytes.startsWith("[/"))
                    closings.push_back(i);
            if (closings.empty())
                continue;
            const size_t from = closings[at % closings.size()];
            Piece moved = pieces[from];
            if (moved.owner >= 0)
                intact[size_t(moved.owner)] = false;
            pieces.erase(pieces.begin() + qsizetype(from));
            if (kind == 0) {
                const size_t to = size_t(in.Byte()) * 256 + in.Byte();
                moved.owner = -1;
                const size_t where = to % (pieces.size() + 1);
                if (where > 0 && where < pieces.size() && pieces[where - 1].owner == pieces[where].owner
                    && pieces[where].owner >= 0)
                    intact[size_t(pieces[where].owner)] = false;
                pieces.insert(pieces.begin() + qsizetype(where), moved);
            }
        } else if (kind == 2) {
            const size_t where = at % (pieces.size() + 1);
            if (where > 0 && where < pieces.size() && pieces[where - 1].owner == pieces[where].owner
                && pieces[where].owner >= 0)
                intact[size_t(pieces[where].owner)] = false;
            pieces.insert(pieces.begin() + qsizetype(where),
                          Piece{kStrayLines[in.Byte() % (sizeof kStrayLines / sizeof kStrayLines[0])], -1});
        } else if (kind == 3) {
            place(in.Byte() % samples.size(), at % (pieces.size() + 1));
        } else {
            counts.push_back({int(at % intact.size()), in.Byte() % 4, 1 + in.Byte() % 16});
        }
    }

    // The file, counts made wrong where asked: set, then set again until the digits they take no
    // longer move what they count to.
    QByteArray file;
    std::vector<qsizetype> startOf(intact.size(), -1), endOf(intact.size(), -1);
    std::vector<bool> seen(intact.size(), false);
    std::vector<QByteArray> countLine(intact.size());
    for (const CountChange& change : counts)
        if (countPieceOf[size_t(change.window)] >= 0 && intact[size_t(change.window)])
            intact[size_t(change.window)] = false;
    for (int pass = 0; pass < 3; ++pass) {
        file = "[Workspace]\nFileVersion=1.00\n";
        std::fill(seen.begin(), seen.end(), false);
        std::vector<qsizetype> pieceAt(pieces.size());
        std::vector<int> ordinal(intact.size(), 0);
        std::vector<qsizetype> payloadAt(intact.size(), -1);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            pieceAt[i] = file.size();
            QByteArray bytes = p.bytes;
            if (p.owner >= 0) {
                const size_t w = size_t(p.owner);
                if (!seen[w])
                    startOf[w] = file.size(), seen[w] = true;
                if (ordinal[w] == countPieceOf[w] && !countLine[w].isEmpty() && bytes.startsWith("RichTextLen="))
                    bytes = countLine[w];
                if (ordinal[w] == countPieceOf[w] + 1)
                    payloadAt[w] = file.size();
                ++ordinal[w];
            }
            file += bytes;
            if (p.owner >= 0)
                endOf[size_t(p.owner)] = file.size();
        }
        for (const CountChange& change : counts) {
            const size_t w = size_t(change.window);
            if (countPieceOf[w] < 0 || payloadAt[w] < 0)
                continue;
            qint64 count = 0;
            // The sample's own count, from its line as written.
            for (const Piece& p : pieces)
                if (p.owner == change.window && p.bytes.startsWith("RichTextLen="))
                    count = RecordAtoi(TextAfterEquals(p.bytes.trimmed().toStdString()));
            switch (change.mode) {
            case 0: count -= change.amount; break;
            case 1: count += change.amount; break;
            case 2: {
                // Exactly over the pieces after its text's end (its closing line, windows after it).
                const qsizetype textEnd = payloadAt[w] + count;
                size_t i = 0;
                while (i < pieces.size() && pieceAt[i] < textEnd)
                    ++i;
                const size_t last = std::min(pieces.size(), i + size_t(change.amount));
                count = (last < pieces.size() ? pieceAt[last] : file.size()) - payloadAt[w];
                break;
            }
            default: count = file.size() - payloadAt[w]; break;
            }
            countLine[w] = "RichTextLen=" + QByteArray::number(std::max<qint64>(count, 0)) + "\n";
        }
    }

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    std::string line;
    TryReadRecordLine(buffer, line);
    TryReadRecordLine(buffer, line);
    const CRecordSectionMap map(buffer, Kinds());
    for (size_t w = 0; w < intact.size(); ++w) {
        if (!intact[w] || startOf[w] < 0)
            continue;
        // A window whose opening line a damaged notepad's text runs into is not at a line's start.
        if (file[startOf[w] - 1] != '\n')
            continue;
        const RecordSectionFrame frame = map.FrameAt(startOf[w]);
        if (!map.FramesAt(startOf[w]) || !frame.closed || frame.end != endOf[w]) {
            fprintf(stderr, "window at %lld..%lld framed %lld..%lld closed %d\n", (long long)startOf[w],
                    (long long)endOf[w], (long long)frame.start, (long long)frame.end, int(frame.closed));
            tq_fuzz::Finding("a window standing whole is not framed as its own");
        }
    }
    // The reader walks the file from section to section and what lies between, to its end.
    for (qint64 at = buffer.pos(); at < map.End();) {
        const RecordSectionFrame frame = map.FrameAt(at);
        if (frame.end <= at)
            tq_fuzz::Finding("the framing stops before the end of the file");
        at = frame.end;
    }
    return 0;
}
