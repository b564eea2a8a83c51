#pragma once
// CFormulaDlg: edits one named formula with the formula panel; OK checks that it parses.

#include <QDialog>
#include <QString>

class CFormulaPanel;

class CFormulaDlg : public QDialog {
    Q_OBJECT
public:
    CFormulaDlg(QWidget* parent, const QString& name, const QString& formula);

    // After OK: the trimmed texts (the formula's lines joined with CR LF).
    QString Name() const { return m_name; }
    QString Formula() const { return m_formula; }
    CFormulaPanel* Panel() const { return m_panel; }

    void accept() override;

private:
    CFormulaPanel* m_panel;
    QString m_name;
    QString m_formula;
};
