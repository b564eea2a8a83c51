// The application's idle handler as the program runs it (the shell's own, over the one data-set
// manager), with a scripted feed and a stepped clock.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../marketdata/md_fake_feed.h"
#include "app/app_shell.h"
#include "framework/idle_processor.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "sheets/grid/grid_column_plugin.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/grid/grid_model.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheet_view_extras.h"
#include "test_support.h"

using namespace mdtest;

namespace {

// A formula token as the manager sees it; a record update costs `cost` ms of the stepped clock,
// as a slow feed would.
class ClockedToken : public CDataSetSubscriber {
public:
    ClockedToken(int kind, std::int64_t* clock, int cost) : kind(kind), clock(clock), cost(cost) {}
    int GetSourceKind() const override { return kind; }
    void MarkOwnerChanged() override {}
    void UpdateFromSnapshot(CFeedSnapshotSet*) override { ++updates; }
    void UpdateFromBars(CFeedTRecordSet*) override
    {
        ++updates;
        *clock += cost;
    }
    int kind;
    std::int64_t* clock;
    int cost;
    int updates = 0;
};

// The shell's idle handler, stopped so that the test runs its passes (or restarts its timer).
class IdleRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShellStartIdleProcessing();
        idle = GetIdleProcessor();
        ASSERT_NE(idle, nullptr);
        idle->Stop();
        idle->SetTickSource([this] { return now; });
        TheDataSetManager().SetFeed(&feed);
        TheDataSetManager().SetTickSource([this] { return now; });
    }
    void TearDown() override
    {
        if (idle) {
            idle->Stop();
            idle->SetTickSource(nullptr);
        }
        TheDataSetManager().ClearPendingRequests();
        TheDataSetManager().SetFeed(nullptr);
        TheDataSetManager().SetTickSource(nullptr);
    }

    FakeFeed feed;
    CIdleProcessor* idle = nullptr;
    std::int64_t now = 100000;
};

} // namespace

TEST_F(IdleRequests, RefusedSubscriptionComesBackOnceTheFeedAccepts)
{
    CDataSetManager& manager = TheDataSetManager();
    for (const int kind : {kSourceSnapshot, kSourceRecords}) {
        SCOPED_TRACE(kind);
        ClockedToken token(kind, &now, 0);
        feed.refuse = 1;
        const int creates = feed.snapshotCreates + feed.recordCreates;
        manager.Subscribe(&token, "IBM", 0, true);
        ASSERT_EQ(manager.GetFailedCount(), 1);
        ASSERT_EQ(manager.GetPendingCount(), 0);

        // Not at once: the feed is left alone a while.
        idle->OnIdle();
        EXPECT_EQ(feed.snapshotCreates + feed.recordCreates, creates + 1);

        // Time passes and nothing else happens: the idle handler's own timer brings it back.
        now += 20000;
        idle->Start();
        EXPECT_TRUE(tq::test::waitFor([&] { return token.GetSubscriptionState() == kSubscriptionAttached; }));
        idle->Stop();
        EXPECT_EQ(feed.snapshotCreates + feed.recordCreates, creates + 2);
        EXPECT_EQ(manager.GetFailedCount(), 0);
        EXPECT_EQ(token.updates, 1);
        EXPECT_FALSE(idle->IsShowingProgress()) << "a retry is no item the user waits for";
        manager.Unsubscribe(&token);
    }
}

TEST_F(IdleRequests, ARefusedQuoteInASheetFillsOnceTheFeedAccepts)
{
    CFormulaMarketData binder{TheDataSetManager()};
    SetFormulaMarketData(&binder);
    feed.quotes["IBM"] = {{3, 101.25}};
    feed.refuse = 1000;   // every quote the row's cells ask for, until said otherwise
    {
        CSgDoc doc(SheetKind::Quote);
        CSgView view(&doc);
        view.resize(600, 300);
        view.show();
        CGridCtrl& g = *view.Grid();
        const int c = g.InsertFormulaColumn(-1, "Last", "Last");
        ASSERT_GE(c, 0);
        const int r = g.InsertRow("IBM");
        ASSERT_GE(r, 0);
        const auto shown = [&] {
            g.RefreshPass(now, {g.GetFixedRowCount(), 0, g.GetRowCount() - 1, g.GetColumnCount() - 1});
            return g.GetCellLook(r, c).text;
        };
        idle->OnIdle();
        feed.refuse = 0;   // the feed accepts from now on
        ASSERT_GT(TheDataSetManager().GetFailedCount(), 0);
        EXPECT_EQ(shown().find("101.25"), std::string::npos) << shown();

        // Nothing else happens but time passing.
        now += 20000;
        idle->Start();
        EXPECT_TRUE(tq::test::waitFor([&] {
            return shown().find("101.25") != std::string::npos && TheDataSetManager().GetFailedCount() == 0;
        })) << shown();
        idle->Stop();
    }
    SetFormulaMarketData(nullptr);
}

TEST_F(IdleRequests, EveryGridMovesOnEveryPassWhileTheManagerIsBusy)
{
    GridPluginServices plugins;
    plugins.load = LoadGridColumnPluginLibrary;
    SetGridPluginServices(plugins);
    // The grids' clock moves a millisecond each time it is read, as a real one would under work.
    std::int64_t gridNow = 0;
    GridServices services;
    services.ticks = [&gridNow] { return ++gridNow; };
    SetGridServices(services);

    std::vector<std::unique_ptr<CGridModel>> grids;
    for (int g = 0; g < 2; ++g) {
        auto grid = std::make_unique<CGridModel>();
        grid->SetRowCount(1);
        grid->SetFixedRowCount(1);
        grid->GetCell(0, grid->InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        for (int i = 0; i < 20; ++i)
            grid->InsertRow("S" + std::to_string(i));
        ASSERT_GE(grid->InsertPluginColumn(-1, QStringLiteral(TQ_TEST_COLUMN_PLUGIN), "cfg"), 0);
        ASSERT_EQ(grid->GetPendingRequestCount(), 20);
        grids.push_back(std::move(grid));
    }

    // A busy manager: many queued subscriptions, each taking 10 ms to attach.
    CDataSetManager& manager = TheDataSetManager();
    std::vector<std::unique_ptr<ClockedToken>> tokens;
    for (int i = 0; i < 200; ++i) {
        tokens.push_back(std::make_unique<ClockedToken>(kSourceRecords, &now, 10));
        manager.Subscribe(tokens.back().get(), "T" + std::to_string(i) + ",D", 0, false);
    }
    ASSERT_EQ(manager.GetPendingCount(), 200);

    int passes = 0;
    while (manager.GetPendingCount() > 0 && passes < 1000) {
        SCOPED_TRACE(passes);
        const int managerBefore = manager.GetPendingCount();
        std::vector<int> before;
        for (const auto& grid : grids)
            before.push_back(grid->GetPendingRequestCount());
        const std::int64_t start = now;
        const bool more = idle->OnIdle();
        ++passes;
        EXPECT_EQ(more, manager.GetPendingCount() > 0);
        EXPECT_LT(manager.GetPendingCount(), managerBefore);
        // The manager keeps to its slice: one attachment may run past it, no more.
        EXPECT_LE(now - start, CIdleProcessor::kSliceMs + 10);
        for (size_t g = 0; g < grids.size(); ++g)
            if (before[g] > 0)
                EXPECT_LT(grids[g]->GetPendingRequestCount(), before[g]) << "grid " << g << " had no turn";
        if (HasFailure())
            break;
    }
    EXPECT_EQ(manager.GetPendingCount(), 0);
    for (const auto& grid : grids)
        EXPECT_EQ(grid->GetPendingRequestCount(), 0);
    for (auto& token : tokens)
        manager.Unsubscribe(token.get());
    grids.clear();
    SetGridServices({});
    SetGridPluginServices({});
}

TEST(RequestHoldCount, AnUnmatchedReleaseLeavesTheCountAtZero)
{
    CDataSetManager manager;
    manager.HoldRequests(false);
    EXPECT_FALSE(manager.AreRequestsHeld());
    manager.HoldRequests(true);
    EXPECT_TRUE(manager.AreRequestsHeld());
    manager.HoldRequests(false);
    EXPECT_FALSE(manager.AreRequestsHeld());
}

TEST(RequestHoldCount, AnImportThatFailsPartWayLeavesRequestsNotHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    ASSERT_TRUE(tq::test::writeFileBytes(path, "IBM\nMSFT\nORCL\n"));
    GetSheetIoHooks().chooseFile = [&path](QWidget*, const SheetFileRequest&) { return path; };
    SetImportReplaces(false);
    // Binding the second row's formula fails (out of memory, say).
    int asked = 0;
    GridServices services;
    services.formulaFlags = [&asked] {
        if (++asked == 2)
            throw std::runtime_error("binding failed");
        return 0;
    };
    SetGridServices(services);
    {
        CSgDoc doc(SheetKind::Quote);
        CSgView view(&doc);
        ASSERT_GE(view.Grid()->InsertFormulaColumn(-1, "Sum", "1+1"), 0);
        bool failed = false;
        try {
            view.OnCmdMsg(33363, nullptr);   // Import > Text File
        } catch (const std::runtime_error&) {
            failed = true;
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(TheDataSetManager().AreRequestsHeld());
    }
    SetGridServices({});
    GetSheetIoHooks().chooseFile = nullptr;
}
