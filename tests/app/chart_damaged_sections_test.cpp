// A workspace whose chart section was damaged or cut opens to a chart that keeps its price pane
// and values the program's own commands could have given, takes a study from the Chart menu,
// and is written and read again as the program writes it.
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "app/symbol_bar.h"
#include "chart/chart_view.h"
#include "chart/snapshot_widget.h"
#include "chart/snapshot_wnd.h"
#include "studies/chart_study.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "marketdata/data_feed.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

class ChartDamagedSectionsTest : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow};
        parts.activeFrame = parts.linkIbmDaily = parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
    void TearDown() override
    {
        CloseAll();
        ManualMarketProgram::TearDown();
    }
    CChartDoc* OnlyChart() const
    {
        CChartDoc* found = nullptr;
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            if (auto* chart = qobject_cast<CChartDoc*>(doc))
                found = chart;
        return found;
    }
    // A workspace of one new chart, as the program writes it.
    std::string SavedChartWorkspace(const QString& path)
    {
        EXPECT_NE(NewWindow(CAppCommands::ID_NEW_CHART), nullptr);
        SaveAndClose(path);
        return tq::test::fileBytes(path).toStdString();
    }
    // The chart menu's item with the command, in whichever of its pop-ups it sits, as the user
    // reaches it.
    static QAction* FindInMenu(QMenu* menu, const QString& text)
    {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                if (QAction* found = FindInMenu(a->menu(), text))
                    return found;
        }
        return nullptr;
    }
    void RunChartMenuCommand(const QString& text)
    {
        auto* view = frame->findChild<CChartView*>();
        ASSERT_NE(view, nullptr);
        std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
        QAction* item = FindInMenu(menu.get(), text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        item->trigger();
    }
    static void Replace(std::string& text, const std::string& from, const std::string& to)
    {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    static std::string LineOf(const std::string& text, const std::string& key)
    {
        const size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos)
            return std::string();
        const size_t end = text.find('\n', at + 1);
        return text.substr(at + 1, end - at - 1);
    }

    MessageBoxRecorder boxes;   // the report of a cut workspace must not wait for a user
};

// The pane list emptied, or the section cut before it: the chart opens with its price pane,
// the Chart menu's RSI takes a pane of its own below it, and the workspace is written and read
// back with both panes.
TEST_F(ChartDamagedSectionsTest, APaneListEmptiedOrCutStillGivesThePricePaneAndTakesAStudy)
{
    const std::string saved = SavedChartWorkspace(Path("Saved.wkf"));
    const size_t defs = saved.find("<PaneDefs>\n");
    ASSERT_NE(defs, std::string::npos);
    const size_t defsEnd = saved.find("<end>\n", defs);
    struct Damage {
        const char* name;
        std::string text;
    };
    const Damage damages[] = {
        {"no pane lines", saved.substr(0, defs) + "<PaneDefs>\n" + saved.substr(defsEnd)},
        {"cut before the pane list", saved.substr(0, defs)},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const QString path = Path("Damaged.wkf");
        ASSERT_TRUE(tq::test::writeFileBytes(path, QByteArray::fromStdString(d.text)));
        ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
        Settle();
        CChartDoc* doc = OnlyChart();
        ASSERT_NE(doc, nullptr);
        ASSERT_GE(doc->Panes().size(), 1u);
        const int studies = doc->StudyCount();
        RunChartMenuCommand(QStringLiteral("&RSI"));
        Settle();
        ASSERT_EQ(doc->StudyCount(), studies + 1);
        const CChartStudy* rsi = doc->GetStudy(doc->StudyCount() - 1);
        EXPECT_EQ(rsi->GetPaneId(), 1);
        ASSERT_GE(doc->Panes().size(), 2u);
        EXPECT_EQ(doc->GetStudy(0)->GetPaneId(), 0);
        for (const auto& s : doc->Studies())
            EXPECT_LT(s->GetPaneId(), int(doc->Panes().size()));

        SaveAndClose(Path("Again.wkf"));
        ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, Path("Again.wkf")));
        Settle();
        doc = OnlyChart();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->StudyCount(), studies + 1);
        EXPECT_EQ(doc->GetStudy(doc->StudyCount() - 1)->GetPaneId(), 1);
        EXPECT_GE(doc->Panes().size(), 2u);
        for (const auto& s : doc->Studies())
            EXPECT_LT(s->GetPaneId(), int(doc->Panes().size()));
        CloseAll();
    }
}

// Values no command or dialog gives are read as the nearest the program gives (a share that is
// no percentage as the new chart's), sound ones byte for byte, and the cursor window's font the
// chart hands back to the settings is one the font dialog could have given.
TEST_F(ChartDamagedSectionsTest, DamagedValuesAreReadInsideTheProgramsRangesAndSoundOnesKept)
{
    std::string text = SavedChartWorkspace(Path("Saved.wkf"));
    const std::string sound = text;
    const std::string font = LineOf(text, "CursorWndFont");
    ASSERT_FALSE(font.empty());
    struct Row {
        const char* key;
        std::string damaged;
        std::string read;   // as written back
    };
    const std::string fontRest = font.substr(font.find(','));
    const Row rows[] = {
        {"BarSpacing", "BarSpacing=5000", "BarSpacing=24"},
        {"SymTabPercent", "SymTabPercent=900", "SymTabPercent=100"},
        {"BarWidth", "BarWidth=0,300", "BarWidth=0,24"},
    };
    for (const Row& r : rows)
        Replace(text, LineOf(text, r.key), r.damaged);
    Replace(text, font, "CursorWndFont=99999999" + fontRest);
    const size_t defs = text.find("<PaneDefs>\n");
    const size_t defsEnd = text.find("<end>\n", defs);
    ASSERT_NE(defs, std::string::npos);
    text = text.substr(0, defs) + "<PaneDefs>\nPane(1)=abc\nPane(2)=-50,0\n" + text.substr(defsEnd);

    const QString path = Path("Damaged.wkf");
    ASSERT_TRUE(tq::test::writeFileBytes(path, QByteArray::fromStdString(text)));
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
    Settle();
    CChartDoc* doc = OnlyChart();
    ASSERT_NE(doc, nullptr);
    // The view lays the panes out from the shares: the new chart's split.
    ASSERT_EQ(doc->Panes().size(), 2u);
    EXPECT_GT(doc->Panes()[1].height, 0);
    EXPECT_GT(doc->Panes()[0].height, 3 * doc->Panes()[1].height);
    EXPECT_LE(std::abs(doc->Settings().CursorWndFont.lfHeight), 512);
    CloseAll();   // the chart's end hands its cursor window font to the settings
    LogFont stored;
    EXPECT_TRUE(LoadProfileFont(QStringLiteral("CursorWindow"), stored) || stored.lfHeight == 0);
    EXPECT_LE(std::abs(stored.lfHeight), 512);

    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
    Settle();
    SaveAndClose(Path("Again.wkf"));
    const std::string again = tq::test::fileBytes(Path("Again.wkf")).toStdString();
    for (const Row& r : rows)
        EXPECT_EQ(LineOf(again, r.key), r.read);
    EXPECT_EQ(LineOf(again, "CursorWndFont"), font);

    // A sound section passes through unchanged.
    ASSERT_TRUE(tq::test::writeFileBytes(path, QByteArray::fromStdString(sound)));
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
    Settle();
    SaveAndClose(Path("Sound.wkf"));
    const std::string kept = tq::test::fileBytes(Path("Sound.wkf")).toStdString();
    for (const char* key : {"BarSpacing", "SymTabPercent", "BarWidth", "CursorWndFont", "ChartFont"})
        EXPECT_EQ(LineOf(kept, key), LineOf(sound, key)) << key;
    EXPECT_EQ(kept.substr(kept.find("<PaneDefs>"), 40), sound.substr(sound.find("<PaneDefs>"), 40));
}

// The chart's snapshot strip read with values no command gives (a negative hilite time, a cell
// and a window wider than any window can be, a stacked width below the least) takes what the
// program gives instead: no highlight time, the cell measured, the window as large as its cells;
// sound values pass through byte for byte.
TEST_F(ChartDamagedSectionsTest, DamagedSnapshotValuesAreReadAsTheProgramGivesThem)
{
    const std::string sound = SavedChartWorkspace(Path("Saved.wkf"));
    const size_t block = sound.find("\n<Snapshot>\n");
    ASSERT_NE(block, std::string::npos);
    const std::string head = sound.substr(0, block), strip = sound.substr(block);
    const std::string firstCx = LineOf(strip, "cx");
    ASSERT_FALSE(firstCx.empty());
    std::string damaged = strip;
    Replace(damaged, LineOf(strip, "HiliteTime"), "HiliteTime=-5");
    Replace(damaged, LineOf(strip, "VerticalWidth"), "VerticalWidth=3");
    Replace(damaged, LineOf(strip, "SSWindowLoc"), "SSWindowLoc=4,6,24,99999999");
    Replace(damaged, firstCx, "cx=99999999");
    const QString path = Path("Damaged.wkf");
    ASSERT_TRUE(tq::test::writeFileBytes(path, QByteArray::fromStdString(head + damaged)));
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
    Settle();
    auto* widget = frame->findChild<CSnapshotWidget*>();
    ASSERT_NE(widget, nullptr);
    CSnapshotWnd* wnd = widget->Model();
    ASSERT_NE(wnd, nullptr);
    ASSERT_EQ(wnd->m_cells.size(), 5u);
    EXPECT_EQ(wnd->HiliteTime, 0u);
    EXPECT_EQ(wnd->VerticalWidth, 0);
    EXPECT_EQ(LineOf(strip, "cx"), "cx=" + std::to_string(wnd->m_cells[0]->cx)) << "measured as the new chart's";
    EXPECT_EQ(widget->size(), wnd->WindowSize());
    EXPECT_LT(wnd->m_cells.back()->m_rect.right(), widget->width()) << "every cell shows";
    SaveAndClose(Path("Again.wkf"));
    const std::string again = tq::test::fileBytes(Path("Again.wkf")).toStdString();
    const std::string againStrip = again.substr(again.find("\n<Snapshot>\n"));
    EXPECT_EQ(LineOf(againStrip, "HiliteTime"), "HiliteTime=0");
    EXPECT_EQ(LineOf(againStrip, "cx"), firstCx);
    EXPECT_EQ(LineOf(againStrip, "VerticalWidth"), "VerticalWidth=0");
    const std::string loc = LineOf(againStrip, "SSWindowLoc");
    EXPECT_EQ(loc.find("99999999"), std::string::npos) << loc;

    // Sound values, the hilite time typed past the dialog's arrows among them, are kept.
    std::string kept = strip;
    Replace(kept, LineOf(strip, "HiliteTime"), "HiliteTime=7000");
    Replace(kept, LineOf(strip, "VerticalWidth"), "VerticalWidth=140");
    Replace(kept, firstCx, "cx=333");
    ASSERT_TRUE(tq::test::writeFileBytes(path, QByteArray::fromStdString(head + kept)));
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
    Settle();
    SaveAndClose(Path("Sound.wkf"));
    const std::string soundAgain = tq::test::fileBytes(Path("Sound.wkf")).toStdString();
    const std::string soundStrip = soundAgain.substr(soundAgain.find("\n<Snapshot>\n"));
    for (const char* key : {"HiliteTime", "VerticalWidth", "cx"})
        EXPECT_EQ(LineOf(soundStrip, key), LineOf(kept, key)) << key;
}

// A block of the chart that lost its closing line (a snapshot cell record, the tab lists, the pane
// list) or a snapshot cell mark without its record ends where the chart's own lines begin: the
// chart keeps its font, its tabs, its studies and their panes, and the strip its cells; written
// again, the workspace holds them all.
TEST_F(ChartDamagedSectionsTest, ABlockCutShortLeavesTheRestOfTheChartToTheChart)
{
    ASSERT_NE(NewWindow(CAppCommands::ID_NEW_CHART), nullptr);
    RunChartMenuCommand(QStringLiteral("&RSI"));
    Settle();
    SaveAndClose(Path("Saved.wkf"));
    std::string sound = tq::test::fileBytes(Path("Saved.wkf")).toStdString();
    Replace(sound, "<SymTabList>\n</SymTabList>\n", "<SymTabList>\nIBM\nMSFT\n</SymTabList>\n");
    Replace(sound, "<IntvTabList>\n</IntvTabList>\n", "<IntvTabList>\n5\nD\n</IntvTabList>\n");
    ASSERT_TRUE(tq::test::writeFileBytes(Path("Saved.wkf"), QByteArray::fromStdString(sound)));
    const size_t end = sound.find("</Snapshot>\n");
    ASSERT_NE(end, std::string::npos);
    const size_t lastClose = sound.rfind("</SSCell>\n", end);
    const size_t lastMark = sound.rfind("<SnapshotCell>\n", end);
    ASSERT_NE(lastClose, std::string::npos);
    ASSERT_NE(lastMark, std::string::npos);
    ASSERT_NE(sound.find("ChartFont=", end), std::string::npos) << "the chart's lines follow the strip";

    struct Chart {
        int studies = 0;
        size_t panes = 0, cells = 0;
        std::string font, studyLines, tabs;
    };
    const auto openAndLook = [&](const QString& path) {
        Chart seen;
        EXPECT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
        Settle();
        CChartDoc* doc = OnlyChart();
        EXPECT_NE(doc, nullptr);
        if (!doc)
            return seen;
        seen.studies = doc->StudyCount();
        seen.panes = doc->Panes().size();
        seen.cells = doc->Snapshot()->m_cells.size();
        SaveAndClose(Path("Again.wkf"));
        const std::string again = tq::test::fileBytes(Path("Again.wkf")).toStdString();
        seen.font = LineOf(again, "ChartFont");
        const size_t tabs = again.find("<SymTabList>\n");
        if (tabs != std::string::npos)
            seen.tabs = again.substr(tabs, again.find("<LineList>\n", tabs) - tabs);
        for (size_t at = again.find("StudyType="); at != std::string::npos; at = again.find("StudyType=", at + 1))
            seen.studyLines += again.substr(at, again.find('\n', at) - at) + ";";
        return seen;
    };
    const Chart whole = openAndLook(Path("Saved.wkf"));
    ASSERT_GE(whole.studies, 2);
    ASSERT_GE(whole.panes, 2u);
    ASSERT_EQ(whole.cells, 5u);
    ASSERT_EQ(whole.tabs, "<SymTabList>\nIBM\nMSFT\n</SymTabList>\n<IntvTabList>\n5\nD\n</IntvTabList>\n");
    const auto without = [&](const std::string& line, size_t from = 0) {
        const size_t at = sound.find(line, from);
        EXPECT_NE(at, std::string::npos) << line;
        return at == std::string::npos ? sound : sound.substr(0, at) + sound.substr(at + line.size());
    };

    struct Damage {
        const char* name;
        std::string text;
    };
    const Damage damages[] = {
        {"the last cell record lost its close",
         sound.substr(0, lastClose) + sound.substr(lastClose + std::string("</SSCell>\n").size())},
        {"the last cell mark has no record", sound.substr(0, lastMark) + "<SnapshotCell>\n" + sound.substr(end)},
        {"the symbol tabs lost their close", without("</SymTabList>\n")},
        {"the interval tabs lost their close", without("</IntvTabList>\n")},
        {"the pane list lost its end", without("<end>\n", sound.find("<PaneDefs>\n"))},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(tq::test::writeFileBytes(Path("Damaged.wkf"), QByteArray::fromStdString(d.text)));
        const Chart read = openAndLook(Path("Damaged.wkf"));
        EXPECT_EQ(read.studies, whole.studies);
        EXPECT_EQ(read.panes, whole.panes);
        EXPECT_EQ(read.cells, whole.cells);
        EXPECT_EQ(read.font, whole.font);
        EXPECT_EQ(read.studyLines, whole.studyLines);
        EXPECT_EQ(read.tabs, whole.tabs);
    }
}

// A symbol dropped with Ctrl lies over the price as the secondary; an interval typed in the
// symbol bar keeps it, and the workspace written and read back still shows it.
TEST_F(ChartDamagedSectionsTest, ASecondaryDroppedWithCtrlStaysThroughAnIntervalChangeAndIsWritten)
{
    auto* doc = qobject_cast<CChartDoc*>(NewWindow(CAppCommands::ID_NEW_CHART));
    ASSERT_NE(doc, nullptr);
    auto* view = frame->findChild<CChartView*>();
    ASSERT_NE(view, nullptr);
    QMimeData data;
    data.setText(QStringLiteral("AAPL,Apple Inc"));
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view, &drop);
    Settle();
    auto overlayShowsApple = [](CChartDoc* d) {
        const CChartStudy* overlay = d->FindOverlayStudy(1);
        return overlay && d->GetSecondarySymbol() == "AAPL" && overlay->GetSymbol().find("AAPL") != std::string::npos;
    };
    ASSERT_TRUE(overlayShowsApple(doc));

    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    QComboBox* interval = bar->IntervalCombo();
    ASSERT_TRUE(interval && interval->lineEdit());
    interval->lineEdit()->setFocus(Qt::OtherFocusReason);
    interval->lineEdit()->selectAll();
    QTest::keyClicks(interval->lineEdit(), QStringLiteral("W"));
    QTest::keyClick(interval->lineEdit(), Qt::Key_Return);
    Settle();
    ASSERT_NE(doc->GetInterval(), "D") << "the chart took the typed interval";
    EXPECT_TRUE(overlayShowsApple(doc));

    SaveAndClose(Path("Dropped.wkf"));
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, Path("Dropped.wkf")));
    Settle();
    doc = OnlyChart();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(overlayShowsApple(doc));
    EXPECT_EQ(doc->Settings().ShowSecondary, 1);

    // Another symbol for the chart: the overlay rules decide its secondary again.
    doc->OnLinkChange(QStringLiteral("MSFT"), QString(), 0, 0, 0, 1);
    Settle();
    EXPECT_NE(doc->GetSecondarySymbol(), "AAPL");
}

} // namespace
