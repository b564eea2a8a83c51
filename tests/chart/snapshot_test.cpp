// The snapshot strip: cell texts and colours, alerts, the strip's block in the chart file, the
// cell menu's edits and the cell property sheet (offscreen, by control id).

#include "chart/snapshot_wnd.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

#include <gtest/gtest.h>

#include "util/message_boxes.h"
#include "framework/command_target.h"
#include "chart/chart_doc.h"
#include "chart/snapshot_widget.h"
#include "chart/ss_property_sheet.h"
#include "formula/parser.h"
#include "sheets/grid/grid_column_plugin.h"
#include "text_reader.h"
#include "formula/color_rules_mgr.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_model.h"
#include "util/profile.h"
#include "util/profile_widgets.h"

#include <QHeaderView>
#include <QStyle>

namespace {

std::string WriteBlock(const CSnapshotWnd& wnd)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    wnd.WriteBlock(buffer);
    return buffer.data().toStdString();
}

// Reads a block whose "<Snapshot>" line the chart reader has already taken.
void ReadBlock(CSnapshotWnd& wnd, const std::string& text)
{
    QByteArray bytes = QByteArray::fromStdString(text);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    wnd.ReadBlock(buffer);
}

std::string Body(const std::string& block) { return block.substr(block.find('\n') + 1); }

struct Alert {
    std::string symbol, text;
    uint32_t fg, bg;
};

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SnapshotServices& s = GetSnapshotServices();
        s.broadcastAlert = [this](const std::string& sym, const std::string& text, uint32_t fg, uint32_t bg) {
            alerts.push_back({sym, text, fg, bg});
        };
        s.playWave = [this](const std::string& wave) { waves.push_back(wave); };
        s.muted = [] { return false; };
    }
    void TearDown() override { GetSnapshotServices() = {}; }

    // A formula cell on a strip with a symbol, its value computed from constants.
    CSsCell* FormulaCell(CSnapshotWnd& wnd, const std::string& expression, int format = kSsDontCare,
                         int decimals = 4, int fieldCode = -1)
    {
        wnd.SetSymbol("IBM");
        wnd.m_cells.clear();
        wnd.m_cells.push_back(std::make_unique<CSsCell>(&wnd));
        CSsCell* cell = wnd.m_cells.back().get();
        cell->Decimals = decimals;
        cell->SetFormula(expression, "S", "Full", format, 1, fieldCode);
        if (cell->Parser())
            cell->Parser()->Recompute();
        return cell;
    }

    std::vector<Alert> alerts;
    std::vector<std::string> waves;
};

TEST_F(SnapshotTest, DefaultStripHasFiveCellsAndNetIsColouredByItsSign)
{
    CSnapshotWnd wnd;
    ASSERT_EQ(wnd.m_cells.size(), 5u);
    const char* labels[] = {"Open", "High", "Low", "Close", "Net"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(wnd.m_cells[i]->FullDesc, labels[i]);
    // Without a symbol nothing is compiled, but Net already carries its green/red rules.
    EXPECT_FALSE(wnd.m_cells[0]->IsFormulaCell());
    ASSERT_NE(wnd.m_cells[4]->ColorRules(), nullptr);
    EXPECT_EQ(wnd.m_cells[4]->ColorRules()->m_rules.size(), 2u);

    const struct {
        const char* expression;
        uint32_t bg;
    } cases[] = {{"0 - 1", 0x0000FF}, {"0", 0x00FF00}, {"2.5", 0x00FF00}};
    for (const auto& c : cases) {
        CSsCell* cell = FormulaCell(wnd, c.expression, kSsDontCare, 4, 35);
        EXPECT_EQ(cell->Look(true, false).bg, c.bg) << c.expression;
    }
}

TEST_F(SnapshotTest, ValueTextFollowsTheNumberFormat)
{
    const struct {
        const char* expression;
        int format, decimals;
        const char* text;
    } cases[] = {
        {"1234.5678", 1, 2, "1,234.57"},   // decimal with separators
        {"1234.5678", 1, 0, "1,235"},
        {"12.5", 5, 0, "12 1/2"},          // sixteenths
        {"0.375", 6, 0, "3/8"},            // eighths
        {"1234.5678", 7, 4, "1,234.57"},   // the default: two decimals
        {"0.1234", 8, 4, "0.12"},          // percent: no separator, no sign
        {"5", 9, 4, ""},                   // blank
    };
    for (const auto& c : cases) {
        CSnapshotWnd wnd;
        CSsCell* cell = FormulaCell(wnd, c.expression, c.format, c.decimals);
        ASSERT_TRUE(cell->IsFormulaCell()) << c.expression;
        const SsCellLook look = cell->Look(false, false);
        EXPECT_EQ(look.value, c.text) << c.expression << " format " << c.format << " type "
                                      << cell->Parser()->GetResultType();
        EXPECT_EQ(look.label, "Full");
        EXPECT_EQ(look.bg, wnd.CellBG);
    }
}

TEST_F(SnapshotTest, BooleanCellsShowAlertTextsAndColours)
{
    CSnapshotWnd wnd;
    CSsCell* cell = FormulaCell(wnd, "2 > 1");
    SsCellLook look = cell->Look(true, false);
    EXPECT_EQ(look.value, "True");
    EXPECT_EQ(look.bg, wnd.AlertTrueBG);
    cell->CustomAlerts = true;
    cell->AlertTrueText = "Up";
    cell->AlertTrueBG = 0x123456;
    look = cell->Look(true, false);
    EXPECT_EQ(look.value, "Up");
    EXPECT_EQ(look.bg, 0x123456u);

    cell = FormulaCell(wnd, "2 < 1");
    EXPECT_EQ(cell->Look(true, false).value, "False");
    EXPECT_EQ(cell->Look(true, false).fg, wnd.AlertFalseFG);
}

TEST_F(SnapshotTest, ABadFormulaLeavesAnUndrawnCell)
{
    CSnapshotWnd wnd;
    CSsCell* cell = FormulaCell(wnd, "1 +* ");
    EXPECT_FALSE(cell->IsFormulaCell());
    EXPECT_FALSE(cell->Look(true, false).drawn);
    // The formula is kept so that the next symbol compiles it again.
    EXPECT_EQ(cell->m_expression, "1 +* ");
}

TEST_F(SnapshotTest, RulesColourNumbersAndBlinkSwapsColours)
{
    CSnapshotWnd wnd;
    CSsCell* cell = FormulaCell(wnd, "7");
    CColorRuleSet rules;
    rules.m_useDefault = 0;
    rules.m_defaultTextColor = 0x111111;
    rules.m_defaultBackColor = 0x222222;
    rules.m_rules.push_back({CColorRule::kGreater, 5.0, 0x0000AA, 0x00BB00, 1});
    cell->SetColorRules(&rules);
    cell->m_changeTime = 5;   // a rule colour wins over the change highlight
    SsCellLook look = cell->Look(true, false);
    EXPECT_EQ(look.fg, 0x0000AAu);
    EXPECT_EQ(look.bg, 0x00BB00u);
    look = cell->Look(true, true);
    EXPECT_EQ(look.fg, 0x00BB00u);
    EXPECT_EQ(look.bg, 0x0000AAu);
    // Setting the formula again (field code -1) keeps the rules.
    cell->SetFormula("3", "S", "Full", kSsDontCare, 1, -1);
    cell->Parser()->Recompute();
    ASSERT_NE(cell->ColorRules(), nullptr);
    EXPECT_EQ(cell->Look(true, false).bg, 0x222222u);   // no rule holds: the set's default
    // With use-default set, the change highlight shows instead.
    rules.m_useDefault = 1;
    cell->SetColorRules(&rules);
    EXPECT_EQ(cell->Look(true, false).bg, wnd.ChangeBG);
}

TEST_F(SnapshotTest, TrueAlertFiresOnceWithTheCellsTextAndSound)
{
    CSnapshotWnd wnd;
    CSsCell* cell = FormulaCell(wnd, "2 > 1");
    cell->CheckAlert();
    cell->CheckAlert();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].symbol, "IBM");
    EXPECT_EQ(alerts[0].text, "Full");
    EXPECT_EQ(alerts[0].bg, wnd.AlertTrueBG);
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0], "Sounds\\Default.wav");
    EXPECT_EQ(cell->AlertState(), 2);

    // The false side is silent by default; the cell's own settings fire it with its colours,
    // and an empty cell wave falls back to the window's.
    cell = FormulaCell(wnd, "2 < 1");
    cell->CheckAlert();
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(cell->AlertState(), 1);
    cell = FormulaCell(wnd, "2 < 1");
    cell->CustomAlerts = true;
    cell->DefaultNotifyFalseAlert = true;
    cell->DefaultFalseAlertWave.clear();
    cell->AlertFalseBG = 0x010203;
    cell->CheckAlert();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].bg, 0x010203u);
    EXPECT_EQ(alerts[1].text, "");
    EXPECT_EQ(waves.back(), wnd.DefaultFalseAlertWave);

    // Muted: the plug-ins still hear it, no sound plays.
    GetSnapshotServices().muted = [] { return true; };
    cell = FormulaCell(wnd, "2 > 1");
    const size_t soundsBefore = waves.size();
    cell->CheckAlert();
    EXPECT_EQ(alerts.size(), 3u);
    EXPECT_EQ(waves.size(), soundsBefore);
}

TEST_F(SnapshotTest, TimerStampsChangedCellsAndClearsTheHighlightLater)
{
    int64_t now = 1000;
    GetSnapshotServices().ticks = [&] { return now; };
    CSnapshotWnd wnd;
    CSsCell* cell = FormulaCell(wnd, "2 > 1");
    EXPECT_TRUE(wnd.OnTimer());           // the first value counts as a change and alerts
    EXPECT_EQ(cell->m_changeTime, 1000);
    EXPECT_EQ(alerts.size(), 1u);
    now = 1000 + wnd.HiliteTime;
    EXPECT_FALSE(wnd.OnTimer());          // not yet past the highlight time
    now += 1;
    EXPECT_TRUE(wnd.OnTimer());
    EXPECT_EQ(cell->m_changeTime, 0);
}

TEST_F(SnapshotTest, MenuEditsKeepAtLeastOneCell)
{
    CSnapshotWnd wnd;
    wnd.MeasureAllCells();
    wnd.InsertCell(1);
    ASSERT_EQ(wnd.m_cells.size(), 6u);
    EXPECT_TRUE(wnd.m_cells[1]->m_expression.empty());
    EXPECT_GT(wnd.m_cells[1]->cx, 4);
    EXPECT_LT(wnd.m_cells[1]->cx, wnd.m_cells[0]->cx + 1);   // no label in front of the sample
    while (wnd.m_cells.size() > 1)
        wnd.DeleteCell(0);
    wnd.DeleteCell(0);
    ASSERT_EQ(wnd.m_cells.size(), 1u);
    EXPECT_TRUE(wnd.m_cells[0]->m_expression.empty());
    EXPECT_TRUE(wnd.m_cells[0]->SizeOverride);
}

TEST_F(SnapshotTest, LayoutPlacesCellsSideBySideOrStacked)
{
    CSnapshotWnd wnd;
    wnd.MeasureAllCells();
    wnd.RecalcLayout();
    EXPECT_EQ(wnd.m_cells[0]->m_rect.left(), 10);
    EXPECT_EQ(wnd.m_cells[1]->m_rect.left(), 10 + wnd.m_cells[0]->cx + 1);
    EXPECT_EQ(wnd.WindowSize().height(), wnd.m_rowHeight + 2);
    EXPECT_EQ(wnd.CellAt(QPoint(11, 2)), 0);
    EXPECT_EQ(wnd.DividerAt(QPoint(10 + wnd.m_cells[0]->cx + 1, 2)), 0);
    wnd.Horizontal = false;
    wnd.RecalcLayout();
    EXPECT_GT(wnd.VerticalWidth, 0);
    EXPECT_EQ(wnd.m_cells[1]->m_rect.top(), 9 + wnd.m_rowHeight + 1);
    EXPECT_EQ(wnd.WindowSize().height(), 9 + 5 * (wnd.m_rowHeight + 1));
}

// --- the chart file's block ------------------------------------------------------------------

TEST_F(SnapshotTest, CellRecordsRoundTripByKind)
{
    CSnapshotWnd source;
    source.SetSymbol("IBM");
    source.m_cells.clear();
    auto add = [&] { source.m_cells.push_back(std::make_unique<CSsCell>(&source)); return source.m_cells.back().get(); };
    CSsCell* withRules = add();
    CColorRuleSet rules;
    rules.m_useDefault = 0;
    rules.m_rules.push_back({CColorRule::kLess, -0.5, 255, 65280, 1});
    withRules->SetFormula("Last - 1", "D", "Diff, today", 3, 2, -1);
    withRules->SetColorRules(&rules);
    withRules->CustomAlerts = true;
    withRules->AutoReset = true;
    withRules->AlertTrueText = "Hit";
    CSsCell* noRules = add();
    noRules->SetFormula("Last > 10\r\nAND Last < 20", "B", "Band", 1, 0, -1);
    noRules->Decimals = 3;
    CSsCell* plugin = add();
    plugin->m_pluginGuid = "0b8f2c4e-1111-2222-3333-444455556666";
    plugin->m_pluginParams = "period=5";
    plugin->m_pluginPath = QStringLiteral("missing.so");
    plugin->cx = 77;
    CSsCell* empty = add();
    empty->Clear();
    empty->cx = 40;
    source.Horizontal = false;
    source.AlertTrueText = "Yes!";
    source.m_windowLoc = WinRect{5, 6, 200, 26};
    source.RecalcLayout();

    const std::string text = WriteBlock(source);
    // Per kind, the lines that must be there.
    const char* expected[] = {
        "Contents=Formula\n",
        "[CFR]\nColorRulesUseDefault=No\n",
        "Less Than,255,65280,-0.5000,1\n",
        "ColAlign=Center\nColFormat=Fraction64\n",
        "[NoCFR]\nColAlign=Left\nColFormat=Decimal\n",
        "Contents=Plugin\nPlugin=0b8f2c4e-1111-2222-3333-444455556666\nPluginsParms=period=5\n"
        "SizeOverride=No\ncx=77\n</SSCell>\n",
        "<SnapshotCell>\n<SSCell>\nSSCellVersion=1.0\nSizeOverride=Yes\ncx=40\n</SSCell>\n</Snapshot>\n",
        "EXPRESSION\n<StartExpr>\nLast > 10\r\nAND Last < 20\n<EndExpr>\n",
        "Horizontal=No\n",
        "SSWindowLoc=6,5,26,200\n",
    };
    for (const char* line : expected)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n--- in ---\n" << text;

    CSnapshotWnd copy;
    copy.SetSymbol("IBM");
    ReadBlock(copy, Body(text));
    ASSERT_EQ(copy.m_cells.size(), 4u);
    EXPECT_EQ(WriteBlock(copy), text);
    EXPECT_TRUE(copy.m_cells[0]->IsFormulaCell());
    EXPECT_EQ(copy.m_cells[1]->ColorRules(), nullptr);
    EXPECT_EQ(copy.m_cells[2]->m_pluginParams, "period=5");
    EXPECT_FALSE(copy.m_cells[2]->IsPluginCell());   // no such plug-in here; kept for the file
    EXPECT_EQ(copy.AlertTrueText, "Yes!");
    EXPECT_FALSE(copy.Horizontal);
}

TEST_F(SnapshotTest, FormulasThatDoNotRunAreStillSaved)
{
    // A chart without a symbol compiles nothing, and a formula may fail to compile: neither may
    // lose the cell's formula when the chart is saved.
    CSnapshotWnd wnd;
    wnd.m_cells.push_back(std::make_unique<CSsCell>(&wnd));
    wnd.m_cells.back()->SetFormula("1 +* ", "X", "Broken", kSsDontCare, 1, -1);
    const std::string text = WriteBlock(wnd);
    size_t formulas = 0;
    for (size_t at = text.find("Contents=Formula"); at != std::string::npos; at = text.find("Contents=Formula", at + 1))
        ++formulas;
    EXPECT_EQ(formulas, 6u);
    EXPECT_NE(text.find("<StartExpr>\n1 +* \n<EndExpr>\n"), std::string::npos);
    // A cleared cell stays empty when the symbol changes.
    wnd.ClearCell(0);
    wnd.SetSymbol("IBM");
    EXPECT_FALSE(wnd.m_cells[0]->IsFormulaCell());
    EXPECT_TRUE(wnd.m_cells[1]->IsFormulaCell());
}

TEST_F(SnapshotTest, BlockEdgeCases)
{
    const struct {
        const char* name;
        const char* body;
        size_t cells;
        bool visible;
        bool placed;
    } cases[] = {
        {"no cells", "SnapshotVersion=1.0\nIsVisible=Yes\n</Snapshot>\n", 0, true, false},
        {"any version, no IsVisible", "SnapshotVersion=7.3\n<SnapshotCell>\n<SSCell>\nSSCellVersion=9\n"
                                      "cx=30\n</SSCell>\n</Snapshot>\n", 1, true, false},
        {"hidden", "IsVisible=No\n</Snapshot>\n", 0, false, false},
        {"empty rectangle", "SSWindowLoc=0,0,0,0\n</Snapshot>\n", 0, true, false},
        {"placed", "SSWindowLoc=10,20,30,220\nUnknownKey=1\n</Snapshot>\n", 0, true, true},
        {"no rules", "<SnapshotCell>\n<SSCell>\nContents=Formula\nEXPRESSION\n<StartExpr>\nLast\n<EndExpr>\n"
                     "[NoCFR]\n</SSCell>\n</Snapshot>\n", 1, true, false},
    };
    for (const auto& c : cases) {
        CSnapshotWnd wnd;
        ReadBlock(wnd, c.body);
        EXPECT_EQ(wnd.m_cells.size(), c.cells) << c.name;
        EXPECT_EQ(wnd.m_visible, c.visible) << c.name;
        EXPECT_EQ(!wnd.m_windowLoc.isEmpty(), c.placed) << c.name;
        for (const auto& cell : wnd.m_cells)
            EXPECT_EQ(cell->ColorRules(), nullptr) << c.name;
    }
}

// A strip read from a file and written again gives the same bytes, the first time and after:
// the strip's view opens after its chart was read, and a cell keeps the width it was saved with
// (one the user sized, an emptied one), and a damaged cell (labels but no kind) is sized by what
// it writes, not by labels it keeps unwritten.
TEST_F(SnapshotTest, AStripReadAndWrittenAgainKeepsItsBytes)
{
    const std::string head = "SnapshotVersion=1.0\nIsVisible=Yes\n<SnapshotCell>\n<SSCell>\nSSCellVersion=1.0\n";
    const std::string formula = "Contents=Formula\nFullDesc=Close\nShortDesc=C\nEXPRESSION\n<StartExpr>\nLast\n"
                                "<EndExpr>\n[NoCFR]\nColAlign=Right\nColFormat=DontCare\n";
    const struct {
        const char* name;
        std::string record;   // after the version line, up to the cell's closing line
        const char* kept;     // what the first write keeps of it
    } cases[] = {
        {"damaged: labels, no kind", "FullDesc=A much longer label\nShortDesc=Longer\nSizeOverride=No\ncx=70\n",
         nullptr},
        {"sized by the user", formula + "SizeOverride=Yes\ncx=200\n", "SizeOverride=Yes\ncx=200\n"},
        {"emptied, width kept", "SizeOverride=Yes\ncx=40\n", "SizeOverride=Yes\ncx=40\n"},
        {"measured formula", formula + "SizeOverride=No\ncx=0\n", nullptr},
    };
    for (const auto& c : cases) {
        std::string text = head + c.record + "</SSCell>\n</Snapshot>\n";
        std::string written[3];
        for (std::string& out : written) {
            CChartDoc doc;
            ReadBlock(*doc.Snapshot(), text);
            QWidget chart;
            new CSnapshotWidget(&doc, &chart);   // the view opens after the chart was read
            out = WriteBlock(*doc.Snapshot());
            text = Body(out);
        }
        EXPECT_EQ(written[1], written[0]) << c.name;
        EXPECT_EQ(written[2], written[1]) << c.name;
        EXPECT_EQ(written[0].find("cx=0\n"), std::string::npos) << c.name << ": a cell without a width is measured";
        if (c.kept) {
            EXPECT_NE(written[0].find(c.kept), std::string::npos) << c.name << "\n" << written[0];
        }
    }
}

// A strip read from its block stands where the block put it and as large as it says; without a
// rectangle it keeps the place and the size its layout gives. The same whether the chart's view
// opens after the read (a workspace) or is there already.
TEST_F(SnapshotTest, AReadStripTakesItsStoredRectangle)
{
    const std::string cell = "<SnapshotCell>\n<SSCell>\nSizeOverride=Yes\ncx=40\n</SSCell>\n";
    const struct {
        const char* name;
        const char* loc;   // the block's rectangle line: top, left, bottom, right
        QRect placed;      // empty: where and as large as the layout makes it
    } cases[] = {
        {"larger than the layout", "SSWindowLoc=10,20,40,420\n", QRect(20, 10, 400, 30)},
        {"smaller than the layout", "SSWindowLoc=5,6,12,30\n", QRect(6, 5, 24, 7)},
        {"empty", "SSWindowLoc=0,0,0,0\n", QRect()},
        {"missing", "", QRect()},
    };
    for (const auto& c : cases)
        for (const bool viewFirst : {false, true}) {
            const std::string text = std::string("IsVisible=Yes\n") + c.loc + cell + cell + "</Snapshot>\n";
            const std::string name = std::string(c.name) + (viewFirst ? ", view first" : ", read first");
            CChartDoc doc;
            QWidget chart;
            chart.resize(800, 400);
            CSnapshotWidget* strip = viewFirst ? new CSnapshotWidget(&doc, &chart) : nullptr;
            ReadBlock(*doc.Snapshot(), text);
            if (!strip)
                strip = new CSnapshotWidget(&doc, &chart);
            const QRect expected = c.placed.isNull() ? QRect(QPoint(0, 0), doc.Snapshot()->WindowSize()) : c.placed;
            EXPECT_EQ(strip->geometry(), expected) << name;
            if (!c.placed.isNull()) {
                EXPECT_NE(WriteBlock(*doc.Snapshot()).find(c.loc), std::string::npos) << name;
            }
        }
}

// A block with a width or a rectangle no window could have reads as if it gave none: the cell
// is measured and the strip is as large as its layout, whether the chart's view opens after the
// read (a workspace) or is there already.
TEST_F(SnapshotTest, ADamagedWidthOrRectangleIsMeasuredAgain)
{
    const std::string cell = "<SnapshotCell>\n<SSCell>\nSizeOverride=Yes\ncx=40\n</SSCell>\n";
    const std::string damaged = "<SnapshotCell>\n<SSCell>\nContents=Formula\nFullDesc=Close\nShortDesc=C\n"
                                "EXPRESSION\n<StartExpr>\nLast\n<EndExpr>\n[NoCFR]\nSizeOverride=No\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"cell far too wide", cell + damaged + "cx=99999999\n</SSCell>\n"},
        {"cell of negative width", cell + damaged + "cx=-7\n</SSCell>\n"},
        {"rectangle far too wide", "SSWindowLoc=4,6,24,99999999\n" + cell + damaged + "cx=0\n</SSCell>\n"},
    };
    for (const auto& c : cases)
        for (const bool viewFirst : {false, true}) {
            const std::string name = std::string(c.name) + (viewFirst ? ", view first" : ", read first");
            CChartDoc doc;
            QWidget chart;
            chart.resize(800, 400);
            CSnapshotWidget* strip = viewFirst ? new CSnapshotWidget(&doc, &chart) : nullptr;
            ReadBlock(*doc.Snapshot(), "IsVisible=Yes\n" + c.text + "</Snapshot>\n");
            if (!strip)
                strip = new CSnapshotWidget(&doc, &chart);
            const CSnapshotWnd& wnd = *doc.Snapshot();
            ASSERT_EQ(wnd.m_cells.size(), 2u) << name;
            EXPECT_EQ(wnd.m_cells[0]->cx, 40) << name;
            const QFontMetrics fm(FontFromLogFont(wnd.GetLogFont()));
            EXPECT_EQ(wnd.m_cells[1]->cx, fm.horizontalAdvance(QStringLiteral("C") + kSsSampleValue) + 4) << name;
            EXPECT_EQ(strip->size(), wnd.WindowSize()) << name;
        }
}

// --- the cell property sheet -----------------------------------------------------------------

template <class W>
W* Control(QWidget* dialog, int id)
{
    W* w = dialog->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

TEST_F(SnapshotTest, RulesPageRefusesDuplicatesAndBlankValues)
{
    MessageBoxRecorder boxes;
    CSnapshotWnd wnd;
    CSsCell cell(&wnd);
    CSsPropertySheet sheet(&cell);
    Control<QRadioButton>(&sheet, 1089)->click();
    auto* op = Control<QComboBox>(sheet.RulesPage(), 1098);
    auto* value = Control<QLineEdit>(sheet.RulesPage(), 1049);
    auto* add = Control<QPushButton>(sheet.RulesPage(), 1094);
    const struct {
        int opIndex;
        const char* value;
        const char* message;   // null: accepted
    } steps[] = {
        {-1, "5", "You must select an operator"},
        {2, "   ", "You must provide a value for your custom color rule"},
        {2, "5", nullptr},                              // Greater Than 5
        {2, "5", "That color rule already exists"},
        {1, "5", nullptr},                              // Greater Than or Equal 5 beside it
    };
    for (const auto& s : steps) {
        op->setCurrentIndex(s.opIndex);
        value->setText(QString::fromLatin1(s.value));
        boxes.boxes.clear();
        add->click();
        if (s.message) {
            ASSERT_EQ(boxes.boxes.size(), 1u) << s.message;
            EXPECT_EQ(boxes.boxes[0].text.toStdString(), s.message);
        } else {
            EXPECT_TRUE(boxes.boxes.empty()) << s.value;
        }
    }
    auto* list = Control<QTreeWidget>(&sheet, 1093);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "Greater Than or Equal 5");   // sorted
}

// "&Remove" takes the rule of the row the user selected, and nothing while no row is selected:
// a row the list only has the focus frame on (Tab into the list) is not chosen.
TEST_F(SnapshotTest, RemoveTakesOnlyTheSelectedRulesRow)
{
    const struct {
        const char* how;
        bool tabIntoList;
        int clickedRow;                  // -1: none
        std::vector<std::string> left;   // the rows after "&Remove"
    } cases[] = {
        {"nothing selected", false, -1, {"Greater Than 2", "Greater Than 5"}},
        {"focus frame from Tab", true, -1, {"Greater Than 2", "Greater Than 5"}},
        {"second row clicked", false, 1, {"Greater Than 2"}},
        {"first row clicked after Tab", true, 0, {"Greater Than 5"}},
    };
    for (const auto& c : cases) {
        MessageBoxRecorder boxes;
        CSnapshotWnd wnd;
        CSsCell cell(&wnd);
        CSsPropertySheet sheet(&cell);
        sheet.Tabs()->setCurrentWidget(sheet.RulesPage());
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet)) << c.how;
        QWidget* page = sheet.RulesPage();
        Control<QRadioButton>(page, 1089)->click();
        auto* value = Control<QLineEdit>(page, 1049);
        for (const char* v : {"2", "5"}) {
            Control<QComboBox>(page, 1098)->setCurrentIndex(2);   // Greater Than (>)
            value->setText(QString::fromLatin1(v));
            QTest::mouseClick(Control<QPushButton>(page, 1094), Qt::LeftButton);
        }
        auto* list = Control<QTreeWidget>(page, 1093);
        ASSERT_EQ(list->topLevelItemCount(), 2) << c.how;
        if (c.tabIntoList) {
            value->setFocus();
            QTest::keyClick(value, Qt::Key_Tab);                      // to Blink
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // to the list
            ASSERT_EQ(QApplication::focusWidget(), list) << c.how;
            ASSERT_NE(list->currentItem(), nullptr) << c.how;
        }
        if (c.clickedRow >= 0) {
            const QRect row = list->visualItemRect(list->topLevelItem(c.clickedRow));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
            ASSERT_TRUE(list->topLevelItem(c.clickedRow)->isSelected()) << c.how;
        }
        QTest::mouseClick(Control<QPushButton>(page, 1096), Qt::LeftButton);
        std::vector<std::string> left;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            left.push_back(list->topLevelItem(i)->text(0).toStdString());
        EXPECT_EQ(left, c.left) << c.how;
        EXPECT_EQ(sheet.RulesPage()->Rules().m_rules.size(), c.left.size()) << c.how;
        EXPECT_TRUE(boxes.boxes.empty()) << c.how;
    }
}

// Real clicks on the rule sets' Save, Load and Delete save a set, load it back and forget it.
TEST_F(SnapshotTest, RuleSetButtonsSaveLoadAndForget)
{
    MessageBoxRecorder boxes;
    CSnapshotWnd wnd;
    CSsCell cell(&wnd);
    CSsPropertySheet sheet(&cell);
    sheet.Tabs()->setCurrentWidget(sheet.RulesPage());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QWidget* page = sheet.RulesPage();
    const struct { int id; const char* text; } texts[] = {{1258, "&Save"}, {1259, "&Load"}, {1026, "&Delete"}};
    for (const auto& t : texts)
        EXPECT_EQ(Control<QPushButton>(page, t.id)->text().toStdString(), t.text);

    Control<QRadioButton>(&sheet, 1089)->click();
    Control<QComboBox>(page, 1098)->setCurrentIndex(2);
    Control<QLineEdit>(page, 1049)->setText("5");
    Control<QPushButton>(page, 1094)->click();
    auto* list = Control<QTreeWidget>(page, 1093);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    Control<QComboBox>(page, 1005)->setEditText("Mine");
    QTest::mouseClick(Control<QPushButton>(page, 1258), Qt::LeftButton);
    EXPECT_NE(CColorRulesMgr::Instance().FindRuleSet("Mine"), nullptr);

    list->setCurrentItem(list->topLevelItem(0));
    Control<QPushButton>(page, 1096)->click();
    ASSERT_EQ(list->topLevelItemCount(), 0);
    QTest::mouseClick(Control<QPushButton>(page, 1259), Qt::LeftButton);
    EXPECT_EQ(list->topLevelItemCount(), 1);

    QTest::mouseClick(Control<QPushButton>(page, 1026), Qt::LeftButton);
    EXPECT_EQ(CColorRulesMgr::Instance().FindRuleSet("Mine"), nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SnapshotTest, SheetRefusesABadFormulaAndWritesEveryPageOnOk)
{
    MessageBoxRecorder boxes;
    CSnapshotWnd wnd;
    CSsCell cell(&wnd);
    CSsPropertySheet sheet(&cell);
    // Ids repeat across pages (1005, 1049): each page is searched on its own.
    QWidget* formulaPage = sheet.Tabs()->widget(0);
    auto* formula = Control<QPlainTextEdit>(formulaPage, 1004);
    auto* name = Control<QComboBox>(formulaPage, 1005);
    name->setEditText(QStringLiteral("Spread"));
    formula->setPlainText(QStringLiteral("Last +* 2"));
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(cell.m_expression.empty());   // nothing written before OK

    formula->setPlainText(QStringLiteral("Last - 1"));
    Control<QLineEdit>(formulaPage, 1049)->setText(QStringLiteral("  Sp "));
    Control<QRadioButton>(&sheet, 1071)->click();
    Control<QRadioButton>(&sheet, 1075)->click();
    Control<QComboBox>(&sheet, 1077)->setCurrentIndex(3);
    // Unchecking Override disables the twelve alert controls but not Auto Reset or the plays.
    auto* overrideBox = Control<QCheckBox>(&sheet, 1267);
    overrideBox->setChecked(true);
    overrideBox->click();
    for (int id : {1261, 1265, 1263, 1264, 1037, 1038, 1040, 1041, 1039, 1042, 1266, 1262})
        EXPECT_FALSE(Control<QWidget>(&sheet, id)->isEnabled()) << id;
    for (int id : {1474, 1283, 1284})
        EXPECT_TRUE(Control<QWidget>(&sheet, id)->isEnabled()) << id;
    Control<QCheckBox>(&sheet, 1474)->setChecked(true);
    boxes.boxes.clear();
    sheet.accept();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(cell.m_expression, "Last - 1");
    EXPECT_EQ(cell.FullDesc, "Spread");
    EXPECT_EQ(cell.ShortDesc, "Sp");
    EXPECT_EQ(cell.ColAlign, 2);
    EXPECT_EQ(cell.ColFormat, 1);
    EXPECT_EQ(cell.Decimals, 3);
    EXPECT_TRUE(cell.AutoReset);
    EXPECT_FALSE(cell.CustomAlerts);
    ASSERT_NE(cell.ColorRules(), nullptr);
    EXPECT_EQ(cell.ColorRules()->m_useDefault, 1);
}

TEST_F(SnapshotTest, MenuGreysCellCommandsOffTheCellsAndTheSnapshotCommandToggles)
{
    CChartDoc doc;
    QWidget chart;
    auto* strip = new CSnapshotWidget(&doc, &chart);
    CSnapshotWnd* wnd = strip->Model();
    const QPoint onCell = wnd->m_cells[1]->m_rect.center();
    const struct {
        QPoint at;
        bool cellCommands;
    } cases[] = {{onCell, true}, {QPoint(2, 2), false}};
    for (const auto& c : cases) {
        std::unique_ptr<QMenu> menu(strip->BuildMenu(c.at));
        for (QAction* a : menu->actions()) {
            const int id = a->data().toInt();
            if (id == CSnapshotWidget::kClear || id == CSnapshotWidget::kDelete ||
                id == CSnapshotWidget::kCellProperties || id == CSnapshotWidget::kFormula) {
                EXPECT_EQ(a->isEnabled(), c.cellCommands) << id;
            } else if (id) {
                EXPECT_TRUE(a->isEnabled()) << id;
            }
        }
    }
    // Insert with no cell hit appends; Delete on a cell removes it; both mark the chart.
    doc.SetModifiedFlag(false);
    strip->RunCommand(CSnapshotWidget::kInsert);
    EXPECT_EQ(wnd->m_cells.size(), 6u);
    EXPECT_TRUE(doc.IsModified());
    std::unique_ptr<QMenu>(strip->BuildMenu(onCell));
    strip->RunCommand(CSnapshotWidget::kDelete);
    ASSERT_EQ(wnd->m_cells.size(), 5u);
    EXPECT_EQ(wnd->m_cells[1]->FullDesc, "Low");
    const int width = strip->width();
    strip->RunCommand(CSnapshotWidget::kHorizontal);
    EXPECT_FALSE(wnd->Horizontal);
    EXPECT_LT(strip->width(), width);

    CCmdUI ui(kSnapshotCommandId);
    ASSERT_TRUE(RunSnapshotCommand(&chart, &ui));
    EXPECT_TRUE(ui.IsChecked());
    RunSnapshotCommand(&chart, nullptr);
    EXPECT_FALSE(wnd->m_visible);
    EXPECT_NE(WriteBlock(*wnd).find("IsVisible=No\n"), std::string::npos);
}

} // namespace

TEST_F(SnapshotTest, APlugInCellIsSavedUnderTheLibraryItWasLastGiven)
{
    const QUuid first = QUuid::fromString(QStringLiteral("{0b8f2c4e-1111-2222-3333-444455556666}"));
    const QUuid second = QUuid::fromString(QStringLiteral("{7a7a7a7a-aaaa-bbbb-cccc-ddddeeeeffff}"));
    GridPluginServices services;
    services.load = [](const QString&) { return std::unique_ptr<CGridColumnPlugin>(); };   // none loads here
    services.enabledPlugins = [&] { return std::vector<GridPluginListing>{{first, "One"}, {second, "Two"}}; };
    services.pathForGuid = [&](const QUuid& g) { return g == first ? QStringLiteral("one.so") : QStringLiteral("two.so"); };
    SetGridPluginServices(services);
    for (const char* symbol : {"IBM", ""}) {
        SCOPED_TRACE(symbol);
        CSnapshotWnd wnd;
        wnd.SetSymbol(symbol);
        wnd.m_cells.clear();
        wnd.m_cells.push_back(std::make_unique<CSsCell>(&wnd));
        CSsCell* cell = wnd.m_cells.back().get();
        cell->SetPlugin(QStringLiteral("one.so"));
        cell->SetPlugin(QStringLiteral("two.so"));
        const std::string text = WriteBlock(wnd);
        EXPECT_NE(text.find("Plugin=7A7A7A7A-AAAA-BBBB-CCCC-DDDDEEEEFFFF\n"), std::string::npos) << text;
    }
    SetGridPluginServices({});
}

// A value wider than its cell, in each alignment, shows whole or visibly cut at its end: placed
// by its whole width at the right, it lost its sign and leading digits past the cell's left edge.
TEST_F(SnapshotTest, AValueWiderThanItsCellIsCutVisibly)
{
    CSnapshotWnd wnd;
    CSsCell* cell = FormulaCell(wnd, "0 - 1234567.5", kSsDecimal, 2);
    ASSERT_EQ(cell->Look(false, false).value, "-1,234,567.50");
    const QString whole = QStringLiteral("-1,234,567.50");
    const QFont font;
    const QFontMetrics fm(font);
    for (int align : {0, 1, 2}) {
        for (int width : {fm.horizontalAdvance(whole) * 3 / 4, fm.horizontalAdvance(whole) / 2}) {
            SCOPED_TRACE(testing::Message() << "alignment " << align << ", width " << width);
            cell->ColAlign = align;
            cell->m_rect = QRect(10, 1, width, fm.height());
            TextReader reader(QSize(400, 40));
            {
                QPainter p(&reader);
                p.setFont(font);
                cell->Draw(p, false, false);
            }
            const QString read = reader.Read(cell->m_rect);
            EXPECT_TRUE(ReadsWholeOrVisiblyCut(read, whole)) << "reads \"" << read.toStdString() << "\"";
        }
    }
}

// A label is shown only beside its value, never over it: around the width where both just fit,
// in each alignment, the cell reads as label and value whole, or as the value alone.
TEST_F(SnapshotTest, ALabelShowsOnlyWhereItLeavesTheValueWhole)
{
    CSnapshotWnd wnd;
    CSsCell* cell = FormulaCell(wnd, "0.52", kSsDecimal, 2);
    cell->FullDesc = "NetTwo";
    ASSERT_EQ(cell->Look(false, false).value, "0.52");
    const QFont font;
    const QFontMetrics fm(font);
    const int L = fm.horizontalAdvance(QStringLiteral("NetTwo"));
    const int V = fm.horizontalAdvance(QStringLiteral("0.52"));
    const struct {
        int extra;          // the cell's width beyond L + V
        bool withLabel;
    } cases[] = {{-1, false}, {0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {5, true}, {20, true}};
    for (int align : {0, 1, 2})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "alignment " << align << ", width L + V + " << c.extra);
            cell->ColAlign = align;
            cell->m_rect = QRect(10, 1, L + V + c.extra, fm.height());
            TextReader reader(QSize(400, 40));
            reader.HideTextUnderLaterFills(true);
            {
                QPainter p(&reader);
                p.setFont(font);
                cell->Draw(p, false, false);
            }
            EXPECT_EQ(reader.Read(cell->m_rect).toStdString(), c.withLabel ? "NetTwo0.52" : "0.52");
        }
}

namespace {

// What the rules list paints of each rule's text in its "Rule" column as it is now, the cell's
// margins taken off; beside it each text whole.
std::pair<QStringList, QStringList> RuleTextsShownAndWhole(const QTreeWidget* list)
{
    QStringList shown, whole;
    const QFontMetrics fm(list->font());
    const int room = list->header()->sectionSize(0) -
                     2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        whole << list->topLevelItem(i)->text(0);
        shown << fm.elidedText(whole.back(), Qt::ElideRight, room);
    }
    return {shown, whole};
}

}   // namespace

// The cell sheet's and the column sheet's rules lists keep their widths together: each opens
// with every rule whole, the width one leaves cuts none of the other's rules, and a width the
// user gives is kept.
TEST_F(SnapshotTest, RulesListsOpenWithEveryRuleWholeOnBothSheets)
{
    RemoveProfileEntry(QStringLiteral("DlgColColors"), QStringLiteral("LcColCount"));
    CSnapshotWnd wnd;
    CSsCell* cell = FormulaCell(wnd, "7");
    CColorRuleSet cellRules;
    cellRules.m_useDefault = 0;
    cellRules.m_rules.push_back({CColorRule::kGreaterOrEqual, 5.0, 0x000000, 0xFFFFFF, 0});
    cellRules.m_rules.push_back({CColorRule::kLess, 2.5, 0x000000, 0xFFFFFF, 1});
    cell->SetColorRules(&cellRules);

    CGridModel grid;
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.InsertUserColumn(-1, "Symbol");
    const int formula = grid.InsertFormulaColumn(-1, "Spread", "Ask - Bid");
    auto columnRules = std::make_unique<CColorRuleSet>();
    columnRules->m_rules.push_back({CColorRule::kGreaterOrEqual, 12.25, 0x000000, 0xFFFFFF, 0});
    columnRules->m_rules.push_back({CColorRule::kLessOrEqual, 3.0, 0x000000, 0xFFFFFF, 0});
    grid.GetColumnRecord(formula)->m_colorRules = std::move(columnRules);

    const auto cellSheetList = [](CSsPropertySheet& sheet) { return Control<QTreeWidget>(&sheet, 1093); };
    const auto columnSheetList = [](CSgPropertySheet& sheet) { return Control<QTreeWidget>(&sheet, 1093); };
    for (int round = 0; round < 2; ++round) {   // opened afresh, then after the other sheet's closing
        {
            CSsPropertySheet sheet(cell);
            QTreeWidget* list = cellSheetList(sheet);
            ASSERT_EQ(list->topLevelItemCount(), 2);
            const auto [shown, whole] = RuleTextsShownAndWhole(list);
            EXPECT_EQ(shown.join(" | ").toStdString(), whole.join(" | ").toStdString()) << "cell sheet, round " << round;
        }
        {
            CSgPropertySheet sheet(nullptr, grid, formula, {});
            QTreeWidget* list = columnSheetList(sheet);
            ASSERT_EQ(list->topLevelItemCount(), 2);
            const auto [shown, whole] = RuleTextsShownAndWhole(list);
            EXPECT_EQ(shown.join(" | ").toStdString(), whole.join(" | ").toStdString()) << "column sheet, round " << round;
        }
    }
    {
        CSgPropertySheet sheet(nullptr, grid, formula, {});
        columnSheetList(sheet)->header()->resizeSection(0, 403);
    }
    CSsPropertySheet sheet(cell);
    EXPECT_EQ(cellSheetList(sheet)->header()->sectionSize(0), 403);
    RemoveProfileEntry(QStringLiteral("DlgColColors"), QStringLiteral("LcColCount"));
}
