#include "formula_ui/formula_ui_install.h"

#include "framework/app_command_ids.h"
#include "formula_ui/color_study_dlg.h"
#include "formula_ui/easy_alerts_dlg.h"
#include "formula_ui/simple_alert_install.h"
#include "formula_ui/study_formula_dlg.h"
#include "studies/formula_study_dialogs.h"

void InstallFormulaDialogs()
{
    FormulaStudyDialogs& dialogs = GetFormulaStudyDialogs();
    dialogs.runStudyFormula = [](QWidget* parent, StudyFormulaValues& values, bool isNew) {
        CStudyFormulaDlg dialog(parent, isNew ? nullptr : &values);
        if (dialog.exec() != QDialog::Accepted)
            return 2;
        values = dialog.Result();
        return 1;
    };
    dialogs.runColorStudy = [](QWidget* parent, ColorStudyValues& values) {
        CColorStudyDlg dialog(parent, values);
        if (dialog.exec() != QDialog::Accepted)
            return 2;
        values = dialog.Result();
        return 1;
    };
    dialogs.runEasyAlerts = [](QWidget* parent, int origin, QWidget* originView, const QString& symbol,
                               const QString& interval) {
        CEasyAlertsDlg dialog(parent, origin, originView, symbol, interval);
        dialog.exec();
    };
    GetAppCommandServices().easyAlerts = [](QWidget* parent, const QString& symbol, const QString& interval) {
        GetFormulaStudyDialogs().runEasyAlerts(parent, 0, nullptr, symbol, interval);
    };
    InstallSimpleAlerts();
}
