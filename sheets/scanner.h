#pragma once
// The scanner's engine: the symbols of its list files and one pass of its criteria formula over
// them. A pass works in slices the caller's timer drives (Step), so the window never freezes; it
// keeps at most a bounded number of formulas alive, reports progress and can be cancelled.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class TParser;

struct CScannerSettings {
    std::string filter;        // the criteria formula
    QStringList listFiles;     // scan lists, read through ScanListFilePath
    bool autoScan = false;
    int refreshMinutes = 30;
};

// The symbols to scan: every list in order, a symbol repeated in any letter case taken once, a
// leading "=" dropped, empty lines skipped.
std::vector<std::string> BuildScanSymbols(const QStringList& listFiles);

// Whether the view's timer starts a pass: when one was asked for, or with auto-scan on, no pass
// running and the refresh rate (minutes) gone by since the last start.
bool ScanIsDue(const CScannerSettings& settings, bool requested, bool running, std::int64_t lastStartMs,
               std::int64_t nowMs);

class CScanPass {
public:
    static constexpr int kMaxLiveFormulas = 100;
    static constexpr std::int64_t kNoDataTimeoutMs = 30000;

    CScanPass();
    ~CScanPass();
    CScanPass(const CScanPass&) = delete;
    CScanPass& operator=(const CScanPass&) = delete;

    // Queues one item per symbol (items still pending stay) and clears the last pass's results.
    void Start(const std::vector<std::string>& symbols, std::string criteria);
    // Works through the pending items for at most budgetMs of real time; nowMs (any
    // millisecond clock) times the wait for data. Returns true while items remain.
    bool Step(std::int64_t nowMs, std::int64_t budgetMs);
    void Cancel() { m_cancelled = true; }
    bool IsRunning() const { return !m_items.empty(); }
    bool IsCancelled() const { return m_cancelled; }

    // Symbols whose criteria gave exactly 1.0, in the order they passed; taken once the pass
    // has ended.
    std::vector<std::string> TakePassed();
    // Symbols that gave no answer: no value within the time-out, unknown to the feed, or left
    // waiting by a cancel. These are the ones that may have no data; a symbol whose criteria
    // were false, or that the formula reader refused, simply failed and is not listed.
    const std::vector<std::string>& NotPassed() const { return m_notPassed; }

    int Done() const { return m_done; }
    int Total() const { return m_total; }
    // The progress bar: position out of twice the item count (one step at build, one at end).
    int ProgressPosition() const { return m_position; }
    int ProgressRange() const { return 2 * m_total; }
    QString ProgressText() const { return QStringLiteral("%1 of %2").arg(m_done).arg(m_total); }
    int LiveFormulas() const { return m_live; }
    int PeakLiveFormulas() const { return m_peakLive; }
    // The formula's own check, replaceable for tests of the time-out (true once it subscribed).
    static bool HasSubscribed(const TParser& parser);

private:
    struct Item;
    enum class Outcome { Passed, Failed, NoAnswer };
    void Finish(size_t index, Outcome outcome);
    void Compact();

    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<std::string> m_passed;
    std::unordered_set<std::string> m_passedKeys;   // upper-cased, for the once-only rule
    std::vector<std::string> m_notPassed;
    std::string m_criteria;
    bool m_cancelled = false;
    int m_done = 0;
    int m_total = 0;
    int m_position = 0;
    int m_live = 0;
    int m_peakLive = 0;
};
