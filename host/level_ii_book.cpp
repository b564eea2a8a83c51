#include "host/level_ii_book.h"

#include <algorithm>
#include <numeric>

#include "marketdata/data_feed.h"
#include "marketdata/feed_sets.h"
#include "plugin-sdk/include/tq_plugin_price.h"

namespace {
constexpr short kFieldPrice = 1;
constexpr short kFieldSize = 2;
constexpr short kFieldPriceType = 4;
constexpr PriceTypeCode kNoRecordsPriceType = 12;
} // namespace

bool ReadBookDWord(CFeedLevelIISet* set, int side, long row, short field, std::uint32_t* out)
{
    if (!set)
        return false;
    return side == kBidSide ? set->GetBidRecDWord(row, field, out) : set->GetAskRecDWord(row, field, out);
}

bool ReadBookText(CFeedLevelIISet* set, int side, long row, short field, std::string& out, int limit)
{
    out.clear();
    if (!set || limit <= 0)
        return false;
    std::vector<char> buffer(size_t(limit), '\0');
    const bool ok = side == kBidSide ? set->GetBidRecString(row, field, buffer.data(), limit)
                                     : set->GetAskRecString(row, field, buffer.data(), limit);
    if (ok) {
        buffer.back() = '\0';
        out = buffer.data();
    }
    return ok;
}

int BookRowCount(CFeedLevelIISet* set, int side)
{
    if (!set)
        return 0;
    return std::max(0, side == kBidSide ? set->GetNBids() : set->GetNAsks());
}

double BookPriceDivisor(CFeedLevelIISet* set, int side)
{
    std::uint32_t type = kNoRecordsPriceType;
    if (BookRowCount(set, side) == 0 || !ReadBookDWord(set, side, 0, kFieldPriceType, &type))
        type = kNoRecordsPriceType;
    const std::uint64_t d = PriceTypeDenominator(PriceTypeCode(std::min<std::uint32_t>(type, 255)));
    return d ? double(d) : 1.0;
}

double LevelStepOf(int mode, double increment, double percent)
{
    switch (mode) {
    case kLevelModeEighths: return 0.125;
    case kLevelModeValue: return increment;
    case kLevelModePercent: return percent * 0.01;
    default: return 0.01;
    }
}

CBookLevelWalker::CBookLevelWalker(int side, int mode, double increment, double percent, double divisor)
    : m_side(side), m_percent(mode == kLevelModePercent), m_step(LevelStepOf(mode, increment, percent)),
      m_unit(divisor > 0 ? 1.0 / divisor : 1.0)
{
}

double CBookLevelWalker::NextThreshold(double price) const
{
    const double step = m_percent ? price * m_step : m_step;
    return m_side == kBidSide ? price - step : price + step;
}

bool CBookLevelWalker::Advance(double price)
{
    if (m_threshold == 0.0) {
        m_threshold = NextThreshold(price);
        return false;
    }
    if (!tqsdk::PriceReachesLevel(price, m_threshold, m_side == kBidSide ? -1 : +1, m_unit))
        return false;
    ++m_level;
    m_threshold = NextThreshold(price);
    return true;
}

namespace {
BookMeterSide MeterSide(CFeedLevelIISet* set, int side, int mode, double increment, double percent, size_t levels)
{
    BookMeterSide out;
    const double divisor = BookPriceDivisor(set, side);
    CBookLevelWalker walker(side, mode, increment, percent, divisor);
    std::uint64_t closed = 0;
    const int rows = BookRowCount(set, side);
    for (long row = 0; row < rows; ++row) {
        std::uint32_t units = 0;
        if (ReadBookDWord(set, side, row, kFieldPrice, &units) && walker.Advance(units / divisor)) {
            out.totals.push_back(std::uint32_t(out.running - closed));
            closed = out.running;
            if (size_t(walker.Level()) >= levels)
                break;
        }
        std::uint32_t size = 0;
        if (ReadBookDWord(set, side, row, kFieldSize, &size))
            out.running += size;
    }
    return out;
}
} // namespace

BookMeter ComputeBookMeter(CFeedLevelIISet* set, int mode, double increment, double percent, size_t levelColours)
{
    BookMeter m;
    if (!set)
        return m;
    m.bid = MeterSide(set, kBidSide, mode, increment, percent, levelColours);
    m.ask = MeterSide(set, kAskSide, mode, increment, percent, levelColours);
    m.largest = std::max(m.bid.running, m.ask.running);
    return m;
}

std::vector<BookMeterSegment> BookMeterSegments(const BookMeter& meter, int halfExtent, size_t levelColours)
{
    std::vector<BookMeterSegment> out;
    // Nothing to scale against: an empty book draws only the frame and centre mark.
    if (meter.largest == 0 || halfExtent <= 0)
        return out;
    for (int side : {kBidSide, kAskSide}) {
        const auto& totals = side == kBidSide ? meter.bid.totals : meter.ask.totals;
        int start = 0;
        for (size_t k = 0; k < totals.size() && k < levelColours; ++k) {
            const int length = int(double(totals[k]) / double(meter.largest) * halfExtent);
            out.push_back({side, start, length, k});
            start += length;
        }
    }
    return out;
}
