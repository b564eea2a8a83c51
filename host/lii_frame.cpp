#include "host/lii_frame.h"

#include <QMdiArea>
#include <QPainter>
#include <QResizeEvent>

#include <utility>

#include "framework/main_frame_interface.h"
#include "framework/shell_hooks.h"
#include "framework/window_menu_items.h"

#include "util/draw_helpers.h"
#include "util/flip_splitter_wnd.h"
#include "host/lii_doc.h"
#include "host/lii_view.h"
#include "host/link_doc.h"
#include "host/link_view.h"
#include "host/window_print.h"

void DrawLIIMeter(QPainter& painter, CLIIDoc* doc, const QRect& rect, bool stacked)
{
    if (!doc || !doc->Settings().Meter || rect.isEmpty())
        return;
    painter.fillRect(rect, Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    CFeedLevelIISet* set = doc->GetLevelIISet();
    if (!set)
        return;
    const LIISettings& s = doc->Settings();
    BookMeter meter;
    {
        CFeedReadLock lock(set);
        meter = ComputeBookMeter(set, s.Mode, s.Increment, s.Percent, s.LevelColor.size());
    }
    QRect inner = rect.adjusted(2, 2, -2, -2);
    if (inner.isEmpty())
        inner = rect;
    const int middle = stacked ? (inner.top() + inner.bottom() + 1) / 2 : (inner.left() + inner.right() + 1) / 2;
    const int half = stacked ? inner.height() / 2 : inner.width() / 2;
    for (const BookMeterSegment& seg : BookMeterSegments(meter, half, s.LevelColor.size())) {
        const QColor colour = ColorFromRef(s.LevelColor[seg.colour]);
        QRect r;
        if (!stacked) {
            // Bids grow left from the middle, asks right.
            r = seg.side == kBidSide ? QRect(middle - seg.start - seg.length, inner.top(), seg.length, inner.height())
                                     : QRect(middle + seg.start, inner.top(), seg.length, inner.height());
        } else {
            // Bids grow down from the middle, asks up.
            r = seg.side == kBidSide ? QRect(inner.left(), middle + seg.start, inner.width(), seg.length)
                                     : QRect(inner.left(), middle - seg.start - seg.length, inner.width(), seg.length);
        }
        painter.fillRect(r, colour);
    }
    painter.setPen(Qt::black);
    if (!stacked) {
        const int y0 = inner.top() + std::min((inner.top() + inner.bottom()) / 2, 6);
        for (int k = 0; k <= 5; ++k)
            painter.drawLine(middle - 1 - k, y0 - k, middle + 2 + k, y0 - k);
        painter.drawLine(middle, inner.top() + 1, middle, inner.bottom());
    } else {
        for (int k = 0; k <= 5; ++k)
            painter.drawLine(inner.left() + 5 - k, middle - 1 - k, inner.left() + 5 - k, middle + 1 + k);
        painter.drawLine(inner.left(), middle, inner.right(), middle);
    }
}

// --- client ----------------------------------------------------------------------------------------

CLIIClient::CLIIClient(CLIIDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    m_splitter = new CFlipSplitterWnd(this);
    m_splitter->setChildrenCollapsible(false);
    m_bid = new CLIIView(doc, m_splitter);
    m_ask = new CLIIView(doc, m_splitter);
    m_bid->SetSide(kBidSide);
    m_ask->SetSide(kAskSide);
    m_splitter->addWidget(m_bid);
    m_splitter->addWidget(m_ask);
    // The panes' split is kept with the document (the panes' size changes no longer tell it, as
    // they leave the window's place as it was).
    if (doc)
        CountSplitDragsAsChanges(m_splitter, doc);
    resize(520, 300);
    LayoutMeter();
    Arrange(false);
}

bool CLIIClient::IsStacked() const { return m_splitter->IsStacked(); }

int CLIIClient::PaneSpace() const
{
    // The panes share what the handle between them leaves: a stored size split against the
    // splitter's whole extent came back a little smaller at every load.
    const int extent = IsStacked() ? m_splitter->height() : m_splitter->width();
    return std::max(0, extent - m_splitter->handleWidth());
}

void CLIIClient::Arrange(bool stacked, int firstSize)
{
    // Side by side the bids are on the left; stacked the asks are on top, drawn upward from the
    // middle, so that the best bid and the best ask meet.
    m_splitter->Arrange(stacked);
    m_splitter->insertWidget(0, stacked ? m_ask : m_bid);
    // The meter strip moves with the arrangement: the splitter takes its new place before the
    // sizes are split, or they are scaled to the new extent afterwards.
    LayoutMeter();
    const int total = PaneSpace();
    if (firstSize > 0 && firstSize < total)
        m_splitter->setSizes({firstSize, total - firstSize});
    else
        m_splitter->setSizes({total / 2, total - total / 2});
    m_bid->UpdateHeaderVisibility();
    m_ask->UpdateHeaderVisibility();
}

QRect CLIIClient::MeterRect() const
{
    if (!m_doc || !m_doc->Settings().Meter)
        return {};
    return IsStacked() ? QRect(0, 0, kLIIMeterStrip, height()) : QRect(0, 0, width(), kLIIMeterStrip);
}

void CLIIClient::LayoutMeter()
{
    const QRect meter = MeterRect();
    if (meter.isEmpty())
        m_splitter->setGeometry(rect());
    else if (IsStacked())
        m_splitter->setGeometry(kLIIMeterStrip, 0, std::max(0, width() - kLIIMeterStrip), height());
    else
        m_splitter->setGeometry(0, kLIIMeterStrip, width(), std::max(0, height() - kLIIMeterStrip));
    update();
}

void CLIIClient::RepaintMeter()
{
    const QRect meter = MeterRect();
    if (!meter.isEmpty())
        update(meter);
}

void CLIIClient::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawLIIMeter(p, m_doc, MeterRect(), IsStacked());
}

void CLIIClient::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutMeter();
    const int total = PaneSpace();
    // Every resize splits the panes evenly again.
    m_splitter->setSizes({total / 2, total - total / 2});
}

void CLIIClient::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown || !m_doc)
        return;
    m_doc->ReplayPendingLayout();
    m_shown = true;
}

// --- frame -----------------------------------------------------------------------------------------

CLIIFrame::CLIIFrame(CBaseDoc* doc, QWidget* parent) : CBaseFrame(doc, parent)
{
    resize(560, 360);
}

CLIIClient* CLIIFrame::Client() const { return qobject_cast<CLIIClient*>(widget()); }

void CLIIFrame::OnCommand(int id)
{
    CLIIClient* client = Client();
    if (!client)
        return;
    switch (id) {
    case ID_SIDE_BY_SIDE:
    case ID_STACKED: {
        // Only the panes are split anew: the window keeps its size and place, so that going back
        // and forth between the layouts brings back the window as it was. The arrangement and
        // the split are stored with the window, so a command that changes them is a change.
        const auto stored = [client] {
            return std::pair(client->IsStacked(), client->Splitter()->sizes().value(0));
        };
        const auto before = stored();
        client->Arrange(id == ID_STACKED);
        if (stored() != before)
            if (CLIIDoc* doc = client->GetDocument())
                doc->SetModifiedFlag();
        break;
    }
    case ID_METER:
        if (CLIIDoc* doc = client->GetDocument()) {
            doc->MutableSettings().Meter = !doc->Settings().Meter;
            doc->SetModifiedFlag();
            client->LayoutMeter();
        }
        break;
    default: break;
    }
}

bool CLIIFrame::IsCommandChecked(int id) const
{
    CLIIClient* client = Client();
    if (!client)
        return false;
    switch (id) {
    case ID_SIDE_BY_SIDE: return !client->IsStacked();
    case ID_STACKED: return client->IsStacked();
    case ID_METER: return client->GetDocument() && client->GetDocument()->Settings().Meter;
    default: return false;
    }
}

bool CLIIFrame::OnCmdMsg(int id, CCmdUI* ui)
{
    if (HandleTitleBarCommand(GetDocument(), this, id, ui))
        return true;
    if (id == ID_SIDE_BY_SIDE || id == ID_STACKED || id == ID_METER) {
        if (!Client())
            return false;
        if (ui) {
            ui->Enable(id != ID_METER || Client()->GetDocument());
            ui->SetCheck(IsCommandChecked(id));
        } else {
            OnCommand(id);
        }
        return true;
    }
    if (id != ID_FILE_PRINT && id != ID_FILE_PRINT_DIRECT)
        return false;
    if (!ui && GetDocument())
        RunPrintCommand(id, this, [this](QPagedPaintDevice& device) {
            PrintWindowPage(device, this, GetDocument()->GetTitle());
        });
    return true;
}

bool CLIIFrame::OnInitMenuPopup(QMenu* menu)
{
    QMdiArea* area = nullptr;
    if (IMainFrame* frame = ShellMainFrame())
        area = frame->MdiArea();
    AddWindowCommandAfter(menu, ID_FILE_PRINT, QStringLiteral("Print Direct"), ID_FILE_PRINT_DIRECT, area);
    return false;
}
