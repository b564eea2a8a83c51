/*
 * Drives the add/edit alert dialog through its controls and checks what it refuses, what it keeps
 * in its members and what it writes to the "AddEditAlert" profile section. Each test builds a
 * CAddEditAlertDlg, sets members such as m_symbol, m_field or m_custom, then calls InitDialog,
 * which turns those members into control states, so the order matters. It then works the controls
 * by id through Ctl, calls accept() or clicks a button, and reads the message boxes a recorder
 * caught. The profile tests share CAlertProfileList::Instance() and compare it with a copy reread
 * through Load. The last test shows the dialog on screen and drives it with real key and mouse
 * events.
 */
#include "tests/formula_ui/dialog_driver.h"

#include "util/color_button.h"
#include "util/profile.h"
#include "formula_ui/add_edit_alert_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

namespace {

class AddEditAlertTest : public FormulaDialogTest {
protected:
    // Removes the saved colours, direction and field before each test, so saved defaults from an
    // earlier test cannot select a row or colour here.
    void SetUp() override
    {
        FormulaDialogTest::SetUp();
        for (const char* key : {"FG", "BG", "Direction", "Field"})
            RemoveProfileEntry(QStringLiteral("AddEditAlert"), QString::fromLatin1(key));
    }
};

// Symbols that need no feed to qualify: already qualified words.
TEST_F(AddEditAlertTest, CustomFormulasMustBeConditionsThatParse)
{
    struct Case {
        const char* formula;
        // Only the start of the box text is compared, so a case can name just the first words of a
        // longer message.
        const char* box;   // null: accepted; "ERROR" : the parser's lines
    } cases[] = {
        {"", "You must provide a custom formula for your alert"},
        {"Last * 2", "This formula must contain a logical operator >, >=, <, <=, ="},
        {"Last > (2", "ERROR"},
        {"Last > 2", nullptr},
    };
    for (const Case& c : cases) {
        // A recorder scoped to one case, so the size check below counts only the boxes that this
        // case raised.
        MessageBoxRecorder local;
        CAddEditAlertDlg dialog(nullptr, false);
        dialog.m_symbol = QStringLiteral("INDEX:COMPX");
        dialog.m_custom = true;
        // The formula the dialog opens with; the text typed below replaces it before accept.
        dialog.m_formula = QStringLiteral("Last > 1");
        dialog.InitDialog();
        // In custom mode the formula group is enabled and the target edit is not.
        EXPECT_TRUE(Ctl<QGroupBox>(&dialog, 1540)->isEnabled());
        EXPECT_FALSE(Ctl<QLineEdit>(&dialog, 1061)->isEnabled());
        Ctl<QPlainTextEdit>(&dialog, 1539)->setPlainText(QString::fromLatin1(c.formula));
        dialog.accept();
        if (!c.box) {
            EXPECT_TRUE(local.boxes.empty()) << c.formula;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(dialog.m_custom);
            // An accepted custom alert is remembered as the "Custom" field row, which is what the
            // saved-defaults test later selects again.
            EXPECT_EQ(GetProfileString(QStringLiteral("AddEditAlert"), QStringLiteral("Field")), QStringLiteral("Custom"));
            continue;
        }
        ASSERT_EQ(local.boxes.size(), 1u) << c.formula;
        EXPECT_TRUE(local.boxes[0].text.startsWith(QString::fromLatin1(c.box))) << local.boxes[0].text.toStdString();
        // A parse failure shows a critical box, while the two missing-part messages are
        // informational.
        EXPECT_EQ(local.boxes[0].icon, QString::fromLatin1(c.box) == QLatin1String("ERROR") ? QMessageBox::Critical
                                                                                           : QMessageBox::Information);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

TEST_F(AddEditAlertTest, FieldAlertAsksForSymbolTargetAndFieldInThatOrder)
{
    CAddEditAlertDlg dialog(nullptr, false);
    // Given in lower case; the combo check below shows the row "Last" is found regardless of case.
    dialog.m_field = QStringLiteral("last");
    dialog.m_direction = 2;
    dialog.InitDialog();
    auto* field = Ctl<QComboBox>(&dialog, 1066);
    // Row 0 is always "Custom", ahead of the real fields.
    EXPECT_EQ(field->itemText(0), QStringLiteral("Custom"));
    EXPECT_EQ(field->currentText(), QStringLiteral("Last"));
    EXPECT_FALSE(Ctl<QGroupBox>(&dialog, 1540)->isEnabled());
    EXPECT_EQ(Ctl<QComboBox>(&dialog, 1067)->currentData().toInt(), 2);

    // The first accept has no symbol, the second no target, the third no field; each raises
    // exactly one box, in that order, and the dialog stays open.
    dialog.accept();
    Ctl<QLineEdit>(&dialog, 1255)->setText(QStringLiteral(" INDEX:COMPX "));
    dialog.accept();
    Ctl<QLineEdit>(&dialog, 1061)->setText(QStringLiteral("12.5"));
    // Index -1 clears the field so that the third accept stops on it.
    field->setCurrentIndex(-1);
    dialog.accept();
    EXPECT_EQ(BoxTexts(boxes), (QStringList{QStringLiteral("You must provide a symbol."),
                                            QStringLiteral("You must provide a target"),
                                            QStringLiteral("You must select a field")}));
    field->setCurrentIndex(RowOf(field, QStringLiteral("Last")));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The surrounding spaces typed into the symbol are trimmed before the symbol is stored.
    EXPECT_EQ(dialog.m_symbol, QStringLiteral("INDEX:COMPX"));
    EXPECT_EQ(dialog.m_target, QStringLiteral("12.5"));
    EXPECT_EQ(dialog.m_field, QStringLiteral("Last"));
    EXPECT_FALSE(dialog.m_custom);
    // The chosen direction and field go to the profile as defaults for the next dialog.
    EXPECT_EQ(GetProfileInt(QStringLiteral("AddEditAlert"), QStringLiteral("Direction"), 0), 2);
    EXPECT_EQ(GetProfileString(QStringLiteral("AddEditAlert"), QStringLiteral("Field")), QStringLiteral("Last"));
}

TEST_F(AddEditAlertTest, ATargetThatIsNotANumberIsRefused)
{
    // Covers text that is not a number at all, text with a numeric prefix, "nan", and a value that
    // overflows a double.
    for (const char* text : {"abc", "12abc", "nan", "1e999"}) {
        SCOPED_TRACE(text);
        MessageBoxRecorder local;
        CAddEditAlertDlg dialog(nullptr, false);
        dialog.m_field = QStringLiteral("last");
        dialog.InitDialog();
        Ctl<QLineEdit>(&dialog, 1255)->setText(QStringLiteral("IBM"));
        Ctl<QLineEdit>(&dialog, 1061)->setText(QString::fromLatin1(text));
        dialog.accept();
        EXPECT_EQ(BoxTexts(local), QStringList{QStringLiteral("The target must be a number, such as 12.5.")});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

// The target becomes a number of the alert's formula: what the formula scanner reads is taken,
// written in its form; a number it refuses is refused here, not left to an alert that never parses.
TEST_F(AddEditAlertTest, ATargetIsANumberTheFormulaLanguageReads)
{
    const struct {
        const char* typed;
        const char* stored;   // null: refused
    } cases[] = {{".5", "0.5"}, {"-.5", "-0.5"}, {"5.", "5"}, {"+2.25", "2.25"}, {"12.5", "12.5"},
                 {"1e308", nullptr}, {"123456789012", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBoxRecorder local;
        CAddEditAlertDlg dialog(nullptr, false);
        dialog.m_field = QStringLiteral("last");
        dialog.InitDialog();
        Ctl<QLineEdit>(&dialog, 1255)->setText(QStringLiteral("INDEX:COMPX"));
        Ctl<QLineEdit>(&dialog, 1061)->setText(QString::fromLatin1(c.typed));
        dialog.accept();
        if (c.stored) {
            EXPECT_TRUE(local.boxes.empty()) << BoxTexts(local).join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.m_target, QString::fromLatin1(c.stored));
        } else {
            // A refused target raises one box and leaves the dialog unaccepted.
            EXPECT_EQ(local.boxes.size(), 1u);
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        }
    }
}

TEST_F(AddEditAlertTest, CustomAlertWhoseFormulaNamesAFieldBecomesAFieldAlert)
{
    // The second argument true locks the symbol edit, as the last check shows.
    CAddEditAlertDlg dialog(nullptr, true);
    dialog.m_symbol = QStringLiteral("MSFT");
    dialog.m_custom = true;
    // A formula that is nothing but a field name turns into a field alert. m_field keeps the
    // spelling it was given, while the combo shows its own row text.
    dialog.m_formula = QStringLiteral("LAST");
    dialog.InitDialog();
    EXPECT_FALSE(dialog.m_custom);
    EXPECT_EQ(dialog.m_field, QStringLiteral("LAST"));
    EXPECT_EQ(Ctl<QComboBox>(&dialog, 1066)->currentText(), QStringLiteral("Last"));
    EXPECT_TRUE(Ctl<QPlainTextEdit>(&dialog, 1539)->toPlainText().isEmpty());
    EXPECT_FALSE(Ctl<QLineEdit>(&dialog, 1255)->isEnabled());   // locked symbol
}

TEST_F(AddEditAlertTest, SavedDefaultsWithoutAFieldLeaveNoFieldSelected)
{
    WriteProfileInt(QStringLiteral("AddEditAlert"), QStringLiteral("FG"), 0x0000FF);
    CAddEditAlertDlg dialog(nullptr, false);
    // Saved defaults win over m_field. SetUp removed the saved field, so no row is selected even
    // though m_field names one.
    dialog.m_useSavedDefaults = true;
    dialog.m_field = QStringLiteral("Last");
    dialog.m_symbol = QStringLiteral("INDEX:COMPX");
    dialog.m_target = QStringLiteral("1");
    dialog.InitDialog();
    EXPECT_EQ(Ctl<QComboBox>(&dialog, 1066)->currentIndex(), -1);
    EXPECT_TRUE(Ctl<QLineEdit>(&dialog, 1061)->isEnabled());
    // The colour written to FG before InitDialog is what the colour button shows.
    EXPECT_EQ(Ctl<CColorButton>(&dialog, 1537)->Color(), 0x0000FFu);
    dialog.accept();
    // Symbol and target are already set, so the missing field is the only box.
    EXPECT_EQ(BoxTexts(boxes), QStringList{QStringLiteral("You must select a field")});
}

// A custom alert stores "Custom" as the field; the next new alert starts on that row again.
TEST_F(AddEditAlertTest, SavedDefaultsSelectTheRowTheFieldNamesCustomIncluded)
{
    const struct {
        const char* saved;
        const char* selected;   // empty: no row
    } cases[] = {{"Custom", "Custom"}, {"custom", "Custom"}, {"last", "Last"}, {"[Custom]", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        WriteProfileString(QStringLiteral("AddEditAlert"), QStringLiteral("Field"), QString::fromLatin1(c.saved));
        CAddEditAlertDlg dialog(nullptr, false);
        dialog.m_useSavedDefaults = true;
        dialog.InitDialog();
        auto* field = Ctl<QComboBox>(&dialog, 1066);
        EXPECT_EQ(field->currentText().toStdString(), c.selected);
        const bool custom = QString::fromLatin1(c.selected) == QLatin1String("Custom");
        // The formula group is enabled only on the Custom row, and the target edit only on any
        // other row.
        EXPECT_EQ(Ctl<QGroupBox>(&dialog, 1540)->isEnabled(), custom);
        EXPECT_EQ(Ctl<QLineEdit>(&dialog, 1061)->isEnabled(), !custom);
    }
}

TEST_F(AddEditAlertTest, ProfilesAreKeptByDescriptionOnceEach)
{
    CAddEditAlertDlg dialog(nullptr, false);
    dialog.m_field = QStringLiteral("Last");
    dialog.InitDialog();
    auto* description = Ctl<QComboBox>(&dialog, 1335);
    // Saving a profile with an empty description is refused with one box.
    Click(&dialog, 1258);
    EXPECT_EQ(BoxTexts(boxes), QStringList{QStringLiteral("You must provide a description")});

    description->setEditText(QStringLiteral("Gap up"));
    Ctl<QCheckBox>(&dialog, 1474)->setChecked(true);
    Click(&dialog, 1258);
    // The same description in another case replaces the stored profile rather than adding one, so
    // both the list and the combo keep a single entry.
    description->setEditText(QStringLiteral("GAP UP"));
    // Direction row 1 is stored as direction 2, which the reread profile shows.
    Ctl<QComboBox>(&dialog, 1067)->setCurrentIndex(1);
    Click(&dialog, 1258);
    ASSERT_EQ(CAlertProfileList::Instance().Profiles().size(), 1u);
    EXPECT_EQ(description->count(), 1);
    // A second list loaded from storage proves the replacement was written, not just held in the
    // singleton.
    CAlertProfileList reread;
    reread.Load();
    ASSERT_EQ(reread.Profiles().size(), 1u);
    EXPECT_EQ(reread.Profiles()[0]->m_direction, 2);
    EXPECT_EQ(reread.Profiles()[0]->m_field, "Last");
    EXPECT_EQ(reread.Profiles()[0]->m_autoReset, 1);

    // Load into a fresh form, then delete.
    CAddEditAlertDlg other(nullptr, false);
    other.InitDialog();
    auto* otherDescription = Ctl<QComboBox>(&other, 1335);
    // A fresh dialog lists the stored profile at row 0; loading it restores field, direction and
    // auto-reset.
    otherDescription->setCurrentIndex(0);
    Click(&other, 1259);
    EXPECT_EQ(Ctl<QComboBox>(&other, 1066)->currentText(), QStringLiteral("Last"));
    EXPECT_EQ(Ctl<QComboBox>(&other, 1067)->currentData().toInt(), 2);
    EXPECT_TRUE(Ctl<QCheckBox>(&other, 1474)->isChecked());
    // Delete finds the profile despite the spaces and lower case, then empties both the list and
    // the combo.
    otherDescription->setEditText(QStringLiteral(" gap up "));
    Click(&other, 1026);
    EXPECT_TRUE(CAlertProfileList::Instance().Profiles().empty());
    EXPECT_EQ(otherDescription->count(), 0);
}

// A profile's field is found in any letter case, as the dialog finds every field it is given:
// a file written by hand ("Field=LAST") loads its field, and a copy saved from it keeps it.
TEST_F(AddEditAlertTest, LoadingAProfileFindsItsFieldInAnyCase)
{
    const struct {
        const char* stored;
        const char* selected;
    } cases[] = {{"LAST", "Last"}, {"last", "Last"}, {"custom", "Custom"}, {"NoSuchField", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CAlertProfile profile;
        profile.m_description = "Hand made";
        profile.m_field = c.stored;
        profile.m_formula = "Last > 1";
        // m_custom is set only for the case that names the Custom row.
        profile.m_custom = std::string(c.selected) == "Custom";
        CAlertProfileList::Instance().SetProfile(profile.m_description, profile);
        CAddEditAlertDlg dialog(nullptr, false);
        dialog.InitDialog();
        auto* description = Ctl<QComboBox>(&dialog, 1335);
        description->setCurrentIndex(description->findText(QStringLiteral("Hand made")));
        Click(&dialog, 1259);
        EXPECT_EQ(Ctl<QComboBox>(&dialog, 1066)->currentText().toStdString(), c.selected);
        // An empty selected text marks the unknown field; no copy is saved for it.
        if (*c.selected) {
            description->setEditText(QStringLiteral("Copy"));
            Click(&dialog, 1258);
            const CAlertProfile* copy = CAlertProfileList::Instance().FindProfile("Copy");
            ASSERT_TRUE(copy);
            // The copy stores the combo's row text ("Last", "Custom"), not the case the profile
            // was written in.
            EXPECT_EQ(copy->m_field, c.selected);
        }
        // Empties the singleton so the next case finds only its own "Hand made" profile.
        CAlertProfileList::Instance().Clear();
    }
}

} // namespace

// A new alert as a hand makes it: the symbol typed where the dialog starts, then a click straight
// into the Field box opens its list at once, and a row taken from it with the keys is the field.
TEST_F(AddEditAlertTest, AClickIntoFieldRightAfterTypingTheSymbolOpensItsList)
{
    CAddEditAlertDlg dialog(nullptr, false);
    dialog.show();
    // The dialog must be exposed before keys and clicks sent to its window reach its widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWindow* window = dialog.windowHandle();
    auto* symbol = Ctl<QLineEdit>(&dialog, 1255);
    auto* field = Ctl<QComboBox>(&dialog, 1066);
    // Focus starts on the symbol edit, so the keys typed into the window land there.
    ASSERT_EQ(QApplication::focusWidget(), symbol);
    for (const char c : {'I', 'B', 'M'})
        QTest::keyClick(window, c);
    EXPECT_EQ(symbol->text(), QStringLiteral("IBM"));
    // The click point is the combo's centre mapped into dialog coordinates, since the window takes
    // dialog-relative positions.
    QTest::mouseClick(window, Qt::LeftButton, {}, field->mapTo(&dialog, field->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
        << "the Field list opened at the first click";
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    // Down then Return takes row 1, the first row after Custom, so the alert is a field alert.
    QTest::keyClick(list->windowHandle(), Qt::Key_Down);
    QTest::keyClick(list->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    EXPECT_EQ(field->currentIndex(), 1);
    EXPECT_EQ(symbol->text(), QStringLiteral("IBM"));
    EXPECT_TRUE(Ctl<QLineEdit>(&dialog, 1061)->isEnabled()) << "a field alert: the target is asked";
}
