#include "formula_ui/easy_alerts_dlg.h"

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "formula_ui/easy_alert_list.h"
#include "formula_ui/formula_panel.h"
#include "studies/formula_study_dialogs.h"
#include "util/sorted_names.h"
#include "util/list_helpers.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kEntryRole = Qt::UserRole;   // index into the list + 1; 0 on category items

// The open documents of a kind with their first views, in the template's order.
std::vector<std::pair<QString, QWidget*>> OpenDocuments(DocKind kind)
{
    std::vector<std::pair<QString, QWidget*>> documents;
    CDocManager* manager = GetDocManager();
    CDocTemplate* docTemplate = manager ? manager->Template(kind) : nullptr;
    if (!docTemplate)
        return documents;
    for (CBaseDoc* doc : docTemplate->Documents()) {
        const QList<CBaseFrame*> frames = doc->Frames();
        QWidget* view = frames.isEmpty() ? nullptr : frames.first()->widget();
        if (view)
            documents.emplace_back(doc->GetTitle(), view);
    }
    return documents;
}
} // namespace

EasyAlertSheetTargets& GetEasyAlertSheetTargets()
{
    static EasyAlertSheetTargets targets;
    return targets;
}

CEasyAlertsDlg::CEasyAlertsDlg(QWidget* parent, int origin, QWidget* originView, const QString& symbol,
                               const QString& interval)
    : QDialog(parent), m_origin(origin), m_originView(originView), m_symbol(symbol), m_interval(interval),
      m_tree(new QTreeWidget(this)), m_intervalEdit(new QLineEdit(this)), m_description(new QLineEdit(this)),
      m_formula(new QPlainTextEdit(this)), m_add(new QToolButton(this)), m_menu(new QMenu(this))
{
    setWindowTitle(QStringLiteral("Easy Alerts"));
    m_tree->setObjectName(QStringLiteral("1213"));
    m_tree->setHeaderHidden(true);
    m_intervalEdit->setObjectName(QStringLiteral("1052"));
    m_description->setObjectName(QStringLiteral("1335"));
    m_formula->setObjectName(QStringLiteral("1539"));
    m_add->setObjectName(QStringLiteral("1029"));
    m_add->setText(QStringLiteral("&Add"));
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setMenu(m_menu);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Interval:"), this), 0, 0);
    fields->addWidget(m_intervalEdit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Desc:"), this), 1, 0);
    fields->addWidget(m_description, 1, 1);
    fields->addWidget(m_formula, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_add);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(520, 480);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
    connect(m_intervalEdit, &QLineEdit::textEdited, this, &CEasyAlertsDlg::OnIntervalEdited);
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) { OnAddCommand(action->data().toInt()); });
}

void CEasyAlertsDlg::showEvent(QShowEvent* event)
{
    InitDialog();
    QDialog::showEvent(event);
}

void CEasyAlertsDlg::InitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    BuildAddMenu();
    // The interval's short form, as every reader of an interval takes it: "Daily" is D, while
    // one led by a number stays whole ("3D" is three-day bars, never three-minute ones).
    m_interval = m_interval.isEmpty() ? QStringLiteral("D") : ShortIntervalText(m_interval);
    m_intervalEdit->setText(m_interval);
    CEasyAlertList::Instance().Read();
    FillTree();
}

void CEasyAlertsDlg::BuildAddMenu()
{
    m_targets.clear();
    m_menu->clear();
    const EasyAlertSheetTargets& sheets = GetEasyAlertSheetTargets();
    int id = kFirstCommand;
    auto add = [&](TargetKind kind, const QString& text, QWidget* view) {
        m_targets.push_back({id, kind, text, view});
        m_menu->addAction(text)->setData(id);
        ++id;
    };
    add(kSimpleAlert, m_symbol.isEmpty() ? QStringLiteral("Add as Simple Alert")
                                         : QStringLiteral("Add as Simple Alert for: ") + m_symbol,
        nullptr);
    if (m_origin == kOriginChart && m_originView)
        add(kChartColorStudy, QStringLiteral("Add to Current Chart as Color Study"), m_originView);
    if (m_origin == kOriginSheet && m_originView && sheets.addFormulaColumn)
        add(kSheetColumn, QStringLiteral("Add to Current Quote Sheet"), m_originView);
    if (sheets.addFormulaColumn) {
        const auto open = OpenDocuments(DocKind::QuoteSheet);
        if (!open.empty())
            m_menu->addSeparator();
        for (const auto& [title, view] : open)
            add(kSheetColumn, QStringLiteral("Add to: ") + title, view);
    }
    const auto charts = OpenDocuments(DocKind::Chart);
    if (!charts.empty())
        m_menu->addSeparator();
    for (const auto& [title, view] : charts)
        add(kChartColorStudy, QStringLiteral("Add to: ") + title, view);
    if (sheets.openScanner) {
        m_menu->addSeparator();
        add(kScanner, QStringLiteral("Add to: Scanner"), nullptr);
    }
}

void CEasyAlertsDlg::FillTree()
{
    m_tree->clear();
    m_tree->setSortingEnabled(false);
    const std::vector<CEasyAlert>& entries = CEasyAlertList::Instance().Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const CEasyAlert& entry = entries[i];
        QTreeWidgetItem* category = nullptr;
        for (int r = 0; r < m_tree->topLevelItemCount() && !category; ++r)
            if (m_tree->topLevelItem(r)->text(0) == entry.m_category)
                category = m_tree->topLevelItem(r);
        if (!category) {
            category = new CNameSortedTreeItem(m_tree, {entry.m_category});
            category->setData(0, kEntryRole, 0);
        }
        auto* item = new CNameSortedTreeItem(category, {entry.m_name});
        item->setData(0, kEntryRole, int(i) + 1);
        category->sortChildren(0, Qt::AscendingOrder);
    }
    m_tree->sortItems(0, Qt::AscendingOrder);
}

void CEasyAlertsDlg::ShowSelected()
{
    const int entry = GetFocusedSelectedIndex(m_tree).data(kEntryRole).toInt();
    const std::vector<CEasyAlert>& entries = CEasyAlertList::Instance().Entries();
    if (entry <= 0 || size_t(entry) > entries.size()) {
        m_formula->clear();
        m_description->clear();
        return;
    }
    const CEasyAlert& alert = entries[size_t(entry - 1)];
    m_formula->setPlainText(FormulaForEdit(FillIntervalPlaceholder(alert.m_formula, m_interval)));
    m_description->setText(alert.m_name);
}

void CEasyAlertsDlg::OnIntervalEdited(const QString& text)
{
    m_interval = text.trimmed();
    if (m_interval.isEmpty())
        m_interval = QStringLiteral("D");
    ShowSelected();
}

void CEasyAlertsDlg::OnAddCommand(int commandId)
{
    const QString formula = FormulaFromEdit(m_formula->toPlainText().trimmed());
    const QString description = m_description->text().trimmed();
    const auto it = std::find_if(m_targets.begin(), m_targets.end(),
                                 [commandId](const CEasyAlertTarget& t) { return t.commandId == commandId; });
    if (it == m_targets.end()) {
        reject();
        return;
    }
    // An alert, study or column without a formula would only fail later, out of the user's sight.
    if (formula.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideExpression);
        return;
    }
    switch (it->kind) {
    case kSimpleAlert:
        AddCustomAlert(m_symbol, formula, description);
        break;
    case kChartColorStudy:
        if (it->view && GetChartStudyRequests().addColorStudy)
            GetChartStudyRequests().addColorStudy(it->view, formula, description);
        break;
    case kSheetColumn:
        if (it->view && GetEasyAlertSheetTargets().addFormulaColumn)
            GetEasyAlertSheetTargets().addFormulaColumn(it->view, formula, description);
        break;
    case kScanner:
        if (GetEasyAlertSheetTargets().openScanner)
            GetEasyAlertSheetTargets().openScanner(formula, description);
        break;
    }
    accept();
}
