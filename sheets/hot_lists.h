#pragma once
// Hot lists: server-ranked top lists of the feed. CHotList is one request of one top list (also
// the process-wide catalogue of list names, the request with an empty name); CHotListEngine
// follows the chosen lists of one hot-list window and merges them into the window's rows.
//
// Threads: feed sinks only raise flags (or copy, for CHotList) under the set's read lock; the
// merge runs on the main thread from the view's timer. Lock order: the engine's row lock first,
// then a set's read lock.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDataFeed;
class CFeedTopListSet;
class CFeedSetSink;

class CHotList {
public:
    CHotList(std::string listName, bool oneShot);
    ~CHotList();
    CHotList(const CHotList&) = delete;
    CHotList& operator=(const CHotList&) = delete;

    // Asks the feed for the list; false when the feed has no set for it.
    bool Request(CDataFeed* feed);
    void Release();
    // Copies the set's records (field 0 symbol, field 1 description); called by the sink.
    void CopyResults();

    std::vector<std::string> Symbols() const;
    std::vector<std::string> Descriptions() const;
    bool IsLoaded() const { return m_loaded.load(); }
    const std::string& ListName() const { return m_listName; }

private:
    class Sink;
    mutable std::mutex m_lock;   // the arrays, read by the GUI while the feed copies into them
    std::vector<std::string> m_symbols;
    std::vector<std::string> m_descriptions;
    CDataFeed* m_feed = nullptr;
    CFeedTopListSet* m_set = nullptr;
    std::unique_ptr<Sink> m_sink;
    std::string m_listName;
    std::atomic<bool> m_loaded{false};
    bool m_oneShot;
};

// The process-wide catalogue of the server's top lists (names in Symbols(), texts in
// Descriptions()).
CHotList& HotListCatalogue();

// Whether a name chosen for a window, stored or imported names a top list. The empty name is the
// catalogue's request: asked for as a list it would show the list names as rows of symbols.
bool NamesAHotList(const std::string& name);

// One symbol of a hot-list window. The filter formula belongs to the view, which builds it from
// its copy of the rows.
struct CHotListRow {
    std::string symbol;
    std::vector<std::string> lists;   // the chosen lists that hold the symbol
    std::string description;
    int rank = -1;                    // -1 when more than one list is chosen
    // The ranking value the Basis column shows: the record's third field where the server sends
    // one (the simulated market puts the company's name in the description), else the
    // description. Empty, like the description, when more than one list is chosen.
    std::string basis;
};

struct CHotListSettings {
    int refreshRateSeconds = 30;
    int maxItems = 100;
    bool anyList = true;       // false: only symbols present in every chosen list
    bool continuous = true;    // false: each list is taken once, on its first non-empty answer
    std::vector<std::string> names;
    std::string filter;
};

class CHotListEngine {
public:
    CHotListEngine(CDataFeed* feed, CHotListSettings settings);
    ~CHotListEngine();
    CHotListEngine(const CHotListEngine&) = delete;
    CHotListEngine& operator=(const CHotListEngine&) = delete;

    // Requests every chosen list in order; stops at the first the feed cannot give. Returns the
    // number of lists requested (0: the window cannot be made).
    int Start();
    // Rebuilds every list whose changed flag is set, in list order; true when any was.
    bool ProcessChangedLists();
    // When the rows changed since the last call: clears the flag, copies the rows into *out and
    // returns true. An empty copy means the window must clear its rows.
    bool TakeRowsIfChanged(std::vector<CHotListRow>* out);
    std::vector<CHotListRow> Rows() const;
    const CHotListSettings& Settings() const { return m_settings; }

    // Feed side: list i answered (records present or not).
    void NoteListChanged(int list, bool hasRecords);

private:
    struct Entry {
        std::string symbol;
        std::string description;
        int rank;
        std::string basis;
    };
    struct List;
    void RebuildList(int i);

    CDataFeed* m_feed;
    CHotListSettings m_settings;
    mutable std::mutex m_lock;   // the rows and the per-list results
    std::vector<std::unique_ptr<List>> m_lists;
    std::vector<CHotListRow> m_rows;
    bool m_rowsChanged = true;
};
