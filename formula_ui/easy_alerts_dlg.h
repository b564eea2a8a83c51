#pragma once
// CEasyAlertsDlg: shows the ready-made alert formulas as a tree by category, fills the chosen
// formula's "[Interval]" with the typed interval, and hands it to a target picked from the
// "&Add" menu: a simple alert, a colour study on a chart, a quote sheet's formula column or a
// new scanner.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the quote sheets take from the dialog; their installer fills it. Left empty, the sheet
// and scanner items are not offered.
struct EasyAlertSheetTargets {
    // Appends a formula column to the sheet view.
    std::function<void(QWidget* sheetView, const QString& formula, const QString& description)> addFormulaColumn;
    // Keeps the formula and name as the pending scanner's and opens a new scanner.
    std::function<void(const QString& formula, const QString& name)> openScanner;
};
EasyAlertSheetTargets& GetEasyAlertSheetTargets();

class CEasyAlertsDlg : public QDialog {
    Q_OBJECT
public:
    enum Origin { kOriginApp = 0, kOriginChart = 1, kOriginSheet = 2 };
    enum TargetKind { kSimpleAlert = 0, kChartColorStudy = 1, kSheetColumn = 2, kScanner = 3 };
    static constexpr int kFirstCommand = 1001;

    struct CEasyAlertTarget {
        int commandId;
        TargetKind kind;
        QString text;              // the menu item's text
        QPointer<QWidget> view;    // target view of kinds 1 and 2
    };

    CEasyAlertsDlg(QWidget* parent, int origin, QWidget* originView, const QString& symbol,
                   const QString& interval);

    void InitDialog();
    const std::vector<CEasyAlertTarget>& Targets() const { return m_targets; }
    // The "&Add" menu's choice: hands the shown formula to the target and ends the dialog.
    void OnAddCommand(int commandId);
    QString Interval() const { return m_interval; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildAddMenu();
    void FillTree();
    void ShowSelected();
    void OnIntervalEdited(const QString& text);

    int m_origin;
    QPointer<QWidget> m_originView;
    QString m_symbol;
    QString m_interval;
    bool m_initialised = false;
    std::vector<CEasyAlertTarget> m_targets;
    QTreeWidget* m_tree;
    QLineEdit* m_intervalEdit;
    QLineEdit* m_description;
    QPlainTextEdit* m_formula;
    QToolButton* m_add;
    QMenu* m_menu;
};
