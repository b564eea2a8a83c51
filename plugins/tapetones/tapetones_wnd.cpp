/*
 * Runs a time-and-sales tape as a widget: a feed record set built from the settings' request,
 * drawn newest record first into a pixmap under a header whose columns can be moved and sized, and
 * a MIDI tone queued for each record appended while playing. RequestTape owns the set's lifetime:
 * it releases any old set, creates the new one, reads its field indexes and sets the window as its
 * sink so OnUpdate hears of changes. Keys, mouse drags and a timer all scroll through Scroll,
 * which also keeps the offset that Home undoes. The context menu edits the shared settings through
 * dialogs, then repaints, re-requests or reopens MIDI as each change needs. Save writes settings
 * and header layout as key lines between brackets tagged with the GUID, and Load reads them back
 * in any order.
 */
#include "tapetones_wnd.h"

#include "chart_kit.h"
#include "chart_window_base.h"
#include "color_button.h"
#include "plugin_text_io.h"
#include "rtmidi_port.h"
#include "tapetones_dialogs.h"
#include "util/cell_text.h"
#include "util/report_columns.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyle>
#include <cstdio>
#include <cstring>
#include <sstream>

using namespace tapetones;
using tqkit::ToQColor;

namespace {

// The headings and where each stands in its section. A heading given no alignment of its own
// stands at the left, where a header control puts a plain heading (Qt's header would centre it).
const struct {
    const char* title;
    Qt::Alignment align;   // empty: the header's own
} kColumnHeadings[CTimeSalesTonesWnd::kColumns] = {
    {"Index", {}}, {"Date", {}}, {"Time", Qt::AlignRight}, {"Price", Qt::AlignLeft}, {"Size", {}},
    {"Exchange", {}}, {"BATE", {}}, {"Indicator", {}}, {"Info", Qt::AlignRight}};
constexpr Qt::Alignment kHeadingDefaultAlignment = Qt::AlignLeft | Qt::AlignVCenter;
// Every cell's text stands at its cell's right, whichever way its heading stands.
constexpr Qt::Alignment kCellAlignment = Qt::AlignRight | Qt::AlignVCenter;

// Holds the busy cursor for one scope: the destructor restores it on every way out of the block,
// early returns included.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Splits on commas and converts each piece with atoi, so a piece that is not a number becomes 0
// ("2,x,3" gives 2, 0, 3). Empty text gives an empty list, and a trailing comma adds no extra
// item.
std::vector<int> NumberList(const std::string& text)
{
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::atoi(item.c_str()));
    return out;
}

// Keeps -1 (no note) and MIDI notes 0..127; anything else becomes -1, so a stored 128 loads as no
// note.
int NoteValue(long v) { return v >= -1 && v <= 127 ? int(v) : -1; }

} // namespace

CTimeSalesTonesWnd::CTimeSalesTonesWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font,
                                       std::unique_ptr<MidiPort> port)
    : QWidget(parent), m_host(host), m_tones(port ? std::move(port) : MakeRtMidiPort())
{
    // The feed pointer is read only when the host's declared struct size reaches past that member;
    // otherwise it stays null, and RequestTape then makes no record set.
    m_feed = host && host->structSize >= offsetof(CPluginHost, feed) + sizeof(void*)
                 ? static_cast<tqsdk::IPluginFeed*>(host->feed) : nullptr;
    if (font)
        m_s.font = *font;
    setObjectName(QStringLiteral("TolvaneTS"));
    // Every paint copies a pixmap the size of the whole widget, so Qt need not erase the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Strong focus lets key presses reach keyPressEvent, which scrolls the tape or forwards the
    // key.
    setFocusPolicy(Qt::StrongFocus);
    m_font = tqkit::chartwnd::FontFrom(m_s.font);

    // The model has no rows; it exists only to carry the nine headings and their alignments to the
    // header.
    m_headerModel = new QStandardItemModel(0, kColumns, this);
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setObjectName(QStringLiteral("1001"));
    m_header->setModel(m_headerModel);
    m_header->setSectionsMovable(true);
    m_header->setSectionsClickable(true);
    m_header->setFont(m_font);
    m_header->setDefaultAlignment(kHeadingDefaultAlignment);
    const QFontMetrics fm(m_font);
    std::vector<int> widths;
    for (int i = 0; i < kColumns; ++i) {
        const QString title = QString::fromLatin1(kColumnHeadings[i].title);
        m_headerModel->setHeaderData(i, Qt::Horizontal, title);
        // Only headings with an alignment of their own get the alignment role; Time becomes
        // AlignRight | AlignVCenter, while the rest fall back to the header default.
        if (kColumnHeadings[i].align)
            m_headerModel->setHeaderData(i, Qt::Horizontal, int(kColumnHeadings[i].align | Qt::AlignVCenter),
                                         Qt::TextAlignmentRole);
        // Each starting width is the heading plus the advance of five zeros, giving room beyond
        // the heading text.
        widths.push_back(fm.horizontalAdvance(title + "00000"));
    }
    SetReportColumnWidths(m_header, widths);
    // The workspace stores the columns' order and widths, so the header marks the window modified
    // when a drag has moved a column or sized one, and for nothing else: a press on a heading or a
    // double click on a divider moves and sizes nothing. The cells need no flag of their own to
    // follow a change; every paint reads the sections afresh.
    const auto columnsMovedOrSized = [this] {
        m_modified = true;
        update();
    };
    connect(m_header, &QHeaderView::sectionMoved, this, columnsMovedOrSized);
    connect(m_header, &QHeaderView::sectionResized, this, columnsMovedOrSized);
    if (parent)
        setGeometry(parent->rect());
    {
        WaitCursor wait;
        // The device list is kept because the settings hold an index into it, while Save writes
        // the name at that index.
        m_devices = m_tones.Port().DeviceNames();
        // An instrument is chosen only when the port actually opened.
        if (m_tones.OpenMidi(m_s.tones.soundDevice))
            m_tones.SelectInstrument(m_s.tones.instrument);
    }
    show();
}

CTimeSalesTonesWnd::~CTimeSalesTonesWnd()
{
    // The set is released before MIDI closes, so the feed has no sink left pointing at a window
    // being destroyed.
    ReleaseSet();
    m_tones.CloseMidi();
}

void CTimeSalesTonesWnd::ReleaseSet()
{
    // The sink is cleared before the set is deleted, so no further OnUpdate reaches this window;
    // without a feed, the pointer is simply dropped.
    if (m_set && m_feed) {
        m_set->SetSink(nullptr);
        m_feed->DeleteTRecordSet(m_set);
    }
    m_set = nullptr;
}

void CTimeSalesTonesWnd::RequestTape()
{
    // Scrolling belongs to the old set, so the offset starts again at zero.
    ReleaseSet();
    m_scroll = 0;
    // This title stays when there is no feed or the set could not be created; otherwise it is
    // replaced below.
    m_title = m_s.symbol + " Tones";
    if (!m_feed)
        return;
    m_set = m_feed->CreateTRecordSet(TapeRequest(m_s.symbol, m_s.allSession != 0, m_s.filters).c_str());
    if (!m_set)
        return;
    // The field indexes come from this set; a missing field leaves a negative index, which
    // OnUpdate and DrawTape test before every read.
    m_fields.Read(m_set);
    m_title = tqkit::SetTitle(m_set, m_s.symbol) + " Tones";
    m_set->SetSink(this);
    // The set is asked for as many records as rows fit in the current height.
    m_rows = RowsThatFit();
    m_set->Init(m_rows, 0);
}

void CTimeSalesTonesWnd::ReopenMidi()
{
    WaitCursor wait;
    // Closing first lets a different device or instrument from the dialog or Load take effect.
    m_tones.CloseMidi();
    if (m_tones.OpenMidi(m_s.tones.soundDevice))
        m_tones.SelectInstrument(m_s.tones.instrument);
}

void CTimeSalesTonesWnd::UpdateSymbolInterval(const char* symbol, const char*, int allSessions)
{
    // A null symbol counts as empty. The interval is ignored, and an unchanged symbol and session
    // make no new request.
    const std::string sym = symbol ? symbol : "";
    if (sym == m_s.symbol && allSessions == m_s.allSession)
        return;
    m_s.symbol = sym;
    m_s.allSession = allSessions;
    m_modified = true;
    RequestTape();
    update();
}

void CTimeSalesTonesWnd::SetProperty(int code, intptr_t value)
{
    switch (code) {
    case TQ_DISPLAY_SET_MODIFIED: m_modified = value != 0; break;
    case TQ_DISPLAY_FOCUS: setFocus(); break;
    // Both alternate-background values are only stored; DrawTape does not read them.
    case TQ_DISPLAY_ALT_BACKGROUND_COLOR: m_altColor = std::uint32_t(value); break;
    case TQ_DISPLAY_ALT_BACKGROUND_ON: m_altSwitch = int(value); break;
    // The caption switch shows or hides the title line and the link buttons, so the window
    // repaints.
    case TQ_DISPLAY_CAPTION_HIDDEN: m_caption = int(value); update(); break;
    default: break;
    }
}

long CTimeSalesTonesWnd::OnUpdate(tqsdk::IPluginRecordSet*, long a, long, long)
{
    // A record added at the live end sounds its tone; the note is played from the event loop,
    // in the order the records came.
    if (a == tqsdk::kSetNoticeAppended && m_set && m_s.tones.playing) {
        int note = -1;
        {
            tqsdk::PluginReadLock read(m_set);
            long first = 0, last = -1;
            std::uint32_t kind = 0, flags = 0;
            // The tone depends only on the newest record's kind and flags; missing fields or
            // failed reads leave the note at -1 and play nothing.
            if (m_set->GetRecRange(&first, &last) && m_fields.kind >= 0 && m_fields.flags >= 0 &&
                m_set->GetRecDWord(last, m_fields.kind, &kind) && m_set->GetRecDWord(last, m_fields.flags, &flags))
                note = ChooseTone(int(kind), flags, m_s.tones);
        }
        if (note != -1) {
            // The guard lets the queued call do nothing if the window is destroyed before the
            // event loop runs it.
            QPointer<CTimeSalesTonesWnd> self(this);
            QMetaObject::invokeMethod(this, [self, note] {
                if (self)
                    self->m_tones.PlayNote(note);
            }, Qt::QueuedConnection);
        }
    }
    // Every notice, of any kind, repaints the tape.
    update();
    return 0;
}

// --- layout and painting -----------------------------------------------------------------------

int CTimeSalesTonesWnd::RowsThatFit() const
{
    const int textHeight = QFontMetrics(m_font).boundingRect(QStringLiteral("ABCabc1234")).height();
    // The whole widget height is divided by the text height, for example 300 / 15 gives 20 rows;
    // before the widget has a height, or with a zero text height, it falls back to 30.
    return height() > 0 && textHeight > 0 ? height() / textHeight : 30;
}

void CTimeSalesTonesWnd::FitRows()
{
    m_rows = RowsThatFit();
    if (m_set)
        m_set->SetNRecs(m_rows, true);
}

void CTimeSalesTonesWnd::ApplyFont()
{
    m_font = tqkit::chartwnd::FontFrom(m_s.font);
    m_header->setFont(m_font);
    // A new font changes the text height, and with it how many rows fit.
    FitRows();
    update();
}

void CTimeSalesTonesWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The header takes the full width and is four pixels taller than the style's scroll-bar
    // extent; its height sets where the tape area begins.
    m_header->setGeometry(0, 0, width(), style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    // A zero-sized widget, for example one still hidden, keeps the current row count.
    if (width() > 0 && height() > 0)
        FitRows();
}

void CTimeSalesTonesWnd::Render(QPainter& p)
{
    const int top = m_header->height();
    const QRect area(0, top, width(), std::max(0, height() - top));
    DrawTape(p, area);
    // The button rectangles are cleared on each paint, so with the caption hidden no rectangle
    // from an earlier paint still catches clicks.
    m_symbolButton = m_intervalButton = m_helpButton = TqRect{};
    if (m_caption && m_host && m_host->DrawLinkButtonsEx) {
        // The rectangle uses the tape area's own coordinates, starting at 0, with an exclusive
        // right edge (hence + 1).
        const TqRect client{area.left(), 0, area.right() + 1, area.height()};
        p.save();
        p.translate(0, top);
        m_host->DrawLinkButtonsEx(this, &p, &client, &m_symbolButton, &m_intervalButton, &m_helpButton);
        p.restore();
        // The host returns the rectangles in translated coordinates; adding the header height
        // turns them into widget coordinates for the mouse handlers. With a 21-pixel header, a
        // button top of 2 becomes 23.
        for (TqRect* r : {&m_symbolButton, &m_intervalButton, &m_helpButton}) {
            r->top += top;
            r->bottom += top;
        }
    }
}

void CTimeSalesTonesWnd::paintEvent(QPaintEvent*)
{
    QPixmap image(size());
    {
        // This painter must end with the block before the finished pixmap is copied onto the
        // widget.
        QPainter p(&image);
        Render(p);
    }
    QPainter(this).drawPixmap(0, 0, image);
}

void CTimeSalesTonesWnd::DrawTape(QPainter& p, const QRect& area)
{
    const TapeColors& c = m_s.colors;
    // The tape keeps its own background whatever the connection: the host's alternate
    // background (properties 16 and 17) is stored only.
    p.fillRect(area, ToQColor(c.bg));
    if (!m_set)
        return;
    // The read lock is held for all record reads while the rows are drawn.
    tqsdk::PluginReadLock read(m_set);
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    // Keeping at least one pixel makes the row loop always advance.
    const int rowHeight = std::max(1, fm.boundingRect(QStringLiteral("ABCabc1234")).height());
    const QPen gridPen(ToQColor(c.grid), 1);
    int y = area.top();
    if (m_caption) {
        p.setPen(ToQColor(c.fg));
        p.drawText(QRect(area.left(), y, area.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(m_title));
        y += rowHeight;
        p.setPen(gridPen);
        p.drawLine(area.left(), y, area.right(), y);
        ++y;
    }
    const int rowsTop = y;
    long first = 0, last = -1;
    // When the set reports no range, the whole area, caption included, turns grey and no rows are
    // drawn.
    if (!m_set->GetRecRange(&first, &last)) {
        p.fillRect(area, QColor(0x80, 0x80, 0x80));
        return;
    }
    // The cells in header order.
    std::vector<std::pair<int, QRect>> cells;
    // Cells are gathered in visual order but keep their logical index, so a column the user moved
    // still shows its own data at its new place.
    for (int visual = 0; visual < kColumns; ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (logical < 0 || m_header->isSectionHidden(logical))
            continue;
        cells.emplace_back(logical, QRect(m_header->sectionViewportPosition(logical), 0, m_header->sectionSize(logical), rowHeight));
    }
    // The newest record is drawn at the top and older ones below it, until records run out or the
    // next row would start past the area's bottom.
    for (long r = last; r >= first && y < area.bottom(); --r, y += rowHeight) {
        std::uint32_t kind = 0, time = 0, indicator = 0, seconds = 0, flags = 0;
        // A row counts as readable only when all five values were read; otherwise it shows just
        // its index, in the style StyleOfRow picks for unreadable rows.
        const bool readable = m_fields.kind >= 0 && m_set->GetRecDWord(r, m_fields.kind, &kind) && m_set->GetETime(r, 1, &time) &&
                              m_fields.indicator >= 0 && m_set->GetRecDWord(r, m_fields.indicator, &indicator) &&
                              m_fields.seconds >= 0 && m_set->GetRecDWord(r, m_fields.seconds, &seconds) &&
                              m_fields.flags >= 0 && m_set->GetRecDWord(r, m_fields.flags, &flags);
        const RowStyle style = StyleOfRow(readable, int(kind), flags, indicator, c);
        p.fillRect(QRect(area.left(), y, area.width(), rowHeight), ToQColor(style.background));
        for (const auto& [column, cellX] : cells) {
            std::string text;
            // Strings are read with a limit of 99, which leaves the last byte of the buffer as a
            // terminator.
            char buf[100] = {};
            if (column == 0) {
                text = std::to_string(r);
            } else if (readable) {
                switch (column) {
                case 1: {
                    int yy = 0, mm = 0, dd = 0;
                    tqsdk::EncodedTimeToYMD(time, &yy, &mm, &dd);
                    text = DateText(yy, mm, dd);
                    break;
                }
                case 2: {
                    int h = 0, m = 0, s = 0;
                    tqsdk::EncodedTimeToHMS(time, &h, &m, &s);
                    // Hours and minutes come from the encoded time, seconds from their own field;
                    // %2.2d pads each to two digits, so 9, 5 and 3 give "09:05:03".
                    std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d", h, m, int(seconds));
                    text = buf;
                    break;
                }
                case 3:
                    if (m_fields.price >= 0 && m_set->GetRecString(r, m_fields.price, buf, 99))
                        text = TapePriceText(m_s.symbol, buf);
                    break;
                case 4:
                case 5:
                case 7: {
                    const short field = column == 4 ? m_fields.size : column == 5 ? m_fields.exchange : m_fields.indicator;
                    if (field >= 0 && m_set->GetRecString(r, field, buf, 99))
                        text = buf;
                    break;
                }
                case 6: text = BateText(int(kind)); break;
                case 8: text = InfoText(flags); break;
                default: break;
                }
            }
            const QRect cell(cellX.left(), y, cellX.width(), rowHeight);
            p.save();
            p.setClipRect(cell);
            p.setPen(ToQColor(style.text));
            // Text stops two pixels short of the cell's right edge, and the clip keeps long text
            // inside its cell.
            DrawOneLineCellText(p, cell.adjusted(0, 0, -2, 0), kCellAlignment, QString::fromStdString(text));
            p.restore();
        }
        // The grid line is drawn along the top of each row.
        if (m_s.showGrid) {
            p.setPen(gridPen);
            p.drawLine(area.left(), y, area.right(), y);
        }
    }
    // Vertical lines run from the first row down to the bottom of the last row drawn, on both
    // edges of every shown column.
    if (m_s.showGrid) {
        p.setPen(gridPen);
        for (const auto& [column, cellX] : cells) {
            p.drawLine(cellX.left(), rowsTop, cellX.left(), y);
            p.drawLine(cellX.right(), rowsTop, cellX.right(), y);
        }
    }
}

// --- input -------------------------------------------------------------------------------------

void CTimeSalesTonesWnd::Scroll(long delta)
{
    if (!m_set)
        return;
    // The running total is what Home undoes in one step.
    m_scroll += delta;
    m_set->Scroll(delta, true);
    update();
}

void CTimeSalesTonesWnd::keyPressEvent(QKeyEvent* e)
{
    if (m_set) {
        switch (e->key()) {
        // A page is one row less than fits, so 20 rows scroll by 19 and one row stays in view.
        // Positive deltas move the same way as the Up key.
        case Qt::Key_PageUp: Scroll(m_rows - 1); return;
        case Qt::Key_PageDown: Scroll(1 - m_rows); return;
        case Qt::Key_Up: Scroll(1); return;
        case Qt::Key_Down: Scroll(-1); return;
        case Qt::Key_Home:
            m_set->Scroll(-m_scroll, true);
            m_scroll = 0;
            update();
            return;
        default: break;
        }
    }
    // Keys not handled here, and every key when there is no set, pass their first text character
    // to the host.
    if (!e->text().isEmpty() && m_host && m_host->ForwardKey)
        m_host->ForwardKey(e->text().at(0).unicode(), this);
    QWidget::keyPressEvent(e);
}

void CTimeSalesTonesWnd::mousePressEvent(QMouseEvent* e)
{
    using tqkit::chartwnd::Contains;
    const QPoint pt = e->position().toPoint();
    // Only the left button does anything; a press outside the link buttons starts a drag scroll.
    if (e->button() != Qt::LeftButton)
        return;
    if (Contains(m_symbolButton, pt)) {
        if (m_host && m_host->ToggleSymbolLink) m_host->ToggleSymbolLink(this);
    } else if (Contains(m_intervalButton, pt)) {
        if (m_host && m_host->ToggleIntervalLink) m_host->ToggleIntervalLink(this);
    } else if (Contains(m_helpButton, pt)) {
        if (m_host && m_host->OpenHelpUrl) m_host->OpenHelpUrl(this);
    } else {
        m_dragging = true;
        m_pressY = pt.y();
        m_dragStep = 1;
        // The grab keeps move and release events coming even when the pointer leaves the window.
        grabMouse();
        // The timer scrolls every 250 ms by the current step, starting at one row per tick.
        m_dragTimer = startTimer(250);
    }
}

void CTimeSalesTonesWnd::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging)
        m_dragStep = (int(e->position().y()) - m_pressY) / 4;
}

void CTimeSalesTonesWnd::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    killTimer(m_dragTimer);
    m_dragTimer = 0;
    releaseMouse();
}

void CTimeSalesTonesWnd::timerEvent(QTimerEvent* e)
{
    // Other timers and a zero step are ignored.
    if (e->timerId() == m_dragTimer && m_set && m_dragStep != 0)
        Scroll(m_dragStep);
}

void CTimeSalesTonesWnd::contextMenuEvent(QContextMenuEvent* e)
{
    using tqkit::chartwnd::Contains;
    const QPoint pt = e->pos();
    // Right-clicks on the link buttons open the host's menus instead of the tape's own menu.
    if (Contains(m_symbolButton, pt)) {
        if (m_host && m_host->ShowSymbolLinkMenu) m_host->ShowSymbolLinkMenu(this, e->globalPos().x(), e->globalPos().y());
        return;
    }
    if (Contains(m_intervalButton, pt)) {
        if (m_host && m_host->ShowIntervalLinkMenu) m_host->ShowIntervalLinkMenu(this, e->globalPos().x(), e->globalPos().y());
        return;
    }
    if (Contains(m_helpButton, pt)) {
        if (m_host && m_host->OpenHelpUrl) m_host->OpenHelpUrl(this);
        return;
    }
    QMenu menu(this);
    QAction* colors = menu.addAction(QStringLiteral("&Colors"));
    QAction* filters = menu.addAction(QStringLiteral("&Filters"));
    QAction* font = menu.addAction(QStringLiteral("Font"));
    QAction* sounds = menu.addAction(QStringLiteral("&Sounds"));
    menu.addSeparator();
    QAction* grid = menu.addAction(QStringLiteral("&Grid"));
    grid->setCheckable(true);
    grid->setChecked(m_s.showGrid);
    menu.addSeparator();
    QAction* play = menu.addAction(QStringLiteral("&Play"));
    play->setCheckable(true);
    play->setChecked(m_s.tones.playing);
    // The menu runs modally; dismissing it returns null and changes nothing.
    QAction* chosen = menu.exec(e->globalPos());
    if (!chosen)
        return;
    if (chosen == colors) {
        if (RunTapeColors(this, m_s.colors)) {
            m_modified = true;
            update();
        }
    } else if (chosen == filters) {
        if (RunTapeFilters(this, m_s.filters)) {
            m_modified = true;
            // New filters change the request text, so the old set is replaced.
            RequestTape();
            update();
        }
    } else if (chosen == font) {
        if (tqkit::ChooseLogFont(this, m_s.font))
            m_modified = true;
        // The font is reapplied even when the dialog is cancelled.
        ApplyFont();
    } else if (chosen == sounds) {
        if (RunTapeSound(this, m_s.tones, m_devices)) {
            m_modified = true;
            ReopenMidi();
        }
    } else if (chosen == grid) {
        m_s.showGrid = !m_s.showGrid;
        m_modified = true;
        update();
    } else if (chosen == play) {
        // Playing is checked only in OnUpdate, so no repaint is needed.
        m_s.tones.playing = !m_s.tones.playing;
        m_modified = true;
    }
}

// --- persistence -------------------------------------------------------------------------------

int CTimeSalesTonesWnd::Save(TqStream* f)
{
    using namespace tqkit;
    const TapeColors& c = m_s.colors;
    const TapeFilters& fl = m_s.filters;
    const ToneSettings& t = m_s.tones;
    // The opening and closing lines carry the GUID, which Load checks to recognise its block.
    WriteText(f, std::string("[") + kGuidText + "]\n");
    WriteKeyLine(f, "FileVersion", "1.00");
    WriteKeyLine(f, "Symbol", m_s.symbol);
    WriteIntLine(f, "AllSession", m_s.allSession);
    const struct { const char* key; std::uint32_t value; } colors[] = {
        {"ColorBG", c.bg}, {"ColorFG", c.fg}, {"ColorGrid", c.grid}, {"ColorFiltered", c.filtered},
        {"ColorCancel", c.cancel}, {"ColorHigh", c.high}, {"ColorLow", c.low}, {"ColorSequence", c.sequence},
        {"ColorBid", c.bid}, {"ColorAsk", c.ask}, {"ColorTrade@Bid", c.tradeAtBid},
        {"ColorTrade@Ask", c.tradeAtAsk}, {"ColorEmpty", c.empty}};
    for (const auto& col : colors)
        WriteColorLine(f, col.key, col.value);
    const struct { const char* key; bool value; } flags[] = {
        {"ShowGrid", m_s.showGrid}, {"FilterByType", fl.byType}, {"FilterByVol", fl.byVolume},
        {"FilterByExchange", fl.byExchange}, {"FilterByPrice", fl.byPrice}, {"FilterTrades", fl.trades},
        {"FilterBid", fl.bids}, {"FilterAsk", fl.asks}, {"FilterInfo", fl.info}};
    for (const auto& flag : flags)
        WriteYesNoLine(f, flag.key, flag.value);
    WriteIntLine(f, "FilterVolumeVal", fl.volume);
    WriteKeyLine(f, "FilterExchangeVal", fl.exchange);
    // Four decimals as the block has always had them, more where four would not read back.
    WriteKeyLine(f, "FilterPriceMin", tqkit::ExactDecimalText(fl.priceMin, 4));
    WriteKeyLine(f, "FilterPriceMax", tqkit::ExactDecimalText(fl.priceMax, 4));
    WriteYesNoLine(f, "Playing", t.playing);
    const struct { const char* key; int value; } notes[] = {
        {"NewHighNote", t.newHighNote}, {"NewLowNote", t.newLowNote}, {"BidNote", t.bidNote},
        {"AskNote", t.askNote}, {"LowNote", t.lowNote}, {"TradeNote", t.tradeNote}, {"HighNote", t.highNote},
        {"Instrument", t.instrument}};
    for (const auto& n : notes)
        WriteIntLine(f, n.key, n.value);
    // The device is stored by name; an index outside the list writes an empty name, which Load
    // cannot match and so reads back as device 0.
    const bool listed = t.soundDevice >= 0 && size_t(t.soundDevice) < m_devices.size();
    WriteKeyLine(f, "SoundDevice", listed ? m_devices[size_t(t.soundDevice)] : std::string());
    WriteFontLine(f, "Font", m_s.font);
    std::string order, widths;
    for (int i = 0; i < kColumns; ++i) {
        // Order lists the logical column at each visual position, while widths are listed by
        // logical index; dragging Price to the front gives "3,0,1,2,4,5,6,7,8".
        order += (i ? "," : "") + std::to_string(m_header->logicalIndex(i));
        widths += (i ? "," : "") + std::to_string(m_header->sectionSize(i));
    }
    WriteKeyLine(f, "ColOrder", order);
    WriteKeyLine(f, "ColWidths", widths);
    WriteText(f, std::string("[/") + kGuidText + "]\n");
    // Saving clears the modified flag; the call always reports success.
    m_modified = false;
    return 1;
}

int CTimeSalesTonesWnd::Load(TqStream* f, int keepCurrent)
{
    using namespace tqkit;
    // A block without the expected first line returns 0 before anything is changed.
    if (ReadLine(f) != std::string("[") + kGuidText + "]")
        return 0;
    const std::string closing = std::string("[/") + kGuidText + "]";
    // Symbol and session are staged here and applied only when the current tape is not kept;
    // colours, flags, notes and filters are written straight into the settings.
    std::string symbol = m_s.symbol;
    int allSession = m_s.allSession;
    std::vector<int> order, widths;
    TapeColors& c = m_s.colors;
    TapeFilters& fl = m_s.filters;
    ToneSettings& t = m_s.tones;
    // Reading stops at the closing line or at the first empty line, whichever comes first.
    for (std::string line = ReadLine(f); !line.empty() && line != closing; line = ReadLine(f)) {
        const std::string key = KeyOfLine(line);
        const std::string value = ValueAfter(line);
        const struct { const char* key; std::uint32_t* target; } colors[] = {
            {"COLORBG", &c.bg}, {"COLORFG", &c.fg}, {"COLORGRID", &c.grid}, {"COLORFILTERED", &c.filtered},
            {"COLORCANCEL", &c.cancel}, {"COLORHIGH", &c.high}, {"COLORLOW", &c.low},
            {"COLORSEQUENCE", &c.sequence}, {"COLORBID", &c.bid}, {"COLORASK", &c.ask},
            {"COLORTRADE@BID", &c.tradeAtBid}, {"COLORTRADE@ASK", &c.tradeAtAsk}, {"COLOREMPTY", &c.empty}};
        const struct { const char* key; bool* target; } flags[] = {
            {"SHOWGRID", &m_s.showGrid}, {"FILTERBYTYPE", &fl.byType}, {"FILTERBYVOL", &fl.byVolume},
            {"FILTERBYEXCHANGE", &fl.byExchange}, {"FILTERBYPRICE", &fl.byPrice}, {"FILTERTRADES", &fl.trades},
            {"FILTERBID", &fl.bids}, {"FILTERASK", &fl.asks}, {"FILTERINFO", &fl.info}, {"PLAYING", &t.playing}};
        // Notes and the instrument stay MIDI numbers (a note may be -1, none).
        const struct { const char* key; int* target; bool note; } numbers[] = {
            {"NEWHIGHNOTE", &t.newHighNote, true}, {"NEWLOWNOTE", &t.newLowNote, true},
            {"BIDNOTE", &t.bidNote, true}, {"ASKNOTE", &t.askNote, true}, {"LOWNOTE", &t.lowNote, true},
            {"TRADENOTE", &t.tradeNote, true}, {"HIGHNOTE", &t.highNote, true},
            {"INSTRUMENT", &t.instrument, false}};
        bool done = false;
        for (const auto& col : colors)
            if (key == col.key) { *col.target = std::uint32_t(std::strtoul(value.c_str(), nullptr, 10)); done = true; }
        for (const auto& flag : flags)
            if (key == flag.key) { *flag.target = IsYes(value); done = true; }
        for (const auto& n : numbers)
            if (key == n.key) {
                const long v = ValueInt(line);
                // Notes go through NoteValue, so "BidNote=200" loads as -1. An instrument outside
                // 0..127 is skipped and keeps its earlier value.
                if (n.note) *n.target = NoteValue(v);
                else if (v >= 0 && v <= 127) *n.target = int(v);
                done = true;
            }
        if (done)
            continue;
        if (key == "SYMBOL") symbol = value;
        else if (key == "ALLSESSION") allSession = int(ValueInt(line));
        else if (key == "FILTERVOLUMEVAL") fl.volume = std::uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "FILTEREXCHANGEVAL") fl.exchange = value;
        else if (key == "FILTERPRICEMIN") fl.priceMin = std::atof(value.c_str());
        else if (key == "FILTERPRICEMAX") fl.priceMax = std::atof(value.c_str());
        else if (key == "SOUNDDEVICE") {
            // The device is matched by name in this run's device list; an unknown name falls back
            // to device 0.
            t.soundDevice = 0;
            for (size_t i = 0; i < m_devices.size(); ++i)
                if (m_devices[i] == value) { t.soundDevice = int(i); break; }
        } else if (key == "FONT") {
            // The font is reset before parsing, so fields missing from the text do not carry over;
            // it is applied immediately, which also refits the rows.
            m_s.font = TqLogFont{};
            ParseFont(value, m_s.font);
            ApplyFont();
        } else if (key == "COLORDER") order = NumberList(value);
        else if (key == "COLWIDTHS") widths = NumberList(value);
    }
    // MIDI reopens once, after all lines have been read, with the loaded device and instrument.
    ReopenMidi();
    // A header order is applied only when it is a permutation of the nine columns.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (order.size() == size_t(kColumns) && sorted == std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8})
        for (int visual = 0; visual < kColumns; ++visual)
            m_header->moveSection(m_header->visualIndex(order[size_t(visual)]), visual);
    // Widths apply by logical index, and only those from 1 to 3999 pixels; others keep the current
    // width.
    if (widths.size() == size_t(kColumns))
        for (int i = 0; i < kColumns; ++i)
            if (widths[size_t(i)] > 0 && widths[size_t(i)] < 4000)
                m_header->resizeSection(i, widths[size_t(i)]);
    // When the current tape is kept, the loaded symbol and session are dropped and the existing
    // set stays.
    if (keepCurrent) {
        update();
    } else {
        // Applied as a change: a new request is always made.
        m_s.symbol = symbol;
        m_s.allSession = allSession;
        RequestTape();
        update();
    }
    // Loading leaves the window marked unmodified, even though loading itself set the flag along
    // the way.
    m_modified = false;
    return 1;
}
