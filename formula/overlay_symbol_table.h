#pragma once
// COverlaySymbolTable: the secondary and tertiary overlay symbols a chart shows beside its main
// symbol, per main symbol, with two defaults for every other symbol ("AutoTier.inf").
//
// File:
//   [AutoTier]              ("[VqAutoTier]" accepted on reading)
//   Version=1.01
//   DefaultSecondary=<symbol>     (only from version 1.01 on)
//   DefaultTertiary=<symbol>
//   <primary>\<secondary>\<tertiary>     per entry, until an empty line or the end

#include <QString>
#include <string>
#include <vector>

struct CAutoTierEntry {
    CAutoTierEntry(std::string primary, std::string secondary, std::string tertiary)
        : m_primary(std::move(primary)),
          m_secondary(std::move(secondary)),
          m_tertiary(std::move(tertiary))
    {
    }
    std::string m_primary;
    std::string m_secondary;
    std::string m_tertiary;
};

class COverlaySymbolTable {
public:
    static COverlaySymbolTable& Instance();
    static QString DefaultPath();   // "AutoTier.inf" in the program's home folder

    // Reads the file into the table (appending entries); a missing, unreadable or foreign file
    // leaves the table as it is.
    void Load(const QString& path = DefaultPath());
    // Writes the table anew; false when the file could not be written (the old file stays).
    bool Save(const QString& path = DefaultPath()) const;

    // Whether two symbol texts name one instrument. The formula layer cannot ask the feed, so
    // the windows hand in the feed's rule (IsSameInstrument); without it texts compare ignoring
    // case.
    using SameSymbolRule = bool (*)(const std::string&, const std::string&);
    // The first entry whose primary symbol names the symbol's instrument, or null.
    const CAutoTierEntry* Find(const std::string& symbol, SameSymbolRule same = nullptr) const;
    // The entry's symbol when it exists and is not empty, else the default.
    std::string SecondarySymbol(const std::string& symbol, SameSymbolRule same = nullptr) const;
    std::string TertiarySymbol(const std::string& symbol, SameSymbolRule same = nullptr) const;

    std::vector<CAutoTierEntry> m_entries;
    std::string m_defaultSecondary;
    std::string m_defaultTertiary;
};

// The Overlay Symbols page saves the program's table after each change (start-up reads it with
// COverlaySymbolTable::Instance().Load(), behind "Initializing AutoTier...").
bool SaveAutoTier();
