/*
 * Builds a provider's column list and publishes it. AddColumn creates each column and keeps
 * ownership of it. RegisterProviderFields runs after the columns exist: it turns each column into
 * a function-catalogue entry and registers the provider as a server-data source.
 */
#include "marketdata/column_provider.h"

#include "formula/function_catalog.h"
#include "marketdata/formula_market_data.h"

CProviderColumn* CColumnProvider::AddColumn(int userValue, int resultKind, int argumentCount,
                                            unsigned flags, const std::string& argumentTypes,
                                            const std::string& category, int id,
                                            const std::string& key, const std::string& syntax,
                                            const std::string& longTitle,
                                            const std::string& shortTitle)
{
    auto column = std::make_unique<CProviderColumn>();
    column->m_userValue = userValue;
    column->m_resultKind = resultKind;
    column->m_argumentCount = argumentCount;
    column->m_flags = flags;
    column->m_argumentTypes = argumentTypes;
    column->m_category = category;
    column->m_id = id;
    column->m_key = key;
    column->m_syntax = syntax;
    column->m_longTitle = longTitle;
    column->m_shortTitle = shortTitle;
    // Each column points back to the provider that owns it.
    column->m_provider = this;
    m_columns.push_back(std::move(column));
    // The pointer stays valid for the provider's lifetime, because the vector holds unique_ptrs:
    // growing the vector moves the owners, not the columns.
    return m_columns.back().get();
}

void RegisterProviderFields(CColumnProvider* provider)
{
    std::vector<TProviderFieldInfo> fields;
    for (const auto& column : provider->Columns()) {
        TProviderFieldInfo info;
        // The entry points at a column the provider owns, so the entry must not outlive the
        // provider.
        info.field = column.get();
        info.name = column->m_key;
        // A column without its own syntax is called by its bare key. For example, key "Last" with
        // an empty syntax gives the signature "Last".
        info.signature = column->m_syntax.empty() ? column->m_key : column->m_syntax;
        info.title = column->m_longTitle;
        info.argumentCodes = column->m_argumentTypes;
        info.typeFlag = column->m_resultKind;
        info.priceScaleWord = column->m_userValue;
        // Any non-zero argument count marks the entry as taking parameters.
        info.hasParameters = column->m_argumentCount != 0;
        fields.push_back(std::move(info));
    }
    TheFormulaMarketData().RegisterServerDataProvider(provider, provider);
    RegisterFieldProviderFunctions(provider, provider->GetName(), fields);
}
