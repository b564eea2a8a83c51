#pragma once
// CColorStudyLib: named rule lists of colour studies ("ColorStudyLib.inf"), recalled and stored
// by the "Color Study" dialog. A rule is a condition formula with a bar colour.
//
// File (fixed order, read by position; only the first line is compared):
//   [ColorStudyMgr]
//   Version=1.0
//   Count=<entries>
//   Name=<name>              per entry
//   Count=<rules>            (same key as the library count; told apart by position)
//   Color=<%lu>              per rule, followed by the formula as an expression block
//   <StartExpr> ... <EndExpr>

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

struct CColorStudyLibEntry {
    std::string m_name;
    std::vector<std::string> m_formulas;   // rule i is formula i with colour i
    std::vector<std::uint32_t> m_colors;
};

class CColorStudyLib {
public:
    static CColorStudyLib& Instance();
    static QString DefaultPath();   // "ColorStudyLib.inf" in the program's home folder

    // Appends every entry of the file (empty names and formulas included); a missing,
    // unreadable or foreign file reads nothing, a truncated one what is there.
    void Load(const QString& path = DefaultPath());
    // Writes the whole library; false when the file could not be written (the old file stays),
    // with the reason in *error when asked for.
    bool Save(const QString& path = DefaultPath(), QString* error = nullptr) const;

    std::vector<CColorStudyLibEntry>& Entries() { return m_entries; }
    const std::vector<CColorStudyLibEntry>& Entries() const { return m_entries; }

private:
    std::vector<CColorStudyLibEntry> m_entries;
};
