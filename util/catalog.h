#pragma once
// CCatalog: the entries of the series and function catalogues, grouped by category. A search by
// category walks the entries in the order they were added; an empty category matches every entry.

#include <QString>
#include <memory>
#include <vector>

// The one rule of a search by category, for every catalogue however it keeps its texts: an entry
// belongs to the search when its category is the searched text (exact compare), or to any search
// that names no category.
template <class Text>
bool IsInCatalogCategory(const Text& entryCategory, const Text& searched)
{
    return searched.size() == 0 || entryCategory == searched;
}

class CCatalogEntry {
public:
    CCatalogEntry(QString category, QString name, QString title)
        : m_category(std::move(category)), m_name(std::move(name)), m_title(std::move(title)) {}
    QString GetCategory() const { return m_category; }
    QString GetName() const { return m_name; }
    QString GetTitle() const { return m_title; }

private:
    QString m_category;
    QString m_name;
    QString m_title;
};

class CCatalog {
public:
    void Add(const QString& category, const QString& name, const QString& title);
    int Count() const { return int(m_entries.size()); }
    // Entries of the category (exact compare); every entry for an empty text.
    int CountInCategory(const QString& category) const;
    // The first entry of the category from position 0; null when none. position is left after it.
    const CCatalogEntry* FindFirst(const QString& category, int& position) const;
    const CCatalogEntry* FindNext(const QString& category, int& position) const;

private:
    std::vector<std::unique_ptr<CCatalogEntry>> m_entries;
};
