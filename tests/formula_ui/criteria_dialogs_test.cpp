#include "tests/formula_ui/dialog_driver.h"
#include "tests/util/up_down_driver.h"

#include "util/profile.h"
#include "formula_ui/criteria_dlgs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

namespace {

class HotListTest : public FormulaDialogTest {
protected:
    void SetUp() override
    {
        FormulaDialogTest::SetUp();
        GetCriteriaDialogServices().hotListNames = [] {
            return QStringList{QStringLiteral("NASDAQ Gainers"), QStringLiteral("NYSE Losers"), QStringLiteral("Volume")};
        };
    }
    void TearDown() override { GetCriteriaDialogServices() = {}; }

    // The two dialogs' number boxes, each dialog ready to take OK: a hot list of one selected
    // list, a scanner rescanning one stored list with a formula.
    static void OneStoredList()
    {
        WriteProfileInt(QStringLiteral("MyLists"), QStringLiteral("Count"), 1);
        WriteProfileString(QStringLiteral("MyLists"), QStringLiteral("List0"), QStringLiteral("/lists/tech.txt"));
    }
    static std::unique_ptr<QDialog> hotList()
    {
        auto dialog = std::make_unique<CHotListDlg>(nullptr);
        dialog->m_selectedNames = {QStringLiteral("Volume")};
        return dialog;
    }
    static std::unique_ptr<QDialog> scanner()
    {
        auto dialog = std::make_unique<CScannerDlg>(nullptr);
        dialog->m_listNames = {QStringLiteral("/lists/tech.txt")};
        dialog->m_formulaText = QStringLiteral("Last > 1");
        dialog->m_rescan = true;
        return dialog;
    }
    static int items(QDialog* d) { return static_cast<CHotListDlg*>(d)->m_items; }
    static int refresh(QDialog* d) { return static_cast<CHotListDlg*>(d)->m_refreshRate; }
    static int minutes(QDialog* d) { return static_cast<CScannerDlg*>(d)->m_rescanMinutes; }
};

TEST_F(HotListTest, OneSelectedListKeepsTheRadiosOffAndNamesTheTitle)
{
    CHotListDlg dialog(nullptr);
    dialog.m_selectedNames = {QStringLiteral("nyse losers")};
    dialog.InitDialog();
    auto* lists = Ctl<QListWidget>(&dialog, 1050);
    EXPECT_TRUE(lists->item(1)->isSelected());
    EXPECT_FALSE(Ctl<QRadioButton>(&dialog, 1489)->isEnabled());
    EXPECT_TRUE(Ctl<QRadioButton>(&dialog, 1490)->isChecked());

    lists->item(1)->setSelected(false);
    lists->item(0)->setSelected(true);
    EXPECT_EQ(Ctl<QLineEdit>(&dialog, 1506)->text(), QStringLiteral("NASDAQ Gainers"));
    lists->item(2)->setSelected(true);
    EXPECT_EQ(Ctl<QLineEdit>(&dialog, 1506)->text(), QStringLiteral("Multiple"));
    EXPECT_TRUE(Ctl<QRadioButton>(&dialog, 1489)->isEnabled());
}

TEST_F(HotListTest, OkReplacesOutOfRangeNumbersAndChecksTheFilter)
{
    struct Case {
        const char* items;
        const char* refresh;
        const char* filter;
        bool selectList;
        int storedItems;
        int storedRefresh;
        const char* box;   // null: accepted
    } cases[] = {
        {"0", "400", "", true, 100, 30, nullptr},
        {"500", "0", "", true, 100, 0, nullptr},
        {"200", "300", "Last > 2", true, 200, 300, nullptr},
        {"1", "-1", "", false, 1, 30, "You must select one or more hotlists"},
        {"50", "30", "12", true, 50, 30, "This formula must contain a logical operator >, >=, <, <=, ="},
    };
    for (const Case& c : cases) {
        MessageBoxRecorder local;
        CHotListDlg dialog(nullptr);
        dialog.InitDialog();
        Ctl<QLineEdit>(&dialog, 1471)->setText(QString::fromLatin1(c.items));
        Ctl<QLineEdit>(&dialog, 1469)->setText(QString::fromLatin1(c.refresh));
        Ctl<QPlainTextEdit>(&dialog, 1049)->setPlainText(QString::fromLatin1(c.filter));
        if (c.selectList)
            Ctl<QListWidget>(&dialog, 1050)->item(0)->setSelected(true);
        dialog.accept();
        EXPECT_EQ(dialog.m_items, c.storedItems) << c.items;
        EXPECT_EQ(dialog.m_refreshRate, c.storedRefresh) << c.refresh;
        if (c.box) {
            EXPECT_EQ(BoxTexts(local), QStringList{QString::fromLatin1(c.box)});
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        } else {
            EXPECT_TRUE(local.boxes.empty()) << c.filter;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.m_selectedNames, QStringList{QStringLiteral("NASDAQ Gainers")});
        }
    }
}

// Every number box of the two dialogs takes the integer of its text, a box emptied or holding a
// bare sign giving 0, and then its own range rule: no box refuses what was typed or speaks of it.
// Typed as the user types and taken by OK.
TEST_F(HotListTest, EachNumberBoxTakesTheIntegerOfItsTextThenItsRange)
{
    OneStoredList();
    const struct {
        std::function<std::unique_ptr<QDialog>()> make;
        int edit;
        const char* typed;
        std::function<int(QDialog*)> stored;
        int expected;
    } cases[] = {
        // Refresh rate: 0 to 300 kept, else 30.
        {hotList, 1469, "", refresh, 0},
        {hotList, 1469, "-", refresh, 0},
        // Items in list: 1 to 200 kept, else 100.
        {hotList, 1471, "", items, 100},
        {hotList, 1471, "-", items, 100},
        // Rescan minutes: 1 to 300 kept, else 30.
        {scanner, 1496, "", minutes, 30},
        {scanner, 1496, "-", minutes, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edit << " \"" << c.typed << "\"");
        MessageBoxRecorder local;
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        auto* edit = Ctl<QLineEdit>(dialog.get(), c.edit);
        ASSERT_NE(edit, nullptr);
        TypeOver(edit, QString::fromLatin1(c.typed));
        ASSERT_EQ(edit->text().toStdString(), c.typed);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(local.boxes.empty()) << BoxTexts(local).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(c.stored(dialog.get()), c.expected);
    }
    RemoveProfileEntry(QStringLiteral("MyLists"), QStringLiteral("Count"));
}

TEST_F(HotListTest, ScannerNeedsAListAConditionAndKeepsMinutesInRange)
{
    WriteProfileInt(QStringLiteral("MyLists"), QStringLiteral("Count"), 3);
    WriteProfileString(QStringLiteral("MyLists"), QStringLiteral("List0"), QStringLiteral("/lists/tech.txt"));
    WriteProfileString(QStringLiteral("MyLists"), QStringLiteral("List1"), QString());
    WriteProfileString(QStringLiteral("MyLists"), QStringLiteral("List2"), QStringLiteral("/lists/banks.txt"));
    struct Case {
        const char* minutes;
        const char* formula;
        bool selectList;
        int storedMinutes;
        const char* box;
    } cases[] = {
        {"0", "Last > 1", true, 30, nullptr},
        {"301", "Last > 1", true, 30, nullptr},
        {"300", "Last > 1", true, 300, nullptr},
        {"5", "Last > 1", false, 5, "Please select a list to scan."},
        {"5", "  ", true, 5, "You must provide an expression"},
        {"5", "Last", true, 5, "This formula must contain a logical operator >, >=, <, <=, ="},
    };
    for (const Case& c : cases) {
        MessageBoxRecorder local;
        CScannerDlg dialog(nullptr);
        dialog.m_listNames = {QStringLiteral("/LISTS/BANKS.TXT")};
        dialog.InitDialog();
        auto* lists = Ctl<QListWidget>(&dialog, 1493);
        ASSERT_EQ(lists->count(), 2);
        EXPECT_TRUE(lists->item(1)->isSelected());
        EXPECT_FALSE(Ctl<QLineEdit>(&dialog, 1496)->isEnabled());
        EXPECT_EQ(Ctl<QLineEdit>(&dialog, 1496)->text(), QStringLiteral("5"));
        Click(&dialog, 1495);
        EXPECT_TRUE(Ctl<QLineEdit>(&dialog, 1496)->isEnabled());
        lists->item(1)->setSelected(c.selectList);
        Ctl<QLineEdit>(&dialog, 1496)->setText(QString::fromLatin1(c.minutes));
        Ctl<QPlainTextEdit>(&dialog, 1049)->setPlainText(QString::fromLatin1(c.formula));
        dialog.accept();
        if (c.box) {
            EXPECT_EQ(BoxTexts(local), QStringList{QString::fromLatin1(c.box)});
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            continue;
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.minutes;
        EXPECT_EQ(dialog.m_rescanMinutes, c.storedMinutes);
        EXPECT_TRUE(dialog.m_rescan);
        EXPECT_EQ(dialog.m_formulaText, QString::fromLatin1(c.formula));
    }
    RemoveProfileEntry(QStringLiteral("MyLists"), QStringLiteral("Count"));
}

// Each figure's up-down arrows sit on its own box, as in every other dialog: the Up key where the
// focus is and a click on the arrow step it within the arrows' range, Tab goes on to the next
// control, and a figure typed beyond the range (or the box emptied) reaches OK's rule as typed.
TEST_F(HotListTest, FiguresStepWithTheirArrowsAndOkJudgesWhatWasTyped)
{
    OneStoredList();
    const struct {
        std::function<std::unique_ptr<QDialog>()> make;
        int edit, spin, low, high, next;
        const char* typed;
        std::function<int(QDialog*)> stored;
        int expected;
        const char* box;   // null: accepted
    } cases[] = {
        {hotList, 1471, 1472, 0, 200, 1049, "500", items, 100, nullptr},
        {hotList, 1471, 1472, 0, 200, 1049, "", items, 100, nullptr},
        {hotList, 1469, 1470, 0, 300, 1506, "400", refresh, 30, nullptr},
        {hotList, 1469, 1470, 0, 300, 1506, "", refresh, 0, nullptr},
        {scanner, 1496, 1497, 0, 300, 1049, "0", minutes, 30, nullptr},
        {scanner, 1496, 1497, 0, 300, 1049, "", minutes, 30, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edit << " \"" << c.typed << "\"");
        MessageBoxRecorder local;
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        auto* edit = Ctl<QLineEdit>(dialog.get(), c.edit);
        auto* spin = Ctl<QAbstractSpinBox>(dialog.get(), c.spin);
        ASSERT_TRUE(edit && spin);
        EXPECT_EQ(edit->parentWidget(), spin) << "the arrows sit on the box itself";

        const int start = edit->text().toInt();
        edit->setFocus();
        PressKey(Qt::Key_Up);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(start + 1));
        ClickUpArrow(spin);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(start + 2));
        TypeOver(edit, QString::number(c.high));
        PressKey(Qt::Key_Up);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(c.high));
        TypeOver(edit, QString::number(c.low));
        PressKey(Qt::Key_Down);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(c.low));
        PressKey(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), std::to_string(c.next));

        TypeOver(edit, QString::fromLatin1(c.typed));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (c.box) {
            EXPECT_EQ(edit->text().toStdString(), c.typed);
            EXPECT_EQ(BoxTexts(local), QStringList{QString::fromLatin1(c.box)});
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
        } else {
            EXPECT_TRUE(local.boxes.empty());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(c.stored(dialog.get()), c.expected);
        }
    }
    RemoveProfileEntry(QStringLiteral("MyLists"), QStringLiteral("Count"));
}

} // namespace
