#pragma once
// CFormulaPanel: the group of controls shown wherever a user writes a formula: the name box over
// the formula library, the function list, the operator list, the formula text, the paste
// buttons, the Expression Wizard, the font button and the library's Save / Load / Delete. Every
// control carries its dialog id as object name; the hosts lay the panel out and add their own
// controls around it. The free functions below are the parts the library-only hosts (Hot List,
// Scanner) and the other formula dialogs share.

#include "util/log_font.h"
#include "pictures/button_pictures.h"

#include <QFont>
#include <QString>
#include <QWidget>

class CMultiColumnCombo;
class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

// Texts the formula and alert dialogs show by message number.
enum FormulaMessage {
    kMsgProvideExpression = 143,
    kMsgProvideName = 146,
    kMsgSelectHotlists = 147,
    kMsgNeedsLogicalOperator = 199,
    kMsgSelectListToScan = 221,
    kMsgAddOneFormula = 222,
    kMsgProvideSymbol = 231,
    kMsgProvideCustomFormula = 233,
    kMsgSelectDirection = 234,
    kMsgProvideTarget = 237,
    kMsgSelectField = 239,
    kMsgProvideStudyName = 240,
    kMsgProvideDescription = 245,
};
// An information box with the message's text and the application's caption.
void ShowFormulaMessage(QWidget* parent, int messageId);

// Formulas are kept with CR LF between lines (documents, library files); edit controls hold LF.
QString FormulaForEdit(const QString& stored);
QString FormulaFromEdit(const QString& edited);

// Parses the formula as the dialogs check it (no symbol, no interval, nothing bound). Errors are
// shown joined with line feeds in a stop box; with `needCondition`, a result that is not a
// condition is refused with message 199. True when the formula passed.
bool CheckFormula(QWidget* parent, const QString& formula, bool needCondition);

// Controls are found by their dialog ids: the id is the object name.
template <class W>
W* NamedControl(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}
// A push button that is never the default button: Enter goes to the dialog's own default.
template <class B>
B* NeverDefault(B* button)
{
    button->setAutoDefault(false);
    return button;
}
QPushButton* MakeDialogButton(QWidget* parent, const QString& text, int id);

// OK and Cancel (object names 1 and 2) wired to the dialog; an OK text replaces "OK".
QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout, const QString& okText);

void FillOperatorList(QComboBox* combo);
// The function catalogue's entries for the feed's kind: name and description, item data the
// catalogue index (-1 for an entry without arguments), bar-series rows marked.
void FillFieldList(CMultiColumnCombo* combo);
// Item data of a separator row of the operator list.
inline constexpr int kOperatorSeparatorData = -6;
// Role of the function list's row mark (bar-series functions).
inline constexpr int kFieldMarkRole = Qt::UserRole + 1;

void DefaultFormulaFont(LogFont& font);
void LoadFormulaFont(LogFont& font);
void SaveFormulaFont(const LogFont& font);

// The formula library's buttons over a name combo and a formula text.
void FillFormulaNameCombo(QComboBox* names);
// Save: both trimmed, neither empty; adds or replaces, writes the file, adds the name to the list.
// A file that cannot be written is told in a warning box (false); the library keeps the change.
bool SaveFormulaToLibrary(QWidget* parent, QComboBox* names, const QString& formula);
// Load: the formula stored under the name the box shows; empty when the box is empty or the
// library holds no such name.
QString LoadFormulaFromLibrary(const QComboBox* names);
// Delete: removes the trimmed name's entry and its row; a failed write is told as Save's is.
void DeleteFormulaFromLibrary(QWidget* parent, QComboBox* names);
// The library buttons of every host answer these the same way:
// - the name Load means: the text the box shows (a picked row shows its own text, a box the user
//   emptied or typed over no longer means the row picked before); empty when the box is blank;
QString LibraryNameToLoad(const QComboBox* names);
// - the row of a library name in its box, chosen as the library chooses its entry
//   (tq_formula_files::FindLibraryName); -1 when none;
int FindLibraryNameRow(const QComboBox* names, const QString& name);
// - a library file that could not be written: a warning box naming the library (`what`), the
//   file and the system's reason. The caller keeps its change in the library for this session,
//   so a later save that succeeds carries it. Returns `saved`.
bool TellLibraryNotSaved(QWidget* parent, bool saved, const QString& what, const QString& path,
                         const QString& reason);
// Adds text unless a row of that text exists (any case).
void AddComboTextOnce(QComboBox* combo, const QString& text);
int FindComboTextNoCase(const QComboBox* combo, const QString& text);
// Shows a stored sound in a combo filled from a recent list, adding it to the list when missing
// (it keeps its place when listed); an empty sound clears the selection. A file the user browses
// to goes to the top of the list instead (CRecentList::AddToComboBox).
class CRecentList;
void SelectRecentSound(CRecentList& recent, QComboBox* combo, const QString& sound);

// Interval lists kept in a settings section ("AddStudyFormula", "ColorStudy").
void FillIntervalCombo(QComboBox* combo, const QString& section);
void SaveIntervalCombo(const QComboBox* combo, const QString& section);
// Selects the row of that text, adding it first when it is missing and not empty.
void SelectOrAddInterval(QComboBox* combo, const QString& interval);

class CFormulaPanel : public QWidget {
    Q_OBJECT
public:
    explicit CFormulaPanel(QWidget* parent = nullptr);

    // The host initialisation: name list, operators, functions, font, the initial texts and the
    // Wizard button.
    void Init(const QString& name, const QString& formula);

    // The name and formula checks of OK: a formula (message 143), a name (146), no parser errors.
    bool CheckNameAndFormula();

    QString Name() const;           // trimmed
    QString Formula() const;        // trimmed, lines joined with CR LF
    void SetFormula(const QString& formula);
    // One blank and the text in place of the formula's selection, not undoable (every paste, the
    // wizard's result).
    void InsertText(const QString& text);

    QComboBox* NameCombo() const { return m_names; }
    CMultiColumnCombo* FieldCombo() const { return m_fields; }
    QComboBox* OperatorCombo() const { return m_operators; }
    QPlainTextEdit* FormulaEdit() const { return m_formula; }
    const LogFont& FormulaLogFont() const { return m_logFont; }
    // Shows the formula in a font of the caller's (a sheet column's own), leaving the panel's
    // profile font as it is; "&Font..." goes on from it.
    void SetFormulaFont(const LogFont& font);

    void UpdateFormulaWizardButton();
    void OnPaste();
    void OnPasteWithArguments();
    void OnWizard();
    void OnFont();
    void OnSave();
    void OnLoad();
    void OnDelete();

private:
    QComboBox* m_names;
    CMultiColumnCombo* m_fields;
    QComboBox* m_operators;
    QPlainTextEdit* m_formula;
    QPushButton* m_wizard;
    LogFont m_logFont;
    QFont m_font;
};
