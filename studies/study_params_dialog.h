#pragma once
// CStudyParamsDlg: the parameter dialog of every study whose kind names a dialog: one control per
// parameter (the control's object name is the parameter's id), filled from the parameters when it
// opens and read back on OK. A value outside its rule shows its message and keeps the dialog open;
// the study takes the dialog's values only once all are accepted.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "studies/study_param.h"

class CStudyParamsDlg : public QDialog {
    Q_OBJECT
public:
    // dialogTemplate: the study kind's dialog, which names the texts some controls read.
    CStudyParamsDlg(QWidget* parent, int dialogTemplate, const std::string& caption,
                    const std::vector<std::unique_ptr<CStudyParam>>& params);

    // When false, OK does not show message boxes for bad values (tests and scripted use).
    void SetShowErrors(bool show) { m_showErrors = show; }

public slots:
    void accept() override;

private:
    const std::vector<std::unique_ptr<CStudyParam>>& m_params;
    bool m_showErrors = true;
};
