#include "formula_ui/color_study_dlg.h"

#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "formula/color_study_lib.h"
#include "formula/library_file.h"
#include "formula_ui/formula_panel.h"

#include <QScopedValueRollback>
#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("ColorStudy");

// A rule row: a 24-pixel strip at the left, holding the rule's colour on its first row, and the
// line's text 2 pixels to its right.
class RuleRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        if (index.data(CColorStudyDlg::kLineIndexRole).toInt() == 0) {
            const QRect strip(option.rect.left(), option.rect.top(), 24, option.rect.height());
            painter->fillRect(strip.adjusted(2, 2, -2, -2),
                              ColorFromRef(index.data(CColorStudyDlg::kColorRole).toUInt()));
        }
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        const QRect text = option.rect.adjusted(26, 0, 0, 0);
        painter->setClipRect(text);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};


std::vector<CColorStudyLibEntry>::iterator FindStudy(std::vector<CColorStudyLibEntry>& entries, const QString& name)
{
    const int index = tq_formula_files::FindLibraryName(
        int(entries.size()), [&entries](int i) { return entries[size_t(i)].m_name; }, name.toStdString());
    return index < 0 ? entries.end() : entries.begin() + index;
}

bool WriteStudyLibrary(QWidget* parent)
{
    QString reason;
    const bool saved = CColorStudyLib::Instance().Save(CColorStudyLib::DefaultPath(), &reason);
    return TellLibraryNotSaved(parent, saved, QStringLiteral("color study library"), CColorStudyLib::DefaultPath(),
                               reason);
}

QStringList SplitRuleLines(const QString& formula)
{
    QStringList lines;
    for (const QString& piece : formula.split(QRegularExpression(QStringLiteral("[\\r\\n]"))))
        if (!piece.isEmpty())
            lines << piece;
    return lines;
}
} // namespace

CColorStudyDlg::CColorStudyDlg(QWidget* parent, const ColorStudyValues& values)
    : QDialog(parent), m_values(values), m_panel(new CFormulaPanel(this)), m_interval(new QComboBox(this)),
      m_color(new CColorButton(this)), m_list(new QTreeWidget(this)), m_studyNames(new QComboBox(this)),
      m_fillTimeFrame(new QCheckBox(QStringLiteral("Fill Time Frame"), this))
{
    setWindowTitle(QStringLiteral("Color Study"));
    m_interval->setObjectName(QStringLiteral("1052"));
    m_interval->setEditable(true);
    m_interval->setInsertPolicy(QComboBox::NoInsert);
    m_color->setObjectName(QStringLiteral("1109"));
    m_list->setObjectName(QStringLiteral("1027"));
    // A report list of one column that the rows' drawing fills; no heading names it.
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    // The user picks one row; the rest of its rule is selected with it (SelectWholeRule), so a
    // drag or a key never leaves rows of two rules selected for the buttons to act on.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setItemDelegate(new RuleRowDelegate(m_list));
    // The column stops 8 pixels short of the list's client area, so no row reaches its frame;
    // it keeps that width when the dialog is resized.
    HoldColumnShortOfClientArea(m_list, 8);
    m_studyNames->setObjectName(QStringLiteral("1049"));
    m_studyNames->setEditable(true);
    m_studyNames->setInsertPolicy(QComboBox::NoInsert);
    m_fillTimeFrame->setObjectName(QStringLiteral("1607"));

    auto* ruleButtons = new QVBoxLayout;
    auto add = [&](const QString& text, int id, void (CColorStudyDlg::*slot)(), int bitmap = 0) {
        QPushButton* b = bitmap ? NeverDefault(MakeImageButton(this, text, id, ImageButtonBitmap(bitmap)))
                                : MakeDialogButton(this, text, id);
        connect(b, &QPushButton::clicked, this, slot);
        ruleButtons->addWidget(b);
    };
    ruleButtons->addWidget(new QLabel(QStringLiteral("Color"), this));
    ruleButtons->addWidget(m_color);
    add(QStringLiteral("&Add"), 1029, &CColorStudyDlg::OnAdd);
    add(QStringLiteral("&Insert"), 1215, &CColorStudyDlg::OnInsert);
    add(QStringLiteral("&Update"), 1501, &CColorStudyDlg::OnUpdate);
    add(QStringLiteral("&Remove"), 1055, &CColorStudyDlg::OnRemove);
    add(QStringLiteral("MoveUp"), 1376, &CColorStudyDlg::OnMoveUp, kBitmapMoveUp);
    add(QStringLiteral("MoveDn"), 1377, &CColorStudyDlg::OnMoveDown, kBitmapMoveDown);
    ruleButtons->addStretch();

    auto* rules = new QHBoxLayout;
    rules->addWidget(m_list, 1);
    rules->addLayout(ruleButtons);

    auto* study = new QHBoxLayout;
    study->addWidget(new QLabel(QStringLiteral("Interval:"), this));
    study->addWidget(m_interval);
    study->addWidget(new QLabel(QStringLiteral("Study Name:"), this));
    study->addWidget(m_studyNames, 1);
    QPushButton* save = NeverDefault(MakeImageButton(this, QStringLiteral("Save"), 1260, kBitmapSave));
    QPushButton* load = NeverDefault(MakeImageButton(this, QStringLiteral("Load"), 1261, kBitmapLoad));
    QPushButton* remove = NeverDefault(MakeImageButton(this, QStringLiteral("Delete"), 1028, kBitmapDelete));
    study->addWidget(save);
    study->addWidget(load);
    study->addWidget(remove);
    study->addWidget(m_fillTimeFrame);
    connect(save, &QPushButton::clicked, this, &CColorStudyDlg::OnStudySave);
    connect(load, &QPushButton::clicked, this, &CColorStudyDlg::OnStudyLoad);
    connect(remove, &QPushButton::clicked, this, &CColorStudyDlg::OnStudyDelete);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CColorStudyDlg::SelectWholeRule);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { SelectRuleOfRow(m_list->indexOfTopLevelItem(item)); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(rules, 1);
    layout->addWidget(new QLabel(QStringLiteral("Note: Formulas are evaluated from top of list to bottom of list"), this));
    layout->addLayout(study);
    AddOkCancel(this, layout, {});
    resize(640, 600);
}

CColorStudyDlg::~CColorStudyDlg()
{
    if (m_initialised)
        SaveIntervalCombo(m_interval, kSection);
}

void CColorStudyDlg::showEvent(QShowEvent* event)
{
    InitDialog();
    QDialog::showEvent(event);
}

void CColorStudyDlg::InitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    InitColorButton(m_color, -1);
    m_panel->Init(QString(), QString());
    FitColumnShortOfClientArea(m_list, 8);
    for (const CColorStudyLibEntry& entry : CColorStudyLib::Instance().Entries())
        m_studyNames->addItem(QString::fromStdString(entry.m_name));
    FillIntervalCombo(m_interval, kSection);
    SelectOrAddInterval(m_interval, m_values.userInterval);
    std::vector<Rule> rules;
    for (int i = 0; i < m_values.formulas.size(); ++i)
        rules.push_back({i, m_values.formulas[i], size_t(i) < m_values.colors.size() ? m_values.colors[size_t(i)] : 0});
    m_nextRuleId = int(rules.size());
    SetRules(rules);
    m_studyNames->setEditText(m_values.name);
    m_fillTimeFrame->setChecked(m_values.fillTimeFrame);
}

std::vector<CColorStudyDlg::Rule> CColorStudyDlg::Rules() const
{
    std::vector<Rule> rules;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = m_list->topLevelItem(r);
        if (item->data(0, kLineIndexRole).toInt() == 0)
            rules.push_back({item->data(0, kRuleIdRole).toInt(), item->data(0, kFormulaRole).toString(),
                             item->data(0, kColorRole).toUInt()});
    }
    return rules;
}

void CColorStudyDlg::SetRules(const std::vector<Rule>& rules)
{
    m_list->clear();
    for (const Rule& rule : rules) {
        QStringList lines = SplitRuleLines(rule.formula);
        if (lines.isEmpty())
            lines << QString();
        for (int i = 0; i < lines.size(); ++i) {
            auto* item = new QTreeWidgetItem(m_list, QStringList{lines[i]});
            item->setData(0, kRuleIdRole, rule.id);
            item->setData(0, kLineIndexRole, i);
            item->setData(0, kColorRole, rule.color);
            item->setData(0, kLastLineRole, i == lines.size() - 1);
            if (i == 0)
                item->setData(0, kFormulaRole, rule.formula);
        }
    }
}

int CColorStudyDlg::SelectedRuleIndex() const
{
    int rule = -1;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        if (m_list->topLevelItem(r)->data(0, kLineIndexRole).toInt() == 0)
            ++rule;
        if (m_list->topLevelItem(r)->isSelected())
            return rule;
    }
    return -1;
}

void CColorStudyDlg::SelectRule(int ruleIndex)
{
    const QScopedValueRollback<bool> selecting(m_selectingRule, true);
    m_list->clearSelection();
    int rule = -1;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        if (m_list->topLevelItem(r)->data(0, kLineIndexRole).toInt() == 0)
            ++rule;
        if (rule == ruleIndex)
            m_list->topLevelItem(r)->setSelected(true);
    }
}

void CColorStudyDlg::SelectWholeRule()
{
    if (m_selectingRule)
        return;
    // The row the user went to decides; else the first row still selected.
    const int row = GetFocusedSelectedItem(m_list);
    if (row < 0)
        return;
    SelectRule(RuleIndexOfRow(row));
}

// The rule a list row shows: rows are counted in rules by each rule's first line.
int CColorStudyDlg::RuleIndexOfRow(int row) const
{
    int ruleIndex = -1;
    for (int r = 0; r <= row; ++r)
        if (m_list->topLevelItem(r)->data(0, kLineIndexRole).toInt() == 0)
            ++ruleIndex;
    return ruleIndex;
}

void CColorStudyDlg::SelectRuleOfRow(int row)
{
    if (row < 0 || row >= m_list->topLevelItemCount())
        return;
    const int ruleIndex = RuleIndexOfRow(row);
    SelectRule(ruleIndex);
    const Rule rule = Rules()[size_t(ruleIndex)];
    m_panel->SetFormula(rule.formula);
    m_color->SetColor(rule.color);
}

bool CColorStudyDlg::InsertCheckedRule(int position)
{
    const QString formula = m_panel->Formula();
    if (formula.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideExpression);
        return false;
    }
    if (!CheckFormula(this, formula, true))
        return false;
    std::vector<Rule> rules = Rules();
    if (position < 0 || position > int(rules.size()))
        position = int(rules.size());
    // Ids only need to be unique within the list: a counter serves.
    rules.insert(rules.begin() + position, Rule{m_nextRuleId++, formula, m_color->Color()});
    SetRules(rules);
    SelectRule(position);
    return true;
}

void CColorStudyDlg::OnAdd() { InsertCheckedRule(-1); }

void CColorStudyDlg::OnInsert() { InsertCheckedRule(SelectedRuleIndex()); }

void CColorStudyDlg::OnUpdate()
{
    // The edited formula is checked before the old rule goes, so a refused edit loses nothing.
    const int selected = SelectedRuleIndex();
    const QString formula = m_panel->Formula();
    if (formula.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideExpression);
        return;
    }
    if (!CheckFormula(this, formula, true))
        return;
    std::vector<Rule> rules = Rules();
    if (selected >= 0)
        rules.erase(rules.begin() + selected);
    const int position = selected >= 0 ? selected : int(rules.size());
    rules.insert(rules.begin() + position, Rule{m_nextRuleId++, formula, m_color->Color()});
    SetRules(rules);
    SelectRule(position);
}

void CColorStudyDlg::OnRemove()
{
    const int selected = SelectedRuleIndex();
    if (selected < 0)
        return;
    std::vector<Rule> rules = Rules();
    rules.erase(rules.begin() + selected);
    SetRules(rules);
}

void CColorStudyDlg::OnMoveUp()
{
    const int selected = SelectedRuleIndex();
    if (selected <= 0)
        return;
    std::vector<Rule> rules = Rules();
    Rule moved = rules[size_t(selected)];
    moved.id = m_nextRuleId++;
    rules.erase(rules.begin() + selected);
    rules.insert(rules.begin() + selected - 1, moved);
    SetRules(rules);
    SelectRule(selected - 1);
}

void CColorStudyDlg::OnMoveDown()
{
    const int selected = SelectedRuleIndex();
    std::vector<Rule> rules = Rules();
    if (selected < 0 || selected + 1 >= int(rules.size()))
        return;
    Rule moved = rules[size_t(selected)];
    moved.id = m_nextRuleId++;
    rules.erase(rules.begin() + selected);
    rules.insert(rules.begin() + selected + 1, moved);
    SetRules(rules);
    SelectRule(selected + 1);
}

void CColorStudyDlg::OnStudySave()
{
    const QString name = m_studyNames->currentText().trimmed();
    if (name.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideStudyName);
        return;
    }
    const std::vector<Rule> rules = Rules();
    if (rules.empty()) {
        ShowFormulaMessage(this, kMsgAddOneFormula);
        return;
    }
    CColorStudyLibEntry entry;
    entry.m_name = name.toStdString();
    for (const Rule& rule : rules) {
        entry.m_formulas.push_back(rule.formula.toStdString());
        entry.m_colors.push_back(rule.color);
    }
    CColorStudyLib& library = CColorStudyLib::Instance();
    auto& entries = library.Entries();
    auto it = FindStudy(entries, name);
    if (it != entries.end())
        *it = entry;
    else
        entries.push_back(entry);
    WriteStudyLibrary(this);
    AddComboTextOnce(m_studyNames, name);
}

void CColorStudyDlg::OnStudyLoad()
{
    const QString name = LibraryNameToLoad(m_studyNames);
    if (name.isEmpty())
        return;
    auto& entries = CColorStudyLib::Instance().Entries();
    auto it = FindStudy(entries, name);
    if (it == entries.end())
        it = FindStudy(entries, name.trimmed());
    if (it == entries.end())
        return;
    std::vector<Rule> rules;
    for (size_t i = 0; i < it->m_formulas.size(); ++i)
        rules.push_back({m_nextRuleId++, QString::fromStdString(it->m_formulas[i]),
                         i < it->m_colors.size() ? it->m_colors[i] : 0});
    SetRules(rules);
}

void CColorStudyDlg::OnStudyDelete()
{
    const QString name = m_studyNames->currentText().trimmed();
    CColorStudyLib& library = CColorStudyLib::Instance();
    auto& entries = library.Entries();
    auto it = FindStudy(entries, name);
    if (it != entries.end()) {
        entries.erase(it);
        WriteStudyLibrary(this);
    }
    const int row = FindLibraryNameRow(m_studyNames, name);
    if (row >= 0)
        m_studyNames->removeItem(row);
}

void CColorStudyDlg::accept()
{
    const std::vector<Rule> rules = Rules();
    if (rules.empty()) {
        ShowFormulaMessage(this, kMsgAddOneFormula);
        return;
    }
    m_values.formulas.clear();
    m_values.colors.clear();
    for (const Rule& rule : rules) {
        m_values.formulas << rule.formula;
        m_values.colors.push_back(rule.color);
    }
    m_values.userInterval = m_interval->currentText().trimmed();
    m_values.name = m_studyNames->currentText().trimmed();
    m_values.fillTimeFrame = m_fillTimeFrame->isChecked();
    QDialog::accept();
}
