// The rule for a cell text that may not fit: which texts are figures (never broken over lines),
// and what a one-line cell shows of a text wider than itself.
#include "util/cell_text.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(CellText, FiguresAreNumbersWithTheirMarksAndAnythingWithALetterIsText)
{
    const struct {
        const char* text;
        bool figure;
    } cases[] = {
        {"-6,320.0000", true}, {"1 127/256%", true}, {"-6320 1/2", true}, {"$12.50", true},
        {"09:30:15", true},    {"12/15/2026", true}, {"(1.25)", true},    {"+0.25", true},
        {"12'3", true},        {"7", true},          {"", false},         {"-", false},
        {"%", false},          {"MSFT", false},      {"Tech stocks", false}, {"N/A", false},
        {"1.50K", false},      {"BRK.A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFigureText(QString::fromLatin1(c.text)), c.figure) << c.text;
}

TEST(CellText, ATextWiderThanItsCellKeepsItsStartAndEndsInTheMark)
{
    const QFontMetrics fm{QFont()};
    const QString figure = QStringLiteral("-6,320.0000");
    const int whole = fm.horizontalAdvance(figure);
    const QString mark(kCutTextMark);
    EXPECT_EQ(OneLineCellText(figure, fm, whole), figure) << "a text that fits is whole";
    for (int width : {whole - 1, whole / 2, fm.horizontalAdvance(mark)}) {
        const QString shown = OneLineCellText(figure, fm, width);
        EXPECT_TRUE(shown.endsWith(mark) && figure.startsWith(shown.chopped(1))) << width << ": " << shown.toStdString();
        EXPECT_LE(fm.horizontalAdvance(shown), width);
    }
    EXPECT_EQ(OneLineCellText(figure, fm, 0), mark) << "too narrow for anything: the mark alone";
}
