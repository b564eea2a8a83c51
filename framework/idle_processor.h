#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

// A queue that the idle handler drains between window events: every grid control (its queued
// cell requests) and the data-set manager (its queued subscriptions).
class CIdleQueue {
public:
    virtual ~CIdleQueue() = default;
    virtual int GetPendingRequestCount() const = 0;   // read under the owner's queue lock
    virtual bool ProcessRequestQueue(int budgetMs) = 0; // true while work remains
};

// The data-set manager as the idle handler sees it: its queue plus the hold that a workspace
// read raises.
class CIdleRequestSource : public CIdleQueue {
public:
    virtual bool AreRequestsHeld() const = 0;
};

// The live-grid list: grids add themselves when built and leave when destroyed.
void RegisterGridCtrl(CIdleQueue* grid, bool add);
const std::vector<CIdleQueue*>& LiveGridList();

// The application's idle handler. Work runs in short slices from a timer, returning to the
// event loop between slices, so a large workspace or sheet never stops the window answering
// input: the designed 500 ms per queue is an upper bound, not a target.
class CIdleProcessor : public QObject {
    Q_OBJECT
public:
    static constexpr int kSliceMs = 25;        // time given to the queues in one pass
    static constexpr int kPollIntervalMs = 100; // how often an idle program looks for new work
    // The least turn a grid gets when the manager has used the slice up: every grid moves on
    // every pass, and a pass stays short however many grids there are.
    static constexpr int kGridTurnMs = 1;

    explicit CIdleProcessor(QObject* parent = nullptr);
    ~CIdleProcessor() override;

    void SetRequestSource(CIdleRequestSource* source) { m_source = source; }
    // Pane 0 of the main frame's status bar; the frame repaints it at once.
    void SetStatusSink(std::function<void(const QString&)> sink) { m_statusSink = std::move(sink); }
    void SetShuttingDownTest(std::function<bool()> test) { m_shuttingDown = std::move(test); }
    // Milliseconds of a monotonic clock; tests replace it to step time.
    void SetTickSource(std::function<std::int64_t()> ticks) { m_ticks = std::move(ticks); }

    void Start();
    void Stop();

    // One idle pass; true when work remains (the timer then runs again at once).
    bool OnIdle();

    bool IsShowingProgress() const { return m_busyDisplay; }

private:
    void RunPass();
    std::int64_t Now() const;

    QTimer m_timer;
    CIdleRequestSource* m_source = nullptr;
    std::function<void(const QString&)> m_statusSink;
    std::function<bool()> m_shuttingDown;
    std::function<std::int64_t()> m_ticks;
    bool m_busyDisplay = false;
    size_t m_nextGrid = 0;   // round robin, so every grid gets slices under load
};

// The one idle processor of the program (null before the application makes it).
CIdleProcessor* GetIdleProcessor();
void SetIdleProcessor(CIdleProcessor* processor);
