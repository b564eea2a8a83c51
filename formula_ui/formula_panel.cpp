#include "formula_ui/formula_panel.h"

#include "util/recent_list.h"
#include "util/draw_helpers.h"

#include "util/message_boxes.h"
#include "util/multi_column_combo.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/string_table.h"
#include "formula/formula_lib.h"
#include "formula/library_file.h"
#include "formula/function_catalog.h"
#include "formula/parser.h"
#include "formula_ui/expression_wizard_dlg.h"
#include "marketdata/data_feed.h"

#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

namespace {

void RegisterFormulaStrings()
{
    static const bool registered = [] {
        RegisterStringTable({
            {kMsgProvideExpression, "You must provide an expression"},
            {kMsgProvideName, "Provide a name (simple description of formula)"},
            {kMsgSelectHotlists, "You must select one or more hotlists"},
            {kMsgNeedsLogicalOperator, "This formula must contain a logical operator >, >=, <, <=, ="},
            {kMsgSelectListToScan, "Please select a list to scan."},
            {kMsgAddOneFormula, "You must add at least one formula"},
            {kMsgProvideSymbol, "You must provide a symbol."},
            {kMsgProvideCustomFormula, "You must provide a custom formula for your alert"},
            {kMsgSelectDirection, "You must select a direction for the alert."},
            {kMsgProvideTarget, "You must provide a target"},
            {kMsgSelectField, "You must select a field"},
            {kMsgProvideStudyName, "You must provide a study name"},
            {kMsgProvideDescription, "You must provide a description"},
        });
        return true;
    }();
    (void)registered;
}

const QString kFontSection = QStringLiteral("FormulaFont");
const QString kSeparator = QStringLiteral("----------------");

} // namespace

QPushButton* MakeDialogButton(QWidget* parent, const QString& text, int id)
{
    auto* button = NamedControl(new QPushButton(text, parent), id);
    button->setAutoDefault(false);
    return button;
}

QString FormulaForEdit(const QString& stored)
{
    QString text = stored;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString FormulaFromEdit(const QString& edited)
{
    QString text = FormulaForEdit(edited);
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void ShowFormulaMessage(QWidget* parent, int messageId)
{
    RegisterFormulaStrings();
    MessageBoxFromId(parent, messageId);
}

bool CheckFormula(QWidget* parent, const QString& formula, bool needCondition)
{
    TParser parser({}, {}, formula.toStdString(), 0);
    parser.Parse(0, 0, 0, 0);
    if (parser.GetErrorCount() > 0) {
        QStringList lines;
        for (const std::string& line : parser.GetErrors())
            lines << QString::fromStdString(line);
        ShowMessageBox(parent, lines.join(QLatin1Char('\n')), QMessageBox::Critical, QMessageBox::Ok);
        return false;
    }
    if (needCondition && parser.GetResultType() != TParser::kResultCondition) {
        ShowFormulaMessage(parent, kMsgNeedsLogicalOperator);
        return false;
    }
    return true;
}

void FillOperatorList(QComboBox* combo)
{
    static const char* const kOperators[] = {"+", "-", "^", "*", "/", "max", "min", nullptr,
                                             "and", "&", "or", "|", "not", "!", nullptr,
                                             "!=", "=", "<", "<=", ">", ">=", nullptr, "{ comment }"};
    combo->clear();
    for (const char* op : kOperators) {
        if (op)
            combo->addItem(QString::fromLatin1(op), 0);
        else
            combo->addItem(kSeparator, kOperatorSeparatorData);
    }
}

void FillFieldList(CMultiColumnCombo* combo)
{
    combo->Init(2, 0, 0);
    combo->SetColumnWidths({100, 200});
    const int kind = g_pDataFeed ? g_pDataFeed->GetFeedKind() : kFeedKindDravix;
    const CFunctionCatalog& catalog = CFunctionCatalog::Instance();
    const QFontMetrics metrics(combo->font());
    int widestName = 0;
    int widestDescription = 0;
    for (int i = catalog.FindFirstByMask(kind); i >= 0; i = catalog.FindNextByMask(kind, i)) {
        const CFunctionCatalogEntry* entry = catalog.At(i);
        if (!entry || entry->m_name.empty())
            continue;
        const QString name = QString::fromStdString(entry->m_name);
        const QString description = QString::fromStdString(entry->m_description);
        widestName = qMax(widestName, metrics.horizontalAdvance(name));
        widestDescription = qMax(widestDescription, metrics.horizontalAdvance(description));
        const int row = combo->AddRow({name, description});
        combo->setItemData(row, entry->m_hasArguments ? i : -1);
        if (CFunctionCatalog::IsBarSeries(*entry)) {
            combo->setItemData(row, true, kFieldMarkRole);
            combo->setItemData(row, StandardIcon(QStyle::SP_ArrowRight), Qt::DecorationRole);
        }
    }
    combo->SetColumnWidths({widestName + 8, widestDescription + 8});
    combo->setCurrentIndex(-1);
}

void DefaultFormulaFont(LogFont& font)
{
    GetDefaultLogFont(font);
    font.setFaceName("Courier");
}

void LoadFormulaFont(LogFont& font)
{
    LogFont stored;
    if (LoadProfileFont(kFontSection, stored))
        font = stored;
    else
        DefaultFormulaFont(font);
}

void SaveFormulaFont(const LogFont& font) { SaveProfileFont(kFontSection, font); }

int FindComboTextNoCase(const QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void AddComboTextOnce(QComboBox* combo, const QString& text)
{
    if (FindComboTextNoCase(combo, text) < 0)
        combo->addItem(text);
}

void FillFormulaNameCombo(QComboBox* names)
{
    names->clear();
    for (const CFormulaLibEntry& entry : CFormulaLib::Instance().Entries())
        names->addItem(QString::fromStdString(entry.m_name));
}

QString LibraryNameToLoad(const QComboBox* names)
{
    const QString name = names->currentText();
    return name.trimmed().isEmpty() ? QString() : name;
}

int FindLibraryNameRow(const QComboBox* names, const QString& name)
{
    return tq_formula_files::FindLibraryName(
        names->count(), [names](int row) { return names->itemText(row).toStdString(); }, name.toStdString());
}

bool TellLibraryNotSaved(QWidget* parent, bool saved, const QString& what, const QString& path,
                         const QString& reason)
{
    if (!saved)
        ShowMessageBox(parent,
                       QStringLiteral("The %1 could not be saved to %2.\n%3")
                           .arg(what, QDir::toNativeSeparators(path), reason),
                       QMessageBox::Warning, QMessageBox::Ok);
    return saved;
}

namespace {

bool WriteFormulaLibrary(QWidget* parent)
{
    QString reason;
    const bool saved = CFormulaLib::Instance().Save(CFormulaLib::DefaultPath(), &reason);
    return TellLibraryNotSaved(parent, saved, QStringLiteral("formula library"), CFormulaLib::DefaultPath(), reason);
}

} // namespace

bool SaveFormulaToLibrary(QWidget* parent, QComboBox* names, const QString& formula)
{
    const QString name = names->currentText().trimmed();
    const QString text = formula.trimmed();
    if (name.isEmpty()) {
        ShowFormulaMessage(parent, kMsgProvideName);
        return false;
    }
    if (text.isEmpty()) {
        ShowFormulaMessage(parent, kMsgProvideExpression);
        return false;
    }
    CFormulaLib::Instance().SetFormula(name.toStdString(), text.toStdString());
    const bool written = WriteFormulaLibrary(parent);
    AddComboTextOnce(names, name);
    return written;
}

QString LoadFormulaFromLibrary(const QComboBox* names)
{
    const QString name = LibraryNameToLoad(names);
    if (name.isEmpty())
        return {};
    const CFormulaLib& library = CFormulaLib::Instance();
    std::string formula = library.GetFormula(name.toStdString());
    if (formula.empty())
        formula = library.GetFormula(name.trimmed().toStdString());
    return QString::fromStdString(formula);
}

void DeleteFormulaFromLibrary(QWidget* parent, QComboBox* names)
{
    const QString name = names->currentText().trimmed();
    if (CFormulaLib::Instance().RemoveFormula(name.toStdString()))
        WriteFormulaLibrary(parent);
    const int row = FindLibraryNameRow(names, name);
    if (row >= 0)
        names->removeItem(row);
}

void FillIntervalCombo(QComboBox* combo, const QString& section)
{
    combo->clear();
    const int count = ProfileListLength(section, QStringLiteral("IntervalCount"), QStringLiteral("Interval"));
    if (count == 0) {
        static const char* const kDefaults[] = {"Default", "AsIs", "1", "5", "10", "15", "30",
                                                "60", "D", "W", "M", "Q", "Y"};
        for (const char* interval : kDefaults)
            combo->addItem(QString::fromLatin1(interval));
        combo->setCurrentIndex(0);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const QString text = GetProfileString(section, QStringLiteral("Interval%1").arg(i)).trimmed();
        if (!text.isEmpty())
            combo->addItem(text);
    }
    combo->setCurrentIndex(combo->findText(GetProfileString(section, QStringLiteral("IntervalSel")),
                                           Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void SaveIntervalCombo(const QComboBox* combo, const QString& section)
{
    WriteProfileInt(section, QStringLiteral("IntervalCount"), combo->count());
    for (int i = 0; i < combo->count(); ++i)
        WriteProfileString(section, QStringLiteral("Interval%1").arg(i), combo->itemText(i));
    WriteProfileString(section, QStringLiteral("IntervalSel"),
                       combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString());
}

void SelectOrAddInterval(QComboBox* combo, const QString& interval)
{
    int row = combo->findText(interval, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row < 0 && !interval.isEmpty()) {
        combo->addItem(interval);
        row = combo->count() - 1;
    }
    if (row >= 0)
        combo->setCurrentIndex(row);
}

CFormulaPanel::CFormulaPanel(QWidget* parent)
    : QWidget(parent), m_names(new QComboBox(this)), m_fields(new CMultiColumnCombo(this)),
      m_operators(new QComboBox(this)), m_formula(new QPlainTextEdit(this)),
      m_wizard(MakeDialogButton(this, QStringLiteral("&Wizard..."), 1006))
{
    RegisterFormulaStrings();
    DefaultFormulaFont(m_logFont);
    m_names->setObjectName(QStringLiteral("1005"));
    m_names->setEditable(true);
    m_names->setInsertPolicy(QComboBox::NoInsert);
    m_fields->setObjectName(QStringLiteral("1000"));
    m_operators->setObjectName(QStringLiteral("1002"));
    m_formula->setObjectName(QStringLiteral("1004"));
    m_formula->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    layout->addWidget(m_names, 0, 1, 1, 3);
    auto* library = new QHBoxLayout;
    auto* save = NeverDefault(MakeImageButton(this, QStringLiteral("&Save"), 1258, kBitmapSave));
    auto* load = NeverDefault(MakeImageButton(this, QStringLiteral("&Load"), 1259, kBitmapLoad));
    auto* remove = NeverDefault(MakeImageButton(this, QStringLiteral("&Delete"), 1026, kBitmapDelete));
    library->addWidget(save);
    library->addWidget(load);
    library->addWidget(remove);
    layout->addLayout(library, 0, 4);
    layout->addWidget(new QLabel(QStringLiteral("Fields:"), this), 1, 0);
    layout->addWidget(m_fields, 1, 1);
    auto* pasteArgs = MakeDialogButton(this, QStringLiteral("&Paste w/Arguments"), 1001);
    layout->addWidget(pasteArgs, 1, 2);
    layout->addWidget(m_wizard, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Operators:"), this), 2, 0);
    layout->addWidget(m_operators, 2, 1);
    auto* paste = MakeDialogButton(this, QStringLiteral("Pas&te"), 1003);
    layout->addWidget(paste, 2, 2);
    auto* font = MakeDialogButton(this, QStringLiteral("&Font..."), 1047);
    layout->addWidget(font, 2, 3);
    layout->addWidget(m_formula, 3, 0, 1, 5);
    layout->setColumnStretch(1, 1);

    connect(pasteArgs, &QPushButton::clicked, this, &CFormulaPanel::OnPasteWithArguments);
    connect(paste, &QPushButton::clicked, this, &CFormulaPanel::OnPaste);
    connect(m_wizard, &QPushButton::clicked, this, &CFormulaPanel::OnWizard);
    connect(font, &QPushButton::clicked, this, &CFormulaPanel::OnFont);
    connect(save, &QPushButton::clicked, this, &CFormulaPanel::OnSave);
    connect(load, &QPushButton::clicked, this, &CFormulaPanel::OnLoad);
    connect(remove, &QPushButton::clicked, this, &CFormulaPanel::OnDelete);
    connect(m_fields, &QComboBox::currentIndexChanged, this, &CFormulaPanel::UpdateFormulaWizardButton);
}

void CFormulaPanel::Init(const QString& name, const QString& formula)
{
    FillFormulaNameCombo(m_names);
    FillOperatorList(m_operators);
    m_operators->setCurrentIndex(-1);
    FillFieldList(m_fields);
    LoadFormulaFont(m_logFont);
    CreateFontWithFallback(m_font, m_logFont);
    m_formula->setFont(m_font);
    SetFormula(formula);
    m_names->setEditText(name);
    UpdateFormulaWizardButton();
}

bool CFormulaPanel::CheckNameAndFormula()
{
    if (Formula().isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideExpression);
        return false;
    }
    if (Name().isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideName);
        return false;
    }
    return CheckFormula(this, Formula(), false);
}

QString CFormulaPanel::Name() const { return m_names->currentText().trimmed(); }
QString CFormulaPanel::Formula() const { return FormulaFromEdit(m_formula->toPlainText().trimmed()); }
void CFormulaPanel::SetFormula(const QString& formula) { m_formula->setPlainText(FormulaForEdit(formula)); }

void CFormulaPanel::InsertText(const QString& text)
{
    // An inserted piece cannot be undone: switching undo off for the insert also forgets the
    // edit's undo history, so Ctrl+Z neither takes the piece back nor reaches past it.
    QTextDocument* document = m_formula->document();
    document->setUndoRedoEnabled(false);
    m_formula->textCursor().insertText(QLatin1Char(' ') + text);
    document->setUndoRedoEnabled(true);
}

void CFormulaPanel::UpdateFormulaWizardButton()
{
    const int row = m_fields->currentIndex();
    m_wizard->setEnabled(row >= 0 && m_fields->itemData(row).toInt() != -1);
}

void CFormulaPanel::OnPaste()
{
    const int row = m_operators->currentIndex();
    if (row >= 0 && m_operators->itemData(row).toInt() != kOperatorSeparatorData)
        InsertText(m_operators->itemText(row));
}

void CFormulaPanel::OnPasteWithArguments()
{
    const int row = m_fields->currentIndex();
    if (row < 0)
        return;
    const int index = m_fields->itemData(row).toInt();
    const CFunctionCatalogEntry* entry = index != -1 ? CFunctionCatalog::Instance().At(index) : nullptr;
    InsertText(entry ? QString::fromStdString(entry->m_signature) : m_fields->ColumnText(row, 0));
}

void CFormulaPanel::OnWizard()
{
    const int row = m_fields->currentIndex();
    if (row < 0 || m_fields->itemData(row).toInt() == -1)
        return;
    CExpressionWizardDlg wizard(this, m_fields->itemData(row).toInt(), QString());
    if (wizard.exec() == QDialog::Accepted)
        InsertText(wizard.Result());
}

void CFormulaPanel::SetFormulaFont(const LogFont& font)
{
    m_logFont = font;
    CreateFontWithFallback(m_font, m_logFont);
    m_formula->setFont(m_font);
}

void CFormulaPanel::OnFont()
{
    if (!ChooseLogFont(this, m_logFont))
        return;
    CreateFontWithFallback(m_font, m_logFont);
    m_formula->setFont(m_font);
    SaveFormulaFont(m_logFont);
}

void CFormulaPanel::OnSave() { SaveFormulaToLibrary(this, m_names, Formula()); }

void CFormulaPanel::OnLoad()
{
    const QString formula = LoadFormulaFromLibrary(m_names);
    if (!formula.isEmpty())
        SetFormula(formula);
}

void CFormulaPanel::OnDelete() { DeleteFormulaFromLibrary(this, m_names); }

void SelectRecentSound(CRecentList& recent, QComboBox* combo, const QString& sound)
{
    if (sound.isEmpty()) {
        combo->setCurrentIndex(-1);
        combo->setEditText({});
        return;
    }
    if (combo->findData(sound, Qt::UserRole, Qt::MatchFixedString) < 0) {
        recent.Add(sound);
        recent.FillComboBox(combo);
    }
    ShowChosenSound(combo, sound);
}
