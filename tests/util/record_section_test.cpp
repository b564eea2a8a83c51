// Where a section ends: only whole closing lines end it, whatever a value ends in, and a counted
// payload is passed by its length, whatever lines it holds.
#include "util/record_section.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Framed {
    bool closed = false;
    QByteArray section;   // the bytes the frame holds
};

Framed Frame(const QByteArray& file)
{
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    RecordSectionKinds kinds;
    kinds.opensKnown = [](const std::string& line) { return line == "[Chart]" || line == "[Link]"; };
    const RecordSectionFrame frame = FindRecordSectionEnd(buffer, kinds);
    return {frame.closed, file.left(frame.end)};
}

QByteArray Notepad(const QByteArray& keys, const QByteArray& payload)
{
    return "[Notepad]\nFileVersion=1.05\n" + keys + "RichTextLen=" + QByteArray::number(payload.size()) + "\n"
         + payload + "[/Notepad]\n";
}

TEST(RecordSection, OnlyAWholeClosingLineEndsASectionAndACountedPayloadIsPassedByItsLength)
{
    const QByteArray after = "[Chart]\nSymbol=IBM\n[/Chart]\n";
    const struct {
        const char* name;
        QByteArray section;
    } cases[] = {
        {"a title ending in the closing line", Notepad("Title=Ideas [/Notepad]\n", "{\\rtf1 x}")},
        {"a link title ending in its closing line", "[Link]\nLinkTitle=Next [/Link]\nLOT=LinkNormal\n[/Link]\n"},
        {"a value that is an opening line behind its key", "[Link]\nLinkTitle=[Link]\n[/Link]\n"},
        {"a payload holding the closing line", Notepad("Title=n\n", "{\\rtf1 a\n[/Notepad]\nb}")},
        {"a payload holding another window's opening line", Notepad("Title=n\n", "{\\rtf1\n[Chart]\n}")},
        {"a payload ending in a line feed", Notepad("Title=n\n", "{\\rtf1 x}\n")},
        {"an empty payload", Notepad("Title=n\n", "")},
        {"a line announcing a payload outside its section", "[Link]\nRichTextLen=100\n[/Link]\n"},
        {"a line outside a notepad counting to the next section", "[Link]\nRichTextLen=8\n[/Link]\n"},
        {"the same in a section of an unknown kind", "[Journal]\nRichTextLen=11\n[/Journal]\n"},
    };
    for (const auto& c : cases) {
        const Framed framed = Frame(c.section + after);
        EXPECT_TRUE(framed.closed) << c.name;
        EXPECT_EQ(framed.section, c.section) << c.name;
    }
}

// A count longer than the file is damage in a whole section: it ends on its closing line, into
// which its text runs, and the window after it stays whole. Only a missing closing line cuts it.
TEST(RecordSection, APayloadLongerThanTheFileEndsOnItsClosingLine)
{
    const QByteArray file = "[Notepad]\nTitle=n\nRichTextLen=9999\n{\\rtf1 x}[/Notepad]\n[Chart]\n[/Chart]\n";
    const Framed framed = Frame(file);
    EXPECT_TRUE(framed.closed);
    EXPECT_EQ(framed.section, file.left(file.indexOf("[Chart]")));   // the window after it stays whole
}

// A section whose closing line is lost ends where the next section the reader would take opens:
// one of a kind it always takes, or a whole one of a kind it does not know. A closing line inside
// a counted payload closes nothing, whichever section is looking for its own.
TEST(RecordSection, ACutSectionEndsWhereAnySectionOpensAndNoPayloadLineClosesOne)
{
    const QByteArray journal = "[Journal]\nNote=x\n[/Journal]\n";
    const QByteArray after = "[Chart]\nSymbol=IBM\n[/Chart]\n";
    const QByteArray cutNote = "[Notepad]\nFileVersion=1.05\nTitle=n\nRichTextLen=9\n{\\rtf1 x}";
    const struct {
        const char* name;
        QByteArray section, rest;
        bool closed;
    } cases[] = {
        {"a notepad cut before its text, then a whole unknown section", "[Notepad]\nTitle=n\n", journal + after, false},
        {"a notepad cut after its text, then a whole unknown section", cutNote, journal + after, false},
        {"a notepad cut after its text, then a known section", cutNote, after, false},
        {"a cut unknown section, then a whole one", "[Journal]\nNote=y\n", journal + after, false},
        {"an opening whose closing line stands only in a notepad's text", "[Orphan]\nValue=1\n",
         Notepad("Title=n\n", "{\\rtf1 a\n[/Orphan]\nb}") + after, false},
    };
    for (const auto& c : cases) {
        const Framed framed = Frame(c.section + c.rest);
        EXPECT_EQ(framed.closed, c.closed) << c.name;
        EXPECT_EQ(framed.section, c.section) << c.name;
    }
}

// A section whose closing line is lost reads on past the blocks its kind writes inside itself
// (a sheet's column and symbol blocks, a plug-in's own block named by its GUID) and ends where
// the next window opens, or a whole section that is none of its own.
TEST(RecordSection, ACutSectionReadsOnPastItsOwnBlocksToTheNextSection)
{
    RecordSectionKinds kinds;
    kinds.opensKnown = [](const std::string& line) {
        return line == "[Chart]" || line == "[QuoteSheet]" || line == "[Plugin]" || line == "[Link]";
    };
    kinds.ownsBlock = [](const std::string& section, const std::string& block, const std::string& before) {
        if (section == "[QuoteSheet]")
            return block == "[Formula]" || block == "[Symbols]" || (block == "[Plugin]" && before == "Column=2");
        return section == "[Plugin]" && OpensPluginGuidBlock(block);
    };
    const QByteArray after = "[Chart]\nSymbol=IBM\n[/Chart]\n";
    const QByteArray journal = "[Journal]\nNote=x\n[/Journal]\n";
    const QByteArray sheet = "[QuoteSheet]\nTitle=a\nColumn=1\n[Formula]\nE=1\n[/Formula]\n"
                             "[Symbols]\nIBM\n[/Symbols]\nColWidths=1\n";
    const QByteArray window = "[Plugin]\n[64D6B862-6F41-11d4-97F2-0060977EE84E]\nV=1\n"
                              "[/64D6B862-6F41-11d4-97F2-0060977EE84E]\nPlugin=y\n[/Plugin]\n";
    const struct {
        const char* name;
        QByteArray section, rest;
    } cases[] = {
        {"a sheet cut after its blocks, then a window", sheet, after},
        {"a sheet cut after its blocks, then a whole section of an unknown kind", sheet, journal + after},
        {"a sheet holding a plug-in column, then a plug-in window",
         sheet + "Column=2\n[Plugin]\nPlugin=x\n[/Plugin]\nRows=1\n", window + after},
        {"a sheet whose own block is cut too", "[QuoteSheet]\n[Symbols]\nIBM\n", after},
        {"a sheet cut, then another sheet", sheet, "[QuoteSheet]\n[Formula]\n[/Formula]\n[/QuoteSheet]\n" + after},
        {"a plug-in window cut after its own block (braced GUID)",
         "[Plugin]\n[{7E570D15-0000-4000-8000-000000000001}]\nV=1\n[/{7E570D15-0000-4000-8000-000000000001}]\nPlugin=x\n",
         after},
        {"a plug-in window cut, then another", "[Plugin]\n[64D6B862-6F41-11d4-97F2-0060977EE84E]\nV=2\n"
         "[/64D6B862-6F41-11d4-97F2-0060977EE84E]\n", window},
        {"another kind's blocks end a window that owns none", "[Link]\nT=1\n", "[Formula]\nE=1\n[/Formula]\n" + after},
        {"an own block whose closing line stands past a window", "[QuoteSheet]\n[Symbols]\nIBM\n",
         after + "[/Symbols]\n" + journal},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.section + c.rest;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const RecordSectionFrame frame = FindRecordSectionEnd(buffer, kinds);
        EXPECT_FALSE(frame.closed) << c.name;
        EXPECT_EQ(bytes.left(frame.end), c.section) << c.name;
        EXPECT_EQ(frame.lines, c.section.count('\n')) << c.name;
    }
}

// A window's closing line lost and a stray one of its kind further on (an editor moved it past
// the windows after it): the stray line is not the window's, which ends where the next window
// opens, so the windows between open as windows. A closing line after blocks the window writes
// inside itself, after sections of its own name nested in it, or after an opening line with no
// closing line of its own, still closes it; a section of a kind no reader takes is kept whole.
TEST(RecordSection, AClosingLineAfterAWholeWindowOfAnotherKindIsNotTheCutWindows)
{
    RecordSectionKinds kinds;
    kinds.opensKnown = [](const std::string& line) {
        return line == "[Chart]" || line == "[QuoteSheet]" || line == "[Plugin]" || line == "[Link]"
            || line == "[LinkSpace]";
    };
    kinds.ownsBlock = [](const std::string& section, const std::string& block, const std::string& before) {
        return section == "[QuoteSheet]"
            && (block == "[Formula]" || block == "[Symbols]" || (block == "[Plugin]" && before == "Column=2"));
    };
    const QByteArray chart = "[Chart]\nSymbol=IBM\n[/Chart]\n";
    const QByteArray space = "[LinkSpace]\nTitle=s\n[/LinkSpace]\n";
    const QByteArray sheet = "[QuoteSheet]\nTitle=a\nColumn=1\n[Formula]\nE=1\n[/Formula]\n"
                             "Column=2\n[Plugin]\nPlugin=x\n[/Plugin]\n[Symbols]\nIBM\n[/Symbols]\nColWidths=1\n";
    const struct {
        const char* name;
        QByteArray section, rest;
        bool closed;
    } cases[] = {
        {"a link whose closing line stands after a link space and a chart", "[Link]\nT=1\n",
         space + chart + "[/Link]\n", false},
        {"a sheet whose closing line stands after a chart", sheet, chart + "[/QuoteSheet]\n", false},
        {"a sheet whose closing line stands after a chart and another sheet", sheet,
         chart + "[QuoteSheet]\nTitle=b\n[/QuoteSheet]\n[/QuoteSheet]\n", false},
        {"a sheet holding a plug-in column", sheet + "[/QuoteSheet]\n", chart, true},
        {"a link whose closing line stands after a section of an unknown kind and a chart", "[Link]\nT=1\n",
         "[Journal]\nN=1\n[/Journal]\n" + chart + "[/Link]\n", false},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.section + c.rest;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const CRecordSectionMap map(buffer, kinds);
        const RecordSectionFrame frame = map.FrameAt(0);
        EXPECT_EQ(frame.closed, c.closed) << c.name;
        EXPECT_EQ(bytes.left(frame.end), c.section) << c.name;
        // The windows after it are framed whole.
        if (!c.closed) {
            EXPECT_TRUE(map.FrameAt(frame.end).closed) << c.name;
        }
    }
}

// The top level of a file as the map frames it, one item a line of the answer: a section's
// opening line, "whole" or "cut" and its lines; "text" and its lines for what lies between.
std::string TopLevel(const QByteArray& file, const RecordSectionKinds& kinds)
{
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const CRecordSectionMap map(buffer, kinds);
    std::string out;
    for (qint64 at = 0; at < map.End();) {
        const RecordSectionFrame frame = map.FrameAt(at);
        const QByteArray first = file.mid(at, file.indexOf('\n', at) - at);
        out += (map.FramesAt(at) ? first.toStdString() + (frame.closed ? " whole " : " cut ") : std::string("text "))
             + std::to_string(frame.lines) + "\n";
        if (frame.end <= at)
            return out + "stuck\n";
        at = frame.end;
    }
    return out;
}

// Windows strung one after another as the program writes them, then damaged by an editor: a
// closing line moved past the next window (of the same kind or another), lost, a window pasted
// into another's block, a stray opening line, a count that ends anywhere but on its own closing
// line. Every window placed whole at the top level is framed whole, as its own; the window it was
// pasted into or whose closing line went is cut before it; the lines left over lie between.
TEST(RecordSection, EveryWholeWindowAtTheTopLevelIsFramedAsItsOwnWhateverDamageSurroundsIt)
{
    RecordSectionKinds kinds;
    kinds.opensKnown = [](const std::string& line) {
        for (const char* known : {"[Chart]", "[VqChart]", "[QuoteSheet]", "[Plugin]", "[Link]", "[LinkSpace]",
                                  "[Notepad]", "[LevelII]"})
            if (line == known)
                return true;
        return false;
    };
    kinds.holdsForeignLines = [](const std::string& section) { return section == "[Plugin]"; };
    kinds.ownsBlock = [](const std::string& section, const std::string& block, const std::string& before) {
        if (section == "[QuoteSheet]")
            return block == "[Formula]" || block == "[Symbols]" || (block == "[Plugin]" && before.rfind("Column=", 0) == 0);
        if (section == "[Plugin]" && block == "[Plugin]")
            return true;   // a plug-in's own block, as the workspace's kinds say
        return (section == "[Plugin]" || section == "[Chart]") && OpensPluginGuidBlock(block);
    };
    const QByteArray rtf = "{\\rtf1 buy}";   // its closing line follows on the same line, as written
    const QByteArray link = "[Link]\nT=l\n[/Link]\n";
    const QByteArray space = "[LinkSpace]\nT=s\n[/LinkSpace]\n";
    const QByteArray guidWindow = "[Plugin]\n[64D6B862-6F41-11d4-97F2-0060977EE84E]\nV=1\n"
                                  "[/64D6B862-6F41-11d4-97F2-0060977EE84E]\nFileVersion=1.00\nPlugin=y\n[/Plugin]\n";
    auto notepad = [&](qsizetype count, const QByteArray& text) {
        return "[Notepad]\nTitle=n\nRichTextLen=" + QByteArray::number(count) + "\n" + text + "[/Notepad]\n";
    };
    const qsizetype tooFar = rtf.size() + qsizetype(strlen("[/Notepad]\n")) + link.size();
    const struct {
        const char* name;
        QByteArray file;
        const char* items;
    } cases[] = {
        {"a chart's closing line moved below the next chart's",
         "[Chart]\nS=IBM\n[Chart]\nS=MSFT\n[/Chart]\n[/Chart]\n" + link,
         "[Chart] cut 2\n[Chart] whole 3\ntext 1\n[Link] whole 3\n"},
        {"a link's closing line moved below the next link's", "[Link]\nT=1\n" + link + "[/Link]\n",
         "[Link] cut 2\n[Link] whole 3\ntext 1\n"},
        {"a sheet's closing line moved below the next sheet's",
         "[QuoteSheet]\nT=1\n[Symbols]\nIBM\n[/Symbols]\n[QuoteSheet]\nT=2\n[/QuoteSheet]\n[/QuoteSheet]\n",
         "[QuoteSheet] cut 5\n[QuoteSheet] whole 3\ntext 1\n"},
        {"a sheet's last block and closing line moved below a link",
         "[QuoteSheet]\nT=a\n[Symbols]\nIBM\nMSFT\n" + link + "[/Symbols]\nColWidths=1\n[/QuoteSheet]\n" + space,
         "[QuoteSheet] cut 5\n[Link] whole 3\ntext 3\n[LinkSpace] whole 3\n"},
        {"a link pasted into a sheet's symbol list",
         "[QuoteSheet]\n[Symbols]\nIBM\n" + link + "MSFT\n[/Symbols]\n[Formula]\nE=1\n[/Formula]\n[/QuoteSheet]\n" + space,
         "[QuoteSheet] cut 3\n[Link] whole 3\ntext 6\n[LinkSpace] whole 3\n"},
        {"a cut chart inside a cut sheet's span, then a whole window",
         "[QuoteSheet]\nT=a\n[Chart]\nS=IBM\n[/QuoteSheet]\n[LevelII]\nX=1\n[/LevelII]\n",
         "[QuoteSheet] cut 2\n[Chart] cut 2\ntext 1\n[LevelII] whole 3\n"},
        {"a count running over the closing line and the next window", notepad(tooFar, rtf) + link + space,
         "[Notepad] whole 4\n[Link] whole 3\n[LinkSpace] whole 3\n"},
        {"a count running to the end of the file",
         notepad(rtf.size() + qsizetype(strlen("[/Notepad]\n")) + link.size() + space.size(), rtf) + link + space,
         "[Notepad] whole 4\n[Link] whole 3\n[LinkSpace] whole 3\n"},
        {"a count running over a window to the next notepad's closing line",
         notepad(rtf.size() + qsizetype(strlen("[/Notepad]\n")) + link.size() + notepad(rtf.size(), rtf).size()
                     - qsizetype(strlen("[/Notepad]\n")), rtf) + link + notepad(rtf.size(), rtf),
         "[Notepad] whole 4\n[Link] whole 3\n[Notepad] whole 4\n"},
        {"a count short of the closing line", notepad(rtf.size() - 2, rtf) + link,
         "[Notepad] whole 4\n[Link] whole 3\n"},
        {"a count holding the closing line and a window, as it says", notepad(32, "{\\rtf1 a\n[/Notepad]\n[Link]\nT=x\n}") + link,
         "[Notepad] whole 8\n[Link] whole 3\n"},
        {"a cut sheet ending in a plug-in column's line, then a plug-in window",
         "[QuoteSheet]\nT=a\nColumn=2\n" + guidWindow + link, "[QuoteSheet] cut 3\n[Plugin] whole 7\n[Link] whole 3\n"},
        {"a cut sheet ending in a plug-in column's line, then a plug-in window without a block of its own",
         "[QuoteSheet]\nColumn=2\n[Plugin]\nFileVersion=1.00\nPlugin=z\n[/Plugin]\n",
         "[QuoteSheet] cut 2\n[Plugin] whole 4\n"},
        {"a sheet's own plug-in column", "[QuoteSheet]\nColumn=2\n[Plugin]\n    Plugin=g\n    PluginParms=\n[/Plugin]\n"
         "[/QuoteSheet]\n" + link, "[QuoteSheet] whole 7\n[Link] whole 3\n"},
        {"a sheet's own plug-in column closed in lower case", "[QuoteSheet]\nColumn=2\n[Plugin]\nPlugin=g\n[/plugin]\n"
         "Column=3\n[Symbols]\nIBM\n[/Symbols]\n[/QuoteSheet]\n" + link, "[QuoteSheet] whole 10\n[Link] whole 3\n"},
        {"a plug-in window holding another", "[Plugin]\nName=t\n" + guidWindow + "S=1\n[/Plugin]\n",
         "[Plugin] cut 2\n[Plugin] whole 7\ntext 2\n"},
        {"a plug-in window holding a plug-in block of its own", "[Plugin]\nName=t\n[Plugin]\nI=1\n[/Plugin]\nS=1\n"
         "[/Plugin]\n" + link, "[Plugin] whole 7\n[Link] whole 3\n"},
        {"a plug-in window cut before another written without a block of its own",
         "[Plugin]\nName=t\n[Plugin]\nFileVersion=1.00\nPlugin=z\n[/Plugin]\n",
         "[Plugin] cut 2\n[Plugin] whole 4\n"},
        {"a plug-in's own block holding a window", "[Plugin]\n[64D6B862-6F41-11d4-97F2-0060977EE84E]\n" + link
         + "[/64D6B862-6F41-11d4-97F2-0060977EE84E]\nPlugin=x\n[/Plugin]\n",
         "[Plugin] cut 2\n[Link] whole 3\ntext 3\n"},
        {"a section of a kind no reader takes around a window", "[Journal]\n" + link + "[/Journal]\n" + space,
         "text 1\n[Link] whole 3\ntext 1\n[LinkSpace] whole 3\n"},
        {"a section of a kind no reader takes around a notepad", "[Journal]\n" + notepad(rtf.size(), rtf) + "[/Journal]\n",
         "text 1\n[Notepad] whole 4\ntext 1\n"},
        {"a plug-in window holding a window's opening line of its plug-in's", "[Plugin]\nName=t\n[Chart]\n[/Plugin]\n" + link,
         "[Plugin] whole 4\n[Link] whole 3\n"},
        {"a sheet holding a window's opening line", "[QuoteSheet]\nT=1\n[Chart]\n[/QuoteSheet]\n" + link,
         "[QuoteSheet] cut 2\n[Chart] cut 1\ntext 1\n[Link] whole 3\n"},
        {"a sheet's block opening line moved above a chart",
         "[Symbols]\n[Chart]\nS=1\n[/Chart]\n[QuoteSheet]\nIBM\n[/Symbols]\n[/QuoteSheet]\n",
         "text 1\n[Chart] whole 3\n[QuoteSheet] whole 4\n"},
        {"a stray window opening line before a whole window", "[Chart]\n" + link,
         "[Chart] cut 1\n[Link] whole 3\n"},
        {"a window's opening line lost", "S=IBM\n[/Chart]\n" + link, "text 2\n[Link] whole 3\n"},
        {"a whole section of a kind no reader takes inside a window", "[Plugin]\n[Settings]\nA=1\n[/Settings]\n"
         "FileVersion=1.00\n[/Plugin]\n" + link, "[Plugin] whole 6\n[Link] whole 3\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TopLevel(c.file, kinds), c.items) << c.name;
}

TEST(RecordSection, APlugInNamesItsOwnBlockByItsGuid)
{
    const struct {
        const char* line;
        bool guid;
    } cases[] = {
        {"[64D6B862-6F41-11d4-97F2-0060977EE84E]", true},
        {"[{7E570D15-0000-4000-8000-000000000001}]", true},
        {"[/64D6B862-6F41-11d4-97F2-0060977EE84E]", false},
        {"[64D6B862-6F41-11d4-97F2-0060977EE84]", false},
        {"[64D6B862_6F41-11d4-97F2-0060977EE84E]", false},
        {"[{64D6B862-6F41-11d4-97F2-0060977EE84E]", false},
        {"[G4D6B862-6F41-11d4-97F2-0060977EE84E]", false},
        {"[Plugin]", false},
        {"64D6B862-6F41-11d4-97F2-0060977EE84E", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpensPluginGuidBlock(c.line), c.guid) << c.line;
}

} // namespace
