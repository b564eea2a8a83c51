#pragma once
// A manual simulated market wired as the program wires it (feed, data-set manager, formula
// binder), and the tickers of its first stocks, for the grid tests and benchmarks.

#include <memory>
#include <string>
#include <vector>

#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/dravix_client.h"
#include "sim/market/universe.h"

namespace tq::test {

class SimGridMarket {
public:
    explicit SimGridMarket(const dravix::SimOptions& options)
        : m_options(options), client(options), feed(&client)
    {
        client.SimLogon("grid");
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
    }
    ~SimGridMarket()
    {
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }
    // The first n stock tickers of the market's universe.
    std::vector<std::string> Tickers(size_t n) const
    {
        const tq::sim::Universe universe(m_options.seed, m_options.stockCount, 0);
        std::vector<std::string> out;
        for (const auto& inst : universe.Instruments())
            if (inst.kind == tq::sim::InstrumentKind::Stock && out.size() < n)
                out.push_back(inst.ticker);
        return out;
    }
    // Attaches what the formulas asked for and delivers the first values.
    void Settle()
    {
        while (manager.ProcessPendingRequests()) {
        }
        client.Pump();
    }

    dravix::SimOptions m_options;
    DravixClient client;
    CDravixFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
};

} // namespace tq::test
