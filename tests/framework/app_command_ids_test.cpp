// The program's command ids: one table, each id (or range of list items) with one meaning.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "framework/app_command_ids.h"

// The table is copied so it can be sorted by first id. Once sorted, comparing only neighbours is
// enough: each range has first <= last, so if every start lies past the previous end, no range can
// reach any later one.
TEST(AppCommandIds, EveryIdHasOneMeaning)
{
    std::vector<AppCommandIdEntry> entries(std::begin(kAppCommandIdTable), std::end(kAppCommandIdTable));
    std::set<std::string> names;
    for (const AppCommandIdEntry& e : entries) {
        // A range whose first id is above its last would hold no ids, and it would also defeat the
        // neighbour check below.
        EXPECT_LE(e.first, e.last) << e.name;
        // set::insert reports false for a name already seen, so a repeated name fails here.
        EXPECT_TRUE(names.insert(e.name).second) << e.name << " is named twice";
    }
    std::sort(entries.begin(), entries.end(),
              [](const AppCommandIdEntry& a, const AppCommandIdEntry& b) { return a.first < b.first; });
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_GT(entries[i].first, entries[i - 1].last)
            << entries[i].name << " (" << entries[i].first << ") clashes with " << entries[i - 1].name << " ("
            << entries[i - 1].first << "-" << entries[i - 1].last << ")";
}
