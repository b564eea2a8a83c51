#pragma once
// CSetScaleDlg: "Set Scale", the two ends of the chart's price scale. OK refuses a field that
// holds no number, naming it; the caller reads both values after OK.

#include <QDialog>

class QLineEdit;

class CSetScaleDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kNotANumber = "Please enter a number.";
    explicit CSetScaleDlg(QWidget* parent = nullptr);

    double m_max = 0.0;
    double m_min = 0.0;

    int exec() override;
    void accept() override;

private:
    QLineEdit* m_maxEdit;
    QLineEdit* m_minEdit;
};

// Fills the chart's Set Scale hook with this dialog unless something else filled it.
void InstallDefaultSetScaleDialog();
