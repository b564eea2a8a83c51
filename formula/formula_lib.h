#pragma once
// CFormulaLib: the user's library of named formulas ("FormulaLib.inf"), offered by the Save,
// Load and Delete buttons of every formula panel. One instance for the program; read once at
// start-up, written back whole after every change (SetFormula and RemoveFormula do not save).
//
// File (fixed order, read by position):
//   [AlertMgr]            ("[VqAlertMgr]" accepted on reading)
//   Version=1.0
//   Count=<n>
//   Name=<name>           n times: a name and the formula as an expression block
//   <StartExpr>
//   <formula lines, joined with CR LF when read>
//   <EndExpr>

#include <QString>
#include <string>
#include <vector>

struct CFormulaLibEntry {
    std::string m_name;
    std::string m_formula;   // lines joined with CR LF
};

class CFormulaLib {
public:
    static CFormulaLib& Instance();
    static QString DefaultPath();   // "FormulaLib.inf" in the program's home folder

    // Appends every complete entry of the file (names are not checked on loading). A missing,
    // unreadable or foreign file reads nothing; a truncated one reads the entries before the
    // cut, and an entry whose formula the end of the file cut off is dropped.
    void Load(const QString& path = DefaultPath());
    // Writes the whole library; false when the file could not be written (the old file stays),
    // with the reason in *error when asked for.
    bool Save(const QString& path = DefaultPath(), QString* error = nullptr) const;

    // The entry a name means is FindLibraryName's (exact spelling first, then any case).
    // Replaces the formula of the entry of that name or appends a new entry.
    void SetFormula(const std::string& name, const std::string& formula);
    // Removes the entry of that name; false when there is none.
    bool RemoveFormula(const std::string& name);
    // The formula of the entry of that name; empty when none.
    std::string GetFormula(const std::string& name) const;

    const std::vector<CFormulaLibEntry>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    int IndexOf(const std::string& name) const;

    std::vector<CFormulaLibEntry> m_entries;
};

