/*
 * Builds a simulated market day and serves it as snapshots, a merged event stream, Level II books,
 * bar series, ticks, top lists and symbol lists. Each instrument's quote is built lazily by
 * Materialise from the history generator and seeded hashes, so rebuilding it on the same day gives
 * the same numbers. Each built instrument has a precomputed stream of minute events, and its next
 * event sits in a min-heap keyed by stream key. NextEvent pops due events and applies them through
 * ApplyLiveTrade or ApplyLiveQuote, which write quote fields and list the changed ones. SetNow or
 * SetNowKey moves the clock first; m_delivered, the last key handed out, decides which events
 * count as the past, and RollDay resets everything when the clock reaches a later day.
 */
#include "sim/market/sim_market.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace tq::sim {

namespace {

// The average daily volume of a file's most recent rows that carry one (0 when none does).
double CsvAverageVolume(const std::vector<Bar>& bars)
{
    // Walks from the newest row backwards and skips rows with no positive volume, so the 65
    // averaged rows are the newest ones that have a volume, even if they are not consecutive.
    constexpr int kRecentDays = 65;
    double sum = 0;
    int counted = 0;
    for (auto it = bars.rbegin(); it != bars.rend() && counted < kRecentDays; ++it) {
        if (it->volume <= 0) continue;
        sum += it->volume;
        ++counted;
    }
    return counted > 0 ? sum / counted : 0.0;
}

// The standard deviation of a file's recent daily log returns, the scale its live day moves on (a
// forex pair a fraction of a percent, not a stock's two); 0 when the file has too few rows. Kept
// between a hundredth of a percent and ten percent.
double CsvDailyVolatility(const std::vector<Bar>& bars)
{
    // 65 returns need 66 closes, so the scan starts 66 rows from the end.
    constexpr size_t kRecentDays = 65;
    std::vector<double> returns;
    // With 100 rows the start is 100 - 66 = 34, giving the pairs (34,35) through (98,99), which is
    // 65 returns. Files of 66 rows or fewer start at row 0, and pairs with a non-positive close
    // are skipped.
    for (size_t i = bars.size() > kRecentDays + 1 ? bars.size() - kRecentDays - 1 : 0; i + 1 < bars.size(); ++i)
        if (bars[i].close > 0 && bars[i + 1].close > 0)
            returns.push_back(std::log(bars[i + 1].close / bars[i].close));
    // The sample deviation below divides by count - 1, so at least two returns are needed.
    if (returns.size() < 2)
        return 0.0;
    double mean = 0;
    for (double r : returns) mean += r;
    mean /= static_cast<double>(returns.size());
    double sum = 0;
    for (double r : returns) sum += (r - mean) * (r - mean);
    // Example: a deviation of 0.00005 is raised to 0.0001 and one of 0.25 is cut to 0.1. Values in
    // between pass through unchanged.
    return std::clamp(std::sqrt(sum / static_cast<double>(returns.size() - 1)), 1e-4, 0.1);
}

// Snapshot field indices (the same numbers as the client library's field table).
enum F : int {
    // Numbers 5, 52, 62 and 63 have no name in this table, so no code here reads or writes them.
    DailyOpen = 0, DailyHigh = 1, DailyLow = 2, Last = 3, Yest = 4,
    Bid = 6, Ask = 7, BestBid = 8, BestAsk = 9, DailyVolume = 10, DailyOpenInterest = 11,
    TradeSize = 12, BidSize = 13, AskSize = 14, BestBidSize = 15, BestAskSize = 16,
    TradeExg = 17, BidExg = 18, AskExg = 19, BestBidExg = 20, BestAskExg = 21,
    Trade2 = 22, Trade3 = 23, Trade4 = 24, Trade5 = 25, TickVol = 26, TradeTime = 27,
    YearHi = 28, YearLo = 29, Avg200DayPrice = 30, Avg65DayVol = 31, Title = 32, Symbol = 33,
    Tick = 34, Net = 35, NetPct = 36, TradeInRangePct = 37, BlockVolume = 38, BlockTrades = 39,
    VolAtAsk = 40, TickVolAtAsk = 41, VolAtBid = 42, TickVolAtBid = 43, TickMagnitude = 44,
    TradeInYearlyRange = 45, ValueAtAsk = 46, ValueAtBid = 47, QTRIN = 48, DayValue = 49,
    MoneyFlow = 50, VWAP = 51, UpTickVol = 53, UpTicks = 54, UpTickValue = 55, DnTickVol = 56,
    DnTicks = 57, DnTickValue = 58, Settle = 59, QuoteSize = 60, BidAskSpread = 61,
    FinancialsDate = 64, Beta = 65, SharesOutstanding = 66, Float = 67, Dividend = 68,
    InsiderOwnedPct = 69, InstitutionalOwnedPct = 70, ShortInt = 71, ShortIntPrev = 72,
    ShortIntRatio = 73, CashFlowPerSh = 74, SalesPerSh = 75, ReturnOnEquity = 76,
    ReturnOnAssets = 77, GrossMargin = 78, OperatingMargin = 79, PretaxMargin = 80,
    IndustryCode = 81, IndustryName = 82, SectorName = 83, InventoryTurnover = 84,
    AssetTurnover = 85, ReceivablesTurnover = 86, RevenuePerEmployee = 87, EarningsPerSh = 88,
    RevenueGrowthRate = 89, EPSGrowthRate = 90, DebtEquityRatioQtr = 91,
    LTDebtEquityRatioQtr = 92, CurrentRatioQtr = 93, QuickRatioQtr = 94, InsiderPurchased = 95,
    InsiderSold = 96, BookValuePerSh = 97, MarketCapitalization = 98, PERatio = 99,
    DividendYield = 100
};

// Indexed by the exchange code stored in the *Exg fields. Code 9 is the one ApplyLiveTrade gives
// index trades, and random venues are drawn from code 3 upwards.
const char* const kExchanges[] = {"NYSE", "NASDAQ", "AMEX", "ARCA", "ISLD", "BOST", "CHIC", "PHIL", "CBOE", "INDEX"};
// Market-maker ids for book rows, chosen by BookOf from the instrument id, row and side.
const char* const kMakers[] = {"ARCA", "INCA", "BRUT", "REDI", "GSCO", "MLCO", "MSCO", "NITE",
                               "SBSH", "LEHM", "PRUS", "FBCO", "HRZG", "SCHB", "CANT"};
// PushTick keeps at most this many ticks per quote.
constexpr size_t kMaxRecentTicks = 300;
// Rows per book side. BookOf places them in pairs, r / 2 levels from the inside.
constexpr int kBookRows = 12;

} // namespace

// Example: an average volume of 3,000,000 gives 3,000,000 / 2000 / 100 = 15, rounded to 15 lots,
// so 1500 shares. 50,000 gives 0.25, which rounds to 0 and is then raised to the 100-share floor.
double AverageTradeSize(const Instrument& inst)
{
    // About two thousand trades make a day's volume, in round lots: a liquid stock prints a
    // few thousand shares at a time, a thin one a lot or two.
    return std::clamp(std::round(inst.avgVolume / 2000.0 / 100.0) * 100.0, 100.0, 10000.0);
}

// The order matters: the universe and history come first, then the clock, then the CSV stocks. The
// quote table and weights are built last, so they cover every instrument registered before them.
SimMarket::SimMarket(const MarketConfig& config)
    : m_config(config), m_rng(HashKey(config.seed, 0x6C697665ull))
{
    // Universe and history are built from the same seed and day, so a restart with the same config
    // rebuilds the same market.
    m_universe = std::make_unique<Universe>(config.seed, config.stockCount, config.marketDay);
    m_history = std::make_unique<HistoryGenerator>(config.seed, config.marketDay);
    m_now = AtSecondOfDay(config.marketDay, config.startSecond);
    // What lies at or before the start is the past: the stream is delivered from there on.
    m_clockKey = m_delivered = KeyOf(m_now);
    // Runs before m_quotes is sized and the weights are built, so the stocks it registers get
    // quotes and a place in the weighted range.
    LoadCsvFolder();
    m_quotes.resize(static_cast<size_t>(m_universe->Count()));
    BuildWeights();
}

SimMarket::~SimMarket() = default;

// Registers one stock per readable CSV file, named after the file stem. Because the error_code
// overloads are used, a missing or unreadable folder yields no entries instead of throwing, and
// files that fail to parse are skipped.
void SimMarket::LoadCsvFolder()
{
    if (m_config.dataFolder.empty()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_config.dataFolder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::filesystem::path p = entry.path();
        // The extension is compared in upper case, so ".csv" and ".CSV" are both accepted.
        if (ToUpper(p.extension().string()) != ".CSV") continue;
        std::vector<Bar> bars;
        int decimals = 2;
        if (!ReadCsvDailyBars(p.string(), &bars, nullptr, &decimals)) continue;
        const int id = m_universe->AddCsvStock(p.stem().string(), bars.back().close, decimals);
        // The file's prices on the grid the instrument's prices lie on: a known ticker keeps its
        // own (a stock in cents stays in cents), a new one takes the file's decimals as far as
        // the feed's 32-bit price holds them. A finer price would be shown rounded and compared
        // unrounded.
        const Instrument& inst = m_universe->At(id);
        // Each stored price of every bar is moved onto the instrument's tick grid before the
        // statistics and history use them.
        for (Bar& b : bars)
            for (double* price : {&b.open, &b.high, &b.low, &b.close})
                *price = RoundToTick(inst, *price);
        // Live trading keeps the file's own scale of volume (a file without volumes has none).
        if (const double volume = CsvAverageVolume(bars); volume > 0)
            m_universe->SetAverageVolume(id, volume);
        // ... and moves on the file's own scale of price.
        if (const double volatility = CsvDailyVolatility(bars); volatility > 0)
            m_universe->SetDailyVolatility(id, volatility);
        // Moved in last, after rounding and after the volume and volatility were taken from the
        // same rows.
        m_history->SetCsvHistory(id, std::move(bars));
    }
}

// Builds running sums of the weights of the leading stocks and indices, stopping at the first
// option. Weights 2, 1, 3 give 2, 3, 6. m_weightedCount is the number of such instruments, and
// MaterialiseSome and NextEvent read only that prefix.
void SimMarket::BuildWeights()
{
    m_cumWeights.clear();
    double sum = 0.0;
    for (const Instrument& inst : m_universe->Instruments()) {
        if (inst.kind == InstrumentKind::Option) break;   // options come after stocks and indices
        sum += inst.weight;
        m_cumWeights.push_back(sum);
    }
    m_weightedCount = static_cast<int>(m_cumWeights.size());
}

// True for fields that QuoteText serves as text rather than as a number in q.v.
bool SimMarket::IsTextField(int f)
{
    switch (f) {
    case TradeExg: case BidExg: case AskExg: case BestBidExg: case BestAskExg: case Title:
    case Symbol: case QuoteSize: case FinancialsDate: case IndustryCode: case IndustryName:
    case SectorName:
        return true;
    default:
        return false;
    }
}

// The fields that hold prices; it includes the price differences Net, TickMagnitude and
// BidAskSpread.
bool SimMarket::IsPriceField(int f)
{
    switch (f) {
    case DailyOpen: case DailyHigh: case DailyLow: case Last: case Yest: case Bid: case Ask:
    case BestBid: case BestAsk: case Trade2: case Trade3: case Trade4: case Trade5: case YearHi:
    case YearLo: case Avg200DayPrice: case Net: case TickMagnitude: case VWAP: case Settle:
    case BidAskSpread:
        return true;
    default:
        return false;
    }
}

// Codes outside the table give an empty string; code 12, for example, maps to "".
const char* SimMarket::ExchangeName(int code)
{
    return code >= 0 && code < static_cast<int>(std::size(kExchanges)) ? kExchanges[code] : "";
}

// Non-options return the history's minute bars directly. An option's path is derived from its
// underlying's minutes, starting from the option's value at the underlying's open. When asked, the
// underlying path is handed back so callers need not draw it again; for non-options *underlying is
// left untouched.
std::vector<Bar> SimMarket::TodayPath(const Instrument& inst, int minutes, std::vector<Bar>* underlying) const
{
    if (inst.kind != InstrumentKind::Option) return m_history->TodayMinutes(inst, minutes);
    const Instrument& und = m_universe->At(inst.underlying);
    std::vector<Bar> undPath = m_history->TodayMinutes(und, minutes);
    std::vector<Bar> path = OptionMinutes(m_config.seed, m_config.marketDay, inst, und, undPath,
                                          OptionValue(inst, und, m_history->TodayOpen(und), OpenTime()));
    if (underlying) *underlying = std::move(undPath);
    return path;
}

// The session open on the current market day, taken from the calendar's open second.
FeedTime SimMarket::OpenTime() const
{
    return AtSecondOfDay(m_config.marketDay, Calendar().OpenSecond());
}

// Fills a quote the first time it is used on the current day. It sets the previous close, settle,
// yearly range, averages, zeroed counters, the part of the session already traded, a first inside
// quote, the queued stream and a stock's fundamentals. Every drawn number comes from hashes of the
// seed and id, so the same day rebuilds the same quote.
void SimMarket::Materialise(int id)
{
    // The universe may have grown past the table, so the table is extended before id indexes it.
    if (m_quotes.size() < static_cast<size_t>(m_universe->Count()))
        m_quotes.resize(static_cast<size_t>(m_universe->Count()));
    Quote& q = m_quotes[static_cast<size_t>(id)];
    if (q.materialised) return;
    // The flag is set before any work. SyncToPath and QueueStream lead back here through
    // ApplyStreamEvent and BeginEvent, and the flag makes that nested call return at once.
    q.materialised = true;
    const Instrument inst = m_universe->At(id);
    auto& v = q.v;
    auto put = [&](int f, double x) { v[static_cast<size_t>(f)] = x; q.has[static_cast<size_t>(f)] = true; };
    // unit(n) is the ToUnit value for slot n of this instrument's hash. The slots 1 to 34 are each
    // used once, so each drawn field keeps its own reproducible value.
    const std::uint64_t k = HashKey(m_config.seed, static_cast<std::uint64_t>(id) + 1, 0x66756E64ull);
    auto unit = [&](int n) { return ToUnit(Mix64(k + static_cast<std::uint64_t>(n))); };

    double yest, open;
    std::vector<Bar> daily;
    if (inst.kind == InstrumentKind::Option) {
        // Valued at the session's open, so that a restart finds the same day.
        const Instrument& und = m_universe->At(inst.underlying);
        // Options are valued from the underlying's previous close and today's open, both at the
        // session open.
        yest = OptionValue(inst, und, m_history->PreviousClose(und), OpenTime());
        open = OptionValue(inst, und, m_history->TodayOpen(und), OpenTime());
    } else {
        // Only non-options get daily bars; an option's yearly range comes from yest and open
        // alone, and it gets no averages.
        daily = m_history->DailyBars(inst, 260);
        yest = m_history->PreviousClose(inst);
        open = m_history->TodayOpen(inst);
    }
    put(Yest, yest);
    put(Settle, yest);
    // The range starts from yest and open so it covers today's open even without history. With 260
    // bars, sum200 adds bars 60 to 259 (i + 200 >= 260) and vol65 adds bars 195 to 259.
    double yearHi = std::max(yest, open), yearLo = std::min(yest, open), sum200 = 0, vol65 = 0;
    for (size_t i = 0; i < daily.size(); ++i) {
        yearHi = std::max(yearHi, daily[i].high);
        yearLo = std::min(yearLo, daily[i].low);
        if (i + 200 >= daily.size()) sum200 += daily[i].close;
        if (i + 65 >= daily.size()) vol65 += daily[i].volume;
    }
    put(YearHi, yearHi);
    put(YearLo, yearLo);
    if (!daily.empty()) {
        // Divides by the bars actually summed, so with 120 bars the average is over 120, not 200.
        put(Avg200DayPrice, sum200 / std::min<size_t>(200, daily.size()));
        if (inst.kind == InstrumentKind::Stock) put(Avg65DayVol, std::round(vol65 / std::min<size_t>(65, daily.size())));
    }
    // Starts the mid at the open; SyncToPath moves it to the last synced close.
    q.mid = open;
    put(DailyVolume, 0);
    // The counters start at zero so that ApplyLiveTrade's increments count from this point.
    for (int f : {TickVol, BlockVolume, BlockTrades, VolAtAsk, TickVolAtAsk, VolAtBid, TickVolAtBid,
                  ValueAtAsk, ValueAtBid, DayValue, MoneyFlow, UpTickVol, UpTicks, UpTickValue,
                  DnTickVol, DnTicks, DnTickValue})
        put(f, 0);
    // Open interest exists only for options, and draws from slot 1.
    if (inst.kind == InstrumentKind::Option) put(DailyOpenInterest, std::round(500 + 20000 * unit(1)));

    // The part of the session already traded, from the market's own path.
    q.moved = m_now;
    // Brings the day fields up to the minutes whose events are already delivered, so a quote built
    // late reflects the session so far.
    SyncToPath(id, q, CompletedMinutes());
    // TickVol starts as the number of minutes synced, and ApplyLiveTrade adds one per trade from
    // here.
    put(TickVol, static_cast<double>(q.syncedMinutes));

    // A first inside quote.
    if (inst.kind != InstrumentKind::Index) {
        // The spread is at least one tick, otherwise 0.06% of the mid on the grid. At a mid of 50
        // that is 0.03, so the ask sits three cents above the bid.
        const double spread = std::max(TickOf(inst), RoundToTick(inst, q.mid * 0.0006));
        put(Bid, RoundToTick(inst, q.mid - spread / 2));
        put(Ask, RoundToTick(inst, v[Bid] + spread));
        put(BestBid, v[Bid]);
        put(BestAsk, v[Ask]);
        // Bid and ask sizes are whole hundreds drawn from slots 2 and 3.
        const double bs = 100.0 * (1 + std::floor(20 * unit(2))), as = 100.0 * (1 + std::floor(20 * unit(3)));
        put(BidSize, bs); put(AskSize, as); put(BestBidSize, bs); put(BestAskSize, as);
        const double home = HomeExchange(inst);
        put(BidExg, home); put(AskExg, home); put(BestBidExg, home); put(BestAskExg, home);
        put(BidAskSpread, v[Ask] - v[Bid]);
        // QuoteSize stores no value; QuoteText builds it from BidSize and AskSize.
        q.has[QuoteSize] = true;
    }
    // ... then the stream's events of the minute in progress that were delivered, and the rest
    // of the stream queued.
    QueueStream(id, q, OpenKey() + 60000ull * static_cast<StreamKey>(q.syncedMinutes) - 1);

    if (inst.kind == InstrumentKind::Stock) {
        // Fundamentals scale with the previous close; shares outstanding never drop below one
        // million.
        const double price = yest;
        const double shares = std::round(std::max(1e6, inst.avgVolume * (80 + 300 * unit(4))));
        const double eps = price / (8 + 30 * unit(5)) * (unit(6) < 0.15 ? -0.5 : 1.0);
        // Values of the form round(x * 100) / 100 are kept to two decimals, and round(x) / 10 to
        // one.
        put(Beta, std::round((0.4 + 1.4 * unit(7)) * 100) / 100);
        put(SharesOutstanding, shares);
        put(Float, std::round(shares * (0.6 + 0.35 * unit(8))));
        put(Dividend, unit(9) < 0.5 ? std::round(price * 0.03 * unit(10) * 100) / 100 : 0.0);
        put(DividendYield, price > 0 ? std::round(10000 * v[Dividend] / price) / 100 : 0.0);
        put(InsiderOwnedPct, std::round(300 * unit(11)) / 10);
        put(InstitutionalOwnedPct, std::round(900 * unit(12)) / 10);
        put(ShortInt, std::round(shares * 0.05 * unit(13)));
        put(ShortIntPrev, std::round(shares * 0.05 * unit(14)));
        put(ShortIntRatio, inst.avgVolume > 0 ? std::round(100 * v[ShortInt] / inst.avgVolume) / 100 : 0.0);
        put(EarningsPerSh, std::round(eps * 100) / 100);
        put(PERatio, eps > 0 ? std::round(100 * price / eps) / 100 : 0.0);
        put(CashFlowPerSh, std::round(eps * (1.2 + unit(15)) * 100) / 100);
        put(SalesPerSh, std::round(price * (0.3 + 2 * unit(16)) * 100) / 100);
        put(ReturnOnEquity, std::round(400 * unit(17) - 50) / 10);
        put(ReturnOnAssets, std::round(200 * unit(18) - 30) / 10);
        put(GrossMargin, std::round(700 * unit(19)) / 10);
        put(OperatingMargin, std::round(350 * unit(20)) / 10);
        put(PretaxMargin, std::round(300 * unit(21)) / 10);
        put(InventoryTurnover, std::round(150 * unit(22)) / 10);
        put(AssetTurnover, std::round(20 * unit(23)) / 10);
        put(ReceivablesTurnover, std::round(120 * unit(24)) / 10);
        put(RevenuePerEmployee, std::round(100000 + 900000 * unit(25)));
        put(RevenueGrowthRate, std::round(600 * unit(26) - 150) / 10);
        put(EPSGrowthRate, std::round(800 * unit(27) - 250) / 10);
        put(DebtEquityRatioQtr, std::round(200 * unit(28)) / 100);
        put(LTDebtEquityRatioQtr, std::round(150 * unit(29)) / 100);
        put(CurrentRatioQtr, std::round(50 + 300 * unit(30)) / 100);
        put(QuickRatioQtr, std::round(30 + 250 * unit(31)) / 100);
        put(InsiderPurchased, std::round(100000 * unit(32)));
        put(InsiderSold, std::round(300000 * unit(33)));
        put(BookValuePerSh, std::round(price * (0.1 + 0.8 * unit(34)) * 100) / 100);
        put(MarketCapitalization, std::round(shares * price));
        // These text fields are only flagged as present; QuoteText derives their text on each
        // read.
        q.has[FinancialsDate] = q.has[IndustryCode] = q.has[IndustryName] = q.has[SectorName] = true;
    }
    // Every instrument, index and option included, has a title and symbol.
    q.has[Title] = q.has[Symbol] = true;
}

// Builds up to n weighted instruments that are not built yet, starting from a cursor. Ones already
// built are passed over without using up n. Returns true while some of the weighted range is still
// ahead of the cursor; RollDay sets the cursor back to 0.
bool SimMarket::MaterialiseSome(int n)
{
    while (n > 0 && m_materialiseCursor < m_weightedCount) {
        if (!m_quotes[static_cast<size_t>(m_materialiseCursor)].materialised) {
            Materialise(m_materialiseCursor);
            --n;
        }
        ++m_materialiseCursor;
    }
    return m_materialiseCursor < m_weightedCount;
}

// Any read through here builds the quote first, so callers always see a materialised quote.
const Quote& SimMarket::QuoteOf(int id)
{
    Materialise(id);
    return m_quotes[static_cast<size_t>(id)];
}

namespace {

// "%.0f" of a size: a whole number's digits without the floating-point formatter, which was most
// of what serving a snapshot cost; anything else as "%.0f" writes it.
std::string WholeNumberText(double v)
{
    // Non-negative whole values below the bound are written by to_chars from their integer.
    // Negative values (including -0), fractions, NaN (where v == floor(v) fails) and larger values
    // go through snprintf instead; 1500.0 gives "1500" either way.
    if (!std::signbit(v) && v < 9007199254740992.0 && v == std::floor(v)) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits,
                                       static_cast<unsigned long long>(v)).ptr;
        return std::string(digits, end);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

} // namespace

// Builds the quote, then returns the text of one field, or an empty string for fields with no
// text.
std::string SimMarket::QuoteText(int id, int field)
{
    const Quote& q = QuoteOf(id);
    const Instrument& inst = m_universe->At(id);
    char buf[64];
    switch (field) {
    case Title: return inst.title;
    case Symbol: return inst.symbol;
    case TradeExg: case BidExg: case AskExg: case BestBidExg: case BestAskExg:
        // Stored exchange codes are turned into names; a field with no value yet gives an empty
        // string.
        return q.has[static_cast<size_t>(field)] ? ExchangeName(static_cast<int>(q.v[static_cast<size_t>(field)])) : "";
    case QuoteSize:
        if (!q.has[BidSize]) return "";
        // Example: sizes 500 and 1200 give "500 x 1200".
        return WholeNumberText(q.v[BidSize]) + " x " + WholeNumberText(q.v[AskSize]);
    case FinancialsDate: {
        if (inst.kind != InstrumentKind::Stock) return "";
        int y, m, d;
        // The remainder is 0 to 59, so the date lands 30 to 89 days before the market day and
        // differs between stocks by id.
        CivilFromDayNumber(m_config.marketDay - 30 - static_cast<int>(Mix64(static_cast<std::uint64_t>(id)) % 60), &y, &m, &d);
        // The hand-built text assumes two-digit months and days and a four-digit year; anything
        // else goes through snprintf.
        if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1000 || y > 9999) {
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y);
            return buf;
        }
        // "mm/dd/yyyy" without the formatter: every snapshot of every stock carries it.
        const char text[] = {char('0' + m / 10), char('0' + m % 10), '/',
                             char('0' + d / 10), char('0' + d % 10), '/',
                             char('0' + y / 1000), char('0' + y / 100 % 10),
                             char('0' + y / 10 % 10), char('0' + y % 10)};
        return std::string(text, sizeof text);
    }
    case IndustryCode:
        // A negative industry index means the instrument has none, and the three industry fields
        // are then empty.
        return inst.industry >= 0 ? std::to_string(m_universe->Industries()[static_cast<size_t>(inst.industry)].number) : "";
    case IndustryName:
        return inst.industry >= 0 ? m_universe->Industries()[static_cast<size_t>(inst.industry)].name : "";
    case SectorName:
        return inst.industry >= 0 ? m_universe->Sectors()[static_cast<size_t>(m_universe->Industries()[static_cast<size_t>(inst.industry)].sector)].name : "";
    default:
        return "";
    }
}

StreamKey SimMarket::OpenKey() const
{
    return KeyOf(OpenTime());
}

// The number of whole session minutes whose last key has been delivered. Keys run 60000 per
// minute, and the +1 counts the delivered key itself. For example, delivered = open + 59999 gives
// 1 and open + 119999 gives 2, while any time from the next midnight on gives the full session.
int SimMarket::CompletedMinutes() const
{
    if (TimeOfKey(m_delivered) >= AtSecondOfDay(m_config.marketDay + 1, 0)) return Calendar().Minutes();
    const StreamKey open = OpenKey();
    if (m_delivered < open) return 0;
    return static_cast<int>(std::min<StreamKey>((m_delivered - open + 1) / 60000, static_cast<StreamKey>(Calendar().Minutes())));
}

// Rewrites the day fields of q from the first `minutes` bars of the market path. It also drops the
// quote's own minute bars that fall inside that span, since bar times are minute ends, so later
// merges do not count a minute twice. Yest must already be set, because Net and NetPct read it.
void SimMarket::SyncToPath(int id, Quote& q, int minutes)
{
    const Instrument& inst = m_universe->At(id);
    auto& v = q.v;
    auto put = [&](int f, double x) {
        v[static_cast<size_t>(f)] = x;
        q.has[static_cast<size_t>(f)] = true;
    };
    const std::vector<Bar> path = TodayPath(inst, minutes);
    q.syncedMinutes = static_cast<int>(path.size());
    const FeedTime syncedEnd = AtSecondOfDay(m_config.marketDay, Calendar().OpenSecond() + 60 * q.syncedMinutes);
    q.todayMinutes.erase(std::remove_if(q.todayMinutes.begin(), q.todayMinutes.end(),
                                        [&](const Bar& b) { return b.time <= syncedEnd; }),
                         q.todayMinutes.end());
    // With no path bars the day fields stay as they were, after the overlapping live bars are
    // dropped.
    if (path.empty()) return;
    double hi = path.front().open, lo = path.front().open, vol = 0, value = 0;
    const Bar* lastTraded = nullptr;
    for (const Bar& b : path) {
        hi = std::max(hi, b.high);
        lo = std::min(lo, b.low);
        vol += b.volume;
        value += b.volume * b.close;
        // Only minutes with volume count as traded, except for indices, which count every minute;
        // TradeTime falls back to the last bar when none traded.
        if (b.volume > 0 || inst.kind == InstrumentKind::Index) lastTraded = &b;
    }
    const Bar& lastBar = path.back();
    const double yest = v[Yest];
    put(DailyOpen, path.front().open);
    put(DailyHigh, hi);
    put(DailyLow, lo);
    put(Last, lastBar.close);
    put(DailyVolume, vol);
    put(DayValue, value);
    // VWAP is written only when some volume traded, so it never divides by zero.
    if (vol > 0) put(VWAP, value / vol);
    put(TradeTime, static_cast<double>(lastTraded ? lastTraded->time : lastBar.time));
    put(Net, lastBar.close - yest);
    put(NetPct, yest > 0 ? 100.0 * (lastBar.close - yest) / yest : 0.0);
    // The yearly range only widens.
    if (hi > v[YearHi]) put(YearHi, hi);
    if (lo < v[YearLo]) put(YearLo, lo);
    q.mid = lastBar.close;
}

void SimMarket::SetNow(FeedTime t)
{
    SetNowKey(KeyOf(t));
}

// Keys at or before the current clock are ignored, so the clock never moves backwards and a
// repeated time does nothing.
void SimMarket::SetNowKey(StreamKey key)
{
    if (key <= m_clockKey) return;
    m_clockKey = key;
    m_now = TimeOfKey(key);
    AdvanceDelivered();
}

// Moves m_delivered up to the clock, but not past the day's last key or past the key just before
// the next queued event. It never moves it backwards. Example: clock 1000 with the next event at
// 800 gives 799.
void SimMarket::AdvanceDelivered()
{
    for (;;) {
        // Up to the clock, or to the next event still owed, within the market day; an instrument
        // built later finds what lay before as its past.
        const StreamKey dayEnd = KeyOf(AtSecondOfDay(m_config.marketDay + 1, 0));
        StreamKey reach = std::min(m_clockKey, dayEnd - 1);
        if (!m_queue.empty()) reach = std::min(reach, m_queue.front().first - 1);
        m_delivered = std::max(m_delivered, reach);
        // Stops unless the clock is past the day and no events of the day remain queued. In that
        // case the day rolls and the loop runs again, so the new day's delivered key is advanced
        // too.
        if (m_clockKey < dayEnd || !m_queue.empty()) return;
        // The day's events are all out and the clock is on a later day: that day starts.
        RollDay(DayOf(TimeOfKey(m_clockKey)));
    }
}

// Switches to a new market day. Quotes are cleared and rebuilt on first use, the queue is emptied,
// the build cursor restarts and delivered is moved up to at least the new open.
void SimMarket::RollDay(int dayNumber)
{
    m_config.marketDay = dayNumber;
    m_history->SetMarketDay(dayNumber);
    // Quotes are built again for the new day on first use; an event reports all their fields.
    for (Quote& q : m_quotes) {
        const bool was = q.materialised;
        q = Quote{};
        // Only quotes that were built on the old day are marked, so only those report their whole
        // record with the next event.
        q.unreported = was;
    }
    // No stream is queued again here; Materialise queues each instrument's stream when it is
    // rebuilt.
    m_queue.clear();
    m_materialiseCursor = 0;
    m_delivered = std::max(m_delivered, OpenKey());
}

// The events of one minute, generated from that minute's context.
std::vector<StreamEvent> SimMarket::StreamMinute(const Instrument& inst, const std::vector<Bar>& path, int minute,
                                                 const std::vector<Bar>& underlying) const
{
    return MinuteEvents(inst, StreamContext(inst, path, minute, underlying));
}

// Requires minute < path.size(). dayHigh and dayLow cover only the earlier traded minutes (for
// indices, every earlier minute), and 0 marks "none yet".
MinuteContext SimMarket::StreamContext(const Instrument& inst, const std::vector<Bar>& path, int minute,
                                       const std::vector<Bar>& underlying) const
{
    MinuteContext m;
    m.seed = m_config.seed;
    m.dayNumber = m_config.marketDay;
    m.minute = minute;
    m.openSecond = Calendar().OpenSecond();
    m.bar = path[static_cast<size_t>(minute)];
    for (int i = 0; i < minute; ++i) {
        const Bar& b = path[static_cast<size_t>(i)];
        if (b.volume <= 0 && inst.kind != InstrumentKind::Index) continue;
        m.dayHigh = m.dayHigh == 0 ? b.high : std::max(m.dayHigh, b.high);
        m.dayLow = m.dayLow == 0 ? b.low : std::min(m.dayLow, b.low);
    }
    // An untraded option minute carries its value at each of the underlying minute's prices.
    // Consecutive equal values are dropped, so a flat stretch gives one entry.
    if (inst.kind == InstrumentKind::Option && m.bar.volume <= 0 && static_cast<size_t>(minute) < underlying.size()) {
        // Not traded, still quoted: at its values along the underlying's minute.
        const Bar& u = underlying[static_cast<size_t>(minute)];
        const Instrument& und = m_universe->At(inst.underlying);
        for (double s : MinutePrices(u)) {
            const double value = OptionValue(inst, und, s, u.time);
            if (m.quoteValues.empty() || m.quoteValues.back() != value) m.quoteValues.push_back(value);
        }
    }
    return m;
}

// Finds the first minute with an event after `after`. Events in that minute that are at or before
// m_delivered are applied as the past. The first later event goes into the heap, and the rest of
// that minute is kept in q.streamEvents. If no minute has a later event, the stream is marked
// finished by setting streamMinute to the session length.
void SimMarket::QueueStream(int id, Quote& q, StreamKey after)
{
    const Instrument& inst = m_universe->At(id);
    const StreamKey open = OpenKey();
    const int minutes = Calendar().Minutes();
    // Example: after = open + 300000 - 1 gives (300000) / 60000 = minute 5, and any key before the
    // open gives minute 0.
    int minute = after + 1 <= open ? 0 : static_cast<int>(std::min<StreamKey>((after + 1 - open) / 60000, static_cast<StreamKey>(minutes)));
    // The minute loaded last is out once its last event is.
    if (minute == q.streamMinute) ++minute;
    // A few minutes at a time: the day's path is drawn once for them all.
    constexpr int kMinutesDrawn = 8;
    for (; minute < minutes; ++minute) {
        // A cached context that does not match the wanted minute means the cache is stale. The
        // path is drawn again and the next eight contexts are built from it.
        if (q.streamAhead.empty() || q.streamAhead.front().minute != minute) {
            std::vector<Bar> underlying;
            const std::vector<Bar> path = TodayPath(inst, minutes, &underlying);
            q.streamAhead.clear();
            for (int m = minute; m < std::min(minutes, minute + kMinutesDrawn); ++m)
                q.streamAhead.push_back(StreamContext(inst, path, m, underlying));
        }
        std::vector<StreamEvent> events = MinuteEvents(inst, q.streamAhead.front());
        q.streamAhead.erase(q.streamAhead.begin());
        size_t k = 0;
        while (k < events.size() && events[k].key <= after) ++k;
        // Events already out (the instrument was built after they were delivered) are its past.
        for (; k < events.size() && events[k].key <= m_delivered; ++k) {
            MarketEvent past;
            // Applied into a discarded MarketEvent, so the quote's fields and ticks catch up
            // without reporting anything.
            ApplyStreamEvent(id, events[k], &past);
        }
        if (k < events.size()) {
            q.streamMinute = minute;
            q.streamNext = k;
            m_queue.emplace_back(events[k].key, id);
            // With std::greater the heap is a min-heap on (key, id), so its front is the earliest
            // key and ties go to the lower id.
            std::push_heap(m_queue.begin(), m_queue.end(), std::greater<>());
            q.streamEvents = std::move(events);
            return;
        }
    }
    q.streamMinute = minutes;
    q.streamEvents.clear();
    q.streamNext = 0;
    q.streamAhead.clear();
}

// Trims to the newest kMaxRecentTicks. The last bid and ask ticks pushed out are kept, so the
// quote that was standing before the window is still known.
void SimMarket::PushTick(Quote& q, const TickRecord& t)
{
    q.recentTicks.push_back(t);
    if (q.recentTicks.size() > kMaxRecentTicks) {
        const TickRecord& gone = q.recentTicks.front();
        if (gone.bas == 1) q.bidBeforeRecent = gone;
        if (gone.bas == 3) q.askBeforeRecent = gone;
        q.recentTicks.pop_front();
    }
}

// Returns the next due event in key order, or false when none is due at the clock. Each call also
// builds two more weighted instruments, so that over time all of them enter the stream.
bool SimMarket::NextEvent(MarketEvent* ev)
{
    ev->instrument = -1;
    ev->trade = false;
    ev->changed.clear();
    ev->newTicks = 0;
    ev->bookChanged = false;
    // With nothing in the weighted range the market has no stream to deliver.
    if (m_weightedCount == 0) return false;
    // Stocks and indices are built a few at a time as the market runs, so that every one trades.
    MaterialiseSome(2);
    for (;;) {
        if (!m_queue.empty() && m_queue.front().first <= m_clockKey) {
            std::pop_heap(m_queue.begin(), m_queue.end(), std::greater<>());
            const auto [key, id] = m_queue.back();
            m_queue.pop_back();
            Quote& q = m_quotes[static_cast<size_t>(id)];
            // A copy, because QueueStream below may replace q.streamEvents.
            const StreamEvent e = q.streamEvents[q.streamNext++];
            m_delivered = std::max(m_delivered, key);
            // The instrument's next event from the same minute goes back into the heap; when the
            // minute is used up, QueueStream loads the next minute that still has events.
            if (q.streamNext < q.streamEvents.size()) {
                m_queue.emplace_back(q.streamEvents[q.streamNext].key, id);
                std::push_heap(m_queue.begin(), m_queue.end(), std::greater<>());
            } else {
                QueueStream(id, q, key);
            }
            return ApplyStreamEvent(id, e, ev);
        }
        const int day = m_config.marketDay;
        AdvanceDelivered();
        // Without a day roll, or with nothing due right after one, there is no event to return.
        // Otherwise the loop tries the new day's queue.
        if (m_config.marketDay == day || m_queue.empty() || m_queue.front().first > m_clockKey) return false;
    }
}

// Applies one stream event. After a day roll the first event also appends every field that had a
// value before it, without repeating fields already in changed, so a listener receives the whole
// record again.
bool SimMarket::ApplyStreamEvent(int id, const StreamEvent& e, MarketEvent* ev)
{
    Quote& q = m_quotes[static_cast<size_t>(id)];
    std::vector<unsigned char> unreported;
    if (q.unreported) {
        for (int f = 0; f < kQuoteFieldCount; ++f)
            if (q.has[static_cast<size_t>(f)]) unreported.push_back(static_cast<unsigned char>(f));
        q.unreported = false;
    }
    const bool ok = e.trade ? ApplyLiveTrade(id, e.price, e.size, ev, &e)
                            : ApplyLiveQuote(id, e.price, e.ask, e.size, e.askSize, ev, &e);
    for (unsigned char f : unreported)
        if (std::find(ev->changed.begin(), ev->changed.end(), f) == ev->changed.end()) ev->changed.push_back(f);
    return ok;
}

// Builds the quote if needed and resets the event header. newTicks is left for the trade and quote
// paths to set.
Quote& SimMarket::BeginEvent(int id, bool trade, MarketEvent* ev)
{
    Materialise(id);   // also sizes the quote table
    ev->instrument = id;
    ev->trade = trade;
    ev->time = m_now;
    ev->changed.clear();
    ev->bookChanged = false;
    return m_quotes[static_cast<size_t>(id)];
}

// An injected trade. The quote is marked injected, so DayMinutes then builds today from the live
// minute bars, and its ticks are kept for Ticks to interleave.
bool SimMarket::ApplyTrade(int id, double price, std::uint32_t size, MarketEvent* ev)
{
    if (id < 0 || id >= m_universe->Count() || !(price > 0)) return false;
    Materialise(id);
    m_quotes[static_cast<size_t>(id)].injected = true;
    const bool ok = ApplyLiveTrade(id, price, size, ev);
    KeepInjectedTicks(id, *ev);
    return ok;
}

// Copies the ticks this event just added, tagged with the current delivered key. For example, a
// quote that moved both sides copies the last two. Because delivered never decreases,
// injectedTicks stays ordered by key, which the lower_bound in Ticks relies on.
void SimMarket::KeepInjectedTicks(int id, const MarketEvent& ev)
{
    Quote& q = m_quotes[static_cast<size_t>(id)];
    const size_t n = std::min(q.recentTicks.size(), static_cast<size_t>(std::max(0, ev.newTicks)));
    for (size_t k = q.recentTicks.size() - n; k < q.recentTicks.size(); ++k)
        q.injectedTicks.emplace_back(m_delivered, q.recentTicks[k]);
}

bool SimMarket::ApplyQuote(int id, double bid, double ask, std::uint32_t bidSize, std::uint32_t askSize,
                           MarketEvent* ev)
{
    if (id < 0 || id >= m_universe->Count() || !(bid > 0) || !(ask >= bid)) return false;
    Materialise(id);
    m_quotes[static_cast<size_t>(id)].injected = true;
    const bool ok = ApplyLiveQuote(id, bid, ask, bidSize, askSize, ev);
    KeepInjectedTicks(id, *ev);
    return ok;
}

bool SimMarket::ApplyLiveTrade(int id, double price, std::uint32_t size, MarketEvent* ev, const StreamEvent* stream)
{
    if (id < 0 || id >= m_universe->Count() || !(price > 0)) return false;
    Quote& q = BeginEvent(id, true, ev);
    // Stream events carry their own time; injected trades use the clock.
    const FeedTime now = stream ? stream->Time() : m_now;
    ev->time = now;
    const Instrument& inst = m_universe->At(id);
    auto& v = q.v;
    auto put = [&](int f, double x) {
        v[static_cast<size_t>(f)] = x;
        q.has[static_cast<size_t>(f)] = true;
        ev->changed.push_back(static_cast<unsigned char>(f));
    };
    // On the first trade the tick direction is measured against the previous close, and the Trade2
    // to Trade5 history is not shifted.
    const bool first = !q.has[Last];
    const double prevLast = first ? v[Yest] : v[Last];
    if (!q.has[DailyOpen]) put(DailyOpen, price);
    if (!q.has[DailyHigh] || price > v[DailyHigh]) put(DailyHigh, price);
    if (!q.has[DailyLow] || price < v[DailyLow]) put(DailyLow, price);
    if (!first) {
        put(Trade5, q.has[Trade4] ? v[Trade4] : v[Last]);
        put(Trade4, q.has[Trade3] ? v[Trade3] : v[Last]);
        put(Trade3, q.has[Trade2] ? v[Trade2] : v[Last]);
        put(Trade2, v[Last]);
    }
    put(Last, price);
    put(TradeSize, size);
    put(TradeTime, static_cast<double>(now));
    // Index trades always get code 9. Otherwise the home exchange is used about 70% of the time
    // and a random code from 3 upwards the rest.
    const int exg = stream ? stream->exchange
                           : inst.kind == InstrumentKind::Index ? 9 : (m_rng.Uniform() < 0.7 ? HomeExchange(inst) : 3 + m_rng.Below(5));
    put(TradeExg, exg);
    // Unlike the quote path, this put reports every field it writes, changed or not.
    put(TickVol, v[TickVol] + 1);
    put(DailyVolume, v[DailyVolume] + size);
    const int tick = price > prevLast ? 1 : (price < prevLast ? -1 : 0);
    put(Tick, tick);
    put(TickMagnitude, std::fabs(price - prevLast));
    put(Net, price - v[Yest]);
    put(NetPct, v[Yest] > 0 ? 100.0 * (price - v[Yest]) / v[Yest] : 0.0);
    const double range = v[DailyHigh] - v[DailyLow];
    // Example: a low of 10, a high of 12 and a price of 11.5 give 75. When the day's range is zero
    // the value is 50.
    put(TradeInRangePct, range > 0 ? 100.0 * (price - v[DailyLow]) / range : 50.0);
    if (price > v[YearHi]) put(YearHi, price);
    if (price < v[YearLo]) put(YearLo, price);
    const double yr = v[YearHi] - v[YearLo];
    put(TradeInYearlyRange, yr > 0 ? 100.0 * (price - v[YearLo]) / yr : 50.0);
    const double value = price * size;
    put(DayValue, v[DayValue] + value);
    if (v[DailyVolume] > 0) put(VWAP, v[DayValue] / v[DailyVolume]);
    // Trades of 10000 or more count as block trades.
    if (size >= 10000) {
        put(BlockVolume, v[BlockVolume] + size);
        put(BlockTrades, v[BlockTrades] + 1);
    }
    // Flag bits are set for a trade at or above the ask, at or below the bid, at the day high and
    // at the day low. A stream event replaces all of them with its own flags.
    std::uint32_t flags = 0x80;
    if (q.has[Ask] && price >= v[Ask]) {
        put(VolAtAsk, v[VolAtAsk] + size);
        put(TickVolAtAsk, v[TickVolAtAsk] + 1);
        put(ValueAtAsk, v[ValueAtAsk] + value);
        flags |= 0x2000;
    } else if (q.has[Bid] && price <= v[Bid]) {
        put(VolAtBid, v[VolAtBid] + size);
        put(TickVolAtBid, v[TickVolAtBid] + 1);
        put(ValueAtBid, v[ValueAtBid] + value);
        flags |= 0x1000;
    }
    if (tick > 0) {
        put(UpTickVol, v[UpTickVol] + size);
        put(UpTicks, v[UpTicks] + 1);
        put(UpTickValue, v[UpTickValue] + value);
    } else if (tick < 0) {
        put(DnTickVol, v[DnTickVol] + size);
        put(DnTicks, v[DnTicks] + 1);
        put(DnTickValue, v[DnTickValue] + value);
    }
    put(MoneyFlow, v[UpTickValue] - v[DnTickValue]);
    if (v[DnTicks] > 0 && v[UpTickVol] > 0 && v[DnTickVol] > 0)
        put(QTRIN, (v[UpTicks] / v[DnTicks]) / (v[UpTickVol] / v[DnTickVol]));
    if (price >= v[DailyHigh]) flags |= 0x20;
    if (price <= v[DailyLow]) flags |= 0x40;
    if (stream) flags = stream->flags;   // the stream's own, so that its history reads the same
    q.mid = price;

    // Today's one-minute bar.
    Interval minute;
    minute.unit = IntervalUnit::Minute;
    // A trade starts a new minute bar when its minute's end time differs from the last bar's end,
    // and otherwise extends that bar.
    const FeedTime end = BarEndFor(now, minute);
    if (q.todayMinutes.empty() || q.todayMinutes.back().time != end) {
        Bar b;
        b.time = end;
        b.open = b.high = b.low = b.close = price;
        b.volume = size;
        q.todayMinutes.push_back(b);
    } else {
        Bar& b = q.todayMinutes.back();
        b.high = std::max(b.high, price);
        b.low = std::min(b.low, price);
        b.close = price;
        b.volume += size;
    }
    // Trade ticks are recorded with bas 0.
    PushTick(q, {now, 0, price, size, exg, flags});
    ev->newTicks = 1;
    return true;
}

bool SimMarket::ApplyLiveQuote(int id, double bid, double ask, std::uint32_t bidSize,
                               std::uint32_t askSize, MarketEvent* ev, const StreamEvent* stream)
{
    // Rejects a non-positive bid or a crossed quote.
    if (id < 0 || id >= m_universe->Count() || !(bid > 0) || !(ask >= bid)) return false;
    Quote& q = BeginEvent(id, false, ev);
    const FeedTime now = stream ? stream->Time() : m_now;
    ev->time = now;
    const Instrument& inst = m_universe->At(id);
    auto& v = q.v;
    auto put = [&](int f, double x) {
        // Unchanged values are not reported, so changed lists only real moves, apart from
        // QuoteSize, which is always added.
        if (q.has[static_cast<size_t>(f)] && v[static_cast<size_t>(f)] == x) return;
        v[static_cast<size_t>(f)] = x;
        q.has[static_cast<size_t>(f)] = true;
        ev->changed.push_back(static_cast<unsigned char>(f));
    };
    // Worked out before the puts overwrite Bid and Ask.
    const bool bidChanged = !q.has[Bid] || v[Bid] != bid;
    const bool askChanged = !q.has[Ask] || v[Ask] != ask;
    put(Bid, bid);
    put(Ask, ask);
    put(BestBid, bid);
    put(BestAsk, ask);
    put(BidSize, bidSize);
    put(AskSize, askSize);
    put(BestBidSize, bidSize);
    put(BestAskSize, askSize);
    const int home = HomeExchange(inst);
    put(BidExg, stream ? stream->exchange : m_rng.Uniform() < 0.6 ? home : 3 + m_rng.Below(5));
    put(AskExg, stream ? stream->askExchange : m_rng.Uniform() < 0.6 ? home : 3 + m_rng.Below(5));
    put(BestBidExg, v[BidExg]);
    put(BestAskExg, v[AskExg]);
    put(BidAskSpread, ask - bid);
    q.has[QuoteSize] = true;
    ev->changed.push_back(static_cast<unsigned char>(QuoteSize));
    q.mid = (bid + ask) / 2;
    ev->newTicks = 0;
    // The stream's quotes are recorded whole, as its history records them.
    if (bidChanged || stream) { PushTick(q, {now, 1, bid, bidSize, static_cast<int>(v[BidExg]), 0}); ++ev->newTicks; }
    if (askChanged || stream) { PushTick(q, {now, 3, ask, askSize, static_cast<int>(v[AskExg]), 0}); ++ev->newTicks; }
    // Only books that already exist are updated; BookOf creates one on first request.
    if (HasBook(id)) UpdateBook(id, q, ev);
    return true;
}

// Builds a book on first use: kBookRows rows per side (side 0 asks, side 1 bids), in pairs per
// price level. The level step is the instrument's tick times round(mid / 50), at least one; a mid
// of 120 gives round(2.4) = 2 ticks. Sizes come from a generator seeded by the id, and reset marks
// the book to be sent whole.
Book& SimMarket::BookOf(int id)
{
    const Instrument& inst = m_universe->At(id);
    if (m_books.size() < static_cast<size_t>(m_universe->Count())) m_books.resize(static_cast<size_t>(m_universe->Count()));
    std::unique_ptr<Book>& book = m_books[static_cast<size_t>(id)];
    if (!book) {
        book = std::make_unique<Book>();
        const Quote& q = QuoteOf(id);
        const double tick = TickOf(inst) * std::max(1.0, std::round(q.mid / 50.0));
        SimRandom rng(HashKey(m_config.seed, static_cast<std::uint64_t>(id) + 1, 0x626F6F6Bull));
        for (int side = 0; side < 2; ++side) {
            BookSide& s = side ? book->bids : book->asks;
            const double inside = side ? q.v[Bid] : q.v[Ask];
            for (int r = 0; r < kBookRows; ++r) {
                BookSide::Row row;
                row.time = m_now;
                row.price = RoundToTick(inst, side ? inside - tick * (r / 2) : inside + tick * (r / 2));
                row.size = static_cast<std::uint32_t>(100 * (1 + rng.Below(40)));
                // Rows 1, 5 and 9 on each side are "ISLD"; the others take a maker chosen by id,
                // row and side.
                row.mmid = r % 4 == 1 ? "ISLD" : kMakers[(static_cast<size_t>(id) + static_cast<size_t>(r) * 3 + static_cast<size_t>(side)) % std::size(kMakers)];
                s.rows.push_back(row);
            }
        }
        book->reset = true;
    }
    return *book;
}

bool SimMarket::HasBook(int id) const
{
    return static_cast<size_t>(id) < m_books.size() && m_books[static_cast<size_t>(id)] != nullptr;
}

// Moves the book after a quote. Row 0 takes the inside price and size. Rows priced through the new
// inside are pulled back to their pair level from it, keeping their size. One other row gets a new
// price and size. A change that breaks the price order re-sorts the side and marks the whole book
// to be resent; otherwise it records row changes.
void SimMarket::UpdateBook(int id, Quote& q, MarketEvent* ev)
{
    const Instrument& inst = m_universe->At(id);
    Book& book = BookOf(id);
    for (int side = 0; side < 2; ++side) {
        BookSide& s = side ? book.bids : book.asks;
        if (s.rows.empty()) continue;
        const double inside = side ? q.v[Bid] : q.v[Ask];
        const double insideSize = side ? q.v[BidSize] : q.v[AskSize];
        // The inside row follows the quote; one other row changes at random.
        auto touch = [&](size_t r, double price, std::uint32_t size) {
            BookSide::Row& row = s.rows[r];
            row.priceDirection = price > row.price ? 1 : (price < row.price ? -1 : 0);
            row.sizeDirection = size > row.size ? 1 : (size < row.size ? -1 : 0);
            row.price = price;
            row.size = size;
            row.time = m_now;
        };
        touch(0, inside, static_cast<std::uint32_t>(insideSize));
        // Quotes through the new inside follow it (a maker cannot bid above the best bid).
        for (size_t k = 1; k < s.rows.size(); ++k) {
            const bool through = side ? s.rows[k].price > inside : s.rows[k].price < inside;
            if (!through) continue;
            const double level = TickOf(inst) * static_cast<double>(k / 2);
            touch(k, RoundToTick(inst, side ? inside - level : inside + level), s.rows[k].size);
            book.rowChanges.push_back({side, static_cast<int>(k)});
        }
        // Draws a row other than the inside row.
        const size_t r = 1 + static_cast<size_t>(m_rng.Below(static_cast<int>(s.rows.size()) - 1));
        const double step = TickOf(inst) * static_cast<double>(1 + m_rng.Below(3));
        double price = RoundToTick(inst, side ? inside - step * static_cast<double>(r) / 2.0 : inside + step * static_cast<double>(r) / 2.0);
        // Most quote moves stay between the neighbouring quotes, as on a real book, so that
        // they reach a Level II window as row changes; only every fourth may jump and re-sort.
        if (r % 4 != 0) {
            const double nearer = s.rows[r - 1].price;
            const double farther = r + 1 < s.rows.size() ? s.rows[r + 1].price : price;
            // Example on the ask side: with r = 5 the price is held between row 4's price and the
            // larger of rows 4 and 6, so the order is kept. Rows 4 and 8 are not held and may
            // jump.
            price = side ? std::clamp(price, std::min(farther, nearer), nearer) : std::clamp(price, nearer, std::max(farther, nearer));
        }
        touch(r, price, static_cast<std::uint32_t>(100 * (1 + m_rng.Below(40))));
        const bool sorted = side ? std::is_sorted(s.rows.begin(), s.rows.end(), [](const auto& a, const auto& b) { return a.price > b.price; })
                                 : std::is_sorted(s.rows.begin(), s.rows.end(), [](const auto& a, const auto& b) { return a.price < b.price; });
        if (!sorted) {
            if (side) std::stable_sort(s.rows.begin(), s.rows.end(), [](const auto& a, const auto& b) { return a.price > b.price; });
            else std::stable_sort(s.rows.begin(), s.rows.end(), [](const auto& a, const auto& b) { return a.price < b.price; });
            book.reset = true;
        } else {
            // Rows pulled back above were already recorded; this adds the inside row and the
            // randomly moved row.
            book.rowChanges.push_back({side, 0});
            book.rowChanges.push_back({side, static_cast<int>(r)});
        }
    }
    ev->bookChanged = true;
}

// Minute and tick intervals join the past minute bars (none for options) with today's minutes and
// group them by the interval count. Other intervals join past daily bars with a bar for today
// built from the quote, then aggregate unless the interval is one day.
std::vector<Bar> SimMarket::Series(int id, const Interval& interval)
{
    Materialise(id);
    Quote& q = m_quotes[static_cast<size_t>(id)];
    const Instrument inst = m_universe->At(id);
    std::vector<Bar> out;
    if (interval.unit == IntervalUnit::Minute || interval.unit == IntervalUnit::Tick) {
        std::vector<Bar> minutes;
        if (inst.kind != InstrumentKind::Option) minutes = PastBars(inst, true);
        const std::vector<Bar> today = DayMinutes(id);
        minutes.insert(minutes.end(), today.begin(), today.end());
        return AggregateMinutes(minutes, interval.count);
    }
    if (inst.kind != InstrumentKind::Option) {
        const std::vector<Bar>& past = PastBars(inst, false);
        out.reserve(past.size() + 1);   // today's bar goes on without a second copy
        out.assign(past.begin(), past.end());
    }
    // Today's bar exists only once the quote has a Last and a DailyOpen, and it is stamped at the
    // session close.
    if (q.has[Last] && q.has[DailyOpen]) {
        Bar today;
        today.time = AtSecondOfDay(m_config.marketDay, kSessionCloseSecond);
        today.open = q.v[DailyOpen];
        today.high = q.v[DailyHigh];
        today.low = q.v[DailyLow];
        today.close = q.v[Last];
        today.volume = q.v[DailyVolume];
        today.openInt = q.v[DailyOpenInterest];
        out.push_back(today);
    }
    if (interval.unit == IntervalUnit::Day && interval.count == 1) return out;
    return AggregateDaily(out, interval);
}

// A small cache of past series keyed by instrument, day and kind, with one slot per entry of
// m_past. On a miss the front slot is rotated to the back and overwritten, so the entry stored
// earliest is replaced first. The returned reference is valid until a miss reuses its slot.
const std::vector<Bar>& SimMarket::PastBars(const Instrument& inst, bool minutes)
{
    const int day = m_config.marketDay;
    for (PastSeries& p : m_past)
        if (p.id == inst.id && p.day == day && p.minutes == minutes) return p.bars;
    std::rotate(m_past.begin(), m_past.begin() + 1, m_past.end());
    PastSeries& p = m_past.back();
    p = {inst.id, day, minutes, {}};
    if (!minutes) {
        p.bars = m_history->DailyBars(inst, kDailyHistoryDays);
    } else {
        // Minute history is the concatenation of the minute bars of each intraday day the history
        // offers.
        for (int d : m_history->IntradayDays(inst)) {
            const std::vector<Bar> dayBars = m_history->MinuteBars(inst, d);
            p.bars.insert(p.bars.end(), dayBars.begin(), dayBars.end());
        }
    }
    return p.bars;
}

// Today's minute bars. Once a trade or quote has been injected, the result is the synced path
// minutes plus every live bar, since SyncToPath removed live bars inside the synced span.
// Otherwise it is the path up to the completed minutes plus the live bars after them, which is the
// minute in progress.
std::vector<Bar> SimMarket::DayMinutes(int id)
{
    const Quote& q = QuoteOf(id);
    const Instrument& inst = m_universe->At(id);
    std::vector<Bar> minutes;
    if (q.injected) {
        if (q.syncedMinutes > 0) minutes = TodayPath(inst, q.syncedMinutes);
        minutes.insert(minutes.end(), q.todayMinutes.begin(), q.todayMinutes.end());
        return minutes;
    }
    // The stream's minutes that are over are the path's bars (a minute without a trade too);
    // the one in progress is what its trades so far made.
    const int completed = CompletedMinutes();
    minutes = TodayPath(inst, completed);
    const FeedTime completedEnd = AtSecondOfDay(m_config.marketDay, Calendar().OpenSecond() + 60 * completed);
    for (const Bar& b : q.todayMinutes)
        if (b.time > completedEnd) minutes.push_back(b);
    return minutes;
}

// Rebuilds the day's ticks by replaying the stream minute by minute up to the delivered key,
// merging injected ticks in key order. When max is positive it walks newest minute first and stops
// once it has enough. The minutes are then put in time order and cut to the newest max ticks.
// Example: max 100 with minutes of 40, 50 and 30 ticks stops at 120 and drops the 20 oldest.
std::vector<TickRecord> SimMarket::Ticks(int id, int max)
{
    const Quote& q = QuoteOf(id);
    const Instrument& inst = m_universe->At(id);
    std::vector<TickRecord> ticks;
    const StreamKey open = OpenKey();
    if (m_delivered < open) return ticks;
    const int minutes = Calendar().Minutes();
    // After the close, the last minute is held at the session's final minute.
    const int last = static_cast<int>(std::min<StreamKey>((m_delivered - open) / 60000, static_cast<StreamKey>(minutes - 1)));
    std::vector<Bar> underlying;
    const std::vector<Bar> path = TodayPath(inst, last + 1, &underlying);
    // Newest minutes first when only the last `max` are wanted.
    std::vector<std::vector<TickRecord>> byMinute;
    size_t count = 0;
    for (int m = last; m >= 0 && (max <= 0 || count < static_cast<size_t>(max)); --m) {
        std::vector<TickRecord> records;
        const StreamKey minuteStart = open + 60000ull * static_cast<StreamKey>(m);
        // The newest minute has no upper bound, so injected ticks later than every stream event
        // still come out last.
        const StreamKey minuteEnd = m == last ? ~StreamKey(0) : minuteStart + 60000;
        auto injected = std::lower_bound(q.injectedTicks.begin(), q.injectedTicks.end(), minuteStart,
                                         [](const auto& t, StreamKey k) { return t.first < k; });
        for (const StreamEvent& e : StreamMinute(inst, path, m, underlying)) {
            if (e.key > m_delivered) break;
            // A trade or quote put in comes after the stream's events up to its moment.
            for (; injected != q.injectedTicks.end() && injected->first < e.key; ++injected) records.push_back(injected->second);
            e.AppendTicks(&records);
        }
        for (; injected != q.injectedTicks.end() && injected->first < minuteEnd; ++injected) records.push_back(injected->second);
        count += records.size();
        byMinute.push_back(std::move(records));
    }
    ticks.reserve(count);
    for (auto it = byMinute.rbegin(); it != byMinute.rend(); ++it) ticks.insert(ticks.end(), it->begin(), it->end());
    if (max > 0 && ticks.size() > static_cast<size_t>(max))
        ticks.erase(ticks.begin(), ticks.end() - max);
    return ticks;
}


// The fixed table of top lists; its index is the list id.
const std::vector<TopListDef>& SimMarket::TopLists()
{
    static const std::vector<TopListDef> lists = {
        {"NetGainers", "Net Gainers"}, {"NetLosers", "Net Losers"},
        {"PctGainers", "Percent Gainers"}, {"PctLosers", "Percent Losers"},
        {"MostActive", "Most Active by Volume"}, {"MostActiveValue", "Most Active by Dollar Value"},
        {"NYSE PctGainers", "NYSE Percent Gainers"}, {"NYSE PctLosers", "NYSE Percent Losers"},
        {"NASDAQ PctGainers", "NASDAQ Percent Gainers"}, {"NASDAQ PctLosers", "NASDAQ Percent Losers"},
        {"NewHighs", "New 52-Week Highs"}, {"NewLows", "New 52-Week Lows"},
        {"GapUp", "Gap Up from Yesterday's Close"}, {"GapDown", "Gap Down from Yesterday's Close"},
    };
    return lists;
}

// Matching ignores case, and an unknown name gives -1.
int SimMarket::TopListId(const std::string& name)
{
    const std::string upper = ToUpper(name);
    const auto& lists = TopLists();
    for (size_t i = 0; i < lists.size(); ++i)
        if (ToUpper(lists[i].name) == upper) return static_cast<int>(i);
    return -1;
}

// With a negative id it returns the name and description of each list. Otherwise it ranks the
// stocks that have traded by the list's key, highest first, ties by lower id, and returns up to
// maxRows rows of symbol, title and value. Reading each stock's quote builds it if needed.
std::vector<std::vector<std::string>> SimMarket::TopList(int listId, int maxRows)
{
    std::vector<std::vector<std::string>> rows;
    if (listId < 0) {
        for (const TopListDef& d : TopLists()) rows.push_back({d.name, d.description});
        return rows;
    }
    const std::string name = TopLists()[static_cast<size_t>(listId)].name;
    struct Item { double key; int id; };
    std::vector<Item> items;
    // A "NYSE " or "NASDAQ " prefix limits the list to stocks listed on that exchange.
    const std::string exchange = name.rfind("NYSE ", 0) == 0 ? "NYSE" : (name.rfind("NASDAQ ", 0) == 0 ? "NASDAQ" : "");
    for (const Instrument& inst : m_universe->Instruments()) {
        if (inst.kind != InstrumentKind::Stock) continue;
        if (!exchange.empty() && inst.exchange != exchange) continue;
        const Quote& q = QuoteOf(inst.id);
        if (!q.has[Last]) continue;
        const auto& v = q.v;
        double key;
        if (name == "NetGainers") key = v[Net];
        else if (name == "NetLosers") key = -v[Net];
        else if (name.find("PctGainers") != std::string::npos) key = v[NetPct];
        else if (name.find("PctLosers") != std::string::npos) key = -v[NetPct];
        else if (name == "MostActive") key = v[DailyVolume];
        else if (name == "MostActiveValue") key = v[DayValue];
        else if (name == "NewHighs") { if (v[Last] < v[YearHi]) continue; key = v[NetPct]; }
        else if (name == "NewLows") { if (v[Last] > v[YearLo]) continue; key = -v[NetPct]; }
        else if (name == "GapUp") key = v[Yest] > 0 ? (v[DailyOpen] - v[Yest]) / v[Yest] : 0;
        else key = v[Yest] > 0 ? (v[Yest] - v[DailyOpen]) / v[Yest] : 0;
        items.push_back({key, inst.id});
    }
    // A maxRows of zero or less gives no rows, and partial_sort orders only the first n.
    const size_t n = std::min(items.size(), static_cast<size_t>(std::max(0, maxRows)));
    std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n), items.end(),
                      [](const Item& a, const Item& b) { return a.key > b.key || (a.key == b.key && a.id < b.id); });
    for (size_t i = 0; i < n; ++i) {
        const Instrument& inst = m_universe->At(items[i].id);
        const auto& v = m_quotes[static_cast<size_t>(inst.id)].v;
        char value[64];
        if (name == "MostActive") std::snprintf(value, sizeof value, "%.0f", v[DailyVolume]);
        else if (name == "MostActiveValue") std::snprintf(value, sizeof value, "%.0f", v[DayValue]);
        else if (name.rfind("Net", 0) == 0) std::snprintf(value, sizeof value, "%.2f", v[Net]);
        else std::snprintf(value, sizeof value, "%.2f%%", name.rfind("Gap", 0) == 0 ? 100.0 * items[i].key : v[NetPct]);
        rows.push_back({inst.symbol, inst.title, value});
    }
    return rows;
}

// Splits the request on commas and trims spaces; the first part names the list, compared in upper
// case. Each known list sets *nFields and returns true, even when it finds no rows, and an unknown
// kind returns false.
bool SimMarket::SymbolList(const std::string& expressionIn, std::vector<std::vector<std::string>>* rows,
                           int* nFields)
{
    rows->clear();
    std::vector<std::string> parts;
    {
        size_t start = 0;
        for (;;) {
            const auto comma = expressionIn.find(',', start);
            std::string p = expressionIn.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            while (!p.empty() && p.back() == ' ') p.pop_back();
            while (!p.empty() && p.front() == ' ') p.erase(p.begin());
            parts.push_back(p);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    const std::string kind = ToUpper(parts[0]);
    const auto& industries = m_universe->Industries();
    const auto& sectors = m_universe->Sectors();
    auto matches = [](const std::string& text, const std::string& name, int number) {
        // A name matches ignoring case, and a number matches only as its exact decimal text, so
        // "12" matches 12 but "012" does not.
        return ToUpper(text) == ToUpper(name) || text == std::to_string(number);
    };
    if (kind == "STOCKOPTIONS") {
        *nFields = 5;
        // A missing or unknown stock gives an empty chain.
        if (parts.size() < 2 || parts[1].empty()) return true;
        const int stock = m_universe->Find(parts[1]);
        if (stock < 0) return true;
        OptionChainFilter filter;
        static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        if (parts.size() > 2 && !parts[2].empty())
            for (int m = 0; m < 12; ++m)
                if (ToUpper(parts[2]).rfind(months[m], 0) == 0) filter.month = m + 1;
        if (parts.size() > 3 && !parts[3].empty()) filter.strikeMin = std::atof(parts[3].c_str());
        if (parts.size() > 4 && !parts[4].empty()) filter.strikeMax = std::atof(parts[4].c_str());
        // A type starting with C selects calls and one starting with P selects puts; anything else
        // is 0.
        if (parts.size() > 5 && !parts[5].empty()) filter.type = ToUpper(parts[5]).rfind("C", 0) == 0 ? 1 : (ToUpper(parts[5]).rfind("P", 0) == 0 ? 2 : 0);
        const std::vector<int> chain = m_universe->OptionChain(stock, filter);
        if (m_quotes.size() < static_cast<size_t>(m_universe->Count())) m_quotes.resize(static_cast<size_t>(m_universe->Count()));
        for (int id : chain) {
            const Instrument& o = m_universe->At(id);
            int y, m, d;
            CivilFromDayNumber(DayOf(o.expiration), &y, &m, &d);
            char strike[32], expiry[32];
            std::snprintf(strike, sizeof strike, "%.2f", o.strike);
            std::snprintf(expiry, sizeof expiry, "%02d/%02d/%04d", m, d, y);
            rows->push_back({o.symbol, o.title, strike, expiry, o.isCall ? "Call" : "Put"});
        }
        return true;
    }
    if (kind == "SECTORS") {
        *nFields = 2;
        for (const Sector& s : sectors) rows->push_back({std::to_string(s.number), s.name});
        return true;
    }
    if (kind == "INDUSTRIES") {
        *nFields = 2;
        for (const Industry& ind : industries) {
            const Sector& s = sectors[static_cast<size_t>(ind.sector)];
            // With no sector given, every industry is listed; otherwise only those in the sector
            // named or numbered.
            if (parts.size() < 2 || parts[1].empty() || matches(parts[1], s.name, s.number))
                rows->push_back({std::to_string(ind.number), ind.name});
        }
        return true;
    }
    if (kind == "INDUSTRYGROUPS") {
        if (parts.size() < 2 || parts[1].empty()) {
            *nFields = 3;
            for (const Industry& ind : industries)
                rows->push_back({std::to_string(ind.number), ind.name, sectors[static_cast<size_t>(ind.sector)].name});
            return true;
        }
        *nFields = 2;
        // The group name may itself hold commas: everything after the first comma.
        const std::string group = expressionIn.substr(expressionIn.find(',') + 1);
        int wanted = -1;
        for (size_t i = 0; i < industries.size(); ++i) {
            std::string g = group;
            while (!g.empty() && g.back() == ' ') g.pop_back();
            while (!g.empty() && g.front() == ' ') g.erase(g.begin());
            // The loop does not stop at a match, so if several industries match, the last one
            // wins. Its index is then compared with each stock's industry.
            if (matches(g, industries[i].name, industries[i].number)) wanted = static_cast<int>(i);
        }
        if (wanted < 0) return true;
        for (const Instrument& inst : m_universe->Instruments())
            if (inst.kind == InstrumentKind::Stock && inst.industry == wanted)
                rows->push_back({inst.title, inst.symbol});
        return true;
    }
    return false;
}

} // namespace tq::sim
