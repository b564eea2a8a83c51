/*
 * Builds the quote sheet's import dialogs: Quick Symbol Import, Import Hotlist, Import Option
 * Chain and Import Symbol Set. Each names its widgets by their control ids and restores the last
 * chosen place for the import from a profile section. Each overrides accept to copy the widget
 * values into members and write the choice back before closing, and can keep the dialog open
 * instead. The hot-list and symbol-set dialogs share helpers for their three place buttons; the
 * option-chain dialog uses four and shares the hot list's profile section. The symbol-set dialog
 * fills its tree from feed requests, sectors first and then one industries request per sector,
 * polled from a timer.
 */
#include "sheets/sheet_import_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "util/message_boxes.h"
#include "util/list_helpers.h"
#include "util/profile.h"
#include "sheets/option_chain.h"
#include "sheets/sheet_import.h"

namespace {

template <class W>
W* Named(W* widget, int id)
{
    // The object name is the control id written in decimal, so a widget is named by its id.
    widget->setObjectName(QString::number(id));
    return widget;
}

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // OK goes through the dialogs' own accept overrides, which can decline by returning without
    // calling QDialog::accept.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// The three places a chosen list goes (a new sheet, in place of the rows, among them), the one
// kept under the dialog's profile section checked. Returns the kept type.
int AddListImportTypes(QDialog* dialog, QLayout* layout, QRadioButton* (&buttons)[3], const QString& section)
{
    // The hot-list and symbol-set dialogs give these buttons the same ids.
    const std::pair<int, const char*> choices[3] = {{CImportHotlistDlg::IDC_NEW_QUOTE, "As New Quote Sheet"},
                                                    {CImportHotlistDlg::IDC_REPLACE, "Replace Current Quote Sheet"},
                                                    {CImportHotlistDlg::IDC_INSERT, "Insert in Current Quote Sheet"}};
    // Buttons are made in `choices` order (0 new sheet, 1 replace, 2 insert), and
    // TakeListImportType reads them by those indexes.
    for (int i = 0; i < 3; ++i) {
        buttons[i] = Named(new QRadioButton(QString::fromLatin1(choices[i].second), dialog), choices[i].first);
        layout->addWidget(buttons[i]);
    }
    const int type = GetProfileInt(section, QStringLiteral("ImportType"), kImportNewQuoteSheet);
    // Replace checks button 1 and insert button 2; any other stored value, a missing one included,
    // checks button 0. The stored number is returned as read.
    buttons[type == kImportReplace ? 1 : type == kImportInsert ? 2 : 0]->setChecked(true);
    return type;
}

// The checked place, kept under the dialog's profile section for next time.
int TakeListImportType(QRadioButton* const (&buttons)[3], const QString& section)
{
    const int type = buttons[1]->isChecked() ? kImportReplace
                     : buttons[2]->isChecked() ? kImportInsert : kImportNewQuoteSheet;
    WriteProfileInt(section, QStringLiteral("ImportType"), type);
    return type;
}

// A window manager writes the caption in a bold, often larger font beside its buttons: a
// dialog at least that wide never shows its title cut ("Import O... n Chain").
void KeepTitleWhole(QDialog* dialog)
{
    QFont caption = QApplication::font();
    caption.setBold(true);
    const int text = QFontMetrics(caption).horizontalAdvance(dialog->windowTitle());
    // Example: a title 160 pixels wide in the bold font gives 160 * 5 / 4 + 120 = 320; a larger
    // existing minimum is kept.
    dialog->setMinimumWidth(std::max(dialog->minimumWidth(), text * 5 / 4 + 120));
}

} // namespace

// --- Quick Symbol Import ------------------------------------------------------------------------

CQuickSymbolImportDlg::CQuickSymbolImportDlg(QWidget* parent,
                                             std::function<std::string(bool)> sheetSymbols)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quick Symbol Import"));
    KeepTitleWhole(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Symbols"), this));
    m_edit = Named(new QPlainTextEdit(this), IDC_SYMBOLS);
    layout->addWidget(m_edit);
    m_replace = Named(new QRadioButton(QStringLiteral("Replace Current Quote Sheet"), this), IDC_REPLACE);
    m_insert = Named(new QRadioButton(QStringLiteral("Insert in Current Quote Sheet"), this), IDC_INSERT);
    layout->addWidget(m_replace);
    layout->addWidget(m_insert);
    auto* fromSheet = Named(new QPushButton(QStringLiteral("Import Symbols from Current Quote Sheet"), this),
                            IDC_FROM_SHEET);
    layout->addWidget(fromSheet);
    layout->addWidget(OkCancel(this));
    connect(fromSheet, &QPushButton::clicked, this, [this, sheetSymbols] {
        // A null callback leaves the button doing nothing. The callback is told whether the edit
        // already holds text, so it can start on a new line.
        if (!sheetSymbols)
            return;
        const QString current = m_edit->toPlainText();
        m_edit->setPlainText(current + QString::fromStdString(sheetSymbols(!current.isEmpty())));
    });
    // Any stored value other than replace checks Insert.
    m_type = GetProfileInt(QStringLiteral("QuickImport"), QStringLiteral("ImportType"), kImportInsert);
    (m_type == kImportReplace ? m_replace : m_insert)->setChecked(true);
}

void CQuickSymbolImportDlg::accept()
{
    m_type = m_replace->isChecked() ? kImportReplace : kImportInsert;
    WriteProfileInt(QStringLiteral("QuickImport"), QStringLiteral("ImportType"), m_type);
    // Trimming drops blank lines and blanks before the first symbol and after the last.
    m_text = m_edit->toPlainText().trimmed().toStdString();
    QDialog::accept();
}

// --- Import Hotlist -----------------------------------------------------------------------------

CImportHotlistDlg::CImportHotlistDlg(QWidget* parent, const QStringList& names) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import Hotlist"));
    KeepTitleWhole(this);
    auto* layout = new QVBoxLayout(this);
    m_list = Named(new QListWidget(this), IDC_LIST);
    m_list->addItems(names);
    layout->addWidget(m_list);
    m_type = AddListImportTypes(this, layout, m_buttons, QStringLiteral("ImportHotList"));
    layout->addWidget(OkCancel(this));
}

void CImportHotlistDlg::accept()
{
    // QListWidget::item returns null for a row out of range, so a missing selection leaves the
    // dialog open with the message.
    const QListWidgetItem* chosen = m_list->item(GetFocusedSelectedItem(m_list));
    if (!chosen) {
        ShowInfoMessage(this, QStringLiteral("You must select a hotlist"));
        return;
    }
    m_name = chosen->text();
    // The place is stored only on a successful accept, after a hot list was chosen.
    m_type = TakeListImportType(m_buttons, QStringLiteral("ImportHotList"));
    QDialog::accept();
}

// --- Import Option Chain ------------------------------------------------------------------------

CImportOptionChainDlg::CImportOptionChainDlg(QWidget* parent, const QString& underlying, bool fixedMode)
    : QDialog(parent), m_fixed(fixedMode)
{
    setWindowTitle(QStringLiteral("Import Option Chain"));
    KeepTitleWhole(this);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_symbol = Named(new QLineEdit(underlying, this), IDC_SYMBOL);
    m_month = Named(new QComboBox(this), IDC_MONTH);
    m_month->addItem(QStringLiteral("[any]"));
    for (const char* month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
        m_month->addItem(QString::fromLatin1(month));
    m_min = Named(new QLineEdit(QStringLiteral("*"), this), IDC_STRIKE_MIN);
    m_max = Named(new QLineEdit(QStringLiteral("*"), this), IDC_STRIKE_MAX);
    m_optionType = Named(new QComboBox(this), IDC_TYPE);
    m_optionType->addItems({QStringLiteral("[any]"), QStringLiteral("Calls"), QStringLiteral("Puts")});
    form->addRow(QStringLiteral("Symbol:"), m_symbol);
    form->addRow(QStringLiteral("Month:"), m_month);
    form->addRow(QStringLiteral("Strike Min:"), m_min);
    form->addRow(QStringLiteral("Strike Max:"), m_max);
    form->addRow(QStringLiteral("Type:"), m_optionType);
    layout->addLayout(form);
    const std::pair<int, const char*> buttons[4] = {{IDC_REPLACE, "Replace Current Quote Sheet"},
                                                    {IDC_INSERT, "Insert in Current Quote Sheet"},
                                                    {IDC_NEW_OPTION, "As New Option Sheet"},
                                                    {IDC_NEW_QUOTE, "As New Quote Sheet"}};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = Named(new QRadioButton(QString::fromLatin1(buttons[i].second), this), buttons[i].first);
        m_buttons[i]->setEnabled(!fixedMode);
        layout->addWidget(m_buttons[i]);
    }
    layout->addWidget(OkCancel(this));
    // In fixed mode the place is always Replace and the buttons are disabled; otherwise the stored
    // place of the "ImportHotList" section is used, New Option Sheet by default.
    m_type = fixedMode ? kImportReplace
                       : GetProfileInt(QStringLiteral("ImportHotList"), QStringLiteral("ImportType"),
                                       kImportNewOptionSheet);
    // Maps the place to a button index in the `buttons` order; any unknown value checks As New
    // Option Sheet.
    const int checked = m_type == kImportReplace ? 0 : m_type == kImportInsert ? 1
                        : m_type == kImportNewQuoteSheet ? 3 : 2;
    m_buttons[checked]->setChecked(true);
}

void CImportOptionChainDlg::accept()
{
    // Places in the same order as the buttons made in the constructor.
    static const int types[4] = {kImportReplace, kImportInsert, kImportNewOptionSheet, kImportNewQuoteSheet};
    // A fixed dialog's Replace is the caller's, not the user's choice: stored, it would become
    // the type every later import dialog of this section (hot lists too) opens with.
    if (!m_fixed) {
        for (int i = 0; i < 4; ++i)
            if (m_buttons[i]->isChecked())
                m_type = types[i];
        WriteProfileInt(QStringLiteral("ImportHotList"), QStringLiteral("ImportType"), m_type);
    }
    // "[any]" choices and "*" strikes become empty fields of the request text.
    m_request = OptionChainRequestText(m_symbol->text().toStdString(), m_month->currentText().toStdString(),
                                       m_min->text().toStdString(), m_max->text().toStdString(),
                                       m_optionType->currentText().toStdString());
    QDialog::accept();
}

// --- Import Symbol Set --------------------------------------------------------------------------

namespace {
// Marks tree items that are industries; sector items and the no-sectors message lack it, and
// accept accepts only marked items.
constexpr int kIndustryRole = Qt::UserRole + 1;
constexpr int kPollMs = 50;
}

CImportSymbolSetDlg::CImportSymbolSetDlg(QWidget* parent, CDataFeed* feed) : QDialog(parent), m_feed(feed)
{
    setWindowTitle(QStringLiteral("Import Symbol Set"));
    KeepTitleWhole(this);
    auto* layout = new QVBoxLayout(this);
    m_tree = Named(new QTreeWidget(this), IDC_TREE);
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree);
    m_type = AddListImportTypes(this, layout, m_buttons, QStringLiteral("ImportSymSet"));
    layout->addWidget(OkCancel(this));

    // The lists come in on the feed's time; the dialog polls them and never waits on them.
    m_sectors = std::make_unique<CSymbolListRequest>(std::string("Sectors"));
    m_sectors->Start(feed);
    m_started.start();
    connect(&m_poll, &QTimer::timeout, this, &CImportSymbolSetDlg::Poll);
    m_poll.start(kPollMs);
    // Polling once at once fills the tree without waiting for the first timer tick if the request
    // has already finished.
    Poll();
}

CImportSymbolSetDlg::~CImportSymbolSetDlg() = default;

bool CImportSymbolSetDlg::IsLoading() const
{
    // Still loading while the sectors request is pending or any industries request is still
    // waiting.
    return m_sectors != nullptr || !m_industries.empty();
}

void CImportSymbolSetDlg::AddSectors(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        auto* item = new QTreeWidgetItem(m_tree, {QString::fromStdString(name)});
        // One request per sector, all started together; each keeps its sector's tree item to put
        // the industries under.
        auto request = std::make_unique<CSymbolListRequest>("Industries," + name);
        request->Start(m_feed);
        m_industries.emplace_back(item, std::move(request));
    }
}

void CImportSymbolSetDlg::Poll()
{
    // After kWaitMs the sectors are taken as they stand, so a partial or empty answer still ends
    // the wait.
    if (m_sectors && (m_sectors->IsDone() || m_started.elapsed() > CSymbolListRequest::kWaitMs)) {
        const std::vector<std::string> names = m_sectors->Results();
        m_sectors.reset();
        AddSectors(names);
        m_started.restart();   // the industries get their own time
        if (names.empty())
            m_tree->addTopLevelItem(new QTreeWidgetItem(
                {QStringLiteral("No sectors were received from the data service.")}));
    }
    // Checked once per poll: after the wait, every industries request still pending is taken with
    // whatever results it holds.
    const bool timedOut = m_started.elapsed() > CSymbolListRequest::kWaitMs;
    for (auto it = m_industries.begin(); it != m_industries.end();) {
        if (!it->second->IsDone() && !timedOut) {
            ++it;
            continue;
        }
        for (const std::string& name : it->second->Results()) {
            auto* child = new QTreeWidgetItem(it->first, {QString::fromStdString(name)});
            child->setData(0, kIndustryRole, true);
        }
        // erase returns the following entry, so the loop does not step past an element.
        it = m_industries.erase(it);
    }
    // With nothing left to wait for, the timer stops and no further polls run.
    if (!IsLoading())
        m_poll.stop();
}

void CImportSymbolSetDlg::accept()
{
    // The place is stored before the choice is checked, so it is kept even when the dialog stays
    // open.
    m_type = TakeListImportType(m_buttons, QStringLiteral("ImportSymSet"));
    const QModelIndex item = GetFocusedSelectedIndex(m_tree);
    if (!item.isValid() || !item.data(kIndustryRole).toBool())
        return;   // a sector or nothing chosen: the dialog stays open
    m_industry = item.data().toString();
    QDialog::accept();
}
