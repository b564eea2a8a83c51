#pragma once

// Stores the data server's replies in the series cache and retires finished requests.
// Runs on the thread that owns the data connection (the GUI thread).
//
// Lock order: the request-list lock and the reply-cache lock are never held together here:
// each step takes one, leaves it, then takes the other.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CRankRequestList;
class CRankSeriesCache;
struct CRankCellAccess;

class CRankReplyParser {
public:
    CRankReplyParser(CRankRequestList& requests, CRankSeriesCache& cache,
                     const CRankCellAccess& cells);

    enum class Result {
        Stored,      // records stored (and the request retired when it was the last block)
        Ignored,     // id 0, or no such request: nothing changed
        Malformed,   // the payload contradicts itself (cut header, more records than bytes)
        Overflow,    // a series would exceed what one cache entry may hold
    };

    // One "DSB" payload.
    Result ParseSeriesBlock(const std::uint8_t* payload, std::size_t length);
    // One "DSE" payload: id, reserved, last, reserved, count, data.
    Result ParseGroupSectorReply(const std::string& text);

    // Requests answered (their last block or text stored) so far.
    unsigned AnsweredCount() const { return m_answered.load(); }

    // Values written with an exponent beyond 10 ("2E+12", "3e-11") are stored as 0.
    static double ParseTextValue(const std::string& text);

private:
    void retire(int id);

    CRankRequestList& m_requests;
    CRankSeriesCache& m_cache;
    const CRankCellAccess& m_cells;
    std::atomic<unsigned> m_answered{0};
};
