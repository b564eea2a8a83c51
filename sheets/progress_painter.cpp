/*
 * Paints a bevelled progress bar into any painter and rectangle. The constructor reads the
 * application palette once and derives three lighter and two darker shades of the highlight
 * colour, plus a shadow midway between two palette shadows, with a pen for each. Paint fills the
 * face, fills the done part with the lightest shade and lays the bevel's lines over it; a
 * horizontal bar also gets the centred line from Text. m_min, m_max and m_pos, which callers set
 * directly, decide the filled length.
 */
#include "sheets/progress_painter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace {

// The flat cap keeps a line drawn with this pen from reaching past its end point, which drawLine
// in Lines relies on.
QPen SolidPen(const QColor& colour)
{
    QPen pen(colour);
    pen.setWidth(0);   // one device pixel
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Joined lines through the points, each segment from its first point up to, not including, its
// last (the bevel's line rule): a corner belongs to the segment it starts. The bevel's lines are
// all level or upright, so each segment is a run of pixels filled as such, whatever cap a pen
// would give its end.
void Lines(QPainter& p, const QPen& pen, std::initializer_list<QPoint> points)
{
    const QColor colour = pen.color();
    const QPoint* from = points.begin();
    // Each pass takes the pair (from, to) and then moves both on by one point, so fewer than two
    // points draw nothing. Example: (2,5) to (6,5) fills x 2..5, and (6,5) to (2,5) fills x 3..6,
    // the end point left out either way.
    for (const QPoint* to = from + 1; from != points.end() && to != points.end(); from = to++) {
        if (*from == *to)
            continue;
        if (from->y() == to->y()) {
            const int x = to->x() > from->x() ? from->x() : to->x() + 1;
            p.fillRect(QRect(x, from->y(), std::abs(to->x() - from->x()), 1), colour);
        } else if (from->x() == to->x()) {
            const int y = to->y() > from->y() ? from->y() : to->y() + 1;
            p.fillRect(QRect(from->x(), y, 1, std::abs(to->y() - from->y())), colour);
        } else {
            p.setPen(pen);   // a slanted line: the flat cap leaves out the last point
            p.drawLine(*from, *to);
        }
    }
}

void Pixel(QPainter& p, const QColor& colour, int x, int y)
{
    p.setPen(SolidPen(colour));
    p.drawPoint(x, y);
}

} // namespace

// A channel that would pass 255 stays as it was instead of clamping: with amount 51, 230 stays 230
// while 200 becomes 251.
QRgb CProgressPainter::Lighten(QRgb c, int amount)
{
    auto up = [amount](int v) { return v + amount <= 255 ? v + amount : v; };
    return qRgb(up(qRed(c)), up(qGreen(c)), up(qBlue(c)));
}

// Likewise a channel below amount is left unchanged: with 51, 40 stays 40 and 120 becomes 69.
QRgb CProgressPainter::Darken(QRgb c, int amount)
{
    auto down = [amount](int v) { return v >= amount ? v - amount : v; };
    return qRgb(down(qRed(c)), down(qGreen(c)), down(qBlue(c)));
}

CProgressPainter::CProgressPainter()
{
    const QPalette palette = QGuiApplication::palette();
    m_textColour = palette.color(QPalette::HighlightedText);
    m_barColour = palette.color(QPalette::Highlight);
    m_face = palette.color(QPalette::Button);
    m_darkShadow = palette.color(QPalette::Shadow);
    m_buttonShadow = palette.color(QPalette::Dark);
    DeriveColours();
}

// Called only from the constructor, so a bar colour changed afterwards keeps the shades and pens
// derived from the palette's. Each shade steps 51 from the one before, so a channel that cannot
// move can leave two shades equal.
void CProgressPainter::DeriveColours()
{
    constexpr int kStep = 51;
    m_light1 = QColor(Lighten(m_barColour.rgb(), kStep));
    m_light2 = QColor(Lighten(m_light1.rgb(), kStep));
    m_light3 = QColor(Lighten(m_light2.rgb(), kStep));
    m_dark1 = QColor(Darken(m_barColour.rgb(), kStep));
    m_dark2 = QColor(Darken(m_dark1.rgb(), kStep));
    // Halfway from the button shadow to the dark shadow, rounding down: 128 and 0 give 64, and 128
    // and 1 give 128 + (-127 >> 1) = 64.
    auto mid = [](int shadow, int dark) { return shadow + ((dark - shadow) >> 1); };
    m_midShadow = QColor(mid(m_buttonShadow.red(), m_darkShadow.red()),
                         mid(m_buttonShadow.green(), m_darkShadow.green()),
                         mid(m_buttonShadow.blue(), m_darkShadow.blue()));
    m_barPen = SolidPen(m_barColour);
    m_light1Pen = SolidPen(m_light1);
    m_light2Pen = SolidPen(m_light2);
    m_dark1Pen = SolidPen(m_dark1);
    m_dark2Pen = SolidPen(m_dark2);
    m_darkShadowPen = SolidPen(m_darkShadow);
    m_midShadowPen = SolidPen(m_midShadow);
    m_buttonShadowPen = SolidPen(m_buttonShadow);
}

// Scales the position into extent pixels and truncates: range 0..200, position 50 and extent 100
// give 50 * 100 / 200 = 25. A position past m_max gives extent, and one below m_min gives 0.
int CProgressPainter::Filled(int extent) const
{
    // An empty range fills nothing rather than dividing by zero; the fill never leaves the bar.
    if (m_max == m_min)
        return 0;
    const int n = int(double(m_pos - m_min) * extent / double(m_max - m_min));
    return std::clamp(n, 0, extent);
}

QString CProgressPainter::Text(bool cancelled) const
{
    if (cancelled)
        return QStringLiteral("Cancelled");
    if (!m_showText)
        return {};
    // The share of the range done, counted from its minimum as the filled part is; an empty
    // range has nothing done.
    const double percent = m_max != m_min ? double(m_pos - m_min) * 100.0 / double(m_max - m_min) : 0.0;
    // %.0f rounds the share: position 1 in 0..3 gives 33.33, shown as "33% Complete", and a
    // caption "1 of 3" makes it "1 of 3 33% Complete".
    QString text = QString::asprintf("%.0f%% Complete", percent);
    return m_caption.isEmpty() ? text : m_caption + ' ' + text;
}

void CProgressPainter::Paint(QPainter& p, const QRect& rect, bool cancelled) const
{
    // Saving and restoring returns the caller's pen, brush, clip and hints. The clip keeps every
    // bevel line inside rect, including the shadow columns drawn just right of the filled part.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(rect);
    p.fillRect(rect, m_face);
    const int l = rect.left(), t = rect.top();
    const int r = l + rect.width(), b = t + rect.height();   // exclusive, as the bevel counts
    if (m_style & kVertical) {
        const int h = Filled(rect.height());
        if (h > 0) {
            p.fillRect(QRect(l, b - h, rect.width(), h), m_light3);
            VerticalBevel(p, l, b - h, r, b);
        }
    } else {
        const int w = Filled(rect.width());
        if (w > 0) {
            p.fillRect(QRect(l, t, w, rect.height()), m_light3);
            // On a full bar l + w equals r, so the shadow columns at R and R + 1 fall outside rect
            // and the clip drops them.
            HorizontalBevel(p, l, t, l + w, b);
        }
        const QString text = Text(cancelled);
        if (!text.isEmpty()) {
            p.setPen(m_textColour);
            p.setBackgroundMode(Qt::TransparentMode);
            p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }
    p.restore();
}

// Order matters, because later runs cover earlier ones where they meet. The midShadow and
// buttonShadow columns at R and R + 1 lie just right of the filled part, on the face, covering
// rows T to B - 1.
void CProgressPainter::HorizontalBevel(QPainter& p, int L, int T, int R, int B) const
{
    Lines(p, m_light1Pen, {{L + 2, B - 4}, {R - 2, B - 4}});
    Lines(p, m_light1Pen, {{L + 2, T + 2}, {R - 2, T + 2}});
    Pixel(p, m_light1, L + 1, B - 3);
    Pixel(p, m_light1, L + 1, T + 1);
    Lines(p, m_light2Pen, {{L + 2, B - 5}, {R - 3, B - 5}, {R - 3, T + 3}, {L + 1, T + 3}});
    Pixel(p, m_light2, L + 1, B - 4);
    Pixel(p, m_light2, L + 1, T + 2);
    Lines(p, m_barPen, {{L, B - 1}, {L, T}, {L + 2, T}});
    Pixel(p, m_barColour, L + 1, B - 2);
    Lines(p, m_barPen, {{L + 2, B - 3}, {R - 2, B - 3}});
    Lines(p, m_barPen, {{L + 2, T + 1}, {R - 1, T + 1}});
    Lines(p, m_dark1Pen, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
    Lines(p, m_dark1Pen, {{L + 2, T}, {R, T}});
    Pixel(p, m_dark1, L + 1, B - 1);
    Lines(p, m_dark2Pen, {{L + 2, B - 1}, {R - 1, B - 1}, {R - 1, T}});
    Lines(p, m_midShadowPen, {{R, T}, {R, B}});
    Lines(p, m_buttonShadowPen, {{R + 1, T}, {R + 1, B}});
}

void CProgressPainter::VerticalBevel(QPainter& p, int L, int T, int R, int B) const
{
    // Below four pixels of height the bevel has no room, so a fill of 3 pixels gets a bar-coloured
    // rectangle outlined in the first dark shade; the outline of width R - L - 1 spans columns L
    // to R - 1.
    if (B - T < 4) {
        p.setPen(m_dark1Pen);
        p.setBrush(m_barColour);
        p.drawRect(QRect(L, T, R - L - 1, B - T - 1));   // the outline stays inside (L, T, R, B)
        p.setBrush(Qt::NoBrush);
        return;
    }
    // The bar colour runs down both outer edges and across the top, and the two light shades run
    // in columns inward from each side. The dark runs, drawn last, take the bottom rows and the
    // right-hand columns.
    Lines(p, m_barPen, {{L, T + 1}, {L, T}, {R, T}});
    Lines(p, m_barPen, {{L + 1, B - 2}, {L + 1, T + 1}});
    Lines(p, m_barPen, {{R - 3, B - 3}, {R - 3, T + 1}});
    Pixel(p, m_barColour, R - 2, T + 1);
    Lines(p, m_light1Pen, {{L + 2, B - 3}, {L + 2, T + 1}});
    Lines(p, m_light1Pen, {{R - 4, B - 3}, {R - 4, T + 1}});
    Pixel(p, m_light1, L + 1, T + 1);
    Pixel(p, m_light1, R - 3, T + 1);
    Lines(p, m_light2Pen, {{L + 3, B - 3}, {L + 3, T + 1}});
    Lines(p, m_light2Pen, {{R - 5, B - 3}, {R - 5, T + 1}});
    Pixel(p, m_light2, L + 2, T + 1);
    Pixel(p, m_light2, R - 4, T + 1);
    Lines(p, m_dark1Pen, {{L, B - 1}, {L, T + 1}});
    Lines(p, m_dark1Pen, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
    Pixel(p, m_dark1, R - 1, T + 1);
    Lines(p, m_dark2Pen, {{L + 1, B - 1}, {R - 1, B - 1}, {R - 1, T + 1}});
}
