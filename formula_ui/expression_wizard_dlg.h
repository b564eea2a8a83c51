#pragma once
// CExpressionWizardDlg: builds one call of a catalogue function from a form with a row per
// argument (a label and, by the argument's kind, an edit, a source list or nothing).

#include <QDialog>
#include <QString>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

class CExpressionWizardDlg : public QDialog {
    Q_OBJECT
public:
    // Argument kinds, from the catalogue's argument letters A # I F S R E.
    enum ArgKind { kText = 0, kNumber = 1, kInterval = 2, kFixed = 3, kSource = 4, kReference = 5,
                   kSymbol = 6, kEnd = 7 };
    static ArgKind KindOfLetter(char letter);

    CExpressionWizardDlg(QWidget* parent, int catalogIndex, const QString& initialText);

    QString Result() const { return m_result; }
    void accept() override;

private:
    struct ArgRow {
        QString name;
        QLabel* label = nullptr;
        QWidget* input = nullptr;   // QLineEdit or QComboBox; null for kFixed
        ArgKind kind = kEnd;
    };
    QString m_functionName;
    std::vector<ArgRow> m_rows;
    QString m_result;
};
