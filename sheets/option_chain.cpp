#include "sheets/option_chain.h"

#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "formula/black_scholes.h"
#include "marketdata/data_feed.h"
#include "marketdata/feed_sets.h"
#include "marketdata/qualify_event_sink.h"

namespace {
constexpr long kSymbolListComplete = 3;
}

class CSymbolListRequest::Sink final : public CFeedSetSink {
public:
    explicit Sink(CSymbolListRequest* owner) : m_owner(owner) {}
    long OnUpdate(CFeedSet*, long code, long, long, long) override
    {
        m_owner->CopyResults(code);
        return 0;
    }

private:
    CSymbolListRequest* m_owner;
};

CSymbolListRequest::CSymbolListRequest(const std::string& text, bool optionChain) : m_options(optionChain)
{
    if (optionChain)
        m_expression = "StockOptions," + text;
    else
        m_expression = text.empty() ? std::string("IndustryGroups") : "IndustryGroups," + text;
}

CSymbolListRequest::CSymbolListRequest(std::string expression)
    : m_expression(std::move(expression)), m_options(false)
{
}

CSymbolListRequest::~CSymbolListRequest()
{
    if (m_set) {
        m_set->SetSink(nullptr);
        m_feed->DeleteSymbolSet(m_set);
    }
}

void CSymbolListRequest::Start(CDataFeed* feed)
{
    m_sink = std::make_unique<Sink>(this);
    CFeedSymbolSet* set = feed ? feed->CreateSymbolSet(m_expression.c_str()) : nullptr;
    if (!set) {
        m_done = true;
        return;
    }
    m_feed = feed;
    m_set = set;
    set->SetSink(m_sink.get());
    set->Init();
}

void CSymbolListRequest::CopyResults(long code)
{
    CFeedSymbolSet* set = m_set;
    if (!set)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    CFeedReadLock read(set);
    const long count = long(set->GetNSymbols());
    if (!m_results.empty() && count > 0) {
        m_results.clear();
        m_records.clear();
    }
    const int fields = set->GetNFields();
    const short field = m_options ? 0 : 1;
    for (long r = 0; r < count; ++r) {
        const char* text = field < fields ? set->GetString(r, field) : nullptr;
        if (!text || !*text)
            continue;
        m_results.emplace_back(text);
        std::vector<std::string> record;
        for (short f = 0; f < fields; ++f) {
            const char* v = set->GetString(r, f);
            record.emplace_back(v ? v : "");
        }
        m_records.push_back(std::move(record));
    }
    if (code == kSymbolListComplete)
        m_done = true;
    if (!m_results.empty())
        m_received = true;
}

std::vector<std::string> CSymbolListRequest::Results() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_results;
}

std::string CSymbolListRequest::GetSymbol(int index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return index >= 0 && index < int(m_results.size()) ? m_results[size_t(index)] : std::string();
}

std::vector<std::vector<std::string>> CSymbolListRequest::Records() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records;
}

std::string OptionChainTextForLink(const std::string& symbol)
{
    return symbol + ",,,,";
}

std::string OptionChainTextForLink(const std::string& symbol, const std::string& previousRequest, double oldPrice,
                                   double newPrice)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t comma = previousRequest.find(',', from);
        fields.push_back(previousRequest.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    fields.resize(5);
    const bool scale = oldPrice > 0 && newPrice > 0;
    const auto strike = [&](const std::string& text) {
        if (text.empty() || !scale)
            return std::string();
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", std::atof(text.c_str()) * newPrice / oldPrice);
        std::string out = buffer;
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
        return out;
    };
    return symbol + "," + fields[1] + "," + strike(fields[2]) + "," + strike(fields[3]) + "," + fields[4];
}

CLastPriceRead::CLastPriceRead(CDataFeed* feed, const std::string& symbol)
    : m_feed(feed), m_sink(std::make_unique<CQualifyEventSink>())
{
    m_set = feed && !symbol.empty() ? feed->CreateSnapshotSet(symbol.c_str()) : nullptr;
    if (!m_set) {
        m_answered = true;
        return;
    }
    m_set->SetSink(m_sink.get());
    m_answered = m_set->Init() != 0;
}

CLastPriceRead::~CLastPriceRead()
{
    if (m_set)
        m_feed->DeleteSnapshotSet(m_set);
}

bool CLastPriceRead::Poll(double* last)
{
    if (!m_answered)
        m_answered = m_sink->Wait(std::chrono::milliseconds(0));
    *last = 0.0;
    if (!m_answered || !m_set)
        return m_answered;
    CFeedReadLock lock(m_set);
    double value = 0.0;
    if (m_set->GetDouble(3, &value) && std::isfinite(value) && value > 0)   // the last trade
        *last = value;
    return true;
}

bool OptionSheetFollowsLink(int sheetGroup, int senderGroup, bool bulkInserting)
{
    constexpr int kGroupAll = 0;
    constexpr int kGroupOff = 7;
    if (bulkInserting || sheetGroup == kGroupOff || senderGroup == kGroupOff)
        return false;
    return sheetGroup == kGroupAll || sheetGroup == senderGroup;
}

bool ParseOptionContract(const std::vector<std::string>& record, OptionContract* out)
{
    if (record.size() < 5 || record[0].empty())
        return false;
    OptionContract c;
    c.symbol = record[0];
    c.description = record[1];
    char* end = nullptr;
    c.strike = std::strtod(record[2].c_str(), &end);
    // A strike is a positive number and nothing else: "nan", "inf" or "70x" describe no contract.
    while (end && *end == ' ')
        ++end;
    if (end == record[2].c_str() || *end != '\0' || !std::isfinite(c.strike) || c.strike <= 0)
        return false;
    c.expiry = QDate::fromString(QString::fromStdString(record[3]), QStringLiteral("MM/dd/yyyy"));
    if (!c.expiry.isValid())
        return false;
    const char kind = record[4].empty() ? '\0' : char(std::toupper(static_cast<unsigned char>(record[4][0])));
    if (kind != 'C' && kind != 'P')
        return false;
    c.isCall = kind == 'C';
    *out = std::move(c);
    return true;
}

OptionGreeks ComputeOptionGreeks(const OptionContract& c, double underlying, double optionPrice, const QDate& today)
{
    const auto prefs = TBlackScholes::GetPreferences();
    // Years of 360 days, as the formula language's Greeks count them.
    const double years = double(today.daysTo(c.expiry)) / 360.0;
    auto greek = [&](TBlackScholes::Greek which) {
        return TBlackScholes::GreekValue(c.isCall, underlying, c.strike, years, prefs.riskFreeRate, prefs.marginRate,
                                         optionPrice, which);
    };
    OptionGreeks g;
    g.impliedVolatility = greek(TBlackScholes::Greek::ImpliedVolatility);
    g.price = greek(TBlackScholes::Greek::Price);
    g.delta = greek(TBlackScholes::Greek::Delta);
    g.gamma = greek(TBlackScholes::Greek::Gamma);
    g.theta = greek(TBlackScholes::Greek::Theta);
    g.vega = greek(TBlackScholes::Greek::Vega);
    return g;
}

void COptionChain::Request(CDataFeed* feed, const std::string& chainText, std::int64_t nowMs)
{
    m_request = std::make_unique<CSymbolListRequest>(chainText, true);
    m_startedMs = nowMs;
    m_request->Start(feed);
}

bool COptionChain::Poll(std::int64_t nowMs)
{
    if (!m_request)
        return false;
    // Waits for completion; a set that never completes gives what it has once the wait is over.
    if (!m_request->IsDone() && nowMs - m_startedMs < CSymbolListRequest::kWaitMs)
        return false;
    m_contracts.clear();
    for (const auto& record : m_request->Records()) {
        OptionContract c;
        if (ParseOptionContract(record, &c))
            m_contracts.push_back(std::move(c));
    }
    m_request.reset();
    return true;
}
