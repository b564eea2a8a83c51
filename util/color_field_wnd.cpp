#include "util/color_field_wnd.h"

#include "util/color_math.h"
#include "util/draw_helpers.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kBarWidth = 16;
constexpr int kGap = 6;
constexpr int kStripHeight = 20;
} // namespace

CColorFieldWnd::CColorFieldWnd(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
    setMinimumSize(120, 100);
}

QRect CColorFieldWnd::FieldRect() const
{
    return QRect(0, 0, qMax(1, width() - kBarWidth - kGap), qMax(1, height() - kStripHeight - kGap));
}

QRect CColorFieldWnd::BarRect() const
{
    const QRect field = FieldRect();
    return QRect(field.right() + 1 + kGap, 0, kBarWidth, field.height());
}

QRect CColorFieldWnd::StripRect() const
{
    return QRect(0, FieldRect().bottom() + 1 + kGap, width(), kStripHeight);
}

void CColorFieldWnd::SetHls(double hue, double lightness, double saturation)
{
    m_hue = qBound(0.0, hue, 1.0);
    m_lightness = qBound(0.0, lightness, 1.0);
    m_saturation = qBound(0.0, saturation, 1.0);
    m_color.reset();
    m_rebuild = true;
    update();
}

void CColorFieldWnd::SetColor(uint32_t colorRef)
{
    const Hls hls = RgbToHls(colorRef);
    SetHls(double(hls.hue) / kHlsMax, double(hls.lightness) / kHlsMax, double(hls.saturation) / kHlsMax);
    m_color = colorRef;
}

uint32_t CColorFieldWnd::CurrentColor() const
{
    return m_color ? *m_color : HlsToRgbF(m_hue, m_lightness, m_saturation);
}

void CColorFieldWnd::resizeEvent(QResizeEvent* event)
{
    m_rebuild = true;
    QWidget::resizeEvent(event);
}

void CColorFieldWnd::paintEvent(QPaintEvent*)
{
    const QRect field = FieldRect(), bar = BarRect();
    if (m_rebuild || m_field.size() != field.size()) {
        m_field = QImage(field.size(), QImage::Format_RGB32);
        for (int y = 0; y < field.height(); ++y)
            for (int x = 0; x < field.width(); ++x)
                m_field.setPixelColor(x, y, ColorFromRef(HlsToRgbF(double(y) / field.height(), 0.5,
                                                                   double(x) / field.width())));
        m_rebuild = false;
    }
    m_bar = QImage(bar.size(), QImage::Format_RGB32);
    for (int y = 0; y < bar.height(); ++y) {
        const QColor c = ColorFromRef(HlsToRgbF(m_hue, double(y) / bar.height(), m_saturation));
        for (int x = 0; x < bar.width(); ++x)
            m_bar.setPixelColor(x, y, c);
    }
    QPainter p(this);
    p.drawImage(field.topLeft(), m_field);
    p.drawImage(bar.topLeft(), m_bar);
    p.fillRect(StripRect(), ColorFromRef(CurrentColor()));
    // Markers: a small cross at the field's point, a line at the bar's level.
    const QPoint at(field.left() + int(m_saturation * field.width()), field.top() + int(m_hue * field.height()));
    p.setPen(Qt::black);
    p.drawLine(at.x() - 4, at.y(), at.x() + 4, at.y());
    p.drawLine(at.x(), at.y() - 4, at.x(), at.y() + 4);
    const int level = bar.top() + int(m_lightness * bar.height());
    p.drawLine(bar.left() - 3, level, bar.right() + 3, level);
}

void CColorFieldWnd::Track(const QPoint& pos, Qt::KeyboardModifiers modifiers, bool press)
{
    const QRect field = FieldRect(), bar = BarRect();
    if (press) {
        m_trackingBar = bar.contains(pos);
        m_tracking = m_trackingBar || field.contains(pos);
    }
    if (!m_tracking)
        return;
    m_color.reset();
    if (m_trackingBar) {
        m_lightness = qBound(0.0, double(pos.y() - bar.top()) / bar.height(), 1.0);
    } else {
        if (!(modifiers & Qt::ControlModifier))
            m_saturation = qBound(0.0, double(pos.x() - field.left()) / field.width(), 1.0);
        if (!(modifiers & Qt::ShiftModifier))
            m_hue = qBound(0.0, double(pos.y() - field.top()) / field.height(), 1.0);
    }
    Changed();
}

void CColorFieldWnd::Changed()
{
    update();
    if (m_changed)
        m_changed(CurrentColor());
}

void CColorFieldWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Track(event->position().toPoint(), event->modifiers(), true);
}

void CColorFieldWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking && (event->buttons() & Qt::LeftButton))
        Track(event->position().toPoint(), event->modifiers(), false);
}

void CColorFieldWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_tracking = false;
}
