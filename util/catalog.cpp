#include "util/catalog.h"

void CCatalog::Add(const QString& category, const QString& name, const QString& title)
{
    m_entries.push_back(std::make_unique<CCatalogEntry>(category, name, title));
}

int CCatalog::CountInCategory(const QString& category) const
{
    int count = 0;
    for (const auto& entry : m_entries)
        if (IsInCatalogCategory(entry->GetCategory(), category))
            ++count;
    return count;
}

const CCatalogEntry* CCatalog::FindFirst(const QString& category, int& position) const
{
    position = 0;
    return FindNext(category, position);
}

const CCatalogEntry* CCatalog::FindNext(const QString& category, int& position) const
{
    for (int i = qMax(0, position); i < Count(); ++i) {
        const CCatalogEntry* entry = m_entries[size_t(i)].get();
        if (IsInCatalogCategory(entry->GetCategory(), category)) {
            position = i + 1;
            return entry;
        }
    }
    position = Count();
    return nullptr;
}
