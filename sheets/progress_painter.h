#pragma once
// CProgressPainter: the bevelled progress bar the quote grid draws while it works through a long
// operation. Not a window: it paints into whatever painter and rectangle it is given. The system
// colours are taken once, at construction.

#include <QColor>
#include <QPen>
#include <QRect>
#include <QString>

class QPainter;

class CProgressPainter {
public:
    CProgressPainter();
    virtual ~CProgressPainter() = default;

    enum : unsigned { kVertical = 4 };

    void Paint(QPainter& painter, const QRect& rect, bool cancelled) const;
    // The line shown over a horizontal bar (empty: none).
    QString Text(bool cancelled) const;

    // Each channel moves by amount only where the result stays within 0..255.
    static QRgb Lighten(QRgb colour, int amount);
    static QRgb Darken(QRgb colour, int amount);

    int m_min = 0, m_max = 100, m_pos = 0;
    unsigned m_style = 0;
    int m_flag = 0;
    int m_showText = 1;
    QString m_caption;
    QColor m_textColour;
    QColor m_barColour;
    QColor m_light1, m_light2, m_light3, m_dark1, m_dark2;
    QColor m_face, m_darkShadow, m_midShadow, m_buttonShadow;

private:
    void DeriveColours();
    int Filled(int extent) const;
    void HorizontalBevel(QPainter& p, int l, int t, int r, int b) const;
    void VerticalBevel(QPainter& p, int l, int t, int r, int b) const;
    QPen m_barPen, m_light1Pen, m_light2Pen, m_dark1Pen, m_dark2Pen, m_darkShadowPen, m_midShadowPen,
        m_buttonShadowPen;
};
