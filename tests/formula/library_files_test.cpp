// The formula engine's library files: round trips, the older section names, truncated,
// foreign and unreadable files, and saves that fail without losing the old file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <functional>
#include <limits>
#include <unistd.h>

#include "formula/alert_profile_list.h"
#include "formula/color_rules_mgr.h"
#include "formula/color_study_lib.h"
#include "formula/formula_lib.h"
#include "formula/overlay_symbol_table.h"
#include "formula/time_alert_list.h"
#include "util/text_record.h"

namespace {

class LibraryFiles : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void Write(const QString& path, const std::string& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }
    std::string Read(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().toStdString();
    }
    // The first `bytes` bytes of a file, for truncation cases.
    void Truncate(const QString& path, qint64 bytes)
    {
        const std::string whole = Read(path);
        Write(path, whole.substr(0, size_t(bytes)));
    }
    QTemporaryDir dir;
};

// --- FormulaLib.inf ---

TEST_F(LibraryFiles, FormulaLibRoundTripAndExactText)
{
    CFormulaLib lib;
    lib.SetFormula("Gap Up", "Open(D) > High(D,-1)");
    lib.SetFormula("Two lines", "Close(D) > Open(D)\r\nand Volume(D) > 1000");
    lib.SetFormula("gap up", "Open(D) > High(D,-1) * 1.02");   // same name: replaced
    ASSERT_TRUE(lib.Save(Path("FormulaLib.inf")));
    EXPECT_EQ(Read(Path("FormulaLib.inf")),
              "[AlertMgr]\nVersion=1.0\nCount=2\n"
              "Name=Gap Up\n<StartExpr>\nOpen(D) > High(D,-1) * 1.02\n<EndExpr>\n"
              "Name=Two lines\n<StartExpr>\nClose(D) > Open(D)\r\nand Volume(D) > 1000\n<EndExpr>\n");
    CFormulaLib back;
    back.Load(Path("FormulaLib.inf"));
    ASSERT_EQ(back.Entries().size(), 2u);
    EXPECT_EQ(back.GetFormula("TWO LINES"), "Close(D) > Open(D)\r\nand Volume(D) > 1000");
    EXPECT_TRUE(back.RemoveFormula("gap UP"));
    EXPECT_FALSE(back.RemoveFormula("gap UP"));

    CFormulaLib empty;
    ASSERT_TRUE(empty.Save(Path("Empty.inf")));
    EXPECT_EQ(Read(Path("Empty.inf")), "[AlertMgr]\nVersion=1.0\nCount=0\n");
}

// A formula line far longer than 16,383 characters comes back as written; the colour-study
// library reads through the same reader.
TEST_F(LibraryFiles, VeryLongFormulaLinesRoundTrip)
{
    std::string formula = "Close(D) > 1";
    while (formula.size() < 20001)
        formula += " + 1";
    formula.resize(20001, '1');
    CFormulaLib lib;
    lib.SetFormula("Long", formula);
    ASSERT_TRUE(lib.Save(Path("long.inf")));
    CFormulaLib back;
    back.Load(Path("long.inf"));
    EXPECT_EQ(back.GetFormula("Long"), formula);

    CColorStudyLib colors;
    colors.Entries().push_back({"Long", {formula, "Close(D) < 1"}, {1, 2}});
    ASSERT_TRUE(colors.Save(Path("longcs.inf")));
    CColorStudyLib colorsBack;
    colorsBack.Load(Path("longcs.inf"));
    ASSERT_EQ(colorsBack.Entries().size(), 1u);
    EXPECT_EQ(colorsBack.Entries()[0].m_formulas, colors.Entries()[0].m_formulas);
}

TEST_F(LibraryFiles, FormulaLibOldHeadSkipsAndDuplicates)
{
    Write(Path("f.inf"), "[VqAlertMgr]\nVersion=1.0\nCount=4\n"
                         "Name=\n<StartExpr>\nLast\n<EndExpr>\n"
                         "Name=Empty\n<StartExpr>\n<EndExpr>\n"
                         "Name=A\n<StartExpr>\nLast > 1\n<EndExpr>\n"
                         "Name=a\n<StartExpr>\nLast > 2\n<EndExpr>\n");
    CFormulaLib lib;
    lib.Load(Path("f.inf"));
    ASSERT_EQ(lib.Entries().size(), 2u);      // empty name and empty formula skipped
    EXPECT_EQ(lib.GetFormula("A"), "Last > 1");   // the first of two same names
    ASSERT_TRUE(lib.Save(Path("f.inf")));
    EXPECT_EQ(Read(Path("f.inf")).rfind("[AlertMgr]\n", 0), 0u);

    Write(Path("lower.inf"), "[alertmgr]\nVersion=1.0\nCount=1\nName=A\n<StartExpr>\nX\n<EndExpr>\n");
    CFormulaLib none;
    none.Load(Path("lower.inf"));
    EXPECT_TRUE(none.Entries().empty());
}

// An entry whose expression block the end of the file cut off is not an entry: it is neither
// kept nor written back whole at the next save. Every entry before it stays.
TEST_F(LibraryFiles, FormulaLibDropsAnEntryCutOffByTheEndOfTheFile)
{
    const std::string head = "[AlertMgr]\nVersion=1.0\nCount=2\nName=A\n<StartExpr>\nLast > 1\n<EndExpr>\n";
    const std::string savedA = "[AlertMgr]\nVersion=1.0\nCount=1\nName=A\n<StartExpr>\nLast > 1\n<EndExpr>\n";
    const std::string savedAB = "[AlertMgr]\nVersion=1.0\nCount=2\nName=A\n<StartExpr>\nLast > 1\n<EndExpr>\n"
                                "Name=B\n<StartExpr>\nO\r\nC\n<EndExpr>\n";
    const struct { const char* tail; const std::string& saved; } cases[] = {
        {"Name=B\n<StartExpr>\nO", savedA},                  // cut inside the formula's only line
        {"Name=B\n<StartExpr>\nO\n", savedA},                // cut after it
        {"Name=B\n<StartExpr>\nO\nC\n", savedA},             // cut after two lines
        {"Name=B\n<StartExpr>\nO\nC\n<End", savedA},         // cut inside the end marker
        {"Name=B\n<StartExpr>\n", savedA},                   // cut before any formula line
        {"Name=B\n", savedA},                                // cut after the name
        {"Name=B\n<StartExpr>\nO\nC\n<EndExpr>", savedAB},   // whole, only the last line end missing
        {"Name=B\n<StartExpr>\nO\nC\n<EndExpr>\n", savedAB}, // whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        Write(Path("cut.inf"), head + c.tail);
        CFormulaLib lib;
        lib.Load(Path("cut.inf"));
        ASSERT_TRUE(lib.Save(Path("cut.inf")));
        EXPECT_EQ(Read(Path("cut.inf")), c.saved);
    }
}

// A line over the reader's bound reads as its first part: the entry holding it keeps that part,
// and every entry after it is read and written back.
TEST_F(LibraryFiles, ALineOverTheBoundLosesNoLaterEntry)
{
    const std::string tooLong(size_t(2 * kMaxRecordLineBytes), 'x');
    Write(Path("FormulaLib.inf"), "[AlertMgr]\nVersion=1.0\nCount=3\n"
                                  "Name=One\n<StartExpr>\nClose > Open\n<EndExpr>\n"
                                  "Name=Two\n<StartExpr>\nClose > 1\n" + tooLong + "\nand Open > 2\n<EndExpr>\n"
                                  "Name=Three\n<StartExpr>\nVolume > 100\n<EndExpr>\n");
    CFormulaLib lib;
    lib.Load(Path("FormulaLib.inf"));
    const std::string cutTwo = "Close > 1\r\n" + tooLong.substr(0, size_t(kMaxRecordLineBytes)) + "\r\nand Open > 2";
    ASSERT_EQ(lib.Entries().size(), 3u);
    EXPECT_EQ(lib.GetFormula("One"), "Close > Open");
    EXPECT_TRUE(lib.GetFormula("Two") == cutTwo) << lib.GetFormula("Two").size();
    EXPECT_EQ(lib.GetFormula("Three"), "Volume > 100");
    ASSERT_TRUE(lib.Save(Path("FormulaLib.inf")));
    CFormulaLib back;
    back.Load(Path("FormulaLib.inf"));
    ASSERT_EQ(back.Entries().size(), 3u);
    EXPECT_TRUE(back.GetFormula("Two") == cutTwo);
    EXPECT_EQ(back.GetFormula("Three"), "Volume > 100");
}

// --- ColorRules.inf ---

TEST_F(LibraryFiles, ColorRulesRoundTrip)
{
    CColorRulesMgr mgr;
    CColorRuleSet set;
    set.m_useDefault = 0;
    set.m_defaultTextColor = 0xFF;
    set.m_defaultBackColor = 0xFFFFFFFF;
    set.m_rules.push_back({CColorRule::kLess, 1.23456789, 255, 65280, 1});
    set.m_rules.push_back({CColorRule::kEqual, -2, 1, 2, 0});
    set.m_rules.push_back({CColorRule::kNone, 0, 0, 0, 0});
    mgr.ReplaceRuleSet("Net", set);   // reordered: Equal first, None dropped
    mgr.ReplaceRuleSet("Empty", CColorRuleSet());
    ASSERT_TRUE(mgr.Save(Path("ColorRules.inf")));
    EXPECT_EQ(Read(Path("ColorRules.inf")),
              "[ColorRulesMgr]\nVersion=1.0\nCount=2\n"
              "Name=Net\nColorRulesUseDefault=No\nColorRulesDefaultFG=255\n"
              "ColorRulesDefaultBG=4294967295\nNumColorRules=2\n"
              "Equal,1,2,-2.0000,0\nLess Than,255,65280,1.23456789,1\n"
              "Name=Empty\nColorRulesUseDefault=Yes\nColorRulesDefaultFG=0\n"
              "ColorRulesDefaultBG=16777215\nNumColorRules=0\n");
    CColorRulesMgr back;
    back.Load(Path("ColorRules.inf"));
    ASSERT_EQ(back.Sets().size(), 2u);
    const CColorRuleSet* net = back.FindRuleSet("NET");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->m_defaultBackColor, 0xFFFFFFFFu);
    ASSERT_EQ(net->m_rules.size(), 2u);
    EXPECT_EQ(net->m_rules[1].m_operator, CColorRule::kLess);
    EXPECT_EQ(net->m_rules[1].m_threshold, 1.23456789);
    EXPECT_EQ(net->m_rules[1].m_blink, 1);
    EXPECT_TRUE(back.FindRuleSet("empty")->m_rules.empty());
    EXPECT_TRUE(back.RemoveRuleSet("empty"));
    EXPECT_FALSE(back.RemoveRuleSet("empty"));
}

// Thresholds of any size write a line that fits and reads back as the same number; ordinary
// ones keep their four decimals, and one typed with more keeps them all.
TEST_F(LibraryFiles, ColorRuleThresholdsOfAnySizeRoundTrip)
{
    const struct {
        double threshold;
        const char* written;
    } cases[] = {
        {1.5, "1.5000"},
        {37.65, "37.6500"},
        {1.08595, "1.08595"},
        {-0.123456, "-0.123456"},
        {0.1, "0.1000"},
        {123456.1234567, "123456.1234567"},
        {-99999999999999.5, "-99999999999999.5000"},
        {1e15, "1000000000000000"},
        {1e140, "1.0000000000000001e+140"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        CColorRulesMgr mgr;
        CColorRuleSet set;
        set.m_useDefault = 0;
        set.m_rules.push_back({CColorRule::kGreater, c.threshold, 1, 2, 1});
        mgr.ReplaceRuleSet("Big", set);
        ASSERT_TRUE(mgr.Save(Path("big.inf")));
        EXPECT_NE(Read(Path("big.inf")).find(std::string("Greater Than,1,2,") + c.written + ",1\n"),
                  std::string::npos) << Read(Path("big.inf"));
        CColorRulesMgr back;
        back.Load(Path("big.inf"));
        const CColorRuleSet* got = back.FindRuleSet("Big");
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->m_rules.size(), 1u);
        EXPECT_EQ(got->m_rules[0].m_threshold, c.threshold);
        EXPECT_EQ(got->m_rules[0].m_blink, 1);
    }
}

TEST_F(LibraryFiles, ColorRulesLenientReading)
{
    Write(Path("c.inf"), "[ColorRulesMgr]\nVersion=1.0\nCount=2\n"
                         "Name=A\nColorRulesUseDefault=yes\nColorRulesDefaultFG=1\n"
                         "ColorRulesDefaultBG=2\nNumColorRules=2\nNone,5\nBogus,1,2,3.5,1\n"
                         "Name=\nColorRulesUseDefault=No\nColorRulesDefaultFG=1\n"
                         "ColorRulesDefaultBG=2\nNumColorRules=0\n");
    CColorRulesMgr mgr;
    mgr.Load(Path("c.inf"));
    ASSERT_EQ(mgr.Sets().size(), 1u);   // the set without a name is dropped
    const CColorRuleSet& a = *mgr.Sets()[0];
    EXPECT_EQ(a.m_useDefault, 1);
    ASSERT_EQ(a.m_rules.size(), 2u);
    EXPECT_EQ(a.m_rules[0].m_operator, 0);
    EXPECT_EQ(a.m_rules[0].m_textColor, 5u);
    EXPECT_EQ(a.m_rules[0].m_backColor, 0u);   // missing fields are 0
    EXPECT_EQ(a.m_rules[1].m_operator, 0);     // unknown name
    EXPECT_DOUBLE_EQ(a.m_rules[1].m_threshold, 3.5);
}

// --- ColorStudyLib.inf ---

TEST_F(LibraryFiles, ColorStudyRoundTrip)
{
    CColorStudyLib lib;
    lib.Entries().push_back({"Up/Down", {"Close(D) > Open(D)", "Close(D)\r\n< Open(D)"},
                             {65280, 255}});
    lib.Entries().push_back({"None", {}, {}});
    ASSERT_TRUE(lib.Save(Path("cs.inf")));
    EXPECT_EQ(Read(Path("cs.inf")),
              "[ColorStudyMgr]\nVersion=1.0\nCount=2\n"
              "Name=Up/Down\nCount=2\nColor=65280\n<StartExpr>\nClose(D) > Open(D)\n<EndExpr>\n"
              "Color=255\n<StartExpr>\nClose(D)\r\n< Open(D)\n<EndExpr>\n"
              "Name=None\nCount=0\n");
    CColorStudyLib back;
    back.Load(Path("cs.inf"));
    ASSERT_EQ(back.Entries().size(), 2u);
    EXPECT_EQ(back.Entries()[0].m_formulas, lib.Entries()[0].m_formulas);
    EXPECT_EQ(back.Entries()[0].m_colors, lib.Entries()[0].m_colors);
    EXPECT_TRUE(back.Entries()[1].m_formulas.empty());
}

// --- TimeAlerts.inf ---

TEST_F(LibraryFiles, TimeAlertsRoundTrip)
{
    CTimeAlertList list;
    CTimeAlert open;
    open.SetStart(QTime(9, 30, 45));   // seconds are dropped
    open.SetEnd(QTime(9, 45));
    open.m_color = 255;
    open.m_wavePath = "/sounds/bell, loud.wav";
    CTimeAlert silent;
    silent.SetStart(QTime(15, 55));
    silent.SetEnd(QTime(16, 0));
    silent.m_color = 0xFF000000;
    list.Alerts() = {open, silent};
    ASSERT_TRUE(list.Save(Path("t.inf")));
    EXPECT_EQ(Read(Path("t.inf")), "[TimeAlerts]\nVersion=1.0\nNumAlerts=2\n"
                                   "34200,35100,255,/sounds/bell, loud.wav\n"
                                   "57300,57600,-16777216,\n");
    CTimeAlertList back;
    back.Load(Path("t.inf"));
    ASSERT_EQ(back.Alerts().size(), 2u);
    EXPECT_EQ(back.Alerts()[0].m_wavePath, "/sounds/bell, loud.wav");
    EXPECT_EQ(back.Alerts()[0].StartTime(), QTime(9, 30));
    EXPECT_EQ(back.Alerts()[1].m_color, 0xFF000000u);
    EXPECT_EQ(back.Alerts()[1].m_wavePath, "");
    EXPECT_EQ(back.Alerts()[1].m_fired, 0);
}

TEST_F(LibraryFiles, TimeAlertsOldHeadEmptyLinesAndBadTimes)
{
    Write(Path("t.inf"), "[VqTimeAlerts]\nVersion=1.0\nNumAlerts=3\n\n90000,93600,1,x.wav\n");
    CTimeAlertList list;
    list.Load(Path("t.inf"));
    ASSERT_EQ(list.Alerts().size(), 1u);   // the empty line counted, then end of file
    EXPECT_FALSE(list.Alerts()[0].IsValid());   // a day or more: never matches
    ASSERT_TRUE(list.Save(Path("t.inf")));
    EXPECT_EQ(Read(Path("t.inf")).rfind("[TimeAlerts]\n", 0), 0u);
}

// --- AlertProfile.inf ---

TEST_F(LibraryFiles, AlertProfilesRoundTrip)
{
    CAlertProfileList list;
    CAlertProfile p;
    p.m_description = "Breakout";
    p.m_sound = "ding.wav";
    p.m_formula = "Last > HH(D,-20)\r\nand Volume(D) > 1000";
    p.m_field = "Last";
    p.m_autoReset = 1;
    p.m_direction = CAlertProfile::kAtOrBelow;
    p.m_foreColor = 0xFF;
    list.SetProfile(p.m_description, p);
    list.SetProfile("Defaults", CAlertProfile());
    ASSERT_TRUE(list.Save(Path("a.inf")));
    EXPECT_EQ(Read(Path("a.inf")),
              "[AlertProfile]\nVersion=1.0\nCount=2\n"
              "<Item>\nDesc=Breakout\nSound=ding.wav\n"
              "Formula=Last > HH(D,-20) and Volume(D) > 1000\nField=Last\nAutoReset=Yes\n"
              "Custom=No\nFG=255\nBG=4278190080\nDirection=2\n</Item>\n"
              "<Item>\nDesc=\nSound=\nFormula=\nField=\nAutoReset=No\nCustom=No\n"
              "FG=4278190080\nBG=4278190080\nDirection=1\n</Item>\n[/AlertProfile]\n");
    CAlertProfileList back;
    back.Load(Path("a.inf"));
    ASSERT_EQ(back.Profiles().size(), 2u);
    const CAlertProfile& b = *back.Profiles()[0];
    EXPECT_EQ(b.m_formula, "Last > HH(D,-20) and Volume(D) > 1000");
    EXPECT_EQ(b.m_autoReset, 1);
    EXPECT_EQ(b.m_direction, 2);
    EXPECT_EQ(back.Profiles()[1]->m_backColor, 0xFF000000u);
}

TEST_F(LibraryFiles, AlertProfilesMergeAndDrop)
{
    Write(Path("a.inf"), "[AlertProfile]\nVersion=1.0\nCount=3\n"
                         "<Item>\nDesc=Gap\nAutoReset=yes\nCustom=1\nnoise=1\n</Item>\n"
                         "junk between items\n"
                         "<Item>\ndesc=GAP\nFG=7\n</Item>\n"
                         "<Item>\nDesc=Unclosed\n[/AlertProfile]\n<Item>\nDesc=After\n</Item>\n");
    CAlertProfileList list;
    list.Load(Path("a.inf"));
    ASSERT_EQ(list.Profiles().size(), 1u);   // same description merged; unclosed dropped
    const CAlertProfile& p = *list.Profiles()[0];
    EXPECT_EQ(p.m_description, "GAP");
    EXPECT_EQ(p.m_foreColor, 7u);
    EXPECT_EQ(p.m_backColor, 0xFF000000u);
    EXPECT_EQ(p.m_autoReset, 0);   // the later item's values
    EXPECT_EQ(p.m_direction, 1);

    Write(Path("b.inf"), "[alertprofile]\nVersion=1.0\nCount=1\n<Item>\nDesc=X\n</Item>\n");
    list.Load(Path("b.inf"));
    EXPECT_TRUE(list.Profiles().empty());
}

// --- AutoTier.inf ---

TEST_F(LibraryFiles, AutoTierRoundTripAndLookups)
{
    COverlaySymbolTable table;
    table.m_defaultSecondary = "INDEX:SPX";
    table.m_defaultTertiary = "INDEX:COMPX";
    table.m_entries.emplace_back("IBM", "INDEX:DJI", "");
    table.m_entries.emplace_back("MSFT", "", "");
    ASSERT_TRUE(table.Save(Path("at.inf")));
    EXPECT_EQ(Read(Path("at.inf")), "[AutoTier]\nVersion=1.01\nDefaultSecondary=INDEX:SPX\n"
                                    "DefaultTertiary=INDEX:COMPX\nIBM\\INDEX:DJI\\\nMSFT\\\\\n");
    COverlaySymbolTable back;
    back.Load(Path("at.inf"));
    ASSERT_EQ(back.m_entries.size(), 2u);
    EXPECT_EQ(back.SecondarySymbol("ibm"), "INDEX:DJI");
    EXPECT_EQ(back.TertiarySymbol("ibm"), "INDEX:COMPX");
    EXPECT_EQ(back.SecondarySymbol("MSFT"), "INDEX:SPX");
    EXPECT_EQ(back.SecondarySymbol("XYZ"), "INDEX:SPX");
}

TEST_F(LibraryFiles, AutoTierOldVersionAndEmptyLine)
{
    Write(Path("at.inf"), "[VqAutoTier]\nVersion=1.0\n IBM \\ A \\ B \\C\n\nLATE\\X\\Y\n");
    COverlaySymbolTable table;
    table.Load(Path("at.inf"));
    ASSERT_EQ(table.m_entries.size(), 1u);
    EXPECT_EQ(table.m_entries[0].m_primary, "IBM");
    EXPECT_EQ(table.m_entries[0].m_secondary, "A");
    EXPECT_EQ(table.m_entries[0].m_tertiary, " B \\C");
    EXPECT_EQ(table.m_defaultSecondary, "");
}

// --- every file: missing, truncated, foreign, unwritable ---

TEST_F(LibraryFiles, MissingTruncatedAndGarbageFilesGiveDefaults)
{
    // Save one full file of each kind, then read every prefix of it: never a crash, never more
    // than the full file holds.
    CFormulaLib f;
    f.SetFormula("A", "Last > 1");
    f.SetFormula("B", "Last\r\n> 2");
    ASSERT_TRUE(f.Save(Path("f.inf")));
    const std::string whole = Read(Path("f.inf"));
    for (size_t n = 0; n <= whole.size(); ++n) {
        Write(Path("cut.inf"), whole.substr(0, n));
        CFormulaLib lib;
        lib.Load(Path("cut.inf"));
        EXPECT_LE(lib.Entries().size(), 2u);
    }
    CColorRulesMgr rules;
    rules.Load(Path("missing.inf"));
    EXPECT_TRUE(rules.Sets().empty());
    CAlertProfileList profiles;
    profiles.Load(Path("missing.inf"));
    EXPECT_TRUE(profiles.Profiles().empty());

    Write(Path("garbage.inf"), std::string("\x00\xff\x01garbage\nCount=999999999\n", 27));
    CTimeAlertList alerts;
    alerts.Load(Path("garbage.inf"));
    EXPECT_TRUE(alerts.Alerts().empty());
    // A huge count in a short file stops at the end of the file.
    Write(Path("huge.inf"), "[ColorStudyMgr]\nVersion=1.0\nCount=2000000000\nName=X\nCount=2000000000\n");
    CColorStudyLib study;
    study.Load(Path("huge.inf"));
    ASSERT_EQ(study.Entries().size(), 1u);
    EXPECT_TRUE(study.Entries()[0].m_formulas.empty());

    // A folder where the file should be: nothing read.
    QDir(dir.path()).mkdir("dir.inf");
    CTimeAlertList fromDir;
    fromDir.Load(Path("dir.inf"));
    EXPECT_TRUE(fromDir.Alerts().empty());
}

// Every library kind: a full file cut at every byte loads as far as it goes (never more than
// the full file holds, never a crash), and an unreadable file leaves the defaults.
TEST_F(LibraryFiles, EveryPrefixOfEveryKindLoadsAsFarAsItGoes)
{
    struct Kind {
        const char* name;
        std::function<bool(const QString&)> saveFull;
        std::function<size_t(const QString&)> loadCount;   // into a fresh object
    };
    const std::vector<Kind> kinds{
        {"FormulaLib",
         [](const QString& path) {
             CFormulaLib lib;
             lib.SetFormula("A", "Last > 1");
             lib.SetFormula("B", "Last\r\n> 2");
             return lib.Save(path);
         },
         [](const QString& path) {
             CFormulaLib lib;
             lib.Load(path);
             return lib.Entries().size();
         }},
        {"ColorRules",
         [](const QString& path) {
             CColorRulesMgr mgr;
             CColorRuleSet set;
             set.m_rules.push_back({CColorRule::kGreater, 1.5, 255, 0, 1});
             set.m_rules.push_back({CColorRule::kLess, -1, 65280, 0, 0});
             mgr.ReplaceRuleSet("Net", set);
             mgr.ReplaceRuleSet("Vol", set);
             return mgr.Save(path);
         },
         [](const QString& path) {
             CColorRulesMgr mgr;
             mgr.Load(path);
             return mgr.Sets().size();
         }},
        {"ColorStudyLib",
         [](const QString& path) {
             CColorStudyLib lib;
             lib.Entries().push_back({"Up", {"Close(D) > Open(D)", "Last\r\n> 2"}, {1, 2}});
             lib.Entries().push_back({"Down", {"Close(D) < Open(D)"}, {3}});
             return lib.Save(path);
         },
         [](const QString& path) {
             CColorStudyLib lib;
             lib.Load(path);
             return lib.Entries().size();
         }},
        {"TimeAlerts",
         [](const QString& path) {
             CTimeAlertList list;
             CTimeAlert a;
             a.SetStart(QTime(9, 30));
             a.SetEnd(QTime(9, 45));
             a.m_wavePath = "bell.wav";
             list.Alerts() = {a, a};
             return list.Save(path);
         },
         [](const QString& path) {
             CTimeAlertList list;
             list.Load(path);
             return list.Alerts().size();
         }},
        {"AlertProfile",
         [](const QString& path) {
             CAlertProfileList list;
             CAlertProfile p;
             p.m_formula = "Last > 1";
             for (const char* description : {"One", "Two"}) {
                 p.m_description = description;
                 list.SetProfile(description, p);
             }
             return list.Save(path);
         },
         [](const QString& path) {
             CAlertProfileList list;
             list.Load(path);
             return list.Profiles().size();
         }},
        {"AutoTier",
         [](const QString& path) {
             COverlaySymbolTable table;
             table.m_defaultSecondary = "INDEX:SPX";
             table.m_entries.emplace_back("IBM", "INDEX:DJI", "X");
             table.m_entries.emplace_back("MSFT", "", "");
             return table.Save(path);
         },
         [](const QString& path) {
             COverlaySymbolTable table;
             table.Load(path);
             return table.m_entries.size();
         }},
    };
    for (const Kind& kind : kinds) {
        const QString full = Path("full.inf");
        ASSERT_TRUE(kind.saveFull(full)) << kind.name;
        ASSERT_EQ(kind.loadCount(full), 2u) << kind.name;
        const std::string whole = Read(full);
        for (size_t n = 0; n < whole.size(); ++n) {
            Write(Path("cut.inf"), whole.substr(0, n));
            EXPECT_LE(kind.loadCount(Path("cut.inf")), 2u) << kind.name << " cut at " << n;
        }
        EXPECT_EQ(kind.loadCount(Path("no-such-file.inf")), 0u) << kind.name;
        if (geteuid() != 0) {   // permissions do not bind the superuser
            QFile::setPermissions(full, QFileDevice::Permissions());
            EXPECT_EQ(kind.loadCount(full), 0u) << kind.name << " unreadable";
            QFile::setPermissions(full, QFile::ReadOwner | QFile::WriteOwner);
        }
        QFile::remove(full);
    }
}

TEST_F(LibraryFiles, FailedSaveKeepsTheOldFileAndSaysSo)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    CFormulaLib lib;
    lib.SetFormula("Keep", "Last");
    ASSERT_TRUE(lib.Save(Path("keep.inf")));
    const std::string before = Read(Path("keep.inf"));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    lib.SetFormula("New", "Yest");
    EXPECT_FALSE(lib.Save(Path("keep.inf")));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(Read(Path("keep.inf")), before);
}

TEST_F(LibraryFiles, SaveIntoAMissingFolderOrOverAFolderFails)
{
    QDir(dir.path()).mkdir("taken.inf");
    CColorRulesMgr mgr;
    EXPECT_FALSE(mgr.Save(Path("taken.inf")));
    EXPECT_TRUE(QFileInfo(Path("taken.inf")).isDir());
}

TEST_F(LibraryFiles, DefaultPathsLieInTheHomeFolder)
{
    EXPECT_TRUE(CFormulaLib::DefaultPath().endsWith("/FormulaLib.inf"));
    EXPECT_TRUE(CAlertProfileList::DefaultPath().startsWith(qEnvironmentVariable("TOLVANEQUOTE_HOME")));
    // Start-up reads with the default paths; with no files the libraries stay empty.
    CTimeAlertList::Instance().Load();
    EXPECT_TRUE(CTimeAlertList::Instance().Alerts().empty());
    COverlaySymbolTable::Instance().Load();
    EXPECT_TRUE(COverlaySymbolTable::Instance().m_entries.empty());
}

} // namespace
