#include "sheets/hot_lists.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "marketdata/data_feed.h"
#include "marketdata/feed_sets.h"

namespace {

std::string FieldText(CFeedTopListSet* set, long record, short field)
{
    const char* text = set->GetString(record, field);
    return text ? std::string(text) : std::string();
}

} // namespace

// --- CHotList --------------------------------------------------------------------------------

class CHotList::Sink final : public CFeedSetSink {
public:
    explicit Sink(CHotList* owner) : m_owner(owner) {}
    long OnUpdate(CFeedSet*, long, long, long, long) override
    {
        m_owner->CopyResults();
        return 0;
    }

private:
    CHotList* m_owner;
};

CHotList::CHotList(std::string listName, bool oneShot) : m_listName(std::move(listName)), m_oneShot(oneShot) {}

CHotList::~CHotList()
{
    Release();
}

bool CHotList::Request(CDataFeed* feed)
{
    Release();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_symbols.clear();
        m_descriptions.clear();
    }
    m_loaded = false;
    if (!feed)
        return false;
    CFeedTopListSet* set = feed->CreateTopListSet(m_listName.c_str());
    if (!set)
        return false;
    m_feed = feed;
    m_set = set;
    m_sink = std::make_unique<Sink>(this);
    set->SetSink(m_sink.get());
    set->Init();
    CopyResults();
    return true;
}

void CHotList::Release()
{
    if (m_set) {
        // Detaching first guarantees no callback runs once the set is gone.
        m_set->SetSink(nullptr);
        m_feed->DeleteTopListSet(m_set);
        m_set = nullptr;
    }
    m_sink.reset();
    m_feed = nullptr;
}

void CHotList::CopyResults()
{
    CFeedTopListSet* set = m_set;
    if (!set)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_oneShot && !m_symbols.empty())
        return;
    CFeedReadLock read(set);
    const int count = set->GetNRecs();
    if (count > 0) {
        m_symbols.clear();
        m_descriptions.clear();
    }
    for (int r = 0; r < count; ++r) {
        std::string symbol = FieldText(set, r, 0);
        if (symbol.empty())
            continue;
        m_symbols.push_back(std::move(symbol));
        m_descriptions.push_back(set->GetNFields() > 1 ? FieldText(set, r, 1) : std::string());
    }
    if (!m_symbols.empty())
        m_loaded = true;
}

std::vector<std::string> CHotList::Symbols() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_symbols;
}

std::vector<std::string> CHotList::Descriptions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_descriptions;
}

CHotList& HotListCatalogue()
{
    // Never destroyed: shut-down releases it while the feed still exists, and no destructor may
    // touch a feed that is already gone at exit.
    static CHotList* const catalogue = new CHotList(std::string(), false);
    return *catalogue;
}

// --- CHotListEngine ----------------------------------------------------------------------------

class CHotListListSink final : public CFeedSetSink {
public:
    CHotListListSink(CHotListEngine* engine, int index) : m_engine(engine), m_index(index) {}
    long OnUpdate(CFeedSet* set, long, long, long, long) override
    {
        auto* topList = static_cast<CFeedTopListSet*>(set);
        CFeedReadLock read(topList);
        m_engine->NoteListChanged(m_index, topList->GetNRecs() > 0);
        return 0;
    }

private:
    CHotListEngine* m_engine;
    int m_index;
};

struct CHotListEngine::List {
    std::string name;
    CFeedTopListSet* set = nullptr;
    std::unique_ptr<CHotListListSink> sink;
    std::vector<Entry> results;
    std::atomic<bool> received{false};
    std::atomic<bool> changed{false};
};

bool NamesAHotList(const std::string& name) { return !name.empty(); }

CHotListEngine::CHotListEngine(CDataFeed* feed, CHotListSettings settings)
    : m_feed(feed), m_settings(std::move(settings))
{
    std::erase_if(m_settings.names, [](const std::string& name) { return !NamesAHotList(name); });
}

CHotListEngine::~CHotListEngine()
{
    for (auto& list : m_lists) {
        if (list->set) {
            list->set->SetSink(nullptr);
            m_feed->DeleteTopListSet(list->set);
        }
    }
}

int CHotListEngine::Start()
{
    if (!m_feed)
        return 0;
    // Every list slot exists before the first sink can fire, so the sinks never see the array
    // grow.
    std::vector<CFeedTopListSet*> sets;
    for (const std::string& name : m_settings.names) {
        CFeedTopListSet* set = m_feed->CreateTopListSet(name.c_str());
        if (!set)
            break;
        sets.push_back(set);
    }
    for (size_t i = 0; i < sets.size(); ++i) {
        auto list = std::make_unique<List>();
        list->name = m_settings.names[i];
        list->set = sets[i];
        list->sink = std::make_unique<CHotListListSink>(this, int(i));
        m_lists.push_back(std::move(list));
    }
    for (auto& list : m_lists) {
        list->set->SetSink(list->sink.get());
        list->set->Init();
        CFeedReadLock read(list->set);
        if (list->set->GetNRecs() > 0)
            NoteListChanged(int(&list - &m_lists[0]), true);
    }
    return int(m_lists.size());
}

void CHotListEngine::NoteListChanged(int index, bool hasRecords)
{
    if (index < 0 || index >= int(m_lists.size()))
        return;
    List& list = *m_lists[size_t(index)];
    if (!m_settings.continuous && list.received.load())
        return;
    if (hasRecords)
        list.received = true;
    list.changed = true;
}

bool CHotListEngine::ProcessChangedLists()
{
    bool any = false;
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < m_lists.size(); ++i) {
        if (m_lists[i]->changed.load()) {
            RebuildList(int(i));
            any = true;
        }
    }
    return any;
}

void CHotListEngine::RebuildList(int i)
{
    List& list = *m_lists[size_t(i)];
    std::vector<Entry> results;
    {
        CFeedReadLock read(list.set);
        const int count = std::min(list.set->GetNRecs(), std::max(0, m_settings.maxItems));
        const bool valueField = list.set->GetNFields() > 2;
        for (int r = 0; r < count; ++r) {
            std::string symbol = FieldText(list.set, r, 0);
            std::string description = FieldText(list.set, r, 1);
            if (symbol.empty() || description.empty())
                continue;
            std::string basis = valueField ? FieldText(list.set, r, 2) : description;
            results.push_back({std::move(symbol), std::move(description), r, std::move(basis)});
        }
    }
    list.changed = false;
    // An empty answer (a server between two lists) keeps what the window shows: the rows and
    // this list's last results, which the other lists are matched against.
    if (results.empty())
        return;
    list.results = std::move(results);

    std::vector<const Entry*> merged;
    merged.reserve(list.results.size());
    if (m_settings.anyList) {
        for (const Entry& e : list.results)
            merged.push_back(&e);
    } else {
        std::vector<std::unordered_set<std::string>> others;
        for (size_t k = 0; k < m_lists.size(); ++k) {
            if (int(k) == i)
                continue;
            std::unordered_set<std::string> names;
            for (const Entry& e : m_lists[k]->results)
                names.insert(e.symbol);
            others.push_back(std::move(names));
        }
        for (const Entry& e : list.results) {
            bool everywhere = true;
            for (const auto& names : others)
                everywhere = everywhere && names.count(e.symbol) != 0;
            if (everywhere)
                merged.push_back(&e);
        }
    }

    const bool several = m_settings.names.size() > 1;
    std::unordered_map<std::string, size_t> rowOf;
    rowOf.reserve(m_rows.size() + merged.size());
    for (size_t r = 0; r < m_rows.size(); ++r)
        rowOf.emplace(m_rows[r].symbol, r);
    std::unordered_set<std::string> present;
    present.reserve(merged.size());
    for (const Entry* e : merged) {
        present.insert(e->symbol);
        auto found = rowOf.find(e->symbol);
        if (found == rowOf.end()) {
            CHotListRow row;
            row.symbol = e->symbol;
            row.lists.push_back(list.name);
            row.description = several ? std::string() : e->description;
            row.basis = several ? std::string() : e->basis;
            row.rank = several ? -1 : e->rank;
            rowOf.emplace(row.symbol, m_rows.size());
            m_rows.push_back(std::move(row));
            continue;
        }
        CHotListRow& row = m_rows[found->second];
        if (std::find(row.lists.begin(), row.lists.end(), list.name) == row.lists.end())
            row.lists.push_back(list.name);
        row.description = several ? std::string() : e->description;
        row.basis = several ? std::string() : e->basis;
        row.rank = several ? -1 : e->rank;
    }
    // A row goes only when no chosen list names it any more. With "every list" a symbol missing
    // from this list cannot be in all of them, whichever lists name it.
    for (CHotListRow& row : m_rows) {
        if (present.count(row.symbol))
            continue;
        if (!m_settings.anyList)
            row.lists.clear();
        else
            row.lists.erase(std::remove(row.lists.begin(), row.lists.end(), list.name), row.lists.end());
    }
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [](const CHotListRow& row) { return row.lists.empty(); }),
                 m_rows.end());
    m_rowsChanged = true;
}

bool CHotListEngine::TakeRowsIfChanged(std::vector<CHotListRow>* out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_rowsChanged)
        return false;
    m_rowsChanged = false;
    *out = m_rows;
    return true;
}

std::vector<CHotListRow> CHotListEngine::Rows() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rows;
}
