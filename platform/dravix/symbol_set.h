#pragma once

// SymbolSet: a list of symbols or names.
//
// Expressions and their records:
//   "StockOptions,UNDERLYING[,Month[,StrikeMin[,StrikeMax[,Type]]]]"  an option chain
//       (Month "Jan".."Dec" or empty, Type "Calls"/"Puts" or empty); fields: 0 option symbol
//       ("OPRA:IBMCT"), 1 description ("IBM MAR27 100.00 CALL"), 2 strike, 3 expiration
//       "MM/DD/YYYY", 4 "Call"/"Put"
//   "Sectors"                    fields: 0 sector number, 1 sector name
//   "Industries,SECTOR"          industries of a sector (name or number): 0 number, 1 name
//   "IndustryGroups"             every industry group: 0 number, 1 name, 2 sector name
//   "IndustryGroups,GROUP"       member stocks of a group (name or number, case-insensitive):
//                                0 description, 1 qualified symbol
// The sink gets OnUpdate(set, SYMSET_NOTICE_COMPLETE, count, 0) when the list is complete.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dravix/dravix_set.h"

class DRAVIX_EXPORT SymbolSet final : public DravixSet {
public:
    bool Init();                                   // true when data were present on return
    const char* GetString(long index, short field) const;  // NULL when missing
    std::uint32_t GetNSymbols() const;
    int GetNFields() const;

private:
    friend class dravix::detail::Engine;
    explicit SymbolSet(std::string expression);
    ~SymbolSet() override;

    std::vector<std::vector<std::string>> m_rows;   // guarded by the read lock
    int m_nFields = 2;
};
