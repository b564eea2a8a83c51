// A decimal typed in a formula or a field alert against the same price from the feed (a trade or
// a quote of its price type, and the simulated tape's own trades) and from a daily history file
// of the user's: each formula is bound to the simulated market through the data-set manager as a
// sheet's is, and each alert is checked by the alert window's own timer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formula/parser.h"
#include "formula_ui/simple_alert_doc.h"
#include "formula_ui/simple_alert_view.h"
#include "framework/auto_proxy.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "util/app_preferences.h"
#include "util/home_folder.h"

namespace {

// A decimal as typed, and the same price as a feed sends it: units of a price type.
struct TypedPrice {
    const char* text;
    std::uint32_t units;
    std::uint8_t priceType;
};

const TypedPrice kPrices[] = {
    {"37.65", 3765, 12},   {"38.35", 3835, 12},          {"36.45", 3645, 12},
    {"1.08595", 108595, 15}, {"0.1", 10, 12},            {"100.07", 10007, 12},
    {"1234.5678", 12345678, 14}, {"4294.967295", 4294967295u, 16}, {"0.0001", 1, 14},
};

// The daily history file the market reads at start: one day per price, that price its open,
// high, low and close.
constexpr const char* kHistoryTicker = "TYPD";

bool WriteHistoryFile()
{
    if (!QDir().mkpath(ProgramHomePath(QStringLiteral("MarketData"))))
        return false;
    QFile file(ProgramHomePath(QStringLiteral("MarketData/%1.csv").arg(kHistoryTicker)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "Date,Open,High,Low,Close,Volume\n";
    int day = 5;   // weekdays of January 2026 from Monday the 5th
    for (const TypedPrice& p : kPrices) {
        text += QByteArray("2026-01-") + (day < 10 ? "0" : "") + QByteArray::number(day) + ',' + p.text + ',' +
                p.text + ',' + p.text + ',' + p.text + ",1000\n";
        day += (day % 7 == 2) ? 3 : 1;   // Friday the 9th, 16th, ... to Monday
    }
    return file.write(text) == text.size();
}

class TypedPrices : public ::testing::Test {
protected:
    TypedPrices() : history(WriteHistoryFile()), client(tq::test::ManualMarket(300)), feed(&client)
    {
        client.SimLogon("tester");
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
        g_AppPreferences.Silence = 1;
        CAutoProxy::Services().broadcastAlert = [this](int, const QString& symbol, const QString& text,
                                                       uint32_t, uint32_t) {
            fired.push_back((symbol + ' ' + text).toStdString());
        };
    }
    ~TypedPrices() override
    {
        CAutoProxy::Services().broadcastAlert = nullptr;
        g_AppPreferences.Silence = 0;
        formulas.clear();
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }

    // A formula bound as a sheet binds it; its data attached and delivered.
    TParser& Formula(const std::string& symbol, const std::string& text)
    {
        formulas.push_back(std::make_unique<TParser>(symbol, "D", text, 0));
        TParser& p = *formulas.back();
        p.Parse(1, 0, 1, 0);
        EXPECT_EQ(p.GetErrorCount(), 0) << text;
        Deliver();
        return p;
    }
    void Deliver()
    {
        for (int round = 0; round < 3; ++round) {
            manager.ProcessPendingRequests();
            client.Pump();
        }
    }
    // The formula's first answer: 1 true, 0 false, -1 no value.
    static int Answer(const TParser& p)
    {
        double v = 0.0;
        return p.ReadValue(&v) ? int(v) : -1;
    }
    void Trade(const char* symbol, double price)
    {
        ASSERT_TRUE(client.InjectTrade(symbol, price, 100));
        client.Pump();
    }

    bool history;
    DravixClient client;
    CDravixFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
    std::vector<std::unique_ptr<TParser>> formulas;
    std::vector<std::string> fired;
};

// A trade and a quote at a price of the feed's price type equal the price typed in a formula.
TEST_F(TypedPrices, FeedTradesAndQuotesEqualTheTypedPrice)
{
    for (const TypedPrice& p : kPrices) {
        SCOPED_TRACE(p.text);
        const double price = PriceFromFeed(p.units, p.priceType);
        const std::string t = p.text;
        TParser& equal = Formula("IBM", "Last = " + t);
        TParser& atLeast = Formula("IBM", "Last >= " + t);
        TParser& atMost = Formula("IBM", "Last <= " + t);
        TParser& unequal = Formula("IBM", "Last <> " + t);
        TParser& quote = Formula("IBM", "Bid = " + t + " and Ask = " + t);
        Trade("IBM", price);
        ASSERT_TRUE(client.InjectQuote("IBM", price, price, 100, 100));
        client.Pump();
        EXPECT_EQ(Answer(equal), 1);
        EXPECT_EQ(Answer(atLeast), 1);
        EXPECT_EQ(Answer(atMost), 1);
        EXPECT_EQ(Answer(unequal), 0);
        EXPECT_EQ(Answer(quote), 1);
        formulas.clear();
    }
}

// The simulated tape's own trades: the last price of each stock equals its own text typed back.
TEST_F(TypedPrices, TheTapesTradesEqualTheirPricesTyped)
{
    const char* const symbols[] = {"IBM", "MSFT", "GE", "KO", "T", "XOM", "INTC", "CSCO"};
    std::vector<TParser*> lasts;
    for (const char* symbol : symbols)
        lasts.push_back(&Formula(symbol, "Last"));
    const auto allTraded = [&] {
        return std::all_of(lasts.begin(), lasts.end(), [](TParser* p) { return p->HasValue(); });
    };
    for (int round = 0; round < 1000 && !allTraded(); ++round)
        client.Step(20);
    ASSERT_TRUE(allTraded());
    for (size_t i = 0; i < std::size(symbols); ++i) {
        const std::string text = lasts[i]->GetValueText();
        ASSERT_FALSE(text.empty()) << symbols[i];
        EXPECT_EQ(Answer(Formula(symbols[i], "Last = " + text)), 1) << symbols[i] << " at " << text;
        EXPECT_EQ(Answer(Formula(symbols[i], "Last >= " + text)), 1) << symbols[i] << " at " << text;
    }
}

// Each day of the history file: its open, high, low and close equal the price as the daily series
// shows it, which is the price typed wherever the file's instrument quotes that finely: the file
// is read in the decimals the feed's 32-bit price holds for it (five here), and a price finer
// than that (4294.967295) is shown and compared on that grid alike.
TEST_F(TypedPrices, HistoryFileBarsEqualTheTypedPrice)
{
    ASSERT_TRUE(history);
    // Where each day stands in the daily series, counted back from its newest bar, and the text
    // of its close.
    CFeedTRecordSet* set = feed.CreateTRecordSet((std::string(kHistoryTicker) + ",D").c_str());
    ASSERT_NE(set, nullptr);
    set->Init(50, 0);
    client.Pump();
    std::vector<long> offsets;
    std::vector<std::string> shown;
    {
        CFeedReadLock lock(set);
        long first = 0, last = 0;
        ASSERT_TRUE(set->GetRecRange(&first, &last));
        const short close = set->GetFieldIx("Close");
        for (const TypedPrice& p : kPrices) {
            long at = 1;
            char text[64] = {};
            for (long r = first; r <= last; ++r) {
                double v = 0.0;
                if (set->GetRecDouble(r, close, &v) && std::fabs(v - std::atof(p.text)) < 0.5e-5) {
                    at = r - last;
                    set->GetRecString(r, close, text, sizeof text);
                }
            }
            offsets.push_back(at);
            shown.emplace_back(text);
        }
    }
    feed.DeleteTRecordSet(set);

    for (size_t i = 0; i < std::size(kPrices); ++i) {
        SCOPED_TRACE(kPrices[i].text);
        ASSERT_LE(offsets[i], 0);
        const std::string k = std::to_string(offsets[i]);
        const bool finer = std::string(kPrices[i].text) == "4294.967295";
        EXPECT_EQ(std::atof(shown[i].c_str()) == std::atof(kPrices[i].text), !finer) << shown[i];
        for (const std::string& t : {shown[i], std::string(finer ? "4294.9673" : kPrices[i].text)}) {
            TParser& bar = Formula(kHistoryTicker, "High(D," + k + ") = " + t + " and Low(D," + k + ") = " + t +
                                                       " and Open(D," + k + ") >= " + t + " and Close(D," + k +
                                                       ") <= " + t);
            EXPECT_EQ(Answer(bar), 1) << t;
        }
    }
}

// A field alert "Last >= price", as the Add Alert dialog builds it, fires at the alert window's
// first tick after a trade at that very price.
TEST_F(TypedPrices, AFieldAlertFiresOnATradeAtItsPrice)
{
    CSimpleAlertDoc doc;
    CSimpleAlertView view{&doc};
    for (const TypedPrice& p : kPrices) {
        SCOPED_TRACE(p.text);
        auto made = std::make_unique<CAlertProfile>();
        made->m_symbol = "IBM";
        made->m_field = "Last";
        made->m_direction = 1;
        made->m_target = p.text;
        BuildAlertCondition(*made);
        CAlertProfile* alert = doc.AddAlert(std::move(made));
        view.InsertAlertItem(view.PendingRoot(), alert);
        Deliver();
        Trade("IBM", PriceFromFeed(p.units, p.priceType) / 2);
        fired.clear();
        view.OnTimerTick();
        EXPECT_TRUE(fired.empty());
        Trade("IBM", PriceFromFeed(p.units, p.priceType));
        view.OnTimerTick();
        EXPECT_EQ(fired, std::vector<std::string>{"IBM Last >= " + std::string(p.text)});
        EXPECT_TRUE(alert->m_triggered);
    }
}

} // namespace
