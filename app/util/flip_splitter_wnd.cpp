/*
 * Switches the splitter between side-by-side and stacked panes, then splits the space evenly
 * between both.
 */
#include "app/util/flip_splitter_wnd.h"

CFlipSplitterWnd::CFlipSplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {}

void CFlipSplitterWnd::Arrange(bool stacked)
{
    setOrientation(stacked ? Qt::Vertical : Qt::Horizontal);
    const int total = stacked ? height() : width();
    // An odd total gives the spare pixel to the second pane: 301 becomes 150 and 151.
    if (count() == 2)
        setSizes({total / 2, total - total / 2});
}
