#include "host/web_link_dialogs.h"
#include "host/web_link_list.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "util/message_boxes.h"

namespace {
QDialogButtonBox* AddButtons(QDialog* dlg, QFormLayout* form)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    form->addRow(buttons);
    return buttons;
}
} // namespace

CWebLinkFolderDlg::CWebLinkFolderDlg(const QString& name, QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(name, this))
{
    setWindowTitle(QStringLiteral("WebLink Folder"));
    m_name->setObjectName(QStringLiteral("1049"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Name"), m_name);
    AddButtons(this, form);
}

void CWebLinkFolderDlg::accept()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        ShowInfoMessage(this, QStringLiteral("Please provide a weblink folder name"));
        return;
    }
    m_result = name;
    QDialog::accept();
}

CWebLinkUrlDlg::CWebLinkUrlDlg(const QString& name, const QString& address, QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(name, this)), m_address(new QLineEdit(address, this))
{
    setWindowTitle(QStringLiteral("WebLink URL"));
    m_name->setObjectName(QStringLiteral("1049"));
    m_address->setObjectName(QStringLiteral("1140"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("URL"), m_address);
    AddButtons(this, form);
}

void CWebLinkUrlDlg::accept()
{
    const QString name = WebLinkTitle(m_name->text());
    const QString address = m_address->text().trimmed();
    if (name.isEmpty()) {
        ShowInfoMessage(this, QStringLiteral("Please provide a weblink item name"));
        return;
    }
    if (address.isEmpty()) {
        ShowInfoMessage(this, QStringLiteral("Please provide an URL"));
        return;
    }
    m_resultName = name;
    m_resultAddress = address;
    QDialog::accept();
}
