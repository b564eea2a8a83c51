/*
 * Checks that the formula dialog runners installed into the shared FormulaStudyDialogs copy the
 * dialog's edits back into the caller's values only when the dialog is accepted. A reject returns
 * 2 and an accept returns 1. Each AnswerNextDialog sets how the dialog opened by the runner call
 * after it is filled and closed.
 */
#include "tests/formula_ui/dialog_driver.h"

#include "formula_ui/formula_panel.h"
#include "formula_ui/formula_ui_install.h"
#include "studies/formula_study_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

using InstallTest = FormulaDialogTest;

TEST_F(InstallTest, StudyRunnersWriteBackOnlyWhenConfirmed)
{
    InstallFormulaDialogs();
    FormulaStudyDialogs& dialogs = GetFormulaStudyDialogs();
    ASSERT_TRUE(dialogs.runStudyFormula && dialogs.runColorStudy && dialogs.runEasyAlerts);

    StudyFormulaValues study;
    study.name = QStringLiteral("Old");
    study.formula = QStringLiteral("Last * 2");
    // The text is changed before rejecting, so an unchanged formula afterwards shows that reject
    // throws the edit away, not that the dialog was left unfilled.
    AnswerNextDialog([](QDialog* d) {
        Ctl<QPlainTextEdit>(d, 1004)->setPlainText(QStringLiteral("Last * 3"));
        d->reject();
    });
    EXPECT_EQ(dialogs.runStudyFormula(nullptr, study, false), 2);
    EXPECT_EQ(study.formula, QStringLiteral("Last * 2"));

    AnswerNextDialog([](QDialog* d) {
        Ctl<QPlainTextEdit>(d, 1004)->setPlainText(QStringLiteral("Last * 3"));
        d->accept();
    });
    EXPECT_EQ(dialogs.runStudyFormula(nullptr, study, false), 1);
    EXPECT_EQ(study.formula, QStringLiteral("Last * 3"));
    EXPECT_EQ(study.name, QStringLiteral("Old"));

    ColorStudyValues colors;
    colors.formulas = {QStringLiteral("Last > 1")};
    colors.colors = {0xFF};
    AnswerNextDialog([](QDialog* d) {
        Ctl<QPlainTextEdit>(d, 1004)->setPlainText(QStringLiteral("Last < 1"));
        Click(d, 1029);
        d->accept();
    });
    EXPECT_EQ(dialogs.runColorStudy(nullptr, colors), 1);
    // The first formula stays in place and the text typed after the click follows it, with one
    // colour for each formula.
    EXPECT_EQ(colors.formulas, (QStringList{QStringLiteral("Last > 1"), QStringLiteral("Last < 1")}));
    EXPECT_EQ(colors.colors.size(), 2u);
    // Clears the global runners so later tests do not find them installed.
    dialogs = {};
}

} // namespace
