/*
 * Decides whether a connection counts as bad, either from a given parameter and status or by
 * asking a feed for both.
 */
#include "marketdata/feed_connection_state.h"

bool IsBadConnectionState(DWORD knownStateParam, int connectionStatus)
{
    // A parameter of 1 with a logged-on status still gives false, since the parameter alone is not
    // enough.
    return knownStateParam != 0 && connectionStatus != kFeedStatusLoggedOn;
}

bool FeedReportsBadConnection(CDataFeed* feed)
{
    if (!feed)
        return false;
    return IsBadConnectionState(feed->GetParam(kFeedParamKnownState), feed->GetConnectionStatus());
}
