#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "fake_market_data.h"
#include "formula/parser.h"
#include "sheets/grid/grid_definition.h"
#include "sheets/grid/grid_model.h"
#include "util/record_section.h"
#include "sheet_file_helpers.h"

namespace {

QByteArray Save(CGridModel& g, int flags = 0)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    SaveGridDefinition(g, b, flags);
    return b.data();
}

void Load(CGridModel& g, const QByteArray& text, bool keepRows = false, bool ownRows = true)
{
    QBuffer b;
    b.setData(text);
    b.open(QIODevice::ReadOnly);
    ReadGridDefinition(g, b, keepRows, ownRows);
}

// A sheet with every column kind, rules, alerts, a link, totals, heights and position fields.
void BuildSheet(CGridModel& g)
{
    g.SetRowCount(1);
    g.SetFixedRowCount(1);
    const int sym = g.InsertUserColumn(-1, "Symbol");
    g.GetCell(0, sym)->m_exStates = kExSymbolCell;
    const int f = g.InsertFormulaColumn(-1, "Chg", "Last - Yest", 1, 1, 3);
    CColorRuleSet rules;
    rules.m_useDefault = 0;
    rules.m_rules = {{CColorRule::kGreater, 0, 0xFF00, 0xFFFFFF, 1}};
    g.SetColumnColourRules(f, rules);
    g.GetColumnRecord(f)->m_customAlerts = 1;
    g.GetColumnRecord(f)->m_trueWave = "up.wav";
    g.InsertUserColumn(-1, "Note", -1, 2);
    g.InsertIntervalColumn(-1, "Int");
    g.InsertPluginColumnByGuid(-1, "12345678-1234-1234-1234-123456789ABC", "a=1;b=2");
    g.InsertRow("IBM");
    g.InsertRow("MSFT");
    g.InsertRow("", -1, true, kRowGrandTotal);
    g.SetItemText(2, 3, "hello, world");
    g.SetRowHeight(2, 30);
    g.GetRowRecord(1)->m_shares = 250;
    g.GetRowRecord(1)->m_exitPrice = 12.5;
    CGridAlertLink* link = g.AddAlertLink("Link", "l.wav", true);
    g.AlertLinkColumnsFromText(link, "1,2");
    g.AlertLinkStatesFromText(link, "T,F");
    g.m_sortKeys = {{1, 0}};
    g.MoveFocusTo(1, 0);
    g.m_settings.rowAltRate = 3;
    g.m_settings.alertTrueText = "Yes!";
    g.m_settings.font.setFaceName("Courier");
    g.m_settings.font.lfHeight = -13;
}

} // namespace

TEST(GridDefinition, RoundTripsThroughItsText)
{
    tq::test::ScopedFakeMarketData fake;
    CGridModel a;
    BuildSheet(a);
    const QByteArray first = Save(a);
    CGridModel b;
    Load(b, first);
    EXPECT_EQ(Save(b).toStdString(), first.toStdString());
    // Per key: what the reader rebuilt.
    EXPECT_EQ(b.GetRowSymbol(1), "IBM");
    EXPECT_EQ(b.GetItemText(2, 3), "hello, world");
    EXPECT_EQ(b.GetRowHeight(2), 30);
    EXPECT_EQ(b.GetRowRecord(1)->m_shares, 250);
    EXPECT_EQ(b.GetRowRecord(1)->m_exitPrice, 12.5);
    EXPECT_EQ(b.GetRowRecord(3)->m_flags, kRowGrandTotal);
    const CGridColumn* f = b.GetColumnRecord(1);
    EXPECT_EQ(f->m_expression, "Last - Yest");
    EXPECT_EQ(f->m_decimals, 3);
    ASSERT_NE(f->m_colorRules, nullptr);
    EXPECT_EQ(f->m_colorRules->m_rules[0].m_blink, 1);
    EXPECT_EQ(f->m_trueWave, "up.wav");
    EXPECT_EQ(b.GetColumnRecord(2)->m_align, 2);
    EXPECT_EQ(b.GetColumnRecord(3)->m_kind, kColInterval);
    // The plug-in that is not installed keeps its GUID and parameters.
    EXPECT_EQ(b.GetColumnRecord(4)->m_placeholderGuid, "12345678-1234-1234-1234-123456789ABC");
    EXPECT_EQ(b.GetColumnRecord(4)->m_placeholderParms, "a=1;b=2");
    ASSERT_EQ(b.m_alertLinks.size(), 1u);
    EXPECT_EQ(b.m_alertLinks[0]->m_conditions[1].state, 1);
    EXPECT_EQ(b.m_settings.alertTrueText, "Yes!");
    EXPECT_EQ(b.m_settings.font.faceName(), "Courier");
    EXPECT_EQ(b.m_sortKeys.size(), 1u);
}

// Every row's cells read back with the text formats they were written with, headings, symbol
// rows and total rows alike, and the formats stay the same through a second write and read.
TEST(GridDefinition, EveryRowKeepsItsCellsTextFormats)
{
    tq::test::ScopedFakeMarketData fake;
    CGridModel a;
    BuildSheet(a);
    a.InsertRow("Tech", 2, false, kRowUnbound);
    a.InsertRow(std::string());
    const auto formats = [](const CGridModel& g) {
        std::vector<std::vector<std::uint32_t>> rows;
        for (int r = 0; r < g.GetRowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < g.GetColumnCount(); ++c)
                rows.back().push_back(g.GetCell(r, c) ? g.GetCell(r, c)->m_format : 0u);
        }
        return rows;
    };
    const auto written = formats(a);
    ASSERT_EQ(written[0][1], std::uint32_t(kFmtRight));
    ASSERT_EQ(written[0][2], std::uint32_t(kFmtCenter));
    CGridModel b;
    Load(b, Save(a));
    EXPECT_EQ(formats(b), written);
    CGridModel c;
    Load(c, Save(b));
    EXPECT_EQ(formats(c), written);
}

TEST(GridDefinition, DeletedLinkColumnsDropTheirStatesToo)
{
    CGridModel a;
    BuildSheet(a);
    a.m_alertLinks[0]->m_conditions[0].state = 0;
    a.DeleteColumn(1);   // the first condition's column
    const std::string text = Save(a).toStdString();
    EXPECT_NE(text.find("AlertLink0 Columns=1\n"), std::string::npos);
    EXPECT_NE(text.find("AlertLink0 States=F\n"), std::string::npos);
}

TEST(GridDefinition, ForeignRowsWriteNoSymbolsAndReadOneEmptyRow)
{
    CGridModel a;
    BuildSheet(a);
    const QByteArray text = Save(a, 1);
    EXPECT_TRUE(text.endsWith("[/NoRowMaster]\n"));
    CGridModel b;
    Load(b, text);
    EXPECT_EQ(b.GetRowCount(), 2);
    EXPECT_EQ(b.GetRowSymbol(1), "");
}

TEST(GridDefinition, OlderKeysAndDefaults)
{
    struct Case {
        const char* basics;
        const char* tail;
        std::function<void(CGridModel&)> check;
    };
    const char* cols = "Cols=2\nFixedCols=0\n";
    const char* columns = "Column=0\n[User]\nColumnTitle=Symbol\nExStates=2\n[/User]\n"
                          "Column=1\n[Formula]\nColumnTitle=F\nColFormat=FRACTION\nColAlign=center\n"
                          "[CFR]\nColorRulesUseDefault=No\nColorRulesDefaultFG=0\nColorRulesDefaultBG=0\n"
                          "NumColorRules=1\nGreater Than,5\n[/Formula]\n";
    const Case cases[] = {
        {"FixedRows=3\nShowUpdates=No\n", "NumAlertLinks=0\n[Symbols]\nB\nA\n[/Symbols]\n",
         [](CGridModel& g) {
             EXPECT_EQ(g.GetFixedRowCount(), 1);
             EXPECT_EQ(g.GetColumnRecord(1)->m_numberFormat, 5);
             EXPECT_EQ(g.GetColumnRecord(1)->m_align, 0);
             EXPECT_EQ(g.GetColumnRecord(1)->m_colorRules->m_rules[0].m_textColor, 5u);
             EXPECT_EQ(g.GetColumnRecord(1)->m_colorRules->m_rules[0].m_threshold, 0.0);   // short line
             EXPECT_EQ(g.GetFocusCell(), (GridCellId{1, 0}));   // no CurCell: first data cell
         }},
        {"SortState=1\nSortColumn=0\n", "NumAlertLinks=0\n[Symbols]\nB\nA\n[/Symbols]\n",
         [](CGridModel& g) {
             EXPECT_EQ(g.GetRowSymbol(1), "A");
             ASSERT_EQ(g.m_sortKeys.size(), 1u);
             EXPECT_EQ(g.m_sortKeys[0].ascending, 1);
         }},
        {"SortColumn=0\n", "NumAlertLinks=0\n[Symbols]\nB\nA\n[/Symbols]\n",
         [](CGridModel& g) { EXPECT_EQ(g.GetRowSymbol(1), "B"); }},
        {"", "NumAlertLinks=0\n[Symbols]\nA\nB\nC\nD\nE\nF\nG\n[/Symbols]\n[CustomCells]\nCell=99,1,x\nCell=2,0,y\n"
             "[/CustomCells]\n[RowHeight]\n0,20\n5,16\n[/RowHeight]\nColWidths=\n",
         [](CGridModel& g) {
             EXPECT_EQ(g.GetRowHeight(4), 20);
             EXPECT_EQ(g.GetRowHeight(5), 16);
             EXPECT_EQ(g.GetRowHeight(7), 16);
         }},
        // Truncated inside the symbols: the load still finishes.
        {"", "NumAlertLinks=0\n[Symbols]\nA\n",
         [](CGridModel& g) { EXPECT_EQ(g.GetRowSymbol(1), "A"); }},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("GridVersion=3.10\n<GridBasics>\n") + cols + c.basics +
                                 "</GridBasics>\n" + columns + c.tail;
        CGridModel g;
        Load(g, QByteArray::fromStdString(text));
        c.check(g);
    }
}

TEST(GridDefinition, ALostBasicsOpeningIsDroppedAndTheNextLineCountsTheLinks)
{
    CGridModel g;
    Load(g, "GridVersion=3.10\n<GridBasicz>\nNumAlertLinks=1\n   AlertLink0 Name=Pair\n"
            "   AlertLink0 Wave=\n   AlertLink0 Hidden=Yes\n   AlertLink0 Columns=\n"
            "   AlertLink0 States=\n[Symbols]\nIBM\n[/Symbols]\n");
    ASSERT_EQ(g.m_alertLinks.size(), 1u);
    EXPECT_EQ(g.m_alertLinks[0]->m_name, "Pair");
    ASSERT_EQ(g.GetRowCount(), 2);
    EXPECT_EQ(g.GetRowSymbol(1), "IBM");
}

TEST(GridDefinition, AnAutoSortRateTheFileDoesNotGiveIsNone)
{
    const struct {
        const char* basics;
        int rate;
    } cases[] = {{"", 0}, {"AutoSortRate=2000\n", 2000}, {"AutoSortRate=-5\n", 0}};
    for (const auto& c : cases) {
        CGridModel g;
        g.m_settings.autoSortRate = 5000;
        Load(g, QByteArray("GridVersion=3.10\n<GridBasics>\n") + c.basics +
                    "</GridBasics>\nNumAlertLinks=0\n[Symbols]\nIBM\n[/Symbols]\n");
        EXPECT_EQ(g.m_settings.autoSortRate, c.rate) << c.basics;
    }
}

TEST(GridDefinition, ACancelledLoadKeepsTheSortKeysItReadAndAddsNoRows)
{
    SetGridLoadProgress([] { return true; }, nullptr);
    CGridModel g;
    Load(g, "GridVersion=3.10\n<GridBasics>\nSortInfo=1,0\nSortInfo=0,1\n</GridBasics>\n"
            "NumAlertLinks=0\n[Symbols]\nB\nA\n[/Symbols]\n");
    SetGridLoadProgress(nullptr, nullptr);
    ASSERT_EQ(g.m_sortKeys.size(), 2u);
    EXPECT_EQ(g.m_sortKeys[0].column, 1);
    EXPECT_EQ(g.m_sortKeys[0].ascending, 0);
    EXPECT_EQ(g.m_sortKeys[1].column, 0);
    EXPECT_EQ(g.GetRowCount(), 2);   // only the empty row every grid ends with
    EXPECT_EQ(g.GetRowSymbol(1), "");
}

TEST(GridDefinition, NegativeFlashTimeReadsAsNoneAndWritesAsRead)
{
    CGridModel a;
    BuildSheet(a);
    QByteArray text = Save(a);
    const int at = text.indexOf("HiliteTime=");
    ASSERT_GE(at, 0);
    text.insert(at + 11, "-12");   // "HiliteTime=-12<old value>": a negative duration
    text.replace(QByteArray("HiliteTime=-12") + QByteArray::number(a.m_settings.hiliteTime), "HiliteTime=-12");
    CGridModel b;
    Load(b, text);
    EXPECT_EQ(b.m_settings.hiliteTime, 0);
    const QByteArray written = Save(b);
    EXPECT_NE(written.indexOf("HiliteTime=0\n"), -1);
    CGridModel c;
    Load(c, written);
    EXPECT_EQ(Save(c), written);
}

TEST(GridDefinition, RowRecordSizesFollowTheVersionAndCountsAreBounded)
{
    CGridModel a;
    BuildSheet(a);
    QByteArray text = Save(a);
    // 3.05 carries 92-byte records: the same rows written in that size read back the shares.
    const int at = text.indexOf("[/RowMaster]\n") + 13;
    QByteArray records = text.mid(at);
    ASSERT_EQ(records.size(), a.GetRowCount() * 100);
    QByteArray older;
    for (int i = 0; i < a.GetRowCount(); ++i)
        older += records.mid(i * 100, 92);
    QByteArray v305 = text.left(at) + older;
    v305.replace("GridVersion=3.10", "GridVersion=3.05");
    CGridModel b;
    Load(b, v305);
    EXPECT_EQ(b.GetRowRecord(1)->m_shares, 250);
    EXPECT_EQ(b.GetRowRecord(2)->m_shares, 0);

    // A huge Rows count with few bytes left ends with the file; a short record is zero-filled.
    QByteArray damaged = text.left(at) + records.left(100 + 6);
    damaged.replace("Rows=5", "Rows=2000000000");
    CGridModel c;
    Load(c, damaged);
    EXPECT_EQ(c.GetRowRecord(1)->m_shares, 0);
}

TEST(GridDefinition, SymbolsThatLookLikeMarkersAreNotWrittenAsMarkers)
{
    CGridModel a;
    BuildSheet(a);
    a.SetRowSymbol(2, "[/Symbols]");
    const QByteArray text = Save(a);
    CGridModel b;
    Load(b, text);
    EXPECT_EQ(b.GetRowCount(), a.GetRowCount());
    EXPECT_EQ(b.GetItemText(2, 3), "hello, world");
    EXPECT_EQ(b.GetRowSymbol(2), "[/Symbols]");   // a section line is escaped, and reads back as it was
}

namespace {

// The symbols the feed was asked for by the grid's cells.
std::set<std::string> AskedSymbols(const tq::test::FakeMarketData& md)
{
    std::set<std::string> out;
    for (const TFormulaToken* t : md.quoteTokens)
        out.insert(md.KeyOf(*t));
    return out;
}

} // namespace

// A heading line of an imported list stays a heading when the sheet is written and read: the
// symbol list holds it as the plain line it always was, and a basics key names its row. A file
// written before the key existed reads its headings as symbols, as it always did.
TEST(GridDefinition, HeadingRowsReadBackAsHeadings)
{
    for (const bool rowHeader : {false, true}) {
        SCOPED_TRACE(rowHeader ? "with the letters row" : "one fixed row");
        tq::test::ScopedFakeMarketData fake;
        CGridModel a;
        a.SetRowCount(1);
        a.SetFixedRowCount(1);
        const int sym = a.InsertUserColumn(-1, "Symbol");
        a.GetCell(0, sym)->m_exStates = kExSymbolCell;
        a.InsertFormulaColumn(-1, "Last", "Last");
        a.SetShowRowHeader(rowHeader);
        a.InsertRow("Tech stocks", -1, false);
        a.InsertRow("IBM");
        a.InsertRow("Banks", -1, false);
        a.InsertRow("JPM");
        a.InsertRow(std::string());
        a.InsertRow(std::string(), -1, true, kRowGrandTotal);
        const std::vector<std::string> kinds{"H:Tech stocks", "S:IBM", "H:Banks", "S:JPM", "H:", "T:Total"};
        ASSERT_EQ(RowKinds(a), kinds);
        a.MoveFocusTo(a.GetFixedRowCount(), sym);
        const QByteArray text = Save(a);
        EXPECT_TRUE(text.contains("[Symbols]\nTech stocks\nIBM\nBanks\nJPM\n<blank>\n<GrandTotal>\n[/Symbols]\n"))
            << text.toStdString();
        const int first = a.GetFixedRowCount();
        const QByteArray key = "HeadingRows=" + QByteArray::number(first) + "," + QByteArray::number(first + 2) + "\n";
        EXPECT_TRUE(text.contains(key)) << text.toStdString();

        fake.md.quoteTokens.clear();
        CGridModel b;
        Load(b, text);
        EXPECT_EQ(RowKinds(b), kinds);
        EXPECT_EQ(AskedSymbols(fake.md), (std::set<std::string>{"IBM", "JPM"}));
        EXPECT_EQ(Save(b).toStdString(), text.toStdString());

        // Written before: the same file without the key.
        QByteArray before = text;
        before.replace(key, "");
        CGridModel old;
        Load(old, before);
        EXPECT_EQ(RowKinds(old), (std::vector<std::string>{"S:Tech stocks", "S:IBM", "S:Banks", "S:JPM", "H:", "T:Total"}));
        EXPECT_EQ(Save(old).toStdString(), before.toStdString());
    }
}

// A row whose symbol was taken away, a heading's or a symbol's, is the empty row the file reads
// back: it binds nothing before the sheet is saved as after it is reopened.
TEST(GridDefinition, ARowWhoseSymbolWasTakenAwayReadsBackAsItWas)
{
    tq::test::ScopedFakeMarketData fake;
    CGridModel a;
    a.SetRowCount(1);
    a.SetFixedRowCount(1);
    const int sym = a.InsertUserColumn(-1, "Symbol");
    a.GetCell(0, sym)->m_exStates = kExSymbolCell;
    a.InsertFormulaColumn(-1, "Last", "Last");
    const int ibm = a.InsertRow("IBM");
    const int heading = a.InsertRow("Banks", -1, false);
    a.InsertRow("JPM");
    a.ApplyEditedText(ibm, sym, "");
    a.ApplyEditedText(heading, sym, " ");
    const std::vector<std::string> kinds{"H:", "H:", "S:JPM"};
    EXPECT_EQ(RowKinds(a), kinds);
    a.MoveFocusTo(a.GetFixedRowCount(), sym);
    const QByteArray text = Save(a);
    EXPECT_TRUE(text.contains("[Symbols]\n<blank>\n<blank>\nJPM\n[/Symbols]\n")) << text.toStdString();

    CGridModel b;
    Load(b, text);
    EXPECT_EQ(RowKinds(b), kinds);
    EXPECT_EQ(Save(b).toStdString(), text.toStdString());
}

// The rows a "HeadingRows" value names are rows of the grid its basics describe, each once: a
// value of any length keeps no more heading rows than the grid has rows.
TEST(GridDefinition, HeadingRowsNameOnlyRowsOfTheGrid)
{
    std::string many;
    for (int i = 1; i <= 100000; ++i)
        many += std::to_string(i) + ",";
    const struct {
        std::string text;
        int rows;
        std::vector<int> headings;
    } cases[] = {
        {"1,3", 7, {1, 3}},
        {"3,1,3, 2 ,,\t5", 7, {1, 2, 3, 5}},
        {"1,6,7,400,-2", 7, {1, 6}},
        {"", 7, {}},
        {"1,2", -1, {1, 2}},   // no row count in the basics
        {many, 4, {1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeadingRowsOfText(c.text, c.rows), c.headings) << c.text.substr(0, 40);

    // Through the reader: a symbol list longer than the basics' row count (a damaged file) makes
    // no heading of a row past that count, and of the lines read again, the last one says.
    tq::test::ScopedFakeMarketData fake;
    CGridModel a;
    a.SetRowCount(1);
    a.SetFixedRowCount(1);
    const int sym = a.InsertUserColumn(-1, "Symbol");
    a.GetCell(0, sym)->m_exStates = kExSymbolCell;
    a.InsertRow("Tech stocks", -1, false);
    a.InsertRow("IBM");
    a.InsertRow("Banks", -1, false);
    a.InsertRow("JPM");
    QByteArray text = Save(a);
    ASSERT_TRUE(text.contains("\nRows=5\n")) << text.toStdString();
    ASSERT_TRUE(text.contains("\nHeadingRows=1,3\n")) << text.toStdString();
    text.replace("\nRows=5\n", "\nRows=4\n");
    text.replace("\nHeadingRows=1,3\n", "\nHeadingRows=2\nHeadingRows=1,3,4\n");
    CGridModel b;
    Load(b, text);
    EXPECT_EQ(RowKinds(b), (std::vector<std::string>{"H:Tech stocks", "S:IBM", "H:Banks", "S:JPM"}));
}

namespace {

// A definition in the positional form of version v (before 2.0).
QByteArray PositionalText(const char* version)
{
    const double v = std::atof(version);
    std::string t = std::string("GridVersion=") + version + "\n";
    for (int i = 0; i < 21; ++i)
        t += "C" + std::to_string(i) + "=" + std::to_string(100 + i) + "\n";
    t += "AlertTrueText=Up\nAlertFalseText=Down\nW1=t.wav\nW2=\nN1=Yes\nN2=No\nGridFont=-12,400,0,0,0,0,Arial\n";
    t += "RowAltRate=2\nGridLines=1\nSortOnClick=Yes\nShowUpdates=Yes\n";
    if (v >= 1.09)
        t += "AllowRowResize=Yes\n";
    t += "SortState=0\nSortColumn=-1\nRows=2\nFixedRows=1\nCols=2\nFixedCols=0\nCurCell=1,1\nAutoSortRate=500\nAutoSort=No\n";
    if (v >= 1.04)
        t += "ShowColHeader=No\nShowRowHeader=No\n";
    if (v >= 1.05)
        t += "CurCellColorBG=7\n";
    if (v >= 1.07)
        t += "CurCellColorFG=8\n";
    if (v >= 1.06)
        t += "HiliteTime=1500\n";
    const std::string alerts = "[CustomAlerts]\nA=1\nB=2\nC=3\nD=4\nT=yes\nF=no\nTW=a.wav\nFW=b.wav\nN=Yes\nN=No\n";
    t += "Column=0\n[User]\nColumnTitle=Symbol\nExStates=2\nColAlign=Left\n" + alerts;
    t += "Column=1\n[Formula]\nColumnTitle=Last\nExStates=0\nColAlign=Right\nColFormat=Decimal\nColDec=3\n"
         "<StartExpr>\nLast\n<EndExpr>\n[CFR]\nColorRulesUseDefault=No\nColorRulesDefaultFG=0\n"
         "ColorRulesDefaultBG=0\nNumColorRules=1\nEqual,1,2,3.0000,0\n" + alerts;
    t += "NumAlertLinks=0\n[Symbols]\nIBM\n[/Symbols]\n[CustomCells]\n[/CustomCells]\n[RowHeight]\n0,18\n[/RowHeight]\n";
    QByteArray out = QByteArray::fromStdString(t);
    if (v >= 1.03) {
        if (v >= 1.08)
            out += "[/RowMaster]\n";
        for (int r = 0; r < 2; ++r) {
            QByteArray rec(60, 0);
            qToLittleEndian<std::int32_t>(r, rec.data());
            qToLittleEndian<std::int32_t>(r ? 77 : 0, rec.data() + 8);   // shares
            out += rec;
        }
    }
    return out;
}

} // namespace

TEST(GridDefinition, ReadsThePositionalFormOfOlderVersions)
{
    const struct {
        const char* version;
        int shares, hilite, rowResize;
        GridColor curFG;
    } cases[] = {
        {"1.999", 77, 1500, 1, 8},   // below 2.0: still the positional form
        {"1.09", 77, 1500, 1, 8},
        {"1.085", 77, 1500, 0, 8},   // below 1.09: no AllowRowResize line
        {"1.08", 77, 1500, 0, 8},
        {"1.05", 77, 3000, 0, 108},   // no CurCellColorFG: the cell background (C8)
        {"1.02", 0, 3000, 0, 108},    // no row records
    };
    for (const auto& c : cases) {
        CGridModel g;
        Load(g, PositionalText(c.version));
        SCOPED_TRACE(c.version);
        ASSERT_EQ(g.GetColumnCount(), 2);
        EXPECT_EQ(g.GetRowSymbol(1), "IBM");
        EXPECT_EQ(g.GetColumnRecord(1)->m_expression, "Last");
        EXPECT_EQ(g.GetColumnRecord(1)->m_decimals, 3);
        EXPECT_EQ(g.GetColumnRecord(1)->m_colorRules->m_rules[0].m_operator, CColorRule::kEqual);
        EXPECT_EQ(g.GetColumnRecord(1)->m_trueWave, "a.wav");
        EXPECT_EQ(g.GetColumnRecord(0)->m_customAlerts, 1);
        EXPECT_EQ(g.GetRowHeight(1), 18);
        EXPECT_EQ(g.GetRowRecord(1)->m_shares, c.shares);
        EXPECT_EQ(g.m_settings.hiliteTime, c.hilite);
        EXPECT_EQ(g.m_settings.allowRowResize, c.rowResize);
        EXPECT_EQ(g.m_settings.alertTrueText, "Up");
        EXPECT_EQ(g.m_settings.rowAltRate, 2);
        EXPECT_EQ(g.m_settings.autoSortRate, 500);
        EXPECT_EQ(g.GetFocusCell(), (GridCellId{1, 1}));
        EXPECT_EQ(g.m_settings.curCellColorFG, c.curFG);
    }
}

TEST(GridDefinition, FrozenColumnsAreKeptAsColumns)
{
    CGridModel a;
    BuildSheet(a);
    a.ToggleColumnFrozen(2);   // "Note" becomes fixed column 0
    ASSERT_EQ(a.GetFixedColumnCount(), 1);
    a.SetItemText(1, 0, "kept");
    CGridModel b;
    Load(b, Save(a));
    EXPECT_EQ(b.GetColumnCount(), a.GetColumnCount());
    EXPECT_EQ(b.GetItemText(0, 0), "Note");
    EXPECT_EQ(b.GetFixedColumnCount(), 1);   // still anchored
    EXPECT_TRUE(b.IsAnchoredColumn(0));
    EXPECT_EQ(b.GetItemText(1, 0), "kept");
    EXPECT_EQ(b.m_alertLinks[0]->m_conditions.size(), 2u);
    EXPECT_EQ(b.m_alertLinks[0]->m_conditions[0].key, b.GetCell(0, b.FindColumnByHeading("Chg")));
}

TEST(GridDefinition, EveryColumnKindKeepsItsRecordByteForByte)
{
    tq::test::ScopedFakeMarketData fake;
    CGridModel a;
    BuildSheet(a);
    a.InsertPluginColumnByGuid(-1, "", "");   // a plug-in column nothing can name
    const int odd = a.InsertUserColumn(-1, "Odd");
    a.GetColumnRecord(odd)->m_kind = 32;     // a kind the format has no section for
    a.InsertFormulaColumn(-1, "Last", "Last");
    const QByteArray first = Save(a);
    EXPECT_EQ(first.count("\nColumn="), a.GetColumnCount());
    CGridModel b;
    Load(b, first);
    EXPECT_EQ(b.GetColumnCount(), a.GetColumnCount());
    EXPECT_EQ(b.GetItemText(0, b.GetColumnCount() - 1), "Last");
    EXPECT_EQ(b.GetItemText(0, odd), "Odd");
    const QByteArray second = Save(b);
    CGridModel c;
    Load(c, second);
    EXPECT_EQ(Save(c).toStdString(), second.toStdString());
}

// Every block the writer puts inside a sheet's section is one the sheet owns, so a sheet whose
// closing line is lost is read on past them to the next window; a plug-in window's opening line
// is the sheet's own only as a column record, right after the line that numbers the column.
TEST(GridDefinition, EveryBlockTheWriterWritesIsOneTheSheetOwns)
{
    tq::test::ScopedFakeMarketData fake;
    CGridModel a;
    BuildSheet(a);
    a.GetColumnRecord(2)->m_customAlerts = 0;
    for (const int flags : {0, 1}) {
        const QByteArray text = Save(a, flags);
        // The text lines, up to the row records in binary.
        const qsizetype records = text.indexOf(flags ? "[/NoRowMaster]\n" : "[/RowMaster]\n");
        ASSERT_GT(records, 0);
        const QList<QByteArray> lines = text.left(records).split('\n');
        std::set<std::string> blocks;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const std::string line = lines[i].toStdString();
            if (SectionNameOfOpening(line).empty())
                continue;
            blocks.insert(line);
            EXPECT_TRUE(OpensGridDefinitionBlock(line, lines[i - 1].toStdString())) << line;
        }
        EXPECT_EQ(blocks, (std::set<std::string>{"[Formula]", "[User]", "[Interval]", "[Plugin]", "[CFR]",
                                                 "[CustomAlerts]", "[NoCustomAlerts]", "[Symbols]",
                                                 "[CustomCells]", "[RowHeight]"}));
    }
    EXPECT_FALSE(OpensGridDefinitionBlock("[Plugin]", "[/QuoteSheet]"));
    EXPECT_FALSE(OpensGridDefinitionBlock("[QuoteSheet]", "Column=1"));
    EXPECT_FALSE(OpensGridDefinitionBlock("[Chart]", ""));
}

TEST(GridDefinition, ARecordWithoutASectionKeepsTheReaderInStep)
{
    tq::test::ScopedFakeMarketData fake;
    CGridModel a;
    BuildSheet(a);
    a.InsertFormulaColumn(-1, "Last", "Last");
    const std::string good = Save(a).toStdString();
    // Older writers left a bare "Column=" line for a column they could not describe: here in
    // the middle of the records and as the last record.
    std::string text = good;
    const size_t second = text.find("Column=2\n");
    ASSERT_NE(second, std::string::npos);
    text.insert(second, "Column=9\n");
    const size_t links = text.find("NumAlertLinks=");
    text.insert(links, "Column=10\n");
    const size_t cols = text.find("Cols=");
    text.replace(cols, text.find('\n', cols) - cols, "Cols=" + std::to_string(a.GetColumnCount() + 2));
    CGridModel b;
    Load(b, QByteArray::fromStdString(text));
    ASSERT_EQ(b.GetColumnCount(), a.GetColumnCount());
    for (int c = 0; c < a.GetColumnCount(); ++c)
        EXPECT_EQ(b.GetItemText(0, c), a.GetItemText(0, c)) << c;
    EXPECT_EQ(b.GetRowSymbol(1), "IBM");
    EXPECT_EQ(b.m_alertLinks.size(), 1u);
    EXPECT_EQ(Save(b).toStdString(), good);
}

TEST(GridDefinition, AnchorsAndHeadingsRoundTripTogether)
{
    tq::test::ScopedFakeMarketData fake;
    CGridModel a;
    BuildSheet(a);
    a.ToggleColumnFrozen(2);
    a.SetShowColHeader(true);
    a.SetShowRowHeader(true);
    a.MoveFocusTo(a.GetFixedRowCount(), a.GetFixedColumnCount());   // the reader keeps the focus off fixed cells
    const QByteArray first = Save(a);
    CGridModel b;
    Load(b, first);
    EXPECT_EQ(b.GetFixedColumnCount(), 2);   // the number column and the anchored one
    EXPECT_EQ(b.GetItemText(0, 1), "Note");
    EXPECT_EQ(b.GetRowSymbol(b.GetFixedRowCount()), "IBM");
    EXPECT_EQ(Save(b).toStdString(), first.toStdString());
}

namespace {

// What a user sees of a sheet: each column's heading and anchor, then per row its kind and, per
// cell, the text drawn, whether a formula is bound and whether the symbol is marked unknown.
std::vector<std::string> SeenSheet(const CGridModel& g)
{
    std::vector<std::string> seen;
    for (int c = 0; c < g.GetColumnCount(); ++c)
        seen.push_back("col " + std::to_string(c) + " " + g.GetItemText(0, c) +
                       (g.IsAnchoredColumn(c) ? " anchored" : ""));
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
        std::string row = "row " + std::to_string(r) + " flags " + std::to_string(g.GetRowRecord(r)->m_flags) + ":";
        for (int c = 0; c < g.GetColumnCount(); ++c) {
            const GridCellLook look = g.GetCellLook(r, c);
            const CGridCell* cell = g.GetCell(r, c);
            row += " [" + look.text + (cell && cell->m_formula ? " =" : "") + (look.notFound ? " unknown" : "") + "]";
        }
        seen.push_back(row);
    }
    seen.push_back("focus " + std::to_string(g.GetFocusCell().row) + "," + std::to_string(g.GetFocusCell().col));
    return seen;
}

struct FiredAlert {
    std::string symbol, text;
    bool operator==(const FiredAlert&) const = default;
};

// Alerts of one refresh pass, then of a pass after the values fell and rose again past a reset.
std::vector<FiredAlert> AlertsOfTwoRises(CGridModel& g, tq::test::FakeMarketData& md)
{
    std::vector<FiredAlert> fired;
    GridServices s;
    s.broadcastAlert = [&](const std::string& a, const std::string& b, GridColor, GridColor) { fired.push_back({a, b}); };
    SetGridServices(s);
    const GridRange all{g.GetFixedRowCount(), g.GetFixedColumnCount(), g.GetRowCount() - 1, g.GetColumnCount() - 1};
    md.SetQuote("IBM", 3, 50);
    g.RefreshPass(1000, all);
    md.SetQuote("IBM", 3, 5);
    g.RefreshPass(2000, all);
    g.ResetAllAlerts();
    md.SetQuote("IBM", 3, 60);
    g.RefreshPass(3000, all);
    SetGridServices({});
    return fired;
}

int TokensAskingFor(const tq::test::FakeMarketData& md, const std::string& symbol)
{
    int n = 0;
    for (const TFormulaToken* t : md.quoteTokens)
        n += md.KeyOf(*t) == symbol;
    return n;
}

} // namespace

TEST(GridDefinition, EveryColumnAnchoredOrNotReopensAsTheUserLeftIt)
{
    const struct {
        const char* anchor;   // heading of the column anchored before rows are added, "" none
        bool rowNumbers;
    } cases[] = {{"", false}, {"Symbol", false}, {"Last", false}, {"Up", false}, {"Note", false},
                 {"Last", true}, {"Symbol", true}, {"Int", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.anchor) + (k.rowNumbers ? " with row numbers" : ""));
        tq::test::ScopedFakeMarketData fake;
        fake.md.SetQuote("IBM", 3, 50);
        fake.md.SetQuote("MSFT", 3, 7);
        fake.md.unknownSymbols = {"ZZZQQ"};
        CGridModel a;
        a.SetRowCount(1);
        a.SetFixedRowCount(1);
        const int sym = a.InsertFormulaColumn(-1, "Symbol", "Symbol");
        a.GetCell(0, sym)->m_exStates = kExSymbolCell;
        a.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
        a.InsertFormulaColumn(-1, "Up", "Last > 10");
        a.InsertUserColumn(-1, "Note");
        a.InsertIntervalColumn(-1, "Int");
        a.InsertPluginColumnByGuid(-1, "12345678-1234-1234-1234-123456789ABC", "a=1");
        if (*k.anchor)
            a.ToggleColumnFrozen(a.FindColumnByHeading(k.anchor));
        if (k.rowNumbers)
            a.SetShowColHeader(true);
        const int ibm = a.InsertRow("IBM");
        a.InsertRow("MSFT");
        a.InsertRow(std::string(), -1, true, kRowSubTotal);
        a.InsertRow("ZZZQQ");
        a.InsertRow(std::string(), -1, true, kRowGrandTotal);
        a.ApplyEditedText(ibm, a.FindColumnByHeading("Note"), "watch");
        CGridAlertLink* link = a.AddAlertLink("Both", "", true);
        a.AlertLinkColumnsFromText(link, std::to_string(a.FindColumnByHeading("Up") - a.FirstDataColumn()));
        a.AlertLinkStatesFromText(link, "T");
        a.MoveFocusTo(a.GetFixedRowCount(), a.FirstDataColumn());

        // What the user sees before saving: the anchored column holds its data like any other.
        const int last = a.FindColumnByHeading("Last");
        const int msft = a.FindRowBySymbol("MSFT");
        EXPECT_FALSE(a.GetCellLook(msft, last).text.empty());
        EXPECT_EQ(a.GetCellLook(msft, a.FindSymbolColumn()).text, "MSFT");
        const QByteArray first = Save(a);
        const std::vector<std::string> before = SeenSheet(a);
        const std::vector<FiredAlert> alertsBefore = AlertsOfTwoRises(a, fake.md);

        CGridModel b;
        Load(b, first);
        fake.md.SetQuote("IBM", 3, 50);
        EXPECT_EQ(SeenSheet(b), before);
        // Total rows carry their labels and ask the feed for nothing.
        const int sub = b.FindColumnByHeading("Symbol");
        EXPECT_EQ(b.GetCellLook(3, sub).text, "SubTotal");
        EXPECT_FALSE(b.GetCellLook(3, sub).notFound);
        EXPECT_EQ(b.GetCellLook(5, sub).text, "Total");
        EXPECT_EQ(TokensAskingFor(fake.md, "SubTotal") + TokensAskingFor(fake.md, "Total"), 0);
        EXPECT_TRUE(b.GetCellLook(4, sub).notFound);
        ASSERT_EQ(b.m_alertLinks.size(), 1u);
        ASSERT_EQ(b.m_alertLinks[0]->m_conditions.size(), 1u);
        EXPECT_EQ(b.m_alertLinks[0]->m_conditions[0].key, b.GetCell(0, b.FindColumnByHeading("Up")));
        EXPECT_EQ(Save(b).toStdString(), first.toStdString());
        EXPECT_EQ(AlertsOfTwoRises(b, fake.md), alertsBefore);
        // The cell fired, was reset and fired again.
        EXPECT_EQ(std::count(alertsBefore.begin(), alertsBefore.end(), FiredAlert{"IBM", "Up"}), 2);
    }
}

namespace {

// A sheet arriving as a stream (through a room, a pipe): the reader cannot ask its size.
class StreamDevice final : public QIODevice {
public:
    explicit StreamDevice(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_pos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_pos);
        if (n > 0)   // a read of nothing may come with no buffer at all
            std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

} // namespace

TEST(GridDefinition, AHugeRowCountReadsOnlyTheRecordsTheFileHolds)
{
    CGridModel a;
    BuildSheet(a);
    const QByteArray text = Save(a);
    for (const char* rows : {"Rows=1000000000\n", "Rows=2000000000\n"}) {
        SCOPED_TRACE(rows);
        QByteArray edited = text;
        edited.replace("Rows=5\n", rows);
        for (const bool stream : {false, true}) {
            CGridModel b;
            if (stream) {
                StreamDevice device(edited);
                ASSERT_NO_THROW(ReadGridDefinition(b, device, false, true));
            } else {
                ASSERT_NO_THROW(Load(b, edited));
            }
            EXPECT_EQ(b.GetRowCount(), a.GetRowCount());
            EXPECT_EQ(b.GetRowSymbol(2), "MSFT");
            EXPECT_EQ(b.GetRowRecord(1)->m_shares, 250);
            EXPECT_EQ(b.GetRowRecord(1)->m_exitPrice, 12.5);
        }
    }
}

TEST(GridDefinition, RowRecordsAreReadWithOrWithoutAColumnWidthsLine)
{
    CGridModel a;
    BuildSheet(a);
    const QByteArray keyed = Save(a);
    const int widths = keyed.indexOf("ColWidths=");
    QByteArray keyedWithout = keyed;
    keyedWithout.remove(widths, keyed.indexOf('\n', widths) + 1 - widths);
    // The older form with the widths line some of its writers put after the row heights.
    QByteArray older = PositionalText("1.09");
    older.insert(older.indexOf("[/RowHeight]\n") + 13, "ColWidths=40,90\n");
    QByteArray oldest = PositionalText("1.05");
    oldest.insert(oldest.indexOf("[/RowHeight]\n") + 13, "ColWidths=40,90\n");
    const struct {
        const char* name;
        QByteArray text;
        int row, shares, width0;
    } cases[] = {
        {"keyed with widths", keyed, 1, 250, a.GetColumnWidth(0)},
        {"keyed without widths", keyedWithout, 1, 250, -2},
        {"older form with widths", older, 1, 77, 40},
        {"older form without widths", PositionalText("1.09"), 1, 77, -2},
        {"oldest form with widths", oldest, 1, 77, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGridModel g;
        Load(g, c.text);
        EXPECT_EQ(g.GetRowRecord(c.row)->m_shares, c.shares);
        if (c.width0 != -2) {
            EXPECT_EQ(g.GetColumnWidth(0), c.width0);
        }
    }
}

// Every row record the definition holds is read, whatever its count says; a count that disagrees
// with the records it holds marks the section damaged.
TEST(GridDefinition, EveryRowRecordIsReadAndACountThatDisagreesIsDamage)
{
    CGridModel a;
    BuildSheet(a);
    const int last = a.GetRowCount() - 1;
    a.GetRowRecord(last)->m_shares = 77;
    const QByteArray text = Save(a);
    const QByteArray stated = "Rows=" + QByteArray::number(a.GetRowCount()) + "\n";
    ASSERT_TRUE(text.contains(stated));
    const struct {
        int rows;
        bool damaged;
    } cases[] = {
        {a.GetRowCount(), false},
        {a.GetRowCount() - 1, true},   // one too small read as undamaged, the last row's fields lost
        {1, true},
        {0, true},
        {a.GetRowCount() + 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        QByteArray edited = text;
        edited.replace(stated, "Rows=" + QByteArray::number(c.rows) + "\n");
        CSectionDevice section(edited, QString(), 1);
        CGridModel b;
        ReadGridDefinition(b, section, false, true);
        RecordSectionFrame frame;
        frame.closed = true;
        EXPECT_EQ(section.ReadWhole(frame), !c.damaged);
        ASSERT_EQ(b.GetRowCount(), a.GetRowCount());
        EXPECT_EQ(b.GetRowRecord(1)->m_shares, 250);
        EXPECT_EQ(b.GetRowRecord(last)->m_shares, 77);
        EXPECT_EQ(Save(b), text);
    }
}

// The file's FixedRows is not what the grid gets (its fixed rows are the heading row, the row
// header and the visible alert links): whatever it says, every row record is read in its place
// and the section is whole.
TEST(GridDefinition, AFixedRowsValueOfTheFileChangesNothing)
{
    CGridModel a;
    BuildSheet(a);
    const int last = a.GetRowCount() - 1;
    a.GetRowRecord(last)->m_shares = 77;
    const QByteArray text = Save(a);
    const QByteArray stated = "FixedRows=" + QByteArray::number(a.GetFixedRowCount()) + "\n";
    ASSERT_TRUE(text.contains(stated));
    for (const int fixedRows : {0, 3, 40}) {
        SCOPED_TRACE(fixedRows);
        QByteArray edited = text;
        edited.replace(stated, "FixedRows=" + QByteArray::number(fixedRows) + "\n");
        CSectionDevice section(edited, QString(), 1);
        CGridModel b;
        ReadGridDefinition(b, section, false, true);
        RecordSectionFrame frame;
        frame.closed = true;
        EXPECT_TRUE(section.ReadWhole(frame));
        EXPECT_EQ(b.GetFixedRowCount(), a.GetFixedRowCount());
        ASSERT_EQ(b.GetRowCount(), a.GetRowCount());
        EXPECT_EQ(b.GetRowRecord(last)->m_shares, 77);
        EXPECT_EQ(Save(b), text);
    }
}

// A style load that keeps the grid's rows keeps each row's kind: a total row stays a total row
// and binds nothing.
TEST(GridDefinition, AStyleLoadKeepsEachRowsKind)
{
    CGridModel a;
    BuildSheet(a);
    a.InsertRow("", 2, true, kRowSubTotal);
    a.InsertRow("Tech stocks", 3, false);
    const QByteArray style = Save(a);
    std::vector<std::pair<std::string, int>> rows;
    for (int r = a.GetFixedRowCount(); r < a.GetRowCount(); ++r)
        rows.emplace_back(a.GetRowSymbol(r), a.GetRowRecord(r)->m_flags);
    Load(a, style, true, true);
    std::vector<std::pair<std::string, int>> kept;
    for (int r = a.GetFixedRowCount(); r < a.GetRowCount(); ++r)
        kept.emplace_back(a.GetRowSymbol(r), a.GetRowRecord(r)->m_flags);
    EXPECT_EQ(kept, rows);
    EXPECT_TRUE(Save(a).contains("[Symbols]\nIBM\n<SubTotal>\nTech stocks\nMSFT\n<GrandTotal>\n[/Symbols]"))
        << Save(a).toStdString();
}

namespace {

// A file that notes, for every line written to it, whether the grid was busy, and that may
// refuse every write as a full disk does.
class BusyWatchingFile final : public QIODevice {
public:
    BusyWatchingFile(const CGridModel& g, bool refuse) : m_grid(g), m_refuse(refuse) { open(WriteOnly); }
    std::vector<std::pair<std::string, int>> lines;   // each line's start, the flag as it was

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        lines.emplace_back(std::string(data, size_t(std::min<qint64>(size, 16))), m_grid.m_busy);
        return m_refuse ? -1 : size;
    }

private:
    const CGridModel& m_grid;
    bool m_refuse;
};

} // namespace

// While the definition writes its columns and everything after them the grid is busy, so that no
// timer pass or sort moves the rows under it; the version line and the basics come before. The
// flag is as it was afterwards, whether the file took the bytes or refused them.
TEST(GridDefinition, TheWriterHoldsTheGridBusyFromTheColumnsOnAndRestoresIt)
{
    tq::test::ScopedFakeMarketData fake;
    for (const int before : {0, 1})
        for (const bool refuse : {false, true}) {
            CGridModel g;
            BuildSheet(g);
            g.m_busy = before;
            BusyWatchingFile file(g, refuse);
            SaveGridDefinition(g, file, 0);
            EXPECT_EQ(g.m_busy, before) << "refused: " << refuse;
            bool columns = false;
            int busyLines = 0;
            for (const auto& [line, busy] : file.lines) {
                columns = columns || line.rfind("Column=", 0) == 0;
                EXPECT_EQ(busy, columns ? 1 : before) << line << " refused: " << refuse;
                busyLines += busy;
            }
            EXPECT_TRUE(columns);
            EXPECT_GT(busyLines, 10);
        }
}
