/*
 * Builds the simulated market's instruments from a seed: fixed sector and industry tables, five
 * indices, the known stocks, random stocks up to the requested count, and then option roots for
 * the busiest stocks. Every instrument sits in one vector at the position equal to its id, and
 * AddInstrument keeps the three look-up maps (qualified symbol, bare ticker, option root) in step
 * with it. Options are not built up front: Find and OptionChain create them on demand through
 * OptionFor, which decodes the month and strike letters and sets the expiration from the market
 * day. The free functions round prices to an instrument's decimal grid and give the feed's price
 * type.
 */
#include "sim/market/universe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "sim/market/sim_random.h"

namespace tq::sim {

// The cast to unsigned char matters because passing a negative char to toupper is undefined
// behaviour.
std::string ToUpper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Strips trailing space first, then leading space; a string of only white space ends up empty.
std::string Trim(std::string s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
    return s;
}

namespace {

// Each sector has exactly five industries; the constructor's inner loop and the flattened index
// sector * 5 + industry both depend on that count.
struct SectorDef {
    const char* name;
    const char* industries[5];
};

const SectorDef kSectors[] = {
    {"Technology", {"Semiconductors", "Computer Hardware", "Software", "Internet Services", "Electronic Instruments"}},
    {"Finance", {"Money Center Banks", "Regional Banks", "Insurance", "Investment Brokerage", "Consumer Finance"}},
    {"Health Care", {"Major Drugs", "Biotechnology", "Medical Equipment", "Health Care Facilities", "Medical Supplies"}},
    {"Energy", {"Oil & Gas Integrated", "Oil & Gas Drilling", "Oilfield Services", "Coal", "Natural Gas Utilities"}},
    {"Consumer Goods", {"Food Processing", "Beverages", "Apparel", "Household Products", "Tobacco"}},
    {"Consumer Services", {"Retail Department Stores", "Restaurants", "Broadcasting", "Hotels & Motels", "Specialty Retail"}},
    {"Industrials", {"Aerospace & Defense", "Machinery", "Construction", "Electrical Equipment", "Conglomerates"}},
    {"Utilities", {"Electric Utilities", "Water Utilities", "Multi-Utilities", "Independent Power", "Gas Distribution"}},
    {"Basic Materials", {"Chemicals", "Steel & Iron", "Gold & Silver", "Paper & Forest Products", "Aluminum"}},
    {"Telecommunications", {"Telephone Services", "Wireless Communications", "Communications Equipment", "Cable TV", "Satellite Services"}},
    {"Transportation", {"Airlines", "Railroads", "Trucking", "Shipping", "Air Courier"}},
    {"Real Estate", {"REIT Office", "REIT Residential", "REIT Retail", "Real Estate Operations", "Homebuilders"}},
};

struct KnownStock {
    const char* exchange;
    const char* ticker;
    const char* title;
    int sector, industry;    // indices into kSectors / its industries
    double price;
    double avgVolumeMillions;
};

// Order matters: these stocks take the ids right after the indices, and the constructor's
// known-stock test relies on that, comparing each id against the number of indices plus the number
// of these entries.
const KnownStock kKnown[] = {
    {"NYSE", "IBM", "International Business Machines Corp", 0, 1, 100.00, 6.0},
    {"NASDAQ", "MSFT", "Microsoft Corp", 0, 2, 30.00, 60.0},
    {"NASDAQ", "INTC", "Intel Corp", 0, 0, 25.00, 55.0},
    {"NASDAQ", "CSCO", "Cisco Systems Inc", 9, 2, 20.00, 50.0},
    {"NASDAQ", "AAPL", "Apple Computer Inc", 0, 1, 60.00, 25.0},
    {"NASDAQ", "ORCL", "Oracle Corp", 0, 2, 13.00, 30.0},
    {"NASDAQ", "DELL", "Dell Inc", 0, 1, 35.00, 20.0},
    {"NASDAQ", "AMZN", "Amazon.com Inc", 5, 4, 40.00, 9.0},
    {"NASDAQ", "QCOM", "Qualcomm Inc", 9, 2, 45.00, 12.0},
    {"NASDAQ", "AMGN", "Amgen Inc", 2, 1, 60.00, 8.0},
    {"NASDAQ", "SBUX", "Starbucks Corp", 5, 1, 50.00, 5.0},
    {"NYSE", "GE", "General Electric Co", 6, 4, 35.00, 25.0},
    {"NYSE", "BA", "Boeing Co", 6, 0, 65.00, 4.0},
    {"NYSE", "KO", "Coca-Cola Co", 4, 1, 42.00, 7.0},
    {"NYSE", "XOM", "Exxon Mobil Corp", 3, 0, 60.00, 15.0},
    {"NYSE", "JPM", "JP Morgan Chase & Co", 1, 0, 38.00, 11.0},
    {"NYSE", "WMT", "Wal-Mart Stores Inc", 5, 0, 50.00, 12.0},
    {"NYSE", "DIS", "Walt Disney Co", 5, 2, 27.00, 9.0},
    {"NYSE", "MMM", "3M Co", 6, 4, 80.00, 3.0},
    {"NYSE", "CAT", "Caterpillar Inc", 6, 1, 90.00, 3.0},
    {"NYSE", "MRK", "Merck & Co Inc", 2, 0, 32.00, 9.0},
    {"NYSE", "PG", "Procter & Gamble Co", 4, 3, 55.00, 7.0},
    {"NYSE", "T", "AT&T Corp", 9, 0, 19.00, 8.0},
    {"NYSE", "F", "Ford Motor Co", 6, 4, 12.00, 10.0},
    {"NYSE", "GM", "General Motors Corp", 6, 4, 35.00, 8.0},
    {"NYSE", "HPQ", "Hewlett-Packard Co", 0, 1, 28.00, 14.0},
    {"NYSE", "C", "Citigroup Inc", 1, 0, 47.00, 15.0},
    {"AMEX", "SPY", "SPDR Trust Series 1", 1, 3, 120.00, 40.0},
    {"NASDAQ", "QQQ", "Nasdaq-100 Trust Series 1", 1, 3, 38.00, 90.0},
};

struct IndexDef {
    const char* ticker;
    const char* title;
    double level;
};

const IndexDef kIndices[] = {
    {"COMPX", "Nasdaq Composite Index", 2100.0},
    {"DOT.X", "Street.com Internet Index", 180.0},
    {"INDU", "Dow Jones Industrial Average", 10500.0},
    {"SPX", "S&P 500 Index", 1200.0},
    {"RUT", "Russell 2000 Index", 620.0},
};

// Random company names are built from two or three of these syllables plus one suffix.
const char* const kSyllables[] = {"al", "ber", "cor", "dan", "el", "for", "gen", "hal", "in",
                                  "jen", "kel", "lum", "mar", "nor", "or", "pac", "quin", "ros",
                                  "sun", "tel", "ul", "ver", "wes", "xen", "yor", "zan", "tri",
                                  "vax", "bel", "cal", "dyn", "ex", "lan", "mon", "nex", "pro"};
const char* const kSuffixes[] = {"Corp", "Inc", "Holdings Inc", "Group Inc", "Technologies Inc",
                                 "Industries Inc", "Systems Inc", "Co", "International Inc",
                                 "Resources Corp", "Partners LP", "Bancorp"};

// Indexed by month - 1 in option titles.
const char* const kMonthAbbrev[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Only the first character is upper-cased; the rest stays as given.
std::string Capitalised(std::string s)
{
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

} // namespace

// Steps run in a fixed order: sectors and industries, indices, known stocks, random stocks,
// weights, option roots. All random draws come from one generator, so changing the number or order
// of draws changes every stock made after that point.
Universe::Universe(std::uint64_t seed, int stockCount, int marketDay)
    : m_seed(seed), m_marketDay(marketDay)
{
    for (size_t s = 0; s < std::size(kSectors); ++s) {
        // Sector numbers start at 1. An industry's number is (sector index + 1) * 100 + position +
        // 1, so sector index 2, position 3 gives 304. Its sector field stays the zero-based index.
        m_sectors.push_back({static_cast<int>(s + 1), kSectors[s].name});
        for (int i = 0; i < 5; ++i)
            m_industries.push_back({static_cast<int>((s + 1) * 100 + i + 1),
                                    kSectors[s].industries[i], static_cast<int>(s)});
    }

    // Added first, so the indices hold ids 0 to 4.
    for (const IndexDef& def : kIndices) {
        Instrument inst;
        inst.kind = InstrumentKind::Index;
        inst.exchange = "INDEX";
        inst.ticker = def.ticker;
        inst.title = def.title;
        inst.refPrice = def.level;
        inst.dailyVol = 0.011;
        inst.weight = 20.0;
        AddInstrument(std::move(inst));
    }

    // Seeding the set with the known and index tickers keeps random tickers from reusing them.
    std::set<std::string> taken;
    for (const KnownStock& k : kKnown) taken.insert(k.ticker);
    for (const IndexDef& d : kIndices) taken.insert(d.ticker);

    SimRandom rng(HashKey(seed, 0x756E6976ull));
    int made = 0;
    for (const KnownStock& k : kKnown) {
        // When stockCount is smaller than the known list, only the first stockCount known stocks
        // are made and the random loop below never runs.
        if (made >= stockCount) break;
        Instrument inst;
        inst.exchange = k.exchange;
        inst.ticker = k.ticker;
        inst.title = k.title;
        inst.industry = k.sector * 5 + k.industry;
        inst.refPrice = k.price;
        inst.dailyVol = 0.015 + 0.01 * rng.Uniform();
        inst.avgVolume = k.avgVolumeMillions * 1e6;
        AddInstrument(std::move(inst));
        ++made;
    }
    while (made < stockCount) {
        const double u = rng.Uniform();
        Instrument inst;
        // With a uniform draw in [0,1): 42% NYSE, 50% NASDAQ, 8% AMEX. NASDAQ tickers have four
        // letters, AMEX three, and NYSE one plus a draw from Below(3).
        inst.exchange = u < 0.42 ? "NYSE" : (u < 0.92 ? "NASDAQ" : "AMEX");
        const int len = inst.exchange == "NASDAQ" ? 4 : (inst.exchange == "NYSE" ? 1 + rng.Below(3) : 3);
        std::string ticker;
        // Up to 50 tries. After 20 collisions each try adds one letter, which widens the space of
        // unused tickers.
        for (int tries = 0; tries < 50; ++tries) {
            ticker.clear();
            for (int i = 0; i < len + (tries > 20 ? 1 : 0); ++i)
                ticker += static_cast<char>('A' + rng.Below(26));
            if (taken.insert(ticker).second) break;
            ticker.clear();
        }
        // made is not incremented here, so the loop starts a new stock, including a fresh exchange
        // draw.
        if (ticker.empty()) continue;
        inst.ticker = ticker;
        std::string name = Capitalised(kSyllables[rng.Below(std::size(kSyllables))]);
        name += kSyllables[rng.Below(std::size(kSyllables))];
        if (rng.Uniform() < 0.4) name += kSyllables[rng.Below(std::size(kSyllables))];
        inst.title = name + " " + kSuffixes[rng.Below(std::size(kSuffixes))];
        inst.industry = rng.Below(static_cast<int>(m_industries.size()));
        // Log-normal price levels: most between 5 and 80, a few above 200.
        inst.refPrice = std::round(std::exp(2.8 + 0.9 * rng.Normal()) * 100.0) / 100.0;
        inst.refPrice = std::clamp(inst.refPrice, 1.0, 900.0);
        inst.dailyVol = 0.012 + 0.03 * rng.Uniform();
        // The median is exp(12.5), about 268,000 shares a day.
        inst.avgVolume = std::round(std::exp(12.5 + 1.3 * rng.Normal()));
        AddInstrument(std::move(inst));
        ++made;
    }

    // Activity: the event stream favours heavily traded names; roots for the most active
    // stocks (options on about one stock in ten, at least on every known one).
    std::vector<int> byVolume;
    for (const Instrument& inst : m_instruments)
        if (inst.kind == InstrumentKind::Stock) byVolume.push_back(inst.id);
    // stable_sort keeps ties in id order, so the ranking depends only on the volumes drawn.
    std::stable_sort(byVolume.begin(), byVolume.end(), [&](int a, int b) {
        return m_instruments[a].avgVolume > m_instruments[b].avgVolume;
    });
    // At least the known list's 29 entries. With 6000 stocks, a tenth (600) is larger and wins.
    const size_t optionable = std::max<size_t>(std::size(kKnown), byVolume.size() / 10);
    for (Instrument& inst : m_instruments)
        if (inst.kind == InstrumentKind::Stock)
            inst.weight = 0.2 + std::sqrt(inst.avgVolume / 1e5);
    for (size_t i = 0; i < byVolume.size(); ++i) {
        Instrument& inst = m_instruments[static_cast<size_t>(byVolume[i])];
        // Ids below the index count plus the known count are the known stocks, which get a root
        // whatever their volume rank.
        const bool known = inst.id < static_cast<int>(std::size(kIndices) + std::size(kKnown));
        if (i < optionable || known) {
            // Roots are handed out in volume order, so busier stocks claim short roots first;
            // m_byRoot fills as the loop goes, and MakeRoot checks it.
            inst.optionRoot = MakeRoot(inst.ticker);
            m_byRoot[inst.optionRoot] = inst.id;
        }
    }
}

// The id is the vector position. The symbol map is keyed upper case. emplace never overwrites, so
// the first stock or index with a given ticker keeps it. Options stay out of the ticker map.
int Universe::AddInstrument(Instrument inst)
{
    inst.id = static_cast<int>(m_instruments.size());
    inst.symbol = inst.exchange + ":" + inst.ticker;
    m_bySymbol[ToUpper(inst.symbol)] = inst.id;
    if (inst.kind != InstrumentKind::Option) m_byTicker.emplace(ToUpper(inst.ticker), inst.id);
    m_instruments.push_back(std::move(inst));
    return m_instruments.back().id;
}

// A ticker of up to three letters is its own root if that root is free. Otherwise the root is the
// first two letters plus one more, tried Q through Z and then A through P, skipping any root or
// ticker already in use. For example, MSFT becomes MSQ if that is free.
std::string Universe::MakeRoot(const std::string& ticker)
{
    if (ticker.size() <= 3 && !m_byRoot.count(ticker)) return ticker;
    const std::string head = ticker.substr(0, 2);
    for (char c = 'Q'; ; c = c == 'Z' ? 'A' : static_cast<char>(c + 1)) {
        std::string root = head + c;
        if (!m_byRoot.count(root) && !m_byTicker.count(root)) return root;
        if (c == 'P') break;
    }
    // If all 26 are taken, two letters are counted from i: i = 0 gives AA, i = 27 gives BB.
    for (int i = 0;; ++i) {  // fall back to a numbered four-letter root
        std::string root = head + static_cast<char>('A' + i / 26 % 26) + static_cast<char>('A' + i % 26);
        if (!m_byRoot.count(root)) return root;
    }
}

double TickOf(const Instrument& inst)
{
    // Two decimals gives 0.01.
    return std::pow(10.0, -inst.priceDecimals);
}

double RoundToTick(int priceDecimals, double price)
{
    // Divided by the exact power of ten, so 1.0831 stays 1.0831 and not its neighbour.
    const double perUnit = std::pow(10.0, std::clamp(priceDecimals, 0, kMaxPriceDecimals));
    // At least one grid step: with two decimals, 0.004 rounds to 0 steps, is raised to 1, and
    // returns 0.01.
    return std::max(1.0, std::round(price * perUnit)) / perUnit;
}

double RoundToTick(const Instrument& inst, double price)
{
    return RoundToTick(inst.priceDecimals, price);
}

std::uint8_t PriceTypeOf(const Instrument& inst)
{
    return static_cast<std::uint8_t>(10 + std::clamp(inst.priceDecimals, 0, kMaxPriceDecimals));
}

// A ticker already present (case-insensitive, indices included) returns its id unchanged: its
// price and decimals are not updated. A new stock gets at least two decimals, and 10.0 when
// lastClose is not positive.
int Universe::AddCsvStock(const std::string& ticker, double lastClose, int priceDecimals)
{
    const std::string upper = ToUpper(ticker);
    auto it = m_byTicker.find(upper);
    if (it != m_byTicker.end()) return it->second;
    Instrument inst;
    inst.priceDecimals = std::clamp(priceDecimals, 2, kMaxPriceDecimals);
    inst.exchange = "NYSE";
    inst.ticker = upper;
    inst.title = upper + " (user data)";
    inst.industry = 0;
    inst.refPrice = lastClose > 0 ? lastClose : 10.0;
    inst.avgVolume = 1e6;
    inst.weight = 1.0;
    return AddInstrument(std::move(inst));
}

// Case-insensitive. For example, C is a March call and O a March put. On false, the outputs are
// left untouched.
bool Universe::DecodeMonthLetter(char c, int* month, bool* isCall)
{
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'L') { *month = c - 'A' + 1; *isCall = true; return true; }
    if (c >= 'M' && c <= 'X') { *month = c - 'M' + 1; *isCall = false; return true; }
    return false;
}

// A gives 5, T gives 100, U gives 7.5, Z gives 32.5.
bool Universe::DecodeStrikeLetter(char c, double* base)
{
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'T') { *base = 5.0 * (c - 'A' + 1); return true; }
    if (c >= 'U' && c <= 'Z') { *base = 7.5 + 5.0 * (c - 'U'); return true; }
    return false;
}

// No range check; month must be 1 to 12 or the letter falls outside the scheme.
char Universe::MonthLetter(int month, bool isCall)
{
    return static_cast<char>((isCall ? 'A' : 'M') + month - 1);
}

// Strikes are reduced modulo 100, and multiples of 5 map to A through T, with a remainder of 0
// (100, 200, ...) mapping to T. For example, 115 leaves 15, which is 3 units, giving C. Strikes
// below 35 ending in 7.5 or 2.5 map to U onward (12.5 gives V). Anything else, such as 37.5, gets
// 0.
char Universe::StrikeLetter(double strike)
{
    const double r = std::fmod(strike, 100.0);
    const double units = r / 5.0;
    if (std::fabs(units - std::round(units)) < 1e-9) {
        const int n = static_cast<int>(std::round(units));
        return static_cast<char>('A' + (n == 0 ? 20 : n) - 1);
    }
    if (strike < 35.0 && std::fabs(std::fmod(strike - 7.5, 5.0)) < 1e-9)
        return static_cast<char>('U' + static_cast<int>((strike - 7.5) / 5.0));
    return 0;
}

// Tries this year's and then next year's month: the first day with WeekDay 5 on or after the 1st,
// plus two weeks, at session close. The first that is not before the market day wins. For example,
// a market day in July asking for month 3 gets next year's date.
FeedTime Universe::ExpirationFor(int month) const
{
    int y, m, d;
    CivilFromDayNumber(m_marketDay, &y, &m, &d);
    for (int k = 0; k < 2; ++k) {
        const int year = y + k;
        const int first = DayNumber(year, month, 1);
        const int firstFriday = first + (5 - WeekDay(first) + 7) % 7;
        const int third = firstFriday + 14;
        if (third >= m_marketDay) return AtSecondOfDay(third, kSessionCloseSecond);
    }
    return 0;
}

// An option already in the symbol map is returned whatever its letter. A new one needs a valid
// strike letter or the call returns -1.
int Universe::OptionFor(int stockId, int month, bool isCall, char strikeLetter)
{
    const Instrument& stock = m_instruments[static_cast<size_t>(stockId)];
    const std::string ticker = stock.optionRoot + MonthLetter(month, isCall) +
                               static_cast<char>(std::toupper(static_cast<unsigned char>(strikeLetter)));
    const std::string symbol = "OPRA:" + ticker;
    auto it = m_bySymbol.find(symbol);
    if (it != m_bySymbol.end()) return it->second;
    double base = 0.0;
    if (!DecodeStrikeLetter(strikeLetter, &base)) return -1;
    // The strike is the letter's value plus the multiple of 100 nearest the stock's level.
    double strike = base;
    // Only the A through T strikes (multiples of 5) move by hundreds. For example, a stock at 230
    // with letter C (base 15) gives round(215 / 100) = 2, so the strike is 215. U through Z
    // strikes stay at their base.
    if (base == std::floor(base / 5.0) * 5.0) {
        const double k = std::max(0.0, std::round((stock.refPrice - base) / 100.0));
        strike = base + 100.0 * k;
    }
    Instrument opt;
    opt.kind = InstrumentKind::Option;
    opt.exchange = "OPRA";
    opt.ticker = ticker;
    opt.underlying = stockId;
    opt.isCall = isCall;
    opt.strike = strike;
    opt.expiration = ExpirationFor(month);
    int ey, em, ed;
    CivilFromDayNumber(DayOf(opt.expiration), &ey, &em, &ed);
    char title[128];
    // The title reads: underlying ticker, month abbreviation, two-digit expiration year, strike,
    // then CALL or PUT.
    std::snprintf(title, sizeof title, "%s %s%02d %.2f %s", stock.ticker.c_str(),
                  kMonthAbbrev[month - 1], ey % 100, strike, isCall ? "CALL" : "PUT");
    opt.title = title;
    // For example, a stock at 100 with strike 115 gives 15 * 0.1 + 1 = 2.5.
    opt.refPrice = std::max(0.05, std::fabs(stock.refPrice - strike) * 0.1 + 1.0);
    opt.dailyVol = stock.dailyVol * 3.0;
    opt.avgVolume = stock.avgVolume / 2000.0;
    opt.weight = 0.05;
    return AddInstrument(std::move(opt));
}

// Only spaces are trimmed. An exact qualified symbol is tried first, so an option already created
// resolves without decoding its letters.
int Universe::Find(const std::string& typedText)
{
    std::string s = ToUpper(typedText);
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.empty()) return -1;
    auto it = m_bySymbol.find(s);
    if (it != m_bySymbol.end()) return it->second;
    const auto colon = s.find(':');
    if (colon == std::string::npos) {
        auto t = m_byTicker.find(s);
        return t == m_byTicker.end() ? -1 : t->second;
    }
    const std::string prefix = s.substr(0, colon), rest = s.substr(colon + 1);
    // In OPRA:IBMCT, the root is everything but the last two characters (IBM), C is the March-call
    // month letter and T the strike letter.
    if (prefix == "OPRA") {
        if (rest.size() < 3) return -1;
        auto root = m_byRoot.find(rest.substr(0, rest.size() - 2));
        int month;
        bool isCall;
        if (root == m_byRoot.end() || !DecodeMonthLetter(rest[rest.size() - 2], &month, &isCall))
            return -1;
        return OptionFor(root->second, month, isCall, rest.back());
    }
    // Any other prefix (another exchange, "ISLD") names the stock by its ticker.
    auto t = m_byTicker.find(rest);
    if (t == m_byTicker.end()) return -1;
    if (prefix == "INDEX" && m_instruments[t->second].kind != InstrumentKind::Index) return -1;
    return t->second;
}

std::vector<int> Universe::OptionChain(int stockId, const OptionChainFilter& filter)
{
    std::vector<int> ids;
    if (stockId < 0 || stockId >= Count()) return ids;
    // A copy, not a reference: OptionFor appends to m_instruments, which can reallocate and leave
    // a reference dangling.
    const Instrument stock = m_instruments[static_cast<size_t>(stockId)];
    if (stock.kind != InstrumentKind::Stock || stock.optionRoot.empty()) return ids;

    // Strikes near the stock's level, each with its own letter within one month and type.
    std::vector<double> strikes;
    const double p = stock.refPrice;
    // Below 30, strikes run in 2.5 steps within 12.5 of the price: at 20, that gives 7.5 to 32.5.
    // Otherwise strikes are centred on the nearest step, eight each side in steps of 5 (below 200)
    // or four each side in steps of 10: a price of 62 gives 20 to 100.
    if (p < 30.0) {
        for (double s = 5.0; s <= 35.0; s += 2.5)
            if (std::fabs(s - p) <= 12.5) strikes.push_back(s);
    } else {
        const double step = p < 200.0 ? 5.0 : 10.0;
        const int each = p < 200.0 ? 8 : 4;
        const double atm = std::round(p / step) * step;
        for (int k = -each; k <= each; ++k)
            if (atm + k * step > 0) strikes.push_back(atm + k * step);
    }

    int y, m, d;
    CivilFromDayNumber(m_marketDay, &y, &m, &d);
    for (int k = 0; k < 4; ++k) {
        int month = (m - 1 + k) % 12 + 1;
        // If this month's date has passed, ExpirationFor gives next year's, whose day lies far
        // beyond the market day plus 31, so the month is skipped.
        if (k == 0 && ExpirationFor(month) / kUnitsPerDay > static_cast<FeedTime>(m_marketDay + 31))
            continue;  // this month's expiration has passed
        if (filter.month && filter.month != month) continue;
        for (int type = 1; type <= 2; ++type) {
            if (filter.type && filter.type != type) continue;
            for (double s : strikes) {
                if (filter.strikeMin > 0 && s < filter.strikeMin) continue;
                if (filter.strikeMax > 0 && s > filter.strikeMax) continue;
                // Strikes with no letter, such as 37.5, are skipped.
                const char letter = StrikeLetter(s);
                if (!letter) continue;
                const int id = OptionFor(stockId, month, type == 1, letter);
                // A letter stands for every strike sharing its remainder modulo 100, and OptionFor
                // picks the one nearest the stock's level (or returns an option created earlier),
                // so only options whose strike equals s are kept.
                if (id >= 0 && std::fabs(m_instruments[static_cast<size_t>(id)].strike - s) < 1e-9)
                    ids.push_back(id);
            }
        }
    }
    return ids;
}

} // namespace tq::sim
