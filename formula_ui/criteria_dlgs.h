#pragma once
// The criteria dialogs of the hot-list and scanner documents: CHotListDlg picks server hot lists,
// an optional filter condition, the title, the item count and the refresh rate; CScannerDlg
// picks the user's symbol lists, the scanning condition and an optional periodic rescan. Both
// keep formulas in the formula library (name combo 1005, formula edit 1049) and open the
// Formula dialog from "&Builder...". The caller sets the public fields, runs the dialog and reads
// them back after OK.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class CUpDownEdit;

// What the criteria dialogs take from the quote sheets; their installer fills it.
struct CriteriaDialogServices {
    std::function<QStringList()> hotListNames;            // the server's hot lists
    std::function<void(QWidget* parent)> runMyListsEditor; // the modal "My Lists" editor
};
CriteriaDialogServices& GetCriteriaDialogServices();

// The user's symbol-list names (settings section "MyLists": "Count", "List%d"), empty ones skipped.
QStringList MyListNames();

// The formula edit, name combo and library / Builder buttons both dialogs carry.
class CCriteriaFormulaDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCriteriaFormulaDlg(QWidget* parent);

    QPlainTextEdit* FormulaEdit() const { return m_formula; }
    QComboBox* NameCombo() const { return m_names; }

protected:
    QWidget* BuildFormulaGroup(const QString& title);
    // Parses the trimmed filter; a condition passes.
    bool CheckCondition(const QString& formula);
    // Multi-select list: every row whose text equals a name (any case) is selected.
    static void SelectNames(QListWidget* list, const QStringList& names);
    static QStringList SelectedNames(const QListWidget* list);

    QPlainTextEdit* m_formula;
    QComboBox* m_names;
};

class CHotListDlg : public CCriteriaFormulaDlg {
    Q_OBJECT
public:
    explicit CHotListDlg(QWidget* parent);

    QStringList m_selectedNames;
    bool m_any = true;
    QString m_filter;
    bool m_autoUpdate = true;
    int m_refreshRate = 30;
    QString m_title;
    int m_items = 100;

    void InitDialog();
    void accept() override;
    void OnSelectionChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_initialised = false;
    QListWidget* m_lists;
    QRadioButton* m_all;
    QRadioButton* m_anyRadio;
    QCheckBox* m_autoUpdateCheck;
    CUpDownEdit* m_refresh;
    QLineEdit* m_titleEdit;
    CUpDownEdit* m_itemCount;
};

class CScannerDlg : public CCriteriaFormulaDlg {
    Q_OBJECT
public:
    explicit CScannerDlg(QWidget* parent);

    QString m_formulaText;
    QStringList m_listNames;
    bool m_rescan = false;
    int m_rescanMinutes = 5;

    void InitDialog();
    void accept() override;
    void OnListEditor();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateRescanControls();

    bool m_initialised = false;
    QListWidget* m_lists;
    QCheckBox* m_rescanCheck;
    CUpDownEdit* m_minutes;
};
