#include "marketdata/rank_reply_parser.h"

#include "marketdata/ds_catalogue.h"
#include "marketdata/rank_request.h"
#include "marketdata/series_block_decoder.h"
#include "marketdata/series_cache.h"

#include "util/text_record.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

struct RequestView {
    std::string key;
    std::string columnName;
    bool groupSector = false;
    CServerDataSubscription* cell = nullptr;
};

bool viewRequest(CRankRequestList& list, int id, RequestView& out)
{
    std::lock_guard lock(list.Lock());
    const CRankRequest* r = list.FindById(id);
    if (!r)
        return false;
    out.key = r->key;
    if (r->column) {
        out.columnName = r->column->name;
        out.groupSector = r->column->category == "GroupSector";
    }
    out.cell = r->cell;
    return !out.key.empty();
}

// Splits a comma-separated text; an empty field is an empty text.
std::vector<std::string_view> splitCommas(std::string_view text)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// "MM/DD/YYYY" as the text replies write dates.
FeedTimeWord parseTextDate(std::string_view s)
{
    const size_t a = s.find('/');
    if (a == std::string_view::npos)
        return 0;
    const size_t b = s.find('/', a + 1);
    if (b == std::string_view::npos)
        return 0;
    return SeriesDateToFeedTime(RecordAtoi(s.substr(b + 1)), RecordAtoi(s.substr(0, a)),
                                RecordAtoi(s.substr(a + 1, b - a - 1)));
}

} // namespace

CRankReplyParser::CRankReplyParser(CRankRequestList& requests, CRankSeriesCache& cache,
                                   const CRankCellAccess& cells)
    : m_requests(requests), m_cache(cache), m_cells(cells)
{
}

double CRankReplyParser::ParseTextValue(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (e == 'E' && (text[i + 1] == '+' || text[i + 1] == '-')) {
            if (std::atoi(text.c_str() + i + 2) > 10)
                return 0;
            break;
        }
    }
    return std::atof(text.c_str());
}

void CRankReplyParser::retire(int id)
{
    CServerDataSubscription* cell = nullptr;
    {
        std::lock_guard lock(m_requests.Lock());
        CRankRequest* r = m_requests.FindById(id);
        if (!r)
            return;
        cell = r->cell;
        ++m_answered;
        if (cell && m_cells.setRequestPending)
            m_cells.setRequestPending(cell, false);
        m_requests.Remove(r);
    }
    if (cell && m_cells.notifyServerData)
        m_cells.notifyServerData(cell);
    if (m_cells.requestAnswered)
        m_cells.requestAnswered();
}

CRankReplyParser::Result CRankReplyParser::ParseSeriesBlock(const std::uint8_t* payload,
                                                            std::size_t length)
{
    SeriesBlockHeader header;
    if (!CSeriesBlockDecoder::ReadHeader(payload, length, header))
        return Result::Malformed;
    if (header.requestId == 0)
        return Result::Ignored;
    RequestView req;
    if (!viewRequest(m_requests, header.requestId, req))
        return Result::Ignored;

    bool complete = true;
    bool full = false;
    {
        std::lock_guard lock(m_cache.Lock());
        CRankSeriesCacheEntry* entry =
            m_cache.FindSeriesCacheEntry(req.cell, req.key, req.columnName, true);
        CSeriesBlockDecoder decoder(payload, length);
        for (unsigned i = 0; i < header.recordCount; ++i) {
            SeriesDate date;
            double value = 0;
            if (!decoder.Next(date, value)) {
                complete = false;   // the block claims more records than it carries
                break;
            }
            // A date the time word cannot hold is skipped rather than stored at 1801-01-01.
            const FeedTimeWord t = SeriesDateToFeedTime(date.year, date.month, date.day);
            if (t != 0 && !CRankSeriesCache::InsertSeriesValue(*entry, t, value)) {
                full = true;
                break;
            }
        }
    }
    if (header.lastBlock() || full)
        retire(header.requestId);
    if (full)
        return Result::Overflow;
    return complete ? Result::Stored : Result::Malformed;
}

CRankReplyParser::Result CRankReplyParser::ParseGroupSectorReply(const std::string& text)
{
    const std::vector<std::string_view> f = splitCommas(text);
    const int id = RecordAtoi(f[0]);
    if (id == 0)
        return Result::Ignored;
    const int last = f.size() > 2 ? RecordAtoi(f[2]) : 0;
    const int count = f.size() > 4 ? RecordAtoi(f[4]) : 0;

    RequestView req;
    if (!viewRequest(m_requests, id, req))
        return Result::Ignored;

    bool full = false;
    if (count != 0) {
        std::lock_guard lock(m_cache.Lock());
        CRankSeriesCacheEntry* entry =
            m_cache.FindSeriesCacheEntry(req.cell, req.key, req.columnName, true);
        if (req.groupSector) {
            for (size_t i = 0; i < 4; ++i)
                entry->groupSector[i] = f.size() > 5 + i ? std::string(f[5 + i]) : std::string();
        } else {
            // count pairs of date and value; stops early when the data run out
            size_t i = 5;
            for (int n = 0; n < count && i + 1 < f.size(); ++n, i += 2) {
                const FeedTimeWord t = parseTextDate(f[i]);
                if (t != 0 && !CRankSeriesCache::InsertSeriesValue(
                                  *entry, t, ParseTextValue(std::string(f[i + 1])))) {
                    full = true;
                    break;
                }
            }
        }
    }
    if (last != 0 || full)
        retire(id);
    return full ? Result::Overflow : Result::Stored;
}
