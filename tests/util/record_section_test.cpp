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

} // namespace
