#pragma once

// The data service's reply cache: one entry per series (key and catalogue column), records kept
// in ascending time order, entries aged out when nobody has read them for four hours.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CServerDataSubscription;
struct CRankCellAccess;

using FeedTimeWord = std::uint32_t;   // two-second units since 1801-01-01 00:00

// The millisecond counter of the data service (monotonic, wraps at 2^32 like a system tick).
std::uint32_t RankServiceTick();

// Feed time of a calendar date at midnight; 0 when the date is not a real date or lies outside
// what the 32-bit word can hold (1801 to early 2073).
FeedTimeWord SeriesDateToFeedTime(int year, int month, int day);

// 16 bytes, as the cell readers expect: time word, 4 unused bytes, value.
struct CRankSeriesRecord {
    FeedTimeWord time = 0;
    std::uint32_t reserved = 0;
    double value = 0;
};

struct CRankSeriesCacheEntry {
    std::string key;          // upper-cased text after ":" of the requested key
    std::string columnName;   // catalogue column the series belongs to
    std::vector<CRankSeriesRecord> records;   // sorted by time word, ascending
    std::uint32_t lastUseTick = 0;
    std::string groupSector[4];   // the four texts of a "GroupSector" reply, as received

    int RecordCount() const { return static_cast<int>(records.size()); }
};

class CRankSeriesCache {
public:
    static constexpr std::uint32_t kSweepIntervalMs = 300'000;     // 5 minutes
    static constexpr std::uint32_t kMaxIdleMs = 14'400'000;        // 4 hours
    static constexpr size_t kMaxKeyLength = 255;
    // Dates are 16-bit words, so one series can never hold more records than this.
    static constexpr size_t kMaxRecords = 65536;

    // `tick` answers a millisecond counter (wrapping at 2^32); tests pass their own clock.
    explicit CRankSeriesCache(std::function<std::uint32_t()> tick = {});

    // The reply-cache lock. Held by every caller of the functions below.
    std::recursive_mutex& Lock() const { return m_lock; }

    // Finds (and with `create`, makes) the entry of a series. The cell's cache-index hint, when
    // it has one, is tried first and updated on a hit. Runs the ageing pass first.
    CRankSeriesCacheEntry* FindSeriesCacheEntry(CServerDataSubscription* cell,
                                                const std::string& key,
                                                const std::string& columnName, bool create);
    // Inserts a record, or replaces the value of the record with the same time word.
    // False when the record could not be stored (no memory, or the entry is full).
    static bool InsertSeriesValue(CRankSeriesCacheEntry& entry, FeedTimeWord time, double value);
    // Removes entries not read for 4 hours, at most once every 5 minutes unless forced
    // (forced: removes every entry).
    void AgeSeriesCache(bool force);
    void FreeSeriesCache();

    void SetCellAccess(const CRankCellAccess* access) { m_cells = access; }
    std::uint32_t Now() const { return m_tick(); }
    size_t Size() const { return m_entries.size(); }
    CRankSeriesCacheEntry* At(size_t i) const { return m_entries[i].get(); }

    // "MSFT" from "NYSE:msft": text after the first ':', upper-cased, at most 255 characters.
    static std::string NormaliseKey(const std::string& key);

private:
    mutable std::recursive_mutex m_lock;
    std::function<std::uint32_t()> m_tick;
    const CRankCellAccess* m_cells = nullptr;
    std::vector<std::unique_ptr<CRankSeriesCacheEntry>> m_entries;   // in creation order
    std::uint32_t m_lastSweep = 0;
};
