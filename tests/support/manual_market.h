#pragma once
// The simulated market most feed, study and chart tests run over.

#include "app/util/home_folder.h"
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

} // namespace tq::test
