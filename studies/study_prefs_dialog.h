#pragma once
// CStudyPrefsDlg, "Study Preferences": the line and dot styles, plot type and axes of an
// expression study. Controls are named by their ids (colour buttons "1109" line and "1110" dot,
// width combos "1122" and "1123", plot-type radios "1276" ... "1324", axis boxes "1206"/"1207").

#include <QDialog>

class CFormulaPlotStudy;
class CColorButton;
class QCheckBox;
class QComboBox;
class QRadioButton;

class CStudyPrefsDlg : public QDialog {
    Q_OBJECT
public:
    CStudyPrefsDlg(QWidget* parent, CFormulaPlotStudy& study);

public slots:
    void accept() override;

private:
    CFormulaPlotStudy& m_study;
    CColorButton* m_lineColor;
    CColorButton* m_dotColor;
    QComboBox* m_lineWidth;
    QComboBox* m_dotWidth;
    QRadioButton* m_radios[6];
    QCheckBox* m_left;
    QCheckBox* m_right;
};

// Runs the dialog modally over the study: 1 when confirmed (the study then holds the values), 2
// otherwise.
int RunStudyPrefsDialog(QWidget* parent, CFormulaPlotStudy& study);
