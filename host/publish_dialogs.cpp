#include "host/publish_dialogs.h"

#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/secret_store.h"
#include "host/pubsub_names.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QLineEdit* Edit(QWidget* parent, int id, const QString& text = {})
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

} // namespace

std::atomic<bool>& PublishCancelFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

CPublishDlg::CPublishDlg(QWidget* parent, const QString& windowTitle, const QString& imageName) : QDialog(parent)
{
    setWindowTitle(windowTitle.isEmpty() ? QStringLiteral("Publish...") : windowTitle);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Image Name:"), this));
    m_edit = Edit(this, 1049, imageName);
    layout->addWidget(m_edit);
    layout->addWidget(OkCancel(this));
}

void CPublishDlg::accept()
{
    const QString name = m_edit->text().trimmed();
    if (name.isEmpty()) {
        ShowInfoMessage(this, QString::fromLatin1(kBadImageName));
        return;
    }
    m_name = name;
    QDialog::accept();
}

CPublishCompleteDlg::CPublishCompleteDlg(QWidget* parent, const QString& address)
    : QDialog(parent), m_address(address)
{
    setWindowTitle(QStringLiteral("Publishing Complete..."));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Image is accessible via ") + address, this);
    text->setObjectName(QStringLiteral("1140"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(this);
    auto* copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("1286"));
    auto* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("2"));
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_address); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CPublishingPrefsDlg::CPublishingPrefsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Publishing Preferences"));
    const CAppPreferences& p = g_AppPreferences;
    auto* layout = new QVBoxLayout(this);
    m_useDefaults = new QCheckBox(QStringLiteral("Use Defaults"), this);
    m_useDefaults->setObjectName(QStringLiteral("1568"));
    m_useDefaults->setChecked(p.PublishingUseDefaults != 0);
    layout->addWidget(m_useDefaults);
    auto* group = new QGroupBox(QStringLiteral("Custom Settings"), this);
    auto* g = new QVBoxLayout(group);
    auto label = [&](int id, const QString& text) {
        auto* l = new QLabel(text, group);
        l->setObjectName(QString::number(id));
        g->addWidget(l);
        m_custom << l;
    };
    auto edit = [&](int id, const QString& text) {
        QLineEdit* e = Edit(group, id, text);
        g->addWidget(e);
        m_custom << e;
        return e;
    };
    label(1569, QStringLiteral("Server Name (do not type http://www or ftp://)\ne.g. example.com"));
    m_server = edit(1049, p.PublishingServer);
    label(1570, QStringLiteral("Login Name:"));
    m_login = edit(1571, p.PublishingLogin);
    label(1566, QStringLiteral("Password:"));
    m_password = edit(1166, p.LoadPublishingPassword());
    m_password->setEchoMode(QLineEdit::Password);
    label(1573, QStringLiteral("Publishing Directory (if blank, the root will be used)"));
    m_baseDir = edit(1574, p.PublishingBaseDir);
    layout->addWidget(group);
    layout->addWidget(OkCancel(this));
    connect(m_useDefaults, &QCheckBox::toggled, this, &CPublishingPrefsDlg::UpdateEnabling);
    UpdateEnabling();
}

void CPublishingPrefsDlg::UpdateEnabling()
{
    for (QWidget* w : m_custom)
        w->setEnabled(!m_useDefaults->isChecked());
}

void CPublishingPrefsDlg::accept()
{
    CAppPreferences& p = g_AppPreferences;
    p.PublishingUseDefaults = m_useDefaults->isChecked() ? 1 : 0;
    p.PublishingServer = m_server->text().trimmed();
    p.PublishingLogin = m_login->text().trimmed();
    p.PublishingBaseDir = m_baseDir->text().trimmed();
    p.Save();
    // The password goes to the secret store, never into the profile.
    const QString password = m_password->text().trimmed();
    KeepPassword(QString(), password, [this](const QString& text) { ShowInfoMessage(this, text); },
                 [&p](const QString&, const QString& secret) { return p.SavePublishingPassword(secret); }, {},
                 [&p](const QString&) { return p.SavePublishingPassword(QString()); });
    QDialog::accept();
}

CPublishAsDlg::CPublishAsDlg(QWidget* parent, const QString& name, const QString& title) : QDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name:"), this));
    m_edit = Edit(this, 1049, name);
    layout->addWidget(m_edit);
    layout->addWidget(OkCancel(this));
}

void CPublishAsDlg::accept()
{
    if (!IsValidPublishingName(m_edit->text())) {
        ShowInfoMessage(this, QString::fromLatin1(kBadPublishingName));
        return;
    }
    m_name = m_edit->text().trimmed();
    QDialog::accept();
}

CRetrievingFileDlg::CRetrievingFileDlg(QWidget* parent, const QString& title, int animationId) : QDialog(parent)
{
    PublishCancelFlag() = false;
    setWindowTitle(title.isEmpty() ? QStringLiteral("Retrieving File...") : title);
    auto* layout = new QVBoxLayout(this);
    if (animationId != -1) {
        // A busy bar stands for the animation: it moves as long as the window shows.
        auto* busy = new QProgressBar(this);
        busy->setObjectName(QStringLiteral("1342"));
        busy->setRange(0, 0);
        layout->addWidget(busy);
        m_animation = new QLabel(this);
        m_animation->hide();
    }
    m_status = new QLabel(title, this);
    m_status->setObjectName(QStringLiteral("1005"));
    layout->addWidget(m_status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::rejected, this, &CRetrievingFileDlg::reject);
    layout->addWidget(buttons);
    setModal(false);
    show();
    PumpWaitingMessages();
}

void CRetrievingFileDlg::SetStatus(const QString& text) { m_status->setText(text); }
bool CRetrievingFileDlg::HasAnimation() const { return m_animation != nullptr; }

void CRetrievingFileDlg::reject()
{
    PublishCancelFlag() = true;
    m_status->setText(QStringLiteral("Cancelling..."));
    emit cancelRequested();
}

CPublishToSupportDlg::CPublishToSupportDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Publish To Support"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("Please include some notes detailing the problem - Even if you have "
                                           "emailed us about your problem, please include notes below "
                                           "detailing the problem."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("1025"));
    layout->addWidget(m_edit);
    layout->addWidget(OkCancel(this));
}

void CPublishToSupportDlg::accept()
{
    m_message = m_edit->toPlainText().trimmed();
    QDialog::accept();
}
