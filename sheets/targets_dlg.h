#pragma once
// CTargetsDlg: a sheet's modeless editor of the four price targets of one row. The sheet view
// opens it for the current row and keeps it on the row it moves to; Apply writes the targets
// back through the view.

#include <QDialog>
#include <QPointer>
#include <string>

class CGridRow;
class CSgView;
class QLineEdit;

class CTargetsDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_BUY_OVER = 1049, IDC_BUY_UNDER = 1050, IDC_SELL_OVER = 1051, IDC_SELL_UNDER = 1052,
        IDC_APPLY = 1, IDC_CLOSE = 2,
    };

    // Made visible over the view.
    explicit CTargetsDlg(CSgView* view);

    // Shows a row's targets; with a null record only the caption changes.
    void ShowTargets(const std::string& symbol, CGridRow* record);
    // Writes the four texts into the remembered record; false when there is none (any more).
    bool Apply();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QPointer<CSgView> m_view;
    CGridRow* m_record = nullptr;
    QLineEdit* m_edits[4] = {};
};
