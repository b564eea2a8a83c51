// The chart view's own commands: overlays, panes and scales, the flags the user toggles, the
// tab bar, alerts, picture export and publishing, printing, the cursor window and the chart's
// look while the feed's connection is bad.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include "util/print_job.h"
#include <cmath>
#include <limits>
#include <memory>

#include "marketdata/data_set_manager.h"
#include "framework/base_frame.h"
#include "framework/shell_hooks.h"
#include "util/app_preferences.h"
#include "util/draw_helpers.h"
#include "util/image_export.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "chart/chart_doc.h"
#include "chart/chart_property_sheet.h"
#include "chart/chart_side_dialogs.h"
#include "chart/chart_tab_bar.h"
#include "chart/chart_view.h"
#include "chart/cursor_window.h"
#include "chart/snapshot_widget.h"
#include "formula/overlay_symbol_table.h"
#include "marketdata/data_feed.h"
#include "marketdata/feed_connection_state.h"
#include "studies/chart_study.h"
#include "studies/formula_study_dialogs.h"
#include "studies/line_tool_note.h"
#include "studies/study_factory.h"

namespace {

// The flags of the chart that a command turns on and off, with the menu's check mark.
struct FlagCommand {
    int id;
    // Pointer to the int member of ChartSettings that the command flips. OnViewCommand reads and
    // writes it through s.*flag, so a new on/off flag needs only an entry in the table below.
    int ChartSettings::*flag;
    bool invalidates;
};
// OnViewCommand scans this table before its switch. An id listed here is answered here and never
// reaches the switch.
constexpr FlagCommand kFlagCommands[] = {
    {CChartView::ID_BREAKOUT_BARS, &ChartSettings::BreakoutBars, true},
    {CChartView::ID_LEADING_ZEROES, &ChartSettings::DisplayLeadingZeroes, true},
};

// Looks up the overlay symbol for a chart symbol: index 1 gives the secondary and any other index
// the tertiary. ApplyOverlay reads an empty result as no overlay defined for that symbol.
std::string OverlaySymbolOf(int index, const std::string& symbol)
{
    const COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    return index == 1 ? table.SecondarySymbol(symbol, IsSameInstrument) : table.TertiarySymbol(symbol, IsSameInstrument);
}

} // namespace

// --- child windows ---------------------------------------------------------------------------

void CChartView::CreateChildWindows()
{
    // Without a document no strips or cursor window are made here. The cursor-window methods below
    // check m_cursorWindow for null before they use it.
    if (!m_doc)
        return;
    // Both strips start hidden; LayoutTabBar, the last step, places them.
    m_intervalTabs = new CSymbolIntervalBar(CSymbolIntervalBar::IntervalStrip, m_doc, this);
    m_symbolTabs = new CSymbolIntervalBar(CSymbolIntervalBar::SymbolStrip, m_doc, this);
    m_intervalTabs->hide();
    m_symbolTabs->hide();
    // What the document read before this view existed.
    const ChartTabsHint& stored = m_doc->StoredTabs();
    // The tab texts must be set before the tabs are selected by text, or the selection would find
    // no matching tab.
    m_symbolTabs->SetTabTexts(stored.symbolTabs, stored.symbolGroup);
    m_intervalTabs->SetTabTexts(stored.intervalTabs, stored.intervalGroup);
    // Marks the tabs whose text equals the document's current symbol and interval.
    m_symbolTabs->SelectTabByText(QString::fromStdString(m_doc->GetSymbol()));
    m_intervalTabs->SelectTabByText(QString::fromStdString(m_doc->GetInterval()));
    // The cursor window is made after the strips and filled from the document straight away.
    m_cursorWindow = new CCursorWindow(m_doc, this);
    m_cursorWindow->ApplyDocument();
    LayoutTabBar();
}

CCursorWindow* CChartView::CursorWindow() const { return m_cursorWindow; }

// Both must hold: the user's preference to show a bad connection, and the feed reporting one. With
// the preference off, the chart never shows the bad-connection look.
bool CChartView::ShowsBadConnection() const
{
    return g_AppPreferences.DenoteBadConn && FeedReportsBadConnection(g_pDataFeed);
}

// --- overlays ----------------------------------------------------------------------------------

void CChartView::ToggleOverlay(int index)
{
    // Index 1 flips ShowSecondary and any other index flips ShowTertiary; the reference writes
    // straight into the document's settings.
    ChartSettings& s = m_doc->Settings();
    int& shown = index == 1 ? s.ShowSecondary : s.ShowTertiary;
    // Any nonzero value becomes 0 and 0 becomes 1, so the flag is always stored as 0 or 1.
    shown = shown ? 0 : 1;
    m_doc->SetModifiedFlag();
    // Turning on goes through ApplyOverlay with ask set, so a symbol without an overlay symbol
    // brings up the question to define one.
    if (shown) {
        ApplyOverlay(index, m_doc->GetSymbol(), true);
        return;
    }
    // Off: the document drops the overlay's study and symbol when it applies its links again.
    m_doc->ReapplySymbolInterval();
    RecalcPanes();
    update();
}

// Resolves the overlay symbol and then has the document rebuild its studies. With ask set, a
// missing symbol prompts the user and may clear the flag. Without ask, the user is never prompted,
// the flag is left as it is, and the document always reapplies.
void CChartView::ApplyOverlay(int index, const std::string& symbol, bool ask)
{
    ChartSettings& s = m_doc->Settings();
    int& shown = index == 1 ? s.ShowSecondary : s.ShowTertiary;
    std::string overlay = OverlaySymbolOf(index, symbol);
    bool declined = false;
    // The question is asked only when no overlay symbol exists and the caller allows asking.
    if (overlay.empty() && ask) {
        const QString question = QStringLiteral("There is no %1 overlay symbol defined for this symbol.  Would you "
                                                "like to define one?")
                                     .arg(index == 1 ? QStringLiteral("secondary") : QStringLiteral("tertiary"));
        if (AskYesNo(this, question)) {
            CChartPropertySheet sheet(this, m_doc, QString::fromStdString(symbol));
            sheet.exec();
        } else {
            shown = 0;
            declined = true;
        }
        overlay = OverlaySymbolOf(index, symbol);
    }
    // With ask set, the flag is cleared whenever there is still no overlay symbol. For example,
    // the user answers yes but closes the sheet without defining one: overlay stays empty, shown
    // becomes 0, declined stays false, and the document still reapplies.
    if (!(shown && !overlay.empty()) && ask)
        shown = 0;
    // Turned on and, with no symbol to show, off again: the chart stands as it stood and its
    // data is not asked for again.
    if (declined)
        return;
    // The document makes, re-points or drops the overlay price study from the flag and the table.
    m_doc->ReapplySymbolInterval();
    RecalcPanes();
    update();
}

// --- cursor window -----------------------------------------------------------------------------

QString CChartView::CursorPriceText(double price, int priceType)
{
    // The price text comes from the feed's formatter, with the view's price type first mapped
    // through PriceTypeCode.
    return QString::fromStdString(FeedPriceText(price, PriceTypeCode(priceType)));
}

// Nothing is rebuilt for a cursor window that is missing or hidden.
void CChartView::RefreshShownCursorWindow()
{
    if (m_cursorWindow && m_cursorWindow->isVisible())
        UpdateCursorWindow();
}

// The bar that every study builds its cursor values for; it is m_cursorBarOffset as the view last
// stored it.
int CChartView::CursorWindowBar() const
{
    return m_cursorBarOffset;
}

// The studies rebuild their cursor values even when no cursor window exists. Only the price text
// needs the window, so its null check comes after the loop.
void CChartView::UpdateCursorWindow()
{
    if (!m_doc)
        return;
    for (const auto& study : m_doc->Studies())
        study->BuildCursorValues(CursorWindowBar(), m_doc);
    if (!m_cursorWindow)
        return;
    m_cursorWindow->SetPriceText(CursorPriceText(m_cursorPrice, m_cursorPriceType));
}

// --- alerts ------------------------------------------------------------------------------------

void CChartView::CollectAlertFormulas(double value)
{
    // The list is emptied first, so a view without a document leaves no stale formulas.
    // AddViewCommandItems then adds no formula items.
    m_alertFormulas.clear();
    if (!m_doc)
        return;
    for (const auto& study : m_doc->Studies()) {
        // Each study is asked at the value under the click in its own scale.
        const QRect pane = study->PaneRect().toQRect();
        // A study whose pane holds the click point converts the click's y in its own scale.
        // Studies in other panes get the value passed in. For example, a click in a lower pane
        // gives that pane's studies their own value, and the price study gets the caller's value.
        const double v = pane.contains(m_menuPoint) ? study->YToValue(m_menuPoint.y()) : value;
        study->GetAlertFormulas(m_alertFormulas, v);
    }
    // The list is capped to the number of command ids from FIRST to LAST inclusive. If that range
    // spans 10 ids, 12 collected formulas are cut to the first 10, so every entry has an id.
    if (m_alertFormulas.size() > size_t(ID_ALERT_FORMULA_LAST - ID_ALERT_FORMULA_FIRST + 1))
        m_alertFormulas.resize(size_t(ID_ALERT_FORMULA_LAST - ID_ALERT_FORMULA_FIRST + 1));
}

// --- printing ----------------------------------------------------------------------------------

void CChartView::PrintChart(QPagedPaintDevice& device)
{
    if (!m_doc)
        return;
    // The layout is recomputed first so that m_chartRect, read below for scaling, matches the
    // current window.
    RecalcLayout(false);
    QPainter p;
    // If the print job cannot begin, nothing is drawn.
    if (!BeginPrintJob(p, device, this))
        return;
    // The printable rectangle, in device pixels at the device's logical DPI. area is the same size
    // moved to the origin, since the painter already draws relative to the printable area.
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const QRect area(0, 0, page.width(), page.height());
    // The heading in the printer's own font, sized for print as every window's heading is; the
    // chart's font is sized in screen pixels and reads only under the chart's scaling below.
    const int header = DrawPrintHeader(p, area, m_doc->GetTitle());
    const QRect chart = m_chartRect.toQRect();
    // An empty chart rectangle leaves the page with only its heading. It also keeps the division
    // by the chart's width and height below from being by zero.
    if (chart.isEmpty())
        return;
    // The smaller of the two ratios fits the chart inside the page below the heading without
    // distorting it. Example: area 4800x6000, header 200, chart 800x600 gives min(6, 5800/600 =
    // 9.67) = 6, so the chart prints 4800x3600.
    const double scale = std::min(double(area.width()) / chart.width(), double(area.height() - header) / chart.height());
    // Translate comes before scale, so the heading offset is in page pixels while the clip and
    // drawing below are in chart coordinates.
    p.translate(area.left(), area.top() + header);
    p.scale(scale, scale);
    p.setClipRect(chart);
    // The font is set after scaling so its screen-pixel size grows with the chart.
    p.setFont(FontFromLogFont(m_doc->Settings().ChartFont));
    DrawChart(p, m_chartRect, chart);
}

// --- commands ----------------------------------------------------------------------------------

bool CChartView::OnViewCommand(int id, CCmdUI* ui)
{
    // Each command has two uses. With ui set, the code only reports enabled and checked state.
    // With ui null, it carries the command out. Returning true means the id belongs to this view;
    // false leaves it to other handlers.
    if (!m_doc)
        return false;
    // The snapshot command is handed off whole, before the settings are touched.
    if (id == kSnapshotCommandId)
        return RunSnapshotCommand(this, ui);
    ChartSettings& s = m_doc->Settings();
    // Shorthand that sets the check mark only when the menu is being queried.
    auto check = [&](bool on) {
        if (ui)
            ui->SetCheck(on);
    };
    for (const FlagCommand& f : kFlagCommands) {
        if (f.id != id)
            continue;
        if (ui) {
            ui->SetCheck(s.*f.flag != 0);
            // Breakout bars can only be turned on while the first series' chart type is 0 or 1.
            // The check mark shows whatever the stored flag is.
            if (id == ID_BREAKOUT_BARS)
                ui->Enable(s.series[0].chartType == 0 || s.series[0].chartType == 1);
        } else {
            s.*f.flag = s.*f.flag ? 0 : 1;
            m_doc->SetModifiedFlag();
            update();
        }
        return true;
    }
    // Formula ids map to indexes into m_alertFormulas, for example FIRST+2 to index 2. An id past
    // the list's end is still claimed but does nothing.
    if (id >= ID_ALERT_FORMULA_FIRST && id <= ID_ALERT_FORMULA_LAST) {
        const size_t n = size_t(id - ID_ALERT_FORMULA_FIRST);
        if (!ui && n < m_alertFormulas.size())
            AddCustomAlert(QString::fromStdString(m_doc->GetSymbol()),
                                     QString::fromStdString(m_alertFormulas[n]), QString());
        return true;
    }
    // pane is null when the clicked pane id does not exist. paneStudies is then empty and the pane
    // commands are greyed.
    CChartPane* pane = m_doc->GetPane(m_clickedPane);
    // Collects, in the document's order, the studies whose pane id equals the clicked pane.
    auto paneStudies = [&] {
        std::vector<CChartStudy*> out;
        for (const auto& st : m_doc->Studies())
            if (pane && st->GetPaneId() == m_clickedPane)
                out.push_back(st.get());
        return out;
    };
    switch (id) {
    case ID_CHART_PREFERENCES:
        if (!ui) {
            CChartPropertySheet sheet(this, m_doc);
            if (sheet.exec() == QDialog::Accepted) {
                // Only on OK: the axis widths are zeroed and m_layoutDone cleared so RecalcPanes
                // measures everything again under the new settings.
                m_leftAxisWidth = m_rightAxisWidth = 0;
                m_doc->ReapplySymbolInterval();
                m_layoutDone = false;
                RecalcPanes();
                update();
            }
        }
        return true;
    case ID_TOGGLE_SECONDARY:
    case ID_TOGGLE_TERTIARY: {
        // The secondary toggle works on index 1 and the tertiary on index 2, matching
        // OverlaySymbolOf.
        const int index = id == ID_TOGGLE_SECONDARY ? 1 : 2;
        if (ui)
            check((index == 1 ? s.ShowSecondary : s.ShowTertiary) != 0);
        else
            ToggleOverlay(index);
        return true;
    }
    case ID_OVERLAY_SYMBOLS:
        if (!ui) {
            // After the sheet closes, whether accepted or not, both overlays are reapplied without
            // asking: tertiary first, then secondary. Each pass reapplies the document and lays
            // out the panes.
            CChartPropertySheet sheet(this, m_doc, QString::fromStdString(m_doc->GetSymbol()));
            sheet.exec();
            ApplyOverlay(2, m_doc->GetSymbol(), false);
            ApplyOverlay(1, m_doc->GetSymbol(), false);
        }
        return true;
    case ID_SEPARATE_PANE: {
        const std::vector<CChartStudy*> studies = paneStudies();
        if (ui) {
            // Enabled only for a pane id of 1 or more holding at least two studies. The first
            // study stays; each from index 1 on is moved out.
            ui->Enable(m_clickedPane >= 1 && studies.size() > 1);
        } else if (m_clickedPane >= 1 && studies.size() > 1) {
            for (size_t i = 1; i < studies.size(); ++i) {
                // Each study is released from its pane before AddStudy with false places it again.
                m_doc->ReleasePane(studies[i]->GetPaneId(), true);
                // The study stays in the document's list; the view gives it a pane of its own.
                AddStudy(std::unique_ptr<CChartStudy>(studies[i]), false);
            }
        }
        return true;
    }
    case ID_CURSOR_TRACKING:
        if (ui) {
            check(s.CursorTracking != 0);
        } else {
            // Turning tracking off resets the cursor and repaints. Turning it on only stores the
            // flag.
            s.CursorTracking = s.CursorTracking ? 0 : 1;
            m_doc->SetModifiedFlag();
            if (!s.CursorTracking) {
                ResetCursor();
                update();
            }
        }
        return true;
    case ID_CURSOR_WINDOW:
        if (ui) {
            check(s.CursorWindow != 0);
        } else {
            // The flag is stored even when no cursor window exists. When the flag is on, the
            // window is also raised above its siblings.
            s.CursorWindow = s.CursorWindow ? 0 : 1;
            m_doc->SetModifiedFlag();
            if (m_cursorWindow) {
                m_cursorWindow->setVisible(s.CursorWindow != 0);
                if (s.CursorWindow)
                    m_cursorWindow->raise();
            }
        }
        return true;
    case ID_LOCK_VERT_SCALING:
        if (ui) {
            // The menu item is greyed while auto scale is on. Executing the command does not check
            // auto scale itself: turning the lock off always works, and turning it on needs at
            // least one study.
            ui->Enable(!s.AutoScale);
            check(s.LockVertScaling != 0);
        } else if (s.LockVertScaling) {
            s.LockVertScaling = 0;
            m_doc->SetModifiedFlag();
        } else if (m_doc->StudyCount() > 0) {
            s.LockVertScaling = 1;
            m_doc->SetModifiedFlag();
        }
        return true;
    case ID_EDIT_LINES: {
        // runLines is a callable that may be empty. The command needs it set and at least one line
        // tool in the document.
        auto& run = GetChartSideDialogs().runLines;
        if (ui) {
            ui->Enable(run && !m_doc->LineTools().empty());
        } else if (run && !m_doc->LineTools().empty()) {
            run(this, m_doc);
            update();
        }
        return true;
    }
    case ID_TAB_BAR:
    case ID_TAB_AUTO_HIDE: {
        // Both flags share one handler. After the flip, the tab bar is updated through OnUpdate
        // with the TabBar hint and the panes are laid out again.
        int& flag = id == ID_TAB_BAR ? s.SymTabVisible : s.SymTabAutoHide;
        if (ui) {
            check(flag != 0);
        } else {
            flag = flag ? 0 : 1;
            m_doc->SetModifiedFlag();
            OnUpdate(nullptr, ChartHint::TabBar, nullptr);
            RecalcPanes();
            update();
        }
        return true;
    }
    case ID_TAB_REMOVE: {
        // m_contextStrip is the strip whose context menu is open. A ContextTab below 0 means no
        // tab was under the click.
        CSymbolIntervalBar* strip = m_contextStrip;
        const bool has = strip && strip->ContextTab() >= 0;
        if (ui) {
            ui->Enable(has);
        } else if (has) {
            // The context tab is cleared after removal so the removed index is not used again.
            strip->RemoveTab(strip->ContextTab());
            strip->ClearContextTab();
        }
        return true;
    }
    case ID_TAB_REMOVE_ALL: {
        CSymbolIntervalBar* strip = m_contextStrip;
        const bool has = strip && strip->TabCount() > 0;
        // The confirmation is asked only when the command runs, never while the menu is being
        // built.
        if (ui)
            ui->Enable(has);
        else if (has && AskYesNo(this, QStringLiteral("Are you sure you want to remove all items?")))
            strip->RemoveAllTabs(true);
        return true;
    }
    case ID_TAB_PROPERTIES:
        if (!ui) {
            // The dialog edits a copy of the four tab-bar settings. They are written back, and the
            // document marked modified, only on OK.
            TabBarProps props{s.SibAutoCycle, s.SibRememberInterval, s.SibRememberSymbol, s.SibRememberLineTools};
            // The unique_ptr owns the dialog, which is deleted when this case ends.
            std::unique_ptr<QDialog> dlg(CreateTabBarPropsDlg(this, &props));
            if (dlg->exec() == QDialog::Accepted) {
                s.SibAutoCycle = props.autoCycle;
                s.SibRememberInterval = props.rememberInterval;
                s.SibRememberSymbol = props.rememberSymbol;
                s.SibRememberLineTools = props.rememberLineTools;
                m_doc->SetModifiedFlag();
            }
        }
        return true;
    case ID_EASY_ALERTS: {
        auto& run = GetFormulaStudyDialogs().runEasyAlerts;
        if (ui)
            ui->Enable(bool(run));
        else if (run)
            run(this, 1, this, QString::fromStdString(m_doc->GetSymbol()), QString::fromStdString(m_doc->GetInterval()));
        return true;
    }
    case ID_CUSTOM_ALERT:
        if (!ui)
            AddCustomAlert(QString::fromStdString(m_doc->GetSymbol()), QString(), QString());
        return true;
    case ID_ADD_LINE_ALERT: {
        // Needs a selected line tool that is not a note.
        CLtTool* selected = m_doc->SelectedLineTool();
        const bool isLine = selected && selected->Kind() != LtNote;
        if (ui) {
            ui->Enable(isLine);
        } else if (isLine) {
            LineHitInfo info;
            // m_toolView is refreshed before PointAt and HitTest use it below.
            m_toolView.RefreshContext();
            const CChartPoint at = PointAt(m_menuPoint, 0);
            // A part of the tool that no alert can follow (a retracement's anchor line or its
            // vertical line) gives way to the tool's own alert line.
            if (!at.IsPlaced() || !selected->HitTest(m_toolView, at, &info) || info.geometry == LtGeoNote) {
                // info is reset before FillAlertLine, so nothing from a failed or note hit carries
                // into the alert.
                info = LineHitInfo();
                selected->FillAlertLine(m_toolView, &info);
            }
            // The alert's key joins symbol and interval with a comma; symbol X at interval 5 gives
            // "X,5".
            AddSimpleAlert(QString::fromStdString(m_doc->GetSymbol() + "," + m_doc->GetInterval()), info);
        }
        return true;
    }
    case ID_INVERT_SCALE: {
        const std::vector<CChartStudy*> studies = paneStudies();
        if (ui) {
            ui->Enable(pane != nullptr);
            // The check mark follows only the first study in the pane. The toggle flips each study
            // on its own, so studies that differ stay different after it.
            check(!studies.empty() && studies.front()->IsInverted());
        } else if (pane) {
            for (CChartStudy* st : studies)
                st->SetInvertScale(st->IsInverted() ? 0 : 1);
            m_doc->SetModifiedFlag();
            update();
        }
        return true;
    }
    case ID_SET_SCALE: {
        auto& run = GetChartSideDialogs().runSetScale;
        // Only the first study's draw range is set. GetStudy(0) is null on a chart without
        // studies.
        CChartStudy* first = m_doc->GetStudy(0);
        // Greyed only on a chart left without studies: there is no scale to set.
        if (ui) {
            ui->Enable(run && first);
        } else if (run && first) {
            double bottom = 0, top = 0;
            // The dialog opens on the study's current range. The two answers are sorted
            // afterwards, so maximum 10 and minimum 20 still give SetDrawRange(10, 20).
            first->GetDrawRange(&bottom, &top);
            double maximum = top, minimum = bottom;
            if (run(this, &maximum, &minimum)) {
                // Auto scale is turned off so the chosen range is kept rather than recomputed.
                s.AutoScale = 0;
                m_doc->SetModifiedFlag();
                first->SetDrawRange(std::min(maximum, minimum), std::max(maximum, minimum));
                update();
            }
        }
        return true;
    }
    case ID_SHARED_SCALE: {
        const std::vector<CChartStudy*> studies = paneStudies();
        if (ui) {
            // The item is checked while the pane shares a scale. It stays enabled then, so it can
            // be turned off, and otherwise needs at least two studies in the pane.
            const bool on = pane && pane->commonScale;
            check(on);
            ui->Enable(on || (pane && studies.size() > 1));
        } else if (pane) {
            pane->commonScale = pane->commonScale ? 0 : 1;
            m_doc->SetModifiedFlag();
            update();
        }
        return true;
    }
    case ID_EXPORT_IMAGE:
        if (!ui)
            ExportWindowImage(this, QStringLiteral("Export Chart"), m_doc->IsTitleHidden(), false);
        return true;
    case ID_PUBLISH_IMAGE:
        if (!ui)
            PublishWindowImage(this, QStringLiteral("Publish Chart"), m_doc->IsTitleHidden(), false);
        return true;
    case ID_FILE_PRINT:
        if (!ui) {
            // The chart prints only if the print dialog is accepted.
            QPrinter printer(QPrinter::HighResolution);
            if (ExecPrintDialog(printer, this))
                PrintChart(printer);
        }
        return true;
    default:
        return false;
    }
}

// --- menus -------------------------------------------------------------------------------------

void CChartView::AddViewCommandItems(QMenu* menu)
{
    // Each item's enabled and check state is taken once, from OnViewCommand queried with a CCmdUI
    // while the menu is built. Triggering the item calls OnViewCommand again with a null ui to run
    // the command.
    auto add = [this](QMenu* m, const QString& text, int id) {
        QAction* a = m->addAction(text);
        a->setData(id);
        CCmdUI ui(id);
        OnViewCommand(id, &ui);
        a->setEnabled(ui.IsEnabled());
        a->setCheckable(ui.IsCheckable());
        a->setChecked(ui.IsChecked());
        // The QPointer turns a trigger that arrives after the view is gone into a no-op.
        QPointer<CChartView> self = this;
        connect(a, &QAction::triggered, this, [self, id] {
            if (self)
                self->OnViewCommand(id, nullptr);
        });
        return a;
    };
    menu->addSeparator();
    add(menu, QStringLiteral("&Chart Preferences..."), ID_CHART_PREFERENCES);
    QMenu* overlays = menu->addMenu(QStringLiteral("Overlays"));
    add(overlays, QStringLiteral("Toggle Secondary Chart"), ID_TOGGLE_SECONDARY);
    add(overlays, QStringLiteral("Toggle Tertiary Chart"), ID_TOGGLE_TERTIARY);
    add(overlays, QStringLiteral("Overlay Symbols..."), ID_OVERLAY_SYMBOLS);
    QMenu* panes = menu->addMenu(QStringLiteral("Pane"));
    add(panes, QStringLiteral("Separate Charts in Pane"), ID_SEPARATE_PANE);
    add(panes, QStringLiteral("Invert Scale"), ID_INVERT_SCALE);
    add(panes, QStringLiteral("Use Shared Scale"), ID_SHARED_SCALE);
    add(panes, QStringLiteral("Set Scale..."), ID_SET_SCALE);
    add(menu, QStringLiteral("Lock Vertical Scaling"), ID_LOCK_VERT_SCALING);
    add(menu, QStringLiteral("Breakout Bars"), ID_BREAKOUT_BARS);
    add(menu, QStringLiteral("Display Leading Zeroes"), ID_LEADING_ZEROES);
    add(menu, QStringLiteral("Cursor Tracking"), ID_CURSOR_TRACKING);
    add(menu, QStringLiteral("Cursor Window"), ID_CURSOR_WINDOW);
    add(menu, QStringLiteral("Snapshot"), kSnapshotCommandId);
    QMenu* tabs = menu->addMenu(QStringLiteral("Symbol/Interval Bar"));
    add(tabs, QStringLiteral("Symbol/Interval Bar"), ID_TAB_BAR);
    add(tabs, QStringLiteral("Auto Hide"), ID_TAB_AUTO_HIDE);
    add(tabs, QStringLiteral("&Properties..."), ID_TAB_PROPERTIES);
    // The drawing tools of the whole chart; a tool's own commands are on the menu of the tool.
    QMenu* lines = menu->addMenu(QStringLiteral("Lines"));
    // These items are queried and run through OnCmdMsg, not OnViewCommand. Only their enabled
    // state is copied; they get no check marks.
    for (const auto& [text, id] : {std::pair{"Pre&ferences...", int(ID_LINE_PREFERENCES)},
                                   {"&Display All Notes", int(ID_DISPLAY_ALL_NOTES)},
                                   {"&Minimize All Notes", int(ID_MINIMIZE_ALL_NOTES)},
                                   {"All Lines For &All Symbols", int(ID_DELETE_ALL_LINES)},
                                   {"All Lines For &Current Symbol", int(ID_DELETE_SYMBOL_LINES)},
                                   {"All Notes For &All Symbols", int(ID_DELETE_ALL_NOTES)},
                                   {"All Notes For &Current Symbol", int(ID_DELETE_SYMBOL_NOTES)},
                                   {"Edit Lines...", int(ID_EDIT_LINES)}}) {
        // A separator goes before the notes group, the delete group and the edit item.
        if (id == ID_DISPLAY_ALL_NOTES || id == ID_DELETE_ALL_LINES || id == ID_EDIT_LINES)
            lines->addSeparator();
        QAction* a = lines->addAction(QString::fromLatin1(text));
        a->setData(id);
        CCmdUI ui(id);
        OnCmdMsg(id, &ui);
        a->setEnabled(ui.IsEnabled());
        QPointer<CChartView> self = this;
        connect(a, &QAction::triggered, this, [self, id = id] {
            if (self)
                self->OnCmdMsg(id, nullptr);
        });
    }
    QMenu* alerts = menu->addMenu(QStringLiteral("Alerts"));
    add(alerts, QStringLiteral("Easy Alerts..."), ID_EASY_ALERTS);
    add(alerts, QStringLiteral("Custom Alert..."), ID_CUSTOM_ALERT);
    // Formula items appear only when CollectAlertFormulas left some. Formula i gets id FIRST+i,
    // which OnViewCommand turns back into index i.
    if (!m_alertFormulas.empty()) {
        alerts->addSeparator();
        for (size_t i = 0; i < m_alertFormulas.size(); ++i)
            add(alerts, QString::fromStdString(m_alertFormulas[i]), ID_ALERT_FORMULA_FIRST + int(i));
    }
    menu->addSeparator();
    add(menu, QStringLiteral("&Export as Image.."), ID_EXPORT_IMAGE);
    add(menu, QStringLiteral("Publish to Web as Image..."), ID_PUBLISH_IMAGE);
    add(menu, QStringLiteral("&Print..."), ID_FILE_PRINT);
}

// --- caption strip while the title bar is hidden -------------------------------------------------

void CChartView::DrawCaptionStrip(QPainter& p)
{
    // The rectangles are cleared on every paint, so CaptionStripClick finds no button while the
    // title bar is shown.
    for (QRect& r : m_captionButtons)
        r = QRect();
    if (!m_doc || !m_doc->IsTitleHidden())
        return;
    const QFontMetrics fm(QApplication::font());
    // The strip is at least 17 pixels high, or the application font's height plus 2 if that is
    // larger.
    const int h = std::max(17, fm.height() + 2);
    const QRect strip(m_chartRect.left, m_chartRect.top, m_chartRect.width(), h);
    const QPalette& pal = palette();
    p.save();
    p.setClipping(false);
    // The buttons the frame's caption would carry, drawn as every caption draws them: interval
    // and symbol link, and help while a plug-in study offers it, from the right edge leftwards.
    // Only their corner is the strip's: the price pane's top-left holds the chart's caption line
    // (the price study draws it while the title bar is hidden), which a band across the whole
    // width would cover.
    const LinkButtonRects where = PlaceLinkButtons(strip, m_doc->GetIntervalStatus() >= 0, m_doc->HasPluginHelp() != 0);
    // Starts one past the strip's right edge and moves to 3 pixels left of the leftmost button.
    // Example: right edge 499 and buttons at 460 and 440 give 437, so the band is 63 wide; with no
    // buttons, nothing is filled.
    int buttonsLeft = strip.right() + 1;
    for (const QRect& r : {where.first, where.second, where.third})
        if (!r.isEmpty())
            buttonsLeft = std::min(buttonsLeft, r.left() - 3);
    if (buttonsLeft <= strip.right())
        p.fillRect(QRect(buttonsLeft, strip.top(), strip.right() + 1 - buttonsLeft, h),
                   hasFocus() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
    const LinkButtonRects buttons = DrawLinkButtons(p, strip, m_doc->GetSymbolStatus(), m_doc->GetIntervalStatus(),
                                                    m_doc->HasPluginHelp() != 0);
    // The slots are 0 interval, 1 symbol, 2 help, and CaptionStripClick reads them by these
    // indexes. The order differs from the order in which DrawLinkButtons returns them.
    m_captionButtons[0] = buttons.second;
    m_captionButtons[1] = buttons.first;
    m_captionButtons[2] = buttons.third;
    p.restore();
}

// Returns true only when a caption button took the click, so the caller does not handle it as
// well.
bool CChartView::CaptionStripClick(QPoint pt, Qt::MouseButton button)
{
    if (!m_doc || !m_doc->IsTitleHidden())
        return false;
    // Help is tested first and takes either mouse button. A right click on a link button opens the
    // link-group menu. A left click flips that link between white and black, and any status other
    // than white becomes white.
    const bool onInterval = m_captionButtons[0].contains(pt);
    const bool onSymbol = m_captionButtons[1].contains(pt);
    const bool onHelp = m_captionButtons[2].contains(pt);
    if (!onInterval && !onSymbol && !onHelp)
        return false;
    if (onHelp) {
        // Either button: the help of the chart's plug-in studies.
        const QPoint at = mapToGlobal(pt);
        m_doc->ShowPluginHelpMenu(qobject_cast<CBaseFrame*>(parentWidget()), at.x(), at.y());
    } else if (button == Qt::RightButton) {
        CBaseFrame::PopUpLinkGroupMenu(m_doc, onSymbol, mapToGlobal(pt));
    } else if (onInterval) {
        m_doc->SetIntervalGroup(m_doc->GetIntervalStatus() == kLinkWhite ? kLinkBlack : kLinkWhite);
    } else {
        m_doc->SetSymbolGroup(m_doc->GetSymbolStatus() == kLinkWhite ? kLinkBlack : kLinkWhite);
    }
    update();
    return true;
}
