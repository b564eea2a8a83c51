/*
 * One pane of the Level II window, either the bid side or the ask side. It paints its side of the
 * document's Level II set into an offscreen pixmap under the set's read lock, below a movable,
 * resizable header whose columns it keeps in step with the other pane. It answers the document's
 * update hints, which fill or apply the stored layout, splitter and columns. A one-second timer
 * expires change colours. The context menu sends each command to one of three places: this view's
 * dialogs, the frame, or the document.
 */
#include "host/lii_view.h"
#include "framework/drop_answer.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimerEvent>
#include <algorithm>

#include "framework/file_prompt.h"
#include "framework/base_frame.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/cell_text.h"
#include "util/color_math.h"
#include "util/command_ids.h"
#include "util/draw_helpers.h"
#include "util/flip_splitter_wnd.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "util/recent_list.h"
#include "util/text_format.h"
#include "util/text_record.h"
#include "host/level_ii_book.h"
#include "host/lii_dialogs.h"
#include "host/lii_doc.h"
#include "host/lii_frame.h"
#include "marketdata/feed_connection_state.h"

namespace {
// These are field numbers of a book row, as passed to ReadBookText and ReadBookDWord.
// DirectionMark reads the two direction fields as signed 32-bit values.
constexpr short kFieldTime = 0, kFieldPrice = 1, kFieldSize = 2, kFieldMMID = 3, kFieldDisplay = 5;
constexpr short kFieldSizeDir = 6, kFieldPriceDir = 7;
constexpr int kMMIDPaintLimit = 100;
// Headings are indexed by logical column: display, MMID, price, size, time. DrawBook's switch on
// the logical column follows this order, and SetSide replaces the price heading with the side's
// name.
const char* const kHeadings[kLIIColumnCount] = {" ", "MMID", "Bid", "Size", "Time"};
// InitialUpdate measures these texts in the header font, and each column's starting width is the
// width of its text.
const char* const kSampleTexts[kLIIColumnCount] = {"XX", "INCAXXXX", "111 11/11XX", "10000XX", "00/00 88:88:88XX"};

// Returns "+" for a positive value and "-" for a negative one. It returns an empty mark for zero
// or when the field can't be read. For example, a raw 0xFFFFFFFF becomes -1 as int32 and gives
// "-".
std::string DirectionMark(CFeedLevelIISet* set, int side, long row, short field)
{
    std::uint32_t raw = 0;
    if (!ReadBookDWord(set, side, row, field, &raw))
        return {};
    const auto value = std::int32_t(raw);
    return value > 0 ? "+" : value < 0 ? "-" : "";
}

// Only exactly five entries that sort to 0..4 pass. For example, {1,0,2,3,4} passes, {0,0,2,3,4}
// fails at sorted index 1, and a four-entry list fails on its size.
bool IsPermutationOfColumns(const std::vector<int>& order)
{
    if (order.size() != size_t(kLIIColumnCount))
        return false;
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kLIIColumnCount; ++i)
        if (sorted[size_t(i)] != i)
            return false;
    return true;
}
} // namespace

// Each pane receives every hint the document broadcasts through viewsUpdated. The opaque-paint
// attribute holds because paintEvent blits the buffer over the whole area below the header.
CLIIView::CLIIView(CLIIDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    if (doc)
        connect(doc, &CBaseDoc::viewsUpdated, this, &CLIIView::OnUpdate);
    // The header is built here, before the client calls SetSide, so the price heading starts as
    // the plain table heading.
    InitialUpdate();
}

CLIIView::~CLIIView()
{
    if (m_timerId)
        killTimer(m_timerId);
}

// Returns at once once the header exists, so the SetColumns and ColumnSync hints can call it
// before applying columns. A first call also starts the one-second timer.
void CLIIView::InitialUpdate()
{
    if (m_header)
        return;
    m_headerModel = new QStandardItemModel(0, kLIIColumnCount, this);
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setObjectName(QString::number(kHeaderId));
    m_header->setModel(m_headerModel);
    m_header->setSectionsMovable(true);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QFont font = m_doc ? m_doc->BaseFontObject() : QFont();
    m_header->setFont(font);
    const QFontMetrics fm(font);
    std::vector<int> widths;
    for (int i = 0; i < kLIIColumnCount; ++i) {
        const QString text = i == 2 && !m_priceHeading.isEmpty() ? m_priceHeading : QString::fromLatin1(kHeadings[i]);
        m_headerModel->setHeaderData(i, Qt::Horizontal, text);
        widths.push_back(fm.horizontalAdvance(QString::fromLatin1(kSampleTexts[i])));
    }
    SetReportColumnWidths(m_header, widths);
    m_header->setGeometry(0, 0, std::max(width(), 1), m_header->sizeHint().height());
    // Moves and resizes made by ApplyColumns are ignored here. Otherwise a synced pane would mark
    // the document and broadcast back, and the two panes would keep answering each other.
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { if (!m_applyingSync) OnHeaderChanged(); });
    connect(m_header, &QHeaderView::sectionResized, this, [this] { if (!m_applyingSync) OnHeaderChanged(); });
    m_header->show();
    m_timerId = startTimer(1000);
}

// Side 0 names the price column Bid and side 1 names it Ask. Any other value keeps the heading it
// had.
void CLIIView::SetSide(int side)
{
    m_side = side;
    if (side == 0)
        m_priceHeading = QStringLiteral("Bid");
    else if (side == 1)
        m_priceHeading = QStringLiteral("Ask");
    if (m_headerModel && !m_priceHeading.isEmpty())
        m_headerModel->setHeaderData(2, Qt::Horizontal, m_priceHeading);
}

// Walks up the parents to the nearest CLIIFrame, and returns null when the pane isn't inside one.
CLIIFrame* CLIIView::Frame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<CLIIFrame*>(w))
            return f;
    return nullptr;
}

// Asks the nearest CLIIClient ancestor. A pane with no client counts as side by side.
bool CLIIView::IsStacked() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* c = qobject_cast<CLIIClient*>(w))
            return c->IsStacked();
    return false;
}

void CLIIView::UpdateHeaderVisibility()
{
    if (!m_header)
        return;
    const bool stacked = IsStacked();
    // Stacked, the bid pane under the asks shows no header of its own; each header's price column
    // keeps naming its own side (SetSide).
    m_header->setVisible(!(stacked && m_side == kBidSide));
    update();
}

// Counts the header only while it is visible relative to this pane. This gives 0 for the stacked
// bid pane, whose book then starts at the top.
int CLIIView::HeaderHeight() const
{
    return m_header && m_header->isVisibleTo(this) ? m_header->height() : 0;
}

// A pane with no CLIIClient ancestor counts as settled, so its size changes are treated as the
// user's.
bool CLIIView::IsSettled() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* c = qobject_cast<CLIIClient*>(w))
            return c->IsSettled();
    return true;
}

// With AutoSync on, the sync is only flagged here. The next RenderToBuffer sends it, so several
// moves or drags between two paints go out once. Columns are stored with the document, so any
// header change marks it modified.
void CLIIView::OnHeaderChanged()
{
    if (m_doc && m_doc->Settings().AutoSync)
        m_syncPending = true;
    update();
    if (m_doc)
        m_doc->SetModifiedFlag();
}

// order[v] is the logical column wanted at visual position v. Each step moves the section holding
// that column into place. For example, with {1,0,2,3,4}, step 0 moves logical 1 from visual 1 to
// 0, and logical 0 is then already at visual 1. Widths are indexed by logical column, and negative
// entries are skipped. An empty list changes nothing, as happens with a layout that wasn't read.
void CLIIView::ApplyColumns(const std::vector<int>& widths, const std::vector<int>& order)
{
    if (!m_header)
        return;
    m_applyingSync = true;
    // An order that is not a permutation of the five columns would scramble the header.
    if (IsPermutationOfColumns(order)) {
        for (int visual = 0; visual < kLIIColumnCount; ++visual) {
            const int current = m_header->visualIndex(order[size_t(visual)]);
            if (current != visual)
                m_header->moveSection(current, visual);
        }
    }
    for (size_t i = 0; i < widths.size() && i < size_t(kLIIColumnCount); ++i)
        if (widths[i] >= 0)
            m_header->resizeSection(int(i), widths[i]);
    m_applyingSync = false;
}

// Both panes receive every hint. Frame-wide answers such as GetLayout and GetSplitter are filled
// twice with the same values. SetSplitter is applied only by the bid pane, so the panes are
// arranged once.
void CLIIView::OnUpdate(QObject* sender, qint64 hint, QObject* object)
{
    CLIIFrame* frame = Frame();
    switch (hint) {
    case kHintLinkGroups:
        if (frame)
            frame->update();
        break;
    case LIIHint::HideCaption:
    case LIIHint::ShowCaption:
        if (frame)
            frame->ApplyTitleHidden();
        break;
    case LIIHint::GetLayout:
        if (auto* layout = qobject_cast<CLIILayoutHint*>(object); layout && frame) {
            layout->rect = StoredWindowRect(frame);
            layout->placement = GetPlacementText(frame);
        }
        break;
    case LIIHint::SetLayout:
        // An empty rect means no layout was stored. A style load only resizes the frame and keeps
        // its place on screen. A document load restores the stored placement as well.
        if (auto* layout = qobject_cast<CLIILayoutHint*>(object); layout && frame && !layout->rect.isEmpty()) {
            if (layout->styleLoad)
                frame->resize(layout->rect.width(), layout->rect.height());
            else
                ApplyStoredPlacement(frame, layout->rect, layout->placement);
        }
        break;
    case LIIHint::Font:
        if (m_header && m_doc)
            m_header->setFont(m_doc->BaseFontObject());
        update();
        break;
    case LIIHint::Repaint:
    case LIIHint::BookChanged:
        update();
        break;
    case LIIHint::GetSplitter:
        if (auto* info = qobject_cast<CLIISplitterInfo*>(object)) {
            for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                if (auto* c = qobject_cast<CLIIClient*>(w)) {
                    info->stacked = c->IsStacked() ? 1 : 0;
                    const QList<int> sizes = c->Splitter()->sizes();
                    // The first splitter widget is the bid pane side by side and the ask pane
                    // stacked. Arrange's firstSize gives that same widget its size back.
                    info->size = sizes.isEmpty() ? 0 : sizes.first();
                    break;
                }
        }
        break;
    case LIIHint::SetSplitter:
        if (auto* info = qobject_cast<CLIISplitterInfo*>(object); info && m_side == kBidSide)
            for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                if (auto* c = qobject_cast<CLIIClient*>(w)) {
                    c->Arrange(info->stacked != 0, info->size);
                    break;
                }
        break;
    case LIIHint::GetColumns:
        // Widths go by logical column, and order lists the logical column at each visual position.
        // This is the same form ApplyColumns reads, and each pane fills only its own side's lists.
        if (auto* columns = qobject_cast<CLIIColumnLayout*>(object); columns && m_header) {
            std::vector<int> widths, order;
            for (int i = 0; i < kLIIColumnCount; ++i) {
                widths.push_back(m_header->sectionSize(i));
                order.push_back(m_header->logicalIndex(i));
            }
            (m_side == kAskSide ? columns->askWidths : columns->bidWidths) = widths;
            (m_side == kAskSide ? columns->askOrder : columns->bidOrder) = order;
        }
        break;
    case LIIHint::SetColumns:
        InitialUpdate();
        if (auto* columns = qobject_cast<CLIIColumnLayout*>(object)) {
            if (m_side == kAskSide)
                ApplyColumns(columns->askWidths, columns->askOrder);
            else
                ApplyColumns(columns->bidWidths, columns->bidOrder);
        }
        break;
    case LIIHint::ColumnSync:
        // The pane that broadcast the sync passes itself as sender and skips its own columns.
        // Receivers mark the document modified because their stored columns changed.
        if (auto* sync = qobject_cast<CLIIColumnSync*>(object); sync && sender != this) {
            InitialUpdate();
            ApplyColumns(sync->widths, sync->order);
            update();
            if (m_doc)
                m_doc->SetModifiedFlag();
        }
        break;
    default:
        break;
    }
}

// These are the rows hit-tested in the last paint. Entries left from an earlier, longer paint are
// marked unused and dropped.
std::vector<CLIIView::RowHit> CLIIView::DrawnRows() const
{
    std::vector<RowHit> rows;
    for (const RowHit& h : m_hits)
        if (h.inUse)
            rows.push_back(h);
    return rows;
}

// With a format other than 7, the text is parsed and re-formatted to LiiDecimals places. It is
// parsed as a decimal when it has a point and as fraction text otherwise. With format 7, only an
// IsIsldSymbol symbol's text without a point is re-formatted, to 3 places. Otherwise the feed's
// text is kept as it is. Needs m_doc; DrawBook calls this only with a document.
std::string CLIIView::FormatPriceCell(const std::string& text) const
{
    const LIISettings& s = m_doc->Settings();
    const bool hasPoint = text.find('.') != std::string::npos;
    if (s.LiiFormat != 7) {
        const double value = hasPoint ? RecordAtof(text) : ParseFractionText(text);
        return FormatDecimals(value, s.LiiDecimals);
    }
    if (IsIsldSymbol(m_doc->GetSymbol().toStdString()) && !hasPoint)
        return FormatDecimals(ParseFractionText(text), 3);
    return text;
}

void CLIIView::DrawBook(QPainter& painter, const QRect& area)
{
    // Hits are cleared before the early return, so a pane with no set or header can't hit-test
    // stale rows.
    for (RowHit& h : m_hits)
        h.inUse = false;
    CFeedLevelIISet* set = m_doc ? m_doc->GetLevelIISet() : nullptr;
    if (!set || !m_header)
        return;
    // The set's read lock is held for the whole paint. IsChanged takes m_changeLock inside it,
    // which is the document's lock order.
    CFeedReadLock lock(set);
    const LIISettings& s = m_doc->Settings();
    const int side = m_side == kAskSide ? kAskSide : kBidSide;
    painter.setPen(QPen(ColorFromRef(s.GridColor), 1));
    const QFontMetrics fm = painter.fontMetrics();
    const int rowHeight = std::max(1, fm.boundingRect(QStringLiteral("ABCabc1234")).height());
    // Stacked, the ask pane draws from its bottom edge upward. Its best row then sits next to the
    // bid pane's best row at the split.
    const bool upward = IsStacked() && side == kAskSide;
    int y = upward ? area.bottom() + 1 - rowHeight : area.top();
    const double divisor = BookPriceDivisor(set, side);
    CBookLevelWalker walker(side, s.Mode, s.Increment, s.Percent, divisor);
    const int rows = BookRowCount(set, side);
    const int left = area.left(), right = area.right() + 1;
    size_t hitIndex = 0;
    std::string id, text;
    for (long row = 0; row < rows; ++row) {
        // Rows are read until one starts more than a row past the area. For example, with
        // area.bottom 99 and rowHeight 15, a row at y 105 is still drawn, and the loop stops at y
        // 115.
        if (upward ? y < area.top() - rowHeight : y > area.bottom() + rowHeight)
            break;
        ReadBookText(set, side, row, kFieldMMID, id, kMMIDPaintLimit);
        // A hidden market maker uses no line and doesn't advance the level walker. The rows below
        // it close up, and their level colours don't count it.
        if (m_doc->IsHidden(id))
            continue;
        const CLIITracker* tracker = m_doc->FindTracker(id);
        std::uint32_t units = 0;
        // The walker advances only on rows whose price can be read. A row without one takes the
        // level of the row before it.
        if (ReadBookDWord(set, side, row, kFieldPrice, &units))
            walker.Advance(units / divisor);
        const int level = walker.Level();
        uint32_t rowBack = s.BackColor;
        if (m_doc->IsChanged(id, side))
            rowBack = s.ChangeColor;
        for (int visual = 0; visual < kLIIColumnCount; ++visual) {
            // Cells go by visual position, so columns the user moved draw where the header shows
            // them. A section of zero width draws nothing.
            const int column = m_header->logicalIndex(visual);
            const int x = m_header->sectionViewportPosition(column) + left;
            const int w = m_header->sectionSize(column);
            if (w <= 0)
                continue;
            const QRect cell(x, y, w, rowHeight);
            uint32_t back = rowBack, fore = s.TextColor;
            bool rightAligned = false;
            switch (column) {
            case 0: ReadBookText(set, side, row, kFieldDisplay, text); break;
            case 1:
                text = id;
                if (tracker)
                    back = tracker->backColor, fore = tracker->textColor;
                break;
            case 2:
                ReadBookText(set, side, row, kFieldPrice, text);
                text = FormatPriceCell(text) + DirectionMark(set, side, row, kFieldPriceDir);
                // A level past the end of the palette keeps the row's own or change colour.
                if (level < int(s.LevelColor.size()))
                    back = s.LevelColor[size_t(level)];
                break;
            case 3:
                ReadBookText(set, side, row, kFieldSize, text);
                text += DirectionMark(set, side, row, kFieldSizeDir);
                rightAligned = true;
                break;
            default: ReadBookText(set, side, row, kFieldTime, text); break;
            }
            // A tracker's colours are the user's own choice; every other cell keeps its text
            // readable on whatever level or change colour fills it.
            if (!(column == 1 && tracker))
                fore = ReadableTextColor(fore, back);
            painter.fillRect(cell, ColorFromRef(back));
            // The grid pen is saved and put back after each cell's text, so the grid lines below
            // keep the grid colour.
            const QPen gridPen = painter.pen();
            painter.setPen(ColorFromRef(fore));
            // Left-aligned text is indented 4 pixels from the cell edge. The right-aligned size
            // column stays flush with the edge.
            const QRect textRect = rightAligned ? cell : cell.adjusted(4, 0, 0, 0);
            DrawOneLineCellText(painter, textRect, (rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                                QString::fromStdString(text));
            painter.setPen(gridPen);
        }
        if (s.Grid) {
            painter.drawLine(left, y, right, y);
            painter.drawLine(left, y + rowHeight, right, y + rowHeight);
        }
        // Slots in m_hits are reused and grow only when more rows are drawn than before. A row
        // with an empty id takes no slot, so it can't be right-clicked.
        if (!id.empty()) {
            if (hitIndex == m_hits.size())
                m_hits.push_back({});
            m_hits[hitIndex++] = {id, QRect(left, y, right - left, rowHeight), true};
        }
        y += upward ? -rowHeight : rowHeight;
    }
    if (s.Grid) {
        // Upward, y has already stepped one row past the last row drawn, so the column lines start
        // a row below it. Downward, they end at y, under the last row.
        const int top = upward ? y + rowHeight : area.top();
        const int bottom = upward ? area.bottom() + 1 : y;
        for (int visual = 0; visual < kLIIColumnCount; ++visual) {
            const int column = m_header->logicalIndex(visual);
            const int x = m_header->sectionViewportPosition(column) + left;
            painter.drawLine(x, top, x, bottom);
            painter.drawLine(x + m_header->sectionSize(column), top, x + m_header->sectionSize(column), bottom);
        }
    }
}

// A pending column sync is broadcast here, at paint time, with this pane as sender. The other
// panes then apply it through the ColumnSync hint.
void CLIIView::RenderToBuffer()
{
    if (m_syncPending && m_doc && m_header) {
        m_syncPending = false;
        CLIIColumnSync sync;
        for (int i = 0; i < kLIIColumnCount; ++i) {
            sync.widths.push_back(m_header->sectionSize(i));
            sync.order.push_back(m_header->logicalIndex(i));
        }
        m_doc->UpdateAllViews(this, LIIHint::ColumnSync, &sync);
    }
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    // The pixmap is reallocated only when the pane's device-pixel size changes, and is reused
    // otherwise.
    if (m_buffer.size() != size * devicePixelRatioF()) {
        m_buffer = QPixmap(size * devicePixelRatioF());
        m_buffer.setDevicePixelRatio(devicePixelRatioF());
    }
    QPainter p(&m_buffer);
    uint32_t background = m_doc ? m_doc->Settings().EmptyColor : 0x808080;
    // When the preference to denote a bad connection is on and the feed reports one, that colour
    // replaces the empty colour behind the rows.
    if (g_AppPreferences.DenoteBadConn && FeedReportsBadConnection(g_pDataFeed))
        background = g_AppPreferences.BgBadConn;
    p.fillRect(rect(), ColorFromRef(background));
    if (!m_doc)
        return;
    p.setFont(m_doc->BaseFontObject());
    // Stacked, the bid pane has no header, so its book starts at the top.
    const int top = IsStacked() && m_side == kBidSide ? 0 : HeaderHeight();
    DrawBook(p, QRect(0, top, width(), height() - top));
}

void CLIIView::paintEvent(QPaintEvent*)
{
    // Only the bid pane asks for the meter, so one book repaint of the pair refreshes the meter
    // once. Nothing is asked while the meter is off.
    if (m_side == kBidSide && m_doc && m_doc->Settings().Meter)
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* c = qobject_cast<CLIIClient*>(w)) {
                c->RepaintMeter();
                break;
            }
    RenderToBuffer();
    QPainter p(this);
    const int top = IsStacked() && m_side == kBidSide ? 0 : HeaderHeight();
    const QRect below(0, top, width(), height() - top);
    // Only the part below the header is copied. The source rect is scaled by the pixmap's device
    // pixel ratio to match the device-pixel buffer.
    p.drawPixmap(below, m_buffer, QRectF(below.topLeft() * m_buffer.devicePixelRatio(),
                                           below.size() * m_buffer.devicePixelRatio()));
}

void CLIIView::resizeEvent(QResizeEvent* event)
{
    // The header spans the pane's new width and keeps its own height. It falls back to its size
    // hint while that height is still 0.
    if (m_header)
        m_header->setGeometry(0, 0, width(), m_header->height() > 0 ? m_header->height() : m_header->sizeHint().height());
    // The window's place is kept with the document (the panes' split marks it where the user drags
    // it, CLIIClient): a size change that leaves the place as it was (the main window's layout
    // resizing a maximised window, the meter laid out again) changes nothing kept.
    if (SizeChangeMovesWindowPlace(this) && m_doc && IsSettled())
        m_doc->SetModifiedFlag();
    QWidget::resizeEvent(event);
}

// Both steps run under the set's read lock, as TakeResetPending requires of the title refresh.
// Both panes' timers call it, but the exchange lets only one of them refresh. Only this pane's
// side is expired, and it repaints only when something expired.
bool CLIIView::OnTimerTick()
{
    CFeedLevelIISet* set = m_doc ? m_doc->GetLevelIISet() : nullptr;
    if (!set)
        return false;
    CFeedReadLock lock(set);
    if (m_doc->TakeResetPending())
        m_doc->RefreshTitleFromSet();
    const bool expired = m_doc->ExpireChanges(m_side);
    if (expired)
        update();
    return expired;
}

void CLIIView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        OnTimerTick();
    else
        QWidget::timerEvent(event);
}

// Finds the first drawn row under pos. m_trackerId is set only when that row's id has a tracker. A
// click outside every row leaves both ids empty, which disables the row's items in the menu.
void CLIIView::HitTestRow(const QPoint& pos)
{
    m_rowId.clear();
    m_trackerId.clear();
    for (const RowHit& h : m_hits)
        if (h.inUse && h.rect.contains(pos)) {
            m_rowId = h.id;
            if (m_doc && m_doc->FindTracker(h.id))
                m_trackerId = h.id;
            break;
        }
}

QMenu* CLIIView::BuildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Every item is the user's command on the window (the menu stays open after the right click
    // that built it has returned), the recent styles' too.
    const auto run = [this](int id) {
        const CUserCommand command(m_doc);
        OnCommand(id);
    };
    // A checked value of -1 leaves the item uncheckable. Any other value makes it checkable,
    // checked when non-zero.
    auto add = [&](QMenu* m, const QString& text, int id, bool enabled = true, int checked = -1) {
        QAction* a = m->addAction(text);
        a->setData(id);
        a->setEnabled(enabled);
        if (checked >= 0) {
            a->setCheckable(true);
            a->setChecked(checked != 0);
        }
        connect(a, &QAction::triggered, this, [run, id] { run(id); });
        return a;
    };
    CLIIDoc* doc = m_doc;
    CLIIFrame* frame = Frame();
    const bool hasTracker = !m_trackerId.empty();
    // Add is offered only on a row without a tracker. Edit and Remove are offered only on a row
    // with one.
    add(menu, QStringLiteral("Add Tracker..."), ID_ADD_TRACKER, !hasTracker);
    add(menu, QStringLiteral("Edit Tracker..."), ID_EDIT_TRACKER, hasTracker);
    add(menu, QStringLiteral("Remove Tracker"), ID_REMOVE_TRACKER, hasTracker);
    if (doc)
        add(menu, QStringLiteral("Remove All Trackers"), CLIIDoc::ID_LII_REMOVE_ALL_TRACKERS,
            doc->IsCommandEnabled(CLIIDoc::ID_LII_REMOVE_ALL_TRACKERS));
    menu->addSeparator();
    add(menu, QStringLiteral("Hide ") + QString::fromStdString(m_rowId), ID_HIDE_MM, !m_rowId.empty());
    add(menu, QStringLiteral("Unhide..."), ID_UNHIDE_MM, doc && !doc->HiddenList().empty());
    menu->addSeparator();
    if (frame) {
        add(menu, QStringLiteral("Side by Side"), CLIIFrame::ID_SIDE_BY_SIDE, true, frame->IsCommandChecked(CLIIFrame::ID_SIDE_BY_SIDE));
        add(menu, QStringLiteral("Stacked"), CLIIFrame::ID_STACKED, true, frame->IsCommandChecked(CLIIFrame::ID_STACKED));
        add(menu, QStringLiteral("Meter"), CLIIFrame::ID_METER, doc != nullptr, frame->IsCommandChecked(CLIIFrame::ID_METER));
    }
    if (doc) {
        add(menu, QStringLiteral("&Grid Lines"), CLIIDoc::ID_LII_GRID_LINES, true, doc->IsCommandChecked(CLIIDoc::ID_LII_GRID_LINES));
        add(menu, QStringLiteral("Auto Sync Columns"), CLIIDoc::ID_LII_AUTO_SYNC, true, doc->IsCommandChecked(CLIIDoc::ID_LII_AUTO_SYNC));
        QMenu* format = menu->addMenu(QStringLiteral("Price Format"));
        add(format, QStringLiteral("Default"), CLIIDoc::ID_LII_FORMAT_DEFAULT, true, doc->IsCommandChecked(CLIIDoc::ID_LII_FORMAT_DEFAULT));
        for (int d = 0; d <= 4; ++d)
            add(format, QStringLiteral("%1 Decimal Places").arg(d), CLIIDoc::ID_LII_DECIMALS_0 + d, true,
                doc->IsCommandChecked(CLIIDoc::ID_LII_DECIMALS_0 + d));
        menu->addSeparator();
        add(menu, QStringLiteral("&Preferences..."), CLIIDoc::ID_LII_PREFERENCES);
        menu->addSeparator();
        add(menu, QStringLiteral("Load Style..."), CLIIDoc::ID_LOAD_STYLE);
        add(menu, QStringLiteral("Save Style..."), CLIIDoc::ID_SAVE_STYLE);
        add(menu, QStringLiteral("Set as Default Style"), CLIIDoc::ID_SET_DEFAULT_STYLE);
        add(menu, QStringLiteral("Load Default Style"), CLIIDoc::ID_LOAD_DEFAULT_STYLE);
        // Recent style items carry their own command ids and run through the same path as the
        // other items.
        for (QAction* a : AppendRecentToMenu(menu, doc->RecentStyles())) {
            const int id = CommandIdOf(a);
            connect(a, &QAction::triggered, this, [run, id] { run(id); });
        }
    }
    return menu;
}

// Commands that need this pane's dialogs or file prompts are handled here. Side by Side, Stacked
// and Meter go to the frame, and every other id goes to the document, which ignores ids it doesn't
// know.
void CLIIView::OnCommand(int id)
{
    CLIIDoc* doc = m_doc;
    if (!doc)
        return;
    switch (id) {
    case ID_ADD_TRACKER: {
        // The new tracker's dialog starts with the row's id and the same white-on-0x000080 colours
        // as a default CLIITracker.
        CLIITrackerDlg dlg(m_rowId, 0xFFFFFF, 0x000080, true, this);
        if (dlg.exec() == QDialog::Accepted)
            doc->AddTracker(dlg.Id(), dlg.TextColor(), dlg.BackColor(), true);
        return;
    }
    case ID_EDIT_TRACKER: {
        const CLIITracker* t = doc->FindTracker(m_trackerId);
        if (!t)
            return;
        CLIITrackerDlg dlg(m_trackerId, t->textColor, t->backColor, false, this);
        const int result = dlg.exec();
        // Accepting stores the dialog's id and colours through AddTracker. The dialog's remove
        // result drops the tracker that was right-clicked.
        if (result == QDialog::Accepted)
            doc->AddTracker(dlg.Id(), dlg.TextColor(), dlg.BackColor(), true);
        else if (result == CLIITrackerDlg::kRemoveResult)
            doc->RemoveTracker(m_trackerId);
        return;
    }
    case ID_REMOVE_TRACKER: doc->RemoveTracker(m_trackerId); return;
    case ID_HIDE_MM: doc->HideMarketMaker(m_rowId); return;
    case ID_UNHIDE_MM: {
        CLIIUnhideDlg dlg(doc, this);
        dlg.exec();
        return;
    }
    case CLIIDoc::ID_LII_PREFERENCES: {
        CLIIPrefsDlg dlg(doc, this);
        if (dlg.exec() == QDialog::Accepted) {
            doc->SetModifiedFlag();
            // The Font hint makes every pane re-font its header and repaint with the new settings.
            doc->UpdateAllViews(nullptr, LIIHint::Font);
        }
        return;
    }
    case CLIIDoc::ID_LOAD_STYLE: {
        QString path;
        if (DoPromptFileName(path, QStringLiteral("Open"), true, doc->GetDocTemplate(), this))
            doc->LoadLevelIIStyle(path);
        return;
    }
    case CLIIDoc::ID_SAVE_STYLE: {
        QString path;
        if (!DoPromptFileName(path, QStringLiteral("Save As"), false, doc->GetDocTemplate(), this))
            return;
        if (!doc->SaveStyle(path))
            ShowMessageBox(this, QStringLiteral("The style could not be saved to %1.").arg(path),
                           QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    default:
        break;
    }
    // Without a frame, these three ids fall through to the document.
    if (CLIIFrame* frame = Frame(); frame && (id == CLIIFrame::ID_SIDE_BY_SIDE || id == CLIIFrame::ID_STACKED || id == CLIIFrame::ID_METER)) {
        frame->OnCommand(id);
        return;
    }
    doc->OnCommand(id);
}

void CLIIView::contextMenuEvent(QContextMenuEvent* event)
{
    // The hit test must come first, because BuildMenu enables items from the ids it sets.
    HitTestRow(event->pos());
    QMenu* menu = BuildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once. The menu deletes itself on close, and its items run after this
    // handler has returned.
    menu->popup(event->globalPos());
}

void CLIIView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // A printable key goes to the symbol bar when there is a link hub. Every other key gets the
    // default handling.
    if (!text.isEmpty() && text[0].isPrint())
        if (CSymbolLinkHub* hub = GetSymbolLinkHub()) {
            hub->ForwardKeyToBar(text[0].unicode(), this);
            return;
        }
    QWidget::keyPressEvent(event);
}

void CLIIView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The symbol bars show this window's symbol and symbol group; the interval stays the bar's.
    if (CSymbolLinkHub* hub = GetSymbolLinkHub(); hub && m_doc)
        hub->ShowDocumentState(*m_doc, m_doc->GetSymbol(), hub->GetInterval(), 0);
}

void CLIIView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry text are answered, as a copy.
    AnswerDropAsCopy(event, event->mimeData()->hasText());
}

void CLIIView::dropEvent(QDropEvent* event)
{
    if (!AnswerDropAsCopy(event, event->mimeData()->hasText()))
        return;
    // The dropped text is cut by CutAtComma. A non-empty result becomes the window's new symbol
    // through a forced link change.
    const std::string symbol = CutAtComma(event->mimeData()->text().toStdString());
    if (!symbol.empty() && m_doc)
        FollowLinkChange(m_doc, QString::fromStdString(symbol), QString(), 0, 0, 0, 1);
}
