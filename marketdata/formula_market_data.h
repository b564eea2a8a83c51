#pragma once
// CFormulaMarketData: binds the formula engine's field and function tokens to market data.
//
// Installed once at start-up (SetFormulaMarketData). For each token the engine binds it makes a
// binding (token_binding.h) that subscribes the token with the data-set manager under its key:
//   - quote fields (source 1): the token's [Symbol], the underlying of the formula's option
//     symbol for UNDERLYING, else the formula's default symbol; one snapshot set per symbol;
//   - bar series (source 2): a record-set expression built from the catalogue entry's group and
//     the arguments ("IBM,D", "ma(NYSE:IBM,Close,10,0),D");
//   - provider fields (source 3): the default symbol at the token's field provider;
//   - Greeks (source 4): no data of their own; their input quote tokens are bound instead.

#include "formula/formula_token.h"

#include <mutex>
#include <string>
#include <unordered_map>

class CDataSetManager;
class IServerDataProvider;

class CFormulaMarketData final : public IFormulaMarketData {
public:
    explicit CFormulaMarketData(CDataSetManager& manager);

    std::unique_ptr<TTokenBinding> Bind(TFormulaToken& token, int immediate,
                                        int attachOption) override;

    // The provider that serves the cells of a column provider's fields (the catalogue names the
    // column provider; the data service and plug-ins register what serves it). Null removes.
    void RegisterServerDataProvider(const CColumnProvider* columnProvider,
                                    IServerDataProvider* provider);
    IServerDataProvider* FindServerDataProvider(const CColumnProvider* columnProvider) const;

    // The record-set expression of a bar-series token (before binding deletes its arguments).
    static std::string BarSeriesExpression(const TFormulaToken& token,
                                           const std::string& qualifiedSymbol);

    CDataSetManager& Manager() const { return m_manager; }

private:
    CDataSetManager& m_manager;
    mutable std::mutex m_providersLock;
    std::unordered_map<const CColumnProvider*, IServerDataProvider*> m_providers;
};

// The binder of the process, over TheDataSetManager(); start-up installs it with
// SetFormulaMarketData(&TheFormulaMarketData()).
CFormulaMarketData& TheFormulaMarketData();
