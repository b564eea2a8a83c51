#include <QMenu>
#include <algorithm>

#include "framework/shell_hooks.h"
#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "util/list_helpers.h"
#include "marketdata/column_provider.h"
#include "sheets/field_catalogue.h"
#include "sheets/grid/grid_column_plugin.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheet_view_extras.h"

namespace {
CGridColumn* PluginColumnAt(CGridCtrl& grid, int c)
{
    CGridColumn* col = grid.IsDataColumn(c) ? grid.GetColumnRecord(c) : nullptr;
    return col && col->m_kind == kColPlugin && col->m_plugin && col->m_pluginColumn ? col : nullptr;
}
} // namespace

bool LookupProviderFieldCommand(int id, FieldLookup& out)
{
    const CProviderColumn* column = FindProviderColumnByCommand(id);
    if (!column)
        return false;
    out = FieldLookup();
    out.key = column->m_key;
    // The heading is the column's short title ("P/L"); the key names the formula, not the column.
    out.title = column->m_shortTitle.empty() ? column->m_longTitle : column->m_shortTitle;
    out.expression = column->m_key;
    out.numberFormat = 7;
    out.align = column->m_resultKind == 1 ? 0 : 1;
    out.field = -1;
    return true;
}

void AppendHeaderPluginMenus(CSgView& view, QMenu* menu, int& nextId)
{
    const bool hot = view.Document() && view.Document()->IsHotList();
    BuildProviderCatalogMenu(menu, nextId, hot ? 4u : 1u);
    BuildPluginColumnMenu(menu->addMenu(QStringLiteral("Plugins")));
}

int InsertColumnPlugin(CSgView& view, int commandId)
{
    CGridCtrl* grid = view.Grid();
    const QString path = PluginColumnPathForCommand(commandId);
    if (!grid || path.isEmpty())
        return -1;   // the plug-in went from the registry since the menu was built
    const int context = view.ContextColumn();
    const bool inside = grid->IsDataColumn(context);
    const int c = grid->InsertPluginColumn(inside ? context : -1, path, std::string());
    if (c < 0)
        return -1;
    grid->AutoSizeColumn(c);
    view.Document()->SetModifiedFlag();
    view.Document()->UpdateAllViews(nullptr, kHintLinkGroups, nullptr);   // the frame's caption
    grid->viewport()->update();
    return c;
}

bool SheetPluginCommand(CSgView& view, int id, CCmdUI* ui)
{
    CGridCtrl* grid = view.Grid();
    if (!grid || !view.Document())
        return false;
    if (id >= kFirstPluginColumnCommand && id <= kLastPluginColumnCommand) {
        const int context = view.ContextColumn();
        if (ui)
            ui->Enable(context < 0 || grid->IsDataColumn(context));
        else
            InsertColumnPlugin(view, id);
        return true;
    }
    if (id != CSgView::ID_COLUMN_PROPERTIES)
        return false;
    // A plug-in column's properties are the plug-in's own; other columns use the property sheet.
    const int c = view.ContextColumn();
    CGridColumn* col = PluginColumnAt(*grid, c);
    if (!col)
        return false;
    if (ui) {
        ui->Enable(col->m_plugin->QSPColumnProperties != nullptr);
        return true;
    }
    if (!col->m_plugin->QSPColumnProperties || !col->m_plugin->QSPColumnProperties(col->m_pluginColumn, &view))
        return true;
    grid->SetItemText(0, c, col->m_plugin->GetColumnHeading(col->m_pluginColumn));
    for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r)
        if (CGridCell* cell = grid->GetCell(r, c); cell && cell->m_pluginCell)
            grid->SubmitRequest(cell, CGridModel::kReqRecreatePluginCell);
    view.Document()->SetModifiedFlag();
    grid->viewport()->update();
    return true;
}

std::vector<std::pair<QString, QString>> CollectPluginHelp(const std::vector<const CGridModel*>& grids)
{
    std::vector<std::pair<QString, QString>> entries;
    for (const CGridModel* grid : grids) {
        if (!grid)
            continue;
        for (int c = 0; c < grid->GetColumnCount(); ++c) {
            const std::string url = grid->GetColumnHelpUrl(c);
            if (!url.empty() && kFirstPluginHelpCommand + int(entries.size()) <= kLastPluginHelpCommand)
                entries.emplace_back(QString::fromStdString(grid->GetItemText(0, c)), QString::fromStdString(url));
        }
    }
    return entries;
}

void ShowSheetPluginHelpMenu(QWidget* parent, const std::vector<std::pair<QString, QString>>& entries, int x, int y)
{
    if (entries.empty())
        return;
    QMenu menu(parent);
    for (size_t i = 0; i < entries.size(); ++i)
        menu.addAction(entries[i].first)->setData(kFirstPluginHelpCommand + int(i));
    SetColorMenuActive(true);
    QAction* chosen = menu.exec(QPoint(x, y));
    SetColorMenuActive(false);
    if (chosen) {
        const size_t index = size_t(chosen->data().toInt() - kFirstPluginHelpCommand);
        if (index < entries.size())
            ShellOpenWebLink(entries[index].second);
    }
}

int CSgDoc::HasPluginHelp()
{
    for (const auto& grid : Grids())
        if (grid)
            for (int c = 0; c < grid->GetColumnCount(); ++c)
                if (!grid->GetColumnHelpUrl(c).empty())
                    return 1;
    return 0;
}

void CSgDoc::ShowPluginHelpMenu(CBaseFrame* frame, int x, int y)
{
    std::vector<const CGridModel*> grids;
    for (const auto& grid : Grids())
        grids.push_back(grid.data());
    ShowSheetPluginHelpMenu(frame, CollectPluginHelp(grids), x, y);
}
