#pragma once
// CSsPropertySheet ("Snapshot Cell Properties"): edits one snapshot cell on four pages (formula,
// format, colour rules, alerts). Each page writes its fields into the cell when the sheet is
// confirmed; nothing is written before. Controls carry their dialog ids as object names.

#include <QDialog>
#include <functional>
#include <memory>

#include "formula/color_rules_mgr.h"

class CSsCell;
class CFormulaPanel;
class CColorButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QPushButton;
class CAlertSides;

class CSsPropertyPage1;
class CSsPropertyPage2;
class CSsPropertyPage3;
class CSsPropertyPage4;

class CSsPropertySheet final : public QDialog {
    Q_OBJECT
public:
    // applied: runs each time the pages were written into the cell (OK and Apply), so that the
    // caller can make the change seen.
    CSsPropertySheet(CSsCell* cell, QWidget* parent = nullptr, std::function<void()> applied = {});
    ~CSsPropertySheet() override;

    void accept() override;
    // Apply: the pages are checked and written into the cell; the sheet stays open. False when
    // the formula page refused.
    bool ApplyPages();
    bool Applied() const { return m_applied; }
    QTabWidget* Tabs() const { return m_tabs; }
    CSsPropertyPage3* RulesPage() const { return m_page3; }

private:
    CSsCell* m_cell;
    std::function<void()> m_onApplied;
    bool m_applied = false;
    QTabWidget* m_tabs;
    CSsPropertyPage1* m_page1;
    CSsPropertyPage2* m_page2;
    CSsPropertyPage3* m_page3;
    CSsPropertyPage4* m_page4;
};

class CSsPropertyPage1 final : public QWidget {
    Q_OBJECT
public:
    explicit CSsPropertyPage1(CSsCell* cell);
    bool Validate();
    void OnOK();
    CFormulaPanel* Panel() const { return m_panel; }

private:
    CSsCell* m_cell;
    CFormulaPanel* m_panel;
    QLineEdit* m_abbreviation;
};

class CSsPropertyPage2 final : public QWidget {
    Q_OBJECT
public:
    explicit CSsPropertyPage2(CSsCell* cell);
    void OnOK();
    void OnDecimal();
    void OnFraction();
    void OnDefault();

private:
    CSsCell* m_cell;
    QRadioButton *m_left, *m_center, *m_right, *m_default, *m_fraction, *m_decimal;
    QComboBox *m_decimals, *m_fractions;
};

class CSsPropertyPage3 final : public QWidget {
    Q_OBJECT
public:
    explicit CSsPropertyPage3(CSsCell* cell);
    ~CSsPropertyPage3() override;
    void OnOK();
    void OnAdd();
    void OnRemove();
    void OnSave();
    void OnLoad();
    void OnDelete();
    void EnableRuleControls();
    const CColorRuleSet& Rules() const { return m_set; }

private:
    void FillList();
    CColorRuleSet PageSet() const;
    CSsCell* m_cell;
    CColorRuleSet m_set;
    QRadioButton *m_useDefault, *m_custom;
    CColorButton *m_defaultFg, *m_defaultBg, *m_ruleFg, *m_ruleBg;
    QLabel *m_defaultFgLabel, *m_defaultBgLabel;
    QComboBox* m_operator;
    QLineEdit* m_value;
    QCheckBox* m_blink;
    QTreeWidget* m_list;
    QComboBox* m_names;
};

class CSsPropertyPage4 final : public QWidget {
    Q_OBJECT
public:
    explicit CSsPropertyPage4(CSsCell* cell);
    ~CSsPropertyPage4() override;
    void OnOK();
    void OnOverrideDefault();

private:
    CSsCell* m_cell;
    std::unique_ptr<CAlertSides> m_sides;
    QCheckBox *m_override, *m_autoReset;
};

// Opens the sheet on the cell; `applied` runs after each OK or Apply that wrote the pages into
// it. True when the pages were written at least once.
bool RunSsPropertySheet(QWidget* parent, CSsCell* cell, const std::function<void()>& applied = {});
// "Cell Properties": a plug-in cell opens its plug-in's column properties, any other cell the
// sheet, whose results are applied to the cell on OK and on Apply; `changed` runs after each
// change that reached the cell. True when something changed.
bool EditCellProperties(QWidget* parent, CSsCell* cell, const std::function<void()>& changed = {});
