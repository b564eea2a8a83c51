// A sloped-line alert checked bar by bar over bars with the market's gaps (nights, weekends):
// every check is asserted, the first one too, while the watch set does not yet reach the anchor.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "formula_ui/simple_alert_doc.h"
#include "marketdata/feed_sets.h"

namespace {

// FeedTime counts two-second units: kDay is 86400 seconds halved, and AtSecond halves the second
// of the day the same way, so AtSecond(day, 16 * 3600) lands 28800 units into that day.
constexpr FeedTime kDay = 43200;
constexpr int kMonday = 82240;   // 2026-03-02

// With the offset of 4, kMonday gives (82240 + 4) % 7 = 1, a Monday, and kMonday + 5 gives 6, a
// Saturday, which is skipped.
bool IsTradingDay(int day)
{
    const int weekday = (day + 4) % 7;   // 0 Sunday; feed day 0 was a Thursday
    return weekday != 0 && weekday != 6;
}

FeedTime AtSecond(int day, int second) { return FeedTime(day) * kDay + FeedTime(second / 2); }

std::vector<FeedTime> DailyBars(size_t n)
{
    std::vector<FeedTime> out;
    for (int day = kMonday; out.size() < n; ++day)
        if (IsTradingDay(day))
            out.push_back(AtSecond(day, 16 * 3600));
    return out;
}

// Each trading day yields bars ending every 300 seconds from 34500 to 57600, which is (57600 -
// 34500) / 300 + 1 = 78 bars. On a day off the inner loop's condition fails at once and no bar is
// added.
std::vector<FeedTime> FiveMinuteBars(size_t n)
{
    std::vector<FeedTime> out;
    for (int day = kMonday; out.size() < n; ++day)
        for (int end = 9 * 3600 + 35 * 60; IsTradingDay(day) && end <= 16 * 3600 && out.size() < n; end += 300)
            out.push_back(AtSecond(day, end));
    return out;
}

// Starts four days after kMonday, a Friday by IsTradingDay's weekday rule, and steps a week at a
// time without skipping any day.
std::vector<FeedTime> WeeklyBars(size_t n)
{
    std::vector<FeedTime> out;
    for (int day = kMonday + 4; out.size() < n; day += 7)
        out.push_back(AtSecond(day, 16 * 3600));
    return out;
}

// Bars that come into the set as the market makes them; the set holds the newest `wanted` of
// them once a request for more has been served.
class WindowedBars final : public CFeedTRecordSet {
public:
    void EnterRead() override { lock.lock(); }
    void LeaveRead() override { lock.unlock(); }
    void SetSink(CFeedSetSink*) override {}
    CFeedSetSink* GetSink() override { return nullptr; }
    int Init(int count, DWORD) override { return SetNRecs(count, false); }
    short GetFieldIx(const char* name) override { return std::string(name) == "Close" ? 0 : kNoField; }
    void Scroll(long, bool) override {}
    int SetNRecs(long count, bool) override
    {
        wanted = count;
        pending = true;
        return 1;
    }
    int GetNRecs() override { return int(wanted); }
    // The visible records are the newest held bars: with 108 bars appended and held 5, that is
    // records 103 to 107.
    int GetRecRange(long* first, long* last) override
    {
        *first = long(times.size()) - held;
        *last = long(times.size()) - 1;
        return int(held);
    }
    DWORD GetIntervalDWord() override { return word; }
    bool GetIntervalString(char*, int, bool) override { return false; }
    // Takes the last visible bar at or before time through upper_bound over the window only. A
    // time before the window clamps to the window's first record, and exact is false unless the
    // times match.
    long GetIndex(FeedTime time, bool* exact) override
    {
        const long first = long(times.size()) - held;
        const auto begin = times.begin() + first;
        const long k = std::max(0L, long(std::upper_bound(begin, times.end(), time) - begin) - 1);
        *exact = times[size_t(first + k)] == time;
        return first + k;
    }
    bool GetETime(long record, int, DWORD* out) override
    {
        if (record < long(times.size()) - held || record >= long(times.size()))
            return false;
        *out = times[size_t(record)];
        return true;
    }
    double GetMaxDoubleInField(short) override { return 0; }
    double GetMinDoubleInField(short) override { return 0; }
    BYTE GetPriceType(short) override { return 12; }
    bool GetRecDWord(long, short, DWORD*) override { return false; }
    bool GetRecDouble(long record, short field, double* out) override
    {
        if (field != 0 || record < long(times.size()) - held || record >= long(times.size()))
            return false;
        *out = closes[size_t(record)];
        return true;
    }
    bool GetRecString(long, short, char*, int) override { return false; }
    bool IsRequestPending() override { return pending; }
    bool GetTitle(char*, int) override { return false; }
    bool GetExpr(char*, int, bool, DWORD*) override { return false; }

    // The feed answers the last request.
    void Serve()
    {
        // Only this changes held. A check that asked for more bars through SetNRecs sees them
        // after the next Serve, and never more bars than have been appended.
        held = std::min<long>(wanted, long(times.size()));
        pending = false;
    }
    // A new bar; the set keeps its size.
    void Append(FeedTime time, double close)
    {
        // held stays the same, so each new bar pushes the oldest visible bar out of the window.
        times.push_back(time);
        closes.push_back(close);
    }

    std::recursive_mutex lock;
    std::vector<FeedTime> times;
    std::vector<double> closes;
    DWORD word = 0;
    // How many of the newest bars can be read now; wanted is the count last asked for through
    // SetNRecs or Init.
    long held = 0;
    long wanted = 0;
    bool pending = false;
};

TEST(SlopedLineAlert, AnswersFalseOnEveryCheckUntilTheCloseCrossesThenFiresOnThatBar)
{
    // Where a word matches its generator's spacing it is in the same two-second units: 43200 is
    // kDay, and 150 is 300 seconds halved.
    const struct {
        const char* name;
        DWORD word;
        std::vector<FeedTime> (*bars)(size_t);
    } intervals[] = {{"daily", 43200, DailyBars}, {"5 minute", 150, FiveMinuteBars}, {"weekly", 216000, WeeklyBars}};
    // The newest bar 30 bars into a session: 50 bars back lies before the night.
    constexpr size_t kHistory = 78 + 30;
    // With 78 five-minute bars in a session, the newest bar (index 107) is the 30th of the second
    // session. The anchor at index 57 falls in the first session, and the other point (index 97)
    // falls in the second.
    constexpr long kAnchorBack = 50;
    for (const auto& interval : intervals)
        for (const int direction : {1, 2})
            for (const double slope : {0.05, -0.05}) {
                SCOPED_TRACE(::testing::Message() << interval.name << ", direction " << direction << ", slope " << slope);
                const std::vector<FeedTime> times = interval.bars(kHistory + 4);
                WindowedBars set;
                set.word = interval.word;
                for (size_t i = 0; i < kHistory; ++i)
                    set.Append(times[i], 100.0);
                // The set starts out holding only the 5 newest bars, well short of the anchor 50
                // bars back.
                set.Init(5, 0);
                set.Serve();
                // 0.01 on the quiet side of the close at the newest bar.
                const double quiet = direction == 1 ? 0.01 : -0.01;
                // Worked for direction 1 and slope 0.05: the line is at 100.01 on the newest bar,
                // the anchor at 100.01 - 2.5 = 97.51 and the other point at 100.01 - 0.5 = 99.51,
                // all on one line counted in bars.
                const double lineAtNewest = 100.0 + quiet;
                CAlertProfile alert;
                alert.m_onLine = 1;
                alert.m_direction = direction;
                alert.m_lineType = 2;
                alert.m_lineAlertType = 2;
                alert.m_lineAnchor = {0, times[kHistory - 1 - kAnchorBack], lineAtNewest - kAnchorBack * slope};
                alert.m_lineOther = {0, times[kHistory - 1 - 10], lineAtNewest - 10 * slope};
                alert.m_lineSlope = slope;
                // The no-op deleter stops the alert from deleting a set that lives on the stack.
                alert.m_recordSet = std::shared_ptr<void>(&set, [](void*) {});

                EXPECT_FALSE(AlertConditionHolds(alert)) << "first check, the set short of the anchor";
                // Serves whatever count the first check asked for, so the window can now reach
                // back to the anchor.
                set.Serve();
                EXPECT_FALSE(AlertConditionHolds(alert)) << "the set reaches the anchor";
                for (size_t k = 1; k <= 4; ++k) {
                    // The line moves one slope per bar across the night and weekend gaps. For
                    // direction 1 and slope 0.05, bar 1 has the line at 100.06 and a close of
                    // 100.05; bar 4 has the line at 100.21 and a close of 100.22, the first close
                    // past it.
                    const double line = lineAtNewest + double(k) * slope;
                    const bool crosses = k == 4;
                    set.Append(times[kHistory - 1 + k], crosses ? line + quiet : line - quiet);
                    EXPECT_EQ(AlertConditionHolds(alert), crosses) << "bar " << k;
                }
            }
}

} // namespace
