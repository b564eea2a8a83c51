#include "app/feed_frame.h"

#include "framework/frame_timers.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/status_bar.h"
#include "util/profile.h"
#include "marketdata/data_set_manager.h"

#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <memory>

namespace {

// Owned by the frame (a child object), so it goes with it.
class CFeedFrameParts final : public QObject {
public:
    explicit CFeedFrameParts(CMainFrame* frame) : QObject(frame), timers(frame)
    {
        setObjectName(QStringLiteral("FeedFrameParts"));
    }
    ~CFeedFrameParts() override
    {
        delete clock.data();
        delete memoryStats.data();
        delete debugWindow.data();
        FreeStatusPaneCatalog();
    }
    CFrameTimers timers;
    CMainStatusBar* statusBar = nullptr;
    QPointer<CMarketClockDlg> clock;
    QPointer<CMemoryStatsDlg> memoryStats;
    QPointer<CDebugWindowDlg> debugWindow;
    // The tool windows with no stored place: they open down the document area's right-hand side.
    QList<QPointer<QWidget>> unplaced;
};

// The gap kept around a tool window placed down the document area's right-hand side.
constexpr int kToolWindowGap = 8;

CFeedFrameParts* Parts(CMainFrame* frame, bool create)
{
    if (!frame)
        return nullptr;
    auto* parts = frame->findChild<CFeedFrameParts*>(QStringLiteral("FeedFrameParts"), Qt::FindDirectChildrenOnly);
    if (!parts && create)
        parts = new CFeedFrameParts(frame);
    return parts;
}

const QString kFrameSection = QStringLiteral("MainFrame");

// Tool windows shown before their frame has a window of its own would open behind it, with
// nothing to keep them in front. They wait until the frame is on screen: a window manager ties a
// transient window to its parent only when the parent is already managed as it maps, so one
// mapped earlier (at the frame's show, before the frame itself is mapped) stays under it.
class CShowWithFrame final : public QObject {
public:
    // unplaced: those with no stored position, which would all open centred on the frame, one
    // over the other; they open down the frame's right-hand side instead.
    CShowWithFrame(CMainFrame* frame, QList<QPointer<QWidget>> windows, QList<QPointer<QWidget>> unplaced)
        : QObject(frame), m_frame(frame), m_frameObject(frame), m_windows(std::move(windows)),
          m_unplaced(std::move(unplaced))
    {
        frame->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared by address: the frame's own events reach this filter while it is torn down,
        // when it may no longer be looked at as a frame.
        if (watched == m_frameObject && event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            QWindow* window = m_frame->windowHandle();
            if (window && !window->isExposed()) {
                window->installEventFilter(this);
                return false;
            }
            ShowWindows();
        } else if (watched != m_frameObject && event->type() == QEvent::Expose
                   && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            ShowWindows();
        }
        return false;
    }

private:
    void ShowWindows()
    {
        if (m_frame && m_frame->MdiArea()) {
            const QWidget* area = m_frame->MdiArea();
            const QPoint topRight = area->mapToGlobal(area->rect().topRight());
            const int titleBar = area->style()->pixelMetric(QStyle::PM_TitleBarHeight);
            int y = topRight.y() + kToolWindowGap;
            for (const QPointer<QWidget>& w : m_unplaced)
                if (w) {
                    w->move(topRight.x() - w->width() - kToolWindowGap, y);
                    y += w->height() + titleBar + kToolWindowGap;
                }
        }
        for (const QPointer<QWidget>& w : m_windows)
            if (w) {
                w->show();
                w->raise();
            }
        deleteLater();
    }

    QPointer<CMainFrame> m_frame;
    const QObject* m_frameObject;
    QList<QPointer<QWidget>> m_windows;
    QList<QPointer<QWidget>> m_unplaced;
};

} // namespace

void FeedFrameLoadStatusBar(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, true);
    if (StatusPaneCatalog().empty())
        BuildStatusPaneCatalog();
    LoadStatusBarSettings();
    if (!parts->statusBar) {
        auto* messagePane = frame->statusBar()->findChild<QLabel*>(QStringLiteral("StatusPane0"));
        parts->statusBar = new CMainStatusBar(frame->statusBar(), messagePane);
        parts->timers.SetStatusBar(parts->statusBar);
    }
    parts->statusBar->ApplyPanes();
    parts->statusBar->RefreshPanes();
}

void FeedFrameSaveStatusBar(CMainFrame* frame)
{
    if (Parts(frame, false))
        SaveStatusBarSettings();
}

void FeedFrameCreateToolWindows(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, true);
    const bool frameShown = frame->isVisible();
    QList<QPointer<QWidget>> showLater, unplaced;
    auto later = [&](QWidget* window, const char* section) {
        showLater << window;
        if (GetProfileString(QString::fromLatin1(section), QStringLiteral("WindowPos")).isEmpty())
            unplaced << window;
    };
    if (!parts->clock) {
        const bool show = GetProfileYesNo(kFrameSection, QStringLiteral("ViewMarketClock"), 1) != 0;
        parts->clock = new CMarketClockDlg(frame, show && frameShown);
        if (show && !frameShown)
            later(parts->clock, "MarketClock");
    }
    if (!parts->memoryStats) {
        const bool show = GetProfileYesNo(kFrameSection, QStringLiteral("ViewMemoryStats"), 1) != 0;
        parts->memoryStats = new CMemoryStatsDlg(frame, show && frameShown);
        if (show && !frameShown)
            later(parts->memoryStats, "MemoryStats");
    }
    for (const QPointer<QWidget>& w : unplaced)
        if (w && !w->testAttribute(Qt::WA_Resized))
            w->adjustSize();   // as its first show would, so that its column is known before
    parts->unplaced = unplaced;
    if (!showLater.isEmpty())
        new CShowWithFrame(frame, showLater, unplaced);
    if (!parts->debugWindow && GetProfileInt(QStringLiteral("QuindleControlPanel"), QStringLiteral("DebugWindow"), 0))
        parts->debugWindow = new CDebugWindowDlg(frame);
}

int FeedFrameToolWindowColumn(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, false);
    int widest = 0;
    if (parts)
        for (const QPointer<QWidget>& w : parts->unplaced)
            if (w && (w == parts->clock ? GetProfileYesNo(kFrameSection, QStringLiteral("ViewMarketClock"), 1)
                                        : GetProfileYesNo(kFrameSection, QStringLiteral("ViewMemoryStats"), 1)))
                widest = std::max(widest, w->frameGeometry().width());
    return widest > 0 ? widest + 2 * kToolWindowGap : 0;
}

void FitWindowsBesideToolWindows(CMainFrame* frame)
{
    QMdiArea* area = frame ? frame->MdiArea() : nullptr;
    if (!area)
        return;
    QRect bounds;
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    for (QMdiSubWindow* w : windows)
        if (w->isVisible())
            bounds |= w->geometry();
    QSize target = area->viewport()->size();
    const int column = FeedFrameToolWindowColumn(frame);
    if (column > 0 && target.width() > 2 * column)
        target.setWidth(target.width() - column);
    if (bounds.isEmpty() || target.isEmpty())
        return;
    const auto scale = [](int v, int from, int span, int to) { return int(qint64(v - from) * to / span); };
    for (QMdiSubWindow* w : windows) {
        if (!w->isVisible())
            continue;
        const QRect g = w->geometry();
        const int left = scale(g.left(), bounds.left(), bounds.width(), target.width());
        const int top = scale(g.top(), bounds.top(), bounds.height(), target.height());
        const int right = scale(g.left() + g.width(), bounds.left(), bounds.width(), target.width());
        const int bottom = scale(g.top() + g.height(), bounds.top(), bounds.height(), target.height());
        w->setGeometry(left, top, right - left, bottom - top);
    }
}

void FeedFrameDestroyToolWindows(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, false);
    if (!parts)
        return;
    delete parts->clock.data();
    delete parts->memoryStats.data();
    delete parts->debugWindow.data();
}

void FeedFrameTimer1(CMainFrame* frame)
{
    if (CFeedFrameParts* parts = Parts(frame, true))
        parts->timers.OnTimer1();
}

void FeedFrameTimer2(CMainFrame* frame)
{
    if (CFeedFrameParts* parts = Parts(frame, true))
        parts->timers.OnTimer2();
}

CMainStatusBar* FeedFrameStatusBar(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, false);
    return parts ? parts->statusBar : nullptr;
}
CMarketClockDlg* FeedFrameMarketClock(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, false);
    return parts ? parts->clock.data() : nullptr;
}
CMemoryStatsDlg* FeedFrameMemoryStats(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, false);
    return parts ? parts->memoryStats.data() : nullptr;
}
CDebugWindowDlg* FeedFrameDebugWindow(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, false);
    return parts ? parts->debugWindow.data() : nullptr;
}
void FeedFrameFeedReady(CMainFrame*)
{
    TheDataSetManager().RetryFailedSubscriptions();
}

CFrameTimers* FeedFrameTimers(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, false);
    return parts ? &parts->timers : nullptr;
}
