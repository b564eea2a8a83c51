#include "sheets/sheet_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "framework/base_frame.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "formula/color_rules_mgr.h"
#include "formula/parser.h"
#include "framework/shell_hooks.h"
#include "framework/main_frame_interface.h"
#include "formula/ui/alert_link_dlg.h"
#include "formula/ui/formula_dlg.h"
#include "sheets/field_catalogue.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/position_dlg.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view_extras.h"
#include "studies/formula_study_dialogs.h"

namespace {
constexpr const char* kConfirmColumnDelete = "Are you sure you want to delete a column?";
constexpr const char* kConfirmDeleteAllRows = "Are you sure you want to delete all rows?";

struct DefaultColumn {
    const char* expression;
    const char* title;
    bool netRules;
};

int InsertDefaultColumn(CGridModel& grid, const DefaultColumn& d)
{
    const bool text = std::string_view(d.expression) == "Symbol" || std::string_view(d.expression) == "Title";
    const int c = grid.InsertFormulaColumn(-1, d.title, d.expression, text ? 0 : 1, text ? 0 : 7);
    if (c >= 0 && d.netRules)
        grid.SetColumnColourRules(c, CSgDoc::DefaultNetRules());
    if (c >= 0 && std::string_view(d.expression) == "Symbol")
        MarkSymbolColumn(grid, c);
    return c;
}

bool IsNetField(int field) { return field == 35 || field == 36; }

// The alert-link row a link command acts on: the row the menu was opened on when it is one,
// else the focus row (the focus usually sits on a symbol row below the links).
int AlertLinkRow(const CGridModel& grid, int contextRow, int focusRow)
{
    return contextRow >= 1 && contextRow < grid.GetFixedRowCount() ? contextRow : focusRow;
}

// The grid's alert links as the Alert Link Properties dialog edits them.
class GridAlertLinks final : public CAlertLinkTarget {
public:
    explicit GridAlertLinks(CGridCtrl& grid) : m_grid(grid) {}
    bool GetVisibleLink(int n, QString* name, QString* wave) override
    {
        const CGridAlertLink* link = m_grid.GetVisibleAlertLink(n);
        if (!link)
            return false;
        *name = QString::fromStdString(link->m_name);
        *wave = QString::fromStdString(link->m_wave);
        return true;
    }
    void SetVisibleLink(int n, const QString& name, const QString& wave) override
    {
        if (CGridAlertLink* link = m_grid.GetVisibleAlertLink(n)) {
            link->m_name = name.toStdString();
            link->m_wave = wave.toStdString();
        }
    }
    void AppendLink(const QString& name, const QString& wave) override
    {
        m_grid.AddAlertLink(name.toStdString(), wave.toStdString(), false);
    }
    void Redraw() override { m_grid.viewport()->update(); }

private:
    CGridCtrl& m_grid;
};

// The summed position fields of total rows; the second member marks the averaged ones.
const std::pair<const char*, bool> kTotalFields[] = {
    {"posPL", false},       {"posPLToday", false}, {"posReturn", true},
    {"posRiskDollar", false}, {"posRiskPts", false}, {"posRiskPct", true},
    {"posCommision", false}, {"posValue", false},  {"posCost", false},
};
// The user reset alerts of a sheet: the frame's held notice of a fired alert has been seen to.
void TellAlertsReset(const QWidget* view)
{
    if (auto* main = MainFrameOf(view))
        main->ClearAlertNotice();
}

} // namespace

SheetDialogHooks& GetSheetDialogHooks()
{
    static SheetDialogHooks hooks;
    return hooks;
}

void MarkSymbolColumn(CGridModel& grid, int c)
{
    for (int r = 0; r < grid.GetRowCount(); ++r)
        if (CGridCell* cell = grid.GetCell(r, c))
            cell->m_exStates |= kExSymbolCell;
}

void SetUpSheetGrid(CGridCtrl& grid, SheetKind kind)
{
    GridSettings& s = grid.m_settings;
    s.bkColour = 0x808080;
    s.windowText = 0;
    s.window = 0xFFFFFF;
    s.textBkColour = 0xFFFFFF;
    s.fixedBkColour = 0xC0C0C0;
    s.shadow = 0x808080;
    s.textColour = 0;
    s.gridColour = 0xC0C0C0;
    s.selTextBk = 0xFF0000;
    s.selText = 0xFFFFFF;
    s.changeBG = 0x00FFFF;
    s.changeFG = 0;
    s.gridLines = 3;
    s.allowRowResize = 0;
    // Every sheet's rows may be dragged out; only a quote sheet, whose rows are the user's,
    // takes drops (rows and columns move, symbols from other windows become rows).
    s.allowDragAndDrop = 1;
    s.allowDrop = kind == SheetKind::Quote ? 1 : 0;
    grid.SetGridLineColour(0xC0C0C0);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.m_columnTotal = [&grid](int r, int c, double* total, bool* percent) {
        return ComputeColumnTotal(grid, r, c, total, percent);
    };

    switch (kind) {
    case SheetKind::Option:
        for (const DefaultColumn& d : {DefaultColumn{"Symbol", "Symbol", false}, {"Title", "Title", false},
                                       {"Ask", "Ask", false}, {"Bid", "Bid", false}, {"Last", "Last", false},
                                       {"Net", "Net", true}, {"NetPct", "NetPct", true},
                                       {"OptionStrikePrice", "Strike", false}, {"DaysToExpiration", "DEXP", false}})
            InsertDefaultColumn(grid, d);
        break;
    case SheetKind::HotList:
        for (const DefaultColumn& d : {DefaultColumn{"Symbol", "Symbol", false}, {"hlBasis", "Basis", false},
                                       {"hlIndex", "Index", false}})
            InsertDefaultColumn(grid, d);
        // The rank is a whole number; the basis lines up with two decimals.
        if (CGridColumn* index = grid.GetColumnRecord(grid.FindColumnByHeading("Index")))
            index->m_numberFormat = 1, index->m_decimals = 0;
        grid.m_sortKeys = {{grid.FindColumnByHeading("Index"), 1}};
        grid.SetAutoSortRate(grid.m_settings.autoSortRate);
        grid.SetAutoSort(true);
        break;
    case SheetKind::Scanner:
        InsertDefaultColumn(grid, {"Symbol", "Symbol", false});
        break;
    case SheetKind::Alert:
        InsertDefaultColumn(grid, {"Symbol", "Symbol", false});
        grid.InsertUserColumn(-1, "Time");
        grid.InsertUserColumn(-1, "Desc");
        break;
    case SheetKind::Quote:
        for (const DefaultColumn& d : {DefaultColumn{"Symbol", "Symbol", false}, {"Ask", "Ask", false},
                                       {"Bid", "Bid", false}, {"Last", "Last", false}, {"Net", "Net", true},
                                       {"NetPct", "NetPct", true}})
            InsertDefaultColumn(grid, d);
        break;
    }
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        grid.AutoSizeColumn(c);
    grid.InsertRow(std::string());
    grid.MoveFocusTo(grid.GetFixedRowCount(), grid.FirstDataColumn());
}

bool ComputeColumnTotal(const CGridModel& grid, int row, int c, double* total, bool* percent)
{
    const CGridRow* totalRow = grid.GetRowRecord(row);
    const CGridColumn* col = grid.GetColumnRecord(c);
    if (!totalRow || !col || totalRow->IsOrdinary())
        return false;
    const auto field = std::find_if(std::begin(kTotalFields), std::end(kTotalFields), [&](const auto& f) {
        return QString::fromStdString(col->m_expression).compare(QLatin1String(f.first), Qt::CaseInsensitive) == 0;
    });
    if (field == std::end(kTotalFields))
        return false;
    const bool subTotal = (totalRow->m_flags & kRowSubTotal) != 0;
    double sum = 0.0;
    int counted = 0;
    for (int r = row - 1; r >= grid.GetFixedRowCount(); --r) {
        const CGridRow* rec = grid.GetRowRecord(r);
        if (!rec)
            continue;
        if (!rec->IsOrdinary()) {
            if (subTotal && (rec->m_flags & kRowSubTotal))
                break;
            continue;
        }
        if (!rec->m_symbol.empty())
            ++counted;
        if (const CGridCell* cell = grid.GetCell(r, c); cell && cell->m_formula && !cell->m_formula->IsTextResult()) {
            const double v = cell->m_formula->GetValue();
            if (std::isfinite(v))
                sum += v;
        }
    }
    *total = field->second ? (counted ? sum / counted : 0.0) : sum;
    *percent = field->second;
    return true;
}

std::vector<int> SelectedColumns(const CGridModel& grid)
{
    std::set<int> columns;
    for (const auto& [r, c] : grid.SelectedCells())
        if (grid.IsValidCell(r, c))
            columns.insert(c);
    if (columns.empty() && grid.GetFocusCell().IsValid())
        columns.insert(grid.GetFocusCell().col);
    return {columns.begin(), columns.end()};
}

std::vector<int> SelectedRows(const CGridModel& grid)
{
    std::set<int> rows;
    for (const auto& [r, c] : grid.SelectedCells())
        if (grid.IsValidCell(r, c))
            rows.insert(r);
    if (rows.empty() && grid.GetFocusCell().IsValid())
        rows.insert(grid.GetFocusCell().row);
    return {rows.begin(), rows.end()};
}

// --- alert-link rows ---------------------------------------------------------------------------

void HideAlertLink(CGridModel& grid, int n)
{
    CGridAlertLink* link = grid.GetVisibleAlertLink(n);
    if (!link)
        return;
    link->m_hidden = 1;
    grid.DeleteRow(n);   // a fixed row: the fixed count follows
}

void HideAllAlertLinks(CGridModel& grid)
{
    while (grid.GetVisibleAlertLink(1))
        HideAlertLink(grid, 1);
}

void ShowAllAlertLinks(CGridModel& grid)
{
    for (auto& link : grid.m_alertLinks)
        if (link->m_hidden) {
            link->m_hidden = 0;
            grid.InsertRow(std::string(), grid.GetRowCount() > 1 ? 1 : -1, false);
            grid.SetFixedRowCount(grid.GetFixedRowCount() + 1);
        }
}

void DeleteAlertLink(CGridModel& grid, int n)
{
    CGridAlertLink* link = grid.GetVisibleAlertLink(n);
    if (!link)
        return;
    std::erase_if(grid.m_alertLinks, [link](const auto& l) { return l.get() == link; });
    grid.DeleteRow(n);   // a fixed row: the fixed count follows
}

// --- the view --------------------------------------------------------------------------------

CSgView::CSgView(CSgDoc* doc, QWidget* parent, int gridIndex) : QWidget(parent), m_doc(doc)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (doc)
        m_grid = doc->Grids().value(gridIndex);
    if (!m_grid)
        return;
    layout->addWidget(m_grid);
    if (QWidget* strip = doc->CreateViewStrip(this))
        layout->addWidget(strip);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    setFocusProxy(m_grid);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &CSgView::ShowContextMenu);
    connect(m_grid, &CGridCtrl::gridNotify, this, &CSgView::OnGridNotify);
    connect(doc, &CBaseDoc::viewsUpdated, this, &CSgView::OnUpdate);
    // The frame exists once the view is inside it: a placement read before then applies now.
    QTimer::singleShot(0, this, [this] {
        CSgPlacementHint placement;
        if (m_doc && m_doc->TakePendingPlacement(placement))
            OnUpdate(nullptr, SgHint::SetPlacement, &placement);
        WatchActivation();
    });
    if (doc->IsHotList() || doc->IsScanner()) {
        m_timer.setInterval(1000);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_doc && m_grid)
                m_doc->OnViewTimer(*m_grid);
        });
        m_timer.start();
    }
}

CSgView::~CSgView()
{
    ReleasePositionWindow(this);
    delete m_targets;
}

QWidget* CSgView::Frame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w))
            return w;
    return window();
}

void CSgView::OnUpdate(QObject*, qint64 hint, QObject* object)
{
    QWidget* frame = Frame();
    auto* baseFrame = qobject_cast<CBaseFrame*>(frame);
    switch (hint) {
    case kHintLinkGroups:
        if (frame)
            frame->update();
        break;
    case SgHint::ReadShowTitle:
    case SgHint::ReadHideTitle:
        if (baseFrame)
            baseFrame->ApplyTitleHidden();
        break;
    case SgHint::GetPlacement:
        if (auto* p = qobject_cast<CSgPlacementHint*>(object); p && frame) {
            p->rect = WinRect::fromQRect(frame->geometry());
            p->placement = GetPlacementText(frame);
        }
        break;
    case SgHint::SetPlacement:
        if (auto* p = qobject_cast<CSgPlacementHint*>(object); p && frame && !p->rect.isEmpty()) {
            if (p->styleLoad)
                frame->move(p->rect.toQRect().topLeft());
            else if (!p->placement.empty())
                ApplyPlacementText(frame, p->placement);
            else
                frame->setGeometry(p->rect.toQRect());
            KeepInsideParent(frame);
        }
        break;
    case SgHint::RefreshRows:
        if (m_grid) {
            // The auto-cycler's step: the next symbol row after the focus, wrapping.
            StepSymbolRow(false);
        }
        break;
    default:
        break;
    }
}

void CSgView::OnGridNotify(int row, int column, int code)
{
    if (!m_doc || !m_grid)
        return;
    switch (code) {
    case -108: m_editing = true; break;
    case -104: {
        m_editing = false;
        m_doc->SetModifiedFlag();
        // A symbol typed into the last row keeps an empty row below it for the next one.
        const int last = m_grid->GetRowCount() - 1;
        if (row == last && m_grid->IsOrdinaryRow(last) && !m_grid->GetRowSymbol(last).empty())
            m_grid->InsertRow(std::string());
        break;
    }
    case -102:
        if (!m_doc->IsBusy()) {
            m_contextRow = row, m_contextColumn = column;
            ShowRowPosition(row);
        }
        RefreshFrameCommands();
        break;
    case -101:
        SendRowSymbol(row);
        RefreshFrameCommands();
        break;
    case -100: StepSymbolRow(QApplication::keyboardModifiers() & Qt::ShiftModifier); break;
    default: break;
    }
}

void CSgView::RefreshFrameCommands()
{
    // Copy follows the rows under the focus and selection: the frame's Edit items and their
    // shortcuts take the new state at once, not at the next window switch.
    if (auto* frame = MainFrameOf(this))
        frame->UpdateAllCommandUI();
}

void CSgView::SendRowSymbol(int row)
{
    if (!m_grid || !m_grid->IsOrdinaryRow(row))
        return;
    const std::string symbol = m_grid->GetRowSymbol(row);
    if (symbol.empty())
        return;
    m_doc->SetBusy(true);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetSymbol(QString::fromStdString(symbol), m_doc->GetSymbolStatus(), 1);
    m_doc->SetBusy(false);
}

void CSgView::StepSymbolRow(bool backwards)
{
    const int first = m_grid->GetFixedRowCount(), count = m_grid->GetRowCount();
    if (count <= first)
        return;
    const int start = std::clamp(m_grid->GetFocusCell().row, first - 1, count - 1);
    const int span = count - first;
    for (int step = 1; step <= span; ++step) {
        int r = backwards ? start - step : start + step;
        r = first + ((r - first) % span + span) % span;
        if (m_grid->IsOrdinaryRow(r) && !m_grid->GetRowSymbol(r).empty()) {
            const int c = std::max(m_grid->GetFocusCell().col, m_grid->FirstDataColumn());
            m_grid->MoveFocusTo(r, c);
            m_grid->EnsureVisible(r, c);
            SendRowSymbol(r);
            return;
        }
    }
}

QSize CSgView::sizeHint() const
{
    int width = 0;
    if (m_grid)
        width = m_grid->GetVirtualWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                2 * m_grid->frameWidth();
    return QSize(std::clamp(width, 360, 720), 320);
}

bool CSgView::IsDataColumn(int c) const
{
    return m_grid && m_grid->IsDataColumn(c);
}

int CSgView::AddFormulaColumn(const std::string& title, const std::string& expression)
{
    if (!m_grid)
        return -1;
    const int c = m_grid->InsertFormulaColumn(-1, title, expression);
    if (c >= 0) {
        m_grid->AutoSizeColumn(c);
        m_doc->SetModifiedFlag();
    }
    return c;
}

int CSgView::InsertFieldColumn(int commandId)
{
    FieldLookup f;
    if (!m_grid || !(LookupFieldCommand(commandId, f) || LookupProviderFieldCommand(commandId, f)) ||
        f.title.empty() || f.expression.empty())
        return -1;
    const int at = IsDataColumn(m_contextColumn) ? m_contextColumn : -1;
    const int c = m_grid->InsertFormulaColumn(at, f.title, f.expression, f.align, f.numberFormat);
    if (c < 0)
        return -1;
    if (IsNetField(f.field))
        m_grid->SetColumnColourRules(c, CSgDoc::DefaultNetRules());
    m_grid->AutoSizeColumn(c);
    m_doc->SetModifiedFlag();
    m_grid->viewport()->update();
    return c;
}

QMenu* CSgView::BuildContextMenu(const QPoint& p)
{
    if (!m_grid)
        return nullptr;
    const GridCellId hit = m_grid->HitTestCell(p);
    m_contextRow = hit.row;
    m_contextColumn = hit.col;
    auto* menu = new QMenu(this);
    auto add = [&](QMenu* m, const char* text, int id) { m->addAction(QString::fromLatin1(text))->setData(id); };
    if (hit.row == 0) {
        add(menu, "Insert Empty Column\tCtrl+Insert", ID_INSERT_EMPTY_COLUMN);
        add(menu, "Insert Formula Column...", ID_INSERT_FORMULA_COLUMN);
        add(menu, "Delete Column", ID_DELETE_COLUMN);
        add(menu, "Column Properties...", ID_COLUMN_PROPERTIES);
        add(menu, "Hide Column(s)", ID_HIDE_COLUMNS);
        add(menu, "Unhide Column(s)", ID_UNHIDE_COLUMNS);
        add(menu, "Anchor", ID_ANCHOR);
        QMenu* alerts = menu->addMenu(QStringLiteral("Alerts"));
        add(alerts, "Reset Alerts", ID_RESET_COLUMN_ALERTS);
        add(alerts, "Auto Reset Alerts", ID_AUTO_RESET_ALERTS);
        add(alerts, "&Override Alert Formatting", ID_OVERRIDE_ALERT_FORMATTING);
        add(alerts, "Custom Alert...", ID_CUSTOM_ALERT);
        QMenu* format = menu->addMenu(QStringLiteral("Format"));
        add(format, "Default", ID_FORMAT_DEFAULT);
        for (int i = 0; i <= 4; ++i)
            format->addAction(QStringLiteral("%1 Decimal Places").arg(i))->setData(ID_DECIMALS_0 + i);
        static const char* fractions[] = {"256", "64", "32", "16", "8"};
        for (int i = 0; i < 5; ++i)
            add(format, fractions[i], ID_FRACTION_256 + i);
        QMenu* align = menu->addMenu(QStringLiteral("Align"));
        add(align, "Left", ID_ALIGN_LEFT);
        add(align, "Center", ID_ALIGN_CENTER);
        add(align, "Right", ID_ALIGN_RIGHT);
        add(menu, "Color Study", ID_COLOR_STUDY);
        add(menu, "Insert HistoColumn", ID_INSERT_HISTO_COLUMN);
        menu->addSeparator();
        QMenu* fields = menu->addMenu(QStringLiteral("Fields"));
        int next = kFirstFieldCommand;
        BuildFieldMenu(fields, next, CurrentFeedKind(), true);
        AppendHeaderPluginMenus(*this, menu, next);
    } else {
        add(menu, "Insert Empty Row\tInsert", ID_INSERT_ROW);
        add(menu, "Delete Row\tDelete", ID_DELETE_ROW);
        add(menu, "Clear Row", ID_CLEAR_ROW);
        add(menu, "Delete All Rows", ID_DELETE_ALL_ROWS);
        menu->addSeparator();
        add(menu, "Insert &SubTotal Row", ID_INSERT_SUBTOTAL);
        add(menu, "Insert &Grand Total Row", ID_INSERT_GRAND_TOTAL);
        menu->addSeparator();
        add(menu, "&Positions...", ID_POSITIONS);
        add(menu, "&Targets...", ID_TARGETS);
        menu->addSeparator();
        add(menu, "Hide Row(s)", ID_HIDE_ROWS);
        add(menu, "Unhide Row(s)", ID_UNHIDE_ROWS);
        add(menu, "Lock Row Height", ID_LOCK_ROW_HEIGHT);
        add(menu, "Column Headers", ID_COLUMN_HEADERS);
        add(menu, "Row Numbers", ID_ROW_NUMBERS);
        add(menu, "Horizontal Grid", ID_HORIZONTAL_GRID);
        add(menu, "Vertical Grid", ID_VERTICAL_GRID);
        add(menu, "Sort Lock", ID_SORT_LOCK);
        add(menu, "Auto Sort", ID_AUTO_SORT);
        add(menu, "Reset Alert", ID_RESET_ALERT);
        add(menu, "Reset All Alerts", ID_RESET_ALERTS_ALL);
        QMenu* links = menu->addMenu(QStringLiteral("Alert Links"));
        add(links, "Add...", ID_LINK_ADD);
        add(links, "Edit", ID_LINK_EDIT);
        add(links, "Delete", ID_LINK_DELETE);
        add(links, "Hide", ID_LINK_HIDE);
        add(links, "Hide All", ID_LINK_HIDE_ALL);
        add(links, "Show All", ID_LINK_SHOW_ALL);
        add(links, "Reset", ID_LINK_RESET);
        add(menu, "Title Bar", ID_TITLE_BAR);
        add(menu, "Easy Alerts...", ID_EASY_ALERTS);
        menu->addSeparator();
        add(menu, "Quote Sheet Preferences...", ID_QS_PREFERENCES);
        AppendSheetIoMenus(menu);
        add(menu, "&Print...\tCtrl+P", ID_PRINT);
    }
    // Every item takes its state from the same handler that runs it.
    const QList<QAction*> actions = menu->findChildren<QAction*>();
    for (QAction* a : actions) {
        if (!a->data().isValid())
            continue;
        CCmdUI ui(a->data().toInt());
        if (OnCmdMsg(ui.Id(), &ui) || (m_doc && m_doc->OnCmdMsg(ui.Id(), &ui))) {
            a->setEnabled(ui.IsEnabled());
            if (ui.IsCheckable()) {
                a->setCheckable(true);
                a->setChecked(ui.IsChecked());
            }
        }
    }
    return menu;
}

void CSgView::ShowContextMenu(const QPoint& p)
{
    QMenu* menu = BuildContextMenu(p);
    if (!menu)
        return;
    QAction* chosen = menu->exec(m_grid->viewport()->mapToGlobal(p));
    const int id = chosen && chosen->data().isValid() ? chosen->data().toInt() : 0;
    menu->deleteLater();
    if (id && !OnCmdMsg(id, nullptr) && m_doc)
        m_doc->OnCmdMsg(id, nullptr);
}

bool CSgView::OnCmdMsg(int id, CCmdUI* ui)
{
    if (!m_grid || !m_doc)
        return false;
    if (SheetPluginCommand(*this, id, ui) || SheetIoCommand(*this, id, ui))
        return true;
    CGridCtrl& g = *m_grid;
    const bool hot = m_doc->IsHotList(), scanner = m_doc->IsScanner();
    CGridColumn* column = IsDataColumn(m_contextColumn) ? g.GetColumnRecord(m_contextColumn) : nullptr;
    const GridCellId focus = g.GetFocusCell();
    auto changed = [&] {
        m_doc->SetModifiedFlag();
        g.viewport()->update();
    };
    auto columnCommand = [&](bool checked, auto&& apply) {
        if (ui) {
            ui->Enable(column != nullptr);
            ui->SetCheck(column && checked);
        } else if (column) {
            apply(*column);
            changed();
        }
        return true;
    };

    if (OnPositionCommand(id, ui))
        return true;
    if (id >= kFirstFieldCommand && id <= kLastFieldCommand) {
        if (ui)
            ui->Enable(IsDataColumn(m_contextColumn) || m_contextColumn < 0);
        else
            InsertFieldColumn(id);
        return true;
    }
    if (id >= ID_DECIMALS_0 && id <= ID_DECIMALS_4)
        return columnCommand(column && column->m_numberFormat == 1 && column->m_decimals == id - ID_DECIMALS_0,
                             [&](CGridColumn& c) { c.m_numberFormat = 1, c.m_decimals = id - ID_DECIMALS_0; });
    if (id >= ID_FRACTION_256 && id <= ID_FRACTION_8)
        return columnCommand(column && column->m_numberFormat == 2 + id - ID_FRACTION_256,
                             [&](CGridColumn& c) { c.m_numberFormat = 2 + id - ID_FRACTION_256; });
    switch (id) {
    case ID_FORMAT_DEFAULT:
        return columnCommand(column && column->m_numberFormat == 7, [](CGridColumn& c) { c.m_numberFormat = 7; });
    case ID_ALIGN_LEFT:
    case ID_ALIGN_RIGHT:
    case ID_ALIGN_CENTER: {
        const int align = id == ID_ALIGN_LEFT ? 0 : id == ID_ALIGN_RIGHT ? 1 : 2;
        return columnCommand(column && column->m_align == align, [&](CGridColumn& c) {
            c.m_align = align;
            const std::uint32_t fmt = align == 0 ? kFmtLeft : align == 1 ? kFmtRight : kFmtCenter;
            for (int r = 0; r < g.GetRowCount(); ++r)
                if (CGridCell* cell = g.GetCell(r, m_contextColumn))
                    cell->m_format = fmt;
        });
    }
    case ID_DELETE_COLUMN: {
        const CGridCell* head = column ? g.GetCell(0, m_contextColumn) : nullptr;
        const bool ok = head && !(head->m_exStates & kExSymbolCell);
        if (ui) {
            ui->Enable(ok);
            return true;
        }
        if (!ok)
            return true;
        if (g_AppPreferences.ConfirmColDelete &&
            ShowMessageBox(this, QString::fromLatin1(kConfirmColumnDelete), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return true;
        // Several selected columns go together (the symbol column stays); right to left, so the
        // indexes still to delete keep their places.
        std::vector<int> doomed;
        for (int c : SelectedColumns(g))
            if (g.IsDataColumn(c))
                doomed.push_back(c);
        if (doomed.size() < 2)
            doomed = {m_contextColumn};
        for (auto c = doomed.rbegin(); c != doomed.rend(); ++c)
            g.DeleteColumn(*c);
        m_contextColumn = -1;
        changed();
        return true;
    }
    case ID_INSERT_EMPTY_COLUMN:
        if (!ui) {
            const int c = g.InsertUserColumn(IsDataColumn(m_contextColumn) ? m_contextColumn : -1, std::string());
            if (c >= 0)
                g.AutoSizeColumn(c);
            changed();
        }
        return true;
    case ID_INSERT_FORMULA_COLUMN:
        if (!ui) {
            CFormulaDlg dlg(this, QString(), QString());
            if (dlg.exec() == QDialog::Accepted && !dlg.Formula().isEmpty()) {
                const int c = g.InsertFormulaColumn(IsDataColumn(m_contextColumn) ? m_contextColumn : -1,
                                                    dlg.Name().toStdString(), dlg.Formula().toStdString());
                if (c >= 0)
                    g.AutoSizeColumn(c);
                changed();
            }
        }
        return true;
    case ID_COLUMN_PROPERTIES:
    case ID_PROPERTIES: {
        const auto& hook = GetSheetDialogHooks().columnProperties;
        const int c = IsDataColumn(m_contextColumn) ? m_contextColumn : focus.col;
        if (ui)
            ui->Enable(bool(hook) && IsDataColumn(c));
        else if (hook && IsDataColumn(c) && hook(this, *m_doc, g, c))
            changed();
        return true;
    }
    case ID_QS_PREFERENCES: {
        const auto& hook = GetSheetDialogHooks().quoteSheetPreferences;
        if (ui)
            ui->Enable(bool(hook));
        else if (hook && hook(this, *m_doc, g))
            changed();
        return true;
    }
    case ID_HOTLIST_PREFERENCES:
    case ID_SCANNER_PREFERENCES: {
        const bool isHot = id == ID_HOTLIST_PREFERENCES;
        const auto& hook = isHot ? GetSheetDialogHooks().hotListPreferences : GetSheetDialogHooks().scannerPreferences;
        const bool applies = isHot ? hot : scanner;
        if (ui)
            ui->Enable(applies && bool(hook));
        else if (applies && hook && hook(this, *m_doc))
            changed();
        return true;
    }
    case ID_HORIZONTAL_GRID:
    case ID_VERTICAL_GRID: {
        const int bit = id == ID_HORIZONTAL_GRID ? 1 : 2;
        if (ui)
            ui->SetCheck(g.m_settings.gridLines & bit);
        else {
            g.m_settings.gridLines ^= bit;
            changed();
        }
        return true;
    }
    case ID_AUTO_SORT:
        if (ui)
            ui->SetCheck(g.m_settings.autoSort);
        else {
            g.SetAutoSort(!g.m_settings.autoSort);
            changed();
        }
        return true;
    case ID_SORT_LOCK:
        if (ui)
            ui->SetCheck(g.m_settings.sortOnClick == 0);
        else {
            g.m_settings.sortOnClick = !g.m_settings.sortOnClick;
            changed();
        }
        return true;
    case ID_COLUMN_HEADERS:
    case ID_ROW_NUMBERS: {
        // "Column Headers" is the lettered row, "Row Numbers" the numbered column.
        const bool letters = id == ID_COLUMN_HEADERS;
        const bool on = letters ? g.ShowsColumnLetters() : g.ShowsRowNumbers();
        if (ui)
            ui->SetCheck(on);
        else {
            if (letters)
                g.SetShowRowHeader(!on);
            else
                g.SetShowColHeader(!on);
            changed();
        }
        return true;
    }
    case ID_TITLE_BAR:
        if (ui)
            ui->SetCheck(!m_doc->IsTitleHidden());
        else {
            m_doc->SetTitleHidden(!m_doc->IsTitleHidden());
            m_doc->SetModifiedFlag();
            OnUpdate(nullptr, m_doc->IsTitleHidden() ? SgHint::ReadHideTitle : SgHint::ReadShowTitle, nullptr);
        }
        return true;
    case ID_INSERT_ROW:
        if (!ui) {
            const int at = std::max(focus.row, g.GetFixedRowCount());
            const int r = g.InsertRow(std::string(), at);
            if (r >= 0)
                g.MoveFocusTo(r, std::max(focus.col, g.FirstDataColumn()));
            changed();
        }
        return true;
    case ID_DELETE_ROW:
    case ID_CLEAR_ROW: {
        const bool ok = !hot && g.GetRowCount() - g.GetFixedRowCount() > 1 && focus.row >= g.GetFixedRowCount();
        if (ui) {
            ui->Enable(ok);
            return true;
        }
        if (!ok)
            return true;
        if (id == ID_CLEAR_ROW) {
            g.InsertRow(std::string(), focus.row);
            g.DeleteRow(focus.row + 1);
            g.MoveFocusTo(focus.row, focus.col);
        } else {
            g.DeleteRow(focus.row);
        }
        changed();
        return true;
    }
    case ID_DELETE_ALL_ROWS: {
        const bool ok = !hot && g.GetRowCount() > g.GetFixedRowCount();
        if (ui)
            ui->Enable(ok);
        else if (ok && ShowMessageBox(this, QString::fromLatin1(kConfirmDeleteAllRows), QMessageBox::Question,
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            g.ClearRows();
            if (g.GetRowCount() <= g.GetFixedRowCount())
                g.InsertRow(std::string());
            changed();
        }
        return true;
    }
    case ID_INSERT_SUBTOTAL:
    case ID_INSERT_GRAND_TOTAL:
        if (ui)
            ui->Enable(!hot);
        else if (!hot) {
            const bool sub = id == ID_INSERT_SUBTOTAL;
            const int at = std::max(focus.row, g.GetFixedRowCount());
            g.InsertRow(std::string(), at, false, sub ? kRowSubTotal : kRowGrandTotal);
            changed();
        }
        return true;
    case ID_RESET_ALERTS_ALL:
        if (!ui) {
            g.ResetAllAlerts();
            g.viewport()->update();
            TellAlertsReset(this);
        }
        return true;
    case ID_RESET_ALERT: {
        const GridCellId at = focus.IsValid() ? focus : GridCellId{m_contextRow, m_contextColumn};
        const bool ok = at.row >= g.GetFixedRowCount() && at.row < g.GetRowCount() && g.IsDataColumn(at.col);
        if (ui)
            ui->Enable(ok);
        else if (ok) {
            g.ResetCellAlert(at.row, at.col);
            TellAlertsReset(this);
        }
        return true;
    }
    case ID_RESET_COLUMN_ALERTS:
        if (ui)
            ui->Enable(column != nullptr);
        else if (column) {
            g.ResetColumnAlerts(m_contextColumn);
            TellAlertsReset(this);
        }
        return true;
    case ID_AUTO_RESET_ALERTS:
        return columnCommand(column && column->m_autoReset, [](CGridColumn& c) { c.m_autoReset = !c.m_autoReset; });
    case ID_OVERRIDE_ALERT_FORMATTING:
        return columnCommand(column && column->m_overrideAlertFormatting, [](CGridColumn& c) {
            c.m_overrideAlertFormatting = !c.m_overrideAlertFormatting;
        });
    case ID_CUSTOM_ALERT: {
        const bool ok = column && column->m_kind == kColFormula;
        if (ui) {
            ui->Enable(ok);
        } else if (ok) {
            const int r = m_contextRow >= g.GetFixedRowCount() ? m_contextRow : focus.row;
            AddCustomAlert(QString::fromStdString(g.IsOrdinaryRow(r) ? g.GetRowSymbol(r) : std::string()),
                                     QString::fromStdString(column->m_expression),
                                     QString::fromStdString(g.GetItemText(0, m_contextColumn)));
        }
        return true;
    }
    case ID_ANCHOR: {
        // Frozen columns are fixed columns, so the context column may lie left of the first
        // non-fixed one; the row-number column is never anchored.
        const CGridColumn* col = m_contextColumn >= 0 ? g.GetColumnRecord(m_contextColumn) : nullptr;
        const bool ok = col && !(m_contextColumn == 0 && g.ShowsRowNumbers());
        if (ui) {
            ui->Enable(ok);
            ui->SetCheck(ok && col->m_frozen);
        } else if (ok) {
            g.ToggleColumnFrozen(m_contextColumn);
            m_contextColumn = -1;
            changed();
        }
        return true;
    }
    case ID_LINK_ADD:
    case ID_LINK_EDIT: {
        const int n = id == ID_LINK_ADD ? -1 : AlertLinkRow(g, m_contextRow, focus.row);
        const bool ok = id == ID_LINK_ADD || (n >= 1 && n < g.GetFixedRowCount() && g.GetVisibleAlertLink(n));
        if (ui) {
            ui->Enable(ok);
        } else if (ok) {
            GridAlertLinks links(g);
            CAlertLinkDlg dialog(this, &links, n);
            if (dialog.exec() == QDialog::Accepted)
                changed();
        }
        return true;
    }
    case ID_LINK_DELETE:
    case ID_LINK_HIDE:
    case ID_LINK_RESET: {
        const int n = AlertLinkRow(g, m_contextRow, focus.row);
        CGridAlertLink* link = n >= 1 && n < g.GetFixedRowCount() ? g.GetVisibleAlertLink(n) : nullptr;
        if (ui)
            ui->Enable(link != nullptr);
        else if (link) {
            if (id == ID_LINK_DELETE)
                DeleteAlertLink(g, n);
            else if (id == ID_LINK_HIDE)
                HideAlertLink(g, n);
            else {
                link->m_fired.clear();
                TellAlertsReset(this);
            }
            changed();
        }
        return true;
    }
    case ID_LINK_HIDE_ALL:
    case ID_LINK_SHOW_ALL: {
        const bool hide = id == ID_LINK_HIDE_ALL;
        const bool any = std::any_of(g.m_alertLinks.begin(), g.m_alertLinks.end(),
                                     [&](const auto& l) { return (l->m_hidden != 0) != hide; });
        if (ui)
            ui->Enable(any);
        else if (any) {
            hide ? HideAllAlertLinks(g) : ShowAllAlertLinks(g);
            changed();
        }
        return true;
    }
    case ID_HIDE_COLUMNS:
    case ID_UNHIDE_COLUMNS:
        if (!ui) {
            for (int c : SelectedColumns(g))
                if (g.IsDataColumn(c)) {
                    if (id == ID_HIDE_COLUMNS)
                        g.SetColumnWidth(c, 0);
                    else if (g.GetColumnWidth(c) == 0)
                        g.AutoSizeColumn(c);
                }
            changed();
        }
        return true;
    case ID_HIDE_ROWS:
    case ID_UNHIDE_ROWS:
        if (ui)
            ui->Enable(!hot && !scanner);
        else if (!hot && !scanner) {
            for (int r : SelectedRows(g))
                if (r >= g.GetFixedRowCount()) {
                    if (id == ID_HIDE_ROWS)
                        g.SetRowHeight(r, 0);
                    else if (g.GetRowHeight(r) == 0)
                        g.SetRowHeight(r, g.m_defaultRowHeight);
                }
            changed();
        }
        return true;
    case ID_LOCK_ROW_HEIGHT:
        if (ui)
            ui->SetCheck(g.m_settings.allowRowResize == 0);
        else {
            g.m_settings.allowRowResize = !g.m_settings.allowRowResize;
            changed();
        }
        return true;
    case ID_PRINT:
        if (!ui)
            g.Print();
        return true;
    case ID_EDIT_COPY: {
        // The selected rows' symbols as text, one per line: what a row drag carries too.
        if (g.IsEditing())
            return false;   // the cell editor copies its own text
        const std::string text = g.SelectedRowSymbolsText();
        if (ui)
            ui->Enable(!text.empty());
        else if (!text.empty())
            QApplication::clipboard()->setText(QString::fromStdString(text));
        return true;
    }
    case ID_EDIT_PASTE: {
        if (g.IsEditing())
            return false;
        // Symbols from the clipboard become rows above the focus row, in a sheet that takes
        // symbols from other windows (the same sheets that take drops).
        const QString text = QApplication::clipboard()->text();
        const bool ok = g.m_settings.allowDrop && !text.trimmed().isEmpty();
        if (ui) {
            ui->Enable(ok);
        } else if (ok) {
            const int at = focus.row >= g.GetFixedRowCount() ? focus.row : -1;
            m_doc->SetBusy(true);
            const int rows = g.InsertSymbolLines(text.toStdString(), at);
            m_doc->SetBusy(false);
            if (rows > 0)
                changed();
        }
        return true;
    }
    case ID_COLOR_STUDY:
    case ID_INSERT_HISTO_COLUMN:
        // Shown where users have always seen them; they do nothing, so they are greyed.
        if (ui)
            ui->Enable(false);
        return true;
    case ID_EASY_ALERTS: {
        const auto& run = GetFormulaStudyDialogs().runEasyAlerts;
        const int r = m_contextRow >= g.GetFixedRowCount() ? m_contextRow : focus.row;
        if (ui)
            ui->Enable(bool(run));
        else if (run)
            run(this, 2, this, QString::fromStdString(g.IsOrdinaryRow(r) ? g.GetRowSymbol(r) : std::string()), QString());
        return true;
    }
    default:
        return false;
    }
}
