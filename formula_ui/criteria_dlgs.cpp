#include "formula_ui/criteria_dlgs.h"

#include "util/profile.h"
#include "util/up_down_edit.h"
#include "formula_ui/formula_dlg.h"
#include "formula_ui/formula_panel.h"
#include "formula_ui/hot_list_refresh_rate.h"
#include "formula_ui/scan_refresh_rate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The integer of a number box, as every box of these dialogs reads it: the number its text begins
// with, 0 for a box emptied or holding no number; each box's range rule then judges it.
int IntOf(const QLineEdit* edit) { return atoi(edit->text().trimmed().toLatin1().constData()); }
} // namespace

CriteriaDialogServices& GetCriteriaDialogServices()
{
    static CriteriaDialogServices services;
    return services;
}

QStringList MyListNames()
{
    QStringList names;
    const QString section = QStringLiteral("MyLists");
    const int count = ProfileListLength(section, QStringLiteral("Count"), QStringLiteral("List"));
    for (int i = 0; i < count; ++i) {
        const QString name = GetProfileString(section, QStringLiteral("List%1").arg(i));
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

CCriteriaFormulaDlg::CCriteriaFormulaDlg(QWidget* parent)
    : QDialog(parent), m_formula(NamedControl(new QPlainTextEdit, 1049)), m_names(NamedControl(new QComboBox, 1005))
{
    m_names->setEditable(true);
    m_names->setInsertPolicy(QComboBox::NoInsert);
}

QWidget* CCriteriaFormulaDlg::BuildFormulaGroup(const QString& title)
{
    auto* group = new QGroupBox(title, this);
    m_formula->setParent(group);
    m_names->setParent(group);
    auto* layout = new QGridLayout(group);
    layout->addWidget(m_formula, 0, 0, 1, 5);
    layout->addWidget(m_names, 1, 0);
    QPushButton* save = NeverDefault(MakeImageButton(group, QStringLiteral("&Save"), 1258, kBitmapSave));
    QPushButton* load = NeverDefault(MakeImageButton(group, QStringLiteral("&Load"), 1259, kBitmapLoad));
    QPushButton* remove = NeverDefault(MakeImageButton(group, QStringLiteral("&Delete"), 1026, kBitmapDelete));
    QPushButton* builder = MakeDialogButton(group, QStringLiteral("&Builder..."), 1343);
    layout->addWidget(save, 1, 1);
    layout->addWidget(load, 1, 2);
    layout->addWidget(remove, 1, 3);
    layout->addWidget(builder, 1, 4);
    connect(save, &QPushButton::clicked, this,
            [this] { SaveFormulaToLibrary(this, m_names, FormulaFromEdit(m_formula->toPlainText())); });
    connect(load, &QPushButton::clicked, this, [this] {
        const QString formula = LoadFormulaFromLibrary(m_names);
        if (!formula.isEmpty())
            m_formula->setPlainText(FormulaForEdit(formula));
    });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteFormulaFromLibrary(this, m_names); });
    connect(builder, &QPushButton::clicked, this, [this] {
        CFormulaDlg dialog(this, QStringLiteral("HotList"), FormulaFromEdit(m_formula->toPlainText()));
        if (dialog.exec() == QDialog::Accepted)
            m_formula->setPlainText(FormulaForEdit(dialog.Formula()));
    });
    return group;
}

bool CCriteriaFormulaDlg::CheckCondition(const QString& formula) { return CheckFormula(this, formula, true); }

void CCriteriaFormulaDlg::SelectNames(QListWidget* list, const QStringList& names)
{
    for (int r = 0; r < list->count(); ++r)
        if (names.contains(list->item(r)->text(), Qt::CaseInsensitive))
            list->item(r)->setSelected(true);
}

QStringList CCriteriaFormulaDlg::SelectedNames(const QListWidget* list)
{
    QStringList names;
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->isSelected())
            names << list->item(r)->text();
    return names;
}

// --- Hot List --------------------------------------------------------------------------------

CHotListDlg::CHotListDlg(QWidget* parent)
    : CCriteriaFormulaDlg(parent), m_lists(NamedControl(new QListWidget(this), 1050)),
      m_all(NamedControl(new QRadioButton(QStringLiteral("all selected list"), this), 1489)),
      m_anyRadio(NamedControl(new QRadioButton(QStringLiteral("any selected list"), this), 1490)),
      m_autoUpdateCheck(NamedControl(new QCheckBox(QStringLiteral("Auto Update"), this), 1453)),
      m_refresh(new CUpDownEdit(this, 1469, 1470, kHotListRefreshSecondsLeast, kHotListRefreshSecondsMost)), m_titleEdit(NamedControl(new QLineEdit(this), 1506)),
      m_itemCount(new CUpDownEdit(this, 1471, 1472, 0, 200))
{
    setWindowTitle(QStringLiteral("Hot List"));
    m_lists->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select one or more lists (hold down CTRL to select multiple)"), this));
    layout->addWidget(m_lists, 1);
    auto* radios = new QHBoxLayout;
    radios->addWidget(new QLabel(QStringLiteral("Show symbol when it appears on:"), this));
    radios->addWidget(m_all);
    radios->addWidget(m_anyRadio);
    layout->addLayout(radios);
    layout->addWidget(BuildFormulaGroup(QStringLiteral("Filter")));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Title:"), this), 0, 0);
    grid->addWidget(m_titleEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Items in list:"), this), 1, 0);
    grid->addWidget(m_itemCount, 1, 1);
    grid->addWidget(m_autoUpdateCheck, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Refresh Rate (in seconds):"), this), 3, 0);
    grid->addWidget(m_refresh, 3, 1);
    layout->addLayout(grid);
    AddOkCancel(this, layout, {});
    connect(m_lists, &QListWidget::itemSelectionChanged, this, &CHotListDlg::OnSelectionChanged);
}

void CHotListDlg::showEvent(QShowEvent* event)
{
    InitDialog();
    QDialog::showEvent(event);
}

void CHotListDlg::InitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_titleEdit->setText(m_title);
    m_itemCount->setValue(m_items);
    m_refresh->setValue(m_refreshRate);
    FillFormulaNameCombo(m_names);
    m_names->setEditText({});
    m_autoUpdateCheck->setChecked(m_autoUpdate);
    {
        const QSignalBlocker blocker(m_lists);
        const CriteriaDialogServices& services = GetCriteriaDialogServices();
        m_lists->addItems(services.hotListNames ? services.hotListNames() : QStringList());
        SelectNames(m_lists, m_selectedNames);
    }
    (m_any ? m_anyRadio : m_all)->setChecked(true);
    const bool several = SelectedNames(m_lists).size() >= 2;
    m_all->setEnabled(several);
    m_anyRadio->setEnabled(several);
    m_formula->setPlainText(FormulaForEdit(m_filter));
}

void CHotListDlg::OnSelectionChanged()
{
    const QStringList selected = SelectedNames(m_lists);
    const bool several = selected.size() >= 2;
    m_all->setEnabled(several);
    m_anyRadio->setEnabled(several);
    if (several)
        m_titleEdit->setText(QStringLiteral("Multiple"));
    else if (!selected.isEmpty())
        m_titleEdit->setText(selected.first());
}

void CHotListDlg::accept()
{
    m_title = m_titleEdit->text();
    m_items = IntOf(m_itemCount->Edit());
    if (m_items < 1 || m_items > 200)
        m_items = 100;
    m_refreshRate = HotListRefreshSecondsInRange(IntOf(m_refresh->Edit()));
    const QStringList selected = SelectedNames(m_lists);
    if (selected.isEmpty()) {
        ShowFormulaMessage(this, kMsgSelectHotlists);
        return;
    }
    m_selectedNames = selected;
    m_any = m_anyRadio->isChecked();
    m_autoUpdate = m_autoUpdateCheck->isChecked();
    m_filter = FormulaFromEdit(m_formula->toPlainText().trimmed());
    if (m_filter.isEmpty() || CheckCondition(m_filter))
        QDialog::accept();
}

// --- Scanner ---------------------------------------------------------------------------------

CScannerDlg::CScannerDlg(QWidget* parent)
    : CCriteriaFormulaDlg(parent), m_lists(NamedControl(new QListWidget(this), 1493)),
      m_rescanCheck(NamedControl(new QCheckBox(QStringLiteral("Rescan list every"), this), 1495)),
      m_minutes(new CUpDownEdit(this, 1496, 1497, 0, 300))
{
    setWindowTitle(QStringLiteral("Scanner"));
    m_lists->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildFormulaGroup(QStringLiteral("Scanning Formula")), 1);
    auto* listGroup = new QGroupBox(QStringLiteral("List to Scan"), this);
    auto* listLayout = new QHBoxLayout(listGroup);
    m_lists->setParent(listGroup);
    listLayout->addWidget(m_lists, 1);
    QPushButton* editor = MakeDialogButton(listGroup, QStringLiteral("&List Editor..."), 1494);
    listLayout->addWidget(editor, 0, Qt::AlignTop);
    layout->addWidget(listGroup, 1);
    auto* rescan = new QHBoxLayout;
    rescan->addWidget(m_rescanCheck);
    rescan->addWidget(m_minutes);
    rescan->addWidget(new QLabel(QStringLiteral("minutes."), this));
    rescan->addStretch();
    layout->addLayout(rescan);
    AddOkCancel(this, layout, QStringLiteral("S&tart Scan"));
    connect(editor, &QPushButton::clicked, this, &CScannerDlg::OnListEditor);
    connect(m_rescanCheck, &QCheckBox::clicked, this, &CScannerDlg::UpdateRescanControls);
    editor->setEnabled(bool(GetCriteriaDialogServices().runMyListsEditor));
}

void CScannerDlg::showEvent(QShowEvent* event)
{
    InitDialog();
    QDialog::showEvent(event);
}

void CScannerDlg::InitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_formula->setPlainText(FormulaForEdit(m_formulaText));
    m_rescanCheck->setChecked(m_rescan);
    m_lists->addItems(MyListNames());
    SelectNames(m_lists, m_listNames);
    FillFormulaNameCombo(m_names);
    m_names->setEditText({});
    m_minutes->setValue(m_rescanMinutes);
    UpdateRescanControls();
}

void CScannerDlg::UpdateRescanControls()
{
    m_minutes->setEnabled(m_rescanCheck->isChecked());
}

void CScannerDlg::OnListEditor()
{
    const CriteriaDialogServices& services = GetCriteriaDialogServices();
    if (!services.runMyListsEditor)
        return;
    const QListWidgetItem* caret = m_lists->currentItem();
    const QString caretName = caret ? caret->text() : QString();
    services.runMyListsEditor(this);
    m_lists->clear();
    m_lists->addItems(MyListNames());
    const QList<QListWidgetItem*> found = m_lists->findItems(caretName, Qt::MatchExactly);
    if (!caretName.isEmpty() && !found.isEmpty()) {
        m_lists->setCurrentItem(found.first());
        found.first()->setSelected(true);
    }
}

void CScannerDlg::accept()
{
    const QStringList selected = SelectedNames(m_lists);
    m_listNames = selected;
    if (selected.isEmpty()) {
        ShowFormulaMessage(this, kMsgSelectListToScan);
        return;
    }
    m_rescan = m_rescanCheck->isChecked();
    m_rescanMinutes = IntOf(m_minutes->Edit());
    m_rescanMinutes = ScanRefreshMinutesInRange(m_rescanMinutes);
    const QString formula = FormulaFromEdit(m_formula->toPlainText().trimmed());
    if (formula.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideExpression);
        return;
    }
    if (!CheckCondition(formula))
        return;
    m_formulaText = formula;
    QDialog::accept();
}
