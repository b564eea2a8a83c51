#include "marketdata/service_logon_dlg.h"

#include "util/centre_window.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/debug_log.h"
#include "util/draw_helpers.h"
#include "util/logon_pictures.h"
#include "util/message_boxes.h"
#include "util/picture_background.h"
#include "util/profile.h"
#include "util/secret_store.h"
#include "util/text_record.h"
#include "marketdata/my_http.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

int CServiceLogonDlg::s_webLogon = 0;

namespace {

struct Source {
    int kind;
    const char* entry;   // text of the combo entry
    const char* label;   // what the drawn item shows
    int picture;         // the log-on picture beside the label; 0 for none
};

// In the order the combo lists them; each only when the brand offers it.
const Source kSources[] = {
    {1, "Dravix Market Data", "Dravix", kLogonPictureFeedService},
    {2, "TC2000", "TC2000", kLogonPictureTC2000},
    {8, "Quotes Plus", "QuotesPlus", 0},
    {4, "CSV Files", "CSV", 0},
    {16, "Yahoo", "Yahoo!", kLogonPictureYahoo},
    {128, "Lycos", "Lycos", kLogonPictureProgram},
    {32, "ATFI", "ATFI", kLogonPictureATFI},
    {64, "eSignal", "eSignal", kLogonPictureESignal},
};

const Source* FindSource(int kind)
{
    for (const Source& s : kSources)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

// What a drawn item shows for a source kind ("???" for a kind no source has).
QString SourceLabel(int kind)
{
    const Source* source = FindSource(kind);
    return source ? QString::fromLatin1(source->label) : QStringLiteral("???");
}

// Draws a source as the designed owner-drawn item: 36 pixels high, a frame inset by 2 pixels,
// the source's picture at the frame's top 2 pixels in from its left and the label 36 pixels in.
class SourceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width() + 40, 36};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect outer = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = option.state & QStyle::State_HasFocus;
        p->fillRect(outer, option.palette.base());
        const QRect inner = outer.adjusted(2, 2, -2, -2);
        p->fillRect(inner, option.palette.base());
        const int kind = index.data(Qt::UserRole).toInt();
        if (const Source* source = FindSource(kind); source && source->picture) {
            constexpr int kSide = 32;   // a standard icon: it fills the inner height, short of the label
            p->drawPixmap(inner.left() + 2, inner.top(), LogonPicture(source->picture).pixmap(kSide, kSide));
        }
        p->save();
        p->setPen(option.palette.text().color());
        p->drawText(inner.adjusted(36, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, SourceLabel(kind));
        p->restore();
        // The same inverted frame and focus marks as every owner-drawn list of the program.
        PatBltFrame(*p, inner.adjusted(-1, -1, 1, 1));
        if (focused)
            DrawItemFocus(*p, outer, selected);
    }
};

// The closed box shows the chosen source as the list draws it: its label, not its entry text.
class SourceCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        if (currentIndex() >= 0)
            option.currentText = SourceLabel(currentData().toInt());
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

bool ctrlHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

} // namespace

QString CServiceLogonDlg::ServiceAddress()
{
    const QString configured = ReadBrandString("Brand", "HttpLoginURL");
    return configured.isEmpty() ? QStringLiteral("http://127.0.0.1:5080/login") : configured;
}

CServiceLogonDlg::CServiceLogonDlg(QWidget* parent)
    : QDialog(parent), m_autoLogon(g_AppPreferences.AutoLogon), m_http(std::make_unique<MyHttp>())
{
    readSecret = [](const QString& key) { return ReadSecret(key); };
    writeSecret = [](const QString& key, const QString& secret) { return WriteSecret(key, secret); };
    deleteSecret = [](const QString& key) { return DeleteSecret(key); };

    setWindowTitle("TolvaneQuote Logon");
    m_name = new QLineEdit(this);
    m_name->setObjectName("1002");
    m_password = new QLineEdit(this);
    m_password->setObjectName("1003");
    m_password->setEchoMode(QLineEdit::Password);
    m_status = new QLabel(this);
    m_status->setObjectName("1005");
    m_status->setWordWrap(true);
    m_source = new SourceCombo(this);
    m_source->setObjectName("1567");
    m_source->setItemDelegate(new SourceDelegate(m_source));
    m_autoLogonCheck = new QCheckBox("Auto Logon", this);
    m_autoLogonCheck->setObjectName("1017");
    m_savePasswordCheck = new QCheckBox("Save Password", this);
    m_savePasswordCheck->setObjectName("1018");
    // The designed animation clip: a busy bar that runs while the log-on is checked.
    m_animation = new QProgressBar(this);
    m_animation->setObjectName("1342");
    m_animation->setRange(0, 0);
    m_animation->setTextVisible(false);
    m_animation->setVisible(false);

    auto* form = new QFormLayout;
    form->addRow("Name:", m_name);
    form->addRow("Password:", m_password);
    form->addRow("Data Service:", m_source);
    form->addRow(QString(), m_autoLogonCheck);
    form->addRow(QString(), m_savePasswordCheck);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &CServiceLogonDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // Nine picture places across the top; the brand's picture, when it has one, fills them.
    auto* pictures = new QHBoxLayout;
    for (int id = kFirstPictureId; id < kFirstPictureId + kPictureCount; ++id) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QString::number(id));
        pictures->addWidget(picture);
    }
    pictures->addStretch(1);
    layout->addLayout(pictures);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(m_animation);
    layout->addWidget(new QLabel("Holding down CTRL during startup will prevent Auto Logon.", this));
    layout->addWidget(buttons);
}

CServiceLogonDlg::~CServiceLogonDlg() = default;

QString CServiceLogonDlg::StatusText() const
{
    return m_status->text();
}

void CServiceLogonDlg::Populate()
{
    m_populated = true;
    WriteProfileString(kSection, "Password", QString());
    if (!g_Brand.Icon.isEmpty()) {
        const QPixmap picture = LoadPictureFile(BrandFilePath(g_Brand.Icon));
        if (!picture.isNull())
            for (int id = kFirstPictureId; id < kFirstPictureId + kPictureCount; ++id)
                if (auto* place = findChild<QLabel*>(QString::number(id)))
                    place->setPixmap(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    const QString appName = GetBrandAppName();
    if (!appName.isEmpty())
        setWindowTitle(appName + " Login");
    if (ctrlHeld())
        m_autoLogon = 0;
    m_savePasswordCheck->setChecked(g_AppPreferences.SavePassword);
    m_autoLogonCheck->setChecked(g_AppPreferences.AutoLogon);
    m_name->setText(GetProfileString(kSection, "Name"));
    m_password->setText(readSecret(kSecretKey).value_or(QString()));
    m_storedPassword = m_password->text();
    m_storedName = m_name->text();
    m_status->setText(s_webLogon ? "Waiting for TolvaneQuote Login" : "Connecting to Server...");

    m_source->clear();
    for (const Source& s : kSources)
        if (g_Brand.Corvell & s.kind)
            m_source->addItem(s.entry, s.kind);
    const int wanted = GetProfileInt(kSection, "DataService", 0);
    const int at = m_source->findData(wanted);
    m_source->setCurrentIndex(at >= 0 ? at : 0);
    if (!m_timer)
        m_timer = startTimer(250);
}

int CServiceLogonDlg::exec()
{
    if (!m_populated)
        Populate();
    CentreWindowOnParent(this);
    // Scripted runs (the account in the environment, as for the data service's own log-in):
    // the dialog logs on by itself once, and a refusal ends the start-up instead of waiting for
    // a user who is not there.
    const QString unattendedUser = qEnvironmentVariable("TOLVANEQUOTE_DATA_SERVICE_USER").trimmed();
    if (!unattendedUser.isEmpty()) {
        m_name->setText(unattendedUser);
        m_password->setText(qEnvironmentVariable("TOLVANEQUOTE_DATA_SERVICE_PASSWORD"));
        QTimer::singleShot(0, this, [this] {
            onOk();
            if (result() != QDialog::Accepted) {
                DebugLog("Service log-on: unattended log-on as %s failed: %s\n",
                         qPrintable(m_name->text()), qPrintable(StatusText()));
                reject();
            }
        });
    }
    return QDialog::exec();
}

void CServiceLogonDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer || s_webLogon)
        return;
    if (ctrlHeld())
        m_autoLogon = 0;
    if (m_okPressed)
        return;
    if (!m_storedName.isEmpty() && !m_storedPassword.isEmpty() && !m_name->text().trimmed().isEmpty() &&
        !m_password->text().trimmed().isEmpty() && m_autoLogon) {
        m_okPressed = 1;
        onOk();
    }
}

void CServiceLogonDlg::accept()
{
    onOk();
}

void CServiceLogonDlg::done(int result)
{
    if (m_busy) {
        // The user gave up on the log-on: end the wait now rather than when the service
        // answers, and let no late answer log on.
        m_checkAbandoned = true;
        m_http->SetAction(0);
    }
    QDialog::done(result);
}

void CServiceLogonDlg::onOk()
{
    if (m_busy)
        return;   // a check is already running (the GET keeps events flowing)
    m_okPressed = 1;
    m_animation->setVisible(true);

    const QString name = m_name->text();
    const QString password = m_password->text().trimmed();
    // A refused name leaves every setting as it was: nothing is stored before this check.
    if (name.contains('\'')) {
        ShowInfoMessage(this, "Login name can not contain single quotes (')");
        return;
    }
    g_AppPreferences.SavePassword = m_savePasswordCheck->isChecked();
    g_AppPreferences.AutoLogon = m_autoLogonCheck->isChecked();
    g_AppPreferences.Save();
    WriteProfileString(kSection, "Name", name);
    m_dataSourceKind = m_source->currentIndex() >= 0 ? m_source->currentData().toInt() : 0;
    WriteProfileInt(kSection, "DataService", m_dataSourceKind);
    if (m_savePasswordCheck->isChecked())
        KeepPassword(kSecretKey, password, [this](const QString& text) { ShowInfoMessage(this, text); }, writeSecret, {},
                     deleteSecret);
    else
        deleteSecret(kSecretKey);
    FlushProfile();

    if (!s_webLogon) {
        // Nothing to check: the settings are stored and the log-on goes on with them.
        m_chosenName = name.trimmed();
        m_chosenPassword = password;
        QDialog::accept();
        return;
    }

    m_busy = true;
    m_checkAbandoned = false;
    MyHttp& http = *m_http;
    http.SetWinsockLoaded(1);
    http.m_reply.clear();
    http.m_announcedLength = -1;
    const QByteArray url = ServiceAddress().toUtf8() + "?user=" + QUrl::toPercentEncoding(name) +
                           "&password=" + QUrl::toPercentEncoding(password);
    const QString proxy = g_Brand.HttpLoginProxy, proxyPort = g_Brand.HttpLoginProxyPort;
    if (!proxy.isEmpty() && !proxyPort.isEmpty()) {
        http.SetProxyPort(static_cast<unsigned short>(RecordAtoi(proxyPort.toStdString())));
        QByteArray p = proxy.toUtf8();
        http.SetProxyServer(p.data());
    }
    QByteArray u = url;
    http.SetURL(u.data());
    const int rc = http.SetAction(1);
    m_busy = false;
    if (m_checkAbandoned)
        return;   // the dialog has ended: whatever came back changes nothing

    const QByteArray reply = QByteArray::fromStdString(http.m_reply).trimmed();
    if (rc != 0) {
        const char* error = http.GetLastError();
        m_status->setText(error && *error ? QString::fromLocal8Bit(error)
                                          : QString("The log-on service failed (%1).").arg(rc));
        return;
    }
    if (!http.ReplyComplete() || reply.isEmpty()) {
        m_status->setText("The log-on service gave no complete answer. Please try again.");
        return;
    }
    if (reply == "BAD") {
        m_status->setText("Invalid UserName/Password");
        return;
    }
    m_chosenName = m_name->text().trimmed();
    m_chosenPassword = m_password->text().trimmed();
    DebugLog("Service log-on: the web log-on accepted %s\n", qPrintable(m_chosenName));
    QDialog::accept();
}
