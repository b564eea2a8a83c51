#pragma once
// CSgPropertySheet: "Column Properties" of one column of a quote grid. Its pages (formula or
// title, format, colours, alerts) are chosen by what the column is and what the sheet view says
// it can do; OK writes every page back into the column and its cells. Controls carry their
// dialog ids as object names.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "formula/color_rules_mgr.h"

class CGridModel;
class CColorButton;
class CFormulaPanel;
class CAlertSides;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

// The colour-rule lists of the column sheet and of the snapshot cell sheet keep their column
// order and widths in one profile section, so the width one leaves is the width the other opens
// with. Both open their "Rule" column by this one measure: wide enough for the longest operator
// with a value of a few figures, for the rules it shows and for the cell's text margins.
int ColorRuleColumnWidth(const QTreeWidget* list);
// Before the stored widths: the "Rule" column by the measure above, the others as given (a width
// below 0 leaves a column as it is); then the user's stored order and widths.
void OpenColorRuleColumns(QTreeWidget* list, std::vector<int> widths = {});
void SaveColorRuleColumns(const QTreeWidget* list);

// What the sheet view lets a column do.
struct ColumnAbilities {
    bool align = true;
    bool format = true;
    bool colourRules = true;
};

class CSgPropertySheet : public QDialog {
public:
    CSgPropertySheet(QWidget* parent, CGridModel& grid, int column, ColumnAbilities abilities);
    ~CSgPropertySheet() override;
    void accept() override;

    // The page captions in their order.
    QStringList PageTitles() const;
    // Leaving the Formula page gives the column its formula there and then, so a later Cancel
    // does not take it back: the caller must count the column changed.
    bool FormulaTaken() const { return m_formulaTaken; }

private:
    // The name, then the formula, then the parser: each failure shows its message.
    bool FormulaPageHolds();
    bool ApplyFormula();
    void ApplyTitle();
    void ApplyFormat();
    void ApplyColours();
    void ApplyAlerts();
    void AddRule();
    void FillRules(const CColorRuleSet& set);
    void ShowRules();
    CColorRuleSet RulesOnPage() const;
    void SaveRuleSet();
    void LoadRuleSet();
    void DeleteRuleSet();

    CGridModel& m_grid;
    int m_column;
    bool m_valid;
    ColumnAbilities m_abilities;
    QTabWidget* m_tabs;
    QWidget* m_leftPage = nullptr;        // the page shown before the current one
    bool m_returningToFormula = false;
    bool m_formulaTaken = false;
    // Formula / title
    CFormulaPanel* m_formula = nullptr;
    QLineEdit* m_title = nullptr;
    // Format
    QWidget* m_formatPage = nullptr;
    QRadioButton* m_alignLeft = nullptr;
    QRadioButton* m_alignCenter = nullptr;
    QRadioButton* m_alignRight = nullptr;
    QRadioButton* m_default = nullptr;
    QRadioButton* m_fraction = nullptr;
    QRadioButton* m_decimal = nullptr;
    QComboBox* m_decimals = nullptr;
    QComboBox* m_fractions = nullptr;
    // Colours
    QWidget* m_coloursPage = nullptr;
    QRadioButton* m_useDefault = nullptr;
    QRadioButton* m_custom = nullptr;
    CColorButton* m_defaultFg = nullptr;
    CColorButton* m_defaultBg = nullptr;
    QTreeWidget* m_rules = nullptr;
    std::vector<CColorRule> m_pageRules;   // kept in operator order, values ascending
    QComboBox* m_operator = nullptr;
    QLineEdit* m_value = nullptr;
    CColorButton* m_ruleFg = nullptr;
    CColorButton* m_ruleBg = nullptr;
    QCheckBox* m_blink = nullptr;
    QComboBox* m_setName = nullptr;
    // Alerts
    QWidget* m_alertsPage = nullptr;
    std::unique_ptr<CAlertSides> m_alertSides;
    QCheckBox* m_override = nullptr;
    QCheckBox* m_autoReset = nullptr;
};
