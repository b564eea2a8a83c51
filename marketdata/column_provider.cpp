#include "marketdata/column_provider.h"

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
    column->m_provider = this;
    m_columns.push_back(std::move(column));
    return m_columns.back().get();
}
