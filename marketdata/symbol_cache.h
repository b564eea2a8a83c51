#pragma once
// CSymbolCache: typed symbols and what the feed qualified them to, kept across runs in the file
// "SqSymbols.inf". One line per entry, in cache order: the qualified symbol, a backslash, the
// typed symbol, a bare line feed. The file has no header; other programs of the same family read
// it, so the layout stays exactly this.
//
// Main thread only (qualification runs there).

#include <string>
#include <vector>

class CSymbolCache {
public:
    struct Entry {
        std::string typed;
        std::string qualified;
    };

    inline static const char* const kFileName = "SqSymbols.inf";

    // The folder the file lives in; the file name is joined to it.
    void SetFolder(const std::string& folder) { m_folder = folder; }
    std::string FilePath() const;

    // The qualified form of the first entry whose typed symbol equals `typed` ignoring case;
    // false when none does. An empty text never matches.
    bool Lookup(const std::string& typed, std::string* qualified) const;
    void Add(const std::string& typed, const std::string& qualified);
    const std::vector<Entry>& Entries() const { return m_entries; }

    // Appends the file's entries; a missing file adds nothing.
    void Load();
    // Writes the file anew; a write error ends writing quietly (what was written stays).
    void Save() const;
    void Clear() { m_entries.clear(); }
    // Deletes the file and clears the cache.
    void DeleteFile();

private:
    std::string m_folder;
    std::vector<Entry> m_entries;
};
