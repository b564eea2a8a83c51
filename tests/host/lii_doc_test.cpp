// The Level II document: change times and their expiry, trackers and hidden market makers, link
// changes, and its file block (round trips and the reader's edge cases).

#include "host/lii_doc.h"

#include <QCoreApplication>
#include <QFile>

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/symbol_link_hub.h"
#include "util/message_boxes.h"
#include "fake_book.h"
#include "host/level_ii_book.h"

namespace {

QByteArray Write(CLIIDoc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.Serialize(buffer, true);
    return buffer.data();
}

void Read(CLIIDoc& doc, const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    doc.Serialize(buffer, false);
}

// Counts the update hints the document sends.
struct HintCounter {
    explicit HintCounter(CLIIDoc& doc)
    {
        QObject::connect(&doc, &CBaseDoc::viewsUpdated, &doc, [this](QObject*, qint64 hint, QObject*) { hints.push_back(hint); });
    }
    int Count(qint64 hint) const { return int(std::count(hints.begin(), hints.end(), hint)); }
    std::vector<qint64> hints;
};

class LIIDocTest : public ::testing::Test {
protected:
    LIIDocTest()
    {
        CLIIDoc::SetTickSource([this] { return now; });
        set.bids = {{20.0, 100, "INCA"}, {19.9, 200, "ARCA"}};
        set.asks = {{20.1, 300, "INCA"}};
    }
    ~LIIDocTest() override { CLIIDoc::SetTickSource({}); }
    void RowChanged(bool bid, long row) { doc.OnLevelIIUpdate(&set, CLIIDoc::kUpdateRow, bid ? 1 : 0, row, 0); }

    uint32_t now = 1000;
    FakeLevelIISet set;
    CLIIDoc doc;
};

TEST_F(LIIDocTest, ALaterChangeOfTheSameMarketMakerRenewsItsOneEntry)
{
    RowChanged(true, 0);
    now = 3000;
    RowChanged(true, 0);
    EXPECT_EQ(doc.ChangeCount(), 1u);
    EXPECT_FALSE(doc.ExpireChanges(kBidSide, 5999));   // 2999 ms after the later change
    EXPECT_TRUE(doc.IsChanged("INCA", kBidSide));
    EXPECT_EQ(set.readDepth, 0);
}

TEST_F(LIIDocTest, BothSidesKeepIndependentEntriesAndExpireOnTheirOwn)
{
    RowChanged(true, 0);    // INCA bid
    RowChanged(false, 0);   // INCA ask
    EXPECT_EQ(doc.ChangeCount(), 2u);
    EXPECT_FALSE(doc.ExpireChanges(kBidSide, now + 3000));   // exactly 3000 ms: kept
    EXPECT_TRUE(doc.ExpireChanges(kBidSide, now + 3001));
    EXPECT_FALSE(doc.IsChanged("INCA", kBidSide));
    EXPECT_TRUE(doc.IsChanged("INCA", kAskSide));
    EXPECT_TRUE(doc.ExpireChanges(kAskSide, now + 3001));
    EXPECT_EQ(doc.ChangeCount(), 0u);
}

TEST_F(LIIDocTest, ExpiryAcrossTheTickCountWrap)
{
    now = 0xFFFFFF00u;
    RowChanged(true, 1);
    EXPECT_FALSE(doc.ExpireChanges(kBidSide, 0x00000100u));   // 512 ms later
    EXPECT_TRUE(doc.ExpireChanges(kBidSide, 0x00000F00u));
}

TEST_F(LIIDocTest, UnreadableRowStillRepaintsAndResetIsNoted)
{
    HintCounter hints(doc);
    RowChanged(true, 9);
    EXPECT_EQ(doc.ChangeCount(), 0u);
    doc.OnLevelIIUpdate(&set, CLIIDoc::kUpdateReset, 0, 0, 0);
    EXPECT_TRUE(doc.TakeResetPending());
    EXPECT_FALSE(doc.TakeResetPending());
    // Both updates came before the queued repaint ran: one repaint for the two.
    QCoreApplication::processEvents();
    EXPECT_EQ(hints.Count(LIIHint::BookChanged), 1);
}

TEST_F(LIIDocTest, HiddenTwiceIsUnhiddenOneAtATime)
{
    doc.HideMarketMaker("NITE");
    doc.HideMarketMaker("NITE");
    doc.HideMarketMaker("");
    EXPECT_EQ(doc.HiddenList().size(), 2u);
    doc.UnhideMarketMaker("NITE");
    EXPECT_TRUE(doc.IsHidden("NITE"));
    doc.UnhideMarketMaker("NITE");
    EXPECT_FALSE(doc.IsHidden("NITE"));
    EXPECT_FALSE(doc.IsHidden("nite"));
}

TEST_F(LIIDocTest, TrackersReplaceAndRemovingAMissingOneStillRepaints)
{
    HintCounter hints(doc);
    doc.AddTracker("INCA", 0xFFFFFF, 0x000080, true);
    doc.AddTracker("INCA", 0x0000FF, 0x00FF00, true);
    ASSERT_NE(doc.FindTracker("INCA"), nullptr);
    EXPECT_EQ(doc.FindTracker("INCA")->textColor, 0x0000FFu);
    EXPECT_EQ(doc.FindTracker("inca"), nullptr);
    doc.SetModifiedFlag(false);
    doc.RemoveTracker("NONE");
    EXPECT_EQ(hints.Count(LIIHint::Repaint), 3);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(LIIDocTest, RemoveAllTrackersAsksFirst)
{
    doc.AddTracker("INCA", 1, 2, false);
    MessageBoxRecorder boxes;
    boxes.answers = {QMessageBox::No, QMessageBox::Yes};
    doc.OnCommand(CLIIDoc::ID_LII_REMOVE_ALL_TRACKERS);
    EXPECT_EQ(doc.Trackers().size(), 1u);
    doc.OnCommand(CLIIDoc::ID_LII_REMOVE_ALL_TRACKERS);
    EXPECT_TRUE(doc.Trackers().empty());
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, "Remove All Trackers.  Are you sure?");
}

// Removing trackers is a change of the window the workspace keeps; removing none is not.
TEST_F(LIIDocTest, RemovingATrackerMarksTheDocumentModified)
{
    MessageBoxRecorder boxes;
    boxes.answers = {QMessageBox::Yes};
    const struct {
        const char* remove;   // nullptr: Remove All Trackers
        bool modified;
    } cases[] = {{"INCA", true}, {"NONE", false}, {nullptr, true}};
    for (const auto& c : cases) {
        doc.AddTracker("INCA", 1, 2, false);
        doc.AddTracker("MLCO", 1, 2, false);
        doc.SetModifiedFlag(false);
        if (c.remove)
            doc.RemoveTracker(c.remove);
        else
            doc.OnCommand(CLIIDoc::ID_LII_REMOVE_ALL_TRACKERS);
        EXPECT_EQ(doc.IsModified(), c.modified) << (c.remove ? c.remove : "all");
    }
}

TEST_F(LIIDocTest, LinkChangesFollowTheSymbolGroup)
{
    CSymbolLinkHub hub;
    SetSymbolLinkHub(&hub);
    doc.OnLinkChange("IBM", "", 0, 3, 0, 1);   // forced: always taken
    EXPECT_EQ(doc.GetSymbol(), "IBM");
    doc.SetSymbolGroup(2);
    doc.OnLinkChange("MSFT", "", 0, 3, 0, 0);
    EXPECT_EQ(doc.GetSymbol(), "IBM");
    doc.OnLinkChange("MSFT", "", 0, 2, 0, 0);
    EXPECT_EQ(doc.GetSymbol(), "MSFT");
    doc.OnLinkChange("", "", 0, 2, 0, 0);      // empty keeps the symbol
    EXPECT_EQ(doc.GetSymbol(), "MSFT");
    doc.SetSymbolGroup(7);
    doc.OnLinkChange("T", "", 0, 7, 0, 0);
    EXPECT_EQ(doc.GetSymbol(), "MSFT");
    SetSymbolLinkHub(nullptr);
}

// --- the file block -------------------------------------------------------------------------------

TEST(LIIFile, EverySettingSurvivesARoundTrip)
{
    CLIIDoc a;
    LIISettings& s = a.MutableSettings();
    s.Meter = false;
    s.Grid = false;
    s.AutoSync = false;
    s.TextColor = 1, s.BackColor = 2, s.EmptyColor = 3, s.GridColor = 4, s.ChangeColor = 4294967295u;
    s.LevelColor = {255, 65280};
    s.Mode = 3;
    s.Increment = 0.25;
    s.Percent = 1.5;
    s.LiiFormat = 1;
    s.LiiDecimals = 3;
    a.HideMarketMaker("NITE");
    a.HideMarketMaker("NITE");
    a.AddTracker("ISLD", 10, 20, false);
    a.AddTracker("MM WITH, COMMA", 30, 40, false);
    a.OnLinkChange("IBM", "", 0, 0, 0, 1);
    const QByteArray text = Write(a);
    EXPECT_TRUE(text.startsWith("[LevelII]\nFileVersion=1.00\n"));
    EXPECT_TRUE(text.endsWith("[/LevelII]\n"));
    EXPECT_TRUE(text.contains("\nBidOrder=0,\n"));   // no pane answered
    EXPECT_TRUE(text.contains("\nLiiFormat=Decimal\n"));
    EXPECT_TRUE(text.contains("\nTracker=0,20,10,ISLD\n"));

    CLIIDoc b;
    Read(b, text);
    const LIISettings& r = b.Settings();
    EXPECT_EQ(b.GetSymbol(), "IBM");
    EXPECT_EQ(r.Meter, false);
    EXPECT_EQ(r.Grid, false);
    EXPECT_EQ(r.AutoSync, false);
    EXPECT_EQ(r.TextColor, 1u);
    EXPECT_EQ(r.ChangeColor, 4294967295u);
    EXPECT_EQ(r.LevelColor, (std::vector<uint32_t>{255, 65280}));
    EXPECT_EQ(r.Mode, 3);
    EXPECT_DOUBLE_EQ(r.Increment, 0.25);
    EXPECT_DOUBLE_EQ(r.Percent, 1.5);
    EXPECT_EQ(r.LiiFormat, 1);
    EXPECT_EQ(r.LiiDecimals, 3);
    EXPECT_EQ(b.HiddenList(), (std::vector<std::string>{"NITE", "NITE"}));
    ASSERT_NE(b.FindTracker("MM WITH, COMMA"), nullptr);
    EXPECT_EQ(b.FindTracker("MM WITH, COMMA")->backColor, 40u);
    EXPECT_EQ(b.FindTracker("ISLD")->textColor, 10u);
    EXPECT_EQ(b.GetGuid(), a.GetGuid());
    EXPECT_EQ(Write(b), text);
}

struct ReadCase {
    const char* name;
    const char* text;
    std::function<void(const CLIIDoc&)> check;
};

class LIIFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LIIFileRead, Reads)
{
    CLIIDoc doc;
    Read(doc, GetParam().text);
    GetParam().check(doc);
}

INSTANTIATE_TEST_SUITE_P(Lines, LIIFileRead, ::testing::Values(
    ReadCase{"LevelColourIndexIsIgnored", "[LevelII]\nLevelColor=7,255\n[/LevelII]\n",
             [](const CLIIDoc& d) { EXPECT_EQ(d.Settings().LevelColor, (std::vector<uint32_t>{255})); }},
    ReadCase{"NoClosingLineReadsToTheEnd", "[VqLevelII]\nSymbol=MSFT\nGrid=No\nMode=2",
             [](const CLIIDoc& d) { EXPECT_EQ(d.GetSymbol(), "MSFT"); EXPECT_FALSE(d.Settings().Grid); EXPECT_EQ(d.Settings().Mode, 2); }},
    ReadCase{"EmptyLineEndsTheBlock", "[LevelII]\nSymbol=MSFT\n\nSymbol=IBM\n",
             [](const CLIIDoc& d) { EXPECT_EQ(d.GetSymbol(), "MSFT"); }},
    ReadCase{"LaterTrackerLineWins", "[LevelII]\nTracker=0,1,2,INCA\nTracker=0,3,4,INCA\n[/LevelII]\n",
             [](const CLIIDoc& d) { ASSERT_NE(d.FindTracker("INCA"), nullptr); EXPECT_EQ(d.FindTracker("INCA")->backColor, 3u); EXPECT_EQ(d.Trackers().size(), 1u); }},
    ReadCase{"KeysInAnyCase", "[LevelII]\nmeter=no\nTEXTCOLOR=12abc\nliiformat=Fraction8\n[/LevelII]\n",
             [](const CLIIDoc& d) { EXPECT_FALSE(d.Settings().Meter); EXPECT_EQ(d.Settings().TextColor, 12u); EXPECT_EQ(d.Settings().LiiFormat, 6); }},
    ReadCase{"MissingKeysKeepDefaults", "[LevelII]\n[/LevelII]\n",
             [](const CLIIDoc& d) { EXPECT_TRUE(d.Settings().LevelColor.empty()); EXPECT_EQ(d.Settings().EmptyColor, 0x808080u); EXPECT_EQ(d.Settings().LiiFormat, 7); }},
    ReadCase{"DamagedStepsReadAsNoNumber", "[LevelII]\nIncrement=nan\nPercent=-inf\n[/LevelII]\n",
             [](const CLIIDoc& d) { EXPECT_EQ(d.Settings().Increment, 0.0); EXPECT_EQ(d.Settings().Percent, 0.0); }},
    ReadCase{"UnknownFormatNameIsDontCare", "[LevelII]\nLiiFormat=Nonsense\n[/LevelII]\n",
             [](const CLIIDoc& d) { EXPECT_EQ(d.Settings().LiiFormat, 7); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LIIFile, WrongFirstLineChangesNothing)
{
    CLIIDoc doc;
    MessageBoxRecorder boxes;
    Read(doc, "[Chart]\nSymbol=IBM\nGrid=No\n[/Chart]\n");
    EXPECT_TRUE(doc.GetSymbol().isEmpty());
    EXPECT_TRUE(doc.Settings().Grid);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Not a supported file");
}

TEST(LIIFile, ColumnListsNeverReadPastTheirValues)
{
    CLIIDoc doc;
    CLIIColumnLayout seen;
    QObject::connect(&doc, &CBaseDoc::viewsUpdated, &doc, [&](QObject*, qint64 hint, QObject* o) {
        if (hint == LIIHint::SetColumns)
            seen.bidOrder = static_cast<CLIIColumnLayout*>(o)->bidOrder,
            seen.bidWidths = static_cast<CLIIColumnLayout*>(o)->bidWidths,
            seen.askWidths = static_cast<CLIIColumnLayout*>(o)->askWidths;
    });
    Read(doc, "[LevelII]\nBidOrder=5,4,3\nBidWidth=2,10,20,30\nAskWidth=999999999,1\n[/LevelII]\n");
    doc.ReplayPendingLayout();   // no window yet: the lists wait for it
    EXPECT_EQ(seen.bidOrder, (std::vector<int>{4, 3}));
    EXPECT_EQ(seen.bidWidths, (std::vector<int>{10, 20}));
    EXPECT_EQ(seen.askWidths, (std::vector<int>{1}));
}

TEST(LIIFile, StyleLoadKeepsTheSymbolAndAddsNoDuplicates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("style.L2");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[LevelII]\nSymbol=MSFT\nHidden=NITE\nTracker=0,1,2,INCA\nGridColor=77\n[/LevelII]\n");
    }
    CLIIDoc doc;
    Read(doc, "[LevelII]\nSymbol=IBM\nHidden=NITE\nHidden=ARCA\n[/LevelII]\n");
    ASSERT_TRUE(doc.LoadLevelIIStyle(path));
    ASSERT_TRUE(doc.LoadLevelIIStyle(path));
    EXPECT_EQ(doc.GetSymbol(), "IBM");
    EXPECT_EQ(doc.HiddenList(), (std::vector<std::string>{"NITE", "ARCA"}));
    EXPECT_EQ(doc.Trackers().size(), 1u);
    EXPECT_EQ(doc.Settings().GridColor, 77u);
    EXPECT_FALSE(doc.IsStyleLoad());
}

} // namespace
