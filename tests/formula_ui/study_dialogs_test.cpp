/*
 * Tests the study formula dialog and the colour study dialog. Each test finds controls by id
 * through Ctl, presses buttons with Click, accepts, and then reads Result(). Interval lists
 * persist in the profile sections "AddStudyFormula" and "ColorStudy", and they are cleared first
 * so a list saved by one test cannot change another test's defaults. The colour study tests cover
 * rules of several lines shown as several rows, moving and removing whole rules, refusals gathered
 * in the fixture's boxes, the drawn rule list, and a library of named studies that matches names
 * ignoring case.
 */
#include "tests/formula_ui/dialog_driver.h"

#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/profile.h"
#include "formula_ui/color_study_dlg.h"
#include "formula_ui/formula_panel.h"
#include "formula_ui/study_formula_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSet>
#include <QComboBox>
#include <QAbstractItemView>
#include <QImage>
#include <QTest>
#include <QTreeView>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

// Removing both keys makes the next dialog fall back to its default interval list and selection.
void ClearIntervals(const QString& section)
{
    for (const char* key : {"IntervalCount", "IntervalSel"})
        RemoveProfileEntry(section, QString::fromLatin1(key));
}

// Collects every item text in order, so a whole list can be compared in one check.
QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Thirteen entries. One extra interval makes the stored count 14, as the existing-study test
// checks.
const QStringList kDefaultIntervals = {"Default", "AsIs", "1", "5", "10", "15", "30", "60", "D", "W", "M", "Q", "Y"};

using StudyFormulaTest = FormulaDialogTest;

// A null study gives the defaults that the checks below list. The edits that follow change the
// controls, and Result() reports them after accept.
TEST_F(StudyFormulaTest, NewStudyStartsFromTheDefaultsAndReturnsTheControls)
{
    ClearIntervals(QStringLiteral("AddStudyFormula"));
    CStudyFormulaDlg dialog(nullptr, nullptr);
    dialog.InitDialog();
    auto* interval = Ctl<QComboBox>(&dialog, 1052);
    EXPECT_EQ(Items(interval), kDefaultIntervals);
    EXPECT_EQ(interval->currentText(), QStringLiteral("Default"));
    EXPECT_TRUE(Ctl<QCheckBox>(&dialog, 1207)->isChecked());
    EXPECT_TRUE(Ctl<QRadioButton>(&dialog, 1276)->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>(&dialog, 1301)->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>(&dialog, 1304)->isChecked());
    EXPECT_FALSE(Ctl<QCheckBox>(&dialog, 1305)->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>(&dialog, 1422)->isEnabled());

    Ctl<QComboBox>(&dialog, 1005)->setEditText(QStringLiteral("Spread"));
    Ctl<QPlainTextEdit>(&dialog, 1004)->setPlainText(QStringLiteral("Last > 2"));   // a condition is fine
    interval->setCurrentIndex(interval->findText(QStringLiteral("15")));
    Ctl<QComboBox>(&dialog, 1122)->setCurrentIndex(2);
    Ctl<QRadioButton>(&dialog, 1324)->setChecked(true);
    Ctl<QCheckBox>(&dialog, 1422)->setChecked(true);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Each checked value is what the choices above yield, including the plot type and thickness
    // that come from the radio button and combo index.
    const StudyFormulaValues& r = dialog.Result();
    EXPECT_EQ(r.name, QStringLiteral("Spread"));
    EXPECT_EQ(r.formula, QStringLiteral("Last > 2"));
    EXPECT_EQ(r.userInterval, QStringLiteral("15"));
    EXPECT_EQ(r.lineThickness, 3);
    EXPECT_EQ(r.dotThickness, 1);
    EXPECT_EQ(r.plotType, 5);
    EXPECT_TRUE(r.pricePane);
}

// With an existing study, the pane check box shows its pricePane flag but is disabled. Its
// interval "120" is not among the defaults, so it is added and selected.
TEST_F(StudyFormulaTest, ExistingStudyKeepsItsPaneAndAddsItsInterval)
{
    ClearIntervals(QStringLiteral("AddStudyFormula"));
    StudyFormulaValues study;
    study.name = QStringLiteral("Mine");
    study.formula = QStringLiteral("Last * 2");
    study.userInterval = QStringLiteral("120");
    study.plotType = 3;
    study.lineThickness = 4;
    study.lineColor = 0x123456;
    study.pricePane = true;
    CStudyFormulaDlg dialog(nullptr, &study);
    dialog.InitDialog();
    EXPECT_FALSE(Ctl<QCheckBox>(&dialog, 1422)->isEnabled());
    EXPECT_TRUE(Ctl<QCheckBox>(&dialog, 1422)->isChecked());
    EXPECT_EQ(Ctl<QComboBox>(&dialog, 1052)->currentText(), QStringLiteral("120"));
    EXPECT_TRUE(Ctl<QRadioButton>(&dialog, 1447)->isChecked());
    dialog.accept();
    EXPECT_EQ(dialog.Result().lineThickness, 4);
    EXPECT_EQ(dialog.Result().lineColor, 0x123456u);
    EXPECT_EQ(dialog.Result().plotType, 3);

    // Closing through the window's close command keeps the list, the added row included.
    QCloseEvent close;
    QCoreApplication::sendEvent(&dialog, &close);
    // 13 default intervals plus "120" gives 14, and the selection stored is the added row.
    EXPECT_EQ(GetProfileInt(QStringLiteral("AddStudyFormula"), QStringLiteral("IntervalCount"), 0), 14);
    EXPECT_EQ(GetProfileString(QStringLiteral("AddStudyFormula"), QStringLiteral("IntervalSel")), QStringLiteral("120"));
    // A new dialog with no study takes up the stored list and selection.
    CStudyFormulaDlg again(nullptr, nullptr);
    again.InitDialog();
    EXPECT_EQ(Ctl<QComboBox>(&again, 1052)->currentText(), QStringLiteral("120"));
    ClearIntervals(QStringLiteral("AddStudyFormula"));
}

// --- Color Study -----------------------------------------------------------------------------

class ColorStudyTest : public FormulaDialogTest {
protected:
    // Clears the stored colour study intervals before every test in this group.
    void SetUp() override
    {
        FormulaDialogTest::SetUp();
        ClearIntervals(QStringLiteral("ColorStudy"));
    }
    static QAbstractItemView* List(CColorStudyDlg& dialog) { return Ctl<QAbstractItemView>(&dialog, 1027); }
    // Reads the text of column 0 of every row, so multi-line rules appear as separate strings.
    static QStringList Rows(CColorStudyDlg& dialog)
    {
        QStringList rows;
        const QAbstractItemModel* model = List(dialog)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data().toString();
        return rows;
    }
    // Asks the selection model row by row, so the result lists the selected rows in ascending
    // order.
    static QList<int> SelectedRows(CColorStudyDlg& dialog)
    {
        QList<int> rows;
        const QAbstractItemModel* model = List(dialog)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (List(dialog)->selectionModel()->isSelected(model->index(r, 0)))
                rows << r;
        return rows;
    }
    static void Type(CColorStudyDlg& dialog, const QString& formula)
    {
        Ctl<QPlainTextEdit>(&dialog, 1004)->setPlainText(formula);
    }
};

// Two rules. The second formula has three CRLF-separated lines, so it shows as three rows, and its
// colour covers all three.
ColorStudyValues TwoRules()
{
    ColorStudyValues values;
    values.formulas = {QStringLiteral("Last > 1"), QStringLiteral("Last > 2\r\nand Last < 5\r\nor Last = 9")};
    values.colors = {0x0000FF, 0x00FF00};
    values.userInterval = QStringLiteral("5");
    return values;
}

TEST_F(ColorStudyTest, AFormulaOfThreeLinesIsThreeRowsThatSelectMoveAndGoTogether)
{
    CColorStudyDlg dialog(nullptr, TwoRules());
    dialog.InitDialog();
    EXPECT_EQ(Rows(dialog), (QStringList{"Last > 1", "Last > 2", "and Last < 5", "or Last = 9"}));
    EXPECT_EQ(Ctl<QComboBox>(&dialog, 1052)->currentText(), QStringLiteral("5"));

    // Row 2 lies inside the second rule, so rows 1 to 3 are selected. The editor shows the rule's
    // lines joined by \n rather than \r\n, together with that rule's colour.
    dialog.SelectRuleOfRow(2);
    EXPECT_EQ(SelectedRows(dialog), (QList<int>{1, 2, 3}));
    EXPECT_EQ(Ctl<QPlainTextEdit>(&dialog, 1004)->toPlainText(), QStringLiteral("Last > 2\nand Last < 5\nor Last = 9"));
    EXPECT_EQ(Ctl<CColorButton>(&dialog, 1109)->Color(), 0x00FF00u);

    Click(&dialog, 1377);   // already the last: nothing
    EXPECT_EQ(Rows(dialog).first(), QStringLiteral("Last > 1"));
    // The selected rule moves up as a block of three rows, and the selection follows it to rows 0
    // to 2.
    Click(&dialog, 1376);
    EXPECT_EQ(Rows(dialog), (QStringList{"Last > 2", "and Last < 5", "or Last = 9", "Last > 1"}));
    EXPECT_EQ(SelectedRows(dialog), (QList<int>{0, 1, 2}));
    Click(&dialog, 1376);   // already the first: nothing
    EXPECT_EQ(Rows(dialog).first(), QStringLiteral("Last > 2"));

    // Removing the selected rule takes all three of its rows, leaving the first rule alone.
    Click(&dialog, 1055);
    EXPECT_EQ(Rows(dialog), QStringList{"Last > 1"});
}

// The rules are a report list of one column, 8 pixels short of the list's client area: each
// row shows its line, a rule's first row its colour, and the rows end with the column.
TEST_F(ColorStudyTest, TheRuleListIsOneColumnEightPixelsShortOfItsClientArea)
{
    // Shown rather than only initialised, so the view has a real viewport to measure, click and
    // grab.
    CColorStudyDlg dialog(nullptr, TwoRules());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* view = qobject_cast<QTreeView*>(List(dialog));
    ASSERT_NE(view, nullptr) << "the rule list is not a report list";
    ASSERT_EQ(view->model()->columnCount(), 1);
    // Kept from before the resize at the end, to check that the column follows the viewport.
    const int clientWidth = view->viewport()->width();
    EXPECT_EQ(view->columnWidth(0), clientWidth - 8);

    // A real click on the second rule's middle row selects the whole rule.
    const QAbstractItemModel* model = view->model();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(2, 0)).center());
    EXPECT_EQ(SelectedRows(dialog), (QList<int>{1, 2, 3}));
    EXPECT_EQ(Ctl<QPlainTextEdit>(&dialog, 1004)->toPlainText(), QStringLiteral("Last > 2\nand Last < 5\nor Last = 9"));

    const QImage image = view->viewport()->grab().toImage();
    const QColor base = view->palette().color(QPalette::Base);
    const QColor highlight = view->palette().color(QPalette::Highlight);
    const QStringList lines{"Last > 1", "Last > 2", "and Last < 5", "or Last = 9"};
    // The colour each row is checked against. Rows 2 and 3 continue the second rule, so their
    // swatch position must show the row's ground instead.
    const uint32_t colors[] = {0x0000FF, 0x00FF00, 0x00FF00, 0x00FF00};
    ASSERT_EQ(Rows(dialog), lines);
    for (int r = 0; r < lines.size(); ++r) {
        SCOPED_TRACE(lines[r].toStdString());
        const QRect row = view->visualRect(model->index(r, 0));
        EXPECT_EQ(row.width(), clientWidth - 8);
        // After the click on row 2, rows 1 to 3 are selected, so their ground is the highlight
        // colour and row 0's is the base.
        const bool selected = r >= 1;
        const QColor ground = selected ? highlight : base;
        const int y = row.center().y();
        // The swatch on a rule's first row only.
        const QColor strip = image.pixelColor(row.left() + 12, y);
        // Rows 0 and 1 are the first rows of the two rules.
        if (r == 0 || r == 1)
            EXPECT_EQ(strip, ColorFromRef(colors[r]));
        else
            EXPECT_EQ(strip, ground);
        // The line's text is drawn right of the strip.
        int inked = 0;
        // Scans from 26 pixels in to the row's end across a 9-pixel band. More than 10 pixels that
        // differ from the ground count as drawn text.
        for (int x = row.left() + 26; x < row.right(); ++x)
            for (int dy = -4; dy <= 4; ++dy)
                inked += image.pixelColor(x, y + dy) != ground;
        EXPECT_GT(inked, 10);
        // The row ends with its column: the 8 pixels beyond are the list's ground.
        EXPECT_EQ(image.pixelColor(row.right() - 1, y), ground);
        // Four pixels past the row's end lies in the 8-pixel gap, which stays the base colour even
        // on selected rows.
        EXPECT_EQ(image.pixelColor(row.right() + 4, y), base);
    }
    // The buttons act on the rule the click chose.
    Click(&dialog, 1376);
    EXPECT_EQ(Rows(dialog), (QStringList{"Last > 2", "and Last < 5", "or Last = 9", "Last > 1"}));
    EXPECT_EQ(SelectedRows(dialog), (QList<int>{0, 1, 2}));
    Click(&dialog, 1055);
    EXPECT_EQ(Rows(dialog), QStringList{"Last > 1"});
    // A wider dialog keeps the column as far short of the wider list.
    dialog.resize(dialog.width() + 120, dialog.height());
    // Posted events are delivered so the resize reaches the layout before the widths are read.
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(view->viewport()->width(), clientWidth);
    EXPECT_EQ(view->columnWidth(0), view->viewport()->width() - 8);
}

TEST_F(ColorStudyTest, AddInsertAndUpdateTakeOnlyConditions)
{
    CColorStudyDlg dialog(nullptr, TwoRules());
    dialog.InitDialog();
    // A formula without a comparison, and then an empty one, are each refused with their own
    // message. The row count stays at 4.
    Type(dialog, QStringLiteral("Last * 3"));
    Click(&dialog, 1029);
    Type(dialog, QString());
    Click(&dialog, 1029);
    EXPECT_EQ(BoxTexts(boxes), (QStringList{QStringLiteral("This formula must contain a logical operator >, >=, <, <=, ="),
                                            QStringLiteral("You must provide an expression")}));
    EXPECT_EQ(Rows(dialog).size(), 4);

    dialog.SelectRuleOfRow(0);
    Type(dialog, QStringLiteral("Last < 0"));
    Ctl<CColorButton>(&dialog, 1109)->SetColor(0xABCDEF);
    Click(&dialog, 1215);   // in front of the selected rule
    EXPECT_EQ(Rows(dialog).first(), QStringLiteral("Last < 0"));

    // A refused update leaves the selected rule where it was.
    dialog.SelectRuleOfRow(1);
    // A formula with no comparison is refused, so the rows stay as they were after the insert.
    Type(dialog, QStringLiteral("Last +"));
    Click(&dialog, 1501);
    EXPECT_EQ(Rows(dialog), (QStringList{"Last < 0", "Last > 1", "Last > 2", "and Last < 5", "or Last = 9"}));
    Type(dialog, QStringLiteral("Last >= 7"));
    Click(&dialog, 1501);
    EXPECT_EQ(Rows(dialog), (QStringList{"Last < 0", "Last >= 7", "Last > 2", "and Last < 5", "or Last = 9"}));

    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // On accept, each rule's rows are joined back into one formula with \r\n.
    EXPECT_EQ(dialog.Result().formulas,
              (QStringList{"Last < 0", "Last >= 7", "Last > 2\r\nand Last < 5\r\nor Last = 9"}));
    // A clicked rule lends its colour to the rule that replaces it.
    EXPECT_EQ(dialog.Result().colors, (std::vector<uint32_t>{0xABCDEF, 0x0000FF, 0x00FF00}));
    // Ids stay unique in the list.
    QSet<int> ids;
    const QAbstractItemModel* model = List(dialog)->model();
    // Only a rule's first row, the one with line index 0, is counted, so the three rules must give
    // three distinct ids.
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data(CColorStudyDlg::kLineIndexRole).toInt() == 0)
            ids.insert(model->index(r, 0).data(CColorStudyDlg::kRuleIdRole).toInt());
    EXPECT_EQ(ids.size(), 3);
}

TEST_F(ColorStudyTest, EmptyListIsRefusedAndStudiesAreKeptByNameIgnoringCase)
{
    {
        // Scoped so this dialog is destroyed before the profile check below, which shows that the
        // interval list is stored when the dialog goes.
        CColorStudyDlg dialog(nullptr, ColorStudyValues{});
        dialog.InitDialog();
        // With no rules, both accepting and saving under a name show the same refusal, and the
        // dialog stays rejected.
        dialog.accept();
        Ctl<QComboBox>(&dialog, 1049)->setEditText(QStringLiteral("Trend"));
        Click(&dialog, 1260);
        EXPECT_EQ(BoxTexts(boxes), (QStringList{QStringLiteral("You must add at least one formula"),
                                                QStringLiteral("You must add at least one formula")}));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // Index 3 of the default list is "5", the selection that the profile holds afterwards.
        Ctl<QComboBox>(&dialog, 1052)->setCurrentIndex(3);
    }
    // The interval list was kept when the dialog went.
    EXPECT_EQ(GetProfileString(QStringLiteral("ColorStudy"), QStringLiteral("IntervalSel")), QStringLiteral("5"));

    CColorStudyDlg dialog(nullptr, TwoRules());
    dialog.InitDialog();
    auto* names = Ctl<QComboBox>(&dialog, 1049);
    names->setEditText(QStringLiteral("Trend"));
    // Saves "Trend" with two rules. The first rule is then removed, and saving as "TREND" replaces
    // the same entry, leaving one entry of one formula and one name.
    Click(&dialog, 1260);
    dialog.SelectRuleOfRow(0);
    Click(&dialog, 1055);
    names->setEditText(QStringLiteral("TREND"));
    Click(&dialog, 1260);
    ASSERT_EQ(CColorStudyLib::Instance().Entries().size(), 1u);
    EXPECT_EQ(CColorStudyLib::Instance().Entries()[0].m_formulas.size(), 1u);
    EXPECT_EQ(names->count(), 1);

    names->setCurrentIndex(0);
    dialog.SelectRuleOfRow(0);
    Click(&dialog, 1055);
    // Loads the saved entry back over the emptied list, giving the single three-line rule it was
    // saved with.
    Click(&dialog, 1261);
    EXPECT_EQ(Rows(dialog), (QStringList{"Last > 2", "and Last < 5", "or Last = 9"}));

    names->setEditText(QStringLiteral("trend"));
    // Deleting by "trend" also matches ignoring case, emptying both the library and the name list.
    Click(&dialog, 1028);
    EXPECT_TRUE(CColorStudyLib::Instance().Entries().empty());
    EXPECT_EQ(names->count(), 0);
}

} // namespace
