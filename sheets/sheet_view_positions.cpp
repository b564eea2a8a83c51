// The sheet view's side of the Position and Targets windows: which sheet owns the Position
// window, which row both show, and the row's refresh after an edit.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "framework/main_frame_interface.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/position_dlg.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/targets_dlg.h"

void CSgView::UpdatePositionRow(CGridRow& row)
{
    if (!m_doc || !m_grid)
        return;
    m_doc->SetModifiedFlag();
    NotifyRowSubscriptions(row);
    m_grid->viewport()->update();
}

void CSgView::OnActivateView(bool activate)
{
    SetPositionWindowOwner(this, activate);
    if (activate && m_grid)
        ShowRowPosition(m_grid->GetFocusCell().row);
}

void CSgView::ShowRowPosition(int row)
{
    // A heading or an empty row shows "(No Symbol)" and cannot be edited; a total row has no
    // position at all.
    if (!m_grid || !m_grid->IsOrdinaryRow(row))
        return;
    CGridRow* record = m_grid->GetRowRecord(row);
    const std::string symbol = m_grid->GetBoundSymbol(row);
    UpdatePositionWindow(this, symbol, record);
    if (m_targets)
        m_targets->ShowTargets(symbol, record);
}

void CSgView::WatchActivation()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(Frame());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area)
        return;
    connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* active) {
        // None active: the program itself lost the focus (to the Position window, say); the
        // owner stays until another window of the program becomes the active one.
        if (active)
            OnActivateView(active == sub);
    });
    if (area->activeSubWindow() == sub)
        OnActivateView(true);
}

void CSgView::ShowPositions()
{
    // The main frame keeps the window; a sheet outside it opens the window itself.
    if (auto* frame = MainFrameOf(this))
        frame->GetPositionsWindow();
    else
        OpenPositionWindow(window());
}

void CSgView::ShowTargets()
{
    m_targets = new CTargetsDlg(this);
    const int row = m_grid->GetFocusCell().row;
    const bool symbolRow = m_grid->IsSymbolRow(row);
    m_targets->ShowTargets(m_grid->GetBoundSymbol(row), symbolRow ? m_grid->GetRowRecord(row) : nullptr);
}
