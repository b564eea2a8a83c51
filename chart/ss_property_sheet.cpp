#include "chart/ss_property_sheet.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "util/property_sheet_buttons.h"
#include "util/report_columns.h"
#include "util/recent_list.h"
#include "util/text_record.h"
#include "chart/snapshot_wnd.h"
#include "formula_ui/alert_form_parts.h"
#include "formula_ui/color_rule_set_library.h"
#include "formula_ui/formula_panel.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_cell.h"

namespace {

void Inform(QWidget* parent, const char* text)
{
    ShowMessageBox(parent, QString::fromLatin1(text), QMessageBox::Information, QMessageBox::Ok);
}

CColorButton* ColorButton(QWidget* parent, int id, uint32_t color)
{
    auto* b = NamedControl(new CColorButton(parent), id);
    InitColorButton(b, color);
    return b;
}

// List rank of an operator: Equal, >=, >, <=, <, Not Equal; -1 any other.
int OperatorRank(int op)
{
    switch (op) {
    case CColorRule::kEqual: return 0;
    case CColorRule::kGreaterOrEqual: return 1;
    case CColorRule::kGreater: return 2;
    case CColorRule::kLessOrEqual: return 3;
    case CColorRule::kLess: return 4;
    case CColorRule::kNotEqual: return 5;
    default: return -1;
    }
}

const struct {
    const char* text;
    int op;
} kOperatorEntries[] = {
    {"Equal (=)", CColorRule::kEqual},
    {"Greater Than or Equal (>=)", CColorRule::kGreaterOrEqual},
    {"Greater Than (>)", CColorRule::kGreater},
    {"Less Than or Equal (<=)", CColorRule::kLessOrEqual},
    {"Less Than (<)", CColorRule::kLess},
    {"Not Equal (!=)", CColorRule::kNotEqual},
};

constexpr int kRuleIndexRole = Qt::UserRole;

} // namespace

// --- Formula page ----------------------------------------------------------------------------

CSsPropertyPage1::CSsPropertyPage1(CSsCell* cell) : m_cell(cell)
{
    auto* layout = new QVBoxLayout(this);
    m_panel = new CFormulaPanel(this);
    layout->addWidget(m_panel);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Abbreviation:"), this));
    m_abbreviation = NamedControl(new QLineEdit(this), 1049);
    row->addWidget(m_abbreviation);
    layout->addLayout(row);
    m_panel->Init(QString::fromStdString(cell->FullDesc), QString::fromStdString(cell->m_expression));
    m_abbreviation->setText(QString::fromStdString(cell->ShortDesc));
}

bool CSsPropertyPage1::Validate() { return m_panel->CheckNameAndFormula(); }

void CSsPropertyPage1::OnOK()
{
    m_cell->m_expression = m_panel->Formula().toStdString();
    m_cell->FullDesc = m_panel->Name().toStdString();
    m_cell->ShortDesc = m_abbreviation->text().trimmed().toStdString();
}

// --- Format page -----------------------------------------------------------------------------

CSsPropertyPage2::CSsPropertyPage2(CSsCell* cell) : m_cell(cell)
{
    auto* layout = new QVBoxLayout(this);
    auto* align = new QGroupBox(tr("Alignment"), this);
    auto* al = new QHBoxLayout(align);
    m_left = NamedControl(new QRadioButton(tr("Left"), align), 1070);
    m_center = NamedControl(new QRadioButton(tr("Center"), align), 1071);
    m_right = NamedControl(new QRadioButton(tr("Right"), align), 1072);
    al->addWidget(m_left);
    al->addWidget(m_center);
    al->addWidget(m_right);
    layout->addWidget(align);

    auto* format = new QGroupBox(tr("Format"), this);
    auto* fl = new QGridLayout(format);
    m_default = NamedControl(new QRadioButton(tr("Default"), format), 1073);
    m_fraction = NamedControl(new QRadioButton(tr("Fraction"), format), 1074);
    m_decimal = NamedControl(new QRadioButton(tr("Decimal"), format), 1075);
    m_decimals = NamedControl(new QComboBox(format), 1077);
    m_fractions = NamedControl(new QComboBox(format), 1079);
    for (int d = 0; d <= 4; ++d)
        m_decimals->addItem(QString::number(d), d);
    const int denominators[] = {256, 64, 32, 16, 8};
    for (int i = 0; i < 5; ++i)
        m_fractions->addItem(QString::number(denominators[i]), i + 2);
    fl->addWidget(m_default, 0, 0);
    fl->addWidget(m_fraction, 1, 0);
    fl->addWidget(NamedControl(new QLabel(tr("Precision:"), format), 1078), 1, 1);
    fl->addWidget(m_fractions, 1, 2);
    fl->addWidget(m_decimal, 2, 0);
    fl->addWidget(NamedControl(new QLabel(tr("Precision:"), format), 1076), 2, 1);
    fl->addWidget(m_decimals, 2, 2);
    layout->addWidget(format);
    layout->addStretch();
    connect(m_default, &QRadioButton::clicked, this, &CSsPropertyPage2::OnDefault);
    connect(m_fraction, &QRadioButton::clicked, this, &CSsPropertyPage2::OnFraction);
    connect(m_decimal, &QRadioButton::clicked, this, &CSsPropertyPage2::OnDecimal);

    (cell->ColAlign == 0 ? m_left : cell->ColAlign == 2 ? m_center : m_right)->setChecked(true);
    if (cell->ColFormat >= 2 && cell->ColFormat <= 6) {
        m_fraction->setChecked(true);
        OnFraction();
        m_fractions->setCurrentIndex(m_fractions->findData(cell->ColFormat));
    } else if (cell->ColFormat == 1) {
        m_decimal->setChecked(true);
        OnDecimal();
        m_decimals->setCurrentIndex(std::clamp(cell->Decimals, 0, 4));
    } else {
        m_default->setChecked(true);
        OnDefault();
    }
}

void CSsPropertyPage2::OnDecimal()
{
    findChild<QWidget*>(QStringLiteral("1078"))->setEnabled(false);
    m_fractions->setEnabled(false);
    findChild<QWidget*>(QStringLiteral("1076"))->setEnabled(true);
    m_decimals->setEnabled(true);
}

void CSsPropertyPage2::OnFraction()
{
    findChild<QWidget*>(QStringLiteral("1078"))->setEnabled(true);
    m_fractions->setEnabled(true);
    findChild<QWidget*>(QStringLiteral("1076"))->setEnabled(false);
    m_decimals->setEnabled(false);
}

void CSsPropertyPage2::OnDefault()
{
    for (const char* id : {"1076", "1077", "1078", "1079"})
        findChild<QWidget*>(QString::fromLatin1(id))->setEnabled(false);
}

void CSsPropertyPage2::OnOK()
{
    m_cell->ColAlign = m_center->isChecked() ? 2 : m_right->isChecked() ? 1 : 0;
    m_cell->Decimals = 0;
    if (m_fraction->isChecked()) {
        m_cell->ColFormat = m_fractions->currentIndex() >= 0 ? m_fractions->currentData().toInt() : 7;
    } else if (m_decimal->isChecked()) {
        m_cell->ColFormat = 1;
        m_cell->Decimals = std::max(0, m_decimals->currentData().toInt());
    } else {
        m_cell->ColFormat = 7;
    }
}

// --- Colour rules page -----------------------------------------------------------------------

CSsPropertyPage3::CSsPropertyPage3(CSsCell* cell) : m_cell(cell)
{
    if (const CColorRuleSet* rules = cell->ColorRules()) {
        m_set = CColorRuleSet::CopyInEvaluationOrder(*rules);
        m_set.m_useDefault = rules->m_useDefault;
    }
    auto* layout = new QGridLayout(this);
    m_useDefault = NamedControl(new QRadioButton(tr("Use Default Quote Sheet Colors"), this), 1088);
    m_custom = NamedControl(new QRadioButton(tr("Custom Colors"), this), 1089);
    layout->addWidget(m_useDefault, 0, 0, 1, 2);
    layout->addWidget(m_custom, 0, 2, 1, 2);
    m_defaultFg = ColorButton(this, 1091, m_set.m_defaultTextColor);
    m_defaultBg = ColorButton(this, 1092, m_set.m_defaultBackColor);
    m_defaultFgLabel = new QLabel(tr("Default FG:"), this);
    m_defaultFgLabel->setBuddy(m_defaultFg);
    m_defaultBgLabel = new QLabel(tr("Default BG:"), this);
    m_defaultBgLabel->setBuddy(m_defaultBg);
    layout->addWidget(m_defaultFgLabel, 1, 0);
    layout->addWidget(m_defaultFg, 1, 1);
    layout->addWidget(m_defaultBgLabel, 1, 2);
    layout->addWidget(m_defaultBg, 1, 3);
    m_ruleFg = ColorButton(this, 1095, 0x000000);
    m_ruleBg = ColorButton(this, 1097, 0xFFFFFF);
    layout->addWidget(NamedControl(new QLabel(tr("FG:"), this), 1099), 2, 0);
    layout->addWidget(m_ruleFg, 2, 1);
    layout->addWidget(NamedControl(new QLabel(tr("BG:"), this), 1100), 2, 2);
    layout->addWidget(m_ruleBg, 2, 3);
    m_operator = NamedControl(new QComboBox(this), 1098);
    for (const auto& e : kOperatorEntries)
        m_operator->addItem(QString::fromLatin1(e.text), e.op);
    m_operator->setCurrentIndex(-1);
    m_value = NamedControl(new QLineEdit(this), 1049);
    m_blink = NamedControl(new QCheckBox(tr("Blink"), this), 1282);
    layout->addWidget(m_operator, 3, 0, 1, 2);
    layout->addWidget(m_value, 3, 2);
    layout->addWidget(m_blink, 3, 3);
    m_list = NamedControl(new QTreeWidget(this), 1093);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({tr("Rule"), tr("Blink"), tr("FG"), tr("BG")});
    layout->addWidget(m_list, 4, 0, 1, 4);
    auto* add = MakeDialogButton(this, tr("&Add"), 1094);
    auto* remove = MakeDialogButton(this, tr("&Remove"), 1096);
    layout->addWidget(add, 5, 0);
    layout->addWidget(remove, 5, 1);
    m_names = NamedControl(new QComboBox(this), 1005);
    m_names->setEditable(true);
    FillColorRuleSetNames(m_names);
    layout->addWidget(NamedControl(new QLabel(tr("Name:"), this), 1101), 6, 0);
    layout->addWidget(m_names, 6, 1);
    auto* save = MakeDialogButton(this, tr("&Save"), 1258);
    auto* load = MakeDialogButton(this, tr("&Load"), 1259);
    auto* del = MakeDialogButton(this, tr("&Delete"), 1026);
    layout->addWidget(save, 7, 0);
    layout->addWidget(load, 7, 1);
    layout->addWidget(del, 7, 2);
    connect(add, &QPushButton::clicked, this, &CSsPropertyPage3::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CSsPropertyPage3::OnRemove);
    connect(save, &QPushButton::clicked, this, &CSsPropertyPage3::OnSave);
    connect(load, &QPushButton::clicked, this, &CSsPropertyPage3::OnLoad);
    connect(del, &QPushButton::clicked, this, &CSsPropertyPage3::OnDelete);
    connect(m_useDefault, &QRadioButton::clicked, this, &CSsPropertyPage3::EnableRuleControls);
    connect(m_custom, &QRadioButton::clicked, this, &CSsPropertyPage3::EnableRuleControls);
    (m_set.m_useDefault ? m_useDefault : m_custom)->setChecked(true);
    EnableRuleControls();
    FillList();
    // Measured with the cell's rules in the list.
    const QFontMetrics fm(m_list->font());
    std::vector<int> widths{-1};
    for (const char* sample : {"BlinkXX", "FGXX", "BGXX"})
        widths.push_back(fm.horizontalAdvance(QString::fromLatin1(sample)));
    OpenColorRuleColumns(m_list, widths);
}

CSsPropertyPage3::~CSsPropertyPage3()
{
    SaveColorRuleColumns(m_list);
}

void CSsPropertyPage3::EnableRuleControls()
{
    // With the quote sheet's colours the cell's own defaults are unused as well as its rules.
    const bool on = m_custom->isChecked();
    for (const char* id : {"1091", "1092", "1095", "1097", "1099", "1100", "1098", "1049", "1093",
                           "1094", "1096", "1282", "1005", "1101", "1258", "1259", "1026"})
        if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(id)))
            w->setEnabled(on);
    m_defaultFgLabel->setEnabled(on);
    m_defaultBgLabel->setEnabled(on);
}

void CSsPropertyPage3::FillList()
{
    m_list->clear();
    std::vector<int> order(m_set.m_rules.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const CColorRule& x = m_set.m_rules[size_t(a)];
        const CColorRule& y = m_set.m_rules[size_t(b)];
        if (OperatorRank(x.m_operator) != OperatorRank(y.m_operator))
            return OperatorRank(x.m_operator) < OperatorRank(y.m_operator);
        return x.m_threshold < y.m_threshold;
    });
    for (int index : order) {
        const CColorRule& r = m_set.m_rules[size_t(index)];
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromLatin1(CColorRule::OperatorName(r.m_operator)) + QLatin1Char(' ') +
                             QString::fromStdString(FormatGridNumber(r.m_threshold, 5, 0)));
        item->setText(1, r.m_blink ? tr("Yes") : tr("No"));
        item->setBackground(2, ColorFromRef(r.m_textColor));
        item->setBackground(3, ColorFromRef(r.m_backColor));
        item->setData(0, kRuleIndexRole, index);
    }
}

void CSsPropertyPage3::OnAdd()
{
    if (m_operator->currentIndex() < 0) {
        Inform(this, "You must select an operator");
        return;
    }
    const QString text = m_value->text().trimmed();
    if (text.isEmpty()) {
        Inform(this, "You must provide a value for your custom color rule");
        return;
    }
    CColorRule rule;
    rule.m_operator = m_operator->currentData().toInt();
    rule.m_threshold = RecordAtof(text.toStdString());
    rule.m_textColor = m_ruleFg->Color();
    rule.m_backColor = m_ruleBg->Color();
    rule.m_blink = m_blink->isChecked() ? 1 : 0;
    for (const CColorRule& r : m_set.m_rules)
        if (r.m_operator == rule.m_operator && r.m_threshold == rule.m_threshold) {
            Inform(this, "That color rule already exists");
            return;
        }
    m_set.m_rules.push_back(rule);
    FillList();
}

void CSsPropertyPage3::OnRemove()
{
    // The row the user selected; the focus frame alone (Tab into the list) chooses no rule.
    const int row = GetFocusedSelectedItem(m_list);
    if (row < 0)
        return;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    const int index = item->data(0, kRuleIndexRole).toInt();
    if (index >= 0 && index < int(m_set.m_rules.size()))
        m_set.m_rules.erase(m_set.m_rules.begin() + index);
    FillList();
}

// The set as the page shows it: the radios' use-default flag, the default buttons' colours and
// the listed rules.
CColorRuleSet CSsPropertyPage3::PageSet() const
{
    CColorRuleSet set = m_set;
    set.m_useDefault = m_custom->isChecked() ? 0 : 1;
    set.m_defaultTextColor = m_defaultFg->Color();
    set.m_defaultBackColor = m_defaultBg->Color();
    return set;
}

void CSsPropertyPage3::OnSave() { SaveColorRuleSetToLibrary(this, m_names, PageSet()); }

void CSsPropertyPage3::OnLoad()
{
    const auto set = LoadColorRuleSetFromLibrary(m_names);
    if (!set)
        return;
    const int useDefault = m_set.m_useDefault;
    m_set = *set;
    m_set.m_useDefault = useDefault;
    m_defaultFg->SetColor(m_set.m_defaultTextColor);
    m_defaultBg->SetColor(m_set.m_defaultBackColor);
    FillList();
}

void CSsPropertyPage3::OnDelete() { DeleteColorRuleSetFromLibrary(this, m_names); }

void CSsPropertyPage3::OnOK()
{
    m_set = PageSet();
    m_cell->SetColorRules(&m_set);
}

// --- Alerts page -----------------------------------------------------------------------------

CSsPropertyPage4::CSsPropertyPage4(CSsCell* cell) : m_cell(cell), m_sides(std::make_unique<CAlertSides>())
{
    auto* layout = new QVBoxLayout(this);
    m_sides->Build(this, layout);
    m_override = NamedControl(new QCheckBox(tr("Override Default"), this), 1267);
    m_autoReset = NamedControl(new QCheckBox(tr("Auto Reset"), this), 1474);
    layout->addWidget(m_override);
    layout->addWidget(m_autoReset);
    connect(m_override, &QCheckBox::clicked, this, &CSsPropertyPage4::OnOverrideDefault);

    m_sides->Fill({cell->AlertTrueBG, cell->AlertTrueFG, cell->AlertTrueText, cell->DefaultTrueAlertWave,
                   cell->DefaultNotifyTrueAlert},
                  {cell->AlertFalseBG, cell->AlertFalseFG, cell->AlertFalseText, cell->DefaultFalseAlertWave,
                   cell->DefaultNotifyFalseAlert});
    m_override->setChecked(cell->CustomAlerts);
    m_autoReset->setChecked(cell->AutoReset);
    OnOverrideDefault();
}

CSsPropertyPage4::~CSsPropertyPage4() = default;

void CSsPropertyPage4::OnOverrideDefault()
{
    EnableAlertSideControls(this, m_override->isChecked());
}

void CSsPropertyPage4::OnOK()
{
    m_cell->AutoReset = m_autoReset->isChecked();
    m_cell->CustomAlerts = m_override->isChecked();
    AlertSideValues t, f;
    m_sides->Read(t, f, false);
    m_cell->AlertTrueBG = t.bg, m_cell->AlertTrueFG = t.fg, m_cell->AlertTrueText = t.text;
    m_cell->AlertFalseBG = f.bg, m_cell->AlertFalseFG = f.fg, m_cell->AlertFalseText = f.text;
    m_cell->DefaultNotifyTrueAlert = t.notify, m_cell->DefaultNotifyFalseAlert = f.notify;
    m_cell->DefaultTrueAlertWave = t.wave, m_cell->DefaultFalseAlertWave = f.wave;
}

// --- The sheet -------------------------------------------------------------------------------

CSsPropertySheet::CSsPropertySheet(CSsCell* cell, QWidget* parent, std::function<void()> applied)
    : QDialog(parent), m_cell(cell), m_onApplied(std::move(applied))
{
    setWindowTitle(tr("Snapshot Cell Properties"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_page1 = new CSsPropertyPage1(cell);
    m_page2 = new CSsPropertyPage2(cell);
    m_page3 = new CSsPropertyPage3(cell);
    m_page4 = new CSsPropertyPage4(cell);
    m_tabs->addTab(m_page1, tr("Formula"));
    m_tabs->addTab(m_page2, tr("Format"));
    m_tabs->addTab(m_page3, tr("Colors"));
    m_tabs->addTab(m_page4, tr("Alerts"));
    layout->addWidget(m_tabs);
    AddPropertySheetButtons(this, layout, [this] { ApplyPages(); });
}

CSsPropertySheet::~CSsPropertySheet() = default;

bool CSsPropertySheet::ApplyPages()
{
    if (!m_page1->Validate()) {
        m_tabs->setCurrentWidget(m_page1);
        return false;
    }
    m_page1->OnOK();
    m_page2->OnOK();
    m_page3->OnOK();
    m_page4->OnOK();
    m_applied = true;
    if (m_onApplied)
        m_onApplied();
    return true;
}

void CSsPropertySheet::accept()
{
    if (ApplyPages())
        QDialog::accept();
}

bool RunSsPropertySheet(QWidget* parent, CSsCell* cell, const std::function<void()>& applied)
{
    CSsPropertySheet sheet(cell, parent, applied);
    sheet.exec();
    return sheet.Applied();
}

bool EditCellProperties(QWidget* parent, CSsCell* cell, const std::function<void()>& changed)
{
    if (cell->IsPluginCell()) {
        if (!cell->EditPluginProperties(parent))
            return false;
        if (changed)
            changed();
        return true;
    }
    // The pages write the fields; the formula is compiled again from them, keeping the rules.
    return RunSsPropertySheet(parent, cell, [cell, &changed] {
        cell->SetFormula(cell->m_expression, cell->ShortDesc, cell->FullDesc, cell->ColFormat,
                         cell->ColAlign, -1);
        if (changed)
            changed();
    });
}
