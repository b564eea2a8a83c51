// The option sheet: its two grids and splitter in the sheet file, the chain it asks the feed for
// when a symbol is linked, calls and puts in their own panes, the empty-chain report, and a sheet
// closed while its chain is on the way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include "framework/doc_template.h"
#include "framework/frame_timers.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "util/flip_splitter_wnd.h"
#include "util/message_boxes.h"
#include "marketdata/data_set_manager.h"
#include "sheets/option_chain.h"
#include "sheets/option_doc.h"
#include "sheets/sheet_import_dialogs.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "fake_market_data.h"
#include "fed_lists.h"
#include "test_support.h"
#include "sheet_file_helpers.h"
#include "stored_sizes.h"
#include "util/app_preferences.h"
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A chain of MSFT: two calls (month letters A-L) and two puts (M-X).
const Rows kChain = {{"OPRA:MSQAE", "MSFT JAN 25 CALL", "25.00", "01/15/2027", "Call"},
                     {"OPRA:MSQME", "MSFT JAN 25 PUT", "25.00", "01/15/2027", "Put"},
                     {"OPRA:MSQBF", "MSFT FEB 30 CALL", "30.00", "02/19/2027", "Call"},
                     {"OPRA:MSQNF", "MSFT FEB 30 PUT", "30.00", "02/19/2027", "Put"}};

class OptionSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSgDoc::ResetTitleCounters();
        SetSymbolLinkHub(&hub);
        hub.AddSymbolBar(&bar);
        bar.ShowSymbol(QStringLiteral("MSFT"));
        TheDataSetManager().SetFeed(&feed);
        area.resize(900, 600);
        area.show();
        InstallSheetDocuments();
    }
    void TearDown() override
    {
        COptionDoc::PriceReader() = savedPriceReader;
        TheDataSetManager().SetFeed(nullptr);
        SetSymbolLinkHub(nullptr);
        CFrameTimers::SetTickSource({});
    }
    COptionDoc* Open(const QString& path = {})
    {
        return qobject_cast<COptionDoc*>(manager.Template(DocKind::OptionSheet)->OpenDocumentFile(path));
    }
    // A new sheet with these import choices, as "As New Option Sheet" opens one.
    COptionDoc* OpenWithChoices(const char* choices)
    {
        PendingSheetContent().underlying = choices;
        COptionDoc* doc = Open();
        PendingSheetContent().underlying.clear();
        return doc;
    }
    // The fake feed answers the sheet's one request for a chain.
    void AnswerChain(COptionDoc* doc, const Rows& rows)
    {
        feed.symbolSet->Answer(rows, 3);
        ASSERT_TRUE(tq::test::waitFor([&] { return !doc->IsWaitingForList(); }));
    }
    // Tests that set the underlying's price reader get the program's back afterwards.
    const std::function<double(const std::string&)> savedPriceReader = COptionDoc::PriceReader();
    // Answers the Import Option Chain dialog the next new sheet shows.
    void AnswerChainDialog(bool ok, QString* shownSymbol = nullptr)
    {
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (shownSymbol)
                *shownSymbol = dialog->findChild<QLineEdit*>(QString::number(CImportOptionChainDlg::IDC_SYMBOL))->text();
            ok ? dialog->accept() : dialog->reject();
        });
    }
    // A new sheet over MSFT's chain, filled.
    COptionDoc* OpenFilled()
    {
        AnswerChainDialog(true);
        COptionDoc* doc = Open();
        if (doc && feed.symbolSet)
            feed.symbolSet->Answer(kChain, 3);
        EXPECT_TRUE(tq::test::waitFor([&] { return doc && !doc->IsWaitingForList(); }));
        return doc;
    }

    tq::test::ScopedFakeMarketData fake;
    MessageBoxRecorder boxes;
    tq::test::FedListFeed feed;
    CSymbolBar bar;
    CSymbolLinkHub hub;
    QMdiArea area;
    CDocManager manager{&area};
};

} // namespace

TEST_F(OptionSheet, NewSheetAsksForTheChainOfTheBarSymbolAndSplitsCallsAndPuts)
{
    QString shown;
    AnswerChainDialog(false, &shown);
    EXPECT_EQ(Open(), nullptr);   // cancelled: no window
    EXPECT_EQ(shown, "MSFT");
    EXPECT_TRUE(manager.Template(DocKind::OptionSheet)->Documents().isEmpty());

    COptionDoc* doc = OpenFilled();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(feed.lastExpression, "StockOptions,MSFT,,,,");
    EXPECT_EQ(Symbols(*doc->CallsGrid()), (std::vector<std::string>{"OPRA:MSQAE", "OPRA:MSQBF"}));
    EXPECT_EQ(Symbols(*doc->PutsGrid()), (std::vector<std::string>{"OPRA:MSQME", "OPRA:MSQNF"}));
    auto* client = qobject_cast<COptionClient*>(doc->Frames().value(0)->widget());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->CallsView()->Grid(), doc->CallsGrid());
    EXPECT_EQ(client->PutsView()->Grid(), doc->PutsGrid());
    EXPECT_EQ(feed.symbolSet, nullptr);   // the request's set went back to the feed

    // "As New Option Sheet" chosen elsewhere: the sheet opens with that chain, asking nothing.
    COptionDoc* second = OpenWithChoices("IBM,,50,,Calls");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(feed.lastExpression, "StockOptions,IBM,,50,,Calls");
}

TEST_F(OptionSheet, LinkedSymbolReplacesTheChainByGroup)
{
    COptionDoc* doc = OpenFilled();
    ASSERT_NE(doc, nullptr);
    // Each case sends a symbol the sheet does not show yet: the same one again asks for nothing.
    const struct {
        int sheetGroup, senderGroup;
        const char* symbol;
        bool follows;
    } cases[] = {{0, 3, "KO", true}, {3, 3, "IBM", true}, {3, 4, "KO", false}, {7, 0, "KO", false}, {0, 7, "KO", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sheetGroup << " <- " << c.senderGroup);
        feed.lastExpression.clear();
        doc->SetSymbolGroup(c.sheetGroup);
        hub.SetSymbol(QString::fromLatin1(c.symbol), c.senderGroup, 1);
        EXPECT_EQ(feed.lastExpression, c.follows ? "StockOptions," + std::string(c.symbol) + ",,,," : "");
        EXPECT_EQ(doc->IsWaitingForList(), c.follows);
        if (c.follows) {
            feed.symbolSet->Answer({{"OPRA:IBMAJ", "", "", "", ""}, {"OPRA:IBMMJ", "", "", "", ""}}, 3);
            ASSERT_TRUE(tq::test::waitFor([&] { return !doc->IsWaitingForList(); }));
            EXPECT_EQ(Symbols(*doc->CallsGrid()), std::vector<std::string>{"OPRA:IBMAJ"});
            EXPECT_EQ(Symbols(*doc->PutsGrid()), std::vector<std::string>{"OPRA:IBMMJ"});
        }
    }

    // A row the sheet itself sends is an option, not a new underlying.
    doc->SetSymbolGroup(0);
    feed.lastExpression.clear();
    auto* client = qobject_cast<COptionClient*>(doc->Frames().value(0)->widget());
    client->PutsView()->Grid()->gridNotify(1, 0, -101);
    EXPECT_EQ(hub.CurrentSymbol(), "OPRA:IBMMJ");
    EXPECT_EQ(feed.lastExpression, "");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OptionSheet, EmptyOrLateChains)
{
    std::uint32_t now = 1000;
    CFrameTimers::SetTickSource([&] { return now; });
    COptionDoc* doc = OpenFilled();
    ASSERT_NE(doc, nullptr);

    // An underlying without options sent by another window: a quiet note, no box, the rows and
    // the choices stay.
    const std::string choices = doc->ChainChoices();
    hub.SetSymbol(QStringLiteral("INDEX:COMPX"), 0, 1);
    feed.symbolSet->Answer({}, 3);
    ASSERT_TRUE(tq::test::waitFor([&] { return !doc->IsWaitingForList(); }));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(doc->LastNote(), "No options for INDEX:COMPX: the option sheet keeps its chain.");
    EXPECT_EQ(Symbols(*doc->CallsGrid()).size(), 2u);
    EXPECT_EQ(doc->ChainChoices(), choices);

    // A chain that never reports completion is taken as it stands once the wait is over.
    hub.SetSymbol(QStringLiteral("IBM"), 0, 1);
    feed.symbolSet->Answer({{"OPRA:IBMAJ", "", "", "", ""}}, 1);
    QTest::qWait(CSgDoc::kListPollMs * 3);
    EXPECT_TRUE(doc->IsWaitingForList());
    now += CSgDoc::kListWaitMs;
    ASSERT_TRUE(tq::test::waitFor([&] { return !doc->IsWaitingForList(); }));
    EXPECT_EQ(Symbols(*doc->CallsGrid()), std::vector<std::string>{"OPRA:IBMAJ"});
    EXPECT_TRUE(Symbols(*doc->PutsGrid()).empty());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OptionSheet, SheetClosedWhileTheChainIsPending)
{
    COptionDoc* doc = OpenFilled();
    ASSERT_NE(doc, nullptr);
    const int registered = hub.DocumentCount();
    hub.SetSymbol(QStringLiteral("IBM"), 0, 1);
    ASSERT_NE(feed.symbolSet, nullptr);
    QPointer<COptionDoc> watch(doc);
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(watch.isNull());
    EXPECT_EQ(feed.symbolSet, nullptr);   // the set went back to the feed with the request
    EXPECT_EQ(hub.DocumentCount(), registered - 1);
    // A later broadcast reaches no closed sheet.
    hub.SetSymbol(QStringLiteral("MSFT"), 0, 1);
    EXPECT_EQ(feed.symbolSet, nullptr);
    QTest::qWait(CSgDoc::kListPollMs * 3);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OptionSheet, FileKeepsBothGridsAndTheSplitter)
{
    COptionDoc* doc = OpenFilled();
    ASSERT_NE(doc, nullptr);
    auto* frame = qobject_cast<COptionFrame*>(doc->Frames().value(0));
    ASSERT_NE(frame, nullptr);
    doc->PutsGrid()->InsertFormulaColumn(-1, "Delta", "GDelta", 1, 7);

    // The Window menu's arrangement commands, with their check marks.
    CCmdUI sideBySide(COptionFrame::ID_SIDE_BY_SIDE);
    ASSERT_TRUE(RouteCmdMsg(ActiveWindowRoute(&area), COptionFrame::ID_STACKED, nullptr));
    ASSERT_TRUE(RouteCmdMsg(ActiveWindowRoute(&area), COptionFrame::ID_SIDE_BY_SIDE, &sideBySide));
    EXPECT_FALSE(sideBySide.IsChecked());
    frame->Client()->Arrange(true, 150);
    const int calls = frame->Client()->Splitter()->FirstPaneSize();
    EXPECT_EQ(calls, 150);

    QBuffer file;
    file.open(QIODevice::ReadWrite);
    doc->Serialize(file, true);
    const QByteArray text = file.data();
    EXPECT_TRUE(text.contains(QByteArray("SplitterInfo=1,") + QByteArray::number(calls) + "\n")) << text.constData();
    EXPECT_TRUE(text.contains("GridId=0\n"));
    EXPECT_TRUE(text.contains("GridId=1\n"));

    file.seek(0);
    SetWorkspaceOpenFile(&file);
    COptionDoc* back = Open(QStringLiteral("workspace"));
    SetWorkspaceOpenFile(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTitle(), doc->GetTitle());
    EXPECT_EQ(Symbols(*back->CallsGrid()), Symbols(*doc->CallsGrid()));
    EXPECT_EQ(Symbols(*back->PutsGrid()), Symbols(*doc->PutsGrid()));
    EXPECT_EQ(back->PutsGrid()->GetColumnCount(), doc->PutsGrid()->GetColumnCount());
    EXPECT_EQ(back->CallsGrid()->GetColumnCount(), doc->CallsGrid()->GetColumnCount());
    auto* backFrame = qobject_cast<COptionFrame*>(back->Frames().value(0));
    ASSERT_NE(backFrame, nullptr);
    ASSERT_TRUE(tq::test::waitFor([&] { return backFrame->Client()->isVisible(); }));
    EXPECT_TRUE(backFrame->Client()->IsStacked());
    EXPECT_EQ(backFrame->Client()->Splitter()->FirstPaneSize(), calls);
}

TEST_F(OptionSheet, ALinkedSymbolKeepsTheImportChoices)
{
    COptionDoc::PriceReader() = [](const std::string& s) { return s == "MSFT" ? 100.0 : s == "IBM" ? 50.0 : 0.0; };
    COptionDoc* doc = OpenWithChoices("MSFT,Mar,90,110,Calls");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(feed.lastExpression, "StockOptions,MSFT,Mar,90,110,Calls");
    AnswerChain(doc, kChain);   // the fake feed holds one request at a time
    const struct {
        const char* symbol;
        const char* expression;
    } cases[] = {
        {"IBM", "StockOptions,IBM,Mar,45,55,Calls"},   // months and type kept, strikes around 50
        {"ZZZ", "StockOptions,ZZZ,Mar,,,Calls"},       // no price: every strike of those months
        {"MSFT", "StockOptions,MSFT,Mar,90,110,Calls"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        hub.SetSymbol(QString::fromLatin1(c.symbol), 0, 1);
        EXPECT_EQ(feed.lastExpression, c.expression);
        if (feed.symbolSet)
            feed.symbolSet->Answer({}, 3);
        ASSERT_TRUE(tq::test::waitFor([&] { return !doc->IsWaitingForList(); }));
    }
}

TEST_F(OptionSheet, AFollowedChartKeepsTheChoicesThroughSymbolAndIntervalChanges)
{
    COptionDoc::PriceReader() = [](const std::string& s) { return s == "IBM" ? 70.0 : s == "KO" ? 60.0 : 0.0; };
    COptionDoc* doc = OpenWithChoices("IBM,Jan,65,75,Calls");
    ASSERT_NE(doc, nullptr);
    AnswerChain(doc, kChain);
    const std::vector<std::string> shown = Symbols(*doc->CallsGrid());

    // The chart's interval changes, and a quote sheet row of the sheet's own underlying is
    // clicked: neither is a new underlying.
    feed.lastExpression.clear();
    hub.SetSymbol(QStringLiteral("IBM"), 0, 1);
    hub.SetInterval(QStringLiteral("D"), 0, 1);
    hub.SetSymbol(QStringLiteral("NYSE:IBM"), 0, 1);
    EXPECT_EQ(feed.lastExpression, "");
    EXPECT_FALSE(doc->IsWaitingForList());
    EXPECT_EQ(Symbols(*doc->CallsGrid()), shown);

    // A new underlying keeps the months, the type and the range scaled to its price.
    hub.SetSymbol(QStringLiteral("KO"), 0, 1);
    EXPECT_EQ(feed.lastExpression, "StockOptions,KO,Jan,55.71,64.29,Calls");
    AnswerChain(doc, {{"OPRA:KOAJ", "KO JAN 60 CALL", "60.00", "01/15/2027", "Call"}});
    EXPECT_EQ(doc->ChainChoices(), "KO,Jan,55.71,64.29,Calls");
    EXPECT_TRUE(boxes.boxes.empty());

    // The choices are part of the sheet: reopened, it follows with them.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    doc->Serialize(file, true);
    file.close();
    EXPECT_NE(file.data().indexOf("OptionChain=KO,Jan,55.71,64.29,Calls\n"), -1);
    COptionDoc back;
    file.open(QIODevice::ReadOnly);
    back.Serialize(file, false);
    EXPECT_EQ(back.ChainChoices(), "KO,Jan,55.71,64.29,Calls");
    EXPECT_DOUBLE_EQ(back.ChainPrice(), 60.0);
}

TEST_F(OptionSheet, BackOnTheChosenUnderlyingTheSheetAsksForTheChosenStrikes)
{
    // The underlying's price moves a little while the sheet follows another symbol: the strikes
    // the user chose come back whole, not a range scaled there and back again.
    double ibm = 70.0;
    COptionDoc::PriceReader() = [&ibm](const std::string& s) {
        return s == "IBM" || s == "NYSE:IBM" ? ibm : s == "KO" ? 60.0 : 0.0;
    };
    COptionDoc* doc = OpenWithChoices("IBM,Jan,65,75,Calls");
    ASSERT_NE(doc, nullptr);
    AnswerChain(doc, kChain);
    const struct {
        const char* symbol;
        double ibmPrice;
        const char* expression;
    } steps[] = {
        {"KO", 70.0, "StockOptions,KO,Jan,55.71,64.29,Calls"},
        {"NYSE:IBM", 69.9, "StockOptions,IBM,Jan,65,75,Calls"},
        {"KO", 69.9, "StockOptions,KO,Jan,55.71,64.29,Calls"},   // scaled from the choice, not the last
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.symbol);
        ibm = step.ibmPrice;
        hub.SetSymbol(QString::fromLatin1(step.symbol), 0, 1);
        EXPECT_EQ(feed.lastExpression, step.expression);
        AnswerChain(doc, {{"OPRA:X", "X JAN 60 CALL", "60.00", "01/15/2027", "Call"}});
    }
}

TEST(OptionContracts, ARecordDescribesAContractOnlyWithARealStrike)
{
    const struct {
        const char* strike;
        bool ok;
    } cases[] = {{"70.00", true}, {"70", true}, {"70.5 ", true}, {"nan", false}, {"inf", false},
                 {"-inf", false}, {"0", false}, {"-5", false}, {"", false}, {"70x", false}, {"1e400", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strike);
        OptionContract contract;
        EXPECT_EQ(ParseOptionContract({"OPRA:IBMAN", "IBM JAN 70 CALL", c.strike, "01/15/2027", "Call"}, &contract), c.ok);
    }
}

// Both grids' column widths and row heights are a fixed point of the workspace: stored, opened
// and stored again they are the same over three runs, the window normal or maximised at the
// save, a column the user dragged wider beside columns left at their first width.
TEST_F(OptionSheet, BothGridsKeepTheirColumnWidthsOverThreeWorkspaceRuns)
{
    const CAppPreferences savedPreferences = g_AppPreferences;
    g_AppPreferences.ConfirmWorkspaceClosing = 0;
    g_AppPreferences.ConfirmWindowClosing = 0;
    area.resize(900, 600);
    area.show();
    QTemporaryDir dir;
    const auto restore = qScopeGuard([&] {
        CloseAllWindows();
        SetCurrentWorkspacePath(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_AppPreferences = savedPreferences;
    });
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        COptionDoc* doc = OpenFilled();
        ASSERT_NE(doc, nullptr);
        QApplication::processEvents();
        for (CGridCtrl* g : {doc->CallsGrid(), doc->PutsGrid()}) {
            const int resized = g->FirstDataColumn();
            const int before = g->GetColumnWidth(resized);
            DragColumnEdge(*g, resized, 23);
            ASSERT_EQ(g->GetColumnWidth(resized), before + 23);
        }
        if (maximised)
            doc->Frames().value(0)->showMaximized();
        QApplication::processEvents();
        ASSERT_EQ(doc->Frames().value(0)->isMaximized(), maximised);
        CycleSheetSizesThroughWorkspace(manager, DocKind::OptionSheet, dir.filePath("w.wkf"));
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
