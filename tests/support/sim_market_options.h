#pragma once
// The simulated markets the feed, study and chart tests run over.

#include "util/home_folder.h"
#include "platform/dravix/dravix_client.h"

namespace tq::test {

// A simulated market of `stocks` stocks that moves only when the test pumps it, its files kept in
// the test's program home folder.
inline dravix::SimOptions ManualMarket(int stocks)
{
    dravix::SimOptions o;
    o.mode = dravix::DeliveryMode::Manual;
    o.stockCount = stocks;
    o.homeFolder = ProgramHomeFolder().toStdString();
    return o;
}

// A simulated market of `stocks` stocks that moves on its own thread, eventsPerSecond trades and
// quote changes a second, its files kept in the test's program home folder.
inline dravix::SimOptions ThreadedMarket(int stocks, double eventsPerSecond)
{
    dravix::SimOptions o;
    o.mode = dravix::DeliveryMode::Threaded;
    o.stockCount = stocks;
    o.eventsPerSecond = eventsPerSecond;
    o.homeFolder = ProgramHomeFolder().toStdString();
    return o;
}

} // namespace tq::test
