#pragma once
// CFlipSplitterWnd: two panes side by side or stacked; Arrange flips between the two while
// keeping both views, giving each half of the space.

#include <QSplitter>

class CFlipSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    explicit CFlipSplitterWnd(QWidget* parent = nullptr);
    // firstSize > 0 gives the first pane that many pixels, else both get half.
    void Arrange(bool stacked, int firstSize = 0);
    // The first pane's size along the splitter (its width side by side, its height stacked).
    int FirstPaneSize() const { return count() > 0 ? sizes().value(0) : 0; }
    bool IsStacked() const { return orientation() == Qt::Vertical; }
};
