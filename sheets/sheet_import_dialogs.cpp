#include "sheets/sheet_import_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/util/message_boxes.h"
#include "app/util/profile.h"
#include "sheets/sheet_import.h"

namespace {

template <class W>
W* Named(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

// --- Quick Symbol Import ------------------------------------------------------------------------

CQuickSymbolImportDlg::CQuickSymbolImportDlg(QWidget* parent,
                                             std::function<std::string(bool)> sheetSymbols)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quick Symbol Import"));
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
        if (!sheetSymbols)
            return;
        const QString current = m_edit->toPlainText();
        m_edit->setPlainText(current + QString::fromStdString(sheetSymbols(!current.isEmpty())));
    });
    m_type = GetProfileInt(QStringLiteral("QuickImport"), QStringLiteral("ImportType"), kImportInsert);
    (m_type == kImportReplace ? m_replace : m_insert)->setChecked(true);
}

void CQuickSymbolImportDlg::accept()
{
    m_type = m_replace->isChecked() ? kImportReplace : kImportInsert;
    WriteProfileInt(QStringLiteral("QuickImport"), QStringLiteral("ImportType"), m_type);
    m_text = m_edit->toPlainText().trimmed().toStdString();
    QDialog::accept();
}

// --- Import Hotlist -----------------------------------------------------------------------------

CImportHotlistDlg::CImportHotlistDlg(QWidget* parent, const QStringList& names) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import Hotlist"));
    auto* layout = new QVBoxLayout(this);
    m_list = Named(new QListWidget(this), IDC_LIST);
    m_list->addItems(names);
    layout->addWidget(m_list);
    const std::pair<int, const char*> buttons[3] = {{IDC_NEW_QUOTE, "As New Quote Sheet"},
                                                    {IDC_REPLACE, "Replace Current Quote Sheet"},
                                                    {IDC_INSERT, "Insert in Current Quote Sheet"}};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = Named(new QRadioButton(QString::fromLatin1(buttons[i].second), this), buttons[i].first);
        layout->addWidget(m_buttons[i]);
    }
    layout->addWidget(OkCancel(this));
    m_type = GetProfileInt(QStringLiteral("ImportHotList"), QStringLiteral("ImportType"), kImportNewQuoteSheet);
    m_buttons[m_type == kImportReplace ? 1 : m_type == kImportInsert ? 2 : 0]->setChecked(true);
}

void CImportHotlistDlg::accept()
{
    if (!m_list->currentItem() || !m_list->currentItem()->isSelected()) {
        ShowInfoMessage(this, QStringLiteral("You must select a hotlist"));
        return;
    }
    m_name = m_list->currentItem()->text();
    m_type = m_buttons[1]->isChecked() ? kImportReplace
             : m_buttons[2]->isChecked() ? kImportInsert : kImportNewQuoteSheet;
    WriteProfileInt(QStringLiteral("ImportHotList"), QStringLiteral("ImportType"), m_type);
    QDialog::accept();
}

// --- Import Option Chain ------------------------------------------------------------------------

CImportOptionChainDlg::CImportOptionChainDlg(QWidget* parent, const QString& underlying, bool fixedMode)
    : QDialog(parent), m_fixed(fixedMode)
{
    setWindowTitle(QStringLiteral("Import Option Chain"));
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
    m_type = fixedMode ? kImportReplace
                       : GetProfileInt(QStringLiteral("ImportHotList"), QStringLiteral("ImportType"),
                                       kImportNewOptionSheet);
    const int checked = m_type == kImportReplace ? 0 : m_type == kImportInsert ? 1
                        : m_type == kImportNewQuoteSheet ? 3 : 2;
    m_buttons[checked]->setChecked(true);
}

void CImportOptionChainDlg::accept()
{
    static const int types[4] = {kImportReplace, kImportInsert, kImportNewOptionSheet, kImportNewQuoteSheet};
    if (!m_fixed) {
        for (int i = 0; i < 4; ++i)
            if (m_buttons[i]->isChecked())
                m_type = types[i];
        WriteProfileInt(QStringLiteral("ImportHotList"), QStringLiteral("ImportType"), m_type);
    }
    m_request = OptionChainRequestText(m_symbol->text().toStdString(), m_month->currentText().toStdString(),
                                       m_min->text().toStdString(), m_max->text().toStdString(),
                                       m_optionType->currentText().toStdString());
    QDialog::accept();
}
