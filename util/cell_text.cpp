#include "util/cell_text.h"

#include <QFontMetrics>
#include <QPainter>

bool IsFigureText(const QString& text)
{
    bool digit = false;
    for (const QChar ch : text) {
        if (ch.isDigit()) {
            digit = true;
            continue;
        }
        switch (ch.unicode()) {
        case '+': case '-': case 0x2212:              // signs (and the typographic minus)
        case ',': case '.': case '\'':                // grouping and decimal marks
        case '/': case '%': case '$': case ':':       // fractions, percent, currency, times
        case '(': case ')': case ' ': case 0x00A0:    // bracketed negatives, "12 3/8"
            continue;
        default:
            return false;
        }
    }
    return digit;
}

QString OneLineCellText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Cut between whole characters (a glyph cut in half could read as another digit); a cell too
    // narrow for anything more shows the mark alone.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width, Qt::TextSingleLine);
    return shown.isEmpty() ? QString(kCutTextMark) : shown;
}

void DrawOneLineCellText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text)
{
    const Qt::Alignment vertical = alignment & Qt::AlignVertical_Mask;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    painter.drawText(rect, int(horizontal | (vertical ? vertical : Qt::AlignVCenter)) | Qt::TextSingleLine,
                     OneLineCellText(text, painter.fontMetrics(), rect.width()));
}
