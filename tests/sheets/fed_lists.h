#pragma once
// Server lists a test or benchmark fills itself and announces to the set's sink, as the feed's
// threads do: top lists (symbol, description) and symbol lists (rows of fields).

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "marketdata/data_feed.h"
#include "marketdata/feed_sets.h"

namespace tq::test {

using TopListRecords = std::vector<std::pair<std::string, std::string>>;

// What every fed set shares: no lock of its own, one sink.
template <typename Set>
class FedSet : public Set {
public:
    void EnterRead() override {}
    void LeaveRead() override {}
    void SetSink(CFeedSetSink* sink) override { m_sink = sink; }
    CFeedSetSink* GetSink() override { return m_sink; }
    bool Init() override { return true; }

protected:
    void Announce(long code, long count)
    {
        if (m_sink)
            m_sink->OnUpdate(this, code, count, 0, 0);
    }

private:
    CFeedSetSink* m_sink = nullptr;
};

class FedTopList final : public FedSet<CFeedTopListSet> {
public:
    const char* GetString(long r, short f) override
    {
        if (r < 0 || r >= long(records.size()))
            return nullptr;
        return f == 0 ? records[size_t(r)].first.c_str() : f == 1 ? records[size_t(r)].second.c_str() : nullptr;
    }
    int GetNRecs() override { return int(records.size()); }
    int GetNFields() override { return 2; }
    void GetTitle(char* b, int n) override { if (n > 0) b[0] = 0; }
    void Answer(TopListRecords r)
    {
        records = std::move(r);
        Announce(1, long(records.size()));
    }
    TopListRecords records;
};

class FedSymbolList final : public FedSet<CFeedSymbolSet> {
public:
    const char* GetString(long r, short f) override { return rows[size_t(r)][size_t(f)].c_str(); }
    DWORD GetNSymbols() override { return DWORD(rows.size()); }
    int GetNFields() override { return rows.empty() ? 0 : int(rows[0].size()); }
    bool GetTitle(char*, int) override { return false; }
    bool GetExpr(char*, int, bool, DWORD*) override { return false; }
    // code 3: the request is complete.
    void Answer(std::vector<std::vector<std::string>> r, long code)
    {
        rows = std::move(r);
        Announce(code, long(rows.size()));
    }
    std::vector<std::vector<std::string>> rows;
};

// Hands out fed sets by name; a top list named "Missing" does not exist.
class FedListFeed final : public CBaseDataFeed {
public:
    const char* GetServerName() override { return "test"; }
    CFeedTopListSet* CreateTopListSet(const char* name) override
    {
        if (std::string(name) == "Missing")
            return nullptr;
        auto& set = sets[name];
        set = std::make_unique<FedTopList>();
        return set.get();
    }
    void DeleteTopListSet(CFeedTopListSet* set) override
    {
        for (auto it = sets.begin(); it != sets.end(); ++it)
            if (it->second.get() == set) {
                sets.erase(it);
                return;
            }
    }
    CFeedSymbolSet* CreateSymbolSet(const char* expression) override
    {
        lastExpression = expression;
        symbolSet = std::make_unique<FedSymbolList>();
        return symbolSet.get();
    }
    void DeleteSymbolSet(CFeedSymbolSet*) override { symbolSet.reset(); }

    std::map<std::string, std::unique_ptr<FedTopList>> sets;
    std::unique_ptr<FedSymbolList> symbolSet;
    std::string lastExpression;
};

} // namespace tq::test
