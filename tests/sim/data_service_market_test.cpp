// The simulated data service and the simulated feed draw from one universe and one generator: a
// stock's close for a date is the same in both, whenever either was started.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "sim/dataservice/data_service_sim.h"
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
