#pragma once
// The main frame's two timers.
//  Timer 1 (every second): workspace auto-save, the feed keep-alive probe, the server clock,
//  the connection watch that moves a stalled feed to its next server, the time-of-day alert
//  sounds and the status-bar refresh.
//  Timer 2 (every AutoRate seconds): the auto-cycler.
// Everything runs on the GUI thread; the probe's sink may be called on the feed's thread and
// only stores atomics that the next tick reads.

#include "marketdata/data_feed.h"
#include "marketdata/feed_connection_state.h"   // FeedReportsBadConnection, read by the timers and the clock

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IMainFrame;
class IStatusPanes;

// The server time as the last tick read it, and its seconds of the day (read by the market
// clock and the status bar).
extern FeedSystemTime g_serverTime;
extern std::uint32_t g_serverSecondsOfDay;
// The server time as the market clock and the status bar show it: "14:24:40" on the 24-hour clock.
std::string MarketTimeText();


class CFrameTimers {
public:
    // The six symbols the keep-alive probe asks for, in turn.
    static const char* const kProbeSymbols[6];

    explicit CFrameTimers(IMainFrame* frame);
    ~CFrameTimers();

    void OnTimer1();
    void OnTimer2();

    void SetStatusBar(IStatusPanes* bar) { m_statusBar = bar; }
    bool IsAutoCyclerPaused() const;

    // The tick count in milliseconds (monotonic, wraps at 2^32); tests move it by hand.
    static std::uint32_t TickCount();
    static void SetTickSource(std::function<std::uint32_t()> source);
    // Plays a time alert's sound file (default: asynchronous playback); tests record it.
    static void SetAlertPlayer(std::function<void(const QString& path)> player);
    // One auto-cycler step refreshes the cycled sheet first (its next row's symbol reaches the
    // linked charts), then steps every chart. Each subsystem installs its own part, in any order.
    // The charts' part:
    static void SetAutoCyclerStep(std::function<void()> step);
    // The sheets' part: whether a sheet is set to be cycled (with one, the auto-cycler has
    // something to pause even without a chart) and its refresh.
    static void SetCycledSheet(std::function<bool()> probe, std::function<void()> refresh);
    static bool HasCycledSheet();

    // Probe state, for the status displays and tests.
    int ProbeIndex() const { return m_probeIndex; }
    bool ProbeRunning() const { return m_probeStart != 0; }

private:
    struct ProbeSink;
    void ProbeStep(CDataFeed* feed);
    void ResetProbe(CDataFeed* feed);
    void DeleteProbeSet(CDataFeed* feed);

    IMainFrame* m_frame;
    IStatusPanes* m_statusBar = nullptr;
    std::uint32_t m_nextAutoSave = 0;

    // Keep-alive probe.
    CFeedTRecordSet* m_probeSet = nullptr;
    std::unique_ptr<ProbeSink> m_probeSink;
    std::uint32_t m_probeStart = 0;
    std::atomic<std::uint32_t> m_replyTick{0};
    std::uint32_t m_lastProbe = 0;
    std::atomic<bool> m_finished{false};
    bool m_wasUp = false;
    int m_probeIndex = 0;
};

// The connection watch's state (application-wide, as the timer keeps it).
struct ConnectionWatch {
    int lastState = 0;
    std::uint32_t previousSecondsOfDay = 0;
    std::uint32_t stallStart = 0;
};
extern ConnectionWatch g_connectionWatch;
