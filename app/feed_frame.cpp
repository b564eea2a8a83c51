#include "app/feed_frame.h"

#include "app/frame_timers.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/status_bar.h"
#include "app/util/profile.h"
#include "marketdata/data_set_manager.h"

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
    if (!parts->clock)
        parts->clock = new CMarketClockDlg(frame, GetProfileYesNo(kFrameSection, QStringLiteral("ViewMarketClock"), 1) != 0);
    if (!parts->memoryStats)
        parts->memoryStats = new CMemoryStatsDlg(frame, GetProfileYesNo(kFrameSection, QStringLiteral("ViewMemoryStats"), 1) != 0);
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
