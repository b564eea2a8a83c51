#pragma once
// CMultiColumnCombo: a combo box whose drop-down shows several columns per row. One column's
// text is what the combo shows; another column's text is what it reports for the row whose shown
// text matches (ignoring case) the edit text.

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;
class QTreeView;

class CMultiColumnCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CMultiColumnCombo(QWidget* parent = nullptr);

    void Init(int columnCount, int shownColumn, int reportedColumn);
    void SetColumnWidths(const QList<int>& widths);   // the drop-down is as wide as their sum
    int AddRow(const QStringList& texts);             // index of the new row
    QString ColumnText(int row, int column) const;
    // The reported column's text of the row whose shown text equals the edit text (any case);
    // empty when no row matches.
    QString ReportedText() const;
    // Shows the row whose reported column equals text (any case).
    void SetReportedText(const QString& text);

private:
    QStandardItemModel* m_model;
    QTreeView* m_view;
    int m_columns = 1;
    int m_shown = 0;
    int m_reported = 0;
};
