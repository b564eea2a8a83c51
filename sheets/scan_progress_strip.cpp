/*
 * A strip widget that uses a CProgressPainter for its bar and draws a Cancel push button beside it
 * while a scan runs. Once a scan has ended with symbols that did not pass, it shows a
 * link-coloured line on the tooltip background instead. ShowProgress, SetProgress and EndProgress
 * drive the state, and UpdateVisibility hides the strip whenever neither the bar nor the mark is
 * due. Clicks become cancelClicked or notPassedClicked, depending on which area holds them.
 */
#include "sheets/scan_progress_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

CScanProgressStrip::CScanProgressStrip(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The text runs over both the light bar and the button face: the window's text colour reads
    // on both, the highlight-text colour (white) on neither.
    m_painter.m_textColour = palette().color(QPalette::WindowText);
    // The strip stays hidden until ShowProgress, or an EndProgress with a count above zero, shows
    // it.
    hide();
}

// The height is fixed at one text line plus 8 pixels; the width is only a hint, since the strip
// expands horizontally.
QSize CScanProgressStrip::sizeHint() const { return {200, fontMetrics().height() + 8}; }

void CScanProgressStrip::ShowProgress(int range)
{
    m_painter.m_min = 0;
    // A range of 0 leaves the bar empty, because the painter fills nothing for an empty range.
    m_painter.m_max = range;
    m_painter.m_pos = 0;
    m_painter.m_caption.clear();
    m_running = true;
    m_cancelled = false;
    m_notPassed = 0;
    UpdateVisibility();
}

void CScanProgressStrip::SetProgress(int position, const QString& caption)
{
    // Repaints only when the position or the caption differs, so reporting the same state again
    // costs no redraw.
    if (m_painter.m_pos == position && m_painter.m_caption == caption)
        return;
    m_painter.m_pos = position;
    m_painter.m_caption = caption;
    update();
}

void CScanProgressStrip::EndProgress(int notPassedCount)
{
    m_running = false;
    m_notPassed = notPassedCount;
    UpdateVisibility();
}

void CScanProgressStrip::ClearNotPassedMark()
{
    m_notPassed = 0;
    UpdateVisibility();
}

void CScanProgressStrip::UpdateVisibility()
{
    // update() follows setVisible so that a strip which stays visible still repaints its new
    // state.
    setVisible(m_running || m_notPassed > 0);
    update();
}

QString CScanProgressStrip::MarkText() const
{
    return m_notPassed == 1 ? QStringLiteral("1 symbol did not pass the scan (click to import it)")
                            : QStringLiteral("%1 symbols did not pass the scan (click to import them)").arg(m_notPassed);
}

QRect CScanProgressStrip::CancelArea() const
{
    if (!m_running)
        return {};
    // The room the grid has always kept beside its bar.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("XXCancelXX"));
    // The area is right-aligned: on a strip 200 wide with a text width of 60 it covers x 140 to
    // 199, right() being 199.
    return QRect(rect().right() - width + 1, 0, width, height());
}

// The whole strip, but only once the scan is over; while running it is empty, so the bar takes no
// mark clicks.
QRect CScanProgressStrip::MarkArea() const { return !m_running && m_notPassed > 0 ? rect() : QRect(); }

void CScanProgressStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_running) {
        const QRect cancel = CancelArea();
        // The bar gets the width the Cancel area leaves, and once the flag is set the painter
        // shows "Cancelled" in place of its text.
        m_painter.Paint(p, rect().adjusted(0, 0, -cancel.width(), 0), m_cancelled);
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = cancel;
        button.text = QStringLiteral("Cancel");
        if (m_cancelled)
            button.state &= ~QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_PushButton, &button, &p, this);
        return;
    }
    if (m_notPassed > 0) {
        p.fillRect(rect(), palette().toolTipBase());
        p.setPen(palette().color(QPalette::Link));
        p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, MarkText());
    }
}

void CScanProgressStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // Only ShowProgress clears m_cancelled, so cancelClicked fires at most once per scan, and the
    // button draws disabled after that.
    if (CancelArea().contains(at) && !m_cancelled) {
        m_cancelled = true;
        update();
        emit cancelClicked();
    } else if (MarkArea().contains(at)) {
        emit notPassedClicked();
    }
}
