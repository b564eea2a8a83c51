// The notepad's rich text: every format the format bar can give survives a write and a read,
// and damaged or foreign input reads without harm.

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <functional>

#include <gtest/gtest.h>

#include "host/rtf_codec.h"

namespace {

// Everything the subset keeps, block by block and run by run.
QString Signature(const QTextDocument& doc)
{
    // Builds a text key of exactly what the codec must keep. Per block it records the horizontal
    // alignment and whether the block is in a list. Per fragment it records the text, first font
    // family, point size, colour and bold/italic/underline. Two documents with equal keys count as
    // equal, so anything else, such as strike-out, list style or indents, is left out of every
    // comparison here.
    QString s;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The mask drops the vertical alignment bits, so only left, centre, right and justify
        // count. Any list, whatever its style, shows only as " bullet".
        s += QStringLiteral("[align %1%2]").arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask))
                 .arg(b.textList() ? QStringLiteral(" bullet") : QString());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            // A run with no family or size set falls back to the document's default font. So a run
            // that names the default and one that inherits it give the same key, which is why both
            // documents of a round trip get the same default font.
            const QStringList fam = cf.fontFamilies().toStringList();
            // Colour is "auto" only when no foreground property is set, so an explicit colour and
            // an inherited one differ. Any weight above Medium counts as bold.
            s += QStringLiteral("{%1|%2|%3|%4|%5%6%7}")
                     .arg(f.text(), fam.value(0, doc.defaultFont().family()))
                     .arg(cf.fontPointSize() > 0 ? cf.fontPointSize() : doc.defaultFont().pointSizeF())
                     .arg(cf.hasProperty(QTextFormat::ForegroundBrush) ? cf.foreground().color().name() : QStringLiteral("auto"))
                     .arg(cf.fontWeight() > QFont::Medium ? "b" : "")
                     .arg(cf.fontItalic() ? "i" : "")
                     .arg(cf.fontUnderline() ? "u" : "");
        }
        s += '\n';
    }
    return s;
}

// Always sets family, size, weight, italic and underline. The foreground is set only for a valid
// colour, and the default `{}` QColor is invalid, so leaving the colour out gives an "auto" run in
// Signature.
QTextCharFormat Fmt(const QString& family, double pt, const QColor& color = {}, bool b = false, bool i = false,
                    bool u = false)
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(pt);
    if (color.isValid())
        f.setForeground(color);
    f.setFontWeight(b ? QFont::Bold : QFont::Normal);
    f.setFontItalic(i);
    f.setFontUnderline(u);
    return f;
}

// A SCOPED_TRACE label and a builder that writes through a cursor at the start of an empty
// document.
struct RoundTripCase {
    const char* name;
    std::function<void(QTextCursor&)> build;
};

// Shared by both documents of a round trip, because Signature resolves unset family and size
// against the default font.
QFont DefaultFont()
{
    QFont def("Times New Roman");
    def.setPointSizeF(10);
    return def;
}

// The case's document, over the default font.
void Build(QTextDocument& doc, const RoundTripCase& tc)
{
    // Set before building, so runs that inherit the size resolve the same way in the original and
    // in the copy.
    doc.setDefaultFont(DefaultFont());
    QTextCursor c(&doc);
    tc.build(c);
}

TEST(RtfCodec, EveryFormatOfTheBarSurvivesARoundTrip)
{
    const RoundTripCase cases[] = {
        {"plain", [](QTextCursor& c) { c.insertText("Just words", Fmt("Times New Roman", 10)); }},
        {"effects", [](QTextCursor& c) {
             c.insertText("bold ", Fmt("Arial", 10, {}, true));
             c.insertText("italic ", Fmt("Arial", 10, {}, false, true));
             c.insertText("under", Fmt("Arial", 10, {}, false, false, true));
             c.insertText("all", Fmt("Arial", 10, {}, true, true, true));
         }},
        {"fonts and sizes", [](QTextCursor& c) {
             c.insertText("big", Fmt("Courier New", 36));
             c.insertText("half", Fmt("Arial", 10.5));
             c.insertText("tiny", Fmt("Verdana", 1));
         }},
        {"colours", [](QTextCursor& c) {
             c.insertText("red", Fmt("Arial", 10, QColor(255, 0, 0)));
             c.insertText("auto", Fmt("Arial", 10));
             c.insertText("navy", Fmt("Arial", 10, QColor(0, 0, 128)));
             c.insertText("red again", Fmt("Arial", 10, QColor(255, 0, 0)));
         }},
        {"paragraphs and alignment", [](QTextCursor& c) {
             const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify,
                                             Qt::AlignHCenter};
             // k = 0 fills the document's first block, and each later k inserts a new block first,
             // so five alignments give five blocks. The justified block (k = 3) stays empty, to
             // check that an empty paragraph keeps its alignment.
             for (int k = 0; k < 5; ++k) {
                 if (k)
                     c.insertBlock();
                 QTextBlockFormat bf;
                 bf.setAlignment(aligns[k]);
                 c.setBlockFormat(bf);
                 if (k != 3)   // one empty paragraph
                     c.insertText(QStringLiteral("line %1").arg(k), Fmt("Arial", 12));
             }
         }},
        {"bullets", [](QTextCursor& c) {
             c.insertText("intro", Fmt("Arial", 10));
             c.insertBlock();
             // Makes the current block a disc-list item. The blocks inserted after it join the
             // same list, so "one" and "two" are items.
             c.createList(QTextListFormat::ListDisc);
             c.insertText("one", Fmt("Arial", 10));
             c.insertBlock();
             c.insertText("two", Fmt("Arial", 10));
             c.insertBlock();
             // The block after "two" leaves the list and gets a plain block format, so only the
             // two items carry " bullet" and "after" must not read back as a third item.
             c.currentList()->remove(c.block());
             QTextBlockFormat bf;
             c.setBlockFormat(bf);
             c.insertText("after", Fmt("Arial", 10));
         }},
        {"characters that need escaping", [](QTextCursor& c) {
             // Covers backslash and braces (RTF's own syntax), a tab, a Latin-1 letter, a
             // character outside Latin-1 and one outside the BMP (a surrogate pair), and a
             // no-break space.
             c.insertText(QStringLiteral("a\\b{c}d\te caf\u00e9 \u20ac \U0001F600 x\u00a0y"), Fmt("Arial", 10));
             // Qt's line separator is a break inside one block, distinct from a new paragraph, so
             // it must not come back as a second block.
             c.insertText(QString(QChar(QChar::LineSeparator)) + "soft break", Fmt("Arial", 10));
         }},
        {"font name with a brace", [](QTextCursor& c) { c.insertText("odd", Fmt("My {Font}", 10)); }},
        {"font names outside ASCII", [](QTextCursor& c) {
             c.insertText("accented", Fmt(QStringLiteral("\u00c4rial"), 10));
             c.insertText("cjk", Fmt(QStringLiteral("\u5fae\u8f6f\u96c5\u9ed1"), 10));
             // A literal '?' beside a non-ASCII character, so a real '?' in a name must stay apart
             // from any fallback character the writer adds.
             c.insertText("question mark", Fmt(QStringLiteral("\u00c9?"), 10));
         }},
    };
    for (const RoundTripCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        const QFont def = DefaultFont();
        QTextDocument original;
        Build(original, tc);
        const QByteArray rtf = WriteRichText(original);
        // Every write starts with the RTF header.
        EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
        // Any byte of 0x80 or above fails the case, so non-ASCII text and font names must be
        // written as escapes.
        for (char ch : rtf)
            ASSERT_LT(uchar(ch), 0x80) << "the payload stays 7-bit";
        QTextDocument copy;
        // Same default font as the original, else inherited sizes and families would key
        // differently.
        copy.setDefaultFont(def);
        const RichTextReadResult r = ReadRichText(rtf, copy);
        EXPECT_TRUE(r.complete) << r.problem.toStdString();
        // On a mismatch the payload is printed, to show which format was lost.
        EXPECT_EQ(Signature(copy).toStdString(), Signature(original).toStdString()) << rtf.toStdString();
        // Writing what was read gives the same bytes: nothing drifts on every save.
        EXPECT_EQ(WriteRichText(copy), rtf);
    }
}

// What one write produces, a read and a second write reproduce byte for byte, also for runs and
// fonts the payload cannot hold as they are.
TEST(RtfCodec, ANoteSavedAgainWithoutEditsDoesNotChange)
{
    // Documents whose first read cannot reproduce the original exactly. The test asks only that a
    // second write after a read gives the same bytes as the first write.
    const RoundTripCase cases[] = {
        {"a run of control characters only", [](QTextCursor& c) {
             c.insertText("ab", Fmt("Arial", 10));
             // A run of control characters only, under a different (bold) format, between two
             // plain runs. Whatever the writer does with it must be stable on the next save.
             c.insertText(QStringLiteral("\x01\x02"), Fmt("Arial", 10, {}, true));
             c.insertText("cd", Fmt("Arial", 10));
         }},
        {"a note of control characters only", [](QTextCursor& c) { c.insertText("\x07", Fmt("Arial", 12)); }},
        {"formats that write alike", [](QTextCursor& c) {
             c.insertText("ab", Fmt("Arial", 10));
             QTextCharFormat f = Fmt("Arial", 10);
             // Strike-out is not written, so "ab" and "cd" write alike and may join on reading.
             // The rewrite must still match byte for byte.
             f.setFontStrikeOut(true);   // not kept by the payload
             c.insertText("cd", f);
         }},
        {"font names that read back alike or empty", [](QTextCursor& c) {
             c.insertText("a", Fmt("Arial", 10));
             // Spaces at both ends, a ';' and a tab inside the name: characters that can change
             // how the font table reads back.
             c.insertText("b", Fmt(" Ari;al\t", 10, QColor(255, 0, 0)));
             // A name of a control character and ';' only, which may read back empty.
             c.insertText("c", Fmt(QStringLiteral("\x01;"), 10, {}, true));
         }},
    };
    for (const RoundTripCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        QTextDocument original;
        Build(original, tc);
        const QByteArray first = WriteRichText(original);
        QTextDocument copy;
        copy.setDefaultFont(DefaultFont());
        EXPECT_TRUE(ReadRichText(first, copy).complete);
        // Compared as std::string so that gtest prints both payloads on a mismatch.
        EXPECT_EQ(WriteRichText(copy).toStdString(), first.toStdString());
    }
}

TEST(RtfCodec, ForeignDamagedAndTruncatedInputReadsWithoutHarm)
{
    const struct {
        const char* name;
        QByteArray input;
        QString text;
        bool complete;
    } cases[] = {
        {"minimal", "{\\rtf1 Hello}", "Hello", true},
        {"empty", "", "", true},
        {"not rich text is kept as plain text", "plain words\nsecond", "plain words\nsecond", false},
        {"truncated mid-text", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Hel", "Hel", false},
        {"truncated in a control word", "{\\rtf1 ab\\par c\\fs", "ab\nc", false},
        {"dangling backslash", "{\\rtf1 a\\", "a", false},
        {"dangling hex escape", "{\\rtf1 a\\'e", "a", false},
        {"stray closing braces end the text", "{\\rtf1 a}}}extra", "a", true},
        {"code page escape", "{\\rtf1 caf\\'e9}", QStringLiteral("caf\u00e9"), true},
        {"unicode with fallback", "{\\rtf1\\uc1 \\u8364?\\u-10179?\\u-8704?}", QStringLiteral("\u20ac\U0001F600"), true},
        {"two fallback characters", "{\\rtf1\\uc2 \\u8364xyz}", QStringLiteral("\u20acz"), true},
        {"destinations skipped", "{\\rtf1{\\*\\generator Riched20 10.0;}{\\info{\\title T}}{\\stylesheet{x;}}Text}", "Text", true},
        {"huge numbers", "{\\rtf1\\fs99999999999999999 \\cf77777777777 big}", "big", true},
        {"unknown colour index", "{\\rtf1{\\colortbl ;\\red1\\green2\\blue3;}\\cf9 x}", "x", true},
        {"escaped braces", "{\\rtf1 \\{\\}\\\\}", "{}\\", true},
        {"line breaks inside a skipped destination", "{\\rtf1{\\info\\\n\\\r}x}", "x", true},
        {"leading blank lines", "\r\n  {\\rtf1 y}\r\n", "y", true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        QTextDocument doc;
        const RichTextReadResult r = ReadRichText(tc.input, doc);
        EXPECT_EQ(doc.toPlainText().toStdString(), tc.text.toStdString());
        // Truncated or dangling input keeps the text read before the break but is not complete.
        EXPECT_EQ(r.complete, tc.complete);
        if (!r.complete) {
            // Every incomplete read carries a message, and no case checks its wording.
            EXPECT_FALSE(r.problem.isEmpty());
        }
    }
}

TEST(RtfCodec, DeepNestingStopsInsteadOfExhaustingMemory)
{
    // 200,000 unclosed groups after some text. The read must stop, flagged incomplete, while
    // keeping the text already read.
    QByteArray deep = "{\\rtf1 start";
    deep += QByteArray(200000, '{');
    QTextDocument doc;
    const RichTextReadResult r = ReadRichText(deep, doc);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(doc.toPlainText(), "start");
}

TEST(RtfCodec, ReadsWhatARichEditControlWrites)
{
    // A payload in the shape a rich edit control writes. It has font and colour tables, "\qc" to
    // centre, "\cf1" for the red entry, "\b", and "\fs" in half points. Its bullets are "\pntext"
    // groups plus a "\pn" destination, and the "\pard" before "tail" ends the list.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fswiss Courier New;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\f0\\fs20 Big\\b0  small\\par\r\n"
        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\cf0\\f1\\fs17 item\\par\r\n"
        "{\\pntext\\f1\\'B7\\tab}item2\\par\r\n\\pard tail\\par\r\n}\r\n";
    QTextDocument doc;
    const RichTextReadResult r = ReadRichText(rtf, doc);
    EXPECT_TRUE(r.complete);
    // The bullet glyph and tab in "\pntext" are not text. The last "\par" leaves an empty final
    // block, hence the trailing newline.
    EXPECT_EQ(doc.toPlainText(), "Big small\nitem\nitem2\ntail\n");
    const QTextBlock first = doc.begin();
    EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat big = first.begin().fragment().charFormat();
    EXPECT_EQ(big.fontFamilies().toStringList().value(0), "Arial");
    // "\fs20" is 20 half points, so 10.0.
    EXPECT_EQ(big.fontPointSize(), 10.0);
    EXPECT_EQ(big.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(big.fontWeight(), QFont::Bold);
    const QTextBlock item = first.next();
    ASSERT_NE(item.textList(), nullptr);
    // Both items belong to one list, and "tail" after "\pard" belongs to none.
    EXPECT_EQ(item.next().textList(), item.textList());
    EXPECT_EQ(item.next().next().textList(), nullptr);
    // "\fs17" gives 17 / 2 = 8.5 points.
    EXPECT_EQ(item.begin().fragment().charFormat().fontPointSize(), 8.5);
}

} // namespace
