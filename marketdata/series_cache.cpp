#include "marketdata/series_cache.h"

#include "marketdata/rank_request.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cctype>
#include <new>

std::uint32_t RankServiceTick()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Start well away from 0 so that "ticks since" arithmetic behaves like the system tick.
    return static_cast<std::uint32_t>(clock.elapsed() + 1'000'000);
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool isRealDate(int y, int m, int d)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

} // namespace

FeedTimeWord SeriesDateToFeedTime(int year, int month, int day)
{
    if (!isRealDate(year, month, day))
        return 0;
    const long long days = daysFromCivil(year, month, day) - daysFromCivil(1801, 1, 1);
    const long long units = days * 43200;
    if (days < 0 || units > 0xFFFFFFFFLL)
        return 0;
    return static_cast<FeedTimeWord>(units);
}

CRankSeriesCache::CRankSeriesCache(std::function<std::uint32_t()> tick)
    : m_tick(tick ? std::move(tick) : std::function<std::uint32_t()>(RankServiceTick))
{
    m_lastSweep = m_tick();
}

std::string CRankSeriesCache::NormaliseKey(const std::string& key)
{
    const size_t colon = key.find(':');
    std::string out = colon == std::string::npos ? key : key.substr(colon + 1);
    if (out.size() > kMaxKeyLength)
        out.resize(kMaxKeyLength);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

CRankSeriesCacheEntry* CRankSeriesCache::FindSeriesCacheEntry(CServerDataSubscription* cell,
                                                              const std::string& key,
                                                              const std::string& columnName,
                                                              bool create)
{
    const std::string wanted = NormaliseKey(key);
    AgeSeriesCache(false);

    int* hint = (cell && m_cells && m_cells->cacheHint) ? m_cells->cacheHint(cell) : nullptr;
    if (hint && *hint >= 0 && *hint < static_cast<int>(m_entries.size())) {
        CRankSeriesCacheEntry* e = m_entries[*hint].get();
        if (e->key == wanted && e->columnName == columnName)
            return e;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        CRankSeriesCacheEntry* e = m_entries[i].get();
        if (e->key == wanted && e->columnName == columnName) {
            if (hint)
                *hint = static_cast<int>(i);
            return e;
        }
    }
    if (!create)
        return nullptr;
    auto entry = std::make_unique<CRankSeriesCacheEntry>();
    entry->key = wanted;
    entry->columnName = columnName;
    entry->lastUseTick = m_tick();
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

namespace {

// The first allocation holds one record (most series are single values); later ones add at
// least 100 records, and half the capacity once that is more, so a long history is not
// copied over and over while it arrives.
size_t grownCapacity(size_t capacity)
{
    if (capacity == 0)
        return 1;
    return std::min(capacity + std::max<size_t>(100, capacity / 2), CRankSeriesCache::kMaxRecords);
}

} // namespace

bool CRankSeriesCache::InsertSeriesValue(CRankSeriesCacheEntry& entry, FeedTimeWord time,
                                         double value)
{
    auto& recs = entry.records;
    // Values arrive in ascending order in normal use: the append test avoids any search.
    if (!recs.empty() && time <= recs.back().time) {
        auto it = std::lower_bound(recs.begin(), recs.end(), time,
                                   [](const CRankSeriesRecord& r, FeedTimeWord t) { return r.time < t; });
        if (it != recs.end() && it->time == time) {
            it->value = value;
            return true;
        }
        if (recs.size() >= kMaxRecords)
            return false;
        const auto at = it - recs.begin();   // reserve may move the records
        try {
            if (recs.size() == recs.capacity())
                recs.reserve(grownCapacity(recs.capacity()));
            recs.insert(recs.begin() + at, CRankSeriesRecord{time, 0, value});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    if (recs.size() >= kMaxRecords)
        return false;
    try {
        if (recs.size() == recs.capacity())
            recs.reserve(grownCapacity(recs.capacity()));
        recs.push_back(CRankSeriesRecord{time, 0, value});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CRankSeriesCache::AgeSeriesCache(bool force)
{
    const std::uint32_t now = m_tick();
    if (!force && now - m_lastSweep < kSweepIntervalMs)
        return;
    m_lastSweep = now;
    std::erase_if(m_entries, [&](const std::unique_ptr<CRankSeriesCacheEntry>& e) {
        return force || now - e->lastUseTick >= kMaxIdleMs;
    });
}

void CRankSeriesCache::FreeSeriesCache()
{
    m_entries.clear();
    m_entries.shrink_to_fit();
}
