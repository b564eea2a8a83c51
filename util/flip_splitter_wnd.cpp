#include "util/flip_splitter_wnd.h"

CFlipSplitterWnd::CFlipSplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {}

void CFlipSplitterWnd::Arrange(bool stacked, int firstSize)
{
    setOrientation(stacked ? Qt::Vertical : Qt::Horizontal);
    const int total = stacked ? height() : width();
    if (count() != 2)
        return;
    // The panes share what the handle between them leaves.
    const int panes = total - handleWidth();
    if (firstSize > 0 && firstSize < panes)
        setSizes({firstSize, panes - firstSize});
    else
        setSizes({total / 2, total - total / 2});
}
