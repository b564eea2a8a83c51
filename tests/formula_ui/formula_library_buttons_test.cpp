// The formula library's Save, Load and Delete buttons over the real library file: which entry a
// name means when two names differ only in case, what Load does without a name, and how a save
// the file cannot take is told.
#include "tests/formula_ui/dialog_driver.h"

#include "formula_ui/add_edit_alert_dlg.h"
#include "formula_ui/alert_on_line_dlg.h"
#include "formula_ui/color_study_dlg.h"
#include "formula_ui/criteria_dlgs.h"
#include "formula_ui/study_formula_dlg.h"

#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <functional>
#include <memory>

namespace {

const char kTwinFile[] = "[AlertMgr]\nVersion=1.0\nCount=2\n"
                         "Name=Gap Up\n<StartExpr>\nOpen > Close.1\r\nAND Volume > 1000\n<EndExpr>\n"
                         "Name=gap up\n<StartExpr>\nClose < Open\n<EndExpr>\n";

QByteArray ReadLibraryFile()
{
    // Returns the library file's bytes exactly as written, or an empty array when the path cannot
    // be opened for reading, for example when it is missing or a folder stands in its place.
    QFile file(CFormulaLib::DefaultPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The library as the program has it after start-up with this file.
void StartWithLibraryFile(const QByteArray& text)
{
    // Removes both a folder and a file at the path, since a failed-save test may leave a folder
    // there. Otherwise the open for writing below would fail. The shared library is then emptied
    // before Load, so its entries come from this text alone and not from an earlier host's run.
    const QString path = CFormulaLib::DefaultPath();
    QDir(path).removeRecursively();
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    CFormulaLib::Instance().Clear();
    CFormulaLib::Instance().Load();
}

// Lists the combo's item texts in row order, so a test can compare the whole list and its order in
// one expectation.
QStringList Rows(const QComboBox* combo)
{
    QStringList rows;
    for (int i = 0; i < combo->count(); ++i)
        rows << combo->itemText(i);
    return rows;
}

// The hosts of the library buttons: the panel of the formula dialogs and the library-only
// group of the Hot List and Scanner dialogs.
struct Host {
    // Shown through SCOPED_TRACE, so a failure names the dialog it happened in.
    const char* name;
    // Builds the dialog and runs its InitDialog, so the library combo is already filled from the
    // library when the test starts.
    std::function<std::unique_ptr<QDialog>()> open;
    // The control id of the host's formula edit, which differs by dialog: 1004 in the study
    // formula dialog and 1049 in the Hot List and Scanner dialogs.
    int formulaEdit;
};

const Host kHosts[] = {
    {"Formula Study",
     [] {
         auto dialog = std::make_unique<CStudyFormulaDlg>(nullptr, nullptr);
         dialog->InitDialog();
         return std::unique_ptr<QDialog>(std::move(dialog));
     },
     1004},
    {"Hot List",
     [] {
         auto dialog = std::make_unique<CHotListDlg>(nullptr);
         dialog->InitDialog();
         return std::unique_ptr<QDialog>(std::move(dialog));
     },
     1049},
    {"Scanner",
     [] {
         auto dialog = std::make_unique<CScannerDlg>(nullptr);
         dialog->InitDialog();
         return std::unique_ptr<QDialog>(std::move(dialog));
     },
     1049},
};

class FormulaLibraryButtons : public FormulaDialogTest {
protected:
    // Removes whatever stands at the library path, file or folder, and empties the shared library,
    // so the next test starts from nothing.
    void TearDown() override
    {
        QDir(CFormulaLib::DefaultPath()).removeRecursively();
        QFile::remove(CFormulaLib::DefaultPath());
        CFormulaLib::Instance().Clear();
    }
};

// Two entries whose names differ only in case: each button acts on the entry the user chose,
// and the other one stays as it was, in the file too.
TEST_F(FormulaLibraryButtons, TheChosenOfTwoNamesDifferingInCaseIsTheOneLoadedSavedAndDeleted)
{
    // Each host runs through the same steps from a freshly written file, because the steps before
    // have rewritten both the file and the shared library.
    for (const Host& host : kHosts) {
        SCOPED_TRACE(host.name);
        StartWithLibraryFile(kTwinFile);
        const auto dialog = host.open();
        // Both twins are listed in file order, with neither merged into the other by case.
        auto* names = Ctl<QComboBox>(dialog.get(), 1005);
        auto* edit = Ctl<QPlainTextEdit>(dialog.get(), host.formulaEdit);
        ASSERT_EQ(Rows(names), (QStringList{"Gap Up", "gap up"}));

        // Row 1 is "gap up". Loading it must give its own formula "Close < Open" and not the first
        // twin's.
        names->setCurrentIndex(1);
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Close < Open"));
        names->setCurrentIndex(0);
        Click(dialog.get(), 1259);
        // The stored "\r\n" in the first twin's formula reaches the edit as a plain newline.
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Open > Close.1\nAND Volume > 1000"));

        // Saving over row 1 rewrites only that entry. The untouched first twin is written back
        // byte for byte, including its "\r\n".
        names->setCurrentIndex(1);
        edit->setPlainText(QStringLiteral("Close < Open - 1"));
        Click(dialog.get(), 1258);
        EXPECT_EQ(ReadLibraryFile(), QByteArray("[AlertMgr]\nVersion=1.0\nCount=2\n"
                                                "Name=Gap Up\n<StartExpr>\nOpen > Close.1\r\nAND Volume > 1000\n<EndExpr>\n"
                                                "Name=gap up\n<StartExpr>\nClose < Open - 1\n<EndExpr>\n"));

        // Deleting row 1 drops the count from 2 to 1 and leaves "Gap Up" in both the combo and the
        // file.
        names->setCurrentIndex(1);
        Click(dialog.get(), 1026);
        EXPECT_EQ(Rows(names), QStringList{"Gap Up"});
        EXPECT_EQ(ReadLibraryFile(), QByteArray("[AlertMgr]\nVersion=1.0\nCount=1\n"
                                                "Name=Gap Up\n<StartExpr>\nOpen > Close.1\r\nAND Volume > 1000\n<EndExpr>\n"));

        // With no exact twin left, a name in another case still means the stored entry, which
        // keeps its spelling.
        names->setEditText(QStringLiteral("GAP UP"));
        // Saving under "GAP UP" replaces the formula of "Gap Up", so the combo still has one row.
        // The new text is written with a plain newline, and the old "\r\n" is gone.
        edit->setPlainText(QStringLiteral("Open > High.1"));
        Click(dialog.get(), 1258);
        EXPECT_EQ(Rows(names), QStringList{"Gap Up"});
        EXPECT_EQ(ReadLibraryFile(), QByteArray("[AlertMgr]\nVersion=1.0\nCount=1\n"
                                                "Name=Gap Up\n<StartExpr>\nOpen > High.1\n<EndExpr>\n"));
        // None of the steps above may raise a message box.
        EXPECT_TRUE(BoxTexts(boxes).isEmpty());
    }
}

// Load takes the name the box shows: with none, or one the library does not hold, the formula
// being written stays.
TEST_F(FormulaLibraryButtons, LoadWithoutANameOrWithAnUnknownOneKeepsTheFormula)
{
    // The same library file is rewritten for each host, so every host starts with "Breakout" as
    // the only entry.
    for (const Host& host : kHosts) {
        SCOPED_TRACE(host.name);
        StartWithLibraryFile("[AlertMgr]\nVersion=1.0\nCount=1\nName=Breakout\n<StartExpr>\nLast > 20\n<EndExpr>\n");
        const auto dialog = host.open();
        auto* names = Ctl<QComboBox>(dialog.get(), 1005);
        auto* edit = Ctl<QPlainTextEdit>(dialog.get(), host.formulaEdit);
        // The name box starts empty after InitDialog, which is the "no name" case tested first.
        ASSERT_EQ(names->currentText(), QString());

        // A formula the user is writing. Each failed load below must leave it exactly as it is.
        edit->setPlainText(QStringLiteral("Mine > 1"));
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Mine > 1"));
        // A name made only of blanks counts as no name.
        names->setEditText(QStringLiteral("   "));
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Mine > 1"));
        // "Breakdown" is not in the library, so nothing is loaded and the edit is not cleared.
        names->setEditText(QStringLiteral("Breakdown"));
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Mine > 1"));

        // The known name, as a control: Load does work here and replaces the edit's text.
        names->setEditText(QStringLiteral("Breakout"));
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Last > 20"));
        EXPECT_TRUE(BoxTexts(boxes).isEmpty());
    }
}

// A library file that cannot be written (a folder stands in its place): Save and Delete tell
// the user why, and the library keeps the change for a later save that succeeds.
TEST_F(FormulaLibraryButtons, ASaveTheFileCannotTakeIsToldAndTheLibraryKeepsTheChange)
{
    for (const Host& host : kHosts) {
        SCOPED_TRACE(host.name);
        // The file is valid at start-up, so the dialog opens with "Old" listed before the path is
        // made unwritable.
        StartWithLibraryFile("[AlertMgr]\nVersion=1.0\nCount=1\nName=Old\n<StartExpr>\nLast > 1\n<EndExpr>\n");
        const auto dialog = host.open();
        auto* names = Ctl<QComboBox>(dialog.get(), 1005);
        auto* edit = Ctl<QPlainTextEdit>(dialog.get(), host.formulaEdit);
        // Replaces the file with a folder of the same path, so any later attempt to write the
        // library fails.
        QFile::remove(CFormulaLib::DefaultPath());
        ASSERT_TRUE(QDir().mkpath(CFormulaLib::DefaultPath()));

        names->setEditText(QStringLiteral("MyF"));
        edit->setPlainText(QStringLiteral("Close > Open"));
        Click(dialog.get(), 1258);
        // Exactly one box, so the failed save is reported once and not repeated.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const MessageBoxRequest saved = boxes.boxes[0];
        EXPECT_EQ(saved.icon, QMessageBox::Warning);
        EXPECT_EQ(saved.caption, AppCaption());
        // The message starts with the sentence that names the path with native separators.
        EXPECT_TRUE(saved.text.startsWith(QStringLiteral("The formula library could not be saved to %1")
                                              .arg(QDir::toNativeSeparators(CFormulaLib::DefaultPath()))))
            << saved.text.toStdString();
        // The message must be longer than that sentence with its full stop, so a reason follows
        // it.
        EXPECT_GT(saved.text.size(), QStringLiteral("The formula library could not be saved to %1.")
                                         .arg(QDir::toNativeSeparators(CFormulaLib::DefaultPath())).size())
            << "the reason is missing: " << saved.text.toStdString();
        // The new entry is kept in memory and in the combo even though it never reached the file.
        EXPECT_EQ(CFormulaLib::Instance().GetFormula("MyF"), "Close > Open");
        EXPECT_EQ(Rows(names), (QStringList{"Old", "MyF"}));

        // Delete also ends in a save. It fails with the same message, yet "Old" is still removed
        // from the combo and from the library.
        names->setEditText(QStringLiteral("Old"));
        Click(dialog.get(), 1026);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[1].text, saved.text);
        EXPECT_EQ(Rows(names), QStringList{"MyF"});
        ASSERT_EQ(CFormulaLib::Instance().Entries().size(), 1u);

        // Once the file can be written again, the next save carries every change.
        ASSERT_TRUE(QDir(CFormulaLib::DefaultPath()).removeRecursively());
        // Saving again after the folder is gone writes no new box (the count stays 2). The file
        // now holds only "MyF", so the earlier deletion of "Old" is written too.
        names->setEditText(QStringLiteral("MyF"));
        Click(dialog.get(), 1258);
        EXPECT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(ReadLibraryFile(), QByteArray("[AlertMgr]\nVersion=1.0\nCount=1\n"
                                                "Name=MyF\n<StartExpr>\nClose > Open\n<EndExpr>\n"));
        // The recorder belongs to the fixture and persists across hosts, so it is emptied for the
        // next host's counts, which start from 1.
        boxes.boxes.clear();
    }
}

// --- the Color Study dialog's study library, whose buttons answer the same questions ----------

QStringList RuleRows(QDialog* dialog)
{
    // Reads column 0 of every row in the rule list 1027, which holds each rule's formula text.
    QStringList rows;
    const QAbstractItemModel* model = Ctl<QAbstractItemView>(dialog, 1027)->model();
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 0).data().toString();
    return rows;
}

QByteArray ReadStudyLibraryFile()
{
    // Empty when the study library path cannot be read, as in ReadLibraryFile.
    QFile file(CColorStudyLib::DefaultPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void StartWithStudyLibraryFile(const QByteArray& text)
{
    // Same steps as StartWithLibraryFile: clear any folder or file at the path, write the text,
    // then reload the shared study library from it alone.
    const QString path = CColorStudyLib::DefaultPath();
    QDir(path).removeRecursively();
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    CColorStudyLib::Instance().Entries().clear();
    CColorStudyLib::Instance().Load();
}

// Two study entries whose names differ only in case, each with one different rule, so it is clear
// which one a button acted on.
const char kTrendA[] = "Name=Trend\nCount=1\nColor=255\n<StartExpr>\nLast > 1\n<EndExpr>\n";
const char kTrendB[] = "Name=trend\nCount=1\nColor=65280\n<StartExpr>\nLast < 1\n<EndExpr>\n";

class ColorStudyLibraryButtons : public FormulaDialogTest {
protected:
    // Leaves no file or folder at the study library path and no entries in the shared study
    // library.
    void TearDown() override
    {
        QDir(CColorStudyLib::DefaultPath()).removeRecursively();
        QFile::remove(CColorStudyLib::DefaultPath());
        CColorStudyLib::Instance().Entries().clear();
    }
};

TEST_F(ColorStudyLibraryButtons, TheChosenOfTwoNamesDifferingInCaseIsTheOneLoadedAndDeleted)
{
    StartWithStudyLibraryFile(QByteArray("[ColorStudyMgr]\nVersion=1.0\nCount=2\n") + kTrendA + kTrendB);
    CColorStudyDlg dialog(nullptr, ColorStudyValues{});
    dialog.InitDialog();
    auto* names = Ctl<QComboBox>(&dialog, 1049);
    // Both twins are listed separately, in file order.
    ASSERT_EQ(Rows(names), (QStringList{"Trend", "trend"}));

    // Row 1 ("trend") loads only its own rule, and row 0 loads the other twin's rule in its place.
    names->setCurrentIndex(1);
    Click(&dialog, 1261);
    EXPECT_EQ(RuleRows(&dialog), QStringList{"Last < 1"});
    names->setCurrentIndex(0);
    Click(&dialog, 1261);
    EXPECT_EQ(RuleRows(&dialog), QStringList{"Last > 1"});

    // Deleting row 1 rewrites the file as the header plus kTrendA byte for byte, with the count at
    // 1.
    names->setCurrentIndex(1);
    Click(&dialog, 1028);
    EXPECT_EQ(Rows(names), QStringList{"Trend"});
    EXPECT_EQ(ReadStudyLibraryFile(), QByteArray("[ColorStudyMgr]\nVersion=1.0\nCount=1\n") + kTrendA);
    EXPECT_TRUE(BoxTexts(boxes).isEmpty());
}

TEST_F(ColorStudyLibraryButtons, LoadWithoutANameOrWithAnUnknownOneKeepsTheRules)
{
    StartWithStudyLibraryFile(QByteArray("[ColorStudyMgr]\nVersion=1.0\nCount=1\n") + kTrendA);
    // The dialog opens with one rule of its own, which a failed load must keep.
    ColorStudyValues mine;
    mine.formulas = {QStringLiteral("Last = 7")};
    mine.colors = {0x123456};
    CColorStudyDlg dialog(nullptr, mine);
    dialog.InitDialog();
    auto* names = Ctl<QComboBox>(&dialog, 1049);
    // The name box starts empty, which is the first case tried.
    ASSERT_EQ(names->currentText(), QString());

    // Neither an empty name nor the unknown "Range" changes the rule list. Only "Trend" loads its
    // rule.
    Click(&dialog, 1261);
    EXPECT_EQ(RuleRows(&dialog), QStringList{"Last = 7"});
    names->setEditText(QStringLiteral("Range"));
    Click(&dialog, 1261);
    EXPECT_EQ(RuleRows(&dialog), QStringList{"Last = 7"});
    names->setEditText(QStringLiteral("Trend"));
    Click(&dialog, 1261);
    EXPECT_EQ(RuleRows(&dialog), QStringList{"Last > 1"});
}

TEST_F(ColorStudyLibraryButtons, ASaveTheFileCannotTakeIsToldAndTheLibraryKeepsTheChange)
{
    StartWithStudyLibraryFile(QByteArray("[ColorStudyMgr]\nVersion=1.0\nCount=1\n") + kTrendA);
    ColorStudyValues mine;
    mine.formulas = {QStringLiteral("Last = 7")};
    mine.colors = {255};
    CColorStudyDlg dialog(nullptr, mine);
    dialog.InitDialog();
    auto* names = Ctl<QComboBox>(&dialog, 1049);
    // Replaces the study library file with a folder, so writing it fails from here on.
    QFile::remove(CColorStudyLib::DefaultPath());
    ASSERT_TRUE(QDir().mkpath(CColorStudyLib::DefaultPath()));
    // The expected sentence ends with a full stop. The prefix check drops it, and the size check
    // needs more text than the whole sentence, which means a reason follows.
    const QString told = QStringLiteral("The color study library could not be saved to %1.")
                             .arg(QDir::toNativeSeparators(CColorStudyLib::DefaultPath()));

    names->setEditText(QStringLiteral("Seven"));
    Click(&dialog, 1260);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(told.chopped(1))) << boxes.boxes[0].text.toStdString();
    EXPECT_GT(boxes.boxes[0].text.size(), told.size()) << "the reason is missing";
    // After the failed save, the library still holds both "Trend" and the new "Seven".
    EXPECT_EQ(CColorStudyLib::Instance().Entries().size(), 2u);

    // Deleting "Trend" fails to write with the same message, yet the combo keeps only "Seven".
    names->setEditText(QStringLiteral("Trend"));
    Click(&dialog, 1028);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, boxes.boxes[0].text);
    EXPECT_EQ(Rows(names), QStringList{"Seven"});

    // Once the folder is gone, the save shows no new box. The file holds only "Seven", with the
    // dialog's own rule and color.
    ASSERT_TRUE(QDir(CColorStudyLib::DefaultPath()).removeRecursively());
    names->setEditText(QStringLiteral("Seven"));
    Click(&dialog, 1260);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(ReadStudyLibraryFile(), QByteArray("[ColorStudyMgr]\nVersion=1.0\nCount=1\n"
                                                 "Name=Seven\nCount=1\nColor=255\n<StartExpr>\nLast = 7\n<EndExpr>\n"));
}

// --- the alert dialogs' profile library -------------------------------------------------------

const Host kProfileHosts[] = {
    {"Add/Edit Alert",
     [] {
         // The profile hosts have no formula edit to read, so their formulaEdit field is 0 below.
         auto dialog = std::make_unique<CAddEditAlertDlg>(nullptr, false);
         dialog->InitDialog();
         return std::unique_ptr<QDialog>(std::move(dialog));
     },
     0},
    {"Add Alert on Line",
     [] {
         auto dialog = std::make_unique<CAddAlertOnLineDlg>(nullptr);
         // The symbol is set before InitDialog, so it is in place when the dialog sets itself up.
         dialog->m_symbol = QStringLiteral("IBM,D");
         dialog->InitDialog();
         return std::unique_ptr<QDialog>(std::move(dialog));
     },
     0},
};

class AlertProfileLibraryButtons : public FormulaDialogTest {
protected:
    void SetUp() override
    {
        // Runs the base fixture's set-up first, then adds a profile whose auto-reset is on.
        // Loading it is the one load that can check box 1474.
        FormulaDialogTest::SetUp();
        CAlertProfile resets;
        resets.m_description = "Resets";
        resets.m_autoReset = 1;
        CAlertProfileList::Instance().SetProfile("Resets", resets);
    }
    void TearDown() override
    {
        // Removes any file or folder left at the profile list path and empties the shared profile
        // list.
        QDir(CAlertProfileList::DefaultPath()).removeRecursively();
        QFile::remove(CAlertProfileList::DefaultPath());
        CAlertProfileList::Instance().Clear();
    }
};

TEST_F(AlertProfileLibraryButtons, LoadWithoutADescriptionOrWithAnUnknownOneKeepsTheForm)
{
    for (const Host& host : kProfileHosts) {
        SCOPED_TRACE(host.name);
        const auto dialog = host.open();
        auto* descriptions = Ctl<QComboBox>(dialog.get(), 1335);
        auto* autoReset = Ctl<QCheckBox>(dialog.get(), 1474);
        // Starts unchecked, so only a load of "Resets" can turn the box on.
        autoReset->setChecked(false);

        // Neither an empty description nor the unknown "Other" changes the box. "Resets" checks
        // it.
        descriptions->setEditText(QString());
        Click(dialog.get(), 1259);
        EXPECT_FALSE(autoReset->isChecked());
        descriptions->setEditText(QStringLiteral("Other"));
        Click(dialog.get(), 1259);
        EXPECT_FALSE(autoReset->isChecked());
        descriptions->setEditText(QStringLiteral("Resets"));
        Click(dialog.get(), 1259);
        EXPECT_TRUE(autoReset->isChecked());
        EXPECT_TRUE(BoxTexts(boxes).isEmpty());
    }
}

TEST_F(AlertProfileLibraryButtons, ASaveTheFileCannotTakeIsToldAndTheListKeepsTheChange)
{
    // Unlike the formula test, the prefix checked here includes the full stop, and the size check
    // requires a reason after it.
    const QString told = QStringLiteral("The alert profile list could not be saved to %1.")
                             .arg(QDir::toNativeSeparators(CAlertProfileList::DefaultPath()));
    for (const Host& host : kProfileHosts) {
        SCOPED_TRACE(host.name);
        const auto dialog = host.open();
        auto* descriptions = Ctl<QComboBox>(dialog.get(), 1335);
        // Replaces the profile list file with a folder, so each save attempt fails.
        QFile::remove(CAlertProfileList::DefaultPath());
        ASSERT_TRUE(QDir().mkpath(CAlertProfileList::DefaultPath()));

        descriptions->setEditText(QStringLiteral("Mine"));
        Click(dialog.get(), 1258);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(told)) << boxes.boxes[0].text.toStdString();
        EXPECT_GT(boxes.boxes[0].text.size(), told.size()) << "the reason is missing";
        // The failed save still adds "Mine" to the shared list.
        EXPECT_NE(CAlertProfileList::Instance().FindProfile("Mine"), nullptr);

        // Deleting "Mine" also fails to write and repeats the same message, but the profile is
        // gone from the list.
        descriptions->setEditText(QStringLiteral("Mine"));
        Click(dialog.get(), 1026);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[1].text, boxes.boxes[0].text);
        EXPECT_EQ(CAlertProfileList::Instance().FindProfile("Mine"), nullptr);

        // Clears the folder and the recorded boxes, so the next host starts with a writable path
        // and a count of 0.
        ASSERT_TRUE(QDir(CAlertProfileList::DefaultPath()).removeRecursively());
        boxes.boxes.clear();
    }
}

} // namespace
