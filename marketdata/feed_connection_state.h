#pragma once
// Whether the feed's connection counts as bad: the one test for every reader of the feed's
// connection-state parameter (kFeedParamKnownState, 20002): the stall watch, the market clock,
// the views' bad-connection background, grid and chart colours, plug-in cell flags.
//
// The parameter alone does not say it: it is 1 for every status that has a text always shown,
// "Logged on" included, which is the healthy state. Its value stays as it is (peers and
// plug-ins read it), so readers must not take it as "bad connection" on its own; they call
// FeedReportsBadConnection instead.

#include "marketdata/data_feed.h"

// The rule itself: the parameter is set and the feed is not logged on.
bool IsBadConnectionState(DWORD knownStateParam, int connectionStatus);

// The rule over a feed's current answers; false without a feed.
bool FeedReportsBadConnection(CDataFeed* feed);
