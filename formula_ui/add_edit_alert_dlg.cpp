/*
 * Runs the dialog that adds or edits one price alert. The alert is either a field alert (a quote
 * field, a direction and a numeric target) or a custom alert driven by a formula. The caller sets
 * the member values before showing the dialog. InitDialog copies them into the controls once, on
 * first show, and may replace some with saved defaults. accept validates the controls and copies
 * them back to the members only when every check passes, then stores colours, direction and field
 * as the next defaults. The profile buttons save the current controls as a named profile in the
 * shared list, or load one back into the controls.
 */
#include "formula_ui/add_edit_alert_dlg.h"

#include <cmath>

#include "util/centre_window.h"
#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/recent_list.h"
#include "formula/alert_profile_list.h"
#include "formula/function_catalog.h"
#include "formula_ui/alert_form_parts.h"
#include "formula_ui/formula_dlg.h"
#include "formula_ui/formula_panel.h"
#include "formula_ui/simple_alert_doc.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("AddEditAlert");

} // namespace

// m_formulaEdit and m_builder are children of m_customGroup, so the group must be constructed
// before them. m_recentSounds is owned and freed in the destructor. The combos stay empty here and
// are filled in InitDialog.
CAddEditAlertDlg::CAddEditAlertDlg(QWidget* parent, bool symbolLocked)
    : QDialog(parent), m_symbolLocked(symbolLocked), m_recentSounds(new CRecentList(kSection, 16)),
      m_symbolEdit(NamedControl(new QLineEdit(this), 1255)), m_fieldCombo(NamedControl(new QComboBox(this), 1066)),
      m_directionCombo(NamedControl(new QComboBox(this), 1067)),
      m_directionLabel(NamedControl(new QLabel(QStringLiteral("&Direction:"), this), 1541)),
      m_targetEdit(NamedControl(new QLineEdit(this), 1061)),
      m_targetLabel(NamedControl(new QLabel(QStringLiteral("&Target:"), this), 1542)),
      m_soundCombo(NamedControl(new QComboBox(this), 1194)), m_fgButton(NamedControl(new CColorButton(this), 1537)),
      m_bgButton(NamedControl(new CColorButton(this), 1538)),
      m_customGroup(NamedControl(new QGroupBox(QStringLiteral("Custom Alert"), this), 1540)),
      m_formulaEdit(NamedControl(new QPlainTextEdit(m_customGroup), 1539)),
      m_builder(MakeDialogButton(m_customGroup, QStringLiteral("&Builder..."), 1343)),
      m_autoResetCheck(NamedControl(new QCheckBox(QStringLiteral("Auto Reset"), this), 1474)),
      m_descriptionCombo(NamedControl(new QComboBox(this), 1335))
{
    m_recentSounds->SetOfferedItems(ShippedSoundFiles());
    setWindowTitle(QStringLiteral("Add Alert"));
    m_soundCombo->setEditable(true);
    m_descriptionCombo->setEditable(true);
    m_descriptionCombo->setInsertPolicy(QComboBox::NoInsert);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Symbol:"), this), row, 0);
    grid->addWidget(m_symbolEdit, row++, 1);
    auto* fieldLabel = new QLabel(QStringLiteral("&Field:"), this);
    fieldLabel->setBuddy(m_fieldCombo);
    m_directionLabel->setBuddy(m_directionCombo);
    m_targetLabel->setBuddy(m_targetEdit);
    grid->addWidget(fieldLabel, row, 0);
    grid->addWidget(m_fieldCombo, row++, 1);
    grid->addWidget(m_directionLabel, row, 0);
    grid->addWidget(m_directionCombo, row++, 1);
    grid->addWidget(m_targetLabel, row, 0);
    grid->addWidget(m_targetEdit, row++, 1);
    const AlertSoundButtons sound = AddAlertSoundRow(this, grid, row, m_soundCombo);
    AddAlertColorRows(this, grid, row, m_fgButton, m_bgButton);

    auto* customLayout = new QHBoxLayout(m_customGroup);
    customLayout->addWidget(m_formulaEdit, 1);
    customLayout->addWidget(m_builder, 0, Qt::AlignTop);
    grid->addWidget(m_customGroup, row++, 0, 1, 2);
    grid->addWidget(m_autoResetCheck, row++, 0, 1, 2);

    const AlertProfileButtons profile = MakeAlertProfileRow(this, m_descriptionCombo);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(profile.layout);
    AddOkCancel(this, layout, {});

    // Each field change re-runs OnFieldChanged to switch between the custom controls and the field
    // controls.
    connect(m_fieldCombo, &QComboBox::currentIndexChanged, this, &CAddEditAlertDlg::OnFieldChanged);
    connect(sound.preview, &QPushButton::clicked, this, &CAddEditAlertDlg::OnPreview);
    connect(sound.browse, &QPushButton::clicked, this, &CAddEditAlertDlg::OnBrowse);
    connect(m_builder, &QPushButton::clicked, this, &CAddEditAlertDlg::OnBuilder);
    connect(profile.save, &QPushButton::clicked, this, &CAddEditAlertDlg::OnSaveProfile);
    connect(profile.load, &QPushButton::clicked, this, &CAddEditAlertDlg::OnLoadProfile);
    connect(profile.remove, &QPushButton::clicked, this, &CAddEditAlertDlg::OnDeleteProfile);
}

CAddEditAlertDlg::~CAddEditAlertDlg() { delete m_recentSounds; }

void CAddEditAlertDlg::setVisible(bool visible)
{
    // Centred by the window system, the dialog stood over the hidden alert window that owns it,
    // not over the program's window.
    PrepareToShow(this, visible, m_centred, [this] { InitDialog(); });
    // InitDialog is handed to PrepareToShow before the base class shows the window, so the values
    // the caller set reach the controls on first show.
    QDialog::setVisible(visible);
}

void CAddEditAlertDlg::SelectSound(const QString& sound)
{
    SelectRecentSound(*m_recentSounds, m_soundCombo, sound);
}

void CAddEditAlertDlg::InitDialog()
{
    // Guards the one-time fill: a second show would otherwise add the direction and field items
    // again.
    if (m_initialised)
        return;
    m_initialised = true;

    FillAlertProfileDescriptions(m_descriptionCombo);
    // These are the members' colours; saved defaults further down may still replace them.
    InitColorButton(m_bgButton, m_bgColor);
    InitColorButton(m_fgButton, m_fgColor);
    m_recentSounds->FillComboBox(m_soundCombo);
    SelectSound(m_sound);

    m_descriptionCombo->setEditText(m_description);
    m_targetEdit->setText(m_target);
    m_symbolEdit->setText(m_symbol);
    // A custom alert with a blank formula is treated as a field alert.
    if (m_custom && m_formula.trimmed().isEmpty())
        m_custom = false;
    if (m_symbolLocked && !m_symbol.isEmpty())
        m_symbolEdit->setEnabled(false);
    m_autoResetCheck->setChecked(m_autoReset);

    m_directionCombo->addItem(QStringLiteral("At or Above (>=)"), 1);
    m_directionCombo->addItem(QStringLiteral("At or Below (<=)"), 2);
    // findData gives -1 for a direction other than 1 or 2, which leaves no row selected; accept
    // then refuses a field alert.
    m_directionCombo->setCurrentIndex(m_directionCombo->findData(m_direction));

    // Holds back currentIndexChanged for the rest of InitDialog, so the index changes below do not
    // each run OnFieldChanged; it is called once at the end instead.
    const QSignalBlocker blocker(m_fieldCombo);
    // Row 0 is always Custom. It is told apart by its item data rather than its text, and catalog
    // fields carry 0.
    m_fieldCombo->addItem(QStringLiteral("Custom"), QVariant::fromValue<uint>(kCustomFieldData));
    const int kind = g_pDataFeed ? g_pDataFeed->GetFeedKind() : kFeedKindDravix;
    const CFunctionCatalog& catalog = CFunctionCatalog::Instance();
    for (int i = catalog.FindFirstByMask(kind); i >= 0; i = catalog.FindNextByMask(kind, i)) {
        const CFunctionCatalogEntry* entry = catalog.At(i);
        // Only named catalog entries whose source is 1 become field rows, taken from the mask of
        // the feed's kind, or kFeedKindDravix without a feed.
        if (entry && !entry->m_name.empty() && entry->m_source == 1)
            m_fieldCombo->addItem(QString::fromStdString(entry->m_name), QVariant::fromValue<uint>(0));
    }
    // Clears the selection that addItem made on the first row, so Custom is not chosen by default.
    m_fieldCombo->setCurrentIndex(-1);
    // A field alert's own field is one of the quote fields; the saved default may also name the
    // "Custom" row, which a custom alert stores as its field.
    if (!m_custom)
        m_fieldCombo->setCurrentIndex(FieldRow(m_field, 1));
    // A custom alert with no field, whose formula is just a field name, becomes a field alert. For
    // a formula " X " and a row named X, that row is selected, m_field becomes "X" and the formula
    // is cleared.
    if (m_custom && m_field.isEmpty()) {
        const int row = FieldRow(m_formula.trimmed(), 1);
        if (row >= 0) {
            m_field = m_formula.trimmed();
            m_formula.clear();
            m_custom = false;
            m_fieldCombo->setCurrentIndex(row);
        }
    }
    m_formulaEdit->setPlainText(FormulaForEdit(m_formula));
    if (m_custom)
        m_fieldCombo->setCurrentIndex(0);

    if (m_useSavedDefaults) {
        // Saved colours are read back through an int, the same way accept writes them.
        m_fgColor = uint32_t(GetProfileInt(kSection, QStringLiteral("FG"), int(m_fgColor)));
        m_bgColor = uint32_t(GetProfileInt(kSection, QStringLiteral("BG"), int(m_bgColor)));
        m_fgButton->SetColor(m_fgColor);
        m_bgButton->SetColor(m_bgColor);
        m_direction = GetProfileInt(kSection, QStringLiteral("Direction"), m_direction);
        m_directionCombo->setCurrentIndex(m_directionCombo->findData(m_direction));
        // Searches from row 0: a stored "Custom" selects row 0, and a quote field selects its own
        // row. The fallback "[Custom]" matches no row, which leaves no field selected. The result
        // replaces the alert's own field.
        if (!m_custom)
            m_fieldCombo->setCurrentIndex(
                FieldRow(GetProfileString(kSection, QStringLiteral("Field"), QStringLiteral("[Custom]")), 0));
    }
    // Run by hand because the blocker kept the index changes above silent.
    OnFieldChanged();
    // A new alert starts where the user must begin: its symbol; with the symbol given, the
    // target of a field alert is what is left to type.
    if (m_symbol.trimmed().isEmpty() && m_symbolEdit->isEnabled())
        m_symbolEdit->setFocus();
    else if (!m_custom)
        m_targetEdit->setFocus();
}

int CAddEditAlertDlg::FieldRow(const QString& name, int firstRow) const
{
    // The comparison ignores case; the first matching row wins, and the result is -1 when no row
    // matches.
    for (int r = firstRow; r < m_fieldCombo->count(); ++r)
        if (m_fieldCombo->itemText(r).compare(name, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

bool CAddEditAlertDlg::IsCustomRowSelected() const
{
    const int row = m_fieldCombo->currentIndex();
    // A catalog field whose name is Custom still counts as a field, because its data is 0.
    return row >= 0 && m_fieldCombo->itemData(row).toUInt() == kCustomFieldData;
}

void CAddEditAlertDlg::OnFieldChanged()
{
    const bool custom = IsCustomRowSelected();
    // Disabling the group already disables its children; the builder and the formula edit are also
    // set directly.
    m_customGroup->setEnabled(custom);
    m_builder->setEnabled(custom);
    m_formulaEdit->setEnabled(custom);
    for (QWidget* w : {static_cast<QWidget*>(m_targetEdit), static_cast<QWidget*>(m_targetLabel),
                       static_cast<QWidget*>(m_directionCombo), static_cast<QWidget*>(m_directionLabel)})
        w->setEnabled(!custom);
}

namespace {

// A number's text in the form the formula scanner reads: a digit before the point and after it.
QString FormulaNumberText(const QString& typed)
{
    // For example "-.5" becomes "-0.5", "+3." becomes "3" and ".5" becomes "0.5"; other text
    // passes through unchanged.
    QString text = typed;
    const int sign = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (text.mid(sign).startsWith(QLatin1Char('.')))
        text.insert(sign, QLatin1Char('0'));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    return text;
}

} // namespace

void CAddEditAlertDlg::accept()
{
    // All controls are read before any check, and the members change only after every check has
    // passed, so a refused OK leaves the dialog's values as they were.
    const uint32_t fg = m_fgButton->Color();
    const uint32_t bg = m_bgButton->Color();
    const bool autoReset = m_autoResetCheck->isChecked();
    const QString sound = ChosenSoundPath(m_soundCombo);
    const QString description = m_descriptionCombo->currentText().trimmed();
    const QString target = m_targetEdit->text().trimmed();
    const QString symbol = m_symbolEdit->text().trimmed();
    const QString formula = FormulaFromEdit(m_formulaEdit->toPlainText().trimmed());
    if (symbol.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideSymbol);
        return;
    }
    const int fieldRow = m_fieldCombo->currentIndex();
    const QString field = fieldRow >= 0 ? m_fieldCombo->itemText(fieldRow) : QString();
    const bool custom = IsCustomRowSelected();
    if (!custom) {
        if (target.isEmpty()) {
            ShowFormulaMessage(this, kMsgProvideTarget);
            return;
        }
        // The target goes into the alert's formula: anything but a number would make a
        // different formula, or one that never fires.
        bool number = false;
        const double value = target.toDouble(&number);
        if (!number || !std::isfinite(value)) {
            ShowInfoMessage(this, QStringLiteral("The target must be a number, such as 12.5."));
            m_targetEdit->setFocus();
            return;
        }
        if (field.isEmpty()) {
            ShowFormulaMessage(this, kMsgSelectField);
            return;
        }
    } else {
        if (formula.isEmpty()) {
            ShowFormulaMessage(this, kMsgProvideCustomFormula);
            return;
        }
        // A custom formula is checked as a whole; a field alert's condition is checked further
        // down, once its text has been built.
        if (!CheckFormula(this, formula, true))
            return;
    }
    const int directionRow = m_directionCombo->currentIndex();
    // A direction is required only for a field alert.
    if (directionRow < 0 && !custom) {
        ShowFormulaMessage(this, kMsgSelectDirection);
        return;
    }
    // The target is written as the formula language writes a number (".5" as "0.5"), and the
    // condition the alert will evaluate must pass the check a custom formula passes: a number the
    // formula cannot hold would leave the alert pending for ever.
    const QString written = custom ? target : FormulaNumberText(target);
    // The probe sets only field, direction and target, and turns them into the condition text that
    // CheckFormula must accept before anything is committed.
    if (!custom) {
        CAlertProfile probe;
        probe.m_field = field.toStdString();
        probe.m_direction = m_directionCombo->itemData(directionRow).toInt();
        probe.m_target = written.toStdString();
        if (!CheckFormula(this, QString::fromStdString(AlertConditionText(probe)), true)) {
            m_targetEdit->setFocus();
            return;
        }
    }
    m_fgColor = fg;
    m_bgColor = bg;
    m_autoReset = autoReset;
    m_sound = sound;
    m_description = description;
    m_target = written;
    m_formula = formula;
    m_field = field;
    m_custom = custom;
    // With no direction row selected, the previous direction is kept.
    if (directionRow >= 0)
        m_direction = m_directionCombo->itemData(directionRow).toInt();
    // The stored symbol is the trimmed text after ParseQualifySymbol, not the text as typed.
    m_symbol = QString::fromStdString(ParseQualifySymbol(symbol.toStdString()));
    WriteProfileInt(kSection, QStringLiteral("FG"), int(m_fgColor));
    WriteProfileInt(kSection, QStringLiteral("BG"), int(m_bgColor));
    WriteProfileInt(kSection, QStringLiteral("Direction"), m_direction);
    // A custom alert saves "Custom" as the default field, which InitDialog's search from row 0
    // maps back to row 0.
    WriteProfileString(kSection, QStringLiteral("Field"), m_custom ? QStringLiteral("Custom") : m_field);
    QDialog::accept();
}

void CAddEditAlertDlg::OnPreview()
{
    PreviewAlertSound(m_soundCombo);
}

void CAddEditAlertDlg::OnBrowse()
{
    const QString chosen = ChooseWaveFile(this, ChosenSoundPath(m_soundCombo));
    // An empty result leaves the sound combo unchanged.
    if (!chosen.isEmpty())
        m_recentSounds->AddToComboBox(m_soundCombo, chosen);
}

void CAddEditAlertDlg::OnBuilder()
{
    // The builder starts from the edit's text, and only an accepted builder replaces it.
    CFormulaDlg dialog(this, QStringLiteral("Custom Formula"), m_formulaEdit->toPlainText().trimmed());
    if (dialog.exec() == QDialog::Accepted)
        m_formulaEdit->setPlainText(FormulaForEdit(dialog.Formula()));
}

void CAddEditAlertDlg::OnSaveProfile()
{
    const QString description = m_descriptionCombo->currentText().trimmed();
    if (description.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideDescription);
        return;
    }
    // The profile takes its values from the controls, not from the members, so unconfirmed edits
    // are stored too. The target is left at its default, and no field or formula check is made.
    CAlertProfile profile;
    profile.m_backColor = m_bgButton->Color();
    profile.m_foreColor = m_fgButton->Color();
    profile.m_autoReset = m_autoResetCheck->isChecked();
    profile.m_sound = ChosenSoundPath(m_soundCombo).toStdString();
    profile.m_description = description.toStdString();
    profile.m_formula = FormulaFromEdit(m_formulaEdit->toPlainText().trimmed()).toStdString();
    const int directionRow = m_directionCombo->currentIndex();
    profile.m_direction = directionRow >= 0 ? m_directionCombo->itemData(directionRow).toInt() : 0;
    const int fieldRow = m_fieldCombo->currentIndex();
    profile.m_field = fieldRow >= 0 ? m_fieldCombo->itemText(fieldRow).toStdString() : std::string();
    profile.m_custom = IsCustomRowSelected();
    CAlertProfileList& list = CAlertProfileList::Instance();
    // Stored under its description in the shared list and then written through WriteAlertProfiles;
    // the combo gains the description only if it lacks it.
    list.SetProfile(profile.m_description, profile);
    WriteAlertProfiles(this);
    AddComboTextOnce(m_descriptionCombo, description);
}

void CAddEditAlertDlg::OnLoadProfile()
{
    // Nothing changes when ProfileToLoad finds no profile.
    const CAlertProfile* profile = ProfileToLoad(m_descriptionCombo);
    if (!profile)
        return;
    m_bgButton->SetColor(profile->m_backColor);
    m_fgButton->SetColor(profile->m_foreColor);
    m_autoResetCheck->setChecked(profile->m_autoReset != 0);
    SelectSound(QString::fromStdString(profile->m_sound));
    m_formulaEdit->setPlainText(FormulaForEdit(QString::fromStdString(profile->m_formula)));
    // A stored direction other than 1 or 2 leaves no direction selected.
    m_directionCombo->setCurrentIndex(m_directionCombo->findData(profile->m_direction));
    // A profile names its field as it was stored, or as a hand wrote the file: "Custom" for a
    // custom alert, else a quote field.
    m_fieldCombo->setCurrentIndex(FieldRow(QString::fromStdString(profile->m_field), 0));
    // Needed because setCurrentIndex emits no change signal when the row is already selected, so
    // the enabled controls could otherwise fall out of step with the loaded field.
    OnFieldChanged();
}

void CAddEditAlertDlg::OnDeleteProfile()
{
    DeleteAlertProfile(this, m_descriptionCombo);
}
