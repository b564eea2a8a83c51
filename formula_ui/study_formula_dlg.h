#pragma once
// CStudyFormulaDlg: edits a formula study (a named formula plotted on a chart) with its interval,
// line and dot styles, axis side and chart type. Opened with no study it makes a new one. The
// offered intervals are kept in the settings section "AddStudyFormula".

#include "studies/formula_study_dialogs.h"

#include <QDialog>
#include <optional>

class CColorButton;
class CFormulaPanel;
class QCheckBox;
class QComboBox;
class QRadioButton;

class CStudyFormulaDlg : public QDialog {
    Q_OBJECT
public:
    // study: the study's values to edit, or null for a new study.
    CStudyFormulaDlg(QWidget* parent, const StudyFormulaValues* study);

    // After OK.
    const StudyFormulaValues& Result() const { return m_result; }
    CFormulaPanel* Panel() const { return m_panel; }

    void InitDialog();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QCheckBox* Check(int id, const QString& text);

    std::optional<StudyFormulaValues> m_study;
    StudyFormulaValues m_result;
    bool m_initialised = false;
    CFormulaPanel* m_panel;
    QComboBox* m_interval;
    QComboBox* m_lineThickness;
    QComboBox* m_dotThickness;
    CColorButton* m_lineColor;
    CColorButton* m_dotColor;
    QRadioButton* m_types[6] = {};
    QCheckBox* m_dontPlotZero;
    QCheckBox* m_left;
    QCheckBox* m_right;
    QCheckBox* m_markers;
    QCheckBox* m_nameLabels;
    QCheckBox* m_dataLine;
    QCheckBox* m_extend;
    QCheckBox* m_pricePane;
};
