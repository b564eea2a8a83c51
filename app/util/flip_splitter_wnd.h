#pragma once
// CFlipSplitterWnd: two panes side by side or stacked; Arrange flips between the two while
// keeping both views, giving each half of the space.

#include <QSplitter>

class CFlipSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    explicit CFlipSplitterWnd(QWidget* parent = nullptr);
    void Arrange(bool stacked);
    bool IsStacked() const { return orientation() == Qt::Vertical; }
};
