// The rule for a cell text that may not fit: which texts are figures (never broken over lines),
// and what a one-line cell shows of a text wider than itself.
#include "util/cell_text.h"

#include "text_reader.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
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

// A figure in a cell narrower than itself, drawn in each installed face and read as a user reads
// it: the whole figure, or a start of it and the mark, or the mark alone or a piece of it (dots)
// - never a piece of a digit, which reads as another figure (the right half of an 8 reads as 3,
// of a 0 as ")"), and never "...", which after a figure reads as its decimal point.
TEST(CellText, ACutFigureShowsNoPieceOfAFigureInAnyInstalledFace)
{
    const char* const figures[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-5", "12", "$3 1/8"};
    for (const QString& family : QFontDatabase::families()) {
        const QFont font(family);
        const QFontMetrics fm(font);
        for (const char* f : figures) {
            const QString figure = QString::fromLatin1(f);
            for (int width = 1; width <= std::max(8, fm.horizontalAdvance(figure)); ++width)
                for (const Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight}) {
                    TextReader reader(QSize(200, 60));
                    const QRect cell(60, 10, width, fm.height() + 4);
                    QPainter p(&reader);
                    p.setFont(font);
                    DrawOneLineCellText(p, cell, align | Qt::AlignVCenter, figure);
                    p.end();
                    const QString cut = reader.CutCharacters();
                    QString seen = reader.Read(cell);
                    seen.remove(QLatin1Char('?'));
                    const bool pieceOfMarkOnly = std::all_of(cut.begin(), cut.end(), IsCutTextMark);
                    const bool startAndMark = !seen.isEmpty() && IsCutTextMark(seen.back()) &&
                                              figure.startsWith(seen.chopped(1));
                    EXPECT_TRUE(pieceOfMarkOnly && (seen == figure || seen.isEmpty() || startAndMark))
                        << family.toStdString() << " \"" << f << "\" at " << width << " px, "
                        << (align == Qt::AlignLeft ? "left" : "right") << ": reads \"" << seen.toStdString()
                        << "\", cut: \"" << cut.toStdString() << "\"";
                }
        }
    }
}
