#include "sheets/grid/title_tip.h"

#include "util/text_record.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

CCellTextTip::CCellTextTip(QWidget* grid)
    : QWidget(grid, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
      m_grid(grid)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QToolTipPalette().color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QToolTipPalette().color(QPalette::ToolTipText));
    setPalette(pal);
}

QPalette CCellTextTip::QToolTipPalette() { return QApplication::palette("QTipLabel"); }

bool CCellTextTip::Show(bool always, const QRect& cellRect, const QString& text, int xOffset,
                        const QRect& hoverRect, const QFont* font)
{
    if (cellRect.isEmpty() || !m_grid)
        return false;
    m_hover = hoverRect.isEmpty() ? cellRect : hoverRect;
    if (isVisible())
        return true;
    // Only while the program is the one the user works in.
    if (!QApplication::focusWidget() && !QApplication::activeWindow())
        return false;
    m_text = QLatin1Char(' ') + text + QLatin1Char(' ');
    setFont(font ? *font : m_grid->font());
    const int width = QFontMetrics(this->font()).horizontalAdvance(m_text);
    // The cell's right edge is the first column after it, not its last pixel column: a text
    // ending exactly there fits.
    const WinRect cell = WinRect::fromQRect(cellRect);
    if (!always && cell.left + xOffset + width + xOffset <= cell.right - xOffset)
        return false;
    setGeometry(QRect(m_grid->mapToGlobal(QPoint(cellRect.left() + xOffset, cellRect.top())),
                      QSize(width, cellRect.height())));
    show();
    raise();
    return true;
}

void CCellTextTip::Hide()
{
    if (isVisible())
        hide();
}

void CCellTextTip::MouseMovedTo(const QPoint& viewportPoint)
{
    if (isVisible() && !m_hover.contains(viewportPoint))
        Hide();
}

void CCellTextTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
