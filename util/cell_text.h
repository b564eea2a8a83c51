#pragma once
// How a cell of a grid or list shows a text that may not fit: the one rule every sheet, Level II,
// the time-and-sales tape, the snapshot, the cursor window and the status bar draw their figures
// by. A figure is never split over lines and never cut silently: what does not fit ends in the
// cut mark, so a cut figure keeps its sign and leading digits and reads as cut, never as a
// shorter or positive number. Only whole characters show; a character cut at the cell's side (the
// right half of an 8 reads as 3, of a 0 as ")") never does. Compiled into the display plug-ins
// too (they link nothing of the program).

#include <QRect>
#include <QString>
#include <Qt>

class QFontMetrics;
class QPainter;

// Whether a cell text is a figure: digits with their sign, grouping and decimal marks, a
// fraction, a percent or currency sign, a time or a date ("-6,320.0000", "1 127/256%",
// "$12.50", "09:30:15", "12/15/2026", "(1.25)"). Anything with a letter is text.
bool IsFigureText(const QString& text);

// The mark that ends a text cut to its cell: the ellipsis, taken from whichever face of the
// font has it. A font with no face that has one (a symbol font) gets the other mark: three full
// stops after a figure ("$3 ...") read as its decimal point, and a symbol font draws most signs
// as others ("»" as "≈"), while "#" is "#" in both encodings and is no part of any figure.
inline constexpr char16_t kCutTextMark = u'\u2026';
inline constexpr char16_t kCutTextMarkWithoutEllipsis = u'#';
QChar CutTextMark(const QFontMetrics& metrics);
bool IsCutTextMark(QChar ch);

// What a one-line cell width pixels wide shows of text: the whole text when it fits, else the
// longest start of whole characters that fits followed by the cut mark, or the mark alone when
// no character fits beside it (the cell may cut the mark itself: a piece of it is dots, which
// read as no figure).
QString OneLineCellText(const QString& text, const QFontMetrics& metrics, int width);

// Draws text on one line in rect with the given alignment, cut as OneLineCellText says, in the
// painter's font, pen and clip, never beside rect (a rect of no width draws nothing).
void DrawOneLineCellText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text);
