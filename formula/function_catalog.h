#pragma once
// CFunctionCatalog: the formula language's vocabulary. One process-wide list of entries, each a
// keyword, quote field, bar-series function, option Greek or data-provider field, with its
// function code (the token kind of the word), argument pattern, value type and data source.
//
// The 211 built-in entries exist from the first use of the catalogue; providers add their fields
// at start-up (codes from 2000, never reused while the program runs) and remove them when they
// go. Lookups by name ignore case; lookups by code answer with the first entry of that code
// (aliases share a code).
//
// Threads: changed on the main thread only; lookups may come from any thread and take a shared
// lock. Entries are never moved while they exist, so a returned pointer stays good until its
// provider is unregistered.

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formula/formula_token.h"

class CColumnProvider;
class CProviderColumn;

struct CFunctionCatalogEntry {
    CColumnProvider* m_ownerProvider = nullptr;   // none for built-ins
    CProviderColumn* m_providerField = nullptr;   // the provider's own field object
    std::string m_name;
    int m_code = 0;
    int m_hasArguments = 0;
    std::string m_argumentCodes;   // S # I R E (F A): one letter per argument position
    int m_valueType = 2;           // 2 number, 4 text
    int m_source = 0;              // 0 keyword, 1 quote field, 2 bar series, 3 provider, 4 Greek
    int m_fieldNumber = -1;
    std::string m_groupKey;        // feed-side series name of a bar-series function ("ma", ...)
    std::string m_label;           // record field holding the value ("Close", "Signal", ...)
    TInternedText m_tokenLabel;    // m_label as its tokens hold it
    std::string m_signature;       // "MA(Source,Length,Offset,Interval,[Ref],[Symbol])"
    std::string m_description;
    int m_priceScale = 0;          // 1: the value lies on the symbol's price scale
    std::string m_extraText;       // provider fields: the provider's name
    int m_categoryMask = 0;        // 0: every field list; else lists whose filter shares a bit
};

// One field of a data-field provider, as the registering code describes it.
struct TProviderFieldInfo {
    CProviderColumn* field = nullptr;
    std::string name;
    std::string signature;
    std::string title;             // becomes the entry's description
    std::string argumentCodes;
    int typeFlag = 0;              // 0 number, 1 text
    int priceScaleWord = 0;        // the field's first integer word
    bool hasParameters = false;    // the field's parameter list is not empty
};

class CFunctionCatalog {
public:
    CFunctionCatalog();
    ~CFunctionCatalog();
    CFunctionCatalog(const CFunctionCatalog&) = delete;
    CFunctionCatalog& operator=(const CFunctionCatalog&) = delete;

    // The process-wide catalogue (built on first use with the built-in entries).
    static CFunctionCatalog& Instance();

    // Code of the first entry named word (case ignored); 1 (identifier) when none.
    int FindCodeByName(std::string_view word) const;
    // First entry of that code, or null.
    const CFunctionCatalogEntry* FindByCode(int code) const;
    bool HasArguments(int code) const;
    // Next index after `after` whose category mask is 0 or shares a bit with mask; -1 at the end.
    int FindNextByMask(int mask, int after) const;
    int FindFirstByMask(int mask) const { return FindNextByMask(mask, -1); }
    int Count() const;
    // Entry at an index (null when out of range). Copy what you need when providers may change.
    const CFunctionCatalogEntry* At(int index) const;
    // Name of the first entry with that field number; empty when none.
    std::string NameByFieldNumber(int fieldNumber) const;
    static bool IsBarSeries(const CFunctionCatalogEntry& e) { return e.m_source == 2; }

    // Adds one entry per field (codes from the next dynamic code); returns the first code given.
    int RegisterProviderFields(CColumnProvider* provider, const std::string& providerName,
                               const std::vector<TProviderFieldInfo>& fields);
    // Removes and deletes every entry owned by provider.
    void UnregisterProvider(CColumnProvider* provider);
    int NextDynamicCode() const;

private:
    void AddBuiltIns();
    void Reindex();   // rebuilds the name and code maps; caller holds the write lock

    mutable std::shared_mutex m_lock;
    std::vector<std::unique_ptr<CFunctionCatalogEntry>> m_entries;
    std::unordered_map<std::string, int> m_byName;   // upper-cased name -> first index
    std::unordered_map<int, int> m_byCode;           // code -> first index
    // Codes some entry of which takes arguments: Parse asks for every token.
    std::unordered_set<int> m_codesWithArguments;
    int m_nextCode = 2000;
};

// Provider registration as the start-up sequence and the plug-in manager call it.
int RegisterFieldProviderFunctions(CColumnProvider* provider, const std::string& providerName,
                                   const std::vector<TProviderFieldInfo>& fields);
void UnregisterFieldProviderFunctions(CColumnProvider* provider);
