#pragma once

// LevelIISet: the bid and ask book of one symbol, one row per market-maker or ECN quote, best
// first (bids by falling price, asks by rising price).
//
// Expression: a symbol ("NASDAQ:MSFT", "MSFT"); "ISLD:MSFT" gives the island ECN's own book only.
// Fields: dravix::LevelIIField. The sink gets OnLevelIIUpdate(set, L2_NOTICE_ROW, side, row, 0)
// for a changed row and OnLevelIIUpdate(set, L2_NOTICE_RESET, 0, 0, 0) when the book was
// rebuilt (first image, re-sorting).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dravix/dravix_set.h"

namespace dravix {
struct BookRow {
    std::uint32_t time = 0;      // feed time word of the last change
    double price = 0.0;
    std::uint32_t size = 0;
    std::string mmid;
    int sizeDirection = 0;
    int priceDirection = 0;
};
} // namespace dravix

class DRAVIX_EXPORT LevelIISet final : public DravixSet {
public:
    bool Init();                                   // true when data were present on return
    bool GetBidRecDWord(long row, short field, std::uint32_t* out) const;
    bool GetAskRecDWord(long row, short field, std::uint32_t* out) const;
    bool GetBidRecString(long row, short field, char* buffer, int length) const;
    bool GetAskRecString(long row, short field, char* buffer, int length) const;
    int GetNBids() const;
    int GetNAsks() const;
    int GetNFields() const;

private:
    friend class dravix::detail::Engine;
    explicit LevelIISet(std::string expression);
    ~LevelIISet() override;

    std::vector<dravix::BookRow> m_bids, m_asks;   // guarded by the read lock
    std::uint8_t m_priceType = dravix::kDefaultPriceType;
    int m_symbolId = -1;
    bool m_islandOnly = false;
};
