#include "framework/frame_timers.h"

#include "framework/busy_marker.h"
#include "framework/main_frame_interface.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "util/text_format.h"
#include "formula/time_alert_list.h"

#include <chrono>

FeedSystemTime g_serverTime;
std::uint32_t g_serverSecondsOfDay = 0;

std::string MarketTimeText()
{
    return FormatTimeOfDay(g_serverTime.wHour, g_serverTime.wMinute, g_serverTime.wSecond, false);
}
ConnectionWatch g_connectionWatch;

const char* const CFrameTimers::kProbeSymbols[6] = {
    "NYSE:BA,0", "INDEX:INDU,0", "INDEX:SPX.X,0", "NASDAQ:CSCO,0", "NYSE:MCD,0", "NYSE:HCN,0",
};

namespace {

constexpr std::uint32_t kProbeEvery = 300000;     // ms between probes
constexpr std::uint32_t kProbeFirstDelay = 270000; // first probe 30 s after start
constexpr std::uint32_t kProbeTimeout = 60000;
constexpr std::uint32_t kProbeRetry = 10000;
constexpr std::uint32_t kAlertGrace = 15;          // seconds after the end minute

std::function<std::uint32_t()>& TickSource()
{
    static std::function<std::uint32_t()> source;
    return source;
}
std::function<void(const QString&)>& AlertPlayer()
{
    static std::function<void(const QString&)> player;
    return player;
}
std::function<void()>& AutoCyclerStep()
{
    static std::function<void()> step;
    return step;
}

} // namespace

// Forwards the probe set's notifications to the probe record (any thread).
struct CFrameTimers::ProbeSink final : CFeedSetSink {
    explicit ProbeSink(CFrameTimers* owner) : m_owner(owner) {}
    long OnUpdate(CFeedSet*, long kind, long value, long, long) override
    {
        if (kind == 2) {
            m_owner->m_finished = true;
            m_owner->m_replyTick = CFrameTimers::TickCount() | 1u;   // never 0: 0 means none
        } else if (kind == 1 && value == -299) {
            std::uint32_t none = 0;
            m_owner->m_replyTick.compare_exchange_strong(none, CFrameTimers::TickCount() | 1u);
        }
        return 0;
    }
    CFrameTimers* m_owner;
};

std::uint32_t CFrameTimers::TickCount()
{
    if (TickSource())
        return TickSource()();
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CFrameTimers::SetTickSource(std::function<std::uint32_t()> source) { TickSource() = std::move(source); }
void CFrameTimers::SetAlertPlayer(std::function<void(const QString&)> player) { AlertPlayer() = std::move(player); }
void CFrameTimers::SetAutoCyclerStep(std::function<void()> step) { AutoCyclerStep() = std::move(step); }
namespace {
std::function<bool()>& CycledSheetProbe()
{
    static std::function<bool()> probe;
    return probe;
}
std::function<void()>& CycledSheetRefresh()
{
    static std::function<void()> refresh;
    return refresh;
}
} // namespace

void CFrameTimers::SetCycledSheet(std::function<bool()> probe, std::function<void()> refresh)
{
    CycledSheetProbe() = std::move(probe);
    CycledSheetRefresh() = std::move(refresh);
}
bool CFrameTimers::HasCycledSheet() { return CycledSheetProbe() && CycledSheetProbe()(); }

CFrameTimers::CFrameTimers(IMainFrame* frame)
    : m_frame(frame), m_probeSink(std::make_unique<ProbeSink>(this))
{
    m_lastProbe = TickCount() - kProbeFirstDelay;
}

CFrameTimers::~CFrameTimers() { DeleteProbeSet(g_pDataFeed); }

bool CFrameTimers::IsAutoCyclerPaused() const { return m_frame && m_frame->IsAutoCyclerPaused(); }

void CFrameTimers::DeleteProbeSet(CDataFeed* feed)
{
    if (!m_probeSet)
        return;
    m_probeSet->SetSink(nullptr);
    if (feed)
        feed->DeleteTRecordSet(m_probeSet);
    m_probeSet = nullptr;
}

void CFrameTimers::ResetProbe(CDataFeed* feed)
{
    DeleteProbeSet(feed);
    m_finished = false;
    m_wasUp = false;
    m_probeStart = 0;
    m_replyTick = 0;
    m_probeIndex = 0;
    m_lastProbe = TickCount() - kProbeFirstDelay;
}

void CFrameTimers::ProbeStep(CDataFeed* feed)
{
    const int status = feed->GetConnectionStatus();
    if (status == kFeedStatusLoggedOn || status == kFeedStatusNoConnection) {
        m_wasUp = true;
    } else if (status != kFeedStatusQuestionable && status != 13) {
        if (m_wasUp)
            ResetProbe(feed);
        return;
    }

    const std::uint32_t now = TickCount();
    if (m_probeStart != 0) {
        if (m_replyTick == 0 && now - m_probeStart >= kProbeTimeout) {
            m_finished = true;
            m_replyTick = (m_probeStart + kProbeTimeout) | 1u;
        }
        if (m_replyTick != 0) {
            DeleteProbeSet(feed);
            m_probeIndex = (m_probeIndex + 1) % 6;
            // The next probe is due kProbeEvery after a finished one, kProbeRetry otherwise.
            m_lastProbe = m_finished ? now : now - (kProbeEvery - kProbeRetry);
            m_finished = false;
            m_probeStart = 0;
            m_replyTick = 0;
        }
        return;
    }

    if (now - m_lastProbe < kProbeEvery)
        return;
    m_finished = false;
    m_replyTick = 0;
    m_probeSet = feed->CreateTRecordSet(kProbeSymbols[m_probeIndex]);
    if (!m_probeSet) {
        m_probeIndex = (m_probeIndex + 1) % 6;   // the next symbol on the next tick
        return;
    }
    m_probeSet->SetSink(m_probeSink.get());
    if (m_probeSet->Init(300, 0) < 2) {
        m_probeStart = now | 1u;
    } else {
        // Refused: the probe ends as finished on the next tick, which moves on to the next
        // symbol; moving on here as well would skip one.
        DeleteProbeSet(feed);
        m_probeStart = (now - 150000) | 1u;
    }
}

void CFrameTimers::OnTimer1()
{
    // 1. Auto-save, its status texts painted at once (the save may take a while).
    if (g_AppPreferences.AutoSaveEnabled
        && (m_nextAutoSave == 0 || std::int32_t(TickCount() - m_nextAutoSave) >= 0)) {
        if (m_frame)
            m_frame->SetRoutineStatusText(QStringLiteral("Auto Saving..."));
        AutoSaveWorkspace();
        if (m_frame)
            m_frame->SetRoutineStatusText(QStringLiteral("Ready"));
        m_nextAutoSave = TickCount() + std::uint32_t(g_AppPreferences.AutoSaveRate) * 60000u;
        if (m_nextAutoSave == 0)
            m_nextAutoSave = 1;
    }

    // 2. The feed: probe, server clock, connection watch.
    if (CDataFeed* feed = g_pDataFeed) {
        ProbeStep(feed);
        feed->GetServerTime(&g_serverTime);
        g_serverSecondsOfDay = std::uint32_t(g_serverTime.wHour) * 3600u
                             + std::uint32_t(g_serverTime.wMinute) * 60u + g_serverTime.wSecond;

        const int state = FeedReportsBadConnection(feed) ? 1 : 0;
        if (state != g_connectionWatch.lastState && g_AppPreferences.DenoteBadConn)
            InvalidateAllViews();
        g_connectionWatch.lastState = state;

        // Only while the server clock runs on steadily (no jump, not backwards).
        if (g_AppPreferences.AutoReconnect
            && g_serverSecondsOfDay - g_connectionWatch.previousSecondsOfDay <= 2u) {
            if (state != 0) {
                if (g_connectionWatch.stallStart == 0) {
                    g_connectionWatch.stallStart = g_serverSecondsOfDay;
                } else if (g_serverSecondsOfDay - g_connectionWatch.stallStart
                           >= std::uint32_t(g_AppPreferences.ServerTimeout)) {
                    feed->NextServer();
                    g_connectionWatch.stallStart = 0;
                }
            } else {
                g_connectionWatch.stallStart = 0;
            }
        }
        g_connectionWatch.previousSecondsOfDay = g_serverSecondsOfDay;
    }

    // 3. Time alerts: each sounds once while start <= t < end + 15 s. An alert whose end lies
    // before its start has an empty window and never sounds.
    const std::uint32_t t = g_serverSecondsOfDay;
    for (CTimeAlert& alert : CTimeAlertList::Instance().Alerts()) {
        if (!alert.IsValid() || alert.m_fired)
            continue;
        const std::uint32_t start = std::uint32_t(alert.m_startHour) * 3600u + std::uint32_t(alert.m_startMinute) * 60u;
        const std::uint32_t end = std::uint32_t(alert.m_endHour) * 3600u + std::uint32_t(alert.m_endMinute) * 60u + kAlertGrace;
        if (t >= start && t < end) {
            alert.m_fired = 1;
            if (!alert.m_wavePath.empty()) {
                const QString path = QString::fromStdString(alert.m_wavePath);
                if (AlertPlayer())
                    AlertPlayer()(path);
                else
                    PlayWaveFile(path);
            }
        }
    }

    // 4. Status panes.
    if (m_statusBar)
        m_statusBar->RefreshPanes();
}

void CFrameTimers::OnTimer2()
{
    if (IsAppBusy() || IsAutoCyclerPaused())
        return;
    if (HasCycledSheet() && CycledSheetRefresh())
        CycledSheetRefresh()();
    if (AutoCyclerStep())
        AutoCyclerStep()();
}
