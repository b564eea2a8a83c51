// Tab strip, symbol bar, idle work, frame close rules and the outside-program exchange.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QFontMetrics>
#include <QLineEdit>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "framework/base_frame.h"
#include "framework/busy_marker.h"
#include "framework/doc_template.h"
#include "framework/idle_processor.h"
#include "app/loading_workspace_dlg.h"
#include "app/logo_menu.h"
#include "stand_in_doc.h"
#include "framework/registered_messages.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "framework/tab_strip.h"
#include "util/app_preferences.h"
#include "util/draw_helpers.h"
#include "util/profile.h"
#include "test_support.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

// --- tab strip --------------------------------------------------------------------------------

class TabStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        strip.resize(600, 24);
        strip.SetOpenHandler([this](const QString& key) { opened << key; });
    }
    void Fill(std::initializer_list<const char*> keys)
    {
        for (const char* k : keys)
            strip.AddItem(QString::fromLatin1(k));
    }
    CTabStrip strip{1, nullptr};
    QStringList opened;
};

TEST_F(TabStripTest, AddingIgnoresCaseDuplicatesAndSelectsTheFirstWithoutOpening)
{
    Fill({"/w/Day.wkf", "/w/DAY.WKF", "/w/Night.wkf"});
    EXPECT_EQ(strip.Count(), 2);
    EXPECT_EQ(strip.Selection(), 0);
    EXPECT_EQ(strip.Item(0).text, "Day");
    EXPECT_TRUE(opened.isEmpty());
}

// Removing a tab through its context menu ("&Remove") keeps the selection on the tab it was on;
// when the selected tab itself goes, the one before it (the new first, for the first) is
// selected; nothing selected stays so.
TEST_F(TabStripTest, RemovingATabKeepsTheSelectionOnItsTab)
{
    struct Case { int select; int remove; int expected; };
    const Case cases[] = {
        {2, 2, 1},     // the selected last tab: the new last tab
        {1, 1, 0},     // the selected middle tab: the one before it
        {0, 0, 0},     // the selected first tab: the new first
        {2, 0, 1},     // before the selection: the same tab, one place on
        {1, 0, 0},
        {0, 2, 0},     // after the selection: the same tab
        {1, 2, 1},
        {0, 1, 0},
        {-1, 1, -1},   // none selected: none
    };
    strip.show();
    const auto removeThroughMenu = [&](int index) {
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            chooser.stop();
            for (QAction* a : menu->actions())
                if (a->text() == QLatin1String("&Remove")) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            menu->close();
        });
        chooser.start(0);
        const QPoint at = strip.Item(index).rect.center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, strip.mapToGlobal(at));
        QApplication::sendEvent(&strip, &event);
    };
    for (const Case& c : cases) {
        strip.RemoveAllItems();
        Fill({"a.wkf", "b.wkf", "c.wkf"});
        strip.SelectItem(c.select, false);
        const QString gone = strip.Item(c.remove).key;
        removeThroughMenu(c.remove);
        EXPECT_FALSE(strip.Keys().contains(gone)) << c.select << "/" << c.remove;
        EXPECT_EQ(strip.Selection(), c.expected) << c.select << "/" << c.remove;
    }
    EXPECT_EQ(strip.RemoveItem(9), 0);
    strip.RemoveAllItems();
    Fill({"only.wkf"});
    strip.RemoveItem(0);
    EXPECT_EQ(strip.Count(), 0);
    EXPECT_EQ(strip.Selection(), -1);
    EXPECT_TRUE(opened.isEmpty());   // a removal opens no workspace
}

// A tab shows its workspace's name less only the workspace extension, so that dotted names
// stay apart, and the workspace of a path is the one highlighted.
TEST_F(TabStripTest, DottedNamesKeepTheirDots)
{
    Fill({"/h/my.day.wkf", "/h/my.night.wkf", "/h/old.LO", "KESTRUN:pub.wkf", "/h/my.day"});
    const char* const shown[] = {"my.day", "my.night", "old", "pub", "my.day"};
    for (int i = 0; i < strip.Count(); ++i)
        EXPECT_EQ(strip.Item(i).text.toStdString(), shown[i]);
    strip.SelectItemByName(QStringLiteral("/h/my.night.wkf"));
    EXPECT_EQ(strip.Selection(), 1);
}

// Selecting by name asks for a tab's key, in any letter case; the name a tab shows is no key
// (another folder's workspace may show the same).
TEST_F(TabStripTest, SelectingByNameMatchesKeysOnly)
{
    Fill({"/h/day.wkf", "/h/my.night.wkf", "/other/Night.wkf"});
    const struct { const char* name; int selected; } cases[] = {
        {"/h/my.night.wkf", 1}, {"/H/MY.NIGHT.WKF", 1}, {"/other/Night.wkf", 2},
        {"my.night", -1}, {"Night", -1}, {"day", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        strip.SelectItem(0, false);
        strip.SelectItemByName(QString::fromLatin1(c.name));
        EXPECT_EQ(strip.Selection(), c.selected) << c.name;
    }
}

TEST_F(TabStripTest, CtrlPageKeysWrapAndOpen)
{
    Fill({"a.wkf", "b.wkf", "c.wkf"});
    strip.SelectItem(2, false);
    QTest::keyClick(&strip, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(strip.Selection(), 0);
    QTest::keyClick(&strip, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(strip.Selection(), 2);
    EXPECT_EQ(opened, (QStringList{"a.wkf", "c.wkf"}));
}

TEST_F(TabStripTest, ClickOnAnotherTabOpensIt)
{
    Fill({"a.wkf", "b.wkf"});
    strip.show();
    const QPoint second = strip.Item(1).rect.center() + QPoint(3, 0);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, second);
    EXPECT_EQ(strip.Selection(), 1);
    EXPECT_EQ(opened, QStringList{"b.wkf"});
}

TEST_F(TabStripTest, TabsAreKeptInTheProfileAndEmptyEntriesSkipped)
{
    WriteProfileInt("WorkspaceBar", "TabCount", 3);
    WriteProfileString("WorkspaceBar", "TabEntry0", "x.wkf");
    WriteProfileString("WorkspaceBar", "TabEntry1", "");
    WriteProfileString("WorkspaceBar", "TabEntry2", "y.wkf");
    strip.LoadTabs();
    EXPECT_EQ(strip.Keys(), (QStringList{"x.wkf", "y.wkf"}));
    EXPECT_EQ(strip.Selection(), -1);
    strip.AddItem("z.wkf");
    EXPECT_EQ(GetProfileInt("WorkspaceBar", "TabCount", 0), 3);
    EXPECT_EQ(GetProfileString("WorkspaceBar", "TabEntry2"), "z.wkf");
}

TEST_F(TabStripTest, TextFitting)
{
    const QFontMetrics metrics(strip.font());
    const QString name = QStringLiteral("AVeryLongWorkspaceName");
    EXPECT_EQ(CTabStrip::FitText(name, metrics, 10000), name);
    const QString fitted = CTabStrip::FitText(name, metrics, metrics.horizontalAdvance("AVery..."));
    EXPECT_TRUE(fitted.endsWith("...")) << fitted.toStdString();
    EXPECT_LT(fitted.size(), name.size());
    EXPECT_TRUE(CTabStrip::FitText(name, metrics, 1).isEmpty());
}

// A name wider than the tab room shows shortened with "...", inside the room, selected or not
// (it was cut off mid-word at the room's edge); a short name shows whole.
TEST_F(TabStripTest, ANameWiderThanTheRoomEndsInDots)
{
    const QString name = QStringLiteral("A_very_long_workspace_name_that_will_surely_not_fit_in_the_strip");
    Fill({"short.wkf"});
    strip.AddItem(name + QStringLiteral(".wkf"));
    strip.show();
    for (int selected : {0, 1}) {
        strip.SelectItem(selected, false);
        const QString shown = strip.ShownText(1);
        EXPECT_TRUE(shown.endsWith(QLatin1String("..."))) << shown.toStdString();
        EXPECT_TRUE(name.startsWith(shown.chopped(3))) << shown.toStdString();
        EXPECT_GT(shown.size(), 3) << "the room holds more than the dots";
        if (selected == 1) {   // scrolled into view, it shows whole
            EXPECT_LE(strip.Item(1).rect.right(), strip.TabsRect().right());
        }
        EXPECT_EQ(strip.ShownText(0), QStringLiteral("short"));
    }
}

TEST_F(TabStripTest, ScrollBarTakesHalfTheRoomAndHidesWhenNarrow)
{
    strip.show();
    strip.resize(800, 24);
    EXPECT_GT(strip.ScrollBarWidth(), 0);
    EXPECT_FALSE(strip.SplitterRect().isEmpty());
    strip.resize(40, 24);
    EXPECT_TRUE(strip.SplitterRect().isEmpty());
}

// The scroll arrows step a tab at a time: each click on the right arrow brings the next tab to the
// strip's left edge, as far as the last tab then shows whole, which a click opens; the left
// arrow steps back.
TEST_F(TabStripTest, ScrollArrowsStepATabAtATimeAndEveryTabCanBeClicked)
{
    Fill({"Morning.wkf", "Midday.wkf", "Afternoon.wkf", "Evening.wkf", "Night.wkf", "Overnight.wkf", "Weekend.wkf"});
    strip.resize(500, 24);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    auto* scroll = strip.findChild<QScrollBar*>();
    ASSERT_TRUE(scroll && scroll->isVisible());
    const QRect tabs = strip.TabsRect();
    const int last = strip.Count() - 1;
    ASSERT_GT(strip.Item(last).rect.right(), tabs.right()) << "the tabs all fit: nothing to scroll";
    const QPoint right(scroll->width() - 4, scroll->height() / 2), left(4, scroll->height() / 2);
    int clicks = 0;
    while (strip.Item(last).rect.right() > tabs.right() && clicks < last) {
        QTest::mouseClick(scroll, Qt::LeftButton, {}, right);
        ++clicks;
        ASSERT_EQ(strip.Item(clicks).rect.left(), tabs.left() + 2) << "after click " << clicks;
    }
    EXPECT_LE(strip.Item(last).rect.right(), tabs.right());
    EXPECT_GT(clicks, 0);
    // At the end another click shows nothing new.
    QTest::mouseClick(scroll, Qt::LeftButton, {}, right);
    EXPECT_EQ(strip.Item(clicks).rect.left(), tabs.left() + 2);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.Item(last).rect.center());
    EXPECT_EQ(opened, QStringList{"Weekend.wkf"});
    QTest::mouseClick(scroll, Qt::LeftButton, {}, left);
    EXPECT_EQ(strip.Item(clicks - 1).rect.left(), tabs.left() + 2);
}

// --- symbol bar -------------------------------------------------------------------------------

class SymbolBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_AppPreferences = CAppPreferences();
        SetSymbolLinkHub(&hub);
        hub.AddSymbolBar(&bar);
        // Every test starts from an empty bar section of the profile.
        const QString s = QString::fromLatin1(CSymbolBar::kCaption);
        for (const char* key : {"SymbolCount", "IntervalCount", "SymbolSel", "IntervalSel", "SIS", "II"})
            RemoveProfileEntry(s, QString::fromLatin1(key));
    }
    void TearDown() override { SetSymbolLinkHub(nullptr); }
    CSymbolLinkHub hub;
    CSymbolBar bar;
};

// The bar's own texts, control by control, as the user reads them.
TEST_F(SymbolBarTest, ControlsReadTheirTexts)
{
    EXPECT_EQ(bar.windowTitle(), "Expression Bar1");
    const struct {
        const char* id;
        const char* text;
    } controls[] = {{"1114", "All"}, {"1016", "Button1"}};
    for (const auto& c : controls) {
        auto* button = bar.findChild<QAbstractButton*>(QString::fromLatin1(c.id));
        ASSERT_NE(button, nullptr) << c.id;
        EXPECT_EQ(button->text().toStdString(), c.text) << c.id;
    }
    // The push button applies the bar, as Enter does.
    bar.Initialise();
    bar.show();
    bar.SymbolCombo()->setEditText("IBM");
    QTest::mouseClick(bar.findChild<QPushButton*>("1016"), Qt::LeftButton);
    EXPECT_EQ(hub.CurrentSymbol(), "IBM");
}

TEST_F(SymbolBarTest, WithoutStoredIntervalsTheDefaultListShowsOne)
{
    bar.Initialise();
    EXPECT_EQ(bar.IntervalItems(), CSymbolBar::DefaultIntervals());
    EXPECT_EQ(bar.IntervalItems().size(), 12);
    EXPECT_EQ(bar.GetIntervalText(), "1");
}

TEST_F(SymbolBarTest, StoredListSkipsEmptyEntriesAndSavesTheShorterList)
{
    const QString s = QString::fromLatin1(CSymbolBar::kCaption);
    WriteProfileInt(s, "SymbolCount", 3);
    WriteProfileString(s, "Symbol0", "IBM");
    WriteProfileString(s, "Symbol1", "  ");
    WriteProfileString(s, "Symbol2", "MSFT");
    WriteProfileString(s, "SymbolSel", "MSFT");
    WriteProfileString(s, "SIS", "Cyan");
    bar.Initialise();
    EXPECT_EQ(bar.SymbolItems(), (QStringList{"IBM", "MSFT"}));
    EXPECT_EQ(bar.GetSymbolText(), "MSFT");
    EXPECT_EQ(bar.SymbolGroup(), 2);
    bar.SaveLists();
    EXPECT_EQ(GetProfileInt(s, "SymbolCount", 0), 2);
    EXPECT_EQ(GetProfileString(s, "Symbol1"), "MSFT");
}

// A damaged count reads no further than the entries the section holds: start-up goes on, the
// entries load, and the next save writes the true count.
TEST_F(SymbolBarTest, DamagedCountsReadOnlyTheStoredEntries)
{
    const QString s = QString::fromLatin1(CSymbolBar::kCaption);
    struct Case { const char* count; QStringList items; QStringList symbols; };
    const Case cases[] = {
        {"2147483647", {"IBM", "", "MSFT"}, {"IBM", "MSFT"}},
        {"2", {"IBM", "MSFT", "GE"}, {"IBM", "MSFT"}},   // entries beyond the count are left alone
        {"-5", {"IBM"}, {}},
    };
    const auto removeEntries = [&] {
        for (int i = 0; i < 16; ++i) {
            RemoveProfileEntry(s, QStringLiteral("Symbol%1").arg(i));
            RemoveProfileEntry(s, QStringLiteral("Interval%1").arg(i));
        }
    };
    removeEntries();   // what earlier saves left
    for (const Case& c : cases) {
        WriteProfileString(s, "SymbolCount", QString::fromLatin1(c.count));
        WriteProfileString(s, "IntervalCount", QString::fromLatin1(c.count));
        for (int i = 0; i < c.items.size(); ++i) {
            WriteProfileString(s, QStringLiteral("Symbol%1").arg(i), c.items[i]);
            WriteProfileString(s, QStringLiteral("Interval%1").arg(i), c.items[i]);
        }
        bar.Initialise();
        EXPECT_EQ(bar.SymbolItems(), c.symbols) << c.count;
        EXPECT_EQ(bar.IntervalItems(), c.symbols.isEmpty() ? CSymbolBar::DefaultIntervals() : c.symbols) << c.count;
        bar.SaveLists();
        EXPECT_EQ(GetProfileInt(s, "SymbolCount", -1), c.symbols.size()) << c.count;
        removeEntries();
    }
}

// The bar finds its items without regard to case: "daily" is the Daily item, shown and applied
// as that item, never a second one beside it.
TEST_F(SymbolBarTest, ItemsAreFoundWithoutRegardToCase)
{
    bar.Initialise();
    bar.show();
    struct Case { const char* typed; const char* interval; const char* sent; };
    const Case cases[] = {{"daily", "Daily", "D"}, {"WEEKLY", "Weekly", "W"}, {"tick", "Tick", "T"}};
    for (const Case& c : cases) {
        bar.IntervalCombo()->setFocus();
        bar.IntervalCombo()->lineEdit()->selectAll();
        QTest::keyClicks(bar.IntervalCombo()->lineEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(bar.IntervalCombo()->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(bar.IntervalItems(), CSymbolBar::DefaultIntervals()) << c.typed;
        EXPECT_EQ(bar.IntervalCombo()->currentText(), QString::fromLatin1(c.interval)) << c.typed;
        EXPECT_EQ(hub.CurrentInterval(), QString::fromLatin1(c.sent)) << c.typed;
    }
    // Shown from a window: the item of that name is the one selected.
    bar.ShowInterval(QStringLiteral("monthly"));
    EXPECT_EQ(bar.IntervalCombo()->currentIndex(), CSymbolBar::DefaultIntervals().indexOf("Monthly"));
    EXPECT_EQ(bar.IntervalItems(), CSymbolBar::DefaultIntervals());
}

TEST_F(SymbolBarTest, CommaInTheSymbolMovesToTheInterval)
{
    bar.Initialise();
    bar.show();
    bar.SymbolCombo()->setFocus();
    QTest::keyClicks(bar.SymbolCombo()->lineEdit(), "GE,");
    EXPECT_EQ(bar.GetSymbolText(), "GE");
}

TEST_F(SymbolBarTest, ApplyAddsTheSymbolKeepsDailyAndHandsTheHubD)
{
    bar.Initialise();
    bar.SymbolCombo()->setEditText(" csco ");
    bar.IntervalCombo()->setEditText("Daily");
    CSymbolLinkHub::SetSymbolQualifier([](const QString& s) { return s.toUpper(); });
    bar.Apply();
    CSymbolLinkHub::SetSymbolQualifier({});
    EXPECT_TRUE(bar.SymbolItems().contains("CSCO"));
    EXPECT_EQ(bar.IntervalItems().count("Daily"), 1);
    EXPECT_EQ(hub.CurrentSymbol(), "CSCO");
    EXPECT_EQ(hub.CurrentInterval(), "D");
}

// A document that records the groups a change was sent with.
class GroupRecordingDoc : public CBaseDoc {
public:
    void OnLinkChange(const QString& s, const QString&, int, int symbolGroup, int intervalGroup, int) override
    {
        symbol = s;
        sentSymbolGroup = symbolGroup;
        sentIntervalGroup = intervalGroup;
    }
    QString symbol;
    int sentSymbolGroup = -1;
    int sentIntervalGroup = -1;
};

// The user picks Black, a White window then sets the bar's groups, the program exits and starts
// again: the bar shows what it showed at exit, and what is typed before any window is active
// goes out with those groups.
TEST_F(SymbolBarTest, GroupsAWindowSetAreTheGroupsTheNextStartShows)
{
    const QString s = QString::fromLatin1(CSymbolBar::kCaption);
    bar.Initialise();
    bar.show();
    for (const char* id : {"1085", "1086"}) {
        auto* combo = bar.findChild<QComboBox*>(QString::fromLatin1(id));
        ASSERT_NE(combo, nullptr) << id;
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End);   // the user's own pick: Black
        ASSERT_EQ(combo->currentIndex(), kLinkBlack) << id;
    }
    EXPECT_EQ(GetProfileString(s, "SIS"), "Black");
    EXPECT_EQ(GetProfileString(s, "II"), "Black");

    hub.ShowDocumentState("IBM", "5", 0, 1, kLinkWhite, 1, kLinkWhite);   // a White chart activates
    EXPECT_EQ(bar.SymbolGroup(), kLinkWhite);
    bar.SaveLists();   // exit
    FlushProfile();
    QFile written(ProfilePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("SIS=White"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("II=White"))) << text.toStdString();

    CSymbolBar restarted;
    hub.AddSymbolBar(&restarted);
    restarted.Initialise();
    EXPECT_EQ(restarted.SymbolGroup(), kLinkWhite);
    EXPECT_EQ(restarted.IntervalGroup(), kLinkWhite);
    EXPECT_EQ(restarted.findChild<QComboBox*>(QStringLiteral("1085"))->currentIndex(), kLinkWhite);
    EXPECT_EQ(restarted.findChild<QComboBox*>(QStringLiteral("1086"))->currentIndex(), kLinkWhite);

    GroupRecordingDoc chart;
    hub.AddDocument(&chart);
    restarted.SymbolCombo()->setEditText("MSFT");
    restarted.Apply();
    EXPECT_EQ(chart.symbol, "MSFT");
    EXPECT_EQ(chart.sentSymbolGroup, kLinkWhite);
    EXPECT_EQ(chart.sentIntervalGroup, kLinkWhite);
    hub.RemoveDocument(&chart);
}

TEST_F(SymbolBarTest, DontUpdateExprBarKeepsTheGroups)
{
    bar.Initialise();
    g_AppPreferences.DontUpdateExprBar = 1;
    hub.ShowDocumentState("A", "5", 0, 1, 4, 1, 4);
    EXPECT_EQ(bar.SymbolGroup(), 0);
    g_AppPreferences.DontUpdateExprBar = 0;
    hub.ShowDocumentState("A", "5", 0, 1, 4, 1, 4);
    EXPECT_EQ(bar.SymbolGroup(), 4);
    EXPECT_EQ(bar.IntervalGroup(), 4);
}

TEST_F(SymbolBarTest, KeysForwardedFromADocumentStartAnEntry)
{
    bar.Initialise();
    bar.show();
    hub.ForwardKeyToBar('7', nullptr);
    EXPECT_EQ(bar.GetIntervalText(), "7");
    hub.ForwardKeyToBar('q', nullptr);
    EXPECT_EQ(bar.GetSymbolText(), "q");
    hub.ForwardKeyToBar('.', nullptr);   // ignored
    hub.ForwardKeyToBar(300, nullptr);
    EXPECT_EQ(bar.GetSymbolText(), "q");
}

// --- idle work --------------------------------------------------------------------------------

class FakeQueue : public CIdleRequestSource {
public:
    int GetPendingRequestCount() const override { return pending; }
    bool ProcessRequestQueue(int budgetMs) override
    {
        maxBudget = std::max(maxBudget, budgetMs);
        if (pending > 0)
            --pending;
        ++calls;
        return pending > 0;
    }
    bool AreRequestsHeld() const override { return held; }
    int pending = 0;
    int calls = 0;
    int maxBudget = 0;
    bool held = false;
};

TEST(IdleProcessor, DrainsInShortSlicesAndWritesReadyOnce)
{
    FakeQueue manager;
    FakeQueue grid;
    RegisterGridCtrl(&grid, true);
    QStringList status;
    CIdleProcessor idle;
    idle.SetRequestSource(&manager);
    idle.SetStatusSink([&](const QString& s) { status << s; });

    EXPECT_FALSE(idle.OnIdle());
    EXPECT_TRUE(status.isEmpty()) << "no work: the pane is not touched";

    manager.pending = 2;
    grid.pending = 1;
    idle.Start();
    ASSERT_TRUE(tq::test::waitFor([&] { return status.endsWith("Ready"); }));
    EXPECT_EQ(status.first(), "Working, 3 Items Remaining");
    EXPECT_EQ(status.count("Ready"), 1);
    EXPECT_LE(manager.maxBudget, CIdleProcessor::kSliceMs);
    EXPECT_LE(grid.maxBudget, CIdleProcessor::kSliceMs);
    idle.Stop();
    RegisterGridCtrl(&grid, false);
    EXPECT_TRUE(LiveGridList().empty());
}

TEST(IdleProcessor, HeldRequestsAndShutdownDrainNothing)
{
    FakeQueue manager;
    manager.pending = 5;
    QStringList status;
    CIdleProcessor idle;
    idle.SetRequestSource(&manager);
    idle.SetStatusSink([&](const QString& s) { status << s; });
    manager.held = true;
    EXPECT_FALSE(idle.OnIdle());
    manager.held = false;
    bool shutting = true;
    idle.SetShuttingDownTest([&] { return shutting; });
    EXPECT_FALSE(idle.OnIdle());
    EXPECT_EQ(manager.calls, 0);
    EXPECT_TRUE(status.isEmpty());
}

TEST(IdleProcessor, GridRemovalKeepsOrderAndIgnoresStrangers)
{
    FakeQueue a, b, c, stranger;
    RegisterGridCtrl(&a, true);
    RegisterGridCtrl(&b, true);
    RegisterGridCtrl(&c, true);
    RegisterGridCtrl(&stranger, false);
    RegisterGridCtrl(&b, false);
    ASSERT_EQ(LiveGridList().size(), 2u);
    EXPECT_EQ(LiveGridList()[0], &a);
    EXPECT_EQ(LiveGridList()[1], &c);
    RegisterGridCtrl(&a, false);
    RegisterGridCtrl(&c, false);
}

TEST(BusyMarker, HoldOnKeepsTheCountUp)
{
    const int start = GetBusyCount();
    { CBusyMarker m; EXPECT_EQ(GetBusyCount(), start + 1); }
    EXPECT_EQ(GetBusyCount(), start);
    { CBusyMarker m(true); }
    EXPECT_EQ(GetBusyCount(), start + 1);
}

// --- frames -----------------------------------------------------------------------------------

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_AppPreferences = CAppPreferences();
        CBaseFrame::SetClosePromptHandler([this](QWidget*, const QString&) {
            ++prompts;
            return answer;
        });
    }
    void TearDown() override
    {
        CBaseFrame::SetClosePromptHandler({});
        for (const auto& t : manager.Templates())
            t->CloseAllDocuments();
    }
    QMdiArea area;
    CDocManager manager{&area};
    int prompts = 0;
    ClosePromptAnswer answer;
};

TEST_F(FrameTest, CloseAsksAndOnlyYesCloses)
{
    CBaseDoc* doc = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    CBaseFrame* frame = doc->Frames().value(0);
    doc->SetModifiedFlag();   // a window the user changed (an untouched new one closes unasked)
    answer.result = ClosePromptAnswer::No;
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 1);
    answer = {ClosePromptAnswer::Yes, true};
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 0);
    EXPECT_EQ(g_AppPreferences.ConfirmWindowClosing, 0) << "Don't ask me again.";
}

TEST_F(FrameTest, HideOnCloseHidesWithoutAsking)
{
    CBaseDoc* doc = manager.Template(DocKind::SimpleAlert)->OpenDocumentFile(QString());
    doc->SetHideOnClose(true);
    CBaseFrame* frame = doc->Frames().value(0);
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(manager.Template(DocKind::SimpleAlert)->Documents().size(), 1);
}

TEST_F(FrameTest, CaptionButtonsFollowLinkingAndHideIsland)
{
    area.resize(800, 600);
    area.show();
    CBaseDoc* chart = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    CBaseFrame* frame = chart->Frames().value(0);
    frame->resize(400, 300);
    frame->LayoutCaptionButtons();
    EXPECT_FALSE(frame->SymbolButtonRect().isEmpty());
    EXPECT_FALSE(frame->IntervalButtonRect().isEmpty());
    EXPECT_TRUE(frame->IslandButtonRect().isEmpty());
    EXPECT_LT(frame->SymbolButtonRect().right(), frame->IntervalButtonRect().left());

    // A click on the symbol button toggles White and Black; a double click never maximises.
    const QPoint p = frame->SymbolButtonRect().center();
    QTest::mouseClick(frame, Qt::LeftButton, {}, p);
    EXPECT_EQ(chart->GetSymbolStatus(), 7);
    QTest::mouseDClick(frame, Qt::LeftButton, {}, p);
    EXPECT_FALSE(frame->isMaximized());

    CBaseDoc* sheet = manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString());
    CBaseFrame* sheetFrame = sheet->Frames().value(0);
    sheetFrame->resize(400, 300);
    sheetFrame->LayoutCaptionButtons();
    EXPECT_TRUE(sheetFrame->SymbolButtonRect().isEmpty());
}

// The caption's link buttons show the link-colour pictures of their groups, raised, as every
// caption draws them: the one caption-button drawing, made again over the frame's own picture,
// changes no pixel of either button.
TEST_F(FrameTest, CaptionLinkButtonsShowTheLinkColourPictures)
{
    area.resize(800, 600);
    area.show();
    CBaseDoc* chart = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    CBaseFrame* frame = chart->Frames().value(0);
    frame->resize(400, 300);
    const struct {
        int symbolGroup, intervalGroup;
    } cases[] = {{kLinkWhite, kLinkWhite}, {3, 6}, {kLinkBlack, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbolGroup * 10 + c.intervalGroup);
        chart->SetSymbolGroup(c.symbolGroup);
        chart->SetIntervalGroup(c.intervalGroup);
        const QImage shown = frame->grab().toImage();
        const QRect symbol = frame->SymbolButtonRect();
        const QRect interval = frame->IntervalButtonRect();
        ASSERT_FALSE(symbol.isEmpty());
        ASSERT_FALSE(interval.isEmpty());
        QImage expected = shown.copy();
        QPainter painter(&expected);
        DrawCaptionLinkButton(painter, symbol.topLeft(), c.symbolGroup, false);
        DrawCaptionLinkButton(painter, interval.topLeft(), c.intervalGroup, true);
        painter.end();
        for (const QRect& button : {symbol, interval}) {
            const QRect edged = button.adjusted(-1, -1, 1, 1);
            EXPECT_TRUE(shown.copy(edged) == expected.copy(edged)) << button.x() << "," << button.y();
        }
    }
}

// The plug-in help and island lock buttons show their pictures, drawn as every caption draws
// them: the help button the third caption picture, raised; the island button the frame's own
// padlock, closed while the lock is on and open while it is off.
TEST_F(FrameTest, HelpAndIslandButtonsShowTheirPictures)
{
    class HelpDoc : public CBaseDoc {
    public:
        HelpDoc() { SetIslandAvailable(true); }
        int HasPluginHelp() override { return 1; }
    } doc;
    area.resize(800, 600);
    area.show();
    auto* frame = new CBaseFrame(&doc);
    frame->setWidget(new QWidget);
    area.addSubWindow(frame);
    frame->resize(400, 300);
    frame->show();
    QImage shownOpen;
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        if (doc.IsIslandLocked() != locked)
            doc.ToggleIslandLock();
        const QImage shown = frame->grab().toImage();
        const QRect help = frame->HelpButtonRect();
        const QRect island = frame->IslandButtonRect();
        ASSERT_EQ(help.size(), QSize(16, 15));
        ASSERT_EQ(island.size(), QSize(20, 15));
        QImage expected = shown.copy();
        QPainter painter(&expected);
        EXPECT_EQ(DrawCaptionHelpButton(painter, help.topLeft()), help);
        EXPECT_EQ(DrawCaptionIslandButton(painter, island.topLeft(), locked), island);
        painter.end();
        for (const QRect& button : {help.adjusted(-1, -1, 1, 1), island})
            EXPECT_TRUE(shown.copy(button) == expected.copy(button)) << button.x() << "," << button.y();
        if (locked)
            EXPECT_FALSE(shown.copy(island) == shownOpen.copy(island)) << "the lock's two pictures";
        else
            shownOpen = shown;
    }
}

// A right click on a link button opens its colour menu and nothing else; elsewhere on the
// caption it opens the window's system menu as before.
TEST_F(FrameTest, RightClickOnALinkButtonOpensOnlyTheColourMenu)
{
    area.resize(800, 600);
    area.show();
    CBaseDoc* chart = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    CBaseFrame* frame = chart->Frames().value(0);
    frame->resize(400, 300);
    frame->LayoutCaptionButtons();
    const QPoint onSymbol = frame->SymbolButtonRect().center();
    const struct {
        QPoint at;
        std::string popups;
    } cases[] = {
        {onSymbol, "link"},
        {frame->IntervalButtonRect().center(), "link"},
        {QPoint(frame->width() / 4, onSymbol.y()), "system"},
    };
    for (const auto& c : cases) {
        QStringList popups;   // each popup that opened, closed as soon as it shows
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popups << (popup == frame->systemMenu() ? QStringLiteral("system") : QStringLiteral("link"));
                popup->close();
            }
        });
        closer.start(0);
        // Through the window, as the window system delivers it: the press, then the context-menu
        // request it brings.
        QTest::mouseClick(area.windowHandle(), Qt::RightButton, {}, frame->mapTo(&area, c.at));
        closer.stop();
        EXPECT_EQ(popups.join(QLatin1Char(' ')).toStdString(), c.popups) << c.at.x() << "," << c.at.y();
    }
}

// --- outside-program exchange ----------------------------------------------------------------

TEST(RegisteredMessages, IncomingTextBroadcastsTheSymbolAndDropsOnlyOurEcho)
{
    g_AppPreferences = CAppPreferences();
    g_AppPreferences.SisReceive = 0;
    QMdiArea area;
    CDocManager manager(&area);
    CSymbolLinkHub hub;
    SetSymbolLinkHub(&hub);
    CRegisteredMessages exchange;
    auto* chart = qobject_cast<CStandInDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));

    EXPECT_EQ(exchange.HandleExprSend("INTC,extra"), 1);
    EXPECT_EQ(chart->Symbol(), "INTC");
    EXPECT_EQ(exchange.HandleExprSend("AMD"), 1);
    EXPECT_EQ(chart->Symbol(), "AMD");
    EXPECT_EQ(exchange.HandleExprSend(""), 0);
    EXPECT_FALSE(exchange.IsEchoFlagSet());
    EXPECT_EQ(exchange.HandleExprSend(QString(80, QLatin1Char('Z'))), 1);
    EXPECT_EQ(chart->Symbol().size(), CRegisteredMessages::kMaxText);

    g_AppPreferences.SisReceive = 7;   // still the hub's current symbol, but nobody takes it
    exchange.HandleExprSend("NVDA");
    EXPECT_EQ(hub.CurrentSymbol(), "NVDA");
    EXPECT_EQ(chart->Symbol().size(), CRegisteredMessages::kMaxText);
    chart->OnCloseDocument();
    SetSymbolLinkHub(nullptr);
}

TEST(LogoMenu, StripRunsFromTealAtTheBottomToBlueAtTheTopBesideTheItems)
{
    CLogoMenu menu(QStringLiteral("&File"));
    for (int i = 0; i < 12; ++i)
        menu.addAction(QStringLiteral("Item %1").arg(i));
    menu.resize(menu.sizeHint());
    EXPECT_GE(menu.actionGeometry(menu.actions().first()).left(), CLogoMenu::kStripWidth);
    const QImage image = menu.grab().toImage();
    const int h = image.height();
    // Away from the frame lines and the name (which sits near the left).
    EXPECT_EQ(QColor(image.pixel(27, h - 3)), CLogoMenu::BandColor(0));
    EXPECT_EQ(QColor(image.pixel(27, 2)), CLogoMenu::BandColor(CLogoMenu::kBands - 1));
    EXPECT_EQ(CLogoMenu::BandColor(CLogoMenu::kBands - 1), QColor(0, 2, 128));
}

} // namespace

// Cancel in the loading window only raises the flag the readers poll: the window and its three
// lines stay as the readers left them (it wrote "Cancelling..." over the detail line), a second
// Cancel keeps the flag set, and the next loading window starts with it clear.
TEST(LoadingWorkspaceDlg, CancelOnlyRaisesTheFlagWhichTheNextWindowStartsWithout)
{
    QWidget owner;
    {
        CLoadingWorkspaceDlg dialog(&owner, QStringLiteral("Day"));
        dialog.SetItem(QStringLiteral("Loading Level II - IBM"));
        dialog.SetDetail(QStringLiteral("Bars"));
        auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("2"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_FALSE(dialog.IsCancelled());
        for (int press = 1; press <= 2; ++press) {
            cancel->click();
            EXPECT_TRUE(dialog.IsCancelled()) << press;
            EXPECT_TRUE(dialog.isVisible()) << press;
            const struct {
                const char* id;
                const char* text;
            } lines[] = {{"1313", "Day"}, {"1314", "Loading Level II - IBM"}, {"1315", "Bars"}};
            for (const auto& line : lines) {
                auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(line.id));
                ASSERT_NE(label, nullptr) << line.id;
                EXPECT_EQ(label->text(), QString::fromLatin1(line.text)) << press << ": " << line.id;
            }
        }
    }
    CLoadingWorkspaceDlg next(&owner, QStringLiteral("Night"));
    EXPECT_FALSE(next.IsCancelled());
}
