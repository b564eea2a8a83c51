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
