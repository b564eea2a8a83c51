#include "util/text_record.h"

#include <cmath>
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QByteArray Written(const std::function<void(QIODevice&)>& write)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    write(buf);
    return buf.data();
}

struct Reader {
    QByteArray bytes;
    QBuffer buf;
    explicit Reader(QByteArray b) : bytes(std::move(b)), buf(&bytes) { buf.open(QIODevice::ReadOnly); }
};

TEST(TextRecord, CrLfFilesReadLikeLfFiles)
{
    Reader lf("[Chart]\nFileVersion=3\nSymbol=MSFT\n");
    Reader crlf("[Chart]\r\nFileVersion=3\r\nSym\rbol=MSFT\r\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadRecordLine(lf.buf), ReadRecordLine(crlf.buf)) << "line " << i;
    }
    EXPECT_EQ(ReadRecordLine(crlf.buf), "");
}

TEST(TextRecord, LongLineIsReadWholeAndNextLineFollows)
{
    QByteArray data(200000, 'x');
    data += "\r\nNext=1\n";
    Reader r(data);
    EXPECT_EQ(ReadRecordLine(r.buf), std::string(200000, 'x'));
    EXPECT_EQ(ReadRecordLine(r.buf), "Next=1");
}

TEST(TextRecord, ALineBeyondTheBoundReadsAsItsFirstPartAndTheFileSaysWhere)
{
    const qint64 most = kMaxRecordLineBytes;
    const QByteArray x = "x";
    const QByteArray e2 = "\xC3\xA9";        // a two-byte character
    const QByteArray e3 = "\xE2\x82\xAC";    // a three-byte character
    const struct {
        const char* what;
        QByteArray line;
        QByteArray kept;
        bool cut;
    } cases[] = {
        {"exactly the bound", x.repeated(most), x.repeated(most), false},
        {"the bound with CR LF", x.repeated(most) + "\r", x.repeated(most), false},
        {"a character ending on the bound", x.repeated(most - 2) + e2, x.repeated(most - 2) + e2, false},
        {"one byte over", x.repeated(most + 1), x.repeated(most), true},
        {"far over", x.repeated(3 * most + 7), x.repeated(most), true},
        {"two bytes straddling the cut", x.repeated(most - 1) + e2 + "tail", x.repeated(most - 1), true},
        {"three bytes, one before the cut", x.repeated(most - 1) + e3, x.repeated(most - 1), true},
        {"three bytes, two before the cut", x.repeated(most - 2) + e3, x.repeated(most - 2), true},
        {"a character ending on the cut", x.repeated(most - 3) + e3 + "y", x.repeated(most - 3) + e3, true},
    };
    for (const auto& c : cases) {
        Reader r("First=1\n" + c.line + "\nNext=1\n");
        EXPECT_EQ(ReadRecordLine(r.buf), "First=1") << c.what;
        std::string line;
        // A read that succeeds, never an empty line that a reader would take for the end of its
        // section; reading goes on with the next line.
        EXPECT_TRUE(TryReadRecordLine(r.buf, line)) << c.what;
        EXPECT_TRUE(line == c.kept.toStdString()) << c.what << ": " << line.size() << " bytes";
        EXPECT_EQ(ReadRecordLine(r.buf), "Next=1") << c.what;
        EXPECT_EQ(RecordLineError(r.buf).isEmpty(), !c.cut) << c.what;
        if (c.cut) {
            EXPECT_TRUE(RecordLineError(r.buf).contains("line 2")) << RecordLineError(r.buf).toStdString();
        }
    }
}

TEST(TextRecord, APartOfAFileNamesTheFilesOwnLine)
{
    QByteArray data = "A=1\n";
    data += QByteArray(kMaxRecordLineBytes + 5, 'x');
    data += "\n";
    Reader r(data);
    SetRecordSource(r.buf, QStringLiteral("day.wkf"), 40);
    std::string line;
    EXPECT_EQ(ReadNextRecordLine(r.buf, line), RecordLineRead::Line);
    EXPECT_EQ(ReadNextRecordLine(r.buf, line), RecordLineRead::Line);
    EXPECT_EQ(line.size(), size_t(kMaxRecordLineBytes));
    EXPECT_EQ(ReadNextRecordLine(r.buf, line), RecordLineRead::End);
    EXPECT_EQ(RecordLineError(r.buf),
              "File \"day.wkf\", line 41 is longer than 1 MiB: only its first 1 MiB was read.");
}

TEST(TextRecord, LastLineWithoutLfAndEndOfFile)
{
    Reader r("A=1\nB=2");
    std::string line;
    EXPECT_EQ(ReadRecordLine(r.buf), "A=1");
    EXPECT_EQ(ReadRecordLine(r.buf), "B=2");
    EXPECT_EQ(ReadRecordLine(r.buf), "");
    EXPECT_FALSE(TryReadRecordLine(r.buf, line));

    Reader empty("\nX\n");
    EXPECT_TRUE(TryReadRecordLine(empty.buf, line));   // an empty line is not the end of file
    EXPECT_EQ(line, "");
}

TEST(TextRecord, NulEndsTheTextButTheLineIsConsumed)
{
    Reader r(QByteArray("Ab\0cd\nNext\n", 11));
    EXPECT_EQ(ReadRecordLine(r.buf), "Ab");
    EXPECT_EQ(ReadRecordLine(r.buf), "Next");
}

TEST(TextRecord, FlagValues)
{
    const struct { const char* value; bool expected; } cases[] = {
        {"YES", true}, {"yes", true}, {"yEs", true}, {" yes", false}, {"yes ", false},
        {"true", false}, {"1", false}, {"", false}, {"No", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsYesText(c.value), c.expected) << '"' << c.value << '"';
    }

    Reader r("Flag=yes\nFlag\n");
    EXPECT_TRUE(ReadYesNoLine(r.buf));
    EXPECT_FALSE(ReadYesNoLine(r.buf));   // no '=' at all
}

TEST(TextRecord, KeysAndValues)
{
    const struct { const char* line; const char* upperKey; const char* value; } cases[] = {
        {"  fileversion  =3.1", "FILEVERSION", "3.1"},
        {"Desc= two words = here ", "DESC", " two words = here "},
        {"[Chart]", "[CHART]", ""},
        {"=x", "", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpperKeyOfLine(c.line), c.upperKey) << c.line;
        EXPECT_EQ(TextAfterEquals(c.line), c.value) << c.line;
    }
    EXPECT_EQ(TextBeforeSeparator("  MSFT | Microsoft", "|"), "MSFT");
    EXPECT_EQ(TextBeforeSeparator(" whole ", "|"), "whole");
    EXPECT_EQ(TextAfterAnyOf("a;b,c", ",;"), "b,c");
    EXPECT_EQ(TextAfterComma("abc"), "");
}

TEST(TextRecord, Numbers)
{
    const struct { const char* line; int i; double d; } cases[] = {
        {"N=42", 42, 42.0},
        {"N=  -7abc", -7, -7.0},
        {"N=3.75", 3, 3.75},
        {"N=", 0, 0.0},
        {"N", 0, 0.0},
        {"N=x1", 0, 0.0},
        {"N=99999999999", 2147483647, 99999999999.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueAfterEqualsInt(c.line), c.i) << c.line;
        EXPECT_DOUBLE_EQ(ValueAfterEqualsDouble(c.line), c.d) << c.line;
    }
}

// A stored decimal that no figure can be reads as a text without a number; the plain reader
// still tells such texts apart for the typed checks that refuse them.
TEST(TextRecord, StoredDecimalsAreFiguresOrZero)
{
    const struct { const char* text; double value; } cases[] = {
        {"2.5", 2.5}, {"-1.25e3", -1250.0}, {"5%", 5.0}, {"abc", 0.0}, {"", 0.0},
        {"nan", 0.0}, {"NaN(1)", 0.0}, {"-nan", 0.0}, {"inf", 0.0}, {"-Infinity", 0.0},
        {"1e999", 0.0}, {"-1e999", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoredDecimal(c.text), c.value) << c.text;
        EXPECT_EQ(ValueAfterEqualsDouble(std::string("Price=") + c.text), c.value) << c.text;
    }
    EXPECT_TRUE(std::isnan(RecordAtof("nan")));
}

TEST(TextRecord, NumbersIgnoreTheUserLocale)
{
    const char* old = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const QByteArray out = Written([](QIODevice& f) {
        WriteDoubleLine(f, "Price", 1.5);
        WriteRecordLine(f, "Pct=%.2f\n", 2.25);
    });
    EXPECT_EQ(out, "Price=1.5000\nPct=2.25\n");
    EXPECT_DOUBLE_EQ(RecordAtof("1.5"), 1.5);
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TextRecord, RectangleRoundTrip)
{
    const WinRect r = ParseRectLine("WndRect=10,20,110,220");
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 110);
    EXPECT_EQ(r.right, 220);
    EXPECT_EQ(Written([&](QIODevice& f) { WriteRectLine(f, "WndRect", r); }), "WndRect=10,20,110,220\n");
    const WinRect partial = ParseRectLine("WndRect=5,6");
    EXPECT_EQ(partial, (WinRect{6, 5, 0, 0}));
}

TEST(TextRecord, FontValues)
{
    LogFont f;
    f.lfEscapement = 77;   // not part of records: kept as the caller had it
    ParseFontValue("-11,400,0,0,0,34,Times New Roman", f);
    EXPECT_EQ(f.lfHeight, -11);
    EXPECT_EQ(f.lfWeight, 400);
    EXPECT_EQ(f.lfPitchAndFamily, 34);
    EXPECT_EQ(f.faceName(), "Times New Roman");
    EXPECT_EQ(f.lfEscapement, 77);

    ParseFontValue("-11,400,0,0,0,34,Face, with comma", f);
    EXPECT_EQ(f.faceName(), "Face, with comma");

    ParseFontValue("-11,400,0,0,0,34," + std::string(40, 'F'), f);
    EXPECT_EQ(f.faceName(), std::string(31, 'F'));

    LogFont g;
    g.lfHeight = -13; g.lfWeight = 700; g.lfWidth = 2; g.lfItalic = 1; g.lfUnderline = 1;
    g.lfPitchAndFamily = 18; g.setFaceName("Courier New");
    const QByteArray out = Written([&](QIODevice& file) { WriteFontLine(file, "Font", g); });
    EXPECT_EQ(out, "Font=-13,700,2,1,1,18,Courier New\n");
    Reader r(out);
    LogFont back;
    ReadFontLine(r.buf, back);
    EXPECT_EQ(back, g);
}

TEST(TextRecord, ExpressionBlockKeepsLineBreaks)
{
    const std::string formula = "C > O\r\nAND V > 1000";
    const QByteArray out = Written([&](QIODevice& f) { WriteExpressionBlock(f, formula); });
    EXPECT_EQ(out, "<StartExpr>\nC > O\r\nAND V > 1000\n<EndExpr>\n");
    Reader r(out + "Next=1\n");
    EXPECT_EQ(ReadExpressionBlock(r.buf), formula);
    EXPECT_EQ(ReadRecordLine(r.buf), "Next=1");
}

TEST(TextRecord, ExpressionBlockReading)
{
    const struct { const char* file; const char* formula; } cases[] = {
        {"<startexpr>\nA\n<endexpr>\n", "A"},                  // markers in any case
        {"<StartExpr>\n\n\nA\n\nB\n\n<EndExpr>\n", "A\r\n\r\nB\r\n"},  // leading empties dropped
        {"Symbol=X\n<StartExpr>\nA\n<EndExpr>\n", ""},        // not a block: nothing
        {"<StartExpr>\nA\nB", "A\r\nB"},                       // end marker missing: stops at EOF
    };
    for (const auto& c : cases) {
        Reader r(c.file);
        EXPECT_EQ(ReadPlainExpressionBlock(r.buf), c.formula) << c.file;
    }
}

// Whether a block met its end marker or the end of the file cut it off: the reader tells, and
// the formula it read is the same either way.
TEST(TextRecord, ExpressionBlockTellsAWholeBlockFromACutOne)
{
    const struct { const char* file; const char* formula; bool whole; } cases[] = {
        {"<StartExpr>\nA\n<EndExpr>\n", "A", true},
        {"<StartExpr>\nA\n<endexpr>", "A", true},              // no line end after the marker
        {"<StartExpr>\n<EndExpr>\n", "", true},                // whole and empty
        {"<StartExpr>\nA\nB", "A\r\nB", false},                // cut inside a line
        {"<StartExpr>\nA\nB\n", "A\r\nB", false},              // cut after a line
        {"<StartExpr>\nA\n<EndEx", "A\r\n<EndEx", false},       // cut inside the marker
        {"<StartExpr>\n", "", false},                          // cut before any line
        {"<StartExpr>", "", false},
        {"", "", false},                                       // no block at all
        {"Symbol=X\n<StartExpr>\nA\n<EndExpr>\n", "", false},  // not a block
    };
    for (const auto& c : cases) {
        Reader r(c.file);
        const ExpressionBlockRead block = ReadExpressionBlockToItsEnd(r.buf);
        EXPECT_EQ(block.formula, c.formula) << c.file;
        EXPECT_EQ(block.whole, c.whole) << c.file;
        Reader again(c.file);
        EXPECT_EQ(ReadPlainExpressionBlock(again.buf), c.formula) << c.file;
    }
}

TEST(TextRecord, WritersNeverBreakALine)
{
    const QByteArray out = Written([](QIODevice& f) {
        WriteTextLine(f, "Desc", "one\ntwo\rthree");
        WriteRecordLine(f, "%s=%s\n", "Key", std::string("a\nInjected=1", 12));
        WriteRecordLine(f, "%s=%d\n", QString("N\r"), 5);
        WriteTextLine(f, "Nul", std::string_view("x\0y", 3));
        WriteSectionOpen(f, "Chart\n");
    });
    EXPECT_EQ(out, "Desc=onetwothree\nKey=aInjected=1\nN=5\nNul=xy\n[Chart]\n");
}

TEST(TextRecord, ExpressionBlockCannotBeEndedFromInside)
{
    const std::string formula = "A\n<EndExpr>\nInjected=1";
    const QByteArray out = Written([&](QIODevice& f) { WriteExpressionBlock(f, formula); });
    Reader r(out + "After=1\n");
    EXPECT_EQ(ReadExpressionBlock(r.buf), "A\r\n<EndExpr>\r\nInjected=1");
    EXPECT_EQ(ReadRecordLine(r.buf), "After=1");
    // Files written before hold the end marker behind a blank: they read as they always did.
    Reader old("<StartExpr>\nA\r\n <EndExpr>\n<EndExpr>\n");
    EXPECT_EQ(ReadExpressionBlock(old.buf), "A\r\n <EndExpr>");
}

// A free text line that would frame something is written escaped and reads back as it was;
// every other line is written as it stands, so files written before read as they always did.
TEST(TextRecord, FreeTextLinesNeverFrameAndReadBackEqual)
{
    const struct {
        const char* line;
        const char* written;
    } cases[] = {
        {"[/Chart]", "\\[/Chart]"},
        {"[Chart]", "\\[Chart]"},
        {"[QuoteSheet]", "\\[QuoteSheet]"},
        {"\\[/Notepad]", "\\\\[/Notepad]"},          // already behind a backslash: one more
        {"<EndText>", "\\<EndText>"},                // the block's own end marker, any case
        {"<endtext>", "\\<endtext>"},
        {"\\<EndText>", "\\\\<EndText>"},
        {"<Note>", "<Note>"},                         // another block's marker frames nothing here
        {"Ideas [/Notepad]", "Ideas [/Notepad]"},     // only whole lines frame
        {"[/Chart] ", "[/Chart] "},
        {"[", "["},
        {"[]", "\\[]"},
        {"\\x", "\\x"},
        {"", ""},
        {"d\xc3\xa9j\xc3\xa0 vu", "d\xc3\xa9j\xc3\xa0 vu"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeRecordTextLine(c.line, "<EndText>"), c.written) << c.line;
        EXPECT_EQ(UnescapeRecordTextLine(c.written, "<EndText>"), c.line) << c.line;
    }
    // Through the expression block, every such line comes back as it went in.
    const std::string formula = "[/Chart]\r\n[Chart]\r\n\\[/Chart]\r\n<EndExpr>\r\nC > O";
    const QByteArray out = Written([&](QIODevice& f) { WriteExpressionBlock(f, formula); });
    EXPECT_EQ(out, "<StartExpr>\n\\[/Chart]\r\n\\[Chart]\r\n\\\\[/Chart]\r\n\\<EndExpr>\r\nC > O\n<EndExpr>\n");
    Reader r(out);
    EXPECT_EQ(ReadExpressionBlock(r.buf), formula);
}

// A price reads back equal: four decimals wherever they hold it (what files have always held),
// more only where the price needs them.
TEST(TextRecord, PricesReadBackEqualAndKeepTheirFourDecimalForm)
{
    const struct {
        double price;
        const char* text;
    } cases[] = {
        {1.0766, "1.0766"},
        {1.07657, "1.07657"},       // a five-decimal pair: "%.4f" made it 1.0766
        {150.25, "150.2500"},
        {100.125, "100.1250"},      // eighths
        {100.0625, "100.0625"},     // sixteenths
        {100.03125, "100.03125"},   // thirty-seconds
        {0.015625, "0.015625"},     // sixty-fourths
        {-2.5, "-2.5000"},
        {0.0, "0.0000"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e-300, "1e-300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRecordPrice(c.price), c.text) << c.text;
        EXPECT_EQ(RecordAtof(FormatRecordPrice(c.price)), c.price) << c.text;
    }
}

TEST(TextRecord, SectionsAndLegacyNames)
{
    EXPECT_TRUE(IsSectionOpen("[Chart]", "Chart"));
    EXPECT_TRUE(IsSectionOpen("[VqChart]", "Chart"));
    EXPECT_FALSE(IsSectionOpen("[chart]", "Chart"));
    EXPECT_FALSE(IsSectionOpen("[Chart] ", "Chart"));
    EXPECT_TRUE(IsSectionClose("[/VqChart]", "Chart"));
    EXPECT_FALSE(IsSectionClose("[Chart]", "Chart"));
    EXPECT_TRUE(IsBlockOpen("<SSCell>", "SSCell"));
    EXPECT_TRUE(IsBlockClose("</SSCell>", "SSCell"));

    const QByteArray out = Written([](QIODevice& f) {
        WriteSectionOpen(f, "Chart");
        WriteFileVersionLine(f, "3");
        WriteIntLine(f, "Count", -4);
        WriteColorLine(f, "Color", 0xFF8040u);
        WriteYesNoLine(f, "Grid", true);
        WriteBlockOpen(f, "SSCell");
        WriteBlockClose(f, "SSCell");
        WriteSectionClose(f, "Chart");
    });
    EXPECT_EQ(out, "[Chart]\nFileVersion=3\nCount=-4\nColor=16744512\nGrid=Yes\n<SSCell>\n</SSCell>\n[/Chart]\n");
}

TEST(TextRecord, Placement)
{
    WindowPlacement p;
    ASSERT_TRUE(ParsePlacementText("2,3,-1,-1,-8,-8,10,20,810,620", p));
    EXPECT_EQ(p.flags, 2u);
    EXPECT_EQ(p.showCmd, 3u);
    EXPECT_EQ(p.normal, (WinRect{10, 20, 810, 620}));
    EXPECT_EQ(FormatPlacementText(p), "2,3,-1,-1,-8,-8,10,20,810,620");
    WindowPlacement untouched;
    EXPECT_FALSE(ParsePlacementText("2,3,-1,-1,-8,-8,10,20,810", untouched));
    EXPECT_FALSE(ParsePlacementText("", untouched));
    EXPECT_EQ(untouched, WindowPlacement{});
}

} // namespace

TEST(TextRecord, NoNumberIsCutToFitABuffer)
{
    // Fixed notation of large magnitudes runs to hundreds of characters; each comes back whole.
    for (const double value : {1e200, -1e200, 1.7976931348623157e308, 123456789.125}) {
        const QByteArray out = Written([&](QIODevice& f) { WriteDoubleLine(f, "Big", value); });
        ASSERT_TRUE(out.endsWith(".0000\n") || out.endsWith(".1250\n")) << value;
        EXPECT_EQ(ValueAfterEqualsDouble(out.trimmed().toStdString()), value);
        EXPECT_EQ(Written([&](QIODevice& f) { WriteRecordLine(f, "Big=%.4f\n", value); }), out);
    }
}
