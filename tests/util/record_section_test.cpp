// Where a section ends: only whole closing lines end it, whatever a value ends in, and a counted
// payload is passed by its length, whatever lines it holds.
#include "util/record_section.h"

#include <QBuffer>
#include <gtest/gtest.h>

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
    const RecordSectionFrame frame =
        FindRecordSectionEnd(buffer, [](const std::string& line) { return line == "[Chart]" || line == "[Link]"; });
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
    };
    for (const auto& c : cases) {
        const Framed framed = Frame(c.section + after);
        EXPECT_TRUE(framed.closed) << c.name;
        EXPECT_EQ(framed.section, c.section) << c.name;
    }
}

TEST(RecordSection, APayloadLongerThanTheFileIsACutSection)
{
    const QByteArray file = "[Notepad]\nTitle=n\nRichTextLen=9999\n{\\rtf1 x}[/Notepad]\n[Chart]\n[/Chart]\n";
    const Framed framed = Frame(file);
    EXPECT_FALSE(framed.closed);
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
        {"a whole unknown section holding a notepad", "[Journal]\n" + Notepad("Title=n\n", "{\\rtf1\n[/Journal]\n}") + "[/Journal]\n",
         after, true},
    };
    for (const auto& c : cases) {
        const Framed framed = Frame(c.section + c.rest);
        EXPECT_EQ(framed.closed, c.closed) << c.name;
        EXPECT_EQ(framed.section, c.section) << c.name;
    }
}

} // namespace
