#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "sheets/progress_painter.h"

namespace {

QImage PaintBar(const CProgressPainter& bar, QSize size, bool cancelled = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter p(&image);
    bar.Paint(p, QRect(QPoint(0, 0), size), cancelled);
    return image;
}

} // namespace

TEST(ProgressPainter, ChannelsMoveOnlyWhereTheyHaveRoom)
{
    struct Case { QRgb in; bool lighten; QRgb out; };
    const Case cases[] = {
        {qRgb(230, 10, 204), true, qRgb(230, 61, 255)},
        {qRgb(255, 255, 255), true, qRgb(255, 255, 255)},
        {qRgb(50, 51, 200), false, qRgb(50, 0, 149)},
    };
    for (const Case& c : cases) {
        const QRgb out = c.lighten ? CProgressPainter::Lighten(c.in, 51) : CProgressPainter::Darken(c.in, 51);
        EXPECT_EQ(out, c.out) << std::hex << c.in;
    }
}

TEST(ProgressPainter, TextByStateAndCaption)
{
    CProgressPainter bar;
    EXPECT_EQ(bar.Text(false), "0% Complete");
    bar.m_pos = 50;
    bar.m_caption = "Loading";
    EXPECT_EQ(bar.Text(false), "Loading 50% Complete");
    EXPECT_EQ(bar.Text(true), "Cancelled");
    bar.m_showText = 0;
    EXPECT_EQ(bar.Text(false), "");
    bar.m_max = 0;                 // no range: no division by zero
    bar.m_showText = 1;
    EXPECT_EQ(bar.Text(false), "Loading 0% Complete");
}

TEST(ProgressPainter, FillsTheDoneShareFromTheLeftOrBottom)
{
    CProgressPainter bar;
    bar.m_showText = 0;
    const QSize size(200, 20);
    QImage empty = PaintBar(bar, size);
    EXPECT_EQ(empty.pixel(10, 10), bar.m_face.rgb());
    EXPECT_EQ(empty.pixel(199, 19), bar.m_face.rgb());

    bar.m_pos = 50;
    QImage half = PaintBar(bar, size);
    EXPECT_EQ(half.pixel(10, 10), bar.m_light3.rgb());
    EXPECT_EQ(half.pixel(0, 10), bar.m_barColour.rgb());      // the bevel's left edge
    EXPECT_EQ(half.pixel(100, 10), bar.m_midShadow.rgb());    // the end of the filled part
    EXPECT_EQ(half.pixel(150, 10), bar.m_face.rgb());

    bar.m_pos = 500;                                           // past the range: stays inside
    QImage over = PaintBar(bar, size);
    EXPECT_EQ(over.pixel(10, 10), bar.m_light3.rgb());

    bar.m_pos = 25;
    bar.m_style = CProgressPainter::kVertical;
    QImage vertical = PaintBar(bar, QSize(20, 200));
    EXPECT_EQ(vertical.pixel(10, 190), bar.m_light3.rgb());
    EXPECT_EQ(vertical.pixel(10, 100), bar.m_face.rgb());
    bar.m_pos = 1;                                             // below four pixels: a plain box
    QImage thin = PaintBar(bar, QSize(20, 200));
    EXPECT_EQ(thin.pixel(0, 199), bar.m_dark1.rgb());
}

namespace {

// The bar as drawn by hand from its design, pixel by pixel: lines run from their first point up
// to, not including, their last; a joined line's corners belong to the segment they start.
class DrawnByHand {
public:
    DrawnByHand(const CProgressPainter& bar, QSize size) : m_bar(bar), m_image(size, QImage::Format_RGB32)
    {
        m_image.fill(bar.m_face);
    }
    void Fill(const QRect& r, const QColor& c)
    {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                Pixel(x, y, c);
    }
    void Pixel(int x, int y, const QColor& c)
    {
        if (m_image.rect().contains(x, y))
            m_image.setPixel(x, y, c.rgb());
    }
    void Line(const QColor& c, std::initializer_list<QPoint> points)
    {
        const QPoint* from = points.begin();
        for (const QPoint* to = from + 1; to != points.end(); from = to++) {
            const QPoint step((to->x() > from->x()) - (to->x() < from->x()), (to->y() > from->y()) - (to->y() < from->y()));
            for (QPoint p = *from; p != *to; p += step)
                Pixel(p.x(), p.y(), c);
        }
    }
    void Horizontal(int L, int T, int R, int B)
    {
        const CProgressPainter& b = m_bar;
        Line(b.m_light1, {{L + 2, B - 4}, {R - 2, B - 4}});
        Line(b.m_light1, {{L + 2, T + 2}, {R - 2, T + 2}});
        Pixel(L + 1, B - 3, b.m_light1);
        Pixel(L + 1, T + 1, b.m_light1);
        Line(b.m_light2, {{L + 2, B - 5}, {R - 3, B - 5}, {R - 3, T + 3}, {L + 1, T + 3}});
        Pixel(L + 1, B - 4, b.m_light2);
        Pixel(L + 1, T + 2, b.m_light2);
        Line(b.m_barColour, {{L, B - 1}, {L, T}, {L + 2, T}});
        Pixel(L + 1, B - 2, b.m_barColour);
        Line(b.m_barColour, {{L + 2, B - 3}, {R - 2, B - 3}});
        Line(b.m_barColour, {{L + 2, T + 1}, {R - 1, T + 1}});
        Line(b.m_dark1, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
        Line(b.m_dark1, {{L + 2, T}, {R, T}});
        Pixel(L + 1, B - 1, b.m_dark1);
        Line(b.m_dark2, {{L + 2, B - 1}, {R - 1, B - 1}, {R - 1, T}});
        Line(b.m_midShadow, {{R, T}, {R, B}});
        Line(b.m_buttonShadow, {{R + 1, T}, {R + 1, B}});
    }
    void Vertical(int L, int T, int R, int B)
    {
        const CProgressPainter& b = m_bar;
        if (B - T < 4) {
            Fill(QRect(QPoint(L, T), QPoint(R - 1, B - 1)), b.m_dark1);
            Fill(QRect(QPoint(L + 1, T + 1), QPoint(R - 2, B - 2)), b.m_barColour);
            return;
        }
        Line(b.m_barColour, {{L, T + 1}, {L, T}, {R, T}});
        Line(b.m_barColour, {{L + 1, B - 2}, {L + 1, T + 1}});
        Line(b.m_barColour, {{R - 3, B - 3}, {R - 3, T + 1}});
        Pixel(R - 2, T + 1, b.m_barColour);
        Line(b.m_light1, {{L + 2, B - 3}, {L + 2, T + 1}});
        Line(b.m_light1, {{R - 4, B - 3}, {R - 4, T + 1}});
        Pixel(L + 1, T + 1, b.m_light1);
        Pixel(R - 3, T + 1, b.m_light1);
        Line(b.m_light2, {{L + 3, B - 3}, {L + 3, T + 1}});
        Line(b.m_light2, {{R - 5, B - 3}, {R - 5, T + 1}});
        Pixel(L + 2, T + 1, b.m_light2);
        Pixel(R - 4, T + 1, b.m_light2);
        Line(b.m_dark1, {{L, B - 1}, {L, T + 1}});
        Line(b.m_dark1, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
        Pixel(R - 1, T + 1, b.m_dark1);
        Line(b.m_dark2, {{L + 1, B - 1}, {R - 1, B - 1}, {R - 1, T + 1}});
    }
    const QImage& Image() const { return m_image; }

private:
    const CProgressPainter& m_bar;
    QImage m_image;
};

} // namespace

// The bevel to the pixel, against the drawing made by hand from its design: each line ends one
// pixel before its last point, no sooner (they came one pixel short, leaving gaps at the corners).
TEST(ProgressPainter, BevelToThePixel)
{
    struct Case { const char* name; bool vertical; QSize size; int pos; };
    const Case cases[] = {
        {"horizontal, half", false, {200, 20}, 50},
        {"horizontal, full", false, {120, 16}, 100},
        {"vertical, quarter", true, {20, 200}, 25},
        {"vertical, full", true, {14, 60}, 100},
        {"vertical, below four pixels", true, {20, 200}, 1},
    };
    for (const Case& c : cases) {
        CProgressPainter bar;
        bar.m_showText = 0;
        bar.m_pos = c.pos;
        bar.m_style = c.vertical ? static_cast<unsigned>(CProgressPainter::kVertical) : 0u;
        const QImage drawn = PaintBar(bar, c.size);
        DrawnByHand hand(bar, c.size);
        const int w = c.size.width(), h = c.size.height();
        if (c.vertical) {
            const int filled = c.pos * h / 100;
            hand.Fill(QRect(0, h - filled, w, filled), bar.m_light3);
            hand.Vertical(0, h - filled, w, h);
        } else {
            const int filled = c.pos * w / 100;
            hand.Fill(QRect(0, 0, filled, h), bar.m_light3);
            hand.Horizontal(0, 0, filled, h);
        }
        int differ = 0;
        std::string first;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (drawn.pixel(x, y) != hand.Image().pixel(x, y) && differ++ < 4)
                    first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        EXPECT_EQ(differ, 0) << c.name << ":" << first;
    }
}
