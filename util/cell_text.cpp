#include "util/cell_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <vector>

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

QChar CutTextMark(const QFontMetrics& metrics)
{
    // Asked of the font with the faces it falls back on: the mark is drawn from any of them.
    return QChar(metrics.inFontUcs4(kCutTextMark) ? kCutTextMark : kCutTextMarkWithoutEllipsis);
}

bool IsCutTextMark(QChar ch) { return ch == QChar(kCutTextMark) || ch == QChar(kCutTextMarkWithoutEllipsis); }

QString OneLineCellText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Cut between whole characters, the mark measured with them. (Qt's own eliding keeps a text
    // of one character whole, to be cut at the cell's side, and writes "..." in a face without
    // the ellipsis.)
    const QChar mark = CutTextMark(metrics);
    std::vector<qsizetype> ends;   // where a start of whole characters ends, shortest first
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype end = characters.toNextBoundary(); end > 0 && end < text.size(); end = characters.toNextBoundary())
        ends.push_back(end);
    // A longer start is never narrower: the longest that fits is found by halving.
    QString shown(mark);
    qsizetype low = 0, high = qsizetype(ends.size());
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        const QString candidate = text.left(ends[size_t(mid)]) + mark;
        if (metrics.horizontalAdvance(candidate) <= width) {
            shown = candidate;
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return shown;
}

void DrawOneLineCellText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text)
{
    // A cell of no width shows nothing: its rectangle turned the right way round would lie beside it.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const Qt::Alignment vertical = alignment & Qt::AlignVertical_Mask;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    painter.drawText(rect, int(horizontal | (vertical ? vertical : Qt::AlignVCenter)) | Qt::TextSingleLine,
                     OneLineCellText(text, painter.fontMetrics(), rect.width()));
}
