#pragma once

// TRecordSet: bars or ticks of one symbol and interval, or an indicator series computed from
// bars.
//
// Expression (as given to DravixClient::CreateTRecordSet):
//   "SYMBOL,INTERVAL[:255]"                 bars or ticks: "NYSE:IBM,D", "IBM,5", "MSFT,T"
//   "group(SYMBOL,args...),INTERVAL"        an indicator series: "ma(IBM,Close,10,0),D"
// INTERVAL: a number of minutes ("1", "5", "15", "60"), "T", "0" or "Tick" for ticks, or a
// letter with an optional count in front: D daily, W weekly, M monthly, Q quarterly, Y yearly
// ("2D" is two days per bar). ":255" (all sessions) is accepted and changes nothing in the
// simulated market. A tick request may end in "&Filter..." clauses that keep only some records
// ("IBM,Tick:255&FilterBid=0&FilterAsk=0&FilterTrade=1&FilterInfo=0&FilterVolume=500"); see
// sim/market/tick_filter.h. Unknown clauses, and clauses on a bar request, are refused.
//
// Bar fields (GetFieldIx names): "Open", "High", "Low", "Close", "Volume", "OpenInt",
// "AvgHL", "AvgHLC", "AvgOHLC", "FilterHigh", "FilterLow", "CorpActs". FilterHigh/FilterLow
// repeat High/Low (no bad ticks are filtered in the simulated market); CorpActs is 0.
// Volumes of weekly and longer bars (interval word >= 216000) are stored divided by 256.
//
// Tick fields: "BASCodes" (0 trade, 1 bid, 2 best bid, 3 ask, 4 best ask), "Price", "Size",
// "Indicator" (0), "Seconds" (the second within the minute), "Price Type", "Flags" (0x20 new high,
// 0x40 new low, 0x80 compared with bid/ask, 0x1000 at or below the bid, 0x2000 at or above the
// ask), "Exchange" (text).
//
// Indicator series: see sim/market/indicators.h for the groups, their arguments, their field
// names and the definition of every value.
//
// Record numbers: the records held run from first to last (GetRecRange); last is the newest.
// Numbers are relative to the set's base (the first record held when the first request was
// answered is 0) and stay stable while live records are added at the new end, so a reader may
// keep a record number across notifications. Scroll and SetNRecs move first (older records
// get negative numbers).

#include <cstdint>
#include <vector>

#include "platform/dravix/dravix_set.h"
#include "platform/dravix/held_records.h"

class DRAVIX_EXPORT TRecordSet final : public DravixSet {
public:
    // Starts the request for nRecs records (the newest ones). interval 0 keeps the interval the
    // expression names; another word replaces it. Returns a dravix::RecordInitResult: below
    // REC_INIT_PRESENT the data arrive later with REC_NOTICE_COMPLETE.
    int Init(int nRecs, std::uint32_t interval);

    short GetFieldIx(const char* fieldName) const;  // -1 when the set has no such field
    int GetNFields() const;
    const char* GetFieldName(short field) const;     // "" for an index out of range

    // Moves the window of held records by delta (negative = towards older records), keeping
    // its size; bNotify: send REC_NOTICE_COMPLETE when done.
    void Scroll(long delta, bool bNotify);
    // Changes the number of records held (more = older records are loaded). Result as Init.
    int SetNRecs(long count, bool bNotify);
    // SetNRecs and a scroll in one request: the window holds `count` records ending with the
    // newest record at or before time `newest`.
    int SetNRecsEndingAt(long count, std::uint32_t newest, bool bNotify);
    long GetNRecs() const;       // the number of records the set keeps (asked for)
    long GetNRecsHeld() const;   // the number of records it holds now
    // first/last record numbers held; nothing written and 0 answered when none is held.
    int GetRecRange(long* first, long* last) const;
    long GetBaseNumber() const;  // absolute number of relative record 0 within the series

    std::uint32_t GetIntervalDWord() const;
    // The interval as text ("Daily", "5 Min", "Tick", "Weekly" ...); bAppend: append it to
    // the text already in the buffer after a blank. Always terminates; false when it does not fit.
    bool GetIntervalString(char* buffer, int length, bool bAppend) const;

    // The newest record whose time is <= t (*exact when equal); the first record when t is
    // older than all; 0 when none is held.
    long GetIndex(std::uint32_t t, bool* exact) const;
    // The end time of a record (bars: the end of the bar's period; daily and longer bars the
    // session close 16:00 of their last day; ticks: the tick time). flag is ignored.
    bool GetETime(long record, int flag, std::uint32_t* out) const;
    // The end times of count records from first on under one read lock: out[i], 0 for a record
    // not held.
    void GetETimes(long first, long count, std::uint32_t* out) const;

    double GetMaxDoubleInField(short field) const;  // over the records held; 0.0 when none
    double GetMinDoubleInField(short field) const;
    std::uint8_t GetPriceType(short field) const;   // price fields: the set's price type, else 0

    // Field values; false for a record or field out of range. DWord: prices in price-type
    // units, other numbers truncated. String: formatted value (prices with 2 decimals).
    bool GetRecDWord(long record, short field, std::uint32_t* out) const;
    bool GetRecDouble(long record, short field, double* out) const;
    // count records from first on, under one read lock: out[i], ok[i] 0 where GetRecDouble
    // would fail.
    void GetRecDoubles(long first, long count, short field, double* out, unsigned char* ok) const;
    // The same for several fields in one walk over the records: out[j][i] and ok[j][i] of
    // fields[j] (a field may appear more than once).
    void GetRecDoublesOfFields(long first, long count, const short* fields, int fieldCount,
                               double* const* out, unsigned char* const* ok) const;
    bool GetRecString(long record, short field, char* buffer, int length) const;

    // True when a read by position from the newest record ("the record n before the newest")
    // gives the same time and values from this set as from other, wherever both hold the
    // record: two sets of one series holding one copy of its bars, with the same newest record
    // and the same fields. When true, *heldHere and *heldThere (either may be null) are the
    // numbers of records this set and other hold. Takes both sets' read locks (the caller holds
    // neither, or already holds both); cheap while the sets hold few records of their own, and
    // false past that.
    bool ReadsLike(const TRecordSet& other, long* heldHere = nullptr, long* heldThere = nullptr) const;

private:
    friend class dravix::detail::Engine;
    explicit TRecordSet(std::string expression);
    ~TRecordSet() override;
    // The value of a field that wins better(value, best) against every other held; empty (NaN)
    // records are passed over; 0.0 when there is none. Defined in record_set.cpp, its only user.
    template <typename Better>
    double ExtremeInField(short field, Better better) const;

    // Guarded by the read lock.
    std::vector<const char*> m_fieldNames;    // static tables
    std::uint32_t m_interval = 0;
    std::uint8_t m_priceType = dravix::kDefaultPriceType;
    std::uint32_t m_priceFieldMask = 0;       // bit i: field i is a price
    int m_textFieldIndex = -1;                // the one text field (tick "Exchange"), or -1
    long m_wanted = 0;                        // records asked for
    long m_base = 0;                          // absolute number of relative record 0
    bool m_baseSet = false;
    bool m_atNewEnd = true;                   // live records are appended
    dravix::detail::HeldRecords m_records;    // per record: end time and GetNFields() values
};
