// The line-tool property sheet offscreen: its pages by tool, and edits that reach the tool only
// through OK or Apply.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "util/message_boxes.h"
#include "studies/line_tool_channels.h"
#include "studies/line_tool_note.h"
#include "studies/line_tool_sheet.h"

namespace {

CChartPoint At(long bar, double price)
{
    CChartPoint p;
    p.time = FeedTime(1000 + 10 * bar);
    p.price = price;
    p.tag = 0;
    return p;
}

template <class T>
T* Find(QWidget* sheet, const char* name)
{
    return sheet->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

TEST(LineToolSheet, PagesFollowTheTool)
{
    CLtLine ray(LtRay, "X", At(1, 1), At(2, 2));
    EXPECT_EQ(CLtPropertySheet(nullptr, &ray).PageTitles(), QStringList{"Other"});
    CLtRegression regression(false);
    EXPECT_EQ(CLtPropertySheet(nullptr, &regression).PageTitles(), QStringList{"Regression Line"});
    EXPECT_EQ(CLtPropertySheet(nullptr, nullptr).PageTitles(),
              (QStringList{"Retracements", "Regression Line", "Speed Resistance Lines", "Other"}));
}

TEST(LineToolSheet, LevelsChangeOnlyThroughApply)
{
    CLtRetracement tool("X", At(1, 10), At(5, 20));
    const size_t levels = tool.levels.size();
    MessageBoxRecorder boxes;
    {
        CLtPropertySheet sheet(nullptr, &tool);
        Find<QLineEdit>(&sheet, "levelPercent")->setText("38.2");
        Find<QPushButton>(&sheet, "add")->click();   // the default levels hold 38.2 already
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "That retracement/percentage level already exists");
        Find<QLineEdit>(&sheet, "levelPercent")->setText("78.6");
        Find<QPushButton>(&sheet, "add")->click();
        auto* copy = static_cast<CLtRetracement*>(sheet.WorkingCopy());
        EXPECT_EQ(copy->levels.size(), levels + 1);
        // Remove the first row, then Cancel: the tool keeps every level.
        auto* list = sheet.findChild<QTreeWidget*>();
        list->topLevelItem(0)->setSelected(true);
        Find<QPushButton>(&sheet, "remove")->click();
        EXPECT_EQ(copy->levels.size(), levels);
        sheet.reject();
    }
    EXPECT_EQ(tool.levels.size(), levels);
    {
        CLtPropertySheet sheet(nullptr, &tool);
        Find<QLineEdit>(&sheet, "levelPercent")->setText("78.6");
        Find<QPushButton>(&sheet, "add")->click();
        sheet.Apply();
    }
    EXPECT_EQ(tool.levels.size(), levels + 1);
    EXPECT_EQ(tool.levels.back().percent, 78.6);
    EXPECT_EQ(tool.levels.back().show, 0);   // "Show Line" starts off
}

TEST(LineToolSheet, ChannelMultipliersAreClamped)
{
    CLtRegression tool(false);
    tool.SetSelected(true);
    CLtPropertySheet sheet(nullptr, &tool);
    Find<QLineEdit>(&sheet, "upperDev")->setText("7");
    sheet.Apply();
    EXPECT_EQ(tool.stdDevUpper, 5.0);
    EXPECT_TRUE(tool.IsSelected());
}

// The boxes show four decimals; an offset left as shown keeps the decimals it had.
TEST(LineToolSheet, AnOffsetLeftAsShownKeepsItsDecimals)
{
    CLtRegression tool(false);
    tool.stdDevUpper = 2.12345;
    tool.stdDevLower = -1.61803;
    CLtPropertySheet sheet(nullptr, &tool);
    EXPECT_EQ(Find<QLineEdit>(&sheet, "upperDev")->text(), "2.1235");
    sheet.Apply();
    EXPECT_EQ(tool.stdDevUpper, 2.12345);
    EXPECT_EQ(tool.stdDevLower, -1.61803);
    Find<QLineEdit>(&sheet, "upperDev")->setText("2.5");
    sheet.Apply();
    EXPECT_EQ(tool.stdDevUpper, 2.5);
}

TEST(LineToolSheet, ApplyKeepsTheFieldsAPointCarries)
{
    auto carried = [](CChartPoint p) {
        p.extra1 = 7, p.extra2 = 8, p.extra3 = 9, p.extrasRead = 1;
        return p;
    };
    CLtLine line(LtLine, "X", At(1, 1), At(2, 2));
    CLtSpeedResistance fan("X", At(1, 1), At(2, 2));
    CLtNote note("X", At(3, 3));
    for (CLtTool* tool : std::initializer_list<CLtTool*>{&line, &fan, &note}) {
        SCOPED_TRACE(tool->Kind());
        // The view fills the carried fields; a file read sets the extras flag.
        CChartPoint& anchor = const_cast<CChartPoint&>(tool->Anchor());
        anchor = carried(anchor);
        CChartPoint& second = const_cast<CChartPoint&>(tool->SecondPoint());
        second = carried(second);
        CLtPropertySheet sheet(nullptr, tool);
        sheet.Apply();
        for (const CChartPoint* p : {&tool->Anchor(), &tool->SecondPoint()}) {
            EXPECT_EQ(p->extra1, 7);
            EXPECT_EQ(p->extra2, 8);
            EXPECT_EQ(p->extra3, 9);
            EXPECT_EQ(p->extrasRead, 1);
        }
    }
}

TEST(LineToolSheet, TheLevelListKeepsItsColumnLayout)
{
    CLtRetracement tool("X", At(1, 10), At(5, 20));
    {
        CLtPropertySheet sheet(nullptr, &tool);
        auto* header = sheet.findChild<QTreeWidget*>()->header();
        header->resizeSection(1, 123);
        header->moveSection(4, 0);
    }
    CLtPropertySheet again(nullptr, &tool);
    auto* header = again.findChild<QTreeWidget*>()->header();
    EXPECT_EQ(header->sectionSize(1), 123);
    EXPECT_EQ(header->logicalIndex(0), 4);
}
