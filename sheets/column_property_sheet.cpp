#include "sheets/column_property_sheet.h"

#include "util/property_sheet_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "util/color_button.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/text_format.h"
#include "util/text_record.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "formula_ui/alert_form_parts.h"
#include "formula_ui/color_rule_set_library.h"
#include "formula_ui/formula_panel.h"
#include "sheets/grid/grid_model.h"

namespace {

// The operators as the page lists them, which is also the order a rule set keeps them in.
struct OperatorEntry { int code; const char* text; };
constexpr OperatorEntry kOperators[] = {
    {CColorRule::kEqual, "Equal (=)"},       {CColorRule::kGreaterOrEqual, "Greater Than or Equal (>=)"},
    {CColorRule::kGreater, "Greater Than (>)"}, {CColorRule::kLessOrEqual, "Less Than or Equal (<=)"},
    {CColorRule::kLess, "Less Than (<)"},    {CColorRule::kNotEqual, "Not Equal (!=)"}};

int OperatorRank(int code)
{
    for (size_t i = 0; i < std::size(kOperators); ++i)
        if (kOperators[i].code == code)
            return int(i);
    return int(std::size(kOperators));
}
const char* OperatorText(int code)
{
    const int rank = OperatorRank(code);
    return rank < int(std::size(kOperators)) ? kOperators[rank].text : "";
}

CColorButton* ColourButton(QWidget* parent, int id, std::uint32_t colour)
{
    auto* button = NamedControl(new CColorButton(parent), id);
    InitColorButton(button, colour);
    return button;
}

constexpr int kFractionCodes[] = {2, 3, 4, 5, 6};   // "256", "64", "32", "16", "8"

} // namespace

CSgPropertySheet::CSgPropertySheet(QWidget* parent, CGridModel& grid, int column,
                                   ColumnAbilities abilities)
    : QDialog(parent), m_grid(grid), m_column(column),
      m_valid(column >= 0 && column < grid.GetColumnCount() && grid.GetColumnRecord(column)),
      m_abilities(abilities)
{
    setWindowTitle(QStringLiteral("Column Properties"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    AddPropertySheetButtons(this, layout);

    const CGridColumn* col = m_valid ? grid.GetColumnRecord(column) : nullptr;
    const int kind = col ? col->m_kind : 0;
    const std::string heading = m_valid && grid.GetRowCount() > 0 ? grid.GetItemText(0, column) : std::string();

    if (kind == kColFormula) {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        m_formula = new CFormulaPanel(page);
        m_formula->Init(QString::fromStdString(heading), QString::fromStdString(col->m_expression));
        if (col->m_formulaFont)
            m_formula->SetFormulaFont(*col->m_formulaFont);
        v->addWidget(m_formula);
        m_tabs->addTab(page, QStringLiteral("Formula"));
    } else if (kind == kColUser || kind == kColInterval) {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        m_title = NamedControl(new QLineEdit(QString::fromStdString(heading), page), 1049);
        form->addRow(QStringLiteral("Title:"), m_title);
        m_tabs->addTab(page, QStringLiteral("Title"));
    }

    if (abilities.align || abilities.format) {
        m_formatPage = new QWidget;
        auto* v = new QVBoxLayout(m_formatPage);
        auto* alignBox = new QGroupBox(QStringLiteral("Alignment"), m_formatPage);
        auto* a = new QVBoxLayout(alignBox);
        m_alignLeft = NamedControl(new QRadioButton(QStringLiteral("Left"), alignBox), 1070);
        m_alignCenter = NamedControl(new QRadioButton(QStringLiteral("Center"), alignBox), 1071);
        m_alignRight = NamedControl(new QRadioButton(QStringLiteral("Right"), alignBox), 1072);
        for (QRadioButton* b : {m_alignLeft, m_alignCenter, m_alignRight})
            a->addWidget(b);
        auto* formatBox = new QGroupBox(QStringLiteral("Format"), m_formatPage);
        auto* f = new QVBoxLayout(formatBox);
        m_default = NamedControl(new QRadioButton(QStringLiteral("Default"), formatBox), 1073);
        m_fraction = NamedControl(new QRadioButton(QStringLiteral("Fraction"), formatBox), 1074);
        m_decimal = NamedControl(new QRadioButton(QStringLiteral("Decimal"), formatBox), 1075);
        m_decimals = NamedControl(new QComboBox(formatBox), 1077);
        m_decimals->addItems({"0", "1", "2", "3", "4"});
        m_fractions = NamedControl(new QComboBox(formatBox), 1079);
        m_fractions->addItems({"256", "64", "32", "16", "8"});
        for (QWidget* w : std::initializer_list<QWidget*>{m_default, m_fraction, m_decimal, m_decimals, m_fractions})
            f->addWidget(w);
        v->addWidget(alignBox);
        v->addWidget(formatBox);
        auto precision = [this] {
            m_decimals->setEnabled(m_abilities.format && m_decimal->isChecked());
            m_fractions->setEnabled(m_abilities.format && m_fraction->isChecked());
        };
        for (QRadioButton* b : {m_default, m_fraction, m_decimal})
            connect(b, &QRadioButton::toggled, this, precision);
        if (col) {
            (col->m_align == 2 ? m_alignCenter : col->m_align == 1 ? m_alignRight : m_alignLeft)->setChecked(true);
            if (col->m_numberFormat == 1) {
                m_decimal->setChecked(true);
                m_decimals->setCurrentIndex(std::clamp(col->m_decimals, 0, 4));
            } else if (col->m_numberFormat >= 2 && col->m_numberFormat <= 6) {
                m_fraction->setChecked(true);
                m_fractions->setCurrentIndex(col->m_numberFormat - 2);
            } else {
                m_default->setChecked(true);
            }
        }
        alignBox->setEnabled(abilities.align);
        formatBox->setEnabled(abilities.format);
        precision();
        m_tabs->addTab(m_formatPage, QStringLiteral("Format"));
    }

    if (abilities.colourRules) {
        m_coloursPage = new QWidget;
        auto* v = new QVBoxLayout(m_coloursPage);
        m_useDefault = NamedControl(new QRadioButton(QStringLiteral("Use Default Quote Sheet Colors"), m_coloursPage), 1088);
        m_custom = NamedControl(new QRadioButton(QStringLiteral("Custom Colors"), m_coloursPage), 1089);
        const CColorRuleSet none;
        const CColorRuleSet& set = col && col->m_colorRules ? *col->m_colorRules : none;
        m_defaultFg = ColourButton(m_coloursPage, 1091, set.m_defaultTextColor);
        m_defaultBg = ColourButton(m_coloursPage, 1092, set.m_defaultBackColor);
        m_rules = NamedControl(new QTreeWidget(m_coloursPage), 1093);
        m_rules->setHeaderLabels({"Rule", "FG", "BG", "Blink"});
        m_rules->setRootIsDecorated(false);
        m_operator = new QComboBox(m_coloursPage);
        for (const OperatorEntry& e : kOperators)
            m_operator->addItem(QString::fromLatin1(e.text), e.code);
        m_operator->setCurrentIndex(-1);
        m_value = NamedControl(new QLineEdit(m_coloursPage), 1049);
        m_ruleFg = ColourButton(m_coloursPage, 1095, 0x000000);
        m_ruleBg = ColourButton(m_coloursPage, 1097, 0xFFFFFF);
        m_blink = NamedControl(new QCheckBox(QStringLiteral("Blink"), m_coloursPage), 1282);
        auto* add = NamedControl(new QPushButton(QStringLiteral("&Add"), m_coloursPage), 1094);
        auto* remove = NamedControl(new QPushButton(QStringLiteral("&Remove"), m_coloursPage), 1096);
        m_setName = NamedControl(new QComboBox(m_coloursPage), 1005);
        m_setName->setEditable(true);
        FillColorRuleSetNames(m_setName);
        auto* save = NamedControl(new QPushButton(QStringLiteral("&Save"), m_coloursPage), 1258);
        auto* load = NamedControl(new QPushButton(QStringLiteral("&Load"), m_coloursPage), 1259);
        auto* del = NamedControl(new QPushButton(QStringLiteral("&Delete"), m_coloursPage), 1026);
        // A colour button shows only its colour: its caption stands beside it.
        const auto captioned = [this](const char* caption, QWidget* button) {
            auto* row = new QWidget(m_coloursPage);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* label = new QLabel(QString::fromLatin1(caption), row);
            label->setBuddy(button);
            h->addWidget(label);
            h->addWidget(button);
            h->addStretch(1);
            return row;
        };
        for (QWidget* w : std::initializer_list<QWidget*>{
                 m_useDefault, m_custom, captioned("Default FG", m_defaultFg), captioned("Default BG", m_defaultBg),
                 m_rules, m_operator, m_value, captioned("FG", m_ruleFg), captioned("BG", m_ruleBg), m_blink, add,
                 remove, m_setName, save, load, del})
            v->addWidget(w);
        connect(add, &QPushButton::clicked, this, &CSgPropertySheet::AddRule);
        connect(remove, &QPushButton::clicked, this, [this] {
            // The row the user selected; the focus frame alone (Tab into the list) chooses no rule.
            const int i = GetFocusedSelectedItem(m_rules);
            if (i >= 0 && i < int(m_pageRules.size())) {
                m_pageRules.erase(m_pageRules.begin() + i);
                ShowRules();
            }
        });
        connect(save, &QPushButton::clicked, this, &CSgPropertySheet::SaveRuleSet);
        connect(load, &QPushButton::clicked, this, &CSgPropertySheet::LoadRuleSet);
        connect(del, &QPushButton::clicked, this, &CSgPropertySheet::DeleteRuleSet);
        FillRules(set);
        OpenColorRuleColumns(m_rules);
        m_coloursPage->setEnabled(m_valid);
        m_tabs->addTab(m_coloursPage, QStringLiteral("Colors"));
    }

    if (kind == kColFormula || kind == kColUser || kind == kColInterval) {
        m_alertsPage = new QWidget;
        m_alertSides = std::make_unique<CAlertSides>();
        auto* v = new QVBoxLayout(m_alertsPage);
        m_alertSides->Build(m_alertsPage, v);
        m_alertSides->Fill({col->m_alertTrueBG, col->m_alertTrueFG, col->m_alertTrueText, col->m_trueWave,
                            col->m_notifyTrue != 0},
                           {col->m_alertFalseBG, col->m_alertFalseFG, col->m_alertFalseText, col->m_falseWave,
                            col->m_notifyFalse != 0});
        m_override = NamedControl(new QCheckBox(QStringLiteral("Override Default"), m_alertsPage), 1267);
        // "Override Default": the column's own alert colours, texts and sounds instead of the
        // grid's (its custom-alert flag; the override-alert-formatting flag silences alerts).
        m_override->setChecked(col->m_customAlerts);
        m_autoReset = NamedControl(new QCheckBox(QStringLiteral("Auto Reset"), m_alertsPage), 1474);
        m_autoReset->setChecked(col->m_autoReset);
        v->addWidget(m_override);
        v->addWidget(m_autoReset);
        connect(m_override, &QCheckBox::toggled, this, [this](bool on) { EnableAlertSideControls(m_alertsPage, on); });
        EnableAlertSideControls(m_alertsPage, m_override->isChecked());
        m_tabs->addTab(m_alertsPage, QStringLiteral("Alerts"));
    }
    if (!m_valid)
        m_tabs->setEnabled(false);
    if (m_formula) {
        // The formula page is left only when its name and formula hold, as OK asks; the
        // message shows and the page comes back.
        QWidget* formulaPage = m_tabs->widget(0);
        connect(m_tabs, &QTabWidget::currentChanged, this, [this, formulaPage](int index) {
            if (m_returningToFormula || m_leftPage != formulaPage || m_tabs->widget(index) == formulaPage) {
                m_leftPage = m_tabs->widget(index);
                return;
            }
            // Back on the formula page while its message shows; on to the chosen page after.
            QWidget* chosen = m_tabs->widget(index);
            m_returningToFormula = true;
            m_tabs->setCurrentWidget(formulaPage);
            if (ApplyFormula()) {
                m_tabs->setCurrentWidget(chosen);
                m_leftPage = chosen;
            }
            m_returningToFormula = false;
        });
        m_leftPage = formulaPage;
    }
}

CSgPropertySheet::~CSgPropertySheet()
{
    if (m_rules)
        SaveColorRuleColumns(m_rules);
}

QStringList CSgPropertySheet::PageTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_tabs->count(); ++i)
        titles << m_tabs->tabText(i);
    return titles;
}

// The page shows the whole set, the column's on opening and a named one on Load: its colour
// choice, its default colours and its rules.
void CSgPropertySheet::FillRules(const CColorRuleSet& set)
{
    (set.m_useDefault ? m_useDefault : m_custom)->setChecked(true);
    m_defaultFg->SetColor(set.m_defaultTextColor);
    m_defaultBg->SetColor(set.m_defaultBackColor);
    m_pageRules = CColorRuleSet::CopyInEvaluationOrder(set).m_rules;
    ShowRules();
}

void CSgPropertySheet::ShowRules()
{
    std::stable_sort(m_pageRules.begin(), m_pageRules.end(), [](const CColorRule& a, const CColorRule& b) {
        const int ra = OperatorRank(a.m_operator), rb = OperatorRank(b.m_operator);
        return ra != rb ? ra < rb : a.m_threshold < b.m_threshold;
    });
    m_rules->clear();
    for (const CColorRule& r : m_pageRules) {
        auto* item = new QTreeWidgetItem(m_rules);
        item->setText(0, QString::fromLatin1(OperatorText(r.m_operator)) + ' ' +
                             QString::fromStdString(FormatTrimmedDecimal(r.m_threshold)));
        auto swatch = [](std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
        item->setBackground(1, swatch(r.m_textColor));
        item->setBackground(2, swatch(r.m_backColor));
        item->setText(3, r.m_blink ? QStringLiteral("Yes") : QString());
    }
}

namespace {
const QString kColorRuleColumnsSection = QStringLiteral("DlgColColors");
constexpr int kColorRuleColumnCount = 4;
}   // namespace

int ColorRuleColumnWidth(const QTreeWidget* list)
{
    const QFontMetrics fm(list->font());
    int widest = std::max(fm.horizontalAdvance(list->headerItem()->text(0)),
                          fm.horizontalAdvance(QStringLiteral("Greater Than or EqualXX")));
    // Each page names its operators in its own words; the longer form here covers both, so a
    // rule added later shows whole on either page.
    for (const OperatorEntry& e : kOperators)
        widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(e.text) + QStringLiteral(" -0000.0000")));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(list->topLevelItem(i)->text(0)));
    return widest + 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) +
           fm.horizontalAdvance(QLatin1Char(' '));
}

void OpenColorRuleColumns(QTreeWidget* list, std::vector<int> widths)
{
    if (widths.empty())
        widths.push_back(0);
    widths[0] = ColorRuleColumnWidth(list);
    SetReportColumnWidths(list->header(), widths);
    LoadListColumnProfile(kColorRuleColumnsSection, list->header(), kColorRuleColumnCount);
}

void SaveColorRuleColumns(const QTreeWidget* list)
{
    SaveListColumnProfile(kColorRuleColumnsSection, list->header(), kColorRuleColumnCount);
}

CColorRuleSet CSgPropertySheet::RulesOnPage() const
{
    CColorRuleSet set;
    set.m_defaultTextColor = m_defaultFg->Color();
    set.m_defaultBackColor = m_defaultBg->Color();
    set.m_useDefault = m_useDefault->isChecked() ? 1 : 0;
    set.m_rules = m_pageRules;
    return set;
}

void CSgPropertySheet::AddRule()
{
    if (m_operator->currentIndex() < 0) {
        ShowInfoMessage(this, QStringLiteral("You must select an operator"));
        return;
    }
    const QString text = m_value->text().trimmed();
    if (text.isEmpty()) {
        ShowInfoMessage(this, QStringLiteral("You must provide a value for your custom color rule"));
        return;
    }
    CColorRule rule;
    rule.m_operator = m_operator->currentData().toInt();
    rule.m_threshold = RecordAtof(text.toStdString());
    for (const CColorRule& r : m_pageRules)
        if (r.m_operator == rule.m_operator && r.m_threshold == rule.m_threshold) {
            ShowInfoMessage(this, QStringLiteral("That color rule already exists"));
            return;
        }
    rule.m_textColor = m_ruleFg->Color();
    rule.m_backColor = m_ruleBg->Color();
    rule.m_blink = m_blink->isChecked() ? 1 : 0;
    m_pageRules.push_back(rule);
    ShowRules();
}

void CSgPropertySheet::SaveRuleSet() { SaveColorRuleSetToLibrary(this, m_setName, RulesOnPage()); }

void CSgPropertySheet::LoadRuleSet()
{
    if (const auto set = LoadColorRuleSetFromLibrary(m_setName))
        FillRules(*set);
}

void CSgPropertySheet::DeleteRuleSet() { DeleteColorRuleSetFromLibrary(this, m_setName); }

bool CSgPropertySheet::FormulaPageHolds()
{
    if (m_formula->Name().isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideName);
        return false;
    }
    if (m_formula->Formula().isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideExpression);
        return false;
    }
    return CheckFormula(this, m_formula->Formula(), false);
}

bool CSgPropertySheet::ApplyFormula()
{
    if (!FormulaPageHolds())
        return false;
    const QString name = m_formula->Name();
    const QString text = m_formula->Formula();
    // A page left as the column has it changes nothing, so a Cancel after it has nothing kept.
    const bool changes = m_grid.GetColumnRecord(m_column)->m_expression != text.toStdString()
                      || m_grid.GetItemText(0, m_column) != name.toStdString();
    m_grid.GetColumnRecord(m_column)->m_expression = text.toStdString();
    // The font is the column's while the sheet is open; no file keeps it, so it marks nothing
    // modified.
    m_grid.GetColumnRecord(m_column)->m_formulaFont = m_formula->FormulaLogFont();
    m_grid.SetItemText(0, m_column, name.toStdString());
    for (int r = m_grid.GetFixedRowCount(); r < m_grid.GetRowCount(); ++r)
        m_grid.SetCellFormula(m_grid.GetCell(r, m_column), text.toStdString(), true);
    if (changes) {
        m_grid.SetModified();
        m_formulaTaken = true;
    }
    return true;
}

void CSgPropertySheet::ApplyTitle()
{
    m_grid.SetItemText(0, m_column, m_title->text().trimmed().toStdString());
}

void CSgPropertySheet::ApplyFormat()
{
    CGridColumn* col = m_grid.GetColumnRecord(m_column);
    if (m_abilities.align) {
        col->m_align = m_alignCenter->isChecked() ? 2 : m_alignRight->isChecked() ? 1 : 0;
        const std::uint32_t bits = m_alignCenter->isChecked() ? kFmtCenter
                                   : m_alignRight->isChecked() ? kFmtRight : kFmtLeft;
        for (int r = 0; r < m_grid.GetRowCount(); ++r)
            if (CGridCell* cell = m_grid.GetCell(r, m_column))
                cell->m_format = bits;
    }
    if (m_abilities.format) {
        if (m_fraction->isChecked()) {
            col->m_numberFormat = kFractionCodes[std::clamp(m_fractions->currentIndex(), 0, 4)];
        } else if (m_decimal->isChecked()) {
            col->m_numberFormat = 1;
            col->m_decimals = std::clamp(m_decimals->currentIndex(), 0, 4);
        } else {
            col->m_numberFormat = 7;
        }
    }
}

void CSgPropertySheet::ApplyColours()
{
    CGridColumn* col = m_grid.GetColumnRecord(m_column);
    if (!col->m_colorRules)
        col->m_colorRules = std::make_unique<CColorRuleSet>();
    const std::string name = col->m_colorRules->m_name;
    *col->m_colorRules = CColorRuleSet::CopyInEvaluationOrder(RulesOnPage());
    col->m_colorRules->m_name = name;
}

void CSgPropertySheet::ApplyAlerts()
{
    CGridColumn* col = m_grid.GetColumnRecord(m_column);
    AlertSideValues t, f;
    m_alertSides->Read(t, f, false);
    col->m_alertTrueBG = t.bg, col->m_alertTrueFG = t.fg, col->m_alertTrueText = t.text;
    col->m_alertFalseBG = f.bg, col->m_alertFalseFG = f.fg, col->m_alertFalseText = f.text;
    col->m_notifyTrue = t.notify, col->m_notifyFalse = f.notify;
    col->m_trueWave = t.wave, col->m_falseWave = f.wave;
    col->m_customAlerts = m_override->isChecked();
    col->m_autoReset = m_autoReset->isChecked();
}

void CSgPropertySheet::accept()
{
    if (m_valid) {
        if (m_formula && !ApplyFormula())
            return;   // the page stays open with its message
        if (m_title)
            ApplyTitle();
        if (m_formatPage)
            ApplyFormat();
        if (m_coloursPage)
            ApplyColours();
        if (m_alertsPage)
            ApplyAlerts();
        m_grid.SetModified();
    }
    QDialog::accept();
}
