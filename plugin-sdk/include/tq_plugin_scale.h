#pragma once
// The row rule of a study pane, one for the host's studies and the chart-study plug-ins, so that
// what a plug-in draws sits on the host's price scale: a margin of 4 pixels at the top and at the
// bottom of the pane, rows counted from the top margin and truncated toward zero.

namespace tqsdk {

inline constexpr int kPaneMargin = 4;

// The pixel row of a value in a pane from top to bottom whose top and bottom values are tTop and
// tBottom. All three values are on the pane's scale already (log10 on a log pane). A scale without
// height (a series flat over the bars shown) puts every value on the top margin's row, inside the
// pane however short it is. Far-off values stay representable.
inline int PaneRow(double tTop, double tBottom, double tValue, int top, int bottom)
{
    if (tTop == tBottom) {
        const int row = top + kPaneMargin;
        return row <= bottom ? row : bottom < top ? top : bottom;
    }
    double rows = (tTop - tValue) * double(bottom - top - 2 * kPaneMargin) / (tTop - tBottom);
    if (!(rows == rows))
        rows = 0.0;
    rows = rows < -1.0e8 ? -1.0e8 : rows > 1.0e8 ? 1.0e8 : rows;
    // A hair of tolerance before truncating: the row of a value read back from a row is that row
    // again, not one above through a rounding error.
    return top + kPaneMargin + int(rows + (rows >= 0 ? 1e-7 : -1e-7));
}

} // namespace tqsdk
