// Documents of every type linked through the symbol-link hub by colour group.
#include <QComboBox>
#include <functional>
#include <utility>
#include <QMdiArea>
#include <gtest/gtest.h>

#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "stand_in_doc.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "linked_documents_test.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

class LinkTest : public LinkedDocumentsTest {
protected:
    CStandInDoc* Open(DocKind kind)
    {
        return qobject_cast<CStandInDoc*>(manager.Template(kind)->OpenDocumentFile(QString()));
    }
};

TEST_F(LinkTest, EveryTemplateOpensAnEmptyDocumentOfItsType)
{
    for (const auto& t : manager.Templates()) {
        CBaseDoc* doc = t->OpenDocumentFile(QString());
        ASSERT_NE(doc, nullptr) << t->Info().docName;
        EXPECT_EQ(doc->GetDocTemplate(), t.get());
        EXPECT_EQ(t->Documents().size(), 1);
        EXPECT_EQ(doc->Frames().size(), 1);
    }
    EXPECT_EQ(area.subWindowList().size(), kDocKindCount);
    // Chart, option sheet, web, Level II and display windows follow the hub.
    EXPECT_EQ(hub.DocumentCount(), 5);
}

TEST_F(LinkTest, BarChangeReachesExactlyTheDocumentsTheirGroupsAccept)
{
    struct Case { int symbolGroup; int intervalGroup; bool takesSymbol; bool takesInterval; };
    // The bar sends symbol group 3 (Blue) and interval group 5 (Green).
    const Case cases[] = {
        {0, 0, true, true},     // White takes everything but Black
        {3, 5, true, true},     // same groups
        {3, 3, true, false},
        {4, 5, false, true},
        {7, 7, false, false},   // Black is off
    };
    std::vector<CStandInDoc*> charts;
    for (const Case& c : cases) {
        CStandInDoc* doc = Open(DocKind::Chart);
        doc->SetSymbolGroup(c.symbolGroup);
        doc->SetIntervalGroup(c.intervalGroup);
        charts.push_back(doc);
    }
    CStandInDoc* quoteSheet = Open(DocKind::QuoteSheet);   // not linked at all
    CStandInDoc* levelII = Open(DocKind::LevelII);         // symbol only

    bar.SetSymbolGroup(3);
    bar.SetIntervalGroup(5);
    bar.SymbolCombo()->setEditText(QStringLiteral("MSFT"));
    bar.IntervalCombo()->setEditText(QStringLiteral(" Daily "));
    bar.Apply();

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(charts[i]->Symbol() == "MSFT", cases[i].takesSymbol);
        EXPECT_EQ(charts[i]->Interval() == "D", cases[i].takesInterval);
    }
    EXPECT_EQ(quoteSheet->LinkChangeCount(), 0);
    EXPECT_EQ(levelII->Symbol(), "MSFT");
    EXPECT_TRUE(levelII->Interval().isEmpty());
    EXPECT_EQ(hub.CurrentSymbol(), "MSFT");
    EXPECT_EQ(hub.CurrentInterval(), "D");
    EXPECT_TRUE(bar.SymbolItems().contains("MSFT"));
    EXPECT_TRUE(bar.IntervalItems().contains("Daily"));
}

TEST_F(LinkTest, ForcedChangeReachesEvenBlack)
{
    CStandInDoc* doc = Open(DocKind::Chart);
    doc->SetSymbolGroup(7);
    doc->OnLinkChange("IBM", "5", 0, 7, 7, 1);
    EXPECT_EQ(doc->Symbol(), "IBM");
}

TEST_F(LinkTest, AcceptRule)
{
    for (int own = 0; own < 8; ++own)
        for (int sent = 0; sent < 9; ++sent) {
            const bool expected = own != 7 && sent != 7 && (own == 0 || own == sent);
            EXPECT_EQ(AcceptsLinkGroup(own, sent, false), expected) << own << "/" << sent;
            EXPECT_TRUE(AcceptsLinkGroup(own, sent, true));
        }
}

TEST_F(LinkTest, IntervalIsShortenedAndTrimmedWhenBroadcast)
{
    const struct { const char* typed; const char* sent; } cases[] = {
        {"  Weekly ", "W"}, {"60", "60"}, {"Tick", "T"}, {"15", "15"}};
    CStandInDoc* doc = Open(DocKind::Chart);
    for (const auto& c : cases) {
        hub.SetIntervalFromBar(c.typed, 0, 0);
        EXPECT_EQ(doc->Interval(), c.sent) << c.typed;
    }
}

TEST_F(LinkTest, AutomationGroupDecidesWhichBarsShowTheSymbol)
{
    g_AppPreferences.SisCom = 2;
    bar.SetSymbolGroup(3);
    hub.SetSymbolFromAutomation("AAPL");
    EXPECT_NE(bar.GetSymbolText(), "AAPL");
    bar.SetSymbolGroup(2);
    hub.SetSymbolFromAutomation("ORCL");
    EXPECT_EQ(bar.GetSymbolText(), "ORCL");
    EXPECT_EQ(hub.GetSymbol(), "ORCL");
}

// Whichever way a symbol arrives, the bar shows, the hub keeps and a new window opens it as the
// bar gives what is typed into it.
TEST_F(LinkTest, EveryRouteOfASymbolGivesANewWindowWhatTheBarGivesTyped)
{
    CSymbolLinkHub::SetSymbolQualifier([](const QString& s) { return "NASDAQ:" + s.toUpper(); });
    bar.SymbolCombo()->setEditText(" msft ");
    bar.Apply();
    const QString typed = hub.NewWindowSymbol();
    ASSERT_EQ(typed, "NASDAQ:MSFT");
    ASSERT_EQ(bar.GetSymbolText(), typed);

    const struct { const char* route; std::function<void()> send; } routes[] = {
        {"automation SetSymbol", [&] { hub.SetSymbolFromAutomation(" msft "); }},
        {"automation SetSymbolAndInterval", [&] { hub.SetSymbolAndIntervalFromAutomation("msft", "5"); }},
        {"outside program", [&] { hub.SetSymbolFromOutsideProgram("msft", QString(), 0); }},
        {"a window's own symbol", [&] { hub.SetSymbol("msft", 0, 1); }},
    };
    for (const auto& r : routes) {
        bar.SymbolCombo()->setEditText("IBM");
        r.send();
        EXPECT_EQ(bar.GetSymbolText(), typed) << r.route;
        EXPECT_EQ(hub.NewWindowSymbol(), typed) << r.route;
    }
    CSymbolLinkHub::SetSymbolQualifier({});
}

TEST_F(LinkTest, OutsideProgramChangeTakesIntervalOnlyInWhiteDocuments)
{
    CStandInDoc* white = Open(DocKind::Chart);
    CStandInDoc* green = Open(DocKind::Chart);
    green->SetIntervalGroup(5);
    hub.SetIntervalFromBar("15", 0, 5);
    ASSERT_EQ(green->Interval(), "15");
    hub.SetInterval("60", 0, 0);   // a new current interval, not broadcast
    hub.SetSymbolFromOutsideProgram("GE", "rest", 0);
    EXPECT_EQ(white->Symbol(), "GE");
    EXPECT_EQ(green->Symbol(), "GE");
    EXPECT_EQ(white->Interval(), "60");
    EXPECT_EQ(green->Interval(), "15");
}

TEST(HubWithoutBars, Defaults)
{
    CSymbolLinkHub hub;
    EXPECT_EQ(hub.GetInterval(), "5");
    EXPECT_TRUE(hub.GetSymbol().isEmpty());
    EXPECT_EQ(hub.GetAllSessions(), 0);
    CBaseDoc never;
    hub.RemoveDocument(&never);   // never added: nothing happens
    EXPECT_EQ(hub.DocumentCount(), 0);
}

// A document that closes itself (and another one registers) from inside its own callback.
class SelfClosingDoc : public CBaseDoc {
public:
    explicit SelfClosingDoc(CSymbolLinkHub& hub) : m_hub(hub) { hub.AddDocument(this); }
    ~SelfClosingDoc() override { m_hub.RemoveDocument(this); }
    void OnLinkChange(const QString& s, const QString&, int, int, int, int) override
    {
        ++calls;
        m_hub.RemoveDocument(this);
    }
    int calls = 0;
private:
    CSymbolLinkHub& m_hub;
};

class CountingDoc : public CBaseDoc {
public:
    void OnLinkChange(const QString&, const QString&, int, int, int, int) override { ++calls; }
    int calls = 0;
};

TEST(HubBroadcast, DocumentLeavingInsideItsCallbackDoesNotBreakTheLoop)
{
    CSymbolLinkHub hub;
    SetSymbolLinkHub(&hub);
    SelfClosingDoc first(hub);
    CountingDoc second;
    hub.AddDocument(&second);
    hub.SetSymbolFromBar("A", 0, 0);
    EXPECT_EQ(first.calls, 1);
    // The count is re-read each pass: the document that moved down into the freed slot is
    // skipped once, never called twice and never read past the end.
    EXPECT_LE(second.calls, 1);
    hub.SetSymbolFromBar("B", 0, 0);
    EXPECT_EQ(first.calls, 1);
    EXPECT_GE(second.calls, 1);
    hub.RemoveDocument(&second);
    SetSymbolLinkHub(nullptr);
}

// A document that runs a step of its own (leaving, removing another, adding one) the first time
// the hub tells it of a change, and counts every time it is told.
class ScriptedDoc : public CBaseDoc {
public:
    void OnLinkChange(const QString&, const QString&, int, int, int, int) override
    {
        ++calls;
        if (auto step = std::exchange(onFirstCall, nullptr))
            step();
    }
    std::function<void()> onFirstCall;
    int calls = 0;
};

TEST(HubBroadcast, EveryDocumentStillRegisteredAtItsTurnIsToldExactlyOnce)
{
    enum Step { None, LeaveItself, RemoveFirst, RemoveFourth, AddExtra };
    const struct {
        const char* name;
        Step steps[5];
        int expected[5];      // calls of the five documents, in order of registration
        int extraCalls;       // the document added during the walk, when one is
    } cases[] = {
        {"first leaves", {LeaveItself, None, None, None, None}, {1, 1, 1, 1, 1}, 0},
        {"two neighbours leave", {None, LeaveItself, LeaveItself, None, None}, {1, 1, 1, 1, 1}, 0},
        {"last leaves", {None, None, None, None, LeaveItself}, {1, 1, 1, 1, 1}, 0},
        {"third removes the first", {None, None, RemoveFirst, None, None}, {1, 1, 1, 1, 1}, 0},
        {"second removes the fourth", {None, RemoveFourth, None, None, None}, {1, 1, 1, 0, 1}, 0},
        {"first leaves, second adds one", {LeaveItself, AddExtra, None, None, None}, {1, 1, 1, 1, 1}, 1},
    };
    for (const auto& c : cases) {
        CSymbolLinkHub hub;
        SetSymbolLinkHub(&hub);
        ScriptedDoc docs[5];
        ScriptedDoc extra;
        for (ScriptedDoc& d : docs)
            hub.AddDocument(&d);
        for (int i = 0; i < 5; ++i) {
            switch (c.steps[i]) {
            case None: break;
            case LeaveItself: docs[i].onFirstCall = [&hub, d = &docs[i]] { hub.RemoveDocument(d); }; break;
            case RemoveFirst: docs[i].onFirstCall = [&hub, &docs] { hub.RemoveDocument(&docs[0]); }; break;
            case RemoveFourth: docs[i].onFirstCall = [&hub, &docs] { hub.RemoveDocument(&docs[3]); }; break;
            case AddExtra: docs[i].onFirstCall = [&hub, &extra] { hub.AddDocument(&extra); }; break;
            }
        }
        hub.SetSymbolFromBar("IBM", 0, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(docs[i].calls, c.expected[i]) << c.name << ", document " << i;
        EXPECT_EQ(extra.calls, c.extraCalls) << c.name;
        SetSymbolLinkHub(nullptr);
    }
}

} // namespace
