#pragma once
// What the tick displays read of a tick record set: its field indexes, and the title a set
// gives itself.

#include "tq_plugin_feed.h"

#include <string>

namespace tqkit {

struct TickFields {
    short kind = -1, price = -1, size = -1, indicator = -1, seconds = -1, priceType = -1, flags = -1,
          exchange = -1;

    void Read(tqsdk::IPluginRecordSet* set)
    {
        kind = set->GetFieldIx("BASCodes");
        price = set->GetFieldIx("Price");
        size = set->GetFieldIx("Size");
        indicator = set->GetFieldIx("Indicator");
        seconds = set->GetFieldIx("Seconds");
        priceType = set->GetFieldIx("Price Type");
        flags = set->GetFieldIx("Flags");
        exchange = set->GetFieldIx("Exchange");
    }
};

// The set's title followed by its interval text; the fallback when the set has no title.
inline std::string SetTitle(tqsdk::IPluginRecordSet* set, const std::string& fallback)
{
    char title[132] = {};
    if (!set->GetTitle(title, 131) || !title[0])
        return fallback;
    set->GetIntervalString(title, 131, true);
    return title;
}

} // namespace tqkit
