#pragma once
// Which side of a link change carries the all-sessions state.

#include "util/app_preferences.h"

// Whether a link change carries the all-sessions state to a document that took the symbol
// (`takeSymbol`) and/or the interval (`takeInterval`): the preference ties the state to the
// symbol link or, when off, to the interval link, so a side not taken leaves it alone.
inline bool LinkChangeTakesAllSessions(bool takeInterval, bool takeSymbol)
{
    return g_AppPreferences.AllSessions != 0 ? takeSymbol : takeInterval;
}
