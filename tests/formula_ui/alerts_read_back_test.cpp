// Alerts come back from a file as they were saved: a triggered alert is listed under "Triggered"
// and never evaluated (it does not fire, nor sound, a second time) while a pending alert of the
// same file is watched and fires. Both routes that read alerts back are walked: Alerts > Load
// Alerts... through its file dialog, and a workspace opened with an alert window in it. The
// alerts are watched over the simulated market by the alert window's own timer pass.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula_ui/simple_alert_doc.h"
#include "formula_ui/simple_alert_install.h"
#include "formula_ui/simple_alert_view.h"
#include "framework/auto_proxy.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "tests/formula_ui/dialog_driver.h"
#include "util/app_preferences.h"

namespace {

// One alert fired before it was saved, and one still pending; both hold at any trade.
const char* const kAlertBlock =
    "[SimpleAlert]\nFileVersion=1.00\nDefaultFG=0\nDefaultBG=16777215\nHidden=No\nTitle=Desk\n"
    "<SimpleAlert>\nAlertListFG=0\nAlertListBG=16777215\nSound=Chime.wav\nDesc=\nTarget=0.01\nSymbol=IBM\n"
    "Field=Last\nAlertDirection=1\nAlertOnLine=No\nAutoReset=No\nTriggered=Yes\nCustom=No\nFORMULA\n"
    "<StartExpr>\n<EndExpr>\n</SimpleAlert>\n"
    "<SimpleAlert>\nAlertListFG=0\nAlertListBG=16777215\nSound=Chime.wav\nDesc=\nTarget=0.01\nSymbol=MSFT\n"
    "Field=Last\nAlertDirection=1\nAlertOnLine=No\nAutoReset=No\nTriggered=No\nCustom=No\nFORMULA\n"
    "<StartExpr>\n<EndExpr>\n</SimpleAlert>\n"
    "[/SimpleAlert]\n";

// "symbol/text" of every alert under a root, in the tree's order, joined by " | ".
std::string Listed(QTreeWidgetItem* root)
{
    QStringList out;
    for (int i = 0; i < root->childCount(); ++i)
        for (int j = 0; j < root->child(i)->childCount(); ++j)
            out << root->child(i)->text(0) + '/' + root->child(i)->child(j)->text(0);
    return out.join(QStringLiteral(" | ")).toStdString();
}

class AlertsReadBack : public FormulaDialogTest {
protected:
    AlertsReadBack() : client(tq::test::ManualMarket(300)), feed(&client)
    {
        client.SimLogon("tester");
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
        g_AppPreferences.Silence = 1;
        CAutoProxy::Services().broadcastAlert = [this](int, const QString& symbol, const QString& text, uint32_t,
                                                       uint32_t) { fired.push_back((symbol + ' ' + text).toStdString()); };
        SetSymbolLinkHub(&hub);
        GetWorkspaceHooks() = WorkspaceHooks();
        InstallSimpleAlerts();
    }
    ~AlertsReadBack() override
    {
        EndAllWindows();
        GetWorkspaceHooks() = WorkspaceHooks();
        SetSymbolLinkHub(nullptr);
        CAutoProxy::Services().broadcastAlert = nullptr;
        g_AppPreferences.Silence = 0;
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }
    bool WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    void Deliver()
    {
        for (int round = 0; round < 3; ++round) {
            manager.ProcessPendingRequests();
            client.Pump();
        }
    }
    void TradeBoth(double price)
    {
        Deliver();
        ASSERT_TRUE(client.InjectTrade("IBM", price, 100));
        ASSERT_TRUE(client.InjectTrade("MSFT", price, 100));
        client.Pump();
    }
    // What the window lists and fires over three rounds of trades.
    void Watch(CSimpleAlertView& view)
    {
        EXPECT_EQ(Listed(view.TriggeredRoot()), "IBM/Last >= 0.01");
        EXPECT_EQ(Listed(view.PendingRoot()), "MSFT/Last >= 0.01");
        const CAlertProfile* read = view.GetDocument()->Alerts().empty() ? nullptr : view.GetDocument()->Alerts()[0].get();
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read->m_parser);   // nothing to evaluate until it is reset

        TradeBoth(40.0);
        view.OnTimerTick();
        EXPECT_EQ(fired, std::vector<std::string>{"MSFT Last >= 0.01"});
        for (double price : {41.0, 42.0}) {
            TradeBoth(price);
            view.OnTimerTick();
        }
        EXPECT_EQ(fired, std::vector<std::string>{"MSFT Last >= 0.01"});
        EXPECT_EQ(Listed(view.TriggeredRoot()), "IBM/Last >= 0.01 | MSFT/Last >= 0.01");
        EXPECT_EQ(Listed(view.PendingRoot()), "");
    }

    DravixClient client;
    CDravixFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
    std::vector<std::string> fired;
    QTemporaryDir dir;
    CSymbolLinkHub hub;
    QMdiArea area;
    CDocManager docs{&area};
};

TEST_F(AlertsReadBack, LoadAlertsKeepsATriggeredAlertTriggeredAndWatchesThePendingOne)
{
    const QString path = dir.filePath(QStringLiteral("desk.sa"));
    ASSERT_TRUE(WriteFile(path, kAlertBlock));
    CSimpleAlertDoc doc;
    CSimpleAlertView view{&doc};
    view.show();
    AnswerNextDialog([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        files->setDirectory(dir.path());
        files->selectFile(QStringLiteral("desk.sa"));
        d->accept();
    });
    ASSERT_TRUE(view.OnCmdMsg(CSimpleAlertView::ID_LOAD_ALERTS, nullptr));
    EXPECT_TRUE(BoxTexts(boxes).isEmpty()) << BoxTexts(boxes).join('\n').toStdString();
    ASSERT_EQ(doc.Alerts().size(), 2u);
    Watch(view);
}

TEST_F(AlertsReadBack, AWorkspaceKeepsATriggeredAlertTriggeredAndWatchesThePendingOne)
{
    const QString path = dir.filePath(QStringLiteral("desk.wkf"));
    ASSERT_TRUE(WriteFile(path, QByteArray("[Workspace]\nFileVersion=1.00\n") + kAlertBlock));
    ASSERT_TRUE(ReadWorkspace(path, false));
    CBaseDoc* doc = docs.Template(DocKind::SimpleAlert)->Documents().value(0);
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->Frames().isEmpty());
    auto* view = qobject_cast<CSimpleAlertView*>(doc->Frames().value(0)->widget());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetDocument()->Alerts().size(), 2u);
    Watch(*view);
}

} // namespace
