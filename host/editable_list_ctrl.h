#pragma once
// A report-style list whose cells are edited in place and walked with the keyboard as in a small
// spreadsheet; moving past the last row appends a new row with numbered defaults.

#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <set>

class CEditableListCtrl;

// The edit box laid over one cell; it stores its text in the cell when it loses the focus
// (unless Esc was pressed) and then deletes itself.
class CInPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    CInPlaceEdit(CEditableListCtrl* list, int row, int column, const QString& text);
    int Row() const { return m_row; }
    int Column() const { return m_column; }
    // The list is going: nothing may be stored in it any more (its children, this box among
    // them, lose the focus while it is torn down).
    void ForgetList() { m_finished = true; }
protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
private:
    void Finish();
    void MoveTo(int row, int column);
    CEditableListCtrl* m_list;
    int m_row, m_column;
    QString m_startText;
    bool m_escape = false;
    bool m_finished = false;
};

class CEditableListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CEditableListCtrl(const QString& defaultText, QWidget* parent = nullptr);
    ~CEditableListCtrl() override;

    // Opens the edit box over a cell; null for a read-only or too narrow column.
    CInPlaceEdit* EditSubLabel(int row, int column);
    void AddRow(int row);
    void AddReadOnlyColumn(int column) { m_readOnly.insert(column); }
    void SetEditLabels(bool on) { m_editLabels = on; }
    CInPlaceEdit* CurrentEdit() const { return m_edit; }
    int RowsPerPage() const;
    // The edit box's end: a text (or none after Esc) for the cell.
    void EndEdit(int row, int column, const QString* text);

signals:
    void cellEdited(int row, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QString m_defaultText;
    std::set<int> m_readOnly;
    bool m_editLabels = true;
    QPointer<CInPlaceEdit> m_edit;
};
