// The simulated data service and the simulated feed draw from one universe and one generator: a
// stock's close for a date is the same in both, whenever either was started.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <memory>

#include "sim/dataservice/data_service_sim.h"
#include "sim/market/exchange_clock.h"
#include "sim/market/sim_market.h"

using namespace tq::sim;

TEST(DataServiceMarket, TheServiceAndTheFeedAgreeOnEveryClose)
{
    dssim::SimOptions options;   // the feed's default seed
    dssim::DataServiceSim service(options);
    MarketConfig config;         // the feed's defaults: seed and universe
    config.marketDay = DayNumber(2026, 3, 9);
    SimMarket feed(config);
    // A known stock and one from the far end of the universe.
    const std::string last = feed.GetUniverse().At(feed.GetUniverse().Count() - 1).ticker;
    for (const std::string& symbol : {std::string("IBM"), last}) {
        SCOPED_TRACE(symbol);
        const int id = feed.GetUniverse().Find(symbol);
        ASSERT_GE(id, 0);
        const QByteArray reply = service.answerRequest(
            QByteArray("7,FO,") + symbol.c_str() + ",1,t7vStockPrice,250,,03/06/2026");
        std::map<int, double> served;
        static const QRegularExpression pair(QStringLiteral("(\\d\\d)/(\\d\\d)/(\\d{4}),([0-9.]+)"));
        for (auto m = pair.globalMatch(QString::fromLatin1(reply)); m.hasNext();) {
            const auto match = m.next();
            served[DayNumber(match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt())] =
                match.captured(4).toDouble();
        }
        ASSERT_EQ(served.size(), 250u) << reply.left(200).toStdString();
        int compared = 0;
        for (const Bar& b : feed.Series(id, Interval{})) {
            const auto it = served.find(DayOf(b.time));
            if (it == served.end()) continue;
            ++compared;
            EXPECT_NEAR(it->second, b.close, 0.001) << DayOf(b.time);
        }
        EXPECT_EQ(compared, 250);
    }
}

namespace {

std::int64_t g_wallMs = 0;
std::int64_t TestWallClock() { return g_wallMs; }

} // namespace

// Two feeds started either side of 16:00 and a data service started between them, all running
// on across the close: at every moment they show the same market day, and none goes back.
TEST(DataServiceMarket, FeedsAndTheServiceStartedAcrossTheCloseAgreeOnTheDay)
{
    const auto newYork = [](int h, int m) {   // a Tuesday
        return QDateTime(QDate(2026, 3, 3), QTime(h, m), QTimeZone("America/New_York")).toMSecsSinceEpoch();
    };
    SetWallClockSource(&TestWallClock);
    const auto startFeed = [] {
        MarketConfig config;
        config.stockCount = 50;
        config.StartAt(ExchangeMarketTime());   // as the feed starts its market
        return std::make_unique<SimMarket>(config);
    };
    std::unique_ptr<SimMarket> early, late;
    std::unique_ptr<dssim::DataServiceSim> service;
    FeedTime lastEarly = 0, lastLate = 0;
    int lastServiceDay = 0;
    for (std::int64_t wall = newYork(15, 58); wall <= newYork(16, 10); wall += 20'000) {
        g_wallMs = wall;
        if (!early)
            early = startFeed();
        if (!service && wall >= newYork(15, 59))
            service = std::make_unique<dssim::DataServiceSim>(dssim::SimOptions{});
        if (!late && wall >= newYork(16, 2))
            late = startFeed();
        early->SetNow(ExchangeMarketTime());   // as a running feed moves its clock
        ASSERT_GE(early->Now(), lastEarly);
        lastEarly = early->Now();
        if (service) {
            const int serviceDay = service->MarketDay();
            ASSERT_EQ(serviceDay, DayOf(early->Now())) << wall;
            ASSERT_GE(serviceDay, lastServiceDay);
            lastServiceDay = serviceDay;
        }
        if (late) {
            late->SetNow(ExchangeMarketTime());
            ASSERT_EQ(DayOf(late->Now()), DayOf(early->Now())) << wall;
            ASSERT_GE(late->Now(), lastLate);
            lastLate = late->Now();
        }
    }
    EXPECT_EQ(lastServiceDay, DayNumber(2026, 3, 4));   // on Wednesday's session after the close
    SetWallClockSource(nullptr);
}
