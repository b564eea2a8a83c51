#pragma once
// Server symbol lists (option chains and industry groups) and what the option sheet makes of a
// chain: the contracts with their Greeks, and the rule by which it follows the linked symbol.
//
// A request completes asynchronously: the feed's sink copies the records, the caller polls from
// its timer (never sleeping on the GUI thread) until the request is answered or its time is up.

#include <QDate>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDataFeed;
class CFeedSymbolSet;

class CSymbolListRequest {
public:
    static constexpr int kWaitMs = 5000;

    // An option chain ("StockOptions," + text) or an industry group ("IndustryGroups", with ","
    // and the group's name when one is given).
    CSymbolListRequest(const std::string& text, bool optionChain);
    // A list of names given by its whole expression ("Sectors", "Industries," + a sector).
    explicit CSymbolListRequest(std::string expression);
    ~CSymbolListRequest();
    CSymbolListRequest(const CSymbolListRequest&) = delete;
    CSymbolListRequest& operator=(const CSymbolListRequest&) = delete;

    void Start(CDataFeed* feed);
    // Copies the records; code 3 means complete.
    void CopyResults(long code);

    const std::string& Expression() const { return m_expression; }
    bool IsDone() const { return m_done.load(); }
    bool IsReceived() const { return m_received.load(); }
    bool IsAnswered() const { return IsDone() || IsReceived(); }
    std::vector<std::string> Results() const;
    std::string GetSymbol(int index) const;
    // Every field of each kept record, for the option sheet's contract details.
    std::vector<std::vector<std::string>> Records() const;

private:
    class Sink;
    std::string m_expression;
    std::atomic<bool> m_done{false};
    bool m_options;
    mutable std::mutex m_lock;   // the results, read by the GUI while the feed copies
    std::vector<std::string> m_results;
    std::vector<std::vector<std::string>> m_records;
    CDataFeed* m_feed = nullptr;
    CFeedSymbolSet* m_set = nullptr;
    std::unique_ptr<Sink> m_sink;
    std::atomic<bool> m_received{false};
};

// The chain text a linked symbol asks for: the symbol and every selection left open.
std::string OptionChainTextForLink(const std::string& symbol);
// The same keeping the sheet's import choices ("symbol,month,min,max,type"): month and type as
// they were, the strike range moved with the underlying (scaled by newPrice / oldPrice) so it
// lies around the new one; left open when either price is unknown (0).
std::string OptionChainTextForLink(const std::string& symbol, const std::string& previousRequest, double oldPrice,
                                   double newPrice);
class CFeedSnapshotSet;
class CQualifyEventSink;
// The last price of a symbol as the feed answers it, read without waiting: the caller polls from
// its timer. Poll is true once the feed answered (or could not be asked), the price then in *last
// (0 when the symbol has none).
class CLastPriceRead {
public:
    CLastPriceRead(CDataFeed* feed, const std::string& symbol);
    ~CLastPriceRead();
    CLastPriceRead(const CLastPriceRead&) = delete;
    CLastPriceRead& operator=(const CLastPriceRead&) = delete;
    bool Poll(double* last);

private:
    CDataFeed* m_feed;
    CFeedSnapshotSet* m_set = nullptr;
    std::unique_ptr<CQualifyEventSink> m_sink;
    bool m_answered = false;
};
// Whether an option sheet in symbol group sheetGroup follows a symbol sent from senderGroup
// (0 all, 7 off).
bool OptionSheetFollowsLink(int sheetGroup, int senderGroup, bool bulkInserting);

struct OptionContract {
    std::string symbol;
    std::string description;
    double strike = 0;
    QDate expiry;
    bool isCall = true;
};
// A chain record (symbol, description, strike, expiry "MM/DD/YYYY", "Call"/"Put"); false when
// the record does not describe a contract.
bool ParseOptionContract(const std::vector<std::string>& record, OptionContract* out);

struct OptionGreeks {
    double impliedVolatility = 0;
    double price = 0;   // the model's price at that volatility
    double delta = 0;
    double gamma = 0;
    double theta = 0;   // per day
    double vega = 0;    // per percentage point
};
// The Greeks of a contract from the underlying's price and the option's market price, with the
// rates of the program's Black-Scholes preferences; all 0 where the model is undefined.
OptionGreeks ComputeOptionGreeks(const OptionContract& contract, double underlying, double optionPrice,
                                 const QDate& today);

// The option sheet's chain: the contracts of the last answered request, in the feed's order.
class COptionChain {
public:
    // Starts the request for a chain text; an earlier request still running is dropped.
    void Request(CDataFeed* feed, const std::string& chainText, std::int64_t nowMs);
    // True once the running request has been answered or its time is up; the contracts are then
    // the new chain (empty: "Option chain was empty.").
    bool Poll(std::int64_t nowMs);
    bool IsPending() const { return m_request != nullptr; }
    const std::vector<OptionContract>& Contracts() const { return m_contracts; }

private:
    std::unique_ptr<CSymbolListRequest> m_request;
    std::int64_t m_startedMs = 0;
    std::vector<OptionContract> m_contracts;
};
