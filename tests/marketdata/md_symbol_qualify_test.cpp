#include "marketdata/data_set_manager.h"

#include "md_fake_feed.h"

#include "util/home_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>

using namespace mdtest;

namespace {

class SymbolQualifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ProgramHomeFolder().toStdString();
        QDir().mkpath(QString::fromStdString(folder));
        QFile::remove(QString::fromStdString(CachePath()));
        manager.Init(folder);
        manager.SetFeed(&feed);
        feed.resolved["ibm"] = "NYSE:IBM";
        feed.resolved["IBM"] = "NYSE:IBM";
        feed.resolved["msft"] = "NASDAQ:MSFT";
        feed.resolved["IBM MSFT"] = "IBM MSFT";
        feed.resolved["A:B,C"] = "A:B,C";
    }
    std::string CachePath() const { return folder + "/SqSymbols.inf"; }

    std::string folder;
    FakeFeed feed;
    CDataSetManager manager;
};

TEST_F(SymbolQualifyTest, TextsThatAreNeverLookedUp)
{
    const struct { const char* typed; bool noLookup; const char* answer; } cases[] = {
        {"", false, ""},
        {"   ", false, ""},
        {"[Default]", false, "[Default]"},
        {"123", false, "123"},
        {"INDEX:COMPX", false, "INDEX:COMPX"},   // already qualified
        {" OPRA:IBMCT ", false, "OPRA:IBMCT"},
        {"ibm", true, "ibm"},                    // noLookup: a plain word as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.QualifySymbol(c.typed, c.noLookup), c.answer) << "'" << c.typed << "'";
    }
    EXPECT_EQ(feed.snapshotCreates, 0);
}

TEST_F(SymbolQualifyTest, FeedAnswerIsCachedAndFoundInAnyLetterCase)
{
    EXPECT_EQ(manager.QualifySymbol(" IBM ", false), "NYSE:IBM");
    EXPECT_EQ(feed.snapshotCreates, 1);
    EXPECT_EQ(feed.snapshotDeletes, 1);  // the look-up set is given back
    EXPECT_EQ(manager.QualifySymbol("ibm", false), "NYSE:IBM");
    EXPECT_EQ(manager.QualifySymbol("ibm", true), "NYSE:IBM");  // the cache comes first
    EXPECT_EQ(feed.snapshotCreates, 1);
}

TEST_F(SymbolQualifyTest, ListsAndExpressionsGoToTheFeedEvenWithAColon)
{
    manager.QualifySymbol("IBM MSFT", true);
    manager.QualifySymbol("A:B,C", false);
    EXPECT_EQ(feed.snapshotCreates, 2);
}

TEST_F(SymbolQualifyTest, UnresolvedSymbolCostsEightWaitsAndComesBackUnchanged)
{
    feed.neverResolve = true;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(manager.QualifySymbol("zzzz ", false), "zzzz");
    const auto spent = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(spent, std::chrono::milliseconds(8 * 50));
    EXPECT_TRUE(manager.SymbolCache().Entries().empty());
    // A refusing feed answers the text at once.
    feed.refuse = 1;
    EXPECT_EQ(manager.QualifySymbol("qqq", false), "qqq");
    EXPECT_EQ(feed.snapshotDeletes, 1);
}

TEST_F(SymbolQualifyTest, CacheFileRoundTripAndLayout)
{
    manager.QualifySymbol("msft", false);
    manager.QualifySymbol("ibm", false);
    manager.Shutdown();
    QFile file(QString::fromStdString(CachePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "NASDAQ:MSFT\\msft\nNYSE:IBM\\ibm\n");
    file.close();
    EXPECT_TRUE(manager.SymbolCache().Entries().empty());

    // The next run answers from the file without asking the feed.
    CDataSetManager next;
    next.Init(folder);
    next.SetFeed(&feed);
    const int creates = feed.snapshotCreates;
    EXPECT_EQ(next.QualifySymbol("MSFT", false), "NASDAQ:MSFT");
    EXPECT_EQ(feed.snapshotCreates, creates);

    next.DeleteSymbolCacheFile();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(CachePath())));
    EXPECT_TRUE(next.SymbolCache().Entries().empty());
}

TEST_F(SymbolQualifyTest, CacheFileLinesAreReadAsDesigned)
{
    QFile file(QString::fromStdString(CachePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("  NYSE:BA  \\ba \r\nNOSLASH\n\nNASDAQ:X\\a\\b\n");
    file.close();
    CDataSetManager m;
    m.Init(folder);
    const auto& e = m.SymbolCache().Entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].qualified, "NYSE:BA");
    EXPECT_EQ(e[0].typed, "ba ");      // untrimmed
    EXPECT_EQ(e[1].qualified, "NOSLASH");
    EXPECT_EQ(e[1].typed, "");         // never matches a look-up
    EXPECT_EQ(e[3].typed, "a\\b");
    std::string q;
    EXPECT_FALSE(m.SymbolCache().Lookup("", &q));
    EXPECT_TRUE(m.SymbolCache().Lookup("A\\B", &q));
    EXPECT_EQ(q, "NASDAQ:X");
}

TEST_F(SymbolQualifyTest, MissingCacheFileLoadsEmpty)
{
    CDataSetManager m;
    m.Init(folder + "/nowhere");
    EXPECT_TRUE(m.SymbolCache().Entries().empty());
}

// Whether two texts name one instrument, as the feed resolves each: the short and the qualified
// form, letter case, blanks around, the feed's own aliases; a list or an unknown text is only
// itself. Both orders give one answer.
TEST_F(SymbolQualifyTest, SameInstrumentAsTheFeedResolvesIt)
{
    feed.resolved["ISLD:IBM"] = "NYSE:IBM";
    feed.resolved["MSFT"] = "NASDAQ:MSFT";
    const struct { const char* a; const char* b; bool same; } cases[] = {
        {"IBM", "NYSE:IBM", true},
        {"ibm", "nyse:ibm", true},
        {" IBM ", "IBM", true},
        {"ISLD:IBM", "IBM", true},          // an alias of the feed
        {"ISLD:IBM", "NYSE:IBM", true},
        {"IBM", "MSFT", false},
        {"NYSE:IBM", "NASDAQ:MSFT", false},
        {"ZZZZ", "zzzz", true},             // unknown to the feed: its own text, any case
        {"ZZZZ", "NYSE:ZZZZ", false},
        {"IBM MSFT", "IBM", false},         // a list names no single instrument
        {"", "", true},
        {"", "IBM", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.IsSameInstrument(c.a, c.b), c.same) << "'" << c.a << "' '" << c.b << "'";
        EXPECT_EQ(manager.IsSameInstrument(c.b, c.a), c.same) << "'" << c.b << "' '" << c.a << "'";
    }
    EXPECT_EQ(manager.InstrumentName(" isld:ibm "), "NYSE:IBM");
    // Every text is asked of the feed once: the same questions again ask nothing.
    const int creates = feed.snapshotCreates;
    for (const auto& c : cases)
        manager.IsSameInstrument(c.a, c.b);
    EXPECT_EQ(feed.snapshotCreates, creates);
    EXPECT_EQ(feed.snapshotCreates, feed.snapshotDeletes);
}

// While the feed cannot resolve (it has not logged on yet), a short symbol still names the
// qualified one of its ticker, two qualified texts stay apart, and the feed is asked again only
// after a while, not on every paint.
TEST_F(SymbolQualifyTest, WhileTheFeedCannotTellAShortSymbolNamesItsQualifiedOne)
{
    std::int64_t now = 1000;
    manager.SetTickSource([&] { return now; });
    feed.neverResolve = true;
    feed.resolved["ISLD:IBM"] = "NYSE:IBM";
    const struct { const char* a; const char* b; bool same; } cases[] = {
        {"IBM", "NYSE:IBM", true},
        {"ibm", "nyse:ibm", true},
        {"IBM", "NYSE:IBMX", false},
        {"IBM", "MSFT", false},
        {"ISLD:IBM", "NYSE:IBM", false},   // until the feed says they are one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.IsSameInstrument(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(manager.IsSameInstrument(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
    const int creates = feed.snapshotCreates;
    for (const auto& c : cases)
        manager.IsSameInstrument(c.a, c.b);
    EXPECT_EQ(feed.snapshotCreates, creates);
    feed.neverResolve = false;
    now += 60000;
    EXPECT_TRUE(manager.IsSameInstrument("ISLD:IBM", "NYSE:IBM"));
    // Another feed may name instruments otherwise: nothing is kept from the last one.
    manager.SetFeed(&feed);
    const int before = feed.snapshotCreates;
    EXPECT_TRUE(manager.IsSameInstrument("ISLD:IBM", "NYSE:IBM"));
    EXPECT_GT(feed.snapshotCreates, before);
}

} // namespace
