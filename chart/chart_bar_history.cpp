/*
 * Keeps a private feed record set for one expression and grows it on demand, so callers can read
 * bars or end times further back than a chart holds. Attach creates or reuses the set and hooks a
 * Sink that passes each update to the owner's `arrived` callback. Times and Read return what the
 * set holds, or ask for `reach` records and return false so the caller retries after `arrived`.
 */
#include "chart/chart_bar_history.h"

#include <algorithm>

#include "marketdata/data_feed.h"

class CChartBarHistory::Sink final : public CFeedSetSink {
public:
    explicit Sink(const std::function<void()>& arrived) : m_arrived(arrived) {}
    long OnUpdate(CFeedSet*, long, long, long, long) override
    {
        if (m_arrived)
            m_arrived();
        return 0;
    }

private:
    // A reference, not a copy, to the owner's callback; the owner holds this sink in m_sink and
    // drops it in Release.
    const std::function<void()>& m_arrived;
};

CChartBarHistory::CChartBarHistory(std::function<void()> arrived) : m_arrived(std::move(arrived)) {}

CChartBarHistory::~CChartBarHistory() { Release(); }

void CChartBarHistory::Release()
{
    if (m_set) {
        // No callback runs once the sink is taken away.
        m_set->SetSink(nullptr);
        if (g_pDataFeed)
            g_pDataFeed->DeleteTRecordSet(m_set);
    }
    m_set = nullptr;
    // Reset only after the set is gone, so the feed never keeps a pointer to a freed sink.
    m_sink.reset();
    m_expression.clear();
}

bool CChartBarHistory::Attach(const std::string& expression, long reach)
{
    // A live set for the same expression is reused as it is; `reach` is applied to it later
    // through SetNRecs.
    if (expression == m_expression && m_set)
        return true;
    Release();
    if (!g_pDataFeed || expression.empty())
        return false;
    m_set = g_pDataFeed->CreateTRecordSet(expression.c_str());
    if (!m_set)
        return false;
    m_expression = expression;
    m_sink = std::make_unique<Sink>(m_arrived);
    m_set->SetSink(m_sink.get());
    m_set->Init(int(reach), 0);
    return true;
}

bool CChartBarHistory::Times(const std::string& expression, long reach, std::vector<FeedTime>* times)
{
    times->clear();
    // E.g. a reach of 50000 becomes 20000, and 0 becomes 1.
    reach = std::clamp(reach, 1L, kMaxReach);
    // No feed or no set gives true, since nothing will arrive to wait for.
    if (!Attach(expression, reach))
        return true;
    {
        CFeedReadLock lock(m_set);
        long first = 0, last = 0;
        const int count = m_set->GetRecRange(&first, &last);
        // Enough records, or some while more are pending, are handed out; zero end times are
        // dropped.
        if (m_set->GetNRecs() >= reach || (count > 0 && m_set->IsRequestPending())) {
            times->resize(size_t(std::max(count, 0)));
            if (count > 0)
                m_set->GetETimes(first, count, times->data());
            std::erase(*times, 0u);
            return !m_set->IsRequestPending();
        }
    }
    // Asked outside the lock; the caller retries once `arrived` fires.
    m_set->SetNRecs(reach, true);
    return false;
}

bool CChartBarHistory::Read(const std::string& expression, FeedTime t1, FeedTime t2, long reach,
                            std::vector<LtBar>* bars)
{
    bars->clear();
    reach = std::clamp(reach, 1L, kMaxReach);
    if (!Attach(expression, reach))
        return true;   // no feed: nothing to wait for
    bool ask = false;
    {
        CFeedReadLock lock(m_set);
        long first = 0, last = 0;
        const int count = m_set->GetRecRange(&first, &last);
        DWORD oldest = 0;
        // E.g. an oldest end time of 900 reaches a t1 of 1000.
        const bool reaches = count > 0 && m_set->GetETime(first, 0, &oldest) && oldest <= t1;
        if (!reaches) {
            // With `reach` held and nothing pending, the feed has no older records, so what there
            // is gets read.
            if (m_set->GetNRecs() < reach)
                ask = true;
            else if (m_set->IsRequestPending() || count == 0)
                return false;
        }
        if (!ask) {
            const OhlcFields ohlc = OhlcFieldsOf(*m_set);
            const short fields[4] = {ohlc.open, ohlc.high, ohlc.low, ohlc.close};
            for (long i = first; i <= last; ++i) {
                DWORD t = 0;
                if (!m_set->GetETime(i, 0, &t) || t < t1)
                    continue;
                // The break relies on records running oldest first.
                if (t > t2)
                    break;
                LtBar bar;
                double* out[4] = {&bar.open, &bar.high, &bar.low, &bar.close};
                bar.read = true;
                // A bar missing any field is still kept, with read false.
                for (int f = 0; f < 4; ++f)
                    bar.read = bar.read && fields[f] != kNoField && m_set->GetRecDouble(i, fields[f], out[f]);
                bars->push_back(bar);
            }
            return true;
        }
    }
    m_set->SetNRecs(reach, true);
    return false;
}
