#pragma once
// CSymIntvPropertiesDlg ("Properties"): the symbol and interval bar's two lists, from which
// entries are removed. "&Close" hands both lists back in list order; there is no cancel.

#include <QDialog>
#include <QStringList>

class QListWidget;

class CSymIntvPropertiesDlg final : public QDialog {
    Q_OBJECT
public:
    CSymIntvPropertiesDlg(const QStringList& symbols, const QStringList& intervals,
                          QWidget* parent = nullptr);

    void accept() override;
    QStringList m_symbols;
    QStringList m_intervals;

private:
    QListWidget* m_symbolList;
    QListWidget* m_intervalList;
};
