// The chart view's drawing-tool layer: the drawing modes and the price magnet with their
// commands, placing, selecting and dragging tools with the mouse, the Delete and Shift keys,
// and the tools' place in the paint.
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>
#include <cmath>
#include <functional>

#include "util/profile.h"
#include "util/profile_widgets.h"
#include "chart/chart_note_editor.h"
#include "chart/chart_view.h"
#include "studies/chart_study.h"
#include "studies/line_tool_note.h"
#include "studies/line_tool_sheet.h"

namespace {

// The last mode chosen in any chart: every chart view takes it when activated.
int g_lastToolMode = LtSelectMode;

int& MagnetFlag()
{
    static int flag = GetProfileYesNo(QStringLiteral("ChartView"), QStringLiteral("PriceMagnet"), 1);
    return flag;
}

struct ModeCommand {
    int id;
    int mode;
};
constexpr ModeCommand kModeCommands[] = {
    {CChartView::ID_LINE, LtLine},           {CChartView::ID_RAY, LtRay},
    {CChartView::ID_EXTENDED_LINE, LtExtended}, {CChartView::ID_RETRACEMENT, LtRetracement},
    {CChartView::ID_REGRESSION, LtRegression}, {CChartView::ID_NOTES, LtNote},
    {CChartView::ID_SPEED_RESISTANCE, LtSpeedResistance}, {CChartView::ID_POINTER, LtSelectMode},
};

} // namespace

// --- the chart as the tools see it -----------------------------------------------------------

CChartToolView::CChartToolView(CChartView* view)
    : m_view(view), m_history([view] {
          // Called on the feed's thread: the view repaints on its own, and the tools read then.
          QMetaObject::invokeMethod(view, [view] { view->update(); }, Qt::QueuedConnection);
      })
{
}

long CChartToolView::TimeToIndex(FeedTime time) { return m_view->TimeToIndex(time); }

long CChartToolView::PointToIndex(const CChartPoint& point)
{
    CChartStudy* price = m_view->GetDocument() ? m_view->GetDocument()->GetStudy(0) : nullptr;
    CFeedTRecordSet* set = price ? price->GetRecordSet() : nullptr;
    const LineDrawContext& c = Context();
    if (!set || !c.HasBars())
        return CLtView::PointToIndex(point);
    long first = 0, last = 0;
    {
        CFeedReadLock lock(set);
        set->GetRecRange(&first, &last);
    }
    // The newest shown column is the set's last record.
    return last + std::lround(c.PointPosition(point) - c.NewestShownPosition());
}

bool CChartToolView::ReadBarsBetween(FeedTime t1, FeedTime t2, std::vector<LtBar>* bars)
{
    const LineDrawContext& c = Context();
    if (!c.HasBars() || (t1 >= c.bars.front() && t2 <= c.bars.back()))
        return CLtView::ReadBarsBetween(t1, t2, bars);
    CChartStudy* price = m_view->GetDocument() ? m_view->GetDocument()->GetStudy(0) : nullptr;
    CFeedTRecordSet* set = price ? price->GetRecordSet() : nullptr;
    if (!set)
        return CLtView::ReadBarsBetween(t1, t2, bars);
    char expression[256] = {};
    {
        CFeedReadLock lock(set);
        set->GetExpr(expression, int(sizeof expression), true, nullptr);
    }
    // From the series' newest bar back to t1: a chart scrolled back holds bars newer than its own.
    const bool holdsNewer = c.NewestShownPosition() < double(c.bars.size() - 1);
    const long scrolled = holdsNewer ? 0 : -long(ScrolledBackOf(m_view->GetDocument()->Settings().ChartOffset));
    const long reach = long(std::ceil(c.BarsBetween(t1, c.bars.back()))) + 2 + scrolled;
    return m_history.Read(expression, t1, t2, reach, bars);
}
int CChartToolView::PriceToY(double price) { return m_view->PriceToY(price); }
bool CChartToolView::GetBarOHLC(long index, double* open, double* high, double* low, double* close)
{
    return m_view->GetBarOHLC(index, open, high, low, close);
}
int CChartToolView::BarSpacing()
{
    return m_view->GetDocument() ? m_view->GetDocument()->Settings().BarSpacing : 1;
}
QRect CChartToolView::PlotRect() { return m_view->PlotRect().toQRect(); }
bool CChartToolView::ShiftDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

void CChartToolView::RefreshContext()
{
    LineDrawContext& c = Context();
    CChartDoc* doc = m_view->GetDocument();
    const ChartSettings* settings = doc ? &doc->Settings() : nullptr;
    c.bars = m_view->VisibleBars();
    c.newestShown = std::size_t(-1);
    c.logScale = settings && settings->LogScale ? 1 : 0;
    c.barSpacing = settings ? std::max(1, settings->BarSpacing) : 1;
    const WinRect plot = m_view->PlotRect();
    c.newestX = m_view->NewestBarX();
    c.plotLeft = plot.left;
    c.plotRight = plot.right - 1;
    c.drawMin = c.drawMax = 0.0;
    c.interval = 0;
    c.priceType = 0;
    CChartStudy* price = doc ? doc->GetStudy(0) : nullptr;
    if (!price)
        return;
    price->GetDrawRange(&c.drawMin, &c.drawMax);
    CFeedTRecordSet* set = price->GetRecordSet();
    if (!set)
        return;
    char expression[256] = {};
    {
        CFeedReadLock lock(set);
        c.interval = set->GetIntervalDWord();
        set->GetExpr(expression, int(sizeof expression), true, nullptr);
        const short close = OhlcFieldsOf(*set).close;
        c.priceType = close >= 0 ? set->GetPriceType(close) : 0;
    }
    HoldDataBars(expression);
}

// The chart's record set holds the bars it shows; a tool's point before them, or the bars after
// them on a chart scrolled back, lie among bars of the data that only the series' own history set
// holds. Those are joined to the shown ones, so every time inside the data is placed on its own bar.
void CChartToolView::HoldDataBars(const char* expression)
{
    LineDrawContext& c = Context();
    CChartDoc* doc = m_view->GetDocument();
    if (!c.HasBars() || !doc)
        return;
    const long scrolled = -long(ScrolledBackOf(doc->Settings().ChartOffset));
    // Ticks a feed completes late may stand out of time order: a point's time inside the shown
    // span may then still belong to a tick before them.
    const bool inOrder = std::is_sorted(c.bars.begin(), c.bars.end());
    FeedTime earliest = c.bars.front();
    bool outside = false;
    const std::string symbol = doc->GetSymbol();
    for (const auto& tool : doc->LineTools())
        if (tool->IsForSymbol(symbol))
            for (const CChartPoint* p : {&tool->Anchor(), &tool->SecondPoint()}) {
                if (!p->IsPlaced() || p->time == 0)
                    continue;
                if (!c.HoldsFrom(p->time)
                    || (!inOrder && p->time <= c.bars.back()
                        && std::find(c.bars.begin(), c.bars.end(), p->time) == c.bars.end())) {
                    earliest = std::min(earliest, p->time);
                    outside = true;
                }
            }
    if (scrolled <= 0 && !outside)
        return;
    // Past the held bars the count is the rule's (or, for ticks, the mean step's) estimate: half
    // as many again, so that a short estimate is made good by the next request.
    const long estimate = long(std::ceil(c.BarsBetween(earliest, c.bars.back()))) + 2 + scrolled;
    const long reach = outside ? std::max(estimate + estimate / 2, 2 * long(c.bars.size())) + 16 : estimate;
    std::vector<FeedTime> data;
    m_history.Times(expression, reach, &data);
    // The shown bars stand among the data's as one run, found by the times of its oldest bars (a
    // live bar may reach one set before the other; ticks a feed completes late may stand out of
    // time order, so no search in time order). Until the history set holds them, the shown bars
    // stand alone.
    const long shown = long(c.bars.size());
    const auto start = std::search(data.begin(), data.end(), c.bars.begin(), c.bars.begin() + std::min(shown, 8L));
    if (start == data.end())
        return;
    std::vector<FeedTime> joined(data.begin(), start);
    joined.insert(joined.end(), c.bars.begin(), c.bars.end());
    c.newestShown = joined.size() - 1;
    if (data.end() - start > shown)
        joined.insert(joined.end(), start + shown, data.end());
    c.bars = std::move(joined);
}

// --- modes and commands ----------------------------------------------------------------------

bool CChartView::PriceMagnet() { return MagnetFlag() != 0; }

void CChartView::SetPriceMagnet(bool on)
{
    MagnetFlag() = on ? 1 : 0;
    WriteProfileYesNo(QStringLiteral("ChartView"), QStringLiteral("PriceMagnet"), MagnetFlag());
}

void CChartView::SetToolMode(int mode)
{
    if (m_drag == Drag::LinePlace) {
        m_drag = Drag::None;
        m_lineTools.Drawing().drawing = 0;
    }
    m_toolMode = mode;
    g_lastToolMode = mode;
    setCursor(ModeCursor());
    update();
}

Qt::CursorShape CChartView::ModeCursor() const
{
    return m_toolMode == LtSelectMode ? Qt::ArrowCursor : m_toolMode == LtNote ? Qt::IBeamCursor : Qt::CrossCursor;
}

void CChartView::OpenNoteEditor(CLtTool* note, const CChartPoint& at, QPoint pixel)
{
    if (m_noteEditor)
        return;
    m_editedNote = note;
    m_noteAt = at;
    QString start;
    LogFont font = LogFontFromFont(this->font());
    if (auto* existing = dynamic_cast<CLtNote*>(note)) {
        start = QString::fromStdString(existing->GetText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        font = existing->font;
        m_toolView.RefreshContext();
        pixel = QPoint(m_toolView.PointToX(existing->Anchor()), PriceToY(existing->Anchor().price));
    }
    m_noteEditor = new CChartNoteEdit(this, note, QRect(pixel, QSize(1, 1)), start, font,
                                      [this](const QString& text, CLtTool*) { CloseNoteEditor(text, true); });
}

void CChartView::CloseNoteEditor(const QString& text, bool commit)
{
    CLtTool* edited = m_editedNote;
    m_editedNote = nullptr;
    if (m_noteEditor) {
        m_noteEditor->hide();
        m_noteEditor->deleteLater();
        m_noteEditor = nullptr;
    }
    if (!m_doc || !commit || text.isEmpty())
        return;
    const std::string value = text.toStdString();
    if (edited) {
        // The note may have been deleted while its text was being edited.
        for (const auto& tool : m_doc->LineTools())
            if (tool.get() == edited) {
                auto* note = static_cast<CLtNote*>(edited);
                // Escape hands back the starting text: nothing changed then.
                if (QString::fromStdString(note->GetText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) != text) {
                    note->SetText(value);
                    m_doc->LineToolsChanged();
                }
            }
    } else {
        CChartPoint none;
        none.time = kLtUnplaced;
        m_lineTools.BeginTool(&m_toolView, m_doc->GetSymbol(), LtNote, m_noteAt, none, false);
        m_lineTools.Drawing().drawing = 0;
        if (auto tool = m_lineTools.CreateFromMouse(&m_toolView)) {
            static_cast<CLtNote*>(tool.get())->SetText(value);
            m_doc->AddLineTool(std::move(tool));
        }
    }
    update();
}

bool CChartView::OnCmdMsg(int id, CCmdUI* ui)
{
    // A note being written takes the edit commands before the chart does.
    if (auto* editor = qobject_cast<CChartNoteEdit*>(m_noteEditor.data()); editor && editor->OnCmdMsg(id, ui))
        return true;
    if (!m_doc)
        return false;
    if (OnStudyCommand(id, ui))
        return true;
    if (m_drag == Drag::None)
        m_toolMode = g_lastToolMode;
    for (const ModeCommand& c : kModeCommands) {
        if (c.id != id)
            continue;
        if (ui)
            ui->SetCheck(m_toolMode == c.mode);
        else
            SetToolMode(c.mode);
        return true;
    }
    if (id == ID_PRICE_MAGNET) {
        if (ui)
            ui->SetCheck(PriceMagnet());
        else
            SetPriceMagnet(!PriceMagnet());
        return true;
    }
    if (id == ID_LINE_PROPERTIES) {
        CLtTool* selected = m_doc->SelectedLineTool();
        if (ui) {
            ui->Enable(selected != nullptr);
        } else if (selected) {
            if (selected->EditProperties(this) == 1)
                m_doc->LineToolsChanged();
        }
        return true;
    }
    if (OnToolListCommand(id, ui))
        return true;
    if (OnPluginStudyCommand(id, ui))
        return true;
    if (id == ID_COPY_LINE) {
        if (!ui)
            CopySelectedTool(mapFromGlobal(QCursor::pos()));
        return true;
    }
    if (id == ID_LINE_PREFERENCES) {
        if (!ui)
            RunLineToolSheet(nullptr, nullptr);
        return true;
    }
    if (OnViewCommand(id, ui))
        return true;
    if (id == ID_REMOVE_LINE) {
        CLtTool* selected = m_doc->SelectedLineTool();
        if (ui) {
            ui->Enable(selected != nullptr);
        } else if (selected) {
            m_doc->RemoveLineTool(selected);
        }
        return true;
    }
    return false;
}

// The commands over the whole tool list: notes shown or minimised, lines or notes deleted for
// every symbol or for the chart's own. Lines are every kind but the note.
bool CChartView::OnToolListCommand(int id, CCmdUI* ui)
{
    const bool notes = id == ID_DISPLAY_ALL_NOTES || id == ID_MINIMIZE_ALL_NOTES || id == ID_DELETE_ALL_NOTES
        || id == ID_DELETE_SYMBOL_NOTES;
    const bool lines = id == ID_DELETE_ALL_LINES || id == ID_DELETE_SYMBOL_LINES;
    if (!notes && !lines)
        return false;
    const bool ofSymbol = id == ID_DELETE_SYMBOL_LINES || id == ID_DELETE_SYMBOL_NOTES;
    const std::string symbol = m_doc->GetSymbol();
    auto matches = [&](const CLtTool& tool) {
        return (tool.Kind() == LtNote) == notes && (!ofSymbol || tool.IsForSymbol(symbol));
    };
    LineToolList& list = m_doc->LineTools();
    if (ui) {
        ui->Enable(std::any_of(list.begin(), list.end(), [&](const auto& t) { return matches(*t); }));
        return true;
    }
    if (id == ID_DISPLAY_ALL_NOTES || id == ID_MINIMIZE_ALL_NOTES) {
        for (const auto& tool : list)
            if (auto* note = dynamic_cast<CLtNote*>(tool.get()))
                note->minimize = id == ID_MINIMIZE_ALL_NOTES;
    } else {
        if (m_lineTools.Dragged().tool && matches(*m_lineTools.Dragged().tool)) {
            m_lineTools.Dragged() = {};
            m_drag = Drag::None;
        }
        std::erase_if(list, [&](const auto& t) { return matches(*t); });
    }
    m_doc->LineToolsChanged();
    return true;
}

bool CChartView::CopySelectedTool(QPoint at)
{
    CLtTool* selected = m_doc ? m_doc->SelectedLineTool() : nullptr;
    std::unique_ptr<CLtTool> copy = selected ? selected->Clone() : nullptr;
    const CChartPoint point = PointAt(at, 0);
    if (!copy || !point.IsPlaced())
        return false;
    m_doc->DeselectLineTools();
    copy->SetSelected(true);
    CLtTool* held = copy.get();
    m_doc->AddLineTool(std::move(copy));
    // The copy follows the mouse from where it was asked for, as a grabbed body does.
    auto& drag = m_lineTools.Dragged();
    drag.dragging = 1;
    drag.tool = held;
    drag.mode = LtPartBody;
    drag.last = point;
    m_drag = Drag::LineEdit;
    update();
    return true;
}

// --- mouse and keys --------------------------------------------------------------------------

CChartPoint CChartView::PointAt(QPoint pt, int tag)
{
    CChartPoint p;
    p.tag = tag;
    p.time = kLtUnplaced;
    // The column under x, placed on the tools' timeline (a tick keeps its place among the ticks
    // of its time). Right of the newest bar's column lies the future: the timeline names its
    // bars, so a tool can be placed and dragged into the right margin.
    m_toolView.RefreshContext();
    const LineDrawContext& c = m_toolView.Context();
    const long shown = ColumnAt(pt.x());
    if (c.HasBars() && IsPastNewestColumn(pt.x()) && pt.x() <= m_plotRect.right)
        c.PlacePoint(p, std::round(c.XToPosition(pt.x())));
    else if (c.HasBars() && shown >= 0)
        c.PlacePoint(p, c.NewestShownPosition() - double(long(m_visibleBars.size()) - 1 - shown));
    CChartStudy* price = PriceStudy();
    p.price = price ? price->YToValue(pt.y()) : 0.0;
    return p;
}

bool CChartView::ToolPress(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    m_toolMode = g_lastToolMode;
    m_toolView.RefreshContext();   // the magnet and the hit tests read this chart's range
    if (m_drag == Drag::LineEdit) {
        // A press while dragging ends the drag as a release would.
        m_drag = Drag::None;
        m_lineTools.Dragged() = {};
        m_doc->DeselectLineTools();
        m_doc->LineToolsChanged();
        return true;
    }
    if (m_drag == Drag::LinePlace) {
        // The second click finishes a tool whose release came at the press point.
        m_drag = Drag::None;
        m_lineTools.Drawing().drawing = 0;
        if (auto tool = m_lineTools.CreateFromMouse(&m_toolView)) {
            m_doc->AddLineTool(std::move(tool));
        }
        update();
        return true;
    }
    const WinRect pane = GetPaneRect(0);
    if (!m_plotRect.toQRect().contains(pt) || pt.y() < pane.top || pt.y() >= pane.bottom || !PriceStudy())
        return false;
    const CChartPoint at = PointAt(pt, 0);
    if (m_toolMode == LtSelectMode) {
        const std::string symbol = m_doc->GetSymbol();
        if (CLtTool* selected = m_doc->SelectedLineTool()) {
            int part = LtPartNone;
            CLtTool* hit = CLtManager::HitToolAt(m_toolView, m_doc->LineTools(), symbol, at, &part, nullptr);
            auto* note = dynamic_cast<CLtNote*>(selected);
            if (hit == selected && note && part == LtPartBody && !note->minimize) {
                OpenNoteEditor(note, at, pt);
                return true;
            }
            if (hit == selected && at.IsPlaced()) {
                auto& drag = m_lineTools.Dragged();
                drag.dragging = 1;
                drag.tool = selected;
                drag.mode = part;
                drag.last = at;
                m_drag = Drag::LineEdit;
                return true;
            }
        }
        m_doc->DeselectLineTools();
        if (at.IsPlaced() && CLtManager::FindToolAt(m_toolView, m_doc->LineTools(), symbol, at)) {
            update();
            return true;
        }
        update();
        return false;
    }
    if (!at.IsPlaced() || at.price == 0.0)
        return true;
    if (m_toolMode == LtNote) {
        CChartPoint noteAt = at;
        noteAt.tag = -1;
        m_doc->DeselectLineTools();
        OpenNoteEditor(nullptr, noteAt, pt);
        return true;
    }
    m_doc->DeselectLineTools();
    m_lineTools.BeginTool(&m_toolView, m_doc->GetSymbol(), m_toolMode, at, at, PriceMagnet());
    m_drag = Drag::LinePlace;
    update();
    return true;
}

bool CChartView::ToolMove(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (m_drag == Drag::LineEdit) {
        m_toolView.RefreshContext();
        m_lineTools.TrackMouse(m_toolView, PointAt(pt, 0), PriceMagnet());
        TrackCursor(pt.x(), pt.y());
        repaint();
        return true;
    }
    if (m_drag == Drag::LinePlace) {
        const CChartPoint at = PointAt(pt, 0);
        if (at.IsPlaced())
            m_lineTools.Drawing().point = at;
        TrackCursor(pt.x(), pt.y());
        repaint();
        return true;
    }
    if (m_drag == Drag::None && g_lastToolMode != m_toolMode)
        m_toolMode = g_lastToolMode;
    return false;
}

bool CChartView::ToolRelease(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (m_drag == Drag::LinePlace) {
        if (pt == m_press)
            return true;   // placing goes on until the next click
        m_drag = Drag::None;
        m_lineTools.Drawing().drawing = 0;
        if (auto tool = m_lineTools.CreateFromMouse(&m_toolView)) {
            m_doc->AddLineTool(std::move(tool));
        }
        repaint();
        return true;
    }
    if (m_drag == Drag::LineEdit) {
        m_drag = Drag::None;
        m_lineTools.Dragged() = {};
        m_doc->DeselectLineTools();
        m_doc->LineToolsChanged();
        repaint();
        return true;
    }
    return false;
}

// A double click in pointer mode shows a selected note as its icon, or its icon as the text.
void CChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    auto* note = m_doc && m_toolMode == LtSelectMode ? dynamic_cast<CLtNote*>(m_doc->SelectedLineTool()) : nullptr;
    if (!note || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    note->minimize = note->minimize ? 0 : 1;
    note->SetSelected(false);
    m_doc->LineToolsChanged();
}

bool CChartView::ToolKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift) {
        if (m_drag == Drag::LinePlace || m_drag == Drag::LineEdit)
            repaint();
        return false;
    }
    if (event->key() == Qt::Key_Delete) {
        if (CLtTool* selected = m_doc->SelectedLineTool()) {
            if (m_lineTools.Dragged().tool == selected) {
                m_lineTools.Dragged() = {};
                m_drag = Drag::None;
            }
            m_doc->RemoveLineTool(selected);
            repaint();
        }
        return true;
    }
    return false;
}

QMenu* CChartView::BuildToolMenu(const CLtTool* tool, QWidget* parent, bool withAlert)
{
    auto* menu = new QMenu(parent);
    // "&Preferences..." here is the tool's own sheet; the chart menu's "Pre&ferences..." holds the
    // defaults for new tools.
    const struct {
        const char* text;
        int id;
    } items[] = {{"&Remove Line", ID_REMOVE_LINE}, {"&Copy Line", ID_COPY_LINE},
                 {"Add Alert...", ID_ADD_LINE_ALERT}, {"&Preferences...", ID_LINE_PROPERTIES}};
    for (const auto& item : items) {
        if (item.id == ID_COPY_LINE && (tool->Kind() == LtRetracement || tool->Kind() == LtRegression))
            continue;
        if (item.id == ID_ADD_LINE_ALERT && (!withAlert || tool->Kind() == LtNote))
            continue;
        QAction* a = menu->addAction(QString::fromLatin1(item.text));
        const int id = item.id;
        a->setData(id);
        // Copy Line holds the copy at the point the menu was opened at, handled by the caller.
        if (id != ID_COPY_LINE)
            connect(a, &QAction::triggered, this, [this, id] { OnCmdMsg(id, nullptr); });
    }
    return menu;
}

bool CChartView::ToolContextMenu(QPoint pt)
{
    if (m_drag == Drag::LinePlace) {
        m_drag = Drag::None;
        m_lineTools.Drawing().drawing = 0;
        repaint();
        return true;
    }
    const CChartPoint at = PointAt(pt, 0);
    int part = LtPartNone;
    CLtTool* hit = at.IsPlaced() && PriceStudy()
        ? CLtManager::HitToolAt(m_toolView, m_doc->LineTools(), m_doc->GetSymbol(), at, &part, nullptr)
        : nullptr;
    if (!hit && m_toolMode != LtSelectMode) {
        SetToolMode(LtSelectMode);
        return true;
    }
    if (!hit)
        return false;
    // The tool under the mouse becomes the only selected one, and its menu opens.
    m_doc->DeselectLineTools();
    hit->SetSelected(true);
    m_menuPoint = pt;
    repaint();
    RunToolMenu(hit, pt, true);
    return true;
}

void CChartView::RunToolMenu(CLtTool* tool, QPoint pt, bool withAlert)
{
    std::unique_ptr<QMenu> menu(BuildToolMenu(tool, this, withAlert));
    QAction* chosen = menu->exec(mapToGlobal(pt));
    if (chosen && chosen->data().toInt() == ID_COPY_LINE) {
        CopySelectedTool(pt);
        return;
    }
    if (m_doc && m_drag == Drag::None) {
        m_doc->DeselectLineTools();
        update();
    }
}

// --- paint -----------------------------------------------------------------------------------

void CChartView::DrawLineTools(QPainter& p)
{
    m_toolView.RefreshContext();
    if (!PriceStudy() || (m_doc->LineTools().empty() && m_drag != Drag::LinePlace))
        return;
    const QRect plot = m_plotRect.toQRect().intersected(GetPaneRect(0).toQRect());
    p.save();
    p.setClipRect(plot, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    const std::string symbol = m_doc->GetSymbol();
    for (const auto& tool : m_doc->LineTools())
        if (tool->IsForSymbol(symbol))
            tool->Draw(p, m_toolView, plot, tool->IsSelected() && m_drag == Drag::LineEdit);
    if (m_drag == Drag::LinePlace)
        m_lineTools.DrawPreview(p, &m_toolView, plot, PriceMagnet());
    p.restore();
}
