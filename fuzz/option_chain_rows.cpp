// Option-chain rows as the data service sends them (symbol, description, strike, expiry, type):
// any fields read; a row taken as a contract has a symbol, a real positive strike, a valid expiry,
// and Greeks that are numbers.
#include "fuzz_support.h"

#include "sheets/option_chain.h"

#include <QDate>
#include <cmath>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const double underlying = double(in.Byte()) + 0.5;
    const double optionPrice = double(in.Byte()) / 8.0;
    // One row per line, fields split at "|".
    const std::string text = in.Rest();
    size_t from = 0;
    while (from <= text.size()) {
        const size_t end = std::min(text.find('\n', from), text.size());
        std::vector<std::string> record;
        size_t at = from;
        for (;;) {
            const size_t bar = text.find('|', at);
            if (bar == std::string::npos || bar >= end) {
                record.push_back(text.substr(at, end - at));
                break;
            }
            record.push_back(text.substr(at, bar - at));
            at = bar + 1;
        }
        OptionContract contract;
        if (ParseOptionContract(record, &contract)) {
            if (contract.symbol.empty() || !std::isfinite(contract.strike) || contract.strike <= 0 ||
                !contract.expiry.isValid())
                tq_fuzz::Finding("an option-chain row was taken with no contract in it");
            const OptionGreeks g = ComputeOptionGreeks(contract, underlying, optionPrice, QDate(2026, 12, 1));
            for (double v : {g.impliedVolatility, g.price, g.delta, g.gamma, g.theta, g.vega})
                if (std::isnan(v))
                    tq_fuzz::Finding("a contract's Greeks are not numbers");
        }
        from = end + 1;
    }
    return 0;
}
