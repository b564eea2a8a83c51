#include "sheets/grid/grid_ctrl.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <chrono>
#include <vector>

#include "util/cell_text.h"
#include "util/color_math.h"
#include "util/list_helpers.h"
#include "util/profile_widgets.h"
#include "util/text_record.h"
#include "sheets/grid/cell_editors.h"
#include "sheets/grid/grid_drag_data.h"
#include "sheets/grid/grid_drop_target.h"
#include "sheets/grid/title_tip.h"

namespace {

QColor Qc(GridColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A one-pixel raised edge (light top and left, dark bottom and right), or a sunken one.
void DrawEdge(QPainter& p, const QRect& r, bool sunken)
{
    p.setPen(sunken ? Qt::darkGray : Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(sunken ? Qt::white : Qt::darkGray);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// How near a row or column edge the pointer takes the edge, in pixels.
constexpr int kCaptureMargin = 3;

Qt::Alignment AlignOf(std::uint32_t format)
{
    const Qt::Alignment h = (format & 3) == 1 ? Qt::AlignHCenter : (format & 3) == 2 ? Qt::AlignRight : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

// A text cell word-breaks and is centred vertically; a text that breaks into more lines than
// the cell holds starts at the top, so its first line shows whole instead of two halves. A
// figure never breaks: a line break after its sign, a comma or the space of a fraction would
// leave a part of it that reads as another number, so it stays on one line and what does not
// fit is cut with the mark every list of figures uses.
// A cell's last pixel row is its bottom line: the grid line, a heading's frame, the printed rule.
// A cell whose row leaves its text line no whole row of room, as a row made for its text does,
// sets the line on that bottom line, so that descenders stay above it; the line gives up its
// top row instead, where the font keeps its room above capitals.
QRect CellTextArea(const QRect& rect, const QFontMetrics& metrics)
{
    const int line = metrics.height();
    if (rect.height() - line >= 2)
        return rect;
    return QRect(rect.left(), rect.bottom() - line, rect.width(), line);
}

void DrawCellText(QPainter& p, const QRect& cell, std::uint32_t format, const QString& text)
{
    const QFontMetrics metrics = p.fontMetrics();
    const QRect rect = CellTextArea(cell, metrics);
    if (IsFigureText(text)) {
        DrawOneLineCellText(p, rect, AlignOf(format), text);
        return;
    }
    int flags = int(AlignOf(format)) | Qt::TextWordWrap;
    // Only a text wider than the cell can wrap; the wrapped layout is measured just for those.
    if (metrics.horizontalAdvance(text) > rect.width() &&
        metrics.boundingRect(rect, flags, text).height() > rect.height())
        flags = (flags & ~int(Qt::AlignVCenter)) | Qt::AlignTop;
    p.drawText(rect, flags, text);
}

std::int64_t NowMs()
{
    using namespace std::chrono;
    const GridServices& s = GetGridServices();
    return s.ticks ? s.ticks() : duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CGridCtrl::CGridCtrl(int rows, int columns, int fixedRows, int fixedColumns, QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_dropTarget = new CGridDropTarget(this);
    m_dropTarget->Register(this);
    m_titleTip = new CCellTextTip(viewport());
    // The progress text runs over both the light bar and the button face: the window's text
    // colour reads on both, the highlight-text colour (white) on neither.
    m_progress.m_textColour = palette().color(QPalette::WindowText);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    // The arrows (and every single step) move a whole row or column; the wheel over a bar
    // scrolls by the grid's lines too.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub)
                bar->setSliderPosition(
                    LinePosition(bar->orientation(), action == QAbstractSlider::SliderSingleStepAdd ? 1 : -1));
        });
        bar->installEventFilter(this);
    }
    TakeSystemColours();
    LogFont lf;
    const QFont system = QApplication::font();
    lf.setFaceName(system.family().toStdString());
    lf.lfHeight = system.pixelSize() > 0 ? -system.pixelSize() : -qRound(system.pointSizeF() * 96 / 72);
    lf.lfWeight = 400;
    SetGridFont(lf);
    SetRowCount(rows);
    SetColumnCount(columns);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedColumns);
    m_refreshTimer.setInterval(1000);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CGridCtrl::OnRefreshTimer);
    m_refreshTimer.start();
    connect(&m_sortTimer, &QTimer::timeout, this, &CGridCtrl::OnAutoSortTimer);
    SetAutoSortRate(m_settings.autoSortRate);
}

CGridCtrl::~CGridCtrl()
{
    if (m_edit)
        m_edit->blockSignals(true);
    delete m_edit;
}

void CGridCtrl::SetGridFont(const LogFont& font)
{
    m_settings.font = font;
    m_font = FontFromLogFont(font);
    // Headings are measured, and drawn in the focus row and column, a step heavier than the grid
    // font at weight 600 even when that font is bold itself.
    m_boldFont = m_font;
    m_boldFont.setWeight(QFont::DemiBold);
    const QFontMetrics fm(m_font);
    m_margin = fm.horizontalAdvance(' ');
    m_defaultRowHeight = fm.height() + fm.leading() + 2 * m_margin;
    m_defaultColumnWidth = 2 * m_margin + 12 * fm.averageCharWidth();
    viewport()->update();
}

void CGridCtrl::SetAutoSortRate(int ms)
{
    m_settings.autoSortRate = std::max(0, ms);
    m_sortTimer.stop();
    if (m_settings.autoSortRate > 0)
        m_sortTimer.start(m_settings.autoSortRate);
}

void CGridCtrl::StopGridTimers()
{
    m_sortTimer.stop();
    m_refreshTimer.stop();
}

void CGridCtrl::RestartGridTimers()
{
    SetAutoSortRate(m_settings.autoSortRate);
    m_refreshTimer.start(1000);
    viewport()->update();
}

void CGridCtrl::SetAutoSort(bool on)
{
    m_settings.autoSort = on;
    for (const GridSortKey& k : m_sortKeys)
        CellNeedsPaint(0, k.column);
}

std::pair<int, int> CGridCtrl::MeasureText(const std::string& text, bool bold) const
{
    const QFontMetrics fm(bold ? m_boldFont : m_font);
    const QString t = QString::fromStdString(text.empty() ? std::string("1") : text);
    const int w = text.empty() ? 0 : fm.horizontalAdvance(t);
    return {w + 2 * m_margin, fm.height()};
}

void CGridCtrl::HideTitleTip()
{
    if (m_titleTip)
        m_titleTip->Hide();
}

void CGridCtrl::EnableTitleTips(bool on)
{
    m_titleTipsEnabled = on;
    if (on && !m_titleTip) {
        m_titleTip = new CCellTextTip(viewport());
    } else if (!on && m_titleTip) {
        m_titleTip->Hide();
        delete m_titleTip;
        m_titleTip = nullptr;
    }
}

// --- cancel bar and corner button --------------------------------------------------------

int CGridCtrl::CancelButtonWidth() const
{
    return QFontMetrics(m_font).horizontalAdvance(QStringLiteral("XXCancelXX"));
}

QRect CGridCtrl::ProgressBarRect() const
{
    if (!m_cancelBar)
        return {};
    const int height = GetRowCount() > 0 ? GetRowHeight(0) : m_defaultRowHeight;
    return QRect(0, 0, std::max(0, viewport()->width() - CancelButtonWidth()), height);
}

QRect CGridCtrl::CancelButtonRect() const
{
    const QRect bar = ProgressBarRect();
    if (!m_cancelBar)
        return {};
    return QRect(bar.right() + 1, bar.top(), viewport()->width() - bar.width(), bar.height());
}

QRect CGridCtrl::CornerButtonRect() const
{
    QRect cell;
    if (!m_cornerButton || m_cancelBar || m_fixedRows < 1 || !CellRect(0, 0, &cell))
        return {};
    return QRect(cell.left(), cell.top(), std::min(16, cell.width()), cell.height());
}

void CGridCtrl::ShowCancelBar(bool show)
{
    if (m_cancelBar == show)
        return;
    m_cancelBar = show;
    viewport()->update();
}

void CGridCtrl::SetProgress(int minimum, int maximum, int position, const QString& caption)
{
    if (m_progress.m_min == minimum && m_progress.m_max == maximum && m_progress.m_pos == position &&
        m_progress.m_caption == caption)
        return;
    m_progress.m_min = minimum;
    m_progress.m_max = maximum;
    m_progress.m_pos = position;
    m_progress.m_caption = caption;
    if (m_cancelBar)
        viewport()->update(ProgressBarRect());
}

void CGridCtrl::SetCancelRequested(bool on)
{
    if (m_cancelRequested == on)
        return;
    m_cancelRequested = on;
    if (m_cancelBar)
        viewport()->update(ProgressBarRect().united(CancelButtonRect()));
}

void CGridCtrl::ShowCornerButton(bool show, const QString& tip)
{
    m_cornerTip = show ? tip : QString();
    if (m_cornerButton == show)
        return;
    m_cornerButton = show;
    CellNeedsPaint(0, 0);
}

void CGridCtrl::DrawCancelBar(QPainter& p, const QRect& clip)
{
    const QRect bar = ProgressBarRect();
    const QRect button = CancelButtonRect();
    if (!clip.intersects(bar.united(button)))
        return;
    p.save();
    p.setClipRect(clip);
    p.setFont(m_font);
    m_progress.Paint(p, bar, m_cancelRequested);
    // A raised button; once pressed the operation is being cancelled and the button is spent.
    p.fillRect(button, palette().color(QPalette::Button));
    DrawEdge(p, button, false);
    p.setPen(palette().color(m_cancelRequested ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
    p.drawText(button, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Cancel"));
    p.restore();
}

// --- geometry ----------------------------------------------------------------------------

GridCellId CGridCtrl::TopLeftScrollCell() const
{
    GridCellId id{m_fixedRows, GetFixedColumnCount()};
    int x = 0;
    const int h = horizontalScrollBar()->value();
    while (id.col < GetColumnCount() - 1 && x + GetColumnWidth(id.col) <= h)
        x += GetColumnWidth(id.col++);
    int y = 0;
    const int v = verticalScrollBar()->value();
    while (id.row < GetRowCount() - 1 && y + GetRowHeight(id.row) <= v)
        y += GetRowHeight(id.row++);
    return id;
}

int CGridCtrl::ColumnLeft(int c) const
{
    if (c < GetFixedColumnCount()) {
        int x = 0;
        for (int i = 0; i < c; ++i)
            x += GetColumnWidth(i);
        return x;
    }
    int x = GetFixedColumnWidth() - horizontalScrollBar()->value();
    for (int i = GetFixedColumnCount(); i < c; ++i)
        x += GetColumnWidth(i);
    return x;
}

int CGridCtrl::RowTop(int r) const
{
    if (r < m_fixedRows) {
        int y = 0;
        for (int i = 0; i < r; ++i)
            y += GetRowHeight(i);
        return y;
    }
    int y = GetFixedRowHeight() - verticalScrollBar()->value();
    for (int i = m_fixedRows; i < r; ++i)
        y += GetRowHeight(i);
    return y;
}

GridRange CGridCtrl::VisibleScrollRange() const
{
    const GridCellId tl = TopLeftScrollCell();
    if (tl.row >= GetRowCount() || tl.col >= GetColumnCount())
        return {};
    const QSize vp = viewport()->size();
    GridRange range{tl.row, tl.col, tl.row, tl.col};
    int x = ColumnLeft(tl.col);
    for (int c = tl.col; c < GetColumnCount() && x < vp.width(); ++c) {
        range.maxCol = c;
        x += GetColumnWidth(c);
    }
    int y = RowTop(tl.row);
    for (int r = tl.row; r < GetRowCount() && y < vp.height(); ++r) {
        range.maxRow = r;
        y += GetRowHeight(r);
    }
    return range;
}

bool CGridCtrl::CellRect(int r, int c, QRect* rect) const
{
    if (!IsValidCell(r, c))
        return false;
    const GridCellId tl = TopLeftScrollCell();
    if ((r >= m_fixedRows && r < tl.row) || (c >= GetFixedColumnCount() && c < tl.col))
        return false;
    if (rect)
        *rect = QRect(ColumnLeft(c), RowTop(r), GetColumnWidth(c), GetRowHeight(r));
    return true;
}

QRect CGridCtrl::CellPaintArea(int r, int c) const
{
    const int left = c < GetFixedColumnCount() ? 0 : GetFixedColumnWidth();
    const int top = r < m_fixedRows ? 0 : GetFixedRowHeight();
    return QRect(QPoint(left, top), viewport()->rect().bottomRight());
}

bool CGridCtrl::IsCellVisible(int r, int c) const
{
    QRect rect;
    return CellRect(r, c, &rect) && rect.left() < viewport()->width() && rect.top() < viewport()->height();
}

bool CGridCtrl::IsLineWholeInView(Qt::Orientation o, int i) const
{
    const bool rows = o == Qt::Vertical;
    if (i < 0 || i >= (rows ? GetRowCount() : GetColumnCount()))
        return false;
    if (i < (rows ? m_fixedRows : GetFixedColumnCount()))
        return true;
    const int start = rows ? RowTop(i) : ColumnLeft(i);
    const int size = rows ? GetRowHeight(i) : GetColumnWidth(i);
    const int areaStart = rows ? GetFixedRowHeight() : GetFixedColumnWidth();
    const int extent = rows ? viewport()->height() : viewport()->width();
    if (start < areaStart)
        return false;
    return start + size <= extent || (size > extent - areaStart && start < extent);
}

bool CGridCtrl::IsCellWholeInView(int r, int c) const
{
    return IsLineWholeInView(Qt::Vertical, r) && IsLineWholeInView(Qt::Horizontal, c);
}

GridCellId CGridCtrl::HitTestCell(const QPoint& p, bool allowFixed) const
{
    GridCellId id;
    const int fixedW = GetFixedColumnWidth(), fixedH = GetFixedRowHeight();
    if (p.x() < 0 || p.y() < 0)
        return id;
    auto find = [](int pos, int fixedSize, int fixedCount, int count, int scroll, auto size) {
        int at = 0;
        if (pos < fixedSize) {
            for (int i = 0; i < fixedCount; ++i) {
                at += size(i);
                if (pos < at)
                    return i;
            }
            return -1;
        }
        at = fixedSize - scroll;
        for (int i = fixedCount; i < count; ++i) {
            at += size(i);
            if (pos < at)
                return i;
        }
        return -1;
    };
    id.col = find(p.x(), fixedW, GetFixedColumnCount(), GetColumnCount(), horizontalScrollBar()->value(),
                  [this](int i) { return GetColumnWidth(i); });
    id.row = find(p.y(), fixedH, m_fixedRows, GetRowCount(), verticalScrollBar()->value(),
                  [this](int i) { return GetRowHeight(i); });
    if (!allowFixed && (id.row < m_fixedRows || !IsDataColumn(id.col)))
        return {};
    return id;
}

void CGridCtrl::ComputeScrollBars()
{
    const QSize vp = viewport()->size();
    const int pageW = std::max(0, vp.width() - GetFixedColumnWidth());
    const int pageH = std::max(0, vp.height() - GetFixedRowHeight());
    const int totalW = GetVirtualWidth() - GetFixedColumnWidth();
    const int totalH = GetVirtualHeight() - GetFixedRowHeight();
    horizontalScrollBar()->setPageStep(std::max(1, pageW));
    verticalScrollBar()->setPageStep(std::max(1, pageH));
    horizontalScrollBar()->setSingleStep(m_defaultColumnWidth);
    verticalScrollBar()->setSingleStep(m_defaultRowHeight);
    horizontalScrollBar()->setRange(0, std::max(0, totalW - pageW));
    verticalScrollBar()->setRange(0, std::max(0, totalH - pageH));
}

int CGridCtrl::LinePosition(Qt::Orientation o, int dir) const
{
    const bool rows = o == Qt::Vertical;
    const QScrollBar* bar = rows ? verticalScrollBar() : horizontalScrollBar();
    const int pos = bar->value();
    const GridCellId topLeft = TopLeftScrollCell();
    const int first = rows ? m_fixedRows : GetFixedColumnCount();
    const auto size = [this, rows](int i) { return rows ? GetRowHeight(i) : GetColumnWidth(i); };
    int i = rows ? topLeft.row : topLeft.col;
    if (dir > 0)
        return std::min(bar->maximum(), pos + std::max(0, size(i)));
    // Back over the line before the first in view; hidden ones take no step.
    while (--i >= first && size(i) <= 0) {
    }
    return i >= first ? std::max(0, pos - size(i)) : 0;
}

void CGridCtrl::ScrollLines(Qt::Orientation o, int lines)
{
    QScrollBar* bar = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    for (int i = 0; i < std::abs(lines); ++i) {
        const int before = bar->value();
        bar->triggerAction(lines > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        if (bar->value() == before)
            break;
    }
}

void CGridCtrl::EnsureVisible(int r, int c)
{
    const GridRange inView = VisibleScrollRange();
    if (!IsValidCell(r, c) || !inView.IsValid())
        return;
    // A line per row (column) the cell lies beyond those in view; then, while the cell still
    // ends past the view and is not the first in view itself, one more line.
    const auto bringIn = [this](Qt::Orientation o, int i, int firstInView, int lastInView) {
        const bool rows = o == Qt::Vertical;
        if (i < firstInView)
            ScrollLines(o, i - firstInView);
        else if (i > lastInView)
            ScrollLines(o, i - lastInView);
        QScrollBar* bar = rows ? verticalScrollBar() : horizontalScrollBar();
        const int extent = rows ? viewport()->height() : viewport()->width();
        const auto end = [&] { return rows ? RowTop(i) + GetRowHeight(i) : ColumnLeft(i) + GetColumnWidth(i); };
        const auto first = [&] { return rows ? TopLeftScrollCell().row : TopLeftScrollCell().col; };
        while (end() > extent && first() < i) {
            const int before = bar->value();
            ScrollLines(o, 1);
            if (bar->value() == before)
                break;
        }
        // Whole lines from a position the scroll bar's end stopped part way into a line land
        // part way too, and the cell may still be cut off under the headings: there the
        // position settles on the cell itself, its start first when it is longer than the view.
        if (IsLineWholeInView(o, i))
            return;
        const int start = rows ? RowTop(i) : ColumnLeft(i);
        const int size = rows ? GetRowHeight(i) : GetColumnWidth(i);
        const int areaStart = rows ? GetFixedRowHeight() : GetFixedColumnWidth();
        if (start < areaStart)
            bar->setValue(bar->value() - (areaStart - start));
        else if (size <= extent - areaStart)
            bar->setValue(bar->value() + (start + size - extent));
    };
    if (r >= m_fixedRows)
        bringIn(Qt::Vertical, r, inView.minRow, inView.maxRow);
    if (c >= GetFixedColumnCount())
        bringIn(Qt::Horizontal, c, inView.minCol, inView.maxCol);
}

// --- repaints ----------------------------------------------------------------------------

void CGridCtrl::CellNeedsPaint(int r, int c)
{
    QRect rect;
    if (!CellRect(r, c, &rect))
        return;
    rect &= CellPaintArea(r, c);
    if (rect.isEmpty())
        return;
    // Every request of a pass joins one rectangle; one update is posted for all of them.
    m_dirty = m_dirty.united(rect.adjusted(0, 0, 1, 1));
    ++m_pendingRepaints;
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, [this] { FlushRepaints(); }, Qt::QueuedConnection);
    }
}

void CGridCtrl::FlushRepaints()
{
    m_flushQueued = false;
    if (!m_dirty.isEmpty())
        viewport()->update(m_dirty);
    m_dirty = QRect();
    RefreshTitleTip();
}

void CGridCtrl::LayoutChanged()
{
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_layoutQueued = false;
        ComputeScrollBars();
        RefreshTitleTip();
        // An open edit stays over its cell when a column before it widens to show its text.
        QRect cell;
        if (m_edit && CellRect(m_editCell.row, m_editCell.col, &cell))
            m_edit->move(cell.topLeft());
        viewport()->update();
    }, Qt::QueuedConnection);
}

void CGridCtrl::NotifyParent(int r, int c, int code) { emit gridNotify(r, c, code); }

// The grid's modified flag is cleared for the input and read after it: set, the input changed
// the grid, and the owner hears so. The flag's earlier state is kept for whoever else reads it.
class CGridCtrl::UserInput {
public:
    explicit UserInput(CGridCtrl& grid) : m_grid(&grid), m_before(grid.IsModified()) { grid.SetModified(false); }
    ~UserInput()
    {
        if (!m_grid)
            return;
        const bool changed = m_grid->IsModified();
        m_grid->SetModified(m_before || changed);
        if (changed)
            emit m_grid->changedByUser();
    }
    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

private:
    QPointer<CGridCtrl> m_grid;
    bool m_before;
};

void CGridCtrl::OnRefreshTimer()
{
    // An open in-place edit holds the busy flag, which keeps rows from being sorted under it; the
    // figures and highlights of every other cell go on following the market meanwhile.
    RefreshPass(NowMs(), VisibleScrollRange());
}

void CGridCtrl::OnAutoSortTimer()
{
    if (AutoSortPass())
        viewport()->update();
}

// --- painting ----------------------------------------------------------------------------

void CGridCtrl::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    DrawGrid(p, event->rect());
    m_pendingRepaints = 0;
    if (m_resizeBar >= 0) {
        // The dragged edge's bar inverts what lies under it.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(ResizeBarRect(m_mouseMode), Qt::white);
    }
}

void CGridCtrl::DrawGrid(QPainter& p, const QRect& clip)
{
    if (clip.isEmpty())
        return;
    const GridBusyHold busy(*this);
    const int fixedW = GetFixedColumnWidth(), fixedH = GetFixedRowHeight();
    const QSize vp = viewport()->size();
    const bool bad = GetGridServices().badConnection && GetGridServices().badConnection();
    const GridColor cellBg = bad && GetGridServices().badConnectionColor ? GetGridServices().badConnectionColor()
                                                                       : m_settings.textBkColour;
    p.fillRect(clip, Qc(m_settings.bkColour));
    const int right = std::min(vp.width(), ColumnLeft(GetColumnCount() - 1) + GetColumnWidth(GetColumnCount() - 1));
    const int bottom = std::min(vp.height(), RowTop(GetRowCount() - 1) + GetRowHeight(GetRowCount() - 1));
    p.fillRect(QRect(0, 0, fixedW, bottom).intersected(clip), Qc(m_settings.fixedBkColour));
    p.fillRect(QRect(0, 0, right, fixedH).intersected(clip), Qc(m_settings.fixedBkColour));
    p.fillRect(QRect(fixedW, fixedH, right - fixedW, bottom - fixedH).intersected(clip), Qc(cellBg));

    const GridRange vis = VisibleScrollRange();
    // Each block of cells paints inside its own area (CellPaintArea of its first cell).
    auto drawRange = [&](int r0, int r1, int c0, int c1, bool fixed) {
        if (r0 > r1 || c0 > c1)
            return;
        p.save();
        p.setClipRect(clip & CellPaintArea(r0, c0));
        for (int r = r0; r <= r1; ++r) {
            const int top = RowTop(r), h = GetRowHeight(r);
            if (top > clip.bottom())
                break;
            if (top + h < clip.top() || h == 0)
                continue;
            for (int c = c0; c <= c1; ++c) {
                const int left = ColumnLeft(c), w = GetColumnWidth(c);
                if (left > clip.right())
                    break;
                if (left + w < clip.left() || w == 0)
                    continue;
                const QRect rect(left, top, w, h);
                if (fixed)
                    DrawFixedCell(p, r, c, rect);
                else
                    DrawCell(p, r, c, rect, false);
            }
        }
        p.restore();
    };
    if (GetRowCount() && GetColumnCount()) {
        const int lastRow = vis.IsValid() ? vis.maxRow : m_fixedRows - 1;
        const int lastCol = vis.IsValid() ? vis.maxCol : GetFixedColumnCount() - 1;
        const int firstRow = vis.IsValid() ? vis.minRow : m_fixedRows;
        const int firstCol = vis.IsValid() ? vis.minCol : GetFixedColumnCount();
        drawRange(0, m_fixedRows - 1, 0, GetFixedColumnCount() - 1, true);
        drawRange(firstRow, lastRow, 0, GetFixedColumnCount() - 1, true);
        drawRange(0, m_fixedRows - 1, firstCol, lastCol, true);
        p.setFont(m_font);
        if (vis.IsValid())
            drawRange(firstRow, lastRow, firstCol, lastCol, false);
        // Grid lines of the non-fixed area, which they never leave.
        p.save();
        p.setClipRect(clip & CellPaintArea(m_fixedRows, GetFixedColumnCount()));
        p.setPen(QPen(Qc(m_settings.gridColour), 0));
        if (vis.IsValid() && (m_settings.gridLines == 3 || m_settings.gridLines == 2))
            for (int c = firstCol; c <= lastCol; ++c) {
                const int x = ColumnLeft(c) + GetColumnWidth(c) - 1;
                p.drawLine(x, fixedH, x, bottom - 1);
            }
        if (vis.IsValid() && (m_settings.gridLines == 3 || m_settings.gridLines == 1))
            for (int r = firstRow; r <= lastRow; ++r) {
                const int y = RowTop(r) + GetRowHeight(r) - 1;
                p.drawLine(fixedW, y, right - 1, y);
            }
        p.restore();
    }
    if (m_cancelBar)
        DrawCancelBar(p, clip);
}

void CGridCtrl::DrawCell(QPainter& p, int r, int c, const QRect& rect, bool printing)
{
    const GridCellLook look = GetCellLook(r, c, printing);
    if (!look.draw)
        return;
    const QRect fill = rect;
    p.fillRect(fill, Qc(look.bg));
    if (look.focusFrame) {
        p.setPen(QPen(Qc(look.frameColour), 1));
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    if (look.dropFrame) {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    if (look.ownerDraw) {
        const CGridCell* cell = GetCell(r, c);
        const CGridColumn* col = cell->m_column;
        const WinRect edges = WinRect::fromQRect(rect);
        const TqRect tr{edges.left, edges.top, edges.right, edges.bottom};
        const bool bad = GetGridServices().badConnection && GetGridServices().badConnection();
        col->m_plugin->QSPCellDraw(col->m_pluginColumn, cell->m_pluginCell, &p, &tr, bad,
                                   GetGridServices().badConnectionColor ? GetGridServices().badConnectionColor() : 0);
        return;
    }
    if (look.text.empty())
        return;
    p.setPen(Qc(look.fg));
    if (look.notFound) {
        QFont struck = look.bold ? m_boldFont : m_font;
        struck.setStrikeOut(true);
        p.setFont(struck);
    } else if (look.bold) {
        p.setFont(m_boldFont);
    }
    DrawCellText(p, rect.adjusted(m_margin, 0, -m_margin, 0), look.format, QString::fromStdString(look.text));
    if (look.bold || look.notFound)
        p.setFont(m_font);
}

void CGridCtrl::DrawFixedCell(QPainter& p, int r, int c, const QRect& rect, bool printing)
{
    if (IsDataColumn(c) && r >= m_fixedRows) {
        DrawCell(p, r, c, rect, printing);
        return;
    }
    // The cancel bar takes row 0 whole; of the fixed cells only column 0 stays.
    if (m_cancelBar && c != 0 && !printing)
        return;
    const GridCellLook look = GetFixedCellLook(r, c);
    if (!look.draw)
        return;
    p.fillRect(rect, Qc(look.bg));
    // Raised frame; the focus row and column headings look pressed.
    DrawEdge(p, rect, look.bold);
    QRect text = rect.adjusted(m_margin, 0, -m_margin, 0);
    if (r == 0 && c == 0 && !m_cancelBar && !printing) {
        if (const QRect button = CornerButtonRect(); !button.isEmpty()) {
            p.fillRect(button, palette().color(QPalette::Button));
            DrawEdge(p, button, false);
            // The heading stays readable beside the button.
            text.setLeft(std::max(text.left(), button.right() + 1 + m_margin));
        }
    }
    const int key = FindSortKey(c);
    if (r == 0 && key >= 0 && GetColumnWidth(c) > 0) {
        text.adjust(0, 0, -12, 0);
        // The key's direction as an 8-by-8 picture, 2 pixels right of the text area and 2 pixels
        // down inside the heading's one-pixel frame.
        const int x = text.right() + 3, y = rect.top() + 3;
        QPolygon tri;
        if (m_sortKeys[size_t(key)].ascending)
            tri << QPoint(x, y + 6) << QPoint(x + 7, y + 6) << QPoint(x + 3, y + 1) << QPoint(x + 4, y + 1);
        else
            tri << QPoint(x, y + 1) << QPoint(x + 7, y + 1) << QPoint(x + 4, y + 6) << QPoint(x + 3, y + 6);
        p.setBrush(Qc(look.fg));
        p.setPen(Qt::NoPen);
        p.drawPolygon(tri);
        p.setBrush(Qt::NoBrush);
    }
    // Alert-link rows: one visible link per fixed row after row 0.
    if (r > 0 && r < m_fixedRows && !(ShowsColumnLetters() && r == m_fixedRows - 1)) {
        const CGridCell* head = GetCell(0, c);
        CGridAlertLink* link = GetVisibleAlertLink(r);
        if (link && head && (head->m_exStates & kExSymbolCell)) {
            p.setPen(Qc(look.fg));
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(link->m_name));
            return;
        }
        if (link && head && IsDataColumn(c)) {
            const QPoint ctr = rect.center();
            const QRect box(ctr.x() - 4, ctr.y() - 4, 9, 9);
            p.fillRect(box, Qt::white);
            p.setPen(QPen(Qc(m_settings.textColour), 1));
            int state = 2;
            for (const auto& cond : link->m_conditions)
                if (cond.key == head)
                    state = cond.state;
            if (state == 0) {
                p.drawLine(box.topLeft(), box.topRight());
                p.drawLine(QPoint(ctr.x(), box.top()), QPoint(ctr.x(), box.bottom()));
            } else if (state == 1) {
                p.drawLine(box.topLeft(), box.bottomLeft());
                p.drawLine(box.topLeft(), box.topRight());
                p.drawLine(QPoint(box.left(), ctr.y() - 1), QPoint(ctr.x(), ctr.y() - 1));
            }
            return;
        }
    }
    p.setPen(Qc(look.fg));
    p.setFont(look.bold ? m_boldFont : m_font);
    DrawCellText(p, text, look.format, QString::fromStdString(look.text));
    p.setFont(m_font);
}

void CGridCtrl::resizeEvent(QResizeEvent* e)
{
    // The edit box would stand over a cell that has moved or left the view.
    EndEditKeepingText();
    QAbstractScrollArea::resizeEvent(e);
    ComputeScrollBars();
}

void CGridCtrl::scrollContentsBy(int, int)
{
    EndEditKeepingText();
    HideTitleTip();
    viewport()->update();
}

void CGridCtrl::EndEditKeepingText()
{
    if (m_edit)
        EndEditCell(m_editCell.row, m_editCell.col, m_edit->text().toStdString());
}

void CGridCtrl::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::PaletteChange)
        FollowSystemColours();
    // A tip belongs to the window the user works in.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        HideTitleTip();
    QAbstractScrollArea::changeEvent(e);
}

namespace {

// The system colours a grid keeps, the palette role each is read from, and the grid's colours
// taken from it. The selection pair is read only when the grid is made: it has no colours taken
// from it, and a selection the sheet chose must not give way to a later change.
struct SystemColour {
    GridColor GridSettings::*cached;
    QPalette::ColorRole role;
    bool followsChange;
    std::vector<GridColor GridSettings::*> takers;
};

const std::vector<SystemColour>& SystemColours()
{
    static const std::vector<SystemColour> table = {
        {&GridSettings::windowText, QPalette::WindowText, true,
         {&GridSettings::textColour, &GridSettings::fixedTextColour}},
        {&GridSettings::window, QPalette::Base, true, {&GridSettings::textBkColour}},
        {&GridSettings::face3D, QPalette::Button, true, {&GridSettings::fixedBkColour}},
        {&GridSettings::shadow, QPalette::Dark, true, {&GridSettings::bkColour}},
        {&GridSettings::selText, QPalette::HighlightedText, false, {}},
        {&GridSettings::selTextBk, QPalette::Highlight, false, {}},
    };
    return table;
}

GridColor PaletteColour(const QPalette& pal, QPalette::ColorRole role)
{
    const QColor q = pal.color(QPalette::Active, role);
    return GridColor(MakeColorRef(q.red(), q.green(), q.blue()));
}

} // namespace

void CGridCtrl::TakeSystemColours()
{
    GridSettings& s = m_settings;
    for (const SystemColour& sys : SystemColours()) {
        const GridColor now = PaletteColour(palette(), sys.role);
        s.*sys.cached = now;
        for (GridColor GridSettings::*taker : sys.takers)
            s.*taker = now;
    }
}

void CGridCtrl::FollowSystemColours()
{
    GridSettings& s = m_settings;
    for (const SystemColour& sys : SystemColours()) {
        if (!sys.followsChange)
            continue;
        const GridColor now = PaletteColour(palette(), sys.role);
        // A colour the sheet chose for itself stays.
        for (GridColor GridSettings::*taker : sys.takers)
            if (s.*taker == s.*sys.cached)
                s.*taker = now;
        s.*sys.cached = now;
    }
    viewport()->update();
}

// --- keyboard ----------------------------------------------------------------------------

void CGridCtrl::keyPressEvent(QKeyEvent* e)
{
    const UserInput input(*this);
    HideTitleTip();
    GridCellId f = m_focus;
    if (!IsValidCell(f.row, f.col)) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    GridCellId t = f;
    KeyLead lead;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int lastCol = GetColumnCount() - 1, lastRow = GetRowCount() - 1;
    auto nextCol = [&](int c, int dir) {
        for (int i = c + dir; i >= FirstDataColumn() && i <= lastCol; i += dir)
            if (GetColumnWidth(i) > 0)
                return i;
        return -1;
    };
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const int dir = (shift || e->key() == Qt::Key_Backtab) ? -1 : 1;
        const int n = nextCol(t.col, dir);
        if (n >= 0) {
            t.col = n;
            lead.cols = dir;
        } else if (dir > 0 && t.row < lastRow) {
            ++t.row;
            t.col = nextCol(FirstDataColumn() - 1, 1);
            lead = {1, 0, KeyLead::ToRowStart};
        } else if (dir < 0 && t.row > m_fixedRows) {
            --t.row;
            t.col = nextCol(lastCol + 1, -1);
            lead = {-1, 0, KeyLead::ToRowEnd};
        } else {
            return;
        }
        break;
    }
    case Qt::Key_Left: {
        const int n = nextCol(t.col, -1);
        t.col = n >= 0 ? n : nextCol(lastCol + 1, -1);
        lead.cols = -1;
        break;
    }
    case Qt::Key_Right: {
        const int n = nextCol(t.col, 1);
        t.col = n >= 0 ? n : nextCol(FirstDataColumn() - 1, 1);
        lead.cols = 1;
        break;
    }
    case Qt::Key_Up:
        if (t.row > m_fixedRows)
            --t.row;
        lead.rows = -1;
        break;
    case Qt::Key_Down:
        lead.rows = 1;
        if (t.row < lastRow)
            ++t.row;
        else {
            InsertRow(std::string());
            ComputeScrollBars();   // at once: the new row is scrolled into view below
            t.row = GetRowCount() - 1;
        }
        break;
    case Qt::Key_Home:
        verticalScrollBar()->setValue(0);
        t.row = m_fixedRows;
        break;
    case Qt::Key_End:
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        t.row = lastRow;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int before = TopLeftScrollCell().row;
        verticalScrollBar()->triggerAction(e->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                       : QAbstractSlider::SliderPageStepAdd);
        const int moved = TopLeftScrollCell().row - before;
        t.row = moved ? std::clamp(t.row + moved, m_fixedRows, lastRow)
                      : (e->key() == Qt::Key_PageUp ? m_fixedRows : lastRow);
        break;
    }
    case Qt::Key_Insert:
        if (shift) {
            InsertUserColumn(f.col, std::string());
            t.col = f.col + 1;
        } else {
            InsertRow(std::string(), f.row);
            t.row = f.row + 1;
        }
        // The focus went along with its cell; set again, the owner hears of the cell anew. What
        // the mouse was doing ends: its cells have moved under it.
        PlaceFocus({});
        MoveFocusTo(t.row, t.col);
        m_mouseMode = 0;
        viewport()->update();
        return;
    case Qt::Key_Delete:
        DeleteFocusRow();
        return;
    case Qt::Key_F2:
        EditCell(f.row, f.col);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // While a mouse action is under way Enter is the owner's only with Ctrl held.
        if ((e->modifiers() & Qt::ControlModifier) || !MouseActionUnderWay()) {
            NotifyParent(f.row, f.col, -101);
            return;
        }
        break;
    case Qt::Key_Space:
        if (!(e->modifiers() & Qt::ControlModifier) && !MouseActionUnderWay()) {
            NotifyParent(f.row, f.col, -100);
            return;
        }
        break;
    default:
        if (!e->text().isEmpty() && e->text()[0].isPrint() && !(e->modifiers() & Qt::ControlModifier) &&
            !MouseActionUnderWay()) {
            EditCell(f.row, f.col, e->text()[0]);
            return;
        }
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    if (t.col < 0)
        t.col = f.col;
    if (!(t == f)) {
        // Tab moves on, as in a form; Shift with the other keys widens the selection.
        const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
        ForgetSavedSelection();
        SelectTo(t, shift && !tab);
        MoveFocusTo(t.row, t.col);
        ShowKeyTarget(t, lead);
    }
}

void CGridCtrl::ShowKeyTarget(const GridCellId& t, const KeyLead& lead)
{
    if (IsCellWholeInView(t.row, t.col))
        return;
    EnsureVisible(t.row, t.col);
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const int hIn = h->value(), vIn = v->value();
    ScrollLines(Qt::Vertical, lead.rows);
    ScrollLines(Qt::Horizontal, lead.cols);
    if (lead.wrap == KeyLead::ToRowStart)
        h->setValue(0);
    else if (lead.wrap == KeyLead::ToRowEnd)
        h->setValue(h->maximum());
    // The line beyond would take the cell itself out of view where the view holds no more than
    // the cell, or where a wrap brought in the far end of the row.
    if (!IsLineWholeInView(Qt::Vertical, t.row))
        v->setValue(vIn);
    if (!IsLineWholeInView(Qt::Horizontal, t.col))
        h->setValue(hIn);
    viewport()->update();
}

bool CGridCtrl::DeleteFocusRow()
{
    const GridCellId f = m_focus;
    if (!IsValidCell(f.row, f.col) || GetRowCount() <= m_fixedRows || !DeleteRow(f.row))
        return false;
    GridCellId t;
    if (GetRowCount() <= m_fixedRows) {
        InsertRow(std::string());
        t = {m_fixedRows, FirstDataColumn()};
    } else {
        t = {std::min(f.row, GetRowCount() - 1), f.col};
    }
    MoveFocusTo(t.row, t.col);
    SelectRange({t.row, t.col, t.row, t.col});
    viewport()->update();
    return true;
}

// --- mouse -------------------------------------------------------------------------------

void CGridCtrl::ToggleAlertLinkBox(int r, int c)
{
    CGridAlertLink* link = GetVisibleAlertLink(r);
    CGridCell* head = GetCell(0, c);
    if (!link || !head || (head->m_exStates & kExSymbolCell) || !IsDataColumn(c))
        return;
    auto it = std::find_if(link->m_conditions.begin(), link->m_conditions.end(),
                           [head](const auto& cond) { return cond.key == head; });
    if (it == link->m_conditions.end()) {
        link->m_conditions.push_back({head, 2});
        it = link->m_conditions.end() - 1;
    }
    it->state = it->state == 2 ? 0 : it->state == 0 ? 1 : 2;
    SetModified();
    CellNeedsPaint(r, c);
}

void CGridCtrl::focusInEvent(QFocusEvent* e)
{
    m_focusTakenByClick = e->reason() == Qt::MouseFocusReason;
    QAbstractScrollArea::focusInEvent(e);
}

void CGridCtrl::focusOutEvent(QFocusEvent* e)
{
    m_focusTakenByClick = false;
    QAbstractScrollArea::focusOutEvent(e);
}

void CGridCtrl::mousePressEvent(QMouseEvent* e)
{
    const UserInput input(*this);
    // The focus is given to the clicked widget before its press is handled.
    const bool hadFocus = hasFocus() && !m_focusTakenByClick;
    m_focusTakenByClick = false;
    HideTitleTip();
    setFocus();
    const QPoint p = e->position().toPoint();
    // The two buttons answer a left press and nothing else happens: no cell is pressed, so the
    // release tells the owner nothing either.
    if (e->button() == Qt::LeftButton) {
        if (CancelButtonRect().contains(p)) {
            m_downCell = {};
            SetCancelRequested(true);
            return;
        }
        if (CornerButtonRect().contains(p)) {
            m_downCell = {};
            NotifyParent(-1, -1, -110);
            return;
        }
    }
    m_downPoint = p;
    m_downTime = e->timestamp();
    m_downCell = HitTestCell(p, true);
    if (!IsValidCell(m_downCell.row, m_downCell.col))
        return;
    EndEditKeepingText();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const GridCellId clamped{std::max(m_downCell.row, m_fixedRows), std::max(m_downCell.col, FirstDataColumn())};
    if (e->button() == Qt::RightButton) {
        // The menu that follows acts on what the click chose: a heading as a click that does not
        // sort, a row's number as its row, a data cell as itself; with Shift or Ctrl held the
        // selection reaches from the last clicked cell to it, keeping what a Ctrl-click kept.
        // An alert link's row opens the rows menu, whose commands act on the selected rows: a
        // column selected there would hand them every row, so the selection stays as it was.
        if (!shift && !ctrl)
            ForgetSavedSelection();
        if (m_downCell.row == 0)
            OnFixedRowClick(m_downCell.row, m_downCell.col, ctrl, shift, false);
        else if (m_downCell.row >= m_fixedRows && !IsDataColumn(m_downCell.col))
            OnFixedColumnClick(m_downCell.row, shift);
        else if (m_downCell.row >= m_fixedRows) {
            SelectTo(m_downCell, shift || ctrl);
            MoveFocusTo(m_downCell.row, m_downCell.col);
        }
        viewport()->update();
        return;
    }
    // On a divider: resize that row or column.
    // The size is taken at the release; till then a bar follows the pointer, never left of
    // (above) the edge the size is measured from.
    if (const int row = RowDividerAt(p); row >= 0) {
        m_mouseMode = 7;
        m_resizeIndex = row;
        m_resizeOrigin = RowTop(row);
        MoveResizeBar(p);
        return;
    }
    if (const int col = ColumnDividerAt(p); col >= 0) {
        m_mouseMode = 9;
        m_resizeIndex = col;
        m_resizeOrigin = ColumnLeft(col);
        MoveResizeBar(p);
        return;
    }
    if (m_settings.allowDragAndDrop) {
        // A heading starts its column's drag in every grid that lets its rows and columns be
        // dragged out: one that takes no drops (a hot list, a scanner) gives it to another sheet.
        if (m_downCell.row == 0) {
            OnFixedRowClick(m_downCell.row, m_downCell.col, ctrl, shift);
            MoveFocusTo(clamped.row, clamped.col);
            m_mouseMode = 14;
            return;
        }
        // A click that brings the focus back to the grid goes on to edit the current cell.
        if (hadFocus && (GetItemState(m_downCell.row, m_downCell.col) & kCellSelected)) {
            MoveFocusTo(clamped.row, clamped.col);
            m_mouseMode = 11;
            return;
        }
    }
    if (m_downCell == m_focus) {
        m_mouseMode = 10;
        return;
    }
    // Ctrl keeps what is selected: what the click selects adds to it.
    ForgetSavedSelection();
    if (ctrl)
        SaveSelection();
    if (m_downCell.row < m_fixedRows) {
        // Selected from the focus column with Shift, before the focus goes to the clicked column.
        m_mouseMode = OnFixedRowClick(m_downCell.row, m_downCell.col, ctrl, shift);
        MoveFocusTo(clamped.row, clamped.col);
        if (m_downCell.row > 0)
            ToggleAlertLinkBox(m_downCell.row, m_downCell.col);
        viewport()->update();
        return;
    }
    if (!IsDataColumn(m_downCell.col)) {
        m_mouseMode = OnFixedColumnClick(m_downCell.row, shift);
        return;
    }
    m_mouseMode = 4;
    SelectTo(m_downCell, shift);
    MoveFocusTo(clamped.row, clamped.col);
    m_mouseMode = 11;
}

int CGridCtrl::OnFixedRowClick(int row, int col, bool ctrl, bool shift, bool sort)
{
    if (row == 0 && SortsOnHeadingClick(col)) {
        if (sort)
            SortOnHeadingClick(col, ctrl);
        return 4;
    }
    // Only a scrolling column's heading selects; a fixed column's heading selects nothing.
    if (col < GetFixedColumnCount())
        return 1;
    const bool fromFocus = shift && IsValidCell(m_focus.row, m_focus.col) && m_focus.col >= GetFixedColumnCount();
    m_anchorColumn = fromFocus ? m_focus.col : col;
    SelectColumnsTo(m_anchorColumn, col);
    return 2;
}

void CGridCtrl::SelectColumnsTo(int anchorCol, int col)
{
    if (col < GetFixedColumnCount() || anchorCol < GetFixedColumnCount() || col >= GetColumnCount() ||
        GetRowCount() <= m_fixedRows)
        return;
    SelectRange({m_fixedRows, std::min(anchorCol, col), GetRowCount() - 1, std::max(anchorCol, col)});
}

int CGridCtrl::OnFixedColumnClick(int row, bool shift)
{
    const bool fromFocus = shift && IsValidCell(m_focus.row, m_focus.col) && m_focus.row >= m_fixedRows;
    m_anchorRow = fromFocus ? m_focus.row : row;
    MoveFocusTo(std::max(row, m_fixedRows), FirstDataColumn());
    SelectRowsTo(m_anchorRow, row);
    return 3;
}

void CGridCtrl::SelectRowsTo(int anchorRow, int row)
{
    if (row < m_fixedRows || anchorRow < m_fixedRows || row >= GetRowCount() || FirstDataColumn() >= GetColumnCount())
        return;
    SelectRange({std::min(anchorRow, row), FirstDataColumn(), std::max(anchorRow, row), GetColumnCount() - 1});
}

void CGridCtrl::ExtendSelection(const GridCellId& cell)
{
    switch (m_mouseMode) {
    case 2:
        SelectColumnsTo(m_anchorColumn, cell.col);
        break;
    case 3:
        SelectRowsTo(m_anchorRow, cell.row);
        break;
    case 4:
        if (cell.row >= m_fixedRows && IsDataColumn(cell.col))
            SelectRange({std::min(m_downCell.row, cell.row), std::min(m_downCell.col, cell.col),
                         std::max(m_downCell.row, cell.row), std::max(m_downCell.col, cell.col)});
        break;
    default:
        break;
    }
}

void CGridCtrl::SelectTo(const GridCellId& cell, bool extend)
{
    const auto usable = [this](const GridCellId& id) {
        return IsValidCell(id.row, id.col) && id.row >= m_fixedRows && IsDataColumn(id.col);
    };
    if (!extend)
        m_anchor = cell;
    else if (!(m_focus == m_selectedTo) || !usable(m_anchor))
        m_anchor = usable(m_focus) ? m_focus : cell;
    m_selectedTo = cell;
    SelectRange({std::min(m_anchor.row, cell.row), std::min(m_anchor.col, cell.col),
                 std::max(m_anchor.row, cell.row), std::max(m_anchor.col, cell.col)});
}

bool CGridCtrl::viewportEvent(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(e);
    // Only a cell with something to explain (a symbol the feed does not know) has a tip.
    auto* help = static_cast<QHelpEvent*>(e);
    if (const QRect corner = CornerButtonRect(); corner.contains(help->pos()) && !m_cornerTip.isEmpty()) {
        QToolTip::showText(help->globalPos(), m_cornerTip, viewport(), corner);
        return true;
    }
    const GridCellId id = HitTestCell(help->pos(), true);
    QRect rect;
    const std::string tip = id.row > 0 && CellRect(id.row, id.col, &rect) ? GetCellLook(id.row, id.col).tip
                                                                          : std::string();
    if (tip.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), QString::fromStdString(tip), viewport(), rect);
    return true;
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (!(e->buttons() & Qt::LeftButton)) {
        const GridCellId id = HitTestCell(p, true);
        const bool divider = ColumnDividerAt(p) >= 0;
        const bool rowDivider = !divider && RowDividerAt(p) >= 0;
        viewport()->setCursor(divider ? Qt::SizeHorCursor : rowDivider ? Qt::SizeVerCursor : Qt::ArrowCursor);
        if (m_titleTip)
            m_titleTip->MouseMovedTo(p);
        ShowTitleTip(id);
        return;
    }
    if (m_mouseMode == 9 || m_mouseMode == 7) {
        MoveResizeBar(p);
        return;
    }
    if (m_mouseMode == 11 || m_mouseMode == 14) {
        BeginDrag(p);
        return;
    }
    if (m_mouseMode == 2 || m_mouseMode == 3 || m_mouseMode == 4) {
        const GridCellId id = HitTestCell(p, true);
        if (IsValidCell(id.row, id.col) && !(id == m_focus)) {
            ExtendSelection(id);
            if (id.row >= m_fixedRows && IsDataColumn(id.col))
                MoveFocusTo(id.row, id.col);
        }
    }
}

bool CGridCtrl::TitleTipOf(const GridCellId& id, QRect* rect, QString* text, bool* always) const
{
    // A user cell's formula is shown whatever its width, since the cell shows only its result.
    const CGridCell* cell = GetCell(id.row, id.col);
    if (m_edit || !cell || id.row <= 0 || (cell->m_exStates & kExSymbolCell) || !CellRect(id.row, id.col, rect))
        return false;
    const CGridColumn* col = GetColumnRecord(id.col);
    *always = col && col->m_kind == kColUser && cell->m_formula;
    *text = QString::fromStdString(*always ? GetItemText(id.row, id.col) : GetCellLook(id.row, id.col).text);
    return !text->isEmpty();
}

bool CGridCtrl::ShowTitleTip(const GridCellId& id)
{
    QRect rect;
    QString text;
    bool always = false;
    if (!m_titleTip || !TitleTipOf(id, &rect, &text, &always) || !m_titleTip->Show(always, rect, text, m_margin, QRect(), &m_font))
        return false;
    m_tipCell = id;
    return true;
}

void CGridCtrl::RefreshTitleTip()
{
    if (!m_titleTip || !m_titleTip->isVisible())
        return;
    QRect rect;
    QString text;
    bool always = false;
    const bool wanted = TitleTipOf(m_tipCell, &rect, &text, &always);
    if (wanted && m_titleTip->Text() == QLatin1Char(' ') + text + QLatin1Char(' ') && m_titleTip->HoverRect() == rect)
        return;
    HideTitleTip();
    if (wanted)
        ShowTitleTip(m_tipCell);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    const UserInput input(*this);
    const int mode = m_mouseMode;
    m_mouseMode = 0;
    // A button held down longer than two double-click times is no click for the owner.
    const bool click = e->timestamp() < m_downTime
                       || e->timestamp() - m_downTime <= 2 * quint64(QApplication::doubleClickInterval());
    if (click && (mode == 3 || mode == 10 || mode == 11))
        NotifyParent(m_downCell.row, m_downCell.col, -101);
    if (mode == 10 && IsCellEditPress(e->button()))
        EditCell(m_focus.row, m_focus.col);
    if (mode == 9 || mode == 7) {
        const QRect bar = ResizeBarRect(mode);
        m_resizeBar = -1;
        viewport()->update(bar);
        // A release where the press was leaves the size as it was.
        const QPoint p = e->position().toPoint();
        const bool moved = p != m_downPoint;
        const EdgeSize before = SizeAtEdge(mode == 9, m_resizeIndex);
        QRect rect;
        if (moved && mode == 9 && CellRect(0, m_resizeIndex, &rect))
            KeepColumnWidth(m_resizeIndex, std::max(0, std::min(p.x(), viewport()->width() - 1) - rect.left()));
        else if (moved && mode == 7 && CellRect(m_resizeIndex, 0, &rect))
            SetRowHeight(m_resizeIndex, std::max(0, std::min(p.y(), viewport()->height() - 1) - rect.top()));
        if (SizeAtEdge(mode == 9, m_resizeIndex) != before)
            SetModified();
        ComputeScrollBars();
        viewport()->update();
    }
    // Posted, as a control's command reaches its owner after the input has been handled.
    if (e->button() == Qt::LeftButton && IsValidCell(m_downCell.row, m_downCell.col))
        QMetaObject::invokeMethod(this, [this, id = m_controlId] { emit gridCommand(id); }, Qt::QueuedConnection);
}

CGridCtrl::EdgeSize CGridCtrl::SizeAtEdge(bool column, int index) const
{
    // A column's width is stored with whether the user chose it; a new choice of the same width
    // still changes what the sheet keeps.
    if (column)
        return {GetColumnWidth(index), IsColumnWidthKept(index)};
    return {GetRowHeight(index), false};
}

QRect CGridCtrl::ResizeBarRect(int mode) const
{
    if (m_resizeBar < 0)
        return QRect();
    return mode == 9 ? QRect(m_resizeBar, 0, 2, viewport()->height()) : QRect(0, m_resizeBar, viewport()->width(), 2);
}

void CGridCtrl::MoveResizeBar(const QPoint& p)
{
    const bool columns = m_mouseMode == 9;
    const int limit = (columns ? viewport()->width() : viewport()->height()) - 1;
    const int at = std::clamp(columns ? p.x() : p.y(), std::max(0, m_resizeOrigin), std::max(0, limit));
    if (at == m_resizeBar)
        return;
    viewport()->update(ResizeBarRect(m_mouseMode));
    m_resizeBar = at;
    viewport()->update(ResizeBarRect(m_mouseMode));
}

int CGridCtrl::RowDividerAt(const QPoint& p) const
{
    const GridCellId id = HitTestCell(p, true);
    QRect rect;
    if (!m_settings.allowRowResize || id.col < 0 || id.col >= GetFixedColumnCount() || id.row < 0 ||
        !CellRect(id.row, id.col, &rect))
        return -1;
    if (std::abs(p.y() - WinRect::fromQRect(rect).bottom) <= kCaptureMargin)
        return id.row;
    if (std::abs(p.y() - rect.top()) > kCaptureMargin || id.row == 0)
        return -1;
    // The first row in view below the headings meets the last fixed row, not the row scrolled
    // out of view above it.
    return id.row >= m_fixedRows && id.row == TopLeftScrollCell().row ? m_fixedRows - 1 : id.row - 1;
}

int CGridCtrl::ColumnDividerAt(const QPoint& p) const
{
    const GridCellId id = HitTestCell(p, true);
    QRect rect;
    if (!m_settings.allowColumnResize || id.row < 0 || id.row >= m_fixedRows || !CellRect(id.row, id.col, &rect))
        return -1;
    if (std::abs(p.x() - WinRect::fromQRect(rect).right) <= kCaptureMargin)
        return id.col;
    return std::abs(p.x() - rect.left()) <= kCaptureMargin && id.col > 0 ? id.col - 1 : -1;
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    const UserInput input(*this);
    const QPoint p = e->position().toPoint();
    const GridCellId id = HitTestCell(p, true);
    // A divider fits its column or row to the cells' texts; the size is kept with the sheet, as
    // a dragged one is.
    if (const int col = ColumnDividerAt(p); col >= 0) {
        const EdgeSize before = SizeAtEdge(true, col);
        AutoSizeColumn(col);
        if (SizeAtEdge(true, col) != before)
            SetModified();
        viewport()->update();
        return;
    }
    if (const int row = RowDividerAt(p); row >= 0) {
        const EdgeSize before = SizeAtEdge(false, row);
        AutoSizeRow(row);
        if (SizeAtEdge(false, row) != before)
            SetModified();
        viewport()->update();
        return;
    }
    // The press of a double-click sorted once; the second click of the pair turns the key, so
    // a double-click on a heading sorts ascending, then descending.
    if (id.row == 0 && IsValidCell(id.row, id.col)) {
        SortOnHeadingClick(id.col, e->modifiers() & Qt::ControlModifier);
        viewport()->update();
        return;
    }
    if (IsCellEditPress(e->button()) && IsValidCell(id.row, id.col) && id.row >= m_fixedRows
        && IsDataColumn(id.col)) {
        MoveFocusTo(id.row, id.col);
        EditCell(id.row, id.col, QChar(), true);
    }
}

// --- in-place editing --------------------------------------------------------------------

bool CGridCtrl::EditCell(int r, int c, QChar first, bool force)
{
    return BeginEdit(r, c, first.isNull() ? kEditStartedByMouse : kEditStartedByKey, first, force);
}

bool CGridCtrl::BeginEdit(int r, int c, int startCode, QChar first, bool force)
{
    HideTitleTip();
    EnsureVisible(r, c);
    QRect rect;
    if (!IsCellEditable(r, c, force) || !CellRect(r, c, &rect))
        return false;
    m_busy = 1;
    NotifyParent(r, c, -108);
    m_editCell = {r, c};
    const CGridCell* cell = GetCell(r, c);
    std::string text = cell->m_text;
    if ((cell->m_exStates & kExSymbolCell) && text.empty())
        text = GetRowSymbol(r);
    viewport()->setFont(m_font);
    // A typed character goes in as a key of its own: as a first-character code, "(" or "$" would
    // read as the Down or Home key that begins an edit without typing anything.
    auto* edit = new CCellEdit(viewport(), rect, r, c, QString::fromStdString(text), startCode);
    edit->setAlignment(AlignOf(cell->m_format));
    if (!first.isNull()) {
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString(first));
        QCoreApplication::sendEvent(edit, &typed);
    }
    m_edit = edit;
    connect(edit, &CCellEdit::editEnded, this, &CGridCtrl::OnEditEnded);
    return true;
}

void CGridCtrl::OnEditEnded(int r, int c, const QString& text, int lastKey)
{
    if (!m_edit || !(m_editCell == GridCellId{r, c}))
        return;
    EndEditCell(r, c, text.toStdString(), lastKey != Qt::Key_Escape);
    // Enter goes on as Down. A key that moves is the grid's own key press (the selection follows
    // the focus, Down on the last row appends a row), and the edit opens again where the focus
    // landed, begun from the keyboard with nothing typed yet.
    const int key = lastKey == Qt::Key_Return || lastKey == Qt::Key_Enter ? int(Qt::Key_Down) : lastKey;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        keyPressEvent(&press);
        BeginEdit(m_focus.row, m_focus.col, kEditStartedByKey, QChar(), false);
        break;
    }
    default:
        break;
    }
}

void CGridCtrl::EndEditCell(int r, int c, const std::string& text, bool apply)
{
    CCellEdit* edit = m_edit;
    m_edit = nullptr;
    m_editCell = {};
    // An edit ended by a key, or closed by the grid, hands the focus back to the grid; one that
    // lost the focus to a click elsewhere leaves it there, so the keys that follow go where the
    // user put them. The focus is taken before the box hides, or it would pass to the next widget.
    if (edit && (edit->hasFocus() || window()->focusWidget() == edit))
        setFocus();
    if (edit) {
        edit->blockSignals(true);
        edit->hide();
        edit->deleteLater();
    }
    m_busy = 0;
    if (apply && IsValidCell(r, c) && text != GetItemText(r, c)) {
        ApplyEditedText(r, c, text);
        NotifyParent(r, c, -104);
    }
    viewport()->update();
}

// --- drag and drop -----------------------------------------------------------------------

QMimeData* CGridCtrl::BuildDragData(int mode) const
{
    if (mode == 11) {
        // The symbols of the selected rows, one per line (one row: its symbol alone).
        const QString text = QString::fromStdString(SelectedRowSymbolsText());
        if (text.isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    }
    if (mode == 14) {
        const int c = m_downCell.col;
        const CGridCell* head = GetCell(0, c);
        if (!head || (head->m_exStates & kExSymbolCell))
            return nullptr;
        auto* data = new QMimeData;
        data->setData(kGridColumnMimeType, BuildColumnRecord(*this, c));
        return data;
    }
    return nullptr;
}

bool CGridCtrl::HasDropData(const QMimeData* data)
{
    return data && (data->hasFormat(kGridColumnMimeType) || data->hasText());
}

void CGridCtrl::BeginDrag(const QPoint& p)
{
    if (!m_settings.allowDragAndDrop || (std::abs(p.x() - m_downPoint.x()) <= 1 && std::abs(p.y() - m_downPoint.y()) <= 1))
        return;
    QMimeData* data = BuildDragData(m_mouseMode);
    if (!data)
        return;
    const GridRange sel = SelectionBounds();
    NotifyParent(sel.minRow, sel.minCol, -109);
    m_dragMode = m_mouseMode == 14 ? 13 : 12;
    m_mouseMode = m_dragMode;
    m_dragSource = m_mouseMode == 13 ? GridCellId{0, m_downCell.col} : GridCellId{sel.minRow, sel.minCol};
    m_dragRows = m_dragMode == 12 ? SelectedDataRows() : std::vector<int>();
    const int savedBusy = m_busy;
    m_busy = 1;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Only a copy is offered: a grid that takes the rows or the column moves its own rows itself.
    drag->exec(Qt::CopyAction);
    m_busy = savedBusy;
    m_dragMode = 0;
    m_mouseMode = 0;
}

void CGridCtrl::SetDropCell(GridCellId cell)
{
    if (cell == m_dropCell)
        return;
    if (CGridCell* old = GetCell(m_dropCell.row, m_dropCell.col)) {
        old->m_state &= ~kCellDropTarget;
        CellNeedsPaint(m_dropCell.row, m_dropCell.col);
    }
    m_dropCell = cell;
    if (CGridCell* now = GetCell(cell.row, cell.col)) {
        now->m_state |= kCellDropTarget;
        CellNeedsPaint(cell.row, cell.col);
    }
}

Qt::DropAction CGridCtrl::DropEffect(const QMimeData* data, const QPoint& p, bool ctrl)
{
    if (!m_settings.allowDrop || !HasDropData(data))
        return Qt::IgnoreAction;
    const GridCellId id = HitTestCell(p, true);
    if (data->hasFormat(kGridColumnMimeType)) {
        if (id.row != 0) {
            SetDropCell({});
            return Qt::IgnoreAction;
        }
        if (m_dragMode == 13 && id.col == m_dragSource.col)
            return Qt::IgnoreAction;
    } else if (id.row < m_fixedRows) {
        return Qt::IgnoreAction;
    }
    if (!IsDataColumn(id.col) || !IsValidCell(id.row, id.col))
        return Qt::IgnoreAction;
    SetDropCell(id);
    return ctrl ? Qt::CopyAction : Qt::MoveAction;
}

bool CGridCtrl::DropData(const QMimeData* data, const QPoint& p, bool ctrl)
{
    if (!m_settings.allowDrop || !HasDropData(data))
        return false;
    const GridCellId id = m_dropCell.IsValid() ? m_dropCell : HitTestCell(p, true);
    SetDropCell({});
    if (data->hasFormat(kGridColumnMimeType)) {
        if (m_dragMode == 13) {
            ClearSelection();
            MoveColumn(id.col, m_dragSource.col);   // the focus goes along with the column
        } else if (PasteColumnData(*this, id.col, data->data(kGridColumnMimeType)) < 0) {
            return false;
        }
        ClearSelection();
    } else {
        const std::string text = data->text().toStdString();
        if (m_dragMode == 12 && id.row >= m_fixedRows &&
            std::find(m_dragRows.begin(), m_dragRows.end(), id.row) == m_dragRows.end()) {
            // Every dragged row goes, in its order; Ctrl leaves the originals where they were.
            ClearSelection();
            MoveRows(m_dragRows, id.row, ctrl);
        } else if (m_dragMode != 12) {
            ClearSelection();
            InsertSymbolLines(text, id.row);
        }
    }
    viewport()->update();
    return true;
}

Qt::DropAction CGridCtrl::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& p)
{
    return DropEffect(data, p, keys & Qt::ControlModifier);
}

Qt::DropAction CGridCtrl::OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& p)
{
    return DropEffect(data, p, keys & Qt::ControlModifier);
}

void CGridCtrl::OnDragLeave() { SetDropCell({}); }

bool CGridCtrl::OnDrop(const QMimeData* data, Qt::DropAction effect, const QPoint& p)
{
    const UserInput input(*this);
    return DropData(data, p, effect == Qt::CopyAction);
}

void CGridCtrl::leaveEvent(QEvent* e)
{
    HideTitleTip();
    QAbstractScrollArea::leaveEvent(e);
}

// A notch (120) turns the system's wheel lines, each a whole row: up for a turn away from the
// user, down towards. Finer wheels add up their turns until they make a line.
void CGridCtrl::WheelLines(Qt::Orientation o, int delta)
{
    int& rest = m_wheelRest[o == Qt::Vertical ? 0 : 1];
    if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0))
        rest = 0;
    rest += delta * std::max(0, QApplication::wheelScrollLines());
    const int lines = rest / 120;
    rest -= lines * 120;
    ScrollLines(o, -lines);
}

void CGridCtrl::wheelEvent(QWheelEvent* e)
{
    HideTitleTip();
    const QPoint delta = e->angleDelta();
    if (delta.y() != 0)
        WheelLines(Qt::Vertical, delta.y());
    if (delta.x() != 0)
        WheelLines(Qt::Horizontal, delta.x());
    e->accept();
}

bool CGridCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        auto* e = static_cast<QWheelEvent*>(event);
        const QPoint delta = e->angleDelta();
        // Over the horizontal bar the wheel turns the columns, over the vertical one the rows.
        if (watched == horizontalScrollBar())
            WheelLines(Qt::Horizontal, std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y());
        else
            wheelEvent(e);
        e->accept();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
