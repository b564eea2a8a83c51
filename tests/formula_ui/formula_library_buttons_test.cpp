// The formula library's Save, Load and Delete buttons over the real library file: which entry a
// name means when two names differ only in case, what Load does without a name, and how a save
// the file cannot take is told.
#include "tests/formula_ui/dialog_driver.h"

#include "formula_ui/criteria_dlgs.h"
#include "formula_ui/study_formula_dlg.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <functional>
#include <memory>

namespace {

const char kTwinFile[] = "[AlertMgr]\nVersion=1.0\nCount=2\n"
                         "Name=Gap Up\n<StartExpr>\nOpen > Close.1\r\nAND Volume > 1000\n<EndExpr>\n"
                         "Name=gap up\n<StartExpr>\nClose < Open\n<EndExpr>\n";

QByteArray ReadLibraryFile()
{
    QFile file(CFormulaLib::DefaultPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The library as the program has it after start-up with this file.
void StartWithLibraryFile(const QByteArray& text)
{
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
    const char* name;
    std::function<std::unique_ptr<QDialog>()> open;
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
    for (const Host& host : kHosts) {
        SCOPED_TRACE(host.name);
        StartWithLibraryFile(kTwinFile);
        const auto dialog = host.open();
        auto* names = Ctl<QComboBox>(dialog.get(), 1005);
        auto* edit = Ctl<QPlainTextEdit>(dialog.get(), host.formulaEdit);
        ASSERT_EQ(Rows(names), (QStringList{"Gap Up", "gap up"}));

        names->setCurrentIndex(1);
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Close < Open"));
        names->setCurrentIndex(0);
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Open > Close.1\nAND Volume > 1000"));

        names->setCurrentIndex(1);
        edit->setPlainText(QStringLiteral("Close < Open - 1"));
        Click(dialog.get(), 1258);
        EXPECT_EQ(ReadLibraryFile(), QByteArray("[AlertMgr]\nVersion=1.0\nCount=2\n"
                                                "Name=Gap Up\n<StartExpr>\nOpen > Close.1\r\nAND Volume > 1000\n<EndExpr>\n"
                                                "Name=gap up\n<StartExpr>\nClose < Open - 1\n<EndExpr>\n"));

        names->setCurrentIndex(1);
        Click(dialog.get(), 1026);
        EXPECT_EQ(Rows(names), QStringList{"Gap Up"});
        EXPECT_EQ(ReadLibraryFile(), QByteArray("[AlertMgr]\nVersion=1.0\nCount=1\n"
                                                "Name=Gap Up\n<StartExpr>\nOpen > Close.1\r\nAND Volume > 1000\n<EndExpr>\n"));

        // With no exact twin left, a name in another case still means the stored entry, which
        // keeps its spelling.
        names->setEditText(QStringLiteral("GAP UP"));
        edit->setPlainText(QStringLiteral("Open > High.1"));
        Click(dialog.get(), 1258);
        EXPECT_EQ(Rows(names), QStringList{"Gap Up"});
        EXPECT_EQ(ReadLibraryFile(), QByteArray("[AlertMgr]\nVersion=1.0\nCount=1\n"
                                                "Name=Gap Up\n<StartExpr>\nOpen > High.1\n<EndExpr>\n"));
        EXPECT_TRUE(BoxTexts(boxes).isEmpty());
    }
}

// Load takes the name the box shows: with none, or one the library does not hold, the formula
// being written stays.
TEST_F(FormulaLibraryButtons, LoadWithoutANameOrWithAnUnknownOneKeepsTheFormula)
{
    for (const Host& host : kHosts) {
        SCOPED_TRACE(host.name);
        StartWithLibraryFile("[AlertMgr]\nVersion=1.0\nCount=1\nName=Breakout\n<StartExpr>\nLast > 20\n<EndExpr>\n");
        const auto dialog = host.open();
        auto* names = Ctl<QComboBox>(dialog.get(), 1005);
        auto* edit = Ctl<QPlainTextEdit>(dialog.get(), host.formulaEdit);
        ASSERT_EQ(names->currentText(), QString());

        edit->setPlainText(QStringLiteral("Mine > 1"));
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Mine > 1"));
        names->setEditText(QStringLiteral("   "));
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Mine > 1"));
        names->setEditText(QStringLiteral("Breakdown"));
        Click(dialog.get(), 1259);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("Mine > 1"));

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
        StartWithLibraryFile("[AlertMgr]\nVersion=1.0\nCount=1\nName=Old\n<StartExpr>\nLast > 1\n<EndExpr>\n");
        const auto dialog = host.open();
        auto* names = Ctl<QComboBox>(dialog.get(), 1005);
        auto* edit = Ctl<QPlainTextEdit>(dialog.get(), host.formulaEdit);
        QFile::remove(CFormulaLib::DefaultPath());
        ASSERT_TRUE(QDir().mkpath(CFormulaLib::DefaultPath()));

        names->setEditText(QStringLiteral("MyF"));
        edit->setPlainText(QStringLiteral("Close > Open"));
        Click(dialog.get(), 1258);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const MessageBoxRequest saved = boxes.boxes[0];
        EXPECT_EQ(saved.icon, QMessageBox::Warning);
        EXPECT_EQ(saved.caption, AppCaption());
        EXPECT_TRUE(saved.text.startsWith(QStringLiteral("The formula library could not be saved to %1")
                                              .arg(QDir::toNativeSeparators(CFormulaLib::DefaultPath()))))
            << saved.text.toStdString();
        EXPECT_GT(saved.text.size(), QStringLiteral("The formula library could not be saved to %1.")
                                         .arg(QDir::toNativeSeparators(CFormulaLib::DefaultPath())).size())
            << "the reason is missing: " << saved.text.toStdString();
        EXPECT_EQ(CFormulaLib::Instance().GetFormula("MyF"), "Close > Open");
        EXPECT_EQ(Rows(names), (QStringList{"Old", "MyF"}));

        names->setEditText(QStringLiteral("Old"));
        Click(dialog.get(), 1026);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[1].text, saved.text);
        EXPECT_EQ(Rows(names), QStringList{"MyF"});
        ASSERT_EQ(CFormulaLib::Instance().Entries().size(), 1u);

        // Once the file can be written again, the next save carries every change.
        ASSERT_TRUE(QDir(CFormulaLib::DefaultPath()).removeRecursively());
        names->setEditText(QStringLiteral("MyF"));
        Click(dialog.get(), 1258);
        EXPECT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(ReadLibraryFile(), QByteArray("[AlertMgr]\nVersion=1.0\nCount=1\n"
                                                "Name=MyF\n<StartExpr>\nClose > Open\n<EndExpr>\n"));
        boxes.boxes.clear();
    }
}

} // namespace
