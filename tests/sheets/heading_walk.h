#pragma once
// A user's walk over a sheet, and what the windows linked to it are told at each step: Return on
// every row from the top, Space from the top row round the sheet, the auto-cycler's steps round
// it, and what Copy Symbols takes of the whole sheet. A heading row is passed by all of them.

#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "framework/frame_timers.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"

// told(): what the linked windows were told since it was last asked ("" for nothing).
inline std::vector<std::string> WalkTheSheet(CSgDoc& sheet, const std::function<std::string()>& told)
{
    CGridCtrl& g = *sheet.MainGrid();
    const int sym = g.FindSymbolColumn();
    std::vector<std::string> out;
    told();
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
        g.MoveFocusTo(r, sym);
        QTest::keyClick(&g, Qt::Key_Return);
        out.push_back("Return on " + g.GetRowSymbol(r) + ": " + told());
    }
    g.MoveFocusTo(g.GetFixedRowCount(), sym);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&g, Qt::Key_Space);
        out.push_back("Space: " + told());
    }
    CSgDoc* const cycled = CSgDoc::CycledSheet();
    CSgDoc::SetCycledSheet(&sheet);
    g.MoveFocusTo(g.GetFixedRowCount(), sym);
    CFrameTimers timers(nullptr);
    for (int i = 0; i < 3; ++i) {
        timers.OnTimer2();
        out.push_back("cycle: " + told());
    }
    CSgDoc::SetCycledSheet(cycled);
    g.SelectRange({g.GetFixedRowCount(), g.FirstDataColumn(), g.GetRowCount() - 1, g.GetColumnCount() - 1});
    out.push_back("copied: " + g.SelectedRowSymbolsText());
    g.ClearSelection();
    return out;
}
