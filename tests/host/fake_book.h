/*
 * Stands in for a Level II feed set: tests fill the bids and asks vectors, the row counts are
 * their sizes, and each query by row and field number is answered from a FakeBookRow through
 * DWordOf or TextOf, which fail on a row outside the vector or an unlisted field. EnterRead and
 * LeaveRead only move readDepth, and the sink is just stored and handed back.
 */
#pragma once
// An in-memory Level II set for the book and document tests: rows of price, size and market
// maker on each side, prices in units of the set's price type (hundredths, type 12, unless a test
// sets another).

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "marketdata/data_feed.h"
#include "marketdata/feed_sets.h"

struct FakeBookRow {
    double price;
    unsigned size;
    std::string mmid;
};

class FakeLevelIISet final : public CFeedLevelIISet {
public:
    std::vector<FakeBookRow> bids, asks;
    CFeedSetSink* sink = nullptr;
    // Raised by EnterRead and lowered by LeaveRead, so it is back at zero once every read has been
    // left.
    int readDepth = 0;
    unsigned priceType = 12;

    void EnterRead() override { ++readDepth; }
    void LeaveRead() override { --readDepth; }
    void SetSink(CFeedSetSink* s) override { sink = s; }
    CFeedSetSink* GetSink() override { return sink; }
    bool Init() override { return true; }
    bool GetBidRecDWord(long row, short field, DWORD* out) override { return DWordOf(bids, row, field, out); }
    bool GetAskRecDWord(long row, short field, DWORD* out) override { return DWordOf(asks, row, field, out); }
    bool GetBidRecString(long row, short field, char* b, int n) override { return TextOf(bids, row, field, b, n); }
    bool GetAskRecString(long row, short field, char* b, int n) override { return TextOf(asks, row, field, b, n); }
    int GetNBids() override { return int(bids.size()); }
    int GetNAsks() override { return int(asks.size()); }
    int GetNFields() override { return 8; }
    bool GetTitle(char* b, int n) override { return Copy("Fake Book", b, n); }
    bool GetExpr(char* b, int n, bool, DWORD*) override { return Copy("FAKE", b, n); }

private:
    bool DWordOf(const std::vector<FakeBookRow>& rows, long row, short field, DWORD* out) const
    {
        if (row < 0 || row >= long(rows.size()))
            return false;
        switch (field) {
        case 1:
            *out = DWORD(std::llround(rows[size_t(row)].price * double(PriceTypeDenominator(PriceTypeCode(priceType)))));
            return true;
        case 2: *out = rows[size_t(row)].size; return true;
        case 4: *out = priceType; return true;
        case 6: case 7: *out = 0; return true;
        default: return false;
        }
    }
    static bool Copy(const std::string& text, char* b, int n)
    {
        if (!b || n <= 0)
            return false;
        // Copies at most n - 1 characters and writes the terminator at the last byte, so longer
        // text is cut off rather than overrunning b.
        std::strncpy(b, text.c_str(), size_t(n - 1));
        b[n - 1] = '\0';
        return true;
    }
    bool TextOf(const std::vector<FakeBookRow>& rows, long row, short field, char* b, int n) const
    {
        if (row < 0 || row >= long(rows.size()))
            return false;
        const FakeBookRow& r = rows[size_t(row)];
        switch (field) {
        case 0: return Copy("09:30:00", b, n);
        // to_string writes six decimals and the cut keeps two after the point by truncating, not
        // rounding: 20.5 becomes 20.500000, then 20.50.
        case 1: return Copy(std::to_string(r.price).substr(0, std::to_string(r.price).find('.') + 3), b, n);
        case 2: return Copy(std::to_string(r.size), b, n);
        case 3: case 5: return Copy(r.mmid, b, n);
        default: return false;
        }
    }
};
