/*
 * Tests of the formula panel that the formula, study, color study, alert, Hot List and Scanner
 * dialogs share, each driven through the dialog driver's Ctl and Click with message boxes recorded
 * rather than shown. Library buttons must draw pictures with their texts as tool tips, and alert
 * play buttons must match DrawPlayButton pixel for pixel. Operator and field pasting must add a
 * leading blank and cannot be undone, and the field list must lay out its rows alike. The library
 * buttons must match names ignoring case, and the formula font must round-trip through the
 * profile. The formula dialog's checks must run on accept, and the expression wizard must check
 * each argument and size its Source list.
 */
#include "tests/formula_ui/dialog_driver.h"

#include "pictures/button_pictures.h"
#include "tests/support/picture_buttons.h"
#include "util/multi_column_combo.h"
#include "util/profile.h"
#include "formula_ui/add_edit_alert_dlg.h"
#include "formula_ui/alert_form_parts.h"
#include "formula_ui/alert_link_dlg.h"
#include "formula_ui/alert_on_line_dlg.h"
#include "formula_ui/color_study_dlg.h"
#include "formula_ui/criteria_dlgs.h"
#include "formula_ui/expression_wizard_dlg.h"
#include "formula_ui/formula_dlg.h"
#include "formula_ui/formula_panel.h"
#include "formula_ui/study_formula_dlg.h"
#include "formula/function_catalog.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QStyledItemDelegate>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <functional>
#include <memory>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using PanelTest = FormulaDialogTest;

// Control 1004 is the formula edit in every dialog this file reads with it.
QString EditText(QWidget* dialog) { return Ctl<QPlainTextEdit>(dialog, 1004)->toPlainText(); }

// Every library button shows its picture and no text; its text is its tool tip, and its
// mnemonic still presses it.
TEST_F(PanelTest, ImageButtonsShowTheirPicturesWithTheirTextsAsToolTips)
{
    using tq::test::PictureButtonCase;
    struct Host {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        std::vector<PictureButtonCase> imageButtons;
    };
    // Every host has the shared library picture buttons. The color study dialog also has five
    // buttons of its own.
    const std::vector<PictureButtonCase> library(std::begin(tq::test::kLibraryPictureButtons),
                                                 std::end(tq::test::kLibraryPictureButtons));
    std::vector<PictureButtonCase> colorStudy = library;
    colorStudy.insert(colorStudy.end(), {{1260, "Save", ""}, {1261, "Load", ""}, {1028, "Delete", ""},
                                         {1376, "MoveUp", ""}, {1377, "MoveDn", ""}});
    const Host hosts[] = {
        {"Formula", [] { return std::make_unique<CFormulaDlg>(nullptr, QString(), QString()); }, library},
        {"Study Formula", [] { return std::make_unique<CStudyFormulaDlg>(nullptr, nullptr); }, library},
        {"Color Study", [] { return std::make_unique<CColorStudyDlg>(nullptr, ColorStudyValues{}); }, colorStudy},
        {"Add Alert", [] { return std::make_unique<CAddEditAlertDlg>(nullptr, false); }, library},
        {"Add Alert on Line", [] { return std::make_unique<CAddAlertOnLineDlg>(nullptr); }, library},
        {"Hot List", [] { return std::make_unique<CHotListDlg>(nullptr); }, library},
        {"Scanner", [] { return std::make_unique<CScannerDlg>(nullptr); }, library},
    };
    // Each host checks its picture buttons, and also that none of them takes Enter by being
    // auto-default.
    for (const Host& host : hosts) {
        SCOPED_TRACE(host.name);
        const std::unique_ptr<QDialog> dialog = host.make();
        tq::test::ExpectPictureButtons(dialog.get(), host.imageButtons);
        for (const PictureButtonCase& b : host.imageButtons)   // Enter goes to the dialog's default
            EXPECT_FALSE(Ctl<QPushButton>(dialog.get(), b.id)->autoDefault()) << b.id;
    }
}

// Every play-sound button of the alert dialogs is the small play button: its face, frame and
// triangle as DrawPlayButton draws them, its text not drawn.
TEST_F(PanelTest, PlayButtonsAreDrawnAsTheSmallPlayButton)
{
    // The alert side controls are not a dialog, so they are built into a bare widget and checked
    // with the hosts below.
    QWidget sidesHost;
    CAlertSides sides;
    sides.Build(&sidesHost, new QVBoxLayout(&sidesHost));
    struct Host {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::vector<int> playButtons;
    };
    const Host hosts[] = {
        {"Alert Link Properties", [] { return std::make_unique<CAlertLinkDlg>(nullptr, nullptr, 1); }, {1283}},
        {"Add Alert", [] { return std::make_unique<CAddEditAlertDlg>(nullptr, false); }, {1156}},
        {"Add Alert on Line", [] { return std::make_unique<CAddAlertOnLineDlg>(nullptr); }, {1156}},
    };
    // Sizes the button to 24×22 and grabs it, then compares the grab with a magenta image that
    // DrawPlayButton has painted over. Any pixel the drawing leaves unpainted stays magenta and
    // fails the comparison.
    auto check = [](QWidget* host, int id, const char* name) {
        auto* button = Ctl<QPushButton>(host, id);
        ASSERT_NE(button, nullptr) << name << " " << id;
        button->resize(24, 22);
        const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected(button->size(), QImage::Format_RGB32);
        expected.fill(Qt::magenta);
        {
            QPainter painter(&expected);
            DrawPlayButton(painter, QRect(QPoint(0, 0), button->size()), false);
        }
        EXPECT_EQ(shown, expected) << name << " " << id;
    };
    for (const Host& host : hosts) {
        const std::unique_ptr<QWidget> dialog = host.make();
        for (int id : host.playButtons)
            check(dialog.get(), id, host.name);
    }
    // The alert side controls carry two play buttons, 1283 and 1284.
    for (int id : {1283, 1284})
        check(&sidesHost, id, "alert sides");
}

TEST_F(PanelTest, OperatorsPasteWithALeadingBlankAndSeparatorsPasteNothing)
{
    CFormulaDlg dialog(nullptr, QStringLiteral("n"), QString());
    auto* ops = Ctl<QComboBox>(&dialog, 1002);
    // Twenty-three operator rows. Row 7 is a dashed separator row with its own item data.
    ASSERT_EQ(ops->count(), 23);
    EXPECT_EQ(ops->itemText(7), QStringLiteral("----------------"));
    EXPECT_EQ(ops->itemData(7).toInt(), -6);

    // Pasting the separator adds nothing. Pasting row 22 adds " { comment }" with its leading
    // blank.
    ops->setCurrentIndex(7);
    Click(&dialog, 1003);
    EXPECT_EQ(EditText(&dialog), QString());
    ops->setCurrentIndex(22);
    Click(&dialog, 1003);
    EXPECT_EQ(EditText(&dialog), QStringLiteral(" { comment }"));
}

TEST_F(PanelTest, PasteWithArgumentsAndTheWizardButtonFollowTheFunctionsArguments)
{
    CFormulaDlg dialog(nullptr, QStringLiteral("n"), QString());
    // No field is chosen when the dialog opens, so the wizard button starts disabled.
    auto* fields = Ctl<CMultiColumnCombo>(&dialog, 1000);
    auto* wizard = Ctl<QAbstractButton>(&dialog, 1006);
    EXPECT_EQ(fields->currentIndex(), -1);
    EXPECT_FALSE(wizard->isEnabled());

    int bare = -1;   // an entry that takes no arguments
    for (int r = 0; r < fields->count() && bare < 0; ++r)
        if (fields->itemData(r).toInt() == -1)
            bare = r;
    ASSERT_GE(bare, 0);
    // The bare entry keeps the wizard disabled and pastes as a blank followed by its column 0
    // text.
    fields->setCurrentIndex(bare);
    EXPECT_FALSE(wizard->isEnabled());
    Click(&dialog, 1001);
    EXPECT_EQ(EditText(&dialog), QLatin1Char(' ') + fields->ColumnText(bare, 0));

    // "ma" is found by name, marked with a picture, and takes arguments, so choosing it enables
    // the wizard.
    const int ma = RowOf(fields, QStringLiteral("ma"));
    ASSERT_GE(ma, 0);
    EXPECT_TRUE(fields->itemData(ma, kFieldMarkRole).toBool());   // a bar series
    fields->setCurrentIndex(ma);
    EXPECT_TRUE(wizard->isEnabled());
    // Cleared first, so the edit then holds only the pasted signature with its leading blank.
    Ctl<QPlainTextEdit>(&dialog, 1004)->clear();
    Click(&dialog, 1001);
    EXPECT_EQ(EditText(&dialog), QStringLiteral(" MA(Source,Length,Offset,Interval,[Ref],[Symbol])"));
}

// A pasted piece cannot be taken back with Ctrl+Z, nor what was typed before it; typing after it
// is undone as ever.
TEST_F(PanelTest, PastedPiecesAreNotUndoable)
{
    // One case for each paste button, with the step that chooses what that button pastes.
    const struct {
        const char* name;
        int button;
        std::function<void(QWidget*)> select;
        QString pasted;
    } cases[] = {
        {"Paste", 1003, [](QWidget* d) { Ctl<QComboBox>(d, 1002)->setCurrentIndex(0); }, QStringLiteral(" +")},
        {"Paste w/Arguments", 1001,
         [](QWidget* d) {
             auto* fields = Ctl<CMultiColumnCombo>(d, 1000);
             fields->setCurrentIndex(RowOf(fields, QStringLiteral("ma")));
         },
         QStringLiteral(" MA(Source,Length,Offset,Interval,[Ref],[Symbol])")},
    };
    for (const auto& c : cases) {
        // The dialog is shown and the edit focused, so the typed keys and Ctrl+Z reach the edit.
        CFormulaDlg dialog(nullptr, QStringLiteral("n"), QString());
        dialog.show();
        auto* edit = Ctl<QPlainTextEdit>(&dialog, 1004);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("Close"));
        c.select(&dialog);
        Click(&dialog, c.button);
        const QString pasted = QStringLiteral("Close") + c.pasted;
        ASSERT_EQ(EditText(&dialog), pasted) << c.name;
        // Ctrl+Z right after the paste leaves "Close" and the piece as they are.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(EditText(&dialog), pasted) << c.name << ": Ctrl+Z took the paste back";
        // After typing " 1", one Ctrl+Z takes back only the typed text and returns the edit to the
        // pasted state.
        QTest::keyClicks(edit, QStringLiteral(" 1"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(EditText(&dialog), pasted) << c.name << ": typing after the paste was not undone";
    }
}

// The Fields list shows every row alike: one row height, and each name starting at one place,
// a row without a picture (max, or, not) keeping the picture's room.
TEST_F(PanelTest, EveryFieldRowHasOneHeightAndOneTextStart)
{
    // The popup is opened so the list view has real row rectangles to measure.
    CFormulaDlg dialog(nullptr, QStringLiteral("n"), QString());
    auto* fields = Ctl<CMultiColumnCombo>(&dialog, 1000);
    dialog.show();
    fields->showPopup();
    QAbstractItemView* list = fields->view();
    // Where the list's own item painting puts a row's text.
    struct Probe : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } probe;
    // Builds the view option the list's item painting would use for a row: its rectangle, its font
    // and a 16×16 decoration size when the view has none. It then asks the style where the row's
    // text starts.
    const auto textX = [&](int row) {
        const QModelIndex index = list->model()->index(row, fields->modelColumn());
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualRect(index);
        option.font = list->font();
        option.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
        option.showDecorationSelected = true;
        probe.initStyleOption(&option, index);
        return list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list).x();
    };
    // "ma" has a picture, so its height and text start are what every other row must match.
    const int pictured = RowOf(fields, QStringLiteral("ma"));
    ASSERT_GE(pictured, 0);
    ASSERT_TRUE(fields->itemData(pictured, kFieldMarkRole).toBool());   // a row with a picture
    const int height = list->visualRect(list->model()->index(pictured, fields->modelColumn())).height();
    const int x = textX(pictured);
    // Counts the picture-less rows that are present. Missing names are skipped, but at least one
    // must be checked.
    int plain = 0;
    for (const char* name : {"max", "min", "or", "and", "not"}) {
        const int row = RowOf(fields, QString::fromLatin1(name));
        if (row < 0)
            continue;
        ++plain;
        SCOPED_TRACE(name);
        EXPECT_EQ(list->visualRect(list->model()->index(row, fields->modelColumn())).height(), height);
        EXPECT_EQ(textX(row), x);
    }
    EXPECT_GT(plain, 0) << "no row without a picture";
    fields->hidePopup();
}

TEST_F(PanelTest, LibraryButtonsSaveLoadAndDeleteIgnoringCase)
{
    // Starts with neither a name nor a formula, so the first Save fails on the name.
    CFormulaDlg dialog(nullptr, QString(), QString());
    auto* names = Ctl<QComboBox>(&dialog, 1005);
    auto* edit = Ctl<QPlainTextEdit>(&dialog, 1004);

    Click(&dialog, 1258);   // no name
    // A formula of blanks counts as none, and both failures leave the library empty.
    edit->setPlainText(QStringLiteral("  "));
    names->setEditText(QStringLiteral("Breakout"));
    Click(&dialog, 1258);   // no formula
    EXPECT_EQ(BoxTexts(boxes), (QStringList{QStringLiteral("Provide a name (simple description of formula)"),
                                            QStringLiteral("You must provide an expression")}));
    EXPECT_TRUE(CFormulaLib::Instance().Entries().empty());

    // The first save creates "Breakout". Saving under "BREAKOUT" then replaces its formula and
    // keeps the first spelling, so there is one entry and one combo row.
    edit->setPlainText(QStringLiteral(" Last > 10 "));
    Click(&dialog, 1258);
    names->setEditText(QStringLiteral("BREAKOUT"));
    edit->setPlainText(QStringLiteral("Last > 20"));
    Click(&dialog, 1258);
    ASSERT_EQ(CFormulaLib::Instance().Entries().size(), 1u);
    EXPECT_EQ(CFormulaLib::Instance().Entries()[0].m_name, "Breakout");
    EXPECT_EQ(CFormulaLib::Instance().Entries()[0].m_formula, "Last > 20");
    EXPECT_EQ(names->count(), 1);

    // A separate library read from the file finds the entry under a lower-case name, so the save
    // reached disk.
    CFormulaLib reread;
    reread.Load();
    EXPECT_EQ(reread.GetFormula("breakout"), "Last > 20");

    edit->clear();
    names->setCurrentIndex(0);
    Click(&dialog, 1259);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("Last > 20"));

    // A name padded with blanks and in another case still deletes the entry.
    names->setEditText(QStringLiteral(" breakout "));
    Click(&dialog, 1026);
    EXPECT_TRUE(CFormulaLib::Instance().Entries().empty());
    EXPECT_EQ(names->count(), 0);
}

TEST_F(PanelTest, FormulaFontDefaultsToCourierAndComesBackFromTheProfile)
{
    // Removes the stored font height first, so the load falls back to its defaults.
    RemoveProfileEntry(QStringLiteral("FormulaFont"), QStringLiteral("FontHeight"));
    LogFont font;
    LoadFormulaFont(font);
    EXPECT_EQ(font.faceName(), "Courier");
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(font.lfPitchAndFamily, 2);

    // Saves a new height and face and reads them back through a fresh LogFont.
    font.lfHeight = -15;
    font.setFaceName("Mono");
    SaveFormulaFont(font);
    LogFont back;
    LoadFormulaFont(back);
    EXPECT_EQ(back.lfHeight, -15);
    EXPECT_EQ(back.faceName(), "Mono");
    // Removes the entry again, so later tests see the defaults.
    RemoveProfileEntry(QStringLiteral("FormulaFont"), QStringLiteral("FontHeight"));
}

TEST_F(PanelTest, FormulaDialogChecksTheFormulaBeforeTheName)
{
    struct Case {
        const char* name;
        const char* formula;
        const char* box;   // null: accepted
    } cases[] = {
        {"", "   ", "You must provide an expression"},
        {"", "Last * 2", "Provide a name (simple description of formula)"},
        {"n", "Last * 2", nullptr},
        {"n", "Last > 2", nullptr},
        // A condition the engine cannot read is stopped here, not saved to fire for ever.
        {"n", "Last > 10 < 20", "ERROR: Invalid Operator Sequence"},
        {"n", "()", "ERROR: Invalid expression"},
    };
    // Each case uses its own recorder and dialog. accept() runs the checks, and any box leaves the
    // dialog Rejected.
    for (const Case& c : cases) {
        MessageBoxRecorder local;
        // The first two cases show the order of the checks: an empty name with a blank formula
        // reports the formula, and only a valid formula reports the missing name.
        CFormulaDlg dialog(nullptr, QString::fromLatin1(c.name), QString::fromLatin1(c.formula));
        dialog.accept();
        if (c.box) {
            ASSERT_EQ(local.boxes.size(), 1u) << c.formula;
            EXPECT_EQ(local.boxes[0].text, QString::fromLatin1(c.box));
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        } else {
            EXPECT_TRUE(local.boxes.empty()) << c.formula;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // An accepted formula comes back exactly as it was given.
            EXPECT_EQ(dialog.Formula(), QString::fromLatin1(c.formula));
        }
    }
}

TEST_F(PanelTest, FormulaDialogShowsTheParserErrorsInAStopBox)
{
    // The unclosed bracket is caught by the parser, which reports it in a critical box whose text
    // starts with "ERROR: ".
    CFormulaDlg dialog(nullptr, QStringLiteral("n"), QStringLiteral("Last > (2"));
    dialog.accept();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("ERROR: "))) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

int CatalogIndexOf(const char* name)
{
    // Returns the first catalog index whose name matches ignoring case, or -1 when no name
    // matches.
    const CFunctionCatalog& catalog = CFunctionCatalog::Instance();
    for (int i = 0; i < catalog.Count(); ++i)
        if (QString::fromStdString(catalog.At(i)->m_name).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TEST_F(PanelTest, WizardChecksEachArgumentAndKeepsEmptyOptionalCommas)
{
    // MA(Source,Length,Offset,Interval,[Ref],[Symbol]): S # # I R E
    struct Case {
        int source;
        const char* length;
        const char* interval;
        const char* message;   // null: accepted
        const char* result;
    } cases[] = {
        {-1, "10", "D", "You must select an entry in Source field.", nullptr},
        {1, " ", "D", "You must fill in the Length field.", nullptr},
        {1, "10", "0", "You must provide a valid interval for the Interval field.\nValid Values are a number or T,D,W,M.", nullptr},
        {1, "10", "X", "You must provide a valid interval for the Interval field.\nValid Values are a number or T,D,W,M.", nullptr},
        {1, "10", " d ", nullptr, "MA(Close,10,0,D,,)"},
        {2, "10", "15", nullptr, "MA(High,10,0,15,,)"},
    };
    // Source row 1 gives Close and row 2 gives High, as the expected results show. Offset is
    // always 0.
    const int ma = CatalogIndexOf("ma");
    ASSERT_GE(ma, 0);
    // Each case fills the first four arguments, leaves Ref and Symbol empty, and then accepts.
    for (const Case& c : cases) {
        MessageBoxRecorder local;
        CExpressionWizardDlg wizard(nullptr, ma, QString());
        // The title and the result are compared upper-cased, so only their content is checked and
        // not their case.
        EXPECT_EQ(wizard.windowTitle().toUpper(), QStringLiteral("EXPRESSION WIZARD - MA"));
        wizard.findChild<QComboBox*>(QStringLiteral("arg0"))->setCurrentIndex(c.source);
        wizard.findChild<QLineEdit*>(QStringLiteral("arg1"))->setText(QString::fromLatin1(c.length));
        wizard.findChild<QLineEdit*>(QStringLiteral("arg2"))->setText(QStringLiteral("0"));
        wizard.findChild<QLineEdit*>(QStringLiteral("arg3"))->setText(QString::fromLatin1(c.interval));
        wizard.accept();
        if (c.message) {
            ASSERT_EQ(local.boxes.size(), 1u);
            EXPECT_EQ(local.boxes[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(wizard.result(), QDialog::Rejected);
        } else {
            EXPECT_TRUE(local.boxes.empty());
            // A padded " d " is accepted and becomes D, and the empty Ref and Symbol still leave
            // their two commas.
            EXPECT_EQ(wizard.Result().toUpper(), QString::fromLatin1(c.result).toUpper());
        }
    }
}

// The Source list drops down 80 pixels deep and scrolls, whatever the style would give it.
TEST_F(FormulaDialogTest, TheWizardsSourceListIsEightyPixelsDeepAndScrolls)
{
    const int ma = CatalogIndexOf("ma");
    ASSERT_GE(ma, 0);
    CExpressionWizardDlg wizard(nullptr, ma, QString());
    // The wizard is shown before the popup opens, so the list gets its real drop-down height.
    wizard.show();
    auto* source = wizard.findChild<QComboBox*>(QStringLiteral("arg0"));
    ASSERT_TRUE(source);
    source->showPopup();
    QAbstractItemView* list = source->view();
    EXPECT_EQ(list->height(), 80);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    source->hidePopup();
}

} // namespace
