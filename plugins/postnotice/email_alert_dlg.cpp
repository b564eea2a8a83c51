#include "email_alert_dlg.h"

#include "dialog_placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <thread>

namespace {

CEmailAlertDlg::MessageBoxHook& Hook()
{
    static CEmailAlertDlg::MessageBoxHook hook;
    return hook;
}

QLineEdit* MakeEdit(const char* id, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(id);
    return edit;
}

} // namespace

MailSettings DialogDefaultSettings()
{
    MailSettings s;
    s.to = "alerts@example.com";
    s.from = "alerts@example.com";
    s.smtp = "mail";
    return s;
}

void CEmailAlertDlg::SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

CEmailAlertDlg::CEmailAlertDlg(QWidget* parent) : QDialog(parent)
{
    tqkit::CentreDialogOver(this, parent);
    setWindowTitle(tr("Email Alert Properties"));
    auto* layout = new QVBoxLayout(this);
    m_on = new QCheckBox(tr("Send alerts by email"), this);
    m_on->setObjectName("1003");
    layout->addWidget(m_on);

    auto* form = new QFormLayout;
    m_from = MakeEdit("1000", this);
    m_to = MakeEdit("1001", this);
    m_smtp = MakeEdit("1002", this);
    m_port = new QSpinBox(this);
    m_port->setObjectName("1008");
    m_port->setRange(1, 65535);
    form->addRow(tr("From:"), m_from);
    form->addRow(tr("To:"), m_to);
    form->addRow(tr("SMTP:"), m_smtp);
    form->addRow(tr("Port:"), m_port);
    layout->addLayout(form);

    m_auth = new QCheckBox(tr("Requires Authentication"), this);
    m_auth->setObjectName("1005");
    layout->addWidget(m_auth);
    auto* authForm = new QFormLayout;
    m_name = MakeEdit("1006", this);
    m_password = MakeEdit("1007", this);
    m_password->setEchoMode(QLineEdit::Password);
    authForm->addRow(tr("Name:"), m_name);
    authForm->addRow(tr("Password:"), m_password);
    layout->addLayout(authForm);
    m_requireTls = new QCheckBox(tr("Require encryption"), this);
    m_requireTls->setObjectName("1010");
    m_requireTls->setToolTip(tr("Refuse a server that offers no STARTTLS: nothing is sent in the clear."));
    layout->addWidget(m_requireTls);
    m_allowPlain = new QCheckBox(tr("Send the password even where the server offers no encryption"), this);
    m_allowPlain->setObjectName("1009");
    layout->addWidget(m_allowPlain);
    auto* caRow = new QHBoxLayout;
    m_caFile = MakeEdit("1011", this);
    m_caFile->setPlaceholderText(tr("the system's trusted certificates"));
    m_browseCaFile = new QPushButton(tr("&Browse..."), this);
    m_browseCaFile->setObjectName("1012");
    caRow->addWidget(m_caFile);
    caRow->addWidget(m_browseCaFile);
    auto* caForm = new QFormLayout;
    caForm->addRow(tr("Trusted certificates:"), caRow);
    layout->addLayout(caForm);

    // Test, OK, Cancel in that order, whatever order the desktop gives a button box.
    m_test = new QPushButton(tr("&Test"), this);
    m_test->setObjectName("1004");
    m_test->setAutoDefault(false);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName("2");
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_test);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_auth, &QCheckBox::toggled, this, &CEmailAlertDlg::OnAuthToggled);
    connect(m_requireTls, &QCheckBox::toggled, this, &CEmailAlertDlg::OnAuthToggled);
    connect(m_browseCaFile, &QPushButton::clicked, this, &CEmailAlertDlg::OnBrowseCaFile);
    connect(m_test, &QPushButton::clicked, this, &CEmailAlertDlg::OnTest);
    SetSettings(DialogDefaultSettings());
}

void CEmailAlertDlg::SetSettings(const MailSettings& s)
{
    m_kept = s;
    m_on->setChecked(s.on);
    m_from->setText(QString::fromStdString(s.from));
    m_to->setText(QString::fromStdString(s.to));
    m_smtp->setText(QString::fromStdString(s.smtp));
    m_port->setValue(s.port);
    m_auth->setChecked(s.auth);
    m_name->setText(QString::fromStdString(s.name));
    m_password->setText(QString::fromStdString(s.password));
    m_allowPlain->setChecked(s.security.allowPlainAuth);
    m_requireTls->setChecked(s.security.requireTls);
    m_caFile->setText(QString::fromStdString(s.security.caFile));
    OnAuthToggled();
}

MailSettings CEmailAlertDlg::Settings() const
{
    MailSettings s = m_kept;
    s.on = m_on->isChecked();
    s.from = m_from->text().toStdString();
    s.to = m_to->text().toStdString();
    // The server is a host name: a blank typed around it would fail every mail's look-up.
    s.smtp = m_smtp->text().trimmed().toStdString();
    s.port = m_port->value();
    s.auth = m_auth->isChecked();
    s.name = m_name->text().toStdString();
    s.password = m_password->text().toStdString();
    s.security.allowPlainAuth = m_allowPlain->isChecked();
    s.security.requireTls = m_requireTls->isChecked();
    s.security.caFile = m_caFile->text().trimmed().toStdString();
    return s;
}

void CEmailAlertDlg::OnAuthToggled()
{
    const bool on = m_auth->isChecked();
    m_name->setEnabled(on);
    m_password->setEnabled(on);
    // With encryption required a password never goes in the clear.
    m_allowPlain->setEnabled(on && !m_requireTls->isChecked());
}

void CEmailAlertDlg::OnBrowseCaFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Trusted Certificates"), m_caFile->text(),
                                                      tr("Certificates (*.pem *.crt *.cer);;All files (*)"));
    if (!path.isEmpty())
        m_caFile->setText(path);
}

void CEmailAlertDlg::ShowMessage(QMessageBox::Icon icon, const QString& text)
{
    if (Hook()) {
        Hook()(icon, text);
        return;
    }
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

void CEmailAlertDlg::OnTest()
{
    const MailSettings settings = Settings();
    const CSMTPMessage message = ComposeMail(settings, "Test Email Alert", "Alert Handler");
    // The exchange runs beside the GUI thread so the window keeps painting; the dialog takes no
    // input until it ends.
    bool ok = false;
    uint32_t code = 0;
    std::string description;
    QEventLoop loop;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        try {
            DeliverMail(settings, message);
            ok = true;
        } catch (const CSMTPException& e) {
            code = e.m_hr;
            description = e.GetErrorMessage();
        }
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (ok) {
        ShowMessage(QMessageBox::NoIcon, QStringLiteral("Send Successful. Check you email for the test message."));
        return;
    }
    ShowMessage(QMessageBox::Critical,
                QString::asprintf("An error occured sending the message, Error:%x\nDescription:%s", code,
                                  description.c_str()));
}
