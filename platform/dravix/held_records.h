#pragma once
// The records a record set holds, by absolute record number (the index within the series).
// Records loaded from a series can be rows that several sets share: every set of one symbol and
// interval loaded while the series stayed the same reads one copy of its bars. A set writes only
// its own rows; a shared record it has to change (the newest bar, as trades arrive) is first
// copied into its own rows, so the shared rows never change once shared.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/dravix/field_block.h"

namespace dravix::detail {

// Records of a series loaded once, from record `first` on: end times and a row of `stride`
// values per record; record r is row r - first.
struct SeriesRows {
    std::size_t stride = 0;
    long first = 0;
    std::vector<std::uint32_t> times;
    std::vector<double> values;
    long End() const { return first + static_cast<long>(times.size()); }
};

class HeldRecords {
public:
    long First() const { return m_first; }
    long Count() const { return m_count; }
    long End() const { return m_first + m_count; }
    bool Empty() const { return m_count == 0; }
    std::size_t Stride() const { return m_stride; }

    // Records [first, first + count) read from rows shared with other sets (rows->first <= first
    // and first + count <= rows->End()), none of the set's own.
    void Share(std::shared_ptr<const SeriesRows> rows, long first, long count)
    {
        m_shared = std::move(rows);
        m_stride = m_shared->stride;
        m_first = first;
        m_count = count;
        m_ownFrom = first + count;
        m_times.clear();
        m_values.clear();
        ReleaseUnusedShare();
    }
    // Records [first, first + count) of the set's own: times 0 and values missing (NaN) until
    // written.
    void Own(std::size_t stride, long first, long count)
    {
        m_shared.reset();
        m_stride = stride;
        m_first = m_ownFrom = first;
        m_count = count;
        m_times.assign(static_cast<std::size_t>(count), 0u);
        m_values.assign(static_cast<std::size_t>(count) * stride, std::numeric_limits<double>::quiet_NaN());
    }

    std::uint32_t Time(long record) const
    {
        return record < m_ownFrom ? m_shared->times[static_cast<std::size_t>(record - m_shared->first)]
                                  : m_times[static_cast<std::size_t>(record - m_ownFrom)];
    }
    const double* Row(long record) const
    {
        return record < m_ownFrom ? &m_shared->values[static_cast<std::size_t>(record - m_shared->first) * m_stride]
                                  : &m_values[static_cast<std::size_t>(record - m_ownFrom) * m_stride];
    }
    // The row of a held record to write; a shared record becomes the set's own (with every newer
    // shared record) first.
    double* WritableRow(long record)
    {
        TakeOwnFrom(record);
        return &m_values[static_cast<std::size_t>(record - m_ownFrom) * m_stride];
    }
    void SetTime(long record, std::uint32_t t)
    {
        TakeOwnFrom(record);
        m_times[static_cast<std::size_t>(record - m_ownFrom)] = t;
    }
    // A new newest record with end time t, values missing; its row to write.
    double* Append(std::uint32_t t)
    {
        TakeOwnFrom(End());
        m_times.push_back(t);
        m_values.resize(m_values.size() + m_stride, std::numeric_limits<double>::quiet_NaN());
        ++m_count;
        return &m_values[m_values.size() - m_stride];
    }
    // Forgets the records older than `first` (first within the records held).
    void DropBefore(long first)
    {
        first = std::clamp(first, m_first, End());
        if (first > m_ownFrom) {
            const std::size_t n = static_cast<std::size_t>(first - m_ownFrom);
            m_times.erase(m_times.begin(), m_times.begin() + static_cast<std::ptrdiff_t>(n));
            m_values.erase(m_values.begin(), m_values.begin() + static_cast<std::ptrdiff_t>(n * m_stride));
            m_ownFrom = first;
        }
        m_count -= first - m_first;
        m_first = first;
        ReleaseUnusedShare();
    }

    // True when a read by position from the newest record answers alike from these records and
    // other's: both read the same shared rows and end with the same record, and every record
    // both hold has the same time and values. Only the records past the shared rows are
    // compared, so the test costs what the two hold of their own; sets with more than
    // `mostCompared` such records are taken as unlike.
    bool ReadsLike(const HeldRecords& other, long mostCompared) const
    {
        if (!m_shared || m_shared != other.m_shared || End() != other.End() ||
            m_stride != other.m_stride)
            return false;
        const long from = std::max(std::min(m_ownFrom, other.m_ownFrom), std::max(m_first, other.m_first));
        if (End() - from > mostCompared)
            return false;
        for (long r = from; r < End(); ++r)
            if (Time(r) != other.Time(r) || std::memcmp(Row(r), other.Row(r), m_stride * sizeof(double)) != 0)
                return false;
        return true;
    }

    // The newest record whose time is <= t, or m_first - 1 when every record is newer.
    long LastAtOrBefore(std::uint32_t t) const
    {
        long at = m_first - 1;
        ForEachPart([&](const Part& p) {
            const auto it = std::upper_bound(p.times, p.times + p.count, t);
            at += static_cast<long>(it - p.times);
        });
        return at;
    }

    // The end times of records first..first+count-1: out[i], 0 for a record not held.
    void Times(long first, long count, std::uint32_t* out) const
    {
        if (count <= 0)
            return;
        std::fill(out, out + count, 0u);
        ForEachPart([&](const Part& p) {
            const long lo = std::clamp(p.first - first, 0L, count);
            const long hi = std::clamp(p.first + p.count - first, lo, count);
            // An empty part has no times to point into.
            if (hi > lo)
                std::copy(p.times + (first + lo - p.first), p.times + (first + hi - p.first), out + lo);
        });
    }

    // Records first..first+count-1 of the fields as ReadFieldsBlock gives them; `base` is the
    // absolute number of relative record 0 (first is relative).
    void ReadFields(long base, long first, long count, const short* fields, int fieldCount,
                    double* const* out, unsigned char* const* ok) const
    {
        if (count <= 0)
            return;
        // Each part of the records held answers the stretch of the range below or from the
        // boundary between them, so that one part's "not held" marks never cover the other's.
        const long split = std::clamp(m_ownFrom - base - first, 0L, count);
        ReadPart(SharedPart(), base, first, split, fields, fieldCount, out, ok, 0);
        ReadPart(OwnPart(), base, first + split, count - split, fields, fieldCount, out, ok, split);
    }

private:
    struct Part {
        const std::uint32_t* times;
        const double* rows;
        long first;   // absolute number of the part's first record
        long count;
    };
    Part SharedPart() const
    {
        const long n = std::max(0L, std::min(m_ownFrom, End()) - m_first);
        if (n == 0)
            return {nullptr, nullptr, m_first, 0};
        const std::size_t row = static_cast<std::size_t>(m_first - m_shared->first);
        return {m_shared->times.data() + row, m_shared->values.data() + row * m_stride, m_first, n};
    }
    Part OwnPart() const
    {
        return {m_times.data(), m_values.data(), m_ownFrom, static_cast<long>(m_times.size())};
    }
    template <typename Fn>
    void ForEachPart(Fn fn) const
    {
        fn(SharedPart());
        fn(OwnPart());
    }
    void ReadPart(const Part& p, long base, long first, long count, const short* fields,
                  int fieldCount, double* const* out, unsigned char* const* ok, long skip) const
    {
        if (count <= 0)
            return;
        constexpr int kChunk = 4 * kFieldsPerPass;
        double* to[kChunk];
        unsigned char* marks[kChunk];
        for (int at = 0; at < fieldCount; at += kChunk) {
            const int n = std::min(kChunk, fieldCount - at);
            for (int j = 0; j < n; ++j) {
                to[j] = out[at + j] + skip;
                marks[j] = ok[at + j] + skip;
            }
            ReadFieldsBlock({p.rows, m_stride, p.first - base, p.count}, first, count, fields + at, n,
                            to, marks);
        }
    }
    // Records from `record` on become the set's own.
    void TakeOwnFrom(long record)
    {
        if (record >= m_ownFrom)
            return;
        const std::size_t n = static_cast<std::size_t>(m_ownFrom - record);
        const std::size_t from = static_cast<std::size_t>(record - m_shared->first);
        m_times.insert(m_times.begin(), m_shared->times.begin() + static_cast<std::ptrdiff_t>(from),
                       m_shared->times.begin() + static_cast<std::ptrdiff_t>(from + n));
        m_values.insert(m_values.begin(), m_shared->values.begin() + static_cast<std::ptrdiff_t>(from * m_stride),
                        m_shared->values.begin() + static_cast<std::ptrdiff_t>((from + n) * m_stride));
        m_ownFrom = record;
        ReleaseUnusedShare();
    }
    void ReleaseUnusedShare()
    {
        if (m_ownFrom <= m_first)
            m_shared.reset();
    }

    std::shared_ptr<const SeriesRows> m_shared;   // rows of records [m_first, m_ownFrom)
    std::size_t m_stride = 0;
    long m_first = 0;
    long m_count = 0;
    long m_ownFrom = 0;                           // records from here on are the set's own
    std::vector<std::uint32_t> m_times;           // own records' end times
    std::vector<double> m_values;                 // own records' rows
};

} // namespace dravix::detail
