#include "app/feed_frame.h"

#include "app/frame_timers.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/status_bar.h"
#include "app/util/profile.h"
#include "marketdata/data_set_manager.h"

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStatusBar>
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
};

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
// nothing to keep them in front: they wait for the frame's first show and open over it.
class CShowWithFrame final : public QObject {
public:
    CShowWithFrame(CMainFrame* frame, QList<QPointer<QWidget>> windows) : QObject(frame), m_windows(std::move(windows))
    {
        frame->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            for (const QPointer<QWidget>& w : m_windows)
                if (w) {
                    w->show();
                    w->raise();
                }
            deleteLater();
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_windows;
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
    QList<QPointer<QWidget>> showLater;
    if (!parts->clock) {
        const bool show = GetProfileYesNo(kFrameSection, QStringLiteral("ViewMarketClock"), 1) != 0;
        parts->clock = new CMarketClockDlg(frame, show && frameShown);
        if (show && !frameShown)
            showLater << parts->clock.data();
    }
    if (!parts->memoryStats) {
        const bool show = GetProfileYesNo(kFrameSection, QStringLiteral("ViewMemoryStats"), 1) != 0;
        parts->memoryStats = new CMemoryStatsDlg(frame, show && frameShown);
        if (show && !frameShown)
            showLater << parts->memoryStats.data();
    }
    if (!showLater.isEmpty())
        new CShowWithFrame(frame, showLater);
    if (!parts->debugWindow && GetProfileInt(QStringLiteral("QuindleControlPanel"), QStringLiteral("DebugWindow"), 0))
        parts->debugWindow = new CDebugWindowDlg(frame);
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
