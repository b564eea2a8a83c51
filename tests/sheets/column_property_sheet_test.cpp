#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "util/message_boxes.h"
#include "util/profile.h"
#include <QHeaderView>
#include <QStyle>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>
#include "dialog_controls.h"
#include "formula/color_rules_mgr.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_model.h"
#include "formula_ui/formula_panel.h"
#include "util/profile_widgets.h"
#include "util/draw_helpers.h"

namespace {

class SheetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        grid.InsertUserColumn(-1, "Symbol");
        formula = grid.InsertFormulaColumn(-1, "Spread", "Ask - Bid");
        grid.InsertRow("IBM", -1, false);
    }
    CGridModel grid;
    int formula = -1;
};

} // namespace

TEST_F(SheetFixture, PagesFollowTheColumnKindAndAbilities)
{
    EXPECT_EQ(CSgPropertySheet(nullptr, grid, formula, {}).PageTitles(),
              QStringList({"Formula", "Format", "Colors", "Alerts"}));
    EXPECT_EQ(CSgPropertySheet(nullptr, grid, 0, {false, false, false}).PageTitles(),
              QStringList({"Title", "Alerts"}));
    CSgPropertySheet outside(nullptr, grid, 9, {});
    outside.accept();   // writes nothing, does not crash
    EXPECT_EQ(outside.PageTitles(), QStringList({"Format", "Colors"}));
}

// Every control of the pages shows its caption: a button its own text, a colour button the
// label that names it as its buddy.
TEST_F(SheetFixture, PageControlsShowTheirCaptions)
{
    CSgPropertySheet sheet(nullptr, grid, formula, {});
    const auto caption = [&sheet](int id) {
        QWidget* control = sheet.findChild<QWidget*>(QString::number(id));
        if (!control)
            return QStringLiteral("<no control>");
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && !button->text().isEmpty())
            return button->text();
        for (QLabel* label : sheet.findChildren<QLabel*>())
            if (label->buddy() == control)
                return label->text();
        return QString();
    };
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {1070, "Left"},       {1071, "Center"},   {1072, "Right"},
        {1073, "Default"},    {1074, "Fraction"}, {1075, "Decimal"},
        {1088, "Use Default Quote Sheet Colors"}, {1089, "Custom Colors"},
        {1091, "Default FG"}, {1092, "Default BG"}, {1095, "FG"}, {1097, "BG"},
        {1282, "Blink"},      {1094, "&Add"},     {1096, "&Remove"},
        {1258, "&Save"},      {1259, "&Load"},    {1026, "&Delete"},
        {1267, "Override Default"}, {1474, "Auto Reset"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caption(c.id), QString::fromLatin1(c.text)) << c.id;
}

// Real clicks on the rule sets' Save, Load and Delete save a set, load it back and forget it.
TEST_F(SheetFixture, RuleSetButtonsSaveLoadAndForget)
{
    MessageBoxRecorder boxes;
    CSgPropertySheet sheet(nullptr, grid, formula, {});
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QStringLiteral("Colors"))
            tabs->setCurrentIndex(i);
    QWidget* colours = tabs->currentWidget();
    ASSERT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Colors"));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const auto button = [colours](int id) { return colours->findChild<QPushButton*>(QString::number(id)); };

    Control<QRadioButton>(sheet, 1089)->setChecked(true);
    for (QComboBox* c : colours->findChildren<QComboBox*>())
        if (c->count() == 6 && c->itemText(0) == "Equal (=)")
            c->setCurrentText("Equal (=)");
    Control<QLineEdit>(*colours, 1049)->setText("2");
    button(1094)->click();
    auto* rules = Control<QTreeWidget>(*colours, 1093);
    ASSERT_EQ(rules->topLevelItemCount(), 1);
    Control<QComboBox>(*colours, 1005)->setEditText("Mine");
    QTest::mouseClick(button(1258), Qt::LeftButton);
    EXPECT_NE(CColorRulesMgr::Instance().FindRuleSet("Mine"), nullptr);

    rules->setCurrentItem(rules->topLevelItem(0));
    button(1096)->click();
    ASSERT_EQ(rules->topLevelItemCount(), 0);
    QTest::mouseClick(button(1259), Qt::LeftButton);
    EXPECT_EQ(rules->topLevelItemCount(), 1);

    QTest::mouseClick(button(1026), Qt::LeftButton);
    EXPECT_EQ(CColorRulesMgr::Instance().FindRuleSet("Mine"), nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
}

// "&Remove" takes the rule of the row the user selected, and nothing while no row is selected:
// a row the list only has the focus frame on (Tab into the list) is not chosen.
TEST_F(SheetFixture, RemoveTakesOnlyTheSelectedRulesRow)
{
    const struct {
        const char* how;
        bool tabIntoList;
        int clickedRow;         // -1: none
        std::vector<int> left;  // rows (as listed before) that stay
    } cases[] = {
        {"nothing selected", false, -1, {0, 1}},
        {"focus frame from Tab", true, -1, {0, 1}},
        {"second row clicked", false, 1, {0}},
        {"first row clicked after Tab", true, 0, {1}},
    };
    for (const auto& c : cases) {
        MessageBoxRecorder boxes;
        CSgPropertySheet sheet(nullptr, grid, formula, {});
        auto* tabs = sheet.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("Colors"))
                tabs->setCurrentIndex(i);
        QWidget* colours = tabs->currentWidget();
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet)) << c.how;
        Control<QRadioButton>(sheet, 1089)->click();
        QComboBox* op = nullptr;
        for (QComboBox* combo : colours->findChildren<QComboBox*>())
            if (combo->count() == 6 && combo->itemText(0) == "Equal (=)")
                op = combo;
        ASSERT_NE(op, nullptr);
        auto* value = Control<QLineEdit>(*colours, 1049);
        for (const char* v : {"2", "5"}) {
            op->setCurrentText("Greater Than (>)");
            value->setText(QString::fromLatin1(v));
            QTest::mouseClick(Control<QPushButton>(*colours, 1094), Qt::LeftButton);
        }
        auto* rules = Control<QTreeWidget>(*colours, 1093);
        ASSERT_EQ(rules->topLevelItemCount(), 2) << c.how;
        const QString before[] = {rules->topLevelItem(0)->text(0), rules->topLevelItem(1)->text(0)};
        if (c.tabIntoList) {
            rules->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), rules) << c.how;
            ASSERT_NE(rules->currentItem(), nullptr) << c.how;
        }
        if (c.clickedRow >= 0) {
            const QRect row = rules->visualItemRect(rules->topLevelItem(c.clickedRow));
            QTest::mouseClick(rules->viewport(), Qt::LeftButton, {}, row.center());
            ASSERT_TRUE(rules->topLevelItem(c.clickedRow)->isSelected()) << c.how;
        }
        QTest::mouseClick(Control<QPushButton>(*colours, 1096), Qt::LeftButton);
        ASSERT_EQ(rules->topLevelItemCount(), int(c.left.size())) << c.how;
        for (size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(rules->topLevelItem(int(i))->text(0), before[c.left[i]]) << c.how;
        EXPECT_TRUE(boxes.boxes.empty()) << c.how;
    }
}

// "&Load" copies the whole named set into the page: its colour choice too. Saved with "Custom
// Colors", it ticks "Custom Colors" again when loaded over "Use Default Quote Sheet Colors", and
// the other way round; OK then gives the column the set's choice.
TEST_F(SheetFixture, LoadBringsTheSetsColourChoice)
{
    MessageBoxRecorder boxes;
    const struct {
        const char* name;
        int savedWith;    // the radio ticked when the set was saved
        int tickedAfter;  // the radio ticked before Load
        int useDefault;   // the column's flag after OK
    } cases[] = {
        {"RS1", 1089, 1088, 0},
        {"RS2", 1088, 1089, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSgPropertySheet sheet(nullptr, grid, formula, {});
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const auto click = [&sheet](int id) {
            auto* button = Control<QAbstractButton>(sheet, id);
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
        };
        click(c.savedWith);
        ASSERT_TRUE(Control<QRadioButton>(sheet, c.savedWith)->isChecked());
        Control<QComboBox>(sheet, 1005)->setEditText(QString::fromLatin1(c.name));
        click(1258);
        const CColorRuleSet* saved = CColorRulesMgr::Instance().FindRuleSet(c.name);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->m_useDefault, c.savedWith == 1088 ? 1 : 0);
        click(c.tickedAfter);
        ASSERT_TRUE(Control<QRadioButton>(sheet, c.tickedAfter)->isChecked());
        click(1259);
        EXPECT_TRUE(Control<QRadioButton>(sheet, c.savedWith)->isChecked());
        EXPECT_FALSE(Control<QRadioButton>(sheet, c.tickedAfter)->isChecked());
        sheet.accept();
        ASSERT_NE(grid.GetColumnRecord(formula)->m_colorRules, nullptr);
        EXPECT_EQ(grid.GetColumnRecord(formula)->m_colorRules->m_useDefault, c.useDefault);
        CColorRulesMgr::Instance().RemoveRuleSet(c.name);
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

// The formula page shows the formula in the column's font: a new column's is the formula panel's
// own (the profile's "FormulaFont"); one chosen with "&Font..." shows at once, is the column's
// after OK and comes back on the next opening, whatever the panel's own font is by then.
TEST_F(SheetFixture, FormulaPageShowsAndGivesTheColumnItsFont)
{
    const auto heightShown = [](CSgPropertySheet& sheet) {
        return LogFontFromFont(Control<QPlainTextEdit>(sheet, 1004)->font()).lfHeight;
    };
    LogFont panel;
    DefaultFormulaFont(panel);
    panel.lfHeight = -13;
    SaveFormulaFont(panel);
    QFont chosen = FontFromLogFont(panel);
    chosen.setPixelSize(23);
    const int chosenHeight = LogFontFromFont(chosen).lfHeight;
    ASSERT_NE(chosenHeight, -13);
    {
        CSgPropertySheet sheet(nullptr, grid, formula, {});
        EXPECT_EQ(heightShown(sheet), -13) << "a new column shows the panel's font";
        QTimer::singleShot(0, [chosen] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setCurrentFont(chosen);
            dialog->accept();
        });
        Control<QPushButton>(sheet, 1047)->click();
        EXPECT_EQ(heightShown(sheet), chosenHeight) << "the chosen font is not shown";
        sheet.accept();
    }
    panel.lfHeight = -9;
    SaveFormulaFont(panel);   // the panel's own font changes later (another formula window)
    CSgPropertySheet again(nullptr, grid, formula, {});
    EXPECT_EQ(heightShown(again), chosenHeight) << "the column did not keep its font";
    again.reject();
    CSgPropertySheet other(nullptr, grid, grid.InsertFormulaColumn(-1, "Mid", "(Ask + Bid) / 2"), {});
    EXPECT_EQ(heightShown(other), -9) << "a new column shows the panel's font";
}

TEST_F(SheetFixture, FormatPageStoresCodesAndCellAlignment)
{
    CSgPropertySheet sheet(nullptr, grid, formula, {});
    EXPECT_TRUE(Control<QRadioButton>(sheet, 1073)->isChecked());   // Default
    EXPECT_FALSE(Control<QComboBox>(sheet, 1079)->isEnabled());
    Control<QRadioButton>(sheet, 1074)->setChecked(true);
    EXPECT_TRUE(Control<QComboBox>(sheet, 1079)->isEnabled());
    Control<QComboBox>(sheet, 1079)->setCurrentText("32");
    Control<QRadioButton>(sheet, 1071)->setChecked(true);
    sheet.accept();
    EXPECT_EQ(grid.GetColumnRecord(formula)->m_numberFormat, 4);
    EXPECT_EQ(grid.GetColumnRecord(formula)->m_align, 2);
    EXPECT_EQ(grid.GetCell(1, formula)->m_format, std::uint32_t(kFmtCenter));
}

TEST_F(SheetFixture, ColourRulesKeepOperatorOrderAndRefuseRepeats)
{
    MessageBoxRecorder boxes;
    CSgPropertySheet sheet(nullptr, grid, formula, {});
    auto* op = sheet.findChildren<QComboBox*>().at(0);
    for (QComboBox* c : sheet.findChildren<QComboBox*>())
        if (c->count() == 6 && c->itemText(0) == "Equal (=)")
            op = c;
    auto* value = Control<QLineEdit>(sheet, 1049);
    auto* add = Control<QPushButton>(sheet, 1094);
    add->click();                                   // no operator
    auto addRule = [&](const char* text, const char* v) {
        op->setCurrentText(text);
        value->setText(v);
        add->click();
    };
    addRule("Less Than (<)", "");                   // no value
    addRule("Less Than (<)", "1");
    addRule("Equal (=)", "2");
    addRule("Greater Than (>)", "3");
    addRule("Greater Than (>)", "3");               // a repeat
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].text, "You must select an operator");
    EXPECT_EQ(boxes.boxes[1].text, "You must provide a value for your custom color rule");
    EXPECT_EQ(boxes.boxes[2].text, "That color rule already exists");
    Control<QRadioButton>(sheet, 1089)->setChecked(true);
    sheet.accept();
    const CColorRuleSet* set = grid.GetColumnRecord(formula)->m_colorRules.get();
    ASSERT_NE(set, nullptr);                        // made on OK for a column without rules
    EXPECT_EQ(set->m_useDefault, 0);
    ASSERT_EQ(set->m_rules.size(), 3u);
    EXPECT_EQ(set->m_rules[0].m_operator, CColorRule::kEqual);
    EXPECT_EQ(set->m_rules[1].m_operator, CColorRule::kGreater);
    EXPECT_EQ(set->m_rules[2].m_operator, CColorRule::kLess);
}

TEST_F(SheetFixture, FormulaPageChecksBeforeWriting)
{
    MessageBoxRecorder boxes;
    CSgPropertySheet sheet(nullptr, grid, formula, {});
    auto* edit = Control<QPlainTextEdit>(sheet, 1004);
    auto* name = Control<QComboBox>(*edit->parentWidget(), 1005);   // pages share control ids
    struct Case { const char* name; const char* text; bool written; };
    const Case cases[] = {{"", "Last", false}, {"Mid", "", false}, {"Mid", "Last +", false},
                          {"Mid", "(Ask + Bid) / 2", true}};
    for (const Case& c : cases) {
        name->setEditText(c.name);
        edit->setPlainText(c.text);
        sheet.accept();
        EXPECT_EQ(grid.GetColumnRecord(formula)->m_expression == c.text, c.written) << c.text;
    }
    EXPECT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(grid.GetItemText(0, formula), "Mid");
}

// Leaving the formula page by its tab asks what OK asks: the page stays until its name and
// formula hold.
TEST_F(SheetFixture, LeavingTheFormulaPageChecksItThenGivesTheColumnItsFormula)
{
    MessageBoxRecorder boxes;
    CSgPropertySheet sheet(nullptr, grid, formula, {});
    sheet.show();
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->tabBar();
    auto* edit = Control<QPlainTextEdit>(sheet, 1004);
    auto* name = Control<QComboBox>(*edit->parentWidget(), 1005);
    struct Case { const char* name; const char* text; const char* message; };
    const Case cases[] = {{"", "Last", "Provide a name (simple description of formula)"},
                          {"Mid", "", "You must provide an expression"},
                          {"Mid", "Last +", nullptr},   // the parser's error list
                          {"Mid", "(Ask + Bid) / 2", ""}};
    for (const Case& c : cases) {
        tabs->setCurrentIndex(0);
        name->setEditText(c.name);
        edit->setPlainText(c.text);
        const size_t before = boxes.boxes.size();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        if (c.message && !*c.message) {
            EXPECT_EQ(tabs->currentIndex(), 1) << c.text;
            EXPECT_EQ(boxes.boxes.size(), before) << c.text;
            // Left without errors, the column has taken the formula; Cancel keeps it.
            EXPECT_TRUE(sheet.FormulaTaken());
            sheet.reject();
            EXPECT_EQ(grid.GetColumnRecord(formula)->m_expression, c.text);
            EXPECT_EQ(grid.GetItemText(0, formula), c.name);
            continue;
        }
        EXPECT_FALSE(sheet.FormulaTaken()) << c.text;
        EXPECT_EQ(tabs->currentIndex(), 0) << c.text;
        ASSERT_EQ(boxes.boxes.size(), before + 1) << c.text;
        if (c.message) {
            EXPECT_EQ(boxes.boxes.back().text, c.message);
        }
    }
}

// The Formula page left as the column has it (another page chosen) gives the column nothing:
// Cancel after it leaves the column, and the sheet, unchanged.
TEST_F(SheetFixture, LeavingTheFormulaPageUnchangedThenCancelChangesNothing)
{
    MessageBoxRecorder boxes;
    grid.SetModified(false);
    CSgPropertySheet sheet(nullptr, grid, formula, {});
    sheet.show();
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(sheet.FormulaTaken());
    sheet.reject();
    EXPECT_FALSE(grid.IsModified());
    EXPECT_EQ(grid.GetColumnRecord(formula)->m_expression, "Ask - Bid");
    EXPECT_EQ(grid.GetItemText(0, formula), "Spread");
}

TEST_F(SheetFixture, TitleAndAlertsWriteBack)
{
    CSgPropertySheet sheet(nullptr, grid, 0, {false, false, false});
    Control<QLineEdit>(sheet, 1049)->setText("  Ticker ");
    Control<QLineEdit>(sheet, 1039)->setText("UP");
    Control<QCheckBox>(sheet, 1474)->setChecked(true);
    sheet.accept();
    EXPECT_EQ(grid.GetItemText(0, 0), "Ticker");
    EXPECT_EQ(grid.GetColumnRecord(0)->m_alertTrueText, "UP");
    EXPECT_EQ(grid.GetColumnRecord(0)->m_autoReset, 1);
}

TEST_F(SheetFixture, OverrideDefaultTurnsTheColumnsOwnAlertsOn)
{
    for (const bool on : {true, false}) {
        CSgPropertySheet sheet(nullptr, grid, formula, {});
        EXPECT_EQ(Control<QCheckBox>(sheet, 1267)->isChecked(), !on);   // opens with the column's flag
        Control<QCheckBox>(sheet, 1267)->setChecked(on);
        sheet.accept();
        EXPECT_EQ(grid.GetColumnRecord(formula)->m_customAlerts, on ? 1 : 0);
        EXPECT_EQ(grid.GetColumnRecord(formula)->m_overrideAlertFormatting, 0);   // alerts stay on
    }
}

// The rules list opens with each rule's text whole in its "Rule" column; a width the user gives
// the column is kept for the next opening.
TEST_F(SheetFixture, RulesListOpensWithEveryRuleWholeAndKeepsTheUsersWidths)
{
    RemoveProfileEntry(QStringLiteral("DlgColColors"), QStringLiteral("LcColCount"));
    auto rules = std::make_unique<CColorRuleSet>();
    for (const auto& [op, value] : {std::pair{CColorRule::kGreater, 30.0}, {CColorRule::kGreaterOrEqual, -1234.5678},
                                    {CColorRule::kNotEqual, 7.0}}) {
        CColorRule r;
        r.m_operator = op;
        r.m_threshold = value;
        rules->m_rules.push_back(r);
    }
    grid.GetColumnRecord(formula)->m_colorRules = std::move(rules);
    const auto ruleTexts = [](QTreeWidget* list) {
        QStringList shown;
        const QFontMetrics fm(list->font());
        // What the list paints of each text in the column as it is now, its margins taken off.
        const int room = list->header()->sectionSize(0) -
                         2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            shown << fm.elidedText(list->topLevelItem(i)->text(0), Qt::ElideRight, room);
        return shown;
    };
    {
        CSgPropertySheet sheet(nullptr, grid, formula, {});
        auto* list = Control<QTreeWidget>(sheet, 1093);
        ASSERT_EQ(list->topLevelItemCount(), 3);
        QStringList whole;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            whole << list->topLevelItem(i)->text(0);
        EXPECT_EQ(ruleTexts(list).join(" | ").toStdString(), whole.join(" | ").toStdString());
        // A rule added later with the longest operator still shows whole.
        const QFontMetrics fm(list->font());
        EXPECT_GE(list->header()->sectionSize(0), fm.horizontalAdvance("Greater Than or Equal (>=) 100.25"));
        list->header()->resizeSection(0, 61);
    }
    CSgPropertySheet again(nullptr, grid, formula, {});
    EXPECT_EQ(Control<QTreeWidget>(again, 1093)->header()->sectionSize(0), 61);
}

// While "Override Default" is off the column's own alert colours do not apply: their BG and FG
// buttons are disabled and look it, their colour sample greyed and faded toward the button face
// and framed in a fainter grey; ticked, each shows its colour whole again in its dark frame.
TEST_F(SheetFixture, AlertColourButtonsLookDisabledWhileOverrideDefaultIsOff)
{
    CGridColumn& col = *grid.GetColumnRecord(formula);
    col.m_customAlerts = 0;
    col.m_alertTrueBG = 0x0000FF;    // red
    col.m_alertTrueFG = 0x00C000;    // green
    col.m_alertFalseBG = 0xFF0000;   // blue
    col.m_alertFalseFG = 0x00FFFF;   // yellow
    CSgPropertySheet sheet(nullptr, grid, formula, {});
    const struct {
        int id;
        std::uint32_t colour;
    } cases[] = {{1037, 0x0000FF}, {1038, 0x00C000}, {1040, 0xFF0000}, {1041, 0x00FFFF}};

    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    struct Look {
        QColor sample, frame, face;
    };
    // The swatch's middle and its frame's left edge; the button face at its top left corner,
    // inside the bevel.
    const auto look = [](QWidget* button) {
        const QImage image = button->grab().toImage();
        const QRect swatch = button->rect().adjusted(5, 5, -16, -5);
        return Look{image.pixelColor(swatch.center()), image.pixelColor(swatch.left(), swatch.center().y()),
                    image.pixelColor(3, 3)};
    };
    std::vector<Look> off;
    for (const auto& c : cases) {
        auto* button = Control<QWidget>(sheet, c.id);
        ASSERT_NE(button, nullptr);
        button->resize(60, 24);
        EXPECT_FALSE(button->isEnabled()) << c.id;
        off.push_back(look(button));
    }
    Control<QCheckBox>(sheet, 1267)->setChecked(true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* button = Control<QWidget>(sheet, cases[i].id);
        ASSERT_TRUE(button->isEnabled()) << cases[i].id;
        const Look on = look(button);
        const Look& dis = off[i];
        EXPECT_EQ(on.sample, ColorFromRef(cases[i].colour)) << cases[i].id;
        // Greyed: no hue left, and nearer the button face than the colour is.
        EXPECT_LE(dis.sample.hslSaturation(), 40) << cases[i].id << " " << dis.sample.name().toStdString();
        EXPECT_LT(distance(dis.sample, dis.face), distance(on.sample, on.face)) << cases[i].id;
        // The frame fainter: nearer the face than the enabled frame.
        EXPECT_LT(distance(dis.frame, dis.face), distance(on.frame, on.face))
            << cases[i].id << " " << dis.frame.name().toStdString() << " " << on.frame.name().toStdString();
    }
}
