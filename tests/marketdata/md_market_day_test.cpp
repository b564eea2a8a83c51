// What day "today" is for market data: the exchange's market day, the one the feed's daily bars
// end at, not the machine's date. After the 16:00 New York close the market is on the next
// weekday's session, over a weekend on Monday's; the data service's cells ask for that day, so
// their values end on the day of the chart's newest daily bar.

#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/market_day.h"
#include "marketdata/rank_cell_provider.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/series_cache.h"
#include "marketdata/server_data_subscription.h"
#include "marketdata/tolvane_ip_port.h"
#include "sim/dataservice/data_service_sim.h"
#include "sim/market/sim_market.h"
#include "tests/support/exchange_test_clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The newest daily bar of a feed's market started now, as the chart shows it.
QDate NewestDailyBar(const std::string& symbol)
{
    tq::sim::MarketConfig config;
    config.stockCount = 50;
    config.StartAt(tq::sim::ExchangeMarketTime());   // as the feed starts its market
    tq::sim::SimMarket feed(config);
    const auto bars = feed.Series(feed.GetUniverse().Find(symbol), tq::sim::Interval{});
    int y = 0, m = 0, d = 0;
    tq::sim::CivilFromDayNumber(tq::sim::DayOf(bars.back().time), &y, &m, &d);
    return QDate(y, m, d);
}

// The newest date of the values the simulated data service answers to the service's one queued
// request, read through the client's own data connection and reply parser.
QDate NewestServedDate(CRankDataService& client, const char* column)
{
    std::string request;
    {
        std::lock_guard lock(client.Requests().Lock());
        request = client.Requests().Requests()[0]->text;
    }
    dssim::DataServiceSim service(dssim::SimOptions{});
    QByteArray reply = service.answerRequest(QByteArray::fromStdString(request));
    char* data = reply.data();
    unsigned short length = static_cast<unsigned short>(reply.size());
    int eol = 0;
    client.DataPort().FireDataIn(data, length, eol);
    std::lock_guard lock(client.Cache().Lock());
    const CRankSeriesCacheEntry* entry = client.Cache().FindSeriesCacheEntry(nullptr, "IBM", column, false);
    if (!entry || entry->records.empty())
        return {};
    int y = 0, m = 0, d = 0;
    CDataFeed::EncodedTimeToYMD(entry->records.back().time, &y, &m, &d);
    return QDate(y, m, d);
}

} // namespace

TEST(MarketDay, DataServiceValuesEndOnTheDayOfTheNewestDailyBar)
{
    const struct {
        const char* when;   // New York time
        QDate date;
        int hour;
        QDate marketDay;
    } cases[] = {
        {"Tuesday 10:00", QDate(2026, 3, 3), 10, QDate(2026, 3, 3)},
        {"Tuesday 17:00", QDate(2026, 3, 3), 17, QDate(2026, 3, 4)},
        {"Friday 17:00", QDate(2026, 3, 6), 17, QDate(2026, 3, 9)},
        {"Saturday noon", QDate(2026, 3, 7), 12, QDate(2026, 3, 9)},
    };
    tq::test::ExchangeTestClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        clock.SetNewYork(c.date, c.hour);
        CDataSetManager manager;
        CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
        CRankCellProvider cells(service, manager, [] { return true; });   // the day: its own default
        cells.InstallCellHooks();
        const char* column = "t7vIssuesTechRank";   // a daily series
        CServerDataSubscription cell(&manager, "NYSE:IBM", 0, &cells,
                                     CRankCellProvider::FieldOf(service.Catalogue().FindColumn(column)));
        cell.AttachToProvider(10);
        std::string request;
        {
            std::lock_guard lock(service.Requests().Lock());
            ASSERT_EQ(service.Requests().Size(), 1u);
            request = service.Requests().Requests()[0]->text;
        }
        EXPECT_NE(request.find(c.marketDay.toString("MM/dd/yyyy").toStdString()), std::string::npos) << request;
        EXPECT_EQ(MarketDay(), c.marketDay);
        EXPECT_EQ(NewestDailyBar("IBM"), c.marketDay);
        EXPECT_EQ(NewestServedDate(service, column), c.marketDay);
        cell.DetachFromProvider();
    }
}
