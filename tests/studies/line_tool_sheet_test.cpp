// The line-tool property sheet offscreen: its pages by tool, and edits that reach the tool only
// through OK or Apply.
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "util/message_boxes.h"
#include "util/profile.h"
#include "studies/line_tool_channels.h"
#include "studies/line_tool_note.h"
#include "studies/line_tool_sheet.h"
#include "tests/support/line_picker_shown.h"
#include "tests/support/picture_buttons.h"
#include "tests/util/up_down_driver.h"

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
    // Its caption, and Apply shown but disabled in either use: OK writes the pages back.
    for (CLtTool* tool : std::initializer_list<CLtTool*>{nullptr, new CLtLine(LtLine, "X", At(1, 1), At(2, 2))}) {
        std::unique_ptr<CLtTool> owned(tool);
        CLtPropertySheet sheet(nullptr, tool);
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Line Tool Properties"));
        auto* buttons = sheet.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Apply), nullptr);
        EXPECT_FALSE(buttons->button(QDialogButtonBox::Apply)->isEnabled());
        EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
    }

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

// The profile buttons show their pictures with their texts as tool tips, and a real click still
// runs each: Save stores the levels under the typed name, Load brings them back, Delete forgets.
TEST(LineToolSheet, ProfileButtonsArePicturesThatRunTheirCommands)
{
    CLtRetracement tool("X", At(1, 10), At(5, 20));
    CLtPropertySheet sheet(nullptr, &tool);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    tq::test::ExpectPictureButtons(&sheet, tq::test::kLibraryPictureButtons);
    EXPECT_TRUE(Find<QPushButton>(&sheet, "1258")->autoDefault());   // Enter still presses it when focused
    const auto stored = [] {
        const RetracementProfileStore store;
        const std::vector<std::string>& names = store.Names();
        return std::find(names.begin(), names.end(), "Mine") != names.end();
    };
    auto* names = Find<QComboBox>(&sheet, "1049");
    auto* copy = static_cast<CLtRetracement*>(sheet.WorkingCopy());
    const size_t levels = copy->levels.size();
    names->setEditText(QStringLiteral("Mine"));
    QTest::mouseClick(Find<QPushButton>(&sheet, "1258"), Qt::LeftButton);
    EXPECT_TRUE(stored());
    EXPECT_GE(names->findText(QStringLiteral("Mine")), 0);

    sheet.findChild<QTreeWidget*>()->topLevelItem(0)->setSelected(true);
    Find<QPushButton>(&sheet, "remove")->click();
    ASSERT_EQ(copy->levels.size(), levels - 1);
    QTest::mouseClick(Find<QPushButton>(&sheet, "1259"), Qt::LeftButton);
    EXPECT_EQ(copy->levels.size(), levels);

    QTest::mouseClick(Find<QPushButton>(&sheet, "1026"), Qt::LeftButton);
    EXPECT_FALSE(stored());
    EXPECT_LT(names->findText(QStringLiteral("Mine")), 0);
}

// The names list follows the stored names: a name typed again in other letter case is the
// stored profile, for Save and for Delete.
TEST(LineToolSheet, ANameInOtherLetterCaseIsTheStoredProfile)
{
    CLtRetracement tool("X", At(1, 10), At(5, 20));
    CLtPropertySheet sheet(nullptr, &tool);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto* names = Find<QComboBox>(&sheet, "1049");
    const auto listed = [names] {
        int n = 0;
        for (int i = 0; i < names->count(); ++i)
            n += names->itemText(i).compare(QStringLiteral("Casey"), Qt::CaseInsensitive) == 0;
        return n;
    };
    names->setEditText(QStringLiteral("Casey"));
    QTest::mouseClick(Find<QPushButton>(&sheet, "1258"), Qt::LeftButton);
    names->setEditText(QStringLiteral("cASEY"));
    QTest::mouseClick(Find<QPushButton>(&sheet, "1258"), Qt::LeftButton);
    EXPECT_EQ(listed(), 1);
    EXPECT_GE(names->findText(QStringLiteral("Casey"), Qt::MatchExactly | Qt::MatchCaseSensitive), 0);

    names->setEditText(QStringLiteral("CASEY"));
    QTest::mouseClick(Find<QPushButton>(&sheet, "1026"), Qt::LeftButton);
    EXPECT_EQ(listed(), 0);
    EXPECT_TRUE(RetracementProfileStore().Names().empty());
}

TEST(LineToolSheet, ChannelMultipliersAreClamped)
{
    CLtRegression tool(false);
    tool.SetSelected(true);
    CLtPropertySheet sheet(nullptr, &tool);
    Find<QLineEdit>(&sheet, "1238")->setText("7");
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
    EXPECT_EQ(Find<QLineEdit>(&sheet, "1238")->text(), "2.1235");
    sheet.Apply();
    EXPECT_EQ(tool.stdDevUpper, 2.12345);
    EXPECT_EQ(tool.stdDevLower, -1.61803);
    Find<QLineEdit>(&sheet, "1238")->setText("2.5");
    sheet.Apply();
    EXPECT_EQ(tool.stdDevUpper, 2.5);
}

// Each channel's "Std Devs:" box has its up-down arrows, stepping by whole numbers within -5 to 5;
// what is typed stays as typed for OK to read and clamp.
TEST(LineToolSheet, ChannelMultipliersHaveUpDownArrows)
{
    struct Case {
        const char* edit;
        const char* spin;
        const char* typed;
        Qt::Key key;   // Qt::Key_unknown: a click on the up arrow
        int presses;
        const char* after;
    };
    const Case cases[] = {
        {"1238", "1445", "4", Qt::Key_unknown, 1, "5"},   // up to the top
        {"1238", "1445", "5", Qt::Key_unknown, 1, "5"},   // no further
        {"1240", "1446", "-4", Qt::Key_Down, 3, "-5"},   // down to the bottom, not past it
        {"1240", "1446", "1.5", Qt::Key_Up, 1, "2"},   // a decimal steps from its whole part
    };
    for (const Case& c : cases) {
        CLtRegression tool(false);
        CLtPropertySheet sheet(nullptr, &tool);
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        auto* spin = Find<QAbstractSpinBox>(&sheet, c.spin);
        ASSERT_NE(spin, nullptr) << c.spin;
        auto* edit = Find<QLineEdit>(&sheet, c.edit);
        ASSERT_NE(edit, nullptr) << c.edit;
        EXPECT_TRUE(spin->isAncestorOf(edit)) << c.edit;
        TypeOver(edit, QString::fromLatin1(c.typed));
        PressKey(Qt::Key_Tab);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.typed)) << c.typed;   // a decimal stays as typed
        edit->setFocus();
        for (int i = 0; i < c.presses; ++i) {
            if (c.key == Qt::Key_unknown)
                ClickUpArrow(spin);
            else
                PressKey(c.key);
        }
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.after)) << c.typed;
    }
    // A typed 2.5 reaches the tool as typed; a typed -7 is clamped on OK.
    CLtRegression tool(false);
    CLtPropertySheet sheet(nullptr, &tool);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    TypeOver(Find<QLineEdit>(&sheet, "1238"), QStringLiteral("2.5"));
    TypeOver(Find<QLineEdit>(&sheet, "1240"), QStringLiteral("-7"));
    QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(tool.stdDevUpper, 2.5);
    EXPECT_EQ(tool.stdDevLower, -5.0);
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

// The level list as its rows read: each column as wide as its measure text until the user sizes
// it; the Color cell filled with the level's colour, Thickness and Style drawn as lines of the
// level's colour, width and pen style rather than written as numbers.
TEST(LineToolSheet, TheLevelListDrawsItsLevels)
{
    WriteProfileInt(QStringLiteral("LineSettings"), QStringLiteral("LcColCount"), 0);   // no stored layout
    CLtRetracement tool("X", At(1, 10), At(5, 20));
    tool.levels = {RetracementItem{}};
    RetracementItem& level = tool.levels.front();
    level.show = 1;
    level.color = 0x0000FF;   // red
    level.thickness = 5;
    level.style = 0;
    level.percent = 50.0;
    CLtPropertySheet sheet(nullptr, &tool);
    auto* list = sheet.findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    const QFontMetrics metrics(list->font());
    const char* const measures[] = {"ShowX", "PercentXX", "ColorX", "ThicknessX", "StyleX"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->header()->sectionSize(i), metrics.horizontalAdvance(QString::fromLatin1(measures[i])))
            << measures[i];

    list->resize(400, 200);
    list->clearSelection();
    QTreeWidgetItem* row = list->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(3), QString());
    EXPECT_EQ(row->text(4), QString());
    const QImage shot = list->viewport()->grab().toImage();
    const QColor red(255, 0, 0);
    for (int column : {2, 3, 4}) {
        const QRect cell = list->visualItemRect(row).intersected(
            QRect(list->header()->sectionViewportPosition(column), 0, list->header()->sectionSize(column), 10000));
        ASSERT_FALSE(cell.isEmpty()) << column;
        const QPoint middle(cell.left() + cell.width() / 2, cell.top() + cell.height() / 2);
        EXPECT_EQ(shot.pixelColor(middle * shot.devicePixelRatio()), red) << "column " << column;
    }
}

// A level's percent is shown with thousands separators ("1,618"); Update and Add read the edit
// whole, so a wide extension level keeps its value instead of ending at the separator.
TEST(LineToolSheet, APercentWithThousandsSeparatorsReadsWhole)
{
    const struct {
        double stored;       // a level the tool has, selected and updated unchanged; 0 for none
        const char* typed;   // a percent typed and added; null for none
        double expected;
    } cases[] = {
        {1618.0, nullptr, 1618.0},
        {2000.5, nullptr, 2000.5},
        {0.0, "1,618", 1618.0},
        {0.0, "12,345.5", 12345.5},
    };
    for (const auto& c : cases) {
        CLtRetracement tool("X", At(1, 10), At(5, 20));
        tool.levels = {RetracementItem{}};
        tool.levels.front().percent = 50.0;
        if (c.stored != 0.0) {
            tool.levels.push_back(RetracementItem{});
            tool.levels.back().percent = c.stored;
        }
        MessageBoxRecorder boxes;
        CLtPropertySheet sheet(nullptr, &tool);
        auto* list = sheet.findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        if (c.stored != 0.0) {
            list->topLevelItem(1)->setSelected(true);   // sorted: 50 first
            const QList<QPushButton*> buttons = sheet.findChildren<QPushButton*>();
            const auto update = std::find_if(buttons.begin(), buttons.end(),
                                             [](QPushButton* b) { return b->text() == "&Update"; });
            ASSERT_NE(update, buttons.end());
            (*update)->click();
        } else {
            Find<QLineEdit>(&sheet, "levelPercent")->setText(QString::fromLatin1(c.typed));
            Find<QPushButton>(&sheet, "add")->click();
        }
        sheet.Apply();
        EXPECT_TRUE(boxes.boxes.empty());
        ASSERT_EQ(tool.levels.size(), 2u) << c.expected;
        EXPECT_EQ(tool.levels.back().percent, c.expected);
    }
}

// The one-page sheet of a regression channel is small; its width and style pickers still show the
// chosen line, so width 1 and 8 or solid and dashed can be told apart.
TEST(LineToolSheet, TheChannelsLinePickersShowTheirLines)
{
    CLtRegression tool(false);
    tool.thicknessRegression = tool.thicknessUpper = tool.thicknessLower = 1;
    tool.styleRegression = tool.styleUpper = tool.styleLower = 0;
    CLtPropertySheet sheet(nullptr, &tool);
    sheet.show();
    QApplication::processEvents();
    int pickers = 0;
    for (COwnerDrawCombo* combo : sheet.findChildren<COwnerDrawCombo*>()) {
        if (combo->kind() != COwnerDrawCombo::Kind::LineWidth && combo->kind() != COwnerDrawCombo::Kind::LineStyle)
            continue;
        ++pickers;
        EXPECT_GE(tq::test::ShownLineLength(combo), 30) << "picker " << pickers;
    }
    EXPECT_EQ(pickers, 6);
}
