#include "sheets/sheet_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "framework/base_frame.h"
#include "framework/command_table.h"
#include "framework/style_menu.h"
#include "framework/symbol_link_hub.h"
#include "util/wait_cursor.h"
#include "util/command_ids.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "formula/color_rules_mgr.h"
#include "formula/parser.h"
#include "framework/shell_hooks.h"
#include "framework/main_frame_interface.h"
#include "formula_ui/alert_link_dlg.h"
#include "formula_ui/formula_dlg.h"
#include "sheets/column_providers.h"
#include "sheets/field_catalogue.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/option_doc.h"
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
    if (std::string_view(d.expression) == "Symbol")
        return grid.InsertSymbolColumn(-1);
    const bool text = std::string_view(d.expression) == "Title";
    const int c = grid.InsertFormulaColumn(-1, d.title, d.expression, text ? 0 : 1, text ? 0 : 7);
    if (c >= 0 && d.netRules)
        grid.SetColumnColourRules(c, CSgDoc::DefaultNetRules());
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

// The column whose cells open the rows' own menu rather than the whole sheet's: the leftmost
// data column the user sees (normally the Symbol column). Anchored columns stand left of the
// scrolled ones and always show; hidden ones (no width) are passed over. -1 when none shows.
int RowsMenuColumn(const CGridCtrl& g)
{
    for (int c = g.FirstDataColumn(); c < g.GetFixedColumnCount(); ++c)
        if (g.GetColumnWidth(c) > 0)
            return c;
    const int c = g.TopLeftScrollCell().col;
    return g.IsDataColumn(c) && g.GetColumnWidth(c) > 0 ? c : -1;
}

// The figures a total row adds; the percentages among them (PositionFigureUnit) it averages.
const char* const kTotalFields[] = {
    "posPL", "posPLToday", "posReturn", "posRiskDollar", "posRiskPts", "posRiskPct", "posCommision", "posValue", "posCost",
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

namespace {
bool IsHotListOwnField(int field, std::string_view expression)
{
    return field == 33 || expression == "hlBasis" || expression == "hlIndex";
}

void MarkHotListColumn(CGridModel& grid, int c)
{
    // The hot list re-ranks its rows all the time; its symbol, basis and rank would flash on
    // every pass and hide the changes that matter.
    for (int r = 0; r < grid.GetRowCount(); ++r)
        if (CGridCell* cell = grid.GetCell(r, c))
            cell->m_exStates |= kExNeverFlash;
}
} // namespace

void SetUpSheetGrid(CGridCtrl& grid, SheetKind kind)
{
    GridSettings& s = grid.m_settings;
    grid.SetControlId(1001);   // the id a sheet's grid has always had
    // A new sheet starts in its own classic colours whatever the system's. The system colours it
    // keeps are the ones those match, so that a change of the system colours still moves them, and
    // every desktop writes the same file.
    s.bkColour = 0x808080;
    s.windowText = 0;
    s.window = 0xFFFFFF;
    s.face3D = 0xC0C0C0;
    s.textBkColour = 0xFFFFFF;
    s.fixedBkColour = 0xC0C0C0;
    s.fixedTextColour = 0;
    s.shadow = 0x808080;
    s.textColour = 0;
    s.gridColour = 0xC0C0C0;
    s.selTextBk = 0xFF0000;
    s.selText = 0xFFFFFF;
    s.changeBG = 0x00FFFF;
    s.changeFG = 0;
    s.gridLines = 3;
    // A new sheet of every kind starts with its row heights free ("Lock Row Height" clear); a
    // sheet file says for itself.
    s.allowRowResize = 1;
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
            MarkHotListColumn(grid, InsertDefaultColumn(grid, d));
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
        return QString::fromStdString(col->m_expression).compare(QLatin1String(f), Qt::CaseInsensitive) == 0;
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
        if (!rec->BoundSymbol().empty())
            ++counted;
        // A number adds; a text, a number still to come, or a figure without one (a position
        // over a missing price, a result that is no number) adds nothing.
        if (const CGridCell* cell = grid.GetCell(r, c); cell && cell->m_formula && !cell->m_formula->GivesText()) {
            double v = 0.0;
            if (cell->m_formula->ReadValue(&v))
                sum += v;
        }
    }
    const bool average = !PositionFigureUnit(col->m_expression).empty();
    *total = average ? (counted ? sum / counted : 0.0) : sum;
    *percent = average;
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
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    setFocusProxy(m_grid);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &CSgView::ShowContextMenu);
    connect(m_grid, &CGridCtrl::gridNotify, this, &CSgView::OnGridNotify);
    connect(doc, &CBaseDoc::viewsUpdated, this, &CSgView::OnUpdate);
    // What the user changes in the grid with its own keys and the mouse is a change of the sheet.
    connect(m_grid, &CGridCtrl::changedByUser, this, [this] {
        if (m_doc)
            m_doc->SetModifiedFlag();
    });
    // The keys the menus show beside their items run the items' commands, at the focus cell as
    // the menu's run at the clicked one, and do nothing where the item is greyed (Delete in a hot
    // list). An edit field keeps the keys it edits with (Delete, Ctrl+Insert).
    static const struct {
        QKeyCombination key;
        int command;
    } menuKeys[] = {
        {QKeyCombination(Qt::Key_Insert), ID_INSERT_ROW},
        {QKeyCombination(Qt::Key_Delete), ID_DELETE_ROW},
        {Qt::CTRL | Qt::Key_Insert, ID_INSERT_EMPTY_COLUMN},
    };
    for (const auto& k : menuKeys) {
        auto* shortcut = new QShortcut(QKeySequence(k.key), m_grid, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        SetCommandId(shortcut, k.command);
        connect(shortcut, &QShortcut::activated, this, [this, command = k.command] {
            if (!m_grid)
                return;
            m_contextColumn = m_grid->GetFocusCell().col;
            CCmdUI ui(command);
            const CUserCommand user(m_doc);
            if (OnCmdMsg(command, &ui) && ui.IsEnabled())
                OnCmdMsg(command, nullptr);
            m_contextColumn = -1;
        });
    }
    // The frame exists once the view is inside it: a placement read before then applies now.
    QTimer::singleShot(0, this, [this] {
        CSgPlacementHint placement;
        if (m_doc && m_doc->TakePendingPlacement(placement))
            OnUpdate(nullptr, SgHint::SetPlacement, &placement);
        // An option sheet's split, read with its place, follows it.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* client = qobject_cast<COptionClient*>(w)) {
                client->ApplyStoredSplit();
                break;
            }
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
            p->rect = StoredWindowRect(frame);
            p->placement = GetPlacementText(frame);
        }
        break;
    case SgHint::SetPlacement:
        if (auto* p = qobject_cast<CSgPlacementHint*>(object); p && frame && !p->rect.isEmpty()) {
            if (p->styleLoad)
                frame->move(p->rect.toQRect().topLeft());
            else
                ApplyStoredPlacement(frame, p->rect, p->placement);
            // A style's place (saved from a window dragged off, or on a larger screen) must not
            // carry a new sheet out of sight; a sheet read from a workspace stays where it was.
            if (baseFrame)
                baseFrame->KeepNewWindowInsideArea();
        }
        break;
    case SgHint::RefreshRows:
        if (m_grid) {
            // The auto-cycler's step: the next symbol row after the focus, wrapping. It moves
            // the focus only: a selection the user made stays for the user's own commands.
            StepSymbolRow(false, false);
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
        // A symbol typed into the typing row keeps one below it for the next, wherever that row
        // stood when it was typed into (a row dragged below it leaves it inside the rows).
        if (m_grid->IsOrdinaryRow(row))
            m_grid->KeepTypingRow();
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
    case -100: StepSymbolRow(QApplication::keyboardModifiers() & Qt::ShiftModifier, true); break;
    case -110: m_doc->OfferNotPassed(window()); break;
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
    if (!m_grid)
        return;
    const std::string symbol = m_grid->GetBoundSymbol(row);
    if (symbol.empty())
        return;
    m_doc->SetBusy(true);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetSymbol(QString::fromStdString(symbol), m_doc->GetSymbolStatus(), 1);
    m_doc->SetBusy(false);
}

void CSgView::StepSymbolRow(bool backwards, bool select)
{
    const int first = m_grid->GetFixedRowCount(), count = m_grid->GetRowCount();
    if (count <= first)
        return;
    const int start = std::clamp(m_grid->GetFocusCell().row, first - 1, count - 1);
    const int span = count - first;
    for (int step = 1; step <= span; ++step) {
        int r = backwards ? start - step : start + step;
        r = first + ((r - first) % span + span) % span;
        if (!m_grid->GetBoundSymbol(r).empty()) {
            const int c = std::max(m_grid->GetFocusCell().col, m_grid->FirstDataColumn());
            if (select) {
                // Selected before the focus arrives, so what follows the focus (the frame's Copy)
                // already sees the row stepped to.
                m_grid->ForgetSavedSelection();
                m_grid->SelectRange({r, c, r, c});
            }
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
    // Binding the new column's cells for every row can take a while on a long sheet.
    CWaitCursor wait;
    const int at = IsDataColumn(m_contextColumn) ? m_contextColumn : -1;
    const int c = m_grid->InsertFormulaColumn(at, f.title, f.expression, f.align, f.numberFormat);
    if (c < 0)
        return -1;
    if (IsNetField(f.field))
        m_grid->SetColumnColourRules(c, CSgDoc::DefaultNetRules());
    if (m_doc->Kind() == SheetKind::HotList && IsHotListOwnField(f.field, f.expression))
        MarkHotListColumn(*m_grid, c);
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
        BuildFieldMenu(fields, next, CurrentFeedKind(), true, menu);
        AppendHeaderPluginMenus(*this, menu, next);
    } else {
        // The rows' own commands: the whole menu of a row's cell in the leftmost shown column.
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
    }
    // Any other cell of a row opens the whole sheet's menu: the rows' commands, then the sheet's.
    if (hit.row != 0 && hit.col != RowsMenuColumn(*m_grid)) {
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
        AddSheetStyleItems(menu);
        AppendSheetIoMenus(menu);
        add(menu, "&Print...\tCtrl+P", ID_PRINT);
    }
    // Every item takes its state from the same handler that runs it.
    const QList<QAction*> actions = menu->findChildren<QAction*>();
    for (QAction* a : actions) {
        if (!ContextCommandOf(a))
            continue;
        CCmdUI ui(ContextCommandOf(a));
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

int CSgView::ContextCommandOf(const QAction* action)
{
    if (!action)
        return 0;
    if (const int id = CommandIdOf(action))
        return id;
    return action->data().isValid() ? action->data().toInt() : 0;
}

void CSgView::AddSheetStyleItems(QMenu* menu)
{
    if (!m_doc)
        return;
    QMenu* styles = menu->addMenu(QStringLiteral("Styles"));
    FillStyleMenu(styles, *m_doc);
    AddCommand(menu, QString::fromLatin1(kAutoCycleSheetText), AppCommandIds::ID_AUTO_CYCLE_SHEET);
}

bool CSgView::OnInitMenuPopup(QMenu* menu)
{
    // The main frame's Quote Sheet > Styles: the active sheet's styles, as its own menu lists them.
    if (!m_doc || menu->objectName() != QLatin1String(IMainFrame::kSheetStylesMenuName))
        return false;
    FillStyleMenu(menu, *m_doc);
    return true;
}

void CSgView::ShowContextMenu(const QPoint& p)
{
    QMenu* menu = BuildContextMenu(p);
    if (!menu)
        return;
    const CUserCommand command(m_doc);   // the item chosen, run here or by its own connection
    QAction* chosen = menu->exec(m_grid->viewport()->mapToGlobal(p));
    const int id = ContextCommandOf(chosen);
    menu->deleteLater();
    if (id && !OnCmdMsg(id, nullptr) && m_doc)
        m_doc->OnCmdMsg(id, nullptr);
}

// --- the sheet's commands --------------------------------------------------------------------

// What the rules of the sheet's commands read, gathered once per command.
struct CSgView::CommandContext {
    CSgView& view;
    CGridCtrl& g;
    CSgDoc& doc;
    CGridColumn* column;   // the context column's record when it holds data
    GridCellId focus;
    bool hot;
    bool scanner;

    // The sheet changed: marked modified and drawn again.
    void Changed() const
    {
        doc.SetModifiedFlag();
        g.viewport()->update();
    }
    // Hot lists and scanners fill their rows from the server; the other sheets' rows are the user's.
    bool RowsAreTheUsers() const { return !hot && !scanner; }
    // The symbol an alert command starts from: the row the menu was opened on, else the focus
    // row; none on a total row or a heading.
    QString ContextSymbol() const
    {
        const int r = view.m_contextRow >= g.GetFixedRowCount() ? view.m_contextRow : focus.row;
        return QString::fromStdString(g.GetBoundSymbol(r));
    }
    // The columns a column command of a heading's menu acts on (Delete Column, Hide and Unhide
    // Column(s)): the selected columns when the user has selected cells in two or more, else the
    // column of the heading the menu was opened on (the focus cell's column when the command came
    // from a key or the frame's menu). Never the focus cell's column while a heading was clicked:
    // the focus stays where it was when a heading is right-clicked.
    std::vector<int> ColumnsActedOn() const
    {
        std::vector<int> chosen;
        for (int c : SelectedColumns(g))
            if (g.IsDataColumn(c))
                chosen.push_back(c);
        if (chosen.size() >= 2)
            return chosen;
        const int c = g.IsDataColumn(view.m_contextColumn) ? view.m_contextColumn : focus.col;
        return g.IsDataColumn(c) ? std::vector<int>{c} : std::vector<int>{};
    }
    // The cell Reset Alert acts on: the focus cell, else the one the menu was opened on.
    GridCellId AlertCell() const
    {
        return focus.IsValid() ? focus : GridCellId{view.m_contextRow, view.m_contextColumn};
    }
    // The visible alert link a link command acts on, with its number; null when none.
    CGridAlertLink* ContextAlertLink(int* n) const
    {
        *n = AlertLinkRow(g, view.m_contextRow, focus.row);
        return *n >= 1 && *n < g.GetFixedRowCount() ? g.GetVisibleAlertLink(*n) : nullptr;
    }
};

bool CSgView::OnCmdMsg(int id, CCmdUI* ui)
{
    if (!m_grid || !m_doc)
        return false;
    if (SheetPluginCommand(*this, id, ui) || SheetIoCommand(*this, id, ui))
        return true;
    CGridCtrl& g = *m_grid;
    CommandContext here{*this, g, *m_doc, IsDataColumn(m_contextColumn) ? g.GetColumnRecord(m_contextColumn) : nullptr,
                        g.GetFocusCell(), m_doc->IsHotList(), m_doc->IsScanner()};
    return RunSheetCommand(here, id, ui);
}

bool CSgView::RunSheetCommand(CommandContext& here, int id, CCmdUI* ui)
{
    using Row = CommandRow<CommandContext>;
    using Here = const CommandContext&;

    // Rules several rows share.
    static constexpr Row::Rule columnChosen = [](Here h, int, int) { return h.column != nullptr; };
    static constexpr Row::Rule rowsAreTheUsers = [](Here h, int, int) { return h.RowsAreTheUsers(); };
    static constexpr Row::Rule notHotList = [](Here h, int, int) { return !h.hot; };
    static constexpr Row::Rule alertLinkChosen = [](Here h, int, int) {
        int n;
        return h.ContextAlertLink(&n) != nullptr;
    };
    static constexpr Row::Rule focusRowRemovable = [](Here h, int, int) {
        return !h.hot && h.g.GetRowCount() - h.g.GetFixedRowCount() > 1 && h.focus.row >= h.g.GetFixedRowCount();
    };
    // The row value of a number format: 1 with the decimals, 2 to 6 the fractions from 256ths to
    // 8ths, 7 the default.
    static constexpr Row::Rule showsDecimals = [](Here h, int, int decimals) {
        return h.column && h.column->m_numberFormat == 1 && h.column->m_decimals == decimals;
    };
    static constexpr Row::Action setDecimals = [](CommandContext& h, int, int decimals) {
        h.column->m_numberFormat = 1, h.column->m_decimals = decimals;
        h.Changed();
    };
    static constexpr Row::Rule showsFormat = [](Here h, int, int format) {
        return h.column && h.column->m_numberFormat == format;
    };
    static constexpr Row::Action setFormat = [](CommandContext& h, int, int format) {
        h.column->m_numberFormat = format;
        h.Changed();
    };
    // Alignments: 0 left, 1 right, 2 centre; every cell of the column takes the column's.
    static constexpr Row::Rule alignedSo = [](Here h, int, int align) {
        return h.column && h.column->m_align == align;
    };
    static constexpr Row::Action alignColumn = [](CommandContext& h, int, int align) {
        h.column->m_align = align;
        const std::uint32_t fmt = align == 0 ? kFmtLeft : align == 1 ? kFmtRight : kFmtCenter;
        for (int r = 0; r < h.g.GetRowCount(); ++r)
            if (CGridCell* cell = h.g.GetCell(r, h.view.m_contextColumn))
                cell->m_format = fmt;
        h.Changed();
    };
    // Grid lines: the row value is the line's bit.
    static constexpr Row::Rule showsGridLines = [](Here h, int, int bit) {
        return (h.g.m_settings.gridLines & bit) != 0;
    };
    static constexpr Row::Action toggleGridLines = [](CommandContext& h, int, int bit) {
        h.g.m_settings.gridLines ^= bit;
        h.Changed();
    };
    // Alert links: the row value says hide (1) or show (0).
    static constexpr Row::Rule anyLinkToTurn = [](Here h, int, int hide) {
        return std::any_of(h.g.m_alertLinks.begin(), h.g.m_alertLinks.end(),
                           [&](const auto& l) { return (l->m_hidden != 0) != (hide != 0); });
    };
    // Delete (1) and Hide (0) take the link's row away.
    static constexpr Row::Action takeLinkAway = [](CommandContext& h, int, int remove) {
        int n;
        h.ContextAlertLink(&n);
        remove ? DeleteAlertLink(h.g, n) : HideAlertLink(h.g, n);
        h.Changed();
    };
    static constexpr Row::Action turnAllLinks = [](CommandContext& h, int, int hide) {
        hide ? HideAllAlertLinks(h.g) : ShowAllAlertLinks(h.g);
        h.Changed();
    };
    // Columns: the row value says hide (1) or unhide (0). The symbol column is never hidden: it
    // holds every row's symbol and the SubTotal and Total labels. A hidden column has no heading
    // to click, so Unhide also brings back the hidden columns that border the columns acted on
    // (those between a heading and its visible neighbour), a hidden symbol column among them.
    static constexpr Row::Action hideColumns = [](CommandContext& h, int, int hide) {
        const std::vector<int> columns = h.ColumnsActedOn();
        if (columns.empty())
            return;
        bool changed = false;
        if (hide) {
            const int symbol = h.g.FindSymbolColumn();
            for (int c : columns)
                if (c != symbol && h.g.GetColumnWidth(c) != 0) {
                    h.g.SetColumnWidth(c, 0);
                    changed = true;
                }
        } else {
            int first = columns.front(), last = columns.back();
            while (h.g.IsDataColumn(first - 1) && h.g.GetColumnWidth(first - 1) == 0)
                --first;
            while (h.g.IsDataColumn(last + 1) && h.g.GetColumnWidth(last + 1) == 0)
                ++last;
            for (int c = first; c <= last; ++c)
                if (h.g.GetColumnWidth(c) == 0) {
                    h.g.AutoSizeColumn(c);
                    changed = true;
                }
        }
        if (changed)
            h.Changed();
    };
    static constexpr Row::Action hideRows = [](CommandContext& h, int, int hide) {
        for (int r : SelectedRows(h.g))
            if (r >= h.g.GetFixedRowCount()) {
                if (hide)
                    h.g.SetRowHeight(r, 0);
                else if (h.g.GetRowHeight(r) == 0)
                    h.g.AutoSizeRow(r);
            }
        h.Changed();
    };
    // The cell editor's own copy and paste come first while a cell is edited.
    static constexpr Row::Rule notEditing = [](Here h, int, int) { return !h.g.IsEditing(); };
    static constexpr Row::Rule columnProperties = [](Here h, int, int) {
        const int c = h.view.IsDataColumn(h.view.m_contextColumn) ? h.view.m_contextColumn : h.focus.col;
        return bool(GetSheetDialogHooks().columnProperties) && h.view.IsDataColumn(c);
    };
    static constexpr Row::Action editColumnProperties = [](CommandContext& h, int, int) {
        const int c = h.view.IsDataColumn(h.view.m_contextColumn) ? h.view.m_contextColumn : h.focus.col;
        if (GetSheetDialogHooks().columnProperties(&h.view, h.doc, h.g, c))
            h.Changed();
    };
    // Shown where users have always seen them; they do nothing, so they are greyed.
    static constexpr Row::Rule never = [](Here, int, int) { return false; };

    static const Row rows[] = {
        // The field menus insert their field at the context column.
        {kFirstFieldCommand, kLastFieldCommand, 0, [](CommandContext& h, int id, int) { h.view.InsertFieldColumn(id); },
         [](Here h, int, int) { return h.view.IsDataColumn(h.view.m_contextColumn) || h.view.m_contextColumn < 0; }},

        // The context column's look.
        {ID_FORMAT_DEFAULT, ID_FORMAT_DEFAULT, 7, setFormat, columnChosen, showsFormat},
        {ID_DECIMALS_0, ID_DECIMALS_0, 0, setDecimals, columnChosen, showsDecimals},
        {ID_DECIMALS_0 + 1, ID_DECIMALS_0 + 1, 1, setDecimals, columnChosen, showsDecimals},
        {ID_DECIMALS_0 + 2, ID_DECIMALS_0 + 2, 2, setDecimals, columnChosen, showsDecimals},
        {ID_DECIMALS_0 + 3, ID_DECIMALS_0 + 3, 3, setDecimals, columnChosen, showsDecimals},
        {ID_DECIMALS_4, ID_DECIMALS_4, 4, setDecimals, columnChosen, showsDecimals},
        {ID_FRACTION_256, ID_FRACTION_256, 2, setFormat, columnChosen, showsFormat},
        {ID_FRACTION_256 + 1, ID_FRACTION_256 + 1, 3, setFormat, columnChosen, showsFormat},
        {ID_FRACTION_256 + 2, ID_FRACTION_256 + 2, 4, setFormat, columnChosen, showsFormat},
        {ID_FRACTION_256 + 3, ID_FRACTION_256 + 3, 5, setFormat, columnChosen, showsFormat},
        {ID_FRACTION_8, ID_FRACTION_8, 6, setFormat, columnChosen, showsFormat},
        {ID_ALIGN_LEFT, ID_ALIGN_LEFT, 0, alignColumn, columnChosen, alignedSo},
        {ID_ALIGN_RIGHT, ID_ALIGN_RIGHT, 1, alignColumn, columnChosen, alignedSo},
        {ID_ALIGN_CENTER, ID_ALIGN_CENTER, 2, alignColumn, columnChosen, alignedSo},
        {ID_AUTO_RESET_ALERTS, ID_AUTO_RESET_ALERTS, 0,
         [](CommandContext& h, int, int) {
             h.column->m_autoReset = !h.column->m_autoReset;
             h.Changed();
         },
         columnChosen, [](Here h, int, int) { return h.column && h.column->m_autoReset; }},
        {ID_OVERRIDE_ALERT_FORMATTING, ID_OVERRIDE_ALERT_FORMATTING, 0,
         [](CommandContext& h, int, int) {
             h.column->m_overrideAlertFormatting = !h.column->m_overrideAlertFormatting;
             h.Changed();
         },
         columnChosen, [](Here h, int, int) { return h.column && h.column->m_overrideAlertFormatting; }},
        {ID_ANCHOR, ID_ANCHOR, 0,
         [](CommandContext& h, int, int) {
             h.g.ToggleColumnFrozen(h.view.m_contextColumn);
             h.view.m_contextColumn = -1;
             h.Changed();
         },
         // Any data column, anchored or not; the row-number column is never anchored.
         [](Here h, int, int) { return h.g.IsDataColumn(h.view.m_contextColumn); },
         [](Here h, int, int) { return h.g.IsAnchoredColumn(h.view.m_contextColumn); }},

        // Columns.
        {ID_DELETE_COLUMN, ID_DELETE_COLUMN, 0, [](CommandContext& h, int, int) { h.view.DeleteContextColumns(h); },
         [](Here h, int, int) {
             const CGridCell* head = h.column ? h.g.GetCell(0, h.view.m_contextColumn) : nullptr;
             return head && !(head->m_exStates & kExSymbolCell);
         }},
        {ID_INSERT_EMPTY_COLUMN, ID_INSERT_EMPTY_COLUMN, 0,
         [](CommandContext& h, int, int) {
             const int at = h.view.IsDataColumn(h.view.m_contextColumn) ? h.view.m_contextColumn : -1;
             const int c = h.g.InsertUserColumn(at, std::string());
             if (c >= 0)
                 h.g.AutoSizeColumn(c);
             h.Changed();
         }},
        {ID_INSERT_FORMULA_COLUMN, ID_INSERT_FORMULA_COLUMN, 0,
         [](CommandContext& h, int, int) { h.view.InsertColumnFromFormulaDialog(h); }},
        {ID_COLUMN_PROPERTIES, ID_COLUMN_PROPERTIES, 0, editColumnProperties, columnProperties},
        {ID_PROPERTIES, ID_PROPERTIES, 0, editColumnProperties, columnProperties},
        {ID_HIDE_COLUMNS, ID_HIDE_COLUMNS, 1, hideColumns},
        {ID_UNHIDE_COLUMNS, ID_UNHIDE_COLUMNS, 0, hideColumns},
        {ID_COLOR_STUDY, ID_COLOR_STUDY, 0, nullptr, never},
        {ID_INSERT_HISTO_COLUMN, ID_INSERT_HISTO_COLUMN, 0, nullptr, never},

        // The sheet's dialogs.
        {ID_QS_PREFERENCES, ID_QS_PREFERENCES, 0,
         [](CommandContext& h, int, int) {
             if (GetSheetDialogHooks().quoteSheetPreferences(&h.view, h.doc, h.g))
                 h.Changed();
         },
         [](Here, int, int) { return bool(GetSheetDialogHooks().quoteSheetPreferences); }},
        {ID_HOTLIST_PREFERENCES, ID_HOTLIST_PREFERENCES, 0,
         [](CommandContext& h, int, int) {
             if (GetSheetDialogHooks().hotListPreferences(&h.view, h.doc))
                 h.Changed();
         },
         [](Here h, int, int) { return h.hot && bool(GetSheetDialogHooks().hotListPreferences); }},
        {ID_SCANNER_PREFERENCES, ID_SCANNER_PREFERENCES, 0,
         [](CommandContext& h, int, int) {
             if (GetSheetDialogHooks().scannerPreferences(&h.view, h.doc))
                 h.Changed();
         },
         [](Here h, int, int) { return h.scanner && bool(GetSheetDialogHooks().scannerPreferences); }},
        {ID_EASY_ALERTS, ID_EASY_ALERTS, 0,
         [](CommandContext& h, int, int) {
             GetFormulaStudyDialogs().runEasyAlerts(&h.view, 2, &h.view, h.ContextSymbol(), QString());
         },
         [](Here, int, int) { return bool(GetFormulaStudyDialogs().runEasyAlerts); }},
        {ID_POSITIONS, ID_POSITIONS, 0, [](CommandContext& h, int, int) { h.view.ShowPositions(); }, rowsAreTheUsers,
         [](Here, int, int) { return PositionWindow() != nullptr; }},
        {ID_TARGETS, ID_TARGETS, 0, [](CommandContext& h, int, int) { h.view.ShowTargets(); },
         [](Here h, int, int) { return h.RowsAreTheUsers() && !h.view.m_targets; }},

        // What the grid shows.
        {ID_HORIZONTAL_GRID, ID_HORIZONTAL_GRID, 1, toggleGridLines, nullptr, showsGridLines},
        {ID_VERTICAL_GRID, ID_VERTICAL_GRID, 2, toggleGridLines, nullptr, showsGridLines},
        {ID_AUTO_SORT, ID_AUTO_SORT, 0,
         [](CommandContext& h, int, int) {
             h.g.SetAutoSort(!h.g.m_settings.autoSort);
             h.Changed();
         },
         nullptr, [](Here h, int, int) { return h.g.m_settings.autoSort != 0; }},
        {ID_SORT_LOCK, ID_SORT_LOCK, 0,
         [](CommandContext& h, int, int) {
             h.g.m_settings.sortOnClick = !h.g.m_settings.sortOnClick;
             h.Changed();
         },
         nullptr, [](Here h, int, int) { return h.g.m_settings.sortOnClick == 0; }},
        {ID_LOCK_ROW_HEIGHT, ID_LOCK_ROW_HEIGHT, 0,
         [](CommandContext& h, int, int) {
             h.g.m_settings.allowRowResize = !h.g.m_settings.allowRowResize;
             h.Changed();
         },
         nullptr, [](Here h, int, int) { return h.g.m_settings.allowRowResize == 0; }},
        // "Column Headers" is the lettered row, "Row Numbers" the numbered column.
        {ID_COLUMN_HEADERS, ID_COLUMN_HEADERS, 0,
         [](CommandContext& h, int, int) {
             h.g.SetShowRowHeader(!h.g.ShowsColumnLetters());
             h.Changed();
         },
         nullptr, [](Here h, int, int) { return h.g.ShowsColumnLetters(); }},
        {ID_ROW_NUMBERS, ID_ROW_NUMBERS, 0,
         [](CommandContext& h, int, int) {
             h.g.SetShowColHeader(!h.g.ShowsRowNumbers());
             h.Changed();
         },
         nullptr, [](Here h, int, int) { return h.g.ShowsRowNumbers(); }},
        {ID_TITLE_BAR, ID_TITLE_BAR, 0,
         [](CommandContext& h, int, int) {
             h.doc.SetTitleHidden(!h.doc.IsTitleHidden());
             h.doc.SetModifiedFlag();
             h.view.OnUpdate(nullptr, h.doc.IsTitleHidden() ? SgHint::ReadHideTitle : SgHint::ReadShowTitle, nullptr);
         },
         nullptr, [](Here h, int, int) { return !h.doc.IsTitleHidden(); }},

        // Rows.
        {ID_INSERT_ROW, ID_INSERT_ROW, 0,
         [](CommandContext& h, int, int) {
             const int r = h.g.InsertRow(std::string(), std::max(h.focus.row, h.g.GetFixedRowCount()));
             if (r >= 0)
                 h.g.MoveFocusTo(r, std::max(h.focus.col, h.g.FirstDataColumn()));
             h.Changed();
         }},
        {ID_DELETE_ROW, ID_DELETE_ROW, 0,
         [](CommandContext& h, int, int) {
             // The focus stays at the row's place, so Delete pressed again takes the next row.
             h.g.DeleteFocusRow();
             h.Changed();
         },
         focusRowRemovable},
        {ID_CLEAR_ROW, ID_CLEAR_ROW, 0,
         [](CommandContext& h, int, int) {
             h.g.InsertRow(std::string(), h.focus.row);
             h.g.DeleteRow(h.focus.row + 1);
             h.g.MoveFocusTo(h.focus.row, h.focus.col);
             h.Changed();
         },
         focusRowRemovable},
        {ID_DELETE_ALL_ROWS, ID_DELETE_ALL_ROWS, 0, [](CommandContext& h, int, int) { h.view.DeleteAllRows(h); },
         [](Here h, int, int) { return !h.hot && h.g.GetRowCount() > h.g.GetFixedRowCount(); }},
        // The row value is the total row's flag.
        {ID_INSERT_SUBTOTAL, ID_INSERT_SUBTOTAL, kRowSubTotal,
         [](CommandContext& h, int, int flag) {
             h.g.InsertRow(std::string(), std::max(h.focus.row, h.g.GetFixedRowCount()), false, flag);
             h.Changed();
         },
         notHotList},
        {ID_INSERT_GRAND_TOTAL, ID_INSERT_GRAND_TOTAL, kRowGrandTotal,
         [](CommandContext& h, int, int flag) {
             h.g.InsertRow(std::string(), std::max(h.focus.row, h.g.GetFixedRowCount()), false, flag);
             h.Changed();
         },
         notHotList},
        {ID_HIDE_ROWS, ID_HIDE_ROWS, 1, hideRows, rowsAreTheUsers},
        {ID_UNHIDE_ROWS, ID_UNHIDE_ROWS, 0, hideRows, rowsAreTheUsers},
        {ID_PRINT, ID_PRINT, 0, [](CommandContext& h, int, int) { h.g.Print(); }},
        {ID_EDIT_COPY, ID_EDIT_COPY, 0,
         // The selected rows' symbols as text, one per line: what a row drag carries too.
         [](CommandContext& h, int, int) {
             QApplication::clipboard()->setText(QString::fromStdString(h.g.SelectedRowSymbolsText()));
         },
         [](Here h, int, int) { return !h.g.SelectedRowSymbolsText().empty(); }, nullptr, notEditing},
        {ID_EDIT_PASTE, ID_EDIT_PASTE, 0, [](CommandContext& h, int, int) { h.view.PasteSymbols(h); },
         // Symbols from the clipboard, in a sheet that takes symbols from other windows (the
         // same sheets that take drops).
         [](Here h, int, int) {
             return h.g.m_settings.allowDrop && !QApplication::clipboard()->text().trimmed().isEmpty();
         },
         nullptr, notEditing},

        // Alerts.
        {ID_RESET_ALERTS_ALL, ID_RESET_ALERTS_ALL, 0,
         [](CommandContext& h, int, int) {
             h.g.ResetAllAlerts();
             h.g.viewport()->update();
             TellAlertsReset(&h.view);
         }},
        {ID_RESET_ALERT, ID_RESET_ALERT, 0,
         [](CommandContext& h, int, int) {
             const GridCellId at = h.AlertCell();
             h.g.ResetCellAlert(at.row, at.col);
             TellAlertsReset(&h.view);
         },
         [](Here h, int, int) {
             const GridCellId at = h.AlertCell();
             return at.row >= h.g.GetFixedRowCount() && at.row < h.g.GetRowCount() && h.g.IsDataColumn(at.col);
         }},
        {ID_RESET_COLUMN_ALERTS, ID_RESET_COLUMN_ALERTS, 0,
         [](CommandContext& h, int, int) {
             h.g.ResetColumnAlerts(h.view.m_contextColumn);
             TellAlertsReset(&h.view);
         },
         columnChosen},
        {ID_CUSTOM_ALERT, ID_CUSTOM_ALERT, 0,
         [](CommandContext& h, int, int) {
             AddCustomAlert(h.ContextSymbol(),
                            QString::fromStdString(h.column->m_expression),
                            QString::fromStdString(h.g.GetItemText(0, h.view.m_contextColumn)));
         },
         [](Here h, int, int) { return h.column && h.column->m_kind == kColFormula; }},
        {ID_LINK_ADD, ID_LINK_ADD, 0, [](CommandContext& h, int, int) { h.view.EditAlertLink(h, -1); }},
        {ID_LINK_EDIT, ID_LINK_EDIT, 0,
         [](CommandContext& h, int, int) {
             int n;
             h.ContextAlertLink(&n);
             h.view.EditAlertLink(h, n);
         },
         alertLinkChosen},
        {ID_LINK_DELETE, ID_LINK_DELETE, 1, takeLinkAway, alertLinkChosen},
        {ID_LINK_HIDE, ID_LINK_HIDE, 0, takeLinkAway, alertLinkChosen},
        {ID_LINK_RESET, ID_LINK_RESET, 0,
         [](CommandContext& h, int, int) {
             int n;
             h.ContextAlertLink(&n)->m_fired.clear();
             TellAlertsReset(&h.view);
             h.Changed();
         },
         alertLinkChosen},
        {ID_LINK_HIDE_ALL, ID_LINK_HIDE_ALL, 1, turnAllLinks, anyLinkToTurn},
        {ID_LINK_SHOW_ALL, ID_LINK_SHOW_ALL, 0, turnAllLinks, anyLinkToTurn},
    };
    return RunCommandRow(rows, here, id, ui);
}

void CSgView::DeleteContextColumns(const CommandContext& here)
{
    CGridCtrl& g = here.g;
    if (g_AppPreferences.ConfirmColDelete &&
        ShowMessageBox(this, QString::fromLatin1(kConfirmColumnDelete), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Several selected columns go together (the grid keeps the symbol column); right to left,
    // so the indexes still to delete keep their places.
    const std::vector<int> doomed = here.ColumnsActedOn();
    for (auto c = doomed.rbegin(); c != doomed.rend(); ++c)
        g.DeleteColumn(*c);
    m_contextColumn = -1;
    here.Changed();
}

void CSgView::InsertColumnFromFormulaDialog(const CommandContext& here)
{
    CFormulaDlg dlg(this, QString(), QString());
    if (dlg.exec() != QDialog::Accepted || dlg.Formula().isEmpty())
        return;
    const int c = here.g.InsertFormulaColumn(IsDataColumn(m_contextColumn) ? m_contextColumn : -1,
                                             dlg.Name().toStdString(), dlg.Formula().toStdString());
    if (c >= 0)
        here.g.AutoSizeColumn(c);
    here.Changed();
}

void CSgView::DeleteAllRows(const CommandContext& here)
{
    if (ShowMessageBox(this, QString::fromLatin1(kConfirmDeleteAllRows), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    here.g.ClearRows();
    if (here.g.GetRowCount() <= here.g.GetFixedRowCount())
        here.g.InsertRow(std::string());
    here.Changed();
}

void CSgView::EditAlertLink(const CommandContext& here, int n)
{
    GridAlertLinks links(here.g);
    CAlertLinkDlg dialog(this, &links, n);
    if (dialog.exec() == QDialog::Accepted)
        here.Changed();
}

void CSgView::PasteSymbols(const CommandContext& here)
{
    // The symbols become rows above the focus row.
    const int at = here.focus.row >= here.g.GetFixedRowCount() ? here.focus.row : -1;
    m_doc->SetBusy(true);
    const int rows = here.g.InsertSymbolLines(QApplication::clipboard()->text().toStdString(), at);
    m_doc->SetBusy(false);
    if (rows > 0)
        here.Changed();
}
