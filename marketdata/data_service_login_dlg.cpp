#include "marketdata/data_service_login_dlg.h"

#include "util/centre_window.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/secret_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QLineEdit* numberEdit(const char* id, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setValidator(new QIntValidator(e));
    return e;
}

} // namespace

CDataServiceLoginDlg::CDataServiceLoginDlg(CDataServiceSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    readSecret = [](const QString& key) { return ReadSecret(key); };
    writeSecret = [](const QString& key, const QString& secret) { return WriteSecret(key, secret); };
    deleteSecret = [](const QString& key) { return DeleteSecret(key); };

    setWindowTitle("Tolvane 2000 Login");
    m_user = new QLineEdit(this);
    m_user->setObjectName("1049");
    m_password = new QLineEdit(this);
    m_password->setObjectName("1166");
    m_password->setEchoMode(QLineEdit::Password);
    m_savePassword = new QCheckBox("Save Password", this);
    m_savePassword->setObjectName("1018");
    m_useAdvanced = new QCheckBox("Use Advanced Settings", this);
    m_useAdvanced->setObjectName("1519");
    m_server = new QComboBox(this);
    m_server->setObjectName("1299");
    m_server->setEditable(true);
    m_serverPort = numberEdit("1295", this);
    m_controlLocal = numberEdit("1296", this);
    m_tcpLocal = numberEdit("1297", this);

    auto* form = new QFormLayout;
    form->addRow("User Name:", m_user);
    form->addRow("Password:", m_password);
    form->addRow(QString(), m_savePassword);
    form->addRow(QString(), m_useAdvanced);
    form->addRow("Server IP:", m_server);
    form->addRow("Server Port:", m_serverPort);
    form->addRow("Control Local:", m_controlLocal);
    form->addRow("TCP Local:", m_tcpLocal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(m_useAdvanced, &QCheckBox::toggled, this, &CDataServiceLoginDlg::updateAdvanced);
}

void CDataServiceLoginDlg::Populate()
{
    m_populated = true;
    if (!m_message.isEmpty())
        setWindowTitle("Tolvane 2000 Login - " + m_message);
    m_serverPort->setText(QString::number(GetProfileInt(kSection, "UdpServerPort", m_settings.serverPort)));
    m_controlLocal->setText(QString::number(GetProfileInt(kSection, "UdpLocalPort", m_settings.controlLocalPort)));
    m_tcpLocal->setText(QString::number(GetProfileInt(kSection, "TcpLocalPort", m_settings.dataLocalPort)));
    m_user->setText(GetProfileString(kSection, "User", QString::fromStdString(m_settings.user)));
    // The password the user typed this session, else the one kept in the secret store.
    QString password = QString::fromStdString(m_settings.password);
    if (password.isEmpty())
        if (std::optional<QString> stored = readSecret(kSecretKey))
            password = *stored;
    m_password->setText(password);
    m_server->clear();
    for (const std::string& s : m_serverList)
        m_server->addItem(QString::fromStdString(s));
    m_server->setEditText(GetProfileString(kSection, "ServerIP", QString::fromStdString(m_settings.serverHost)));
    m_savePassword->setChecked(GetProfileYesNo(kSection, "SavePassword", 0));
    m_useAdvanced->setChecked(GetProfileYesNo(kSection, "UseAdvanced", 0));
    updateAdvanced();
}

int CDataServiceLoginDlg::exec()
{
    if (!m_populated)
        Populate();
    CentreWindowOnParent(this);
    return QDialog::exec();
}

void CDataServiceLoginDlg::updateAdvanced()
{
    const bool on = m_useAdvanced->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_serverPort), static_cast<QWidget*>(m_controlLocal),
                       static_cast<QWidget*>(m_tcpLocal), static_cast<QWidget*>(m_server)})
        w->setEnabled(on);
}

void CDataServiceLoginDlg::accept()
{
    const QString user = m_user->text().trimmed();
    const QString password = m_password->text().trimmed();
    const std::string why = CheckLoginCredentials(user.toStdString(), password.toStdString());
    if (!why.empty()) {
        ShowInfoMessage(this, QString::fromStdString(why));
        return;
    }

    const int serverPort = m_serverPort->text().toInt();
    const int controlLocal = m_controlLocal->text().toInt();
    const int tcpLocal = m_tcpLocal->text().toInt();
    WriteProfileInt(kSection, "UdpServerPort", serverPort);
    WriteProfileInt(kSection, "UdpLocalPort", controlLocal);
    WriteProfileInt(kSection, "TcpLocalPort", tcpLocal);
    // The connections use the low 16 bits, as they always have.
    m_settings.serverPort = static_cast<std::uint16_t>(serverPort);
    m_settings.controlLocalPort = static_cast<std::uint16_t>(controlLocal);
    m_settings.dataLocalPort = static_cast<std::uint16_t>(tcpLocal);

    WriteProfileString(kSection, "User", user);
    // Clearing "Save Password" keeps a password stored earlier.
    if (m_savePassword->isChecked())
        KeepPassword(kSecretKey, password, [this](const QString& text) { ShowInfoMessage(this, text); }, writeSecret, {},
                     deleteSecret);
    WriteProfileYesNo(kSection, "SavePassword", m_savePassword->isChecked());

    const QString host = m_server->currentText().trimmed();
    WriteProfileYesNo(kSection, "UseAdvanced", m_useAdvanced->isChecked());
    WriteProfileString(kSection, "ServerIP", host);
    FlushProfile();

    m_settings.serverHost = host.toStdString();
    m_settings.user = user.toStdString();
    m_settings.password = password.toStdString();
    m_settings.useAdvanced = m_useAdvanced->isChecked();
    QDialog::accept();
}

CRankDataService::LoginPrompt MakeDataServiceLoginPrompt(QWidget* parent)
{
    return [parent](const std::string& message, CDataServiceSettings& settings) {
        CDataServiceLoginDlg dlg(settings, parent);
        dlg.m_message = QString::fromStdString(message);
        dlg.m_serverList = settings.serverList;
        return dlg.exec() == QDialog::Accepted;
    };
}
