#pragma once
// CColorFieldWnd: the hue/saturation field with a lightness bar beside it and a strip of the
// current colour below; the user picks by pressing or dragging in the field (Ctrl keeps the
// saturation, Shift the hue) or in the bar.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class CColorFieldWnd : public QWidget {
    Q_OBJECT
public:
    explicit CColorFieldWnd(QWidget* parent = nullptr);

    void SetHls(double hue, double lightness, double saturation);
    // Shows this colour at its hue, lightness and saturation; it stays the current colour, to the
    // bit, until the user picks in the field or the bar (the three figures round a colour).
    void SetColor(uint32_t colorRef);
    double Hue() const { return m_hue; }
    double Lightness() const { return m_lightness; }
    double Saturation() const { return m_saturation; }
    uint32_t CurrentColor() const;
    void SetChangeCallback(std::function<void(uint32_t colorRef)> callback) { m_changed = std::move(callback); }

    // Geometry: the field, the bar beside it, the strip below both.
    QRect FieldRect() const;
    QRect BarRect() const;
    QRect StripRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Track(const QPoint& pos, Qt::KeyboardModifiers modifiers, bool press);
    void Changed();

    QImage m_field;
    QImage m_bar;
    bool m_rebuild = true;
    bool m_tracking = false;
    bool m_trackingBar = false;
    double m_hue = 0.0;
    double m_lightness = 0.5;
    double m_saturation = 1.0;
    std::optional<uint32_t> m_color;   // the colour set, while the marks stand where it put them
    std::function<void(uint32_t)> m_changed;
};
