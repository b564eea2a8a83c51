#pragma once
// CColorStudyDlg: edits a colour study's rules, an ordered list of (condition formula, colour)
// pairs evaluated from the top of the list down, with the formula panel, and keeps whole rule
// lists by name in the colour-study library. A rule shows as one list row per line of its
// formula; its rows select, move and go together.

#include "studies/formula_study_dialogs.h"

#include <QDialog>
#include <cstdint>
#include <vector>

class CColorButton;
class CFormulaPanel;
class QCheckBox;
class QComboBox;
class QTreeWidget;

class CColorStudyDlg : public QDialog {
    Q_OBJECT
public:
    // Row data of the rule list.
    enum { kRuleIdRole = Qt::UserRole, kLineIndexRole, kColorRole, kFormulaRole, kLastLineRole };

    CColorStudyDlg(QWidget* parent, const ColorStudyValues& values);
    ~CColorStudyDlg() override;

    // After OK.
    const ColorStudyValues& Result() const { return m_values; }
    CFormulaPanel* Panel() const { return m_panel; }
    QTreeWidget* RuleList() const { return m_list; }

    void InitDialog();
    void accept() override;

    void OnAdd();
    void OnInsert();
    void OnUpdate();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnStudySave();
    void OnStudyLoad();
    void OnStudyDelete();
    // Selects every row of the rule the row belongs to and shows the rule for editing.
    int RuleIndexOfRow(int row) const;
    void SelectRuleOfRow(int row);
    void SelectWholeRule();   // widens the user's selection to all rows of one rule

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Rule {
        int id;
        QString formula;   // CR LF between lines
        uint32_t color;
    };
    std::vector<Rule> Rules() const;            // in list order
    void SetRules(const std::vector<Rule>& rules);
    int SelectedRuleIndex() const;             // -1 when none
    void SelectRule(int ruleIndex);
    // Checks the formula edit's text; adds its rule at the position (-1: the end).
    bool InsertCheckedRule(int position);

    ColorStudyValues m_values;
    bool m_initialised = false;
    bool m_selectingRule = false;
    int m_nextRuleId = 0;
    CFormulaPanel* m_panel;
    QComboBox* m_interval;
    CColorButton* m_color;
    QTreeWidget* m_list;
    QComboBox* m_studyNames;
    QCheckBox* m_fillTimeFrame;
};
