// Alt+letter in a dialog presses the button of that mnemonic from the multi-line text and formula
// boxes too, and never types the letter; Tab and Return keep their meaning in those boxes.
#include "util/dialog_keys.h"
#include "util/message_boxes.h"
#include "formula/formula_lib.h"
#include "formula_ui/add_edit_alert_dlg.h"
#include "formula_ui/color_study_dlg.h"
#include "formula_ui/criteria_dlgs.h"
#include "formula_ui/easy_alerts_dlg.h"
#include "formula_ui/formula_dlg.h"
#include "formula_ui/study_formula_dlg.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_model.h"
#include "sheets/sheet_import_dialogs.h"
#include "host/publish_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

class DialogKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallDialogKeys(QCoreApplication::instance()); }   // as the program does
    void SetUp() override { CFormulaLib::Instance().Clear(); }
    MessageBoxRecorder boxes;
};

// Shows the dialog, active, and types into its box.
QPlainTextEdit* TypeInto(QDialog& dialog, const char* box, const QString& text)
{
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* edit = dialog.findChild<QPlainTextEdit*>(QString::fromLatin1(box));
    EXPECT_NE(edit, nullptr) << box;
    if (!edit)
        return nullptr;
    edit->setFocus();
    QTest::keyClicks(edit, text);
    return edit;
}

QAbstractButton* ButtonOfMnemonic(QDialog& dialog, QChar letter)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->isVisible() && QKeySequence::mnemonic(button->text()) == QKeySequence(Qt::ALT | Qt::Key(letter.toUpper().unicode())))
            return button;
    return nullptr;
}

} // namespace

// The Formula dialog of Insert Formula Column: Alt+O from the formula box is OK.
TEST_F(DialogKeys, AltOInTheFormulaBoxIsOk)
{
    CFormulaDlg dialog(nullptr, QStringLiteral("Spread"), QString());
    QPlainTextEdit* edit = TypeInto(dialog, "1004", QStringLiteral("Ask - Bid"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.result() == QDialog::Accepted; }, 10000));
    EXPECT_EQ(dialog.Formula().toStdString(), "Ask - Bid");
    EXPECT_EQ(dialog.Name().toStdString(), "Spread");
    EXPECT_TRUE(boxes.boxes.empty());
}

// Every dialog with a multi-line box: the letter of its accepting button presses it from the box;
// a letter no button carries is not typed; Tab and Return go into the box.
TEST_F(DialogKeys, AltLetterPressesTheButtonFromEveryMultiLineBox)
{
    CGridModel grid;
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.InsertUserColumn(-1, "Symbol");
    const int formula = grid.InsertFormulaColumn(-1, "Spread", "Ask");
    const struct {
        const char* dialog;
        const char* box;
        char letter;   // of the button pressed
        std::function<std::unique_ptr<QDialog>()> make;
    } cases[] = {
        {"Formula", "1004", 'o', [] { return std::make_unique<CFormulaDlg>(nullptr, "n", QString()); }},
        {"Study Formula", "1004", 'o', [] { return std::make_unique<CStudyFormulaDlg>(nullptr, nullptr); }},
        {"Color Study", "1004", 'o', [] { return std::make_unique<CColorStudyDlg>(nullptr, ColorStudyValues{}); }},
        {"Hot List", "1049", 'o', [] { return std::make_unique<CHotListDlg>(nullptr); }},
        {"Scanner", "1049", 't', [] { return std::make_unique<CScannerDlg>(nullptr); }},   // "S&tart Scan"
        {"Add/Edit Alert", "1539", 'o',
         [] {
             auto alert = std::make_unique<CAddEditAlertDlg>(nullptr, false);
             alert->m_symbol = QStringLiteral("INDEX:COMPX");
             alert->m_custom = true;   // the custom formula box open
             alert->m_formula = QStringLiteral("Last > 1");
             return alert;
         }},
        {"Easy Alerts", "1539", 'a', [] { return std::make_unique<CEasyAlertsDlg>(nullptr, 0, nullptr, QString(), QString()); }},
        {"Quick Symbol Import", "1025", 'o',
         [] { return std::make_unique<CQuickSymbolImportDlg>(nullptr, std::function<std::string(bool)>{}); }},
        {"Publish To Support", "1025", 'o', [] { return std::make_unique<CPublishToSupportDlg>(nullptr); }},
        {"Column Properties", "1004", 'o', [&] { return std::make_unique<CSgPropertySheet>(nullptr, grid, formula, ColumnAbilities{}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        std::unique_ptr<QDialog> dialog = c.make();
        QPlainTextEdit* edit = TypeInto(*dialog, c.box, QStringLiteral("Last"));
        if (!edit)
            continue;
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Last"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Q, Qt::AltModifier);   // no button of these carries Q
        EXPECT_EQ(edit->toPlainText().toStdString(), "Last\t\n");
        QAbstractButton* button = ButtonOfMnemonic(*dialog, QLatin1Char(c.letter));
        ASSERT_NE(button, nullptr) << c.letter;
        bool pressed = false;
        QObject::connect(button, &QAbstractButton::pressed, [&] { pressed = true; });
        QObject::connect(button, &QAbstractButton::clicked, [&] { pressed = true; });
        // A menu button's menu is closed as it opens.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        closer.start(20);
        QTest::keyClick(edit, Qt::Key(QChar(c.letter).toUpper().unicode()), Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed; }, 10000)) << button->text().toStdString();
        closer.stop();
        EXPECT_EQ(edit->toPlainText().toStdString(), "Last\t\n");
        QTest::qWait(0);
        dialog->hide();
    }
}
