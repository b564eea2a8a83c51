#pragma once
// CCellTextTip: a borderless tip laid exactly over a grid cell that is too narrow for its text,
// showing the whole text. The tip never takes the mouse or the keyboard (input passes through
// to the grid under it), so the grid hides it when the mouse leaves the cell, on a key, a click
// or a scroll, and a double-click still edits the cell.

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class CCellTextTip : public QWidget {
    Q_OBJECT
public:
    explicit CCellTextTip(QWidget* grid);

    // cellRect and hoverRect in the grid's viewport coordinates; hoverRect empty: the cell.
    // Unless always is set the tip shows only when the text (with a blank either side) does not
    // fit between the cell's margins. Returns whether the tip is shown.
    bool Show(bool always, const QRect& cellRect, const QString& text, int xOffset,
              const QRect& hoverRect = QRect(), const QFont* font = nullptr);
    void Hide();
    // Hides the tip when the point (viewport coordinates) has left the hover rectangle.
    void MouseMovedTo(const QPoint& viewportPoint);

    QString Text() const { return m_text; }
    QRect HoverRect() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static QPalette QToolTipPalette();

    QPointer<QWidget> m_grid;   // the viewport the rectangles are in
    QRect m_hover;
    QString m_text;
};
