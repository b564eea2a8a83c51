#pragma once

// The data service's catalogue: the series it offers as quote-sheet columns and formula fields,
// the categories they fall in, and the industry-group / sector table of the chooser.
// Built once when the service is constructed and read-only afterwards, so readers need no lock.

#include <functional>
#include <string>
#include <vector>

// One server series offered as a column. The four numbers keep the meaning the column-provider
// column type gives them; the data service only sets their values.
struct CRankColumn {
    int number[4] = {0, 0, 0, 0};
    std::string category;     // "Issues", "GroupSector", "Group Rank", ...
    std::string name;         // the series key the server knows, e.g. "t7vIssuesTechRank"
    std::string shortName;    // e.g. "TechRank"
    std::string title;        // e.g. "TechRank (D)"
    std::string label;        // short label, often empty

    const std::string& GetCategory() const { return category; }
    const std::string& GetName() const { return name; }
    const std::string& GetTitle() const { return title; }
};

// An industry group ("Group Rank") or a sector ("Sector Rank") of the chooser.
struct CIndustryEntry {
    std::string kind;   // "Group Rank" or "Sector Rank"
    int number = 0;     // 1-139 for groups, 1-18 for sectors
    std::string name;
};

class CRankCatalogue {
public:
    CRankCatalogue();

    const std::vector<CRankColumn>& Columns() const { return m_columns; }
    // The nine categories the provider lists; "GroupSector", "Group Rank" and "Sector Rank"
    // hold columns but are not listed.
    const std::vector<std::string>& Categories() const { return m_categories; }
    // 139 industry groups in alphabetical order, then the 18 sectors in their designed order.
    const std::vector<CIndustryEntry>& IndustryTable() const { return m_industries; }

    const CRankColumn* FindColumn(const std::string& name) const;

    // Walk the columns of one category in catalogue order (the chooser's FindFirst/FindNext).
    // Returns the index of the next column at or after `from` in the category (any column for
    // an empty category, as in every catalogue search), or -1 when there is none.
    int FindNext(const std::string& category, int from) const;

    // Two-letter request code of a category ("GR", "GS", ...); empty for an unknown category.
    static std::string CategoryCode(const std::string& category);

private:
    std::vector<CRankColumn> m_columns;
    std::vector<std::string> m_categories;
    std::vector<CIndustryEntry> m_industries;
};

// Reads the login server list from the brand settings: section "Servers", key "Count", then
// "Server1".."ServerN"; empty entries are skipped. `lookup(section, key)` answers a key's text
// ("" when absent).
std::vector<std::string> ReadLoginServerList(
    const std::function<std::string(const std::string&, const std::string&)>& lookup);
