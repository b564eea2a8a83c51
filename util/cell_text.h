#pragma once
// How a cell of a grid or list shows a text that may not fit: the one rule every sheet, Level II,
// the time-and-sales tape and the cursor window draw their figures by. A figure is never split
// over lines and never cut silently: what does not fit ends in an ellipsis ("…"), so a cut
// figure keeps its sign and leading digits and reads as cut, never as a shorter or positive
// number. Compiled into the display plug-ins too (they link nothing of the program).

#include <QRect>
#include <QString>
#include <Qt>

class QFontMetrics;
class QPainter;

// Whether a cell text is a figure: digits with their sign, grouping and decimal marks, a
// fraction, a percent or currency sign, a time or a date ("-6,320.0000", "1 127/256%",
// "$12.50", "09:30:15", "12/15/2026", "(1.25)"). Anything with a letter is text.
bool IsFigureText(const QString& text);

// The mark that ends a text cut to its cell.
inline constexpr char16_t kCutTextMark = u'\u2026';

// What a one-line cell width pixels wide shows of text: the whole text when it fits, else as
// much of its start as fits followed by the cut mark (the mark alone when nothing more fits).
QString OneLineCellText(const QString& text, const QFontMetrics& metrics, int width);

// Draws text on one line in rect with the given alignment, cut as OneLineCellText says, in the
// painter's font, pen and clip.
void DrawOneLineCellText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text);
