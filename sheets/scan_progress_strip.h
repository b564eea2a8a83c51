#pragma once
// The strip under a scanner's grid: while a scan runs it shows the bevelled progress bar with a
// Cancel area beside it; after a scan that left symbols without a result it shows a mark the
// user clicks to import them. Hidden otherwise.

#include <QString>
#include <QWidget>

#include "sheets/progress_painter.h"

class CScanProgressStrip : public QWidget {
    Q_OBJECT
public:
    explicit CScanProgressStrip(QWidget* parent = nullptr);

    // A scan starts: the bar at 0 of range, the cancel and not-passed marks cleared.
    void ShowProgress(int range);
    void SetProgress(int position, const QString& caption);
    // The scan ended: the bar goes; the not-passed mark stays when count > 0.
    void EndProgress(int notPassedCount);
    void ClearNotPassedMark();

    bool IsRunning() const { return m_running; }
    bool IsCancelled() const { return m_cancelled; }
    int NotPassedCount() const { return m_notPassed; }
    const CProgressPainter& Painter() const { return m_painter; }
    QString MarkText() const;

    // The two clickable areas, in the strip's coordinates (empty when not shown).
    QRect CancelArea() const;
    QRect MarkArea() const;

    QSize sizeHint() const override;

signals:
    void cancelClicked();
    void notPassedClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void UpdateVisibility();

    CProgressPainter m_painter;
    bool m_running = false;
    bool m_cancelled = false;
    int m_notPassed = 0;
};
