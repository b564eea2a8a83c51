#pragma once
// CLogoMenu: the pop-up of the main frame's first menu-bar item, with a 30-pixel logo strip down
// its left edge: a blue-green gradient from the bottom up, framed like a raised panel, carrying the
// brand's application name written upwards.

#include <QFont>
#include <QMenu>

class CLogoMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kStripWidth = 30;
    static constexpr int kBands = 64;

    explicit CLogoMenu(const QString& title, QWidget* parent = nullptr);
    // The upright font of the name (the frame's vertical font).
    void SetLogoFont(const QFont& font) { m_logoFont = font; }
    // Colour of band i, 0 at the bottom.
    static QColor BandColor(int band) { return QColor(0, 128 - 2 * band, 128); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_logoFont;
};
