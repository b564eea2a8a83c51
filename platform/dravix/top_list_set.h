#pragma once

// TopListSet: a server-ranked list of symbols.
//
// Expression: a list name, or "" for the catalogue of lists. Lists (case-insensitive names):
//   "NetGainers", "NetLosers", "PctGainers", "PctLosers", "MostActive", "MostActiveValue",
//   "NYSE PctGainers", "NYSE PctLosers", "NASDAQ PctGainers", "NASDAQ PctLosers",
//   "NewHighs", "NewLows", "GapUp", "GapDown"
// Records of a list: field 0 the qualified symbol, field 1 its description, field 2 the
// ranking value as text (net change, percent, volume ...). Records of the catalogue: field 0 the
// list name, field 1 its description. At most 100 records; the list is re-ranked about once a
// second while the market runs and the sink gets OnUpdate(set, 1, count, 0) when it changed.

#include <string>
#include <vector>

#include "platform/dravix/dravix_set.h"

class DRAVIX_EXPORT TopListSet final : public DravixSet {
public:
    bool Init();                                   // true when data were present on return
    const char* GetString(long record, short field) const;  // NULL when missing
    int GetNRecs() const;
    int GetNFields() const;

private:
    friend class dravix::detail::Engine;
    explicit TopListSet(std::string expression);
    ~TopListSet() override;

    std::vector<std::vector<std::string>> m_rows;   // guarded by the read lock
    int m_nFields = 3;
    int m_listId = -1;
};
