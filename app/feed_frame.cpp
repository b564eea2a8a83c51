#include "app/feed_frame.h"
#include "app/app_shell.h"

#include "framework/frame_timers.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/status_bar.h"
#include "framework/mdi_client.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/profile_widgets.h"
#include "util/profile.h"
#include "marketdata/data_set_manager.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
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
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move: case QEvent::Resize: case QEvent::Show: case QEvent::Hide:
            // After the event has done its work (a move is seen by the filter before the window
            // has its new place everywhere).
            if (!columnPending) {
                columnPending = true;
                QMetaObject::invokeMethod(this, [this] {
                    columnPending = false;
                    UpdateToolColumn();
                }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
    void Watch(QWidget* window)
    {
        if (window)
            window->installEventFilter(this);
    }
    void UpdateToolColumn();

    CFrameTimers timers;
    CMainStatusBar* statusBar = nullptr;
    QPointer<CMarketClockDlg> clock;
    QPointer<CMemoryStatsDlg> memoryStats;
    QPointer<CDebugWindowDlg> debugWindow;
    // The tool windows with no stored place, waiting for the frame to show: they open down the
    // document area's right-hand side.
    QList<QPointer<QWidget>> unplaced;
    bool columnPending = false;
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

// The tool windows with no place of their own, down the document area's right-hand side inside
// the screen, one under the other; each rectangle the window as it will stand with its frame
// (its title bar over its client area).
void PlaceDownToolColumn(CMainFrame* frame, const QList<QPointer<QWidget>>& windows)
{
    if (!frame || !frame->MdiArea())
        return;
    const QWidget* area = frame->MdiArea();
    QRect column(area->mapToGlobal(QPoint(0, 0)), area->size());
    if (const QScreen* screen = frame->screen())
        column &= screen->availableGeometry();
    const int titleBar = area->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    int y = column.top() + kToolWindowGap;
    for (const QPointer<QWidget>& w : windows)
        if (w) {
            const QSize size = w->size() + QSize(0, titleBar);
            MoveToSavedWindowRect(w, QRect(QPoint(column.right() + 1 - kToolWindowGap - size.width(), y), size));
            y += size.height() + kToolWindowGap;
        }
}

// Tool windows shown before their frame has a window of its own would open behind it, with
// nothing to keep them in front. They wait until the frame is on screen: a window manager ties a
// transient window to its parent only when the parent is already managed as it maps, so one
// mapped earlier (at the frame's show, before the frame itself is mapped) stays under it.
class CShowWithFrame final : public QObject {
public:
    // unplaced: those with no stored position (shown now or later), which would all open
    // centred on the frame, one over the other; they go down the frame's right-hand side instead.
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
        if (watched == m_frameObject && event->type() == QEvent::Show && !m_waitingForFrame) {
            watched->removeEventFilter(this);
            QWindow* window = m_frame->windowHandle();
            if (window && !window->isExposed()) {
                window->installEventFilter(this);
                return false;
            }
            FrameOnScreen();
        } else if (watched != m_frameObject && event->type() == QEvent::Expose
                   && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            FrameOnScreen();
        } else if (watched == m_frameObject && m_waitingForFrame
                   && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && FrameKnown()) {
            ShowWindows();
        }
        return false;
    }

private:
    // Whether the window system has framed the frame (or it has no frame to get).
    bool FrameKnown() const
    {
        return m_frame->frameGeometry() != m_frame->geometry()
            || m_frame->windowFlags().testFlag(Qt::FramelessWindowHint);
    }
    // The window system frames the frame and puts its client area in its place just after showing
    // it, the move told a little later: the column is reckoned from where the frame's client area
    // finally stands (else the tiles open a title bar's height too high, over the toolbar), or
    // after a short wait where no frame comes.
    void FrameOnScreen()
    {
        if (FrameKnown()) {
            ShowWindows();
            return;
        }
        m_waitingForFrame = true;
        m_frame->installEventFilter(this);
        QTimer::singleShot(500, this, [this] { ShowWindows(); });
    }
    void ShowWindows()
    {
        if (m_shown || !m_frame)
            return;
        m_shown = true;
        m_frame->removeEventFilter(this);
        PlaceDownToolColumn(m_frame, m_unplaced);
        if (CFeedFrameParts* parts = Parts(m_frame, false))
            parts->unplaced.clear();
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
    bool m_waitingForFrame = false;
    bool m_shown = false;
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
    // Every tool window made here is shown now only when the frame is already on screen, else
    // with it (made with its show flag and frameShown).
    auto showWithFrame = [&](QWidget* window, bool show) {
        if (show && !frameShown)
            showLater << window;
    };
    auto made = [&](QWidget* window, const char* section, bool show) {
        if (GetProfileString(QString::fromLatin1(section), QStringLiteral("WindowPos")).isEmpty()) {
            if (!window->testAttribute(Qt::WA_Resized))
                window->adjustSize();   // as its first show would, so that its column is known before
            unplaced << window;
        }
        showWithFrame(window, show);
    };
    if (!parts->clock) {
        const bool show = GetProfileYesNo(kFrameSection, QStringLiteral("ViewMarketClock"), 1) != 0;
        parts->clock = new CMarketClockDlg(frame, show && frameShown);
        made(parts->clock, "MarketClock", show);
    }
    if (!parts->memoryStats) {
        const bool show = GetProfileYesNo(kFrameSection, QStringLiteral("ViewMemoryStats"), 1) != 0;
        parts->memoryStats = new CMemoryStatsDlg(frame, show && frameShown);
        made(parts->memoryStats, "MemoryStats", show);
    }
    // The control panel's Debug Window keeps its own place (none in the column).
    if (!parts->debugWindow && GetProfileInt(QStringLiteral("QuindleControlPanel"), QStringLiteral("DebugWindow"), 0)) {
        parts->debugWindow = new CDebugWindowDlg(frame, frameShown);
        showWithFrame(parts->debugWindow, true);
    }
    // Those to open down the column when the frame shows; unticked ones get their place there too,
    // for when they are ticked.
    parts->unplaced.clear();
    for (const QPointer<QWidget>& w : unplaced)
        if (showLater.contains(w))
            parts->unplaced << w;
    if (frameShown)
        PlaceDownToolColumn(frame, unplaced);
    else if (!showLater.isEmpty() || !unplaced.isEmpty())
        new CShowWithFrame(frame, showLater, unplaced);
    for (QWidget* w : {static_cast<QWidget*>(frame), static_cast<QWidget*>(frame->MdiArea()),
                       static_cast<QWidget*>(parts->clock.data()), static_cast<QWidget*>(parts->memoryStats.data())})
        parts->Watch(w);
    parts->UpdateToolColumn();
}

int FeedFrameToolWindowColumn(CMainFrame* frame)
{
    CFeedFrameParts* parts = Parts(frame, false);
    const QWidget* area = frame ? frame->MdiArea() : nullptr;
    if (!parts || !area)
        return 0;
    const QRect areaOnScreen(area->mapToGlobal(QPoint(0, 0)), area->size());
    // What of the area the screen shows (a frame larger than its screen reaches past it).
    QRect visible = areaOnScreen;
    if (const QScreen* screen = frame->screen())
        visible &= screen->availableGeometry();
    if (visible.isEmpty())
        return 0;
    int column = 0;
    for (QWidget* tile : {static_cast<QWidget*>(parts->clock.data()), static_cast<QWidget*>(parts->memoryStats.data())}) {
        if (!tile)
            continue;
        const QRect r = SavedWindowRect(tile);
        // A tile takes from the area no more than its own width and the gaps beside it.
        const int own = areaOnScreen.right() - visible.right() + r.width() + 2 * kToolWindowGap;
        if (parts->unplaced.contains(tile)) {
            // It opens down the column once the frame shows (PlaceDownToolColumn).
            column = std::max(column, own);
        } else if (!tile->isHidden() && r.intersects(visible) && r.right() >= visible.right() - 2 * kToolWindowGap) {
            // Against the right-hand edge: the area keeps out from under it. A tile the user put
            // anywhere else stands over the area where it was put and takes nothing from it.
            column = std::max(column, std::min(areaOnScreen.right() + 1 - (r.left() - kToolWindowGap), own));
        }
    }
    // Never more than the right half of what the screen shows of the area.
    return std::clamp(column, 0, areaOnScreen.right() + 1 - visible.center().x());
}

void CFeedFrameParts::UpdateToolColumn()
{
    auto* frame = qobject_cast<CMainFrame*>(parent());
    if (auto* area = frame ? qobject_cast<CMdiClient*>(frame->MdiArea()) : nullptr)
        area->SetReservedColumn(FeedFrameToolWindowColumn(frame));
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
    if (CFeedFrameParts* parts = Parts(frame, false))
        parts->UpdateToolColumn();   // the area's windows keep out of the tool windows' column
    const QSize target = area->viewport()->size();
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

bool OpenFirstStartWorkspace(CMainFrame* frame, const QString& path)
{
    if (!ShellReadStartupWorkspace(path))
        return false;
    FitWindowsBesideToolWindows(frame);
    // Opened again later (the recent list, a tab), the user's copy shows what this start showed.
    const QString userFolder = QDir(g_AppPreferences.UserDir).absolutePath();
    if (!IsCurrentWorkspaceDamaged() && !g_AppPreferences.UserDir.isEmpty()
        && QFileInfo(path).absolutePath() == userFolder)
        WriteWorkspace(path, false);
    ClearModifiedFlags();   // fitted by the program, not changed by the user
    return true;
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
