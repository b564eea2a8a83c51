#include "app/logo_menu.h"

#include <QPainter>
#include <QPaintEvent>

#include "util/brand.h"

CLogoMenu::CLogoMenu(const QString& title, QWidget* parent) : QMenu(title, parent)
{
    // The items start right of the strip.
    setContentsMargins(kStripWidth, 0, 0, 0);
    m_logoFont = QFont(QStringLiteral("Arial"));
    m_logoFont.setPixelSize(15);
    m_logoFont.setBold(true);
    m_logoFont.setItalic(true);
}

void CLogoMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    const QRect strip(0, 0, kStripWidth, height());
    painter.setClipRect(strip);
    // Bands from the bottom up; the last band takes what the division leaves over.
    const int h = strip.height();
    for (int i = 0; i < kBands; ++i) {
        const int bottom = h - (h * i) / kBands;
        const int top = i == kBands - 1 ? 0 : h - (h * (i + 1)) / kBands;
        painter.fillRect(QRect(0, top, kStripWidth, bottom - top), BandColor(i));
    }
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(strip.topLeft(), strip.topRight());
    painter.drawLine(strip.topLeft(), strip.bottomLeft());
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(strip.bottomLeft(), strip.bottomRight());
    painter.drawLine(strip.topRight(), strip.bottomRight());
    // The name written upwards, 5 pixels from the left and 10 above the bottom.
    painter.setPen(Qt::white);
    painter.setFont(m_logoFont);
    painter.translate(5 + QFontMetrics(m_logoFont).ascent(), h - 10);
    painter.rotate(-90);
    painter.drawText(0, 0, GetBrandAppName());
}
