#pragma once

// The instruments of the simulated market: stocks with exchange prefixes, indices, sectors and
// industry groups, and option chains with "OPRA:" symbols. Built from the seed alone, so the same
// seed always gives the same universe.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/market/feed_clock.h"

namespace tq::sim {

// The stocks of the simulated market unless told otherwise: the feed and the simulated data
// service draw from one universe.
inline constexpr int kDefaultStockCount = 6000;

enum class InstrumentKind { Stock, Index, Option };

struct Industry {
    int number = 0;           // sector * 100 + n
    std::string name;
    int sector = 0;           // index into Universe::Sectors()
};

struct Sector {
    int number = 0;
    std::string name;
};

struct Instrument {
    int id = 0;
    InstrumentKind kind = InstrumentKind::Stock;
    std::string exchange;     // "NYSE", "NASDAQ", "AMEX", "INDEX", "OPRA"
    std::string ticker;       // "IBM"; options: root + month letter + strike letter
    std::string symbol;       // qualified: exchange + ":" + ticker
    std::string title;        // description
    int industry = -1;        // index into Universe::Industries(); -1 for indices and options
    double refPrice = 0.0;    // price level around which the history is generated
    double dailyVol = 0.02;   // standard deviation of daily log returns
    double avgVolume = 0.0;   // average daily shares
    double weight = 1.0;      // share of the live event stream
    // Prices lie on a grid of 10^-priceDecimals (the tick): cents unless a data file quotes
    // finer. The feed's price type of the instrument follows it (PriceTypeOf).
    int priceDecimals = 2;
    // Options only.
    int underlying = -1;
    bool isCall = true;
    double strike = 0.0;
    FeedTime expiration = 0;  // 16:00 of the expiration day
    std::string optionRoot;   // stocks: root of their option symbols ("" = not optionable)
};

struct OptionChainFilter {
    int month = 0;            // 1..12, 0 any
    double strikeMin = 0.0, strikeMax = 0.0;  // 0 = open
    int type = 0;             // 1 calls, 2 puts, 0 both
};

class Universe {
public:
    Universe(std::uint64_t seed, int stockCount, int marketDay);

    const std::vector<Instrument>& Instruments() const { return m_instruments; }
    const Instrument& At(int id) const { return m_instruments[static_cast<size_t>(id)]; }
    int Count() const { return static_cast<int>(m_instruments.size()); }
    const std::vector<Sector>& Sectors() const { return m_sectors; }
    const std::vector<Industry>& Industries() const { return m_industries; }

    // A symbol as a user types it ("ibm", "NYSE:IBM", "ISLD:MSFT", "OPRA:IBMCT", "INDEX:COMPX"):
    // the instrument id or -1. Option symbols of a valid root, month and strike letter are
    // created on first look-up. Not thread-safe (the market owns the universe).
    int Find(const std::string& typed);

    // Adds a stock served from a CSV file when its ticker is not known yet; returns its id. Its
    // prices keep the decimals of its file (at least cents).
    int AddCsvStock(const std::string& ticker, double lastClose, int priceDecimals = 2);
    // The instrument's average daily volume (a CSV stock's, from its file).
    void SetAverageVolume(int id, double volume) { m_instruments[static_cast<size_t>(id)].avgVolume = volume; }
    // The standard deviation of its daily log returns (a CSV stock's, from its file).
    void SetDailyVolatility(int id, double volatility) { m_instruments[static_cast<size_t>(id)].dailyVol = volatility; }

    // Option chain of a stock (creates the option instruments); ids in chain order.
    std::vector<int> OptionChain(int stockId, const OptionChainFilter& filter);

    // Decoding of option letters: calls A..L, puts M..X give months 1..12; strike letters
    // A..T give 5..100 and U..Z 7.5..32.5 (plus a multiple of 100 near the underlying).
    static bool DecodeMonthLetter(char c, int* month, bool* isCall);
    static bool DecodeStrikeLetter(char c, double* base);
    static char MonthLetter(int month, bool isCall);
    static char StrikeLetter(double strike);    // 0 when the strike has no letter

    int MarketDay() const { return m_marketDay; }

private:
    int AddInstrument(Instrument inst);
    std::string MakeRoot(const std::string& ticker);
    int OptionFor(int stockId, int month, bool isCall, char strikeLetter);
    FeedTime ExpirationFor(int month) const;

    std::uint64_t m_seed;
    int m_marketDay;
    std::vector<Instrument> m_instruments;
    std::vector<Sector> m_sectors;
    std::vector<Industry> m_industries;
    std::unordered_map<std::string, int> m_bySymbol;   // qualified, upper case
    std::unordered_map<std::string, int> m_byTicker;   // stocks and indices without prefix
    std::unordered_map<std::string, int> m_byRoot;     // option root -> stock id
};

// The most decimals an instrument's prices keep: the feed's decimal price types end at 10^9.
inline constexpr int kMaxPriceDecimals = 9;
// The tick of an instrument, a price rounded to it (never below one tick), and the feed's price
// type of its prices (10 + its decimals: 12 for cents, 14 for four decimals).
double TickOf(const Instrument& inst);
double RoundToTick(const Instrument& inst, double price);
double RoundToTick(int priceDecimals, double price);
std::uint8_t PriceTypeOf(const Instrument& inst);

std::string ToUpper(std::string s);
// Without leading and trailing white space.
std::string Trim(std::string s);

} // namespace tq::sim
