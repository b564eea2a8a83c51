/*
 * Runs the feed log-on: a modal dialog for user name, password and server, beside a non-modal
 * status window listing the log-on steps. RunFeedLogon adds steps 5 to 8 to the shared status
 * window when there is one, runs the dialog, then deletes the status window. The dialog fills its
 * fields on its first exec, and a timer may press OK by itself. OnOK saves preferences and
 * credentials, restarts the feed connection and sends the log-on. Feed replies arrive through
 * event() into OnFeedClientMessage, which advances the steps and ends the dialog when the feed is
 * ready.
 */
#include "app/feed_logon.h"

#include "app/app_services.h"
#include "util/draw_helpers.h"
#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "util/centre_window.h"
#include "util/app_preferences.h"
#include "util/debug_log.h"
#include "util/list_helpers.h"
#include "util/logon_pictures.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/secret_store.h"
#include "util/text_format.h"
#include "marketdata/data_feed.h"
#include "platform/dravix/dravix_types.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTreeWidget>
#include <QHeaderView>
#include <QTimerEvent>
#include <QVBoxLayout>

// The status window is shared by RunFeedLogon and the dialog. RunFeedLogon deletes and nulls it
// once the dialog ends, and each use here checks it for null first.
CLoginStatusDlg* g_pLoginStatusDlg = nullptr;
// These hold the credentials of the last OK, so the CLIENTMSG_LOGON reply can send the log-on
// again.
QString g_feedLogonUser;
QString g_feedLogonPassword;
// These are pauses after each step change and when the dialog opens. A value of 0 or less makes
// Pause do nothing.
int CLoginStatusDlg::s_stepPauseMs = 75;
int CFeedLogonDlg::s_openPauseMs = 1000;

namespace {

// These are item data roles on the status list: the step's code and its state.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kStateRole = Qt::UserRole + 1;
// This is the period of the auto log-on timer started at the end of OnInitDialog.
constexpr int kAutoLogonMs = 175;
constexpr int kIconCount = 8;   // the row of icons 1507 to 1514
constexpr int kIconSide = 16;

void Pause(int ms)
{
    if (ms > 0) {
        // Pending paint events run before the sleep, so the new step image is drawn during the
        // pause. User input stays queued meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(ulong(ms));
    }
}

// The state images: done (check mark), failed (stop), waiting (blank), in progress (bullet).
QPixmap StateImage(int state)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (state) {
    case CLoginStatusDlg::kDone:
        p.setPen(QPen(QColor(0, 128, 0), 2.5));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 3)}));
        break;
    case CLoginStatusDlg::kFailed:
        p.setBrush(QColor(200, 0, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 7, 8, 2));
        break;
    case CLoginStatusDlg::kInProgress:
        p.setBrush(QColor(0, 0, 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    default:
        break;
    }
    return pm;
}

// Rows drawn by the window: state image at the left edge, text 18 pixels to its right.
class StepDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        p->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        // The image is centred vertically; a 24-pixel row puts it at top + 4.
        p->drawPixmap(option.rect.left(), option.rect.top() + (option.rect.height() - 16) / 2,
                      StateImage(index.data(kStateRole).toInt()));
        p->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        const QRect text = option.rect.adjusted(18, 0, 0, 0);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect;
            focus.palette = pal;
            QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The width grows by the 18 pixels that paint shifts the text. The height is at least 18,
        // so the 16-pixel image fits.
        return QSize(s.width() + 18, qMax(18, s.height()));
    }
};

// These function-local statics are built on first use and shared by every dialog. Any store
// function left empty falls back to the secret-store calls in the helpers below.
CFeedLogonDlg::PasswordStore& Store()
{
    static CFeedLogonDlg::PasswordStore store;
    return store;
}
QString& CommandLine()
{
    static QString text;
    static bool set = false;
    if (!set) {
        set = true;
        // The text is built from the process arguments once, without the program name, joined with
        // spaces. SetCommandLine assigns after this first build, so its text stays.
        text = QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    }
    return text;
}
// While this is empty, CtrlDown queries the live keyboard state.
std::function<Qt::KeyboardModifiers()>& Modifiers()
{
    static std::function<Qt::KeyboardModifiers()> source;
    return source;
}

std::optional<QString> ReadPassword(const QString& key)
{
    // A set reader replaces the secret store entirely. An empty optional ends up as an empty
    // password in OnInitDialog.
    return Store().read ? Store().read(key) : ReadSecret(key);
}
void WritePassword(QWidget* parent, const QString& key, const QString& secret)
{
    // Any message KeepPassword raises is shown in an information box over parent.
    KeepPassword(key, secret, [parent](const QString& text) { ShowInfoMessage(parent, text); }, Store().write, {},
                 Store().remove);
}
void RemovePassword(const QString& key)
{
    if (Store().remove)
        Store().remove(key);
    else
        DeleteSecret(key);
}

} // namespace

// --- CLoginStatusDlg -------------------------------------------------------------------------

CLoginStatusDlg::CLoginStatusDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("TolvaneQuote Login Status"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // With no margins, the list fills the whole window.
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1027"));
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Status")});
    m_list->setRootIsDecorated(false);
    m_list->setItemDelegate(new StepDelegate(m_list));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->header()->setStretchLastSection(false);
    layout->addWidget(m_list);
    // The column is as wide as a sample text in the list's font. The window is three times that,
    // but at least 260 pixels wide.
    const int column = QFontMetrics(m_list->font()).horizontalAdvance(QStringLiteral("StatusXXXXXX"));
    m_list->setColumnWidth(0, column);
    // The one column follows the list's width, a little narrower so no scroll bar comes.
    HoldColumnShortOfClientArea(m_list, 8);
    resize(qMax(260, column * 3), 200);
    // The window shows itself from its constructor, since it is non-modal.
    show();
}

void CLoginStatusDlg::AddStep(int code, const QString& text)
{
    auto* item = new QTreeWidgetItem(m_list, {text});
    item->setData(0, kCodeRole, code);
    // Every step starts out waiting. Rows keep the order in which they were added, and
    // SetStepState walks them in that order.
    item->setData(0, kStateRole, int(kWaiting));
}

void CLoginStatusDlg::SetStepState(int code, int state)
{
    // Codes only move forward: a state for a code below the last one set is dropped. The same code
    // can be set again, for example in progress and then done.
    if (code < m_lastStep)
        return;
    m_lastStep = code;
    // Every row above the target that is not yet done is marked done, each with its own pause.
    // Setting 8 done after 5 in progress therefore ticks 5, 6 and 7 in turn, then 8. A code with
    // no row marks every row done.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->data(0, kCodeRole).toInt() == code) {
            DebugLog("Login Status: %s (%s)\n", item->text(0).toUtf8().constData(),
                     state == kDone ? "done" : state == kFailed ? "failed" : state == kWaiting ? "waiting" : "in progress");
            item->setData(0, kStateRole, state);
            m_list->viewport()->update();
            Pause(s_stepPauseMs);
            return;
        }
        if (item->data(0, kStateRole).toInt() != kDone) {
            item->setData(0, kStateRole, int(kDone));
            m_list->viewport()->update();
            Pause(s_stepPauseMs);
        }
    }
}

void CLoginStatusDlg::MoveToCorner() { move(5, 5); }

int CLoginStatusDlg::StepCount() const { return m_list->topLevelItemCount(); }
// row is not checked, so it must be below StepCount.
int CLoginStatusDlg::StepState(int row) const { return m_list->topLevelItem(row)->data(0, kStateRole).toInt(); }
int CLoginStatusDlg::StepCode(int row) const { return m_list->topLevelItem(row)->data(0, kCodeRole).toInt(); }
QString CLoginStatusDlg::StepText(int row) const { return m_list->topLevelItem(row)->text(0); }


// --- CFeedLogonDlg ---------------------------------------------------------------------------

void CFeedLogonDlg::SetPasswordStore(PasswordStore store) { Store() = std::move(store); }
void CFeedLogonDlg::SetCommandLine(const QString& commandLine) { CommandLine() = commandLine; }
void CFeedLogonDlg::SetModifiersSource(std::function<Qt::KeyboardModifiers()> source)
{
    Modifiers() = std::move(source);
}

QString CFeedLogonDlg::ProfileSection()
{
    // The default feed kind, which is also used when there is no feed, reads section "Login".
    // Other kinds append their kind name, and a null name gives "Login" alone.
    const FeedKind kind = g_pDataFeed ? g_pDataFeed->GetFeedKind() : kFeedKindDravix;
    const char* source = kind == kFeedKindDravix ? "" : FeedKindName(kind);
    return QStringLiteral("Login") + QString::fromLatin1(source ? source : "");
}

CFeedLogonDlg::CFeedLogonDlg(QWidget* parent) : QDialog(parent)
{
    // This starts from the preference. Ctrl or the /logon argument can clear it in OnInitDialog,
    // and Ctrl can also clear it on each timer tick.
    m_autoLogon = g_AppPreferences.AutoLogon != 0;
    m_section = ProfileSection();
    setWindowTitle(QStringLiteral("Dravix Login"));
    setObjectName(QStringLiteral("FeedLogon"));

    auto* top = new QVBoxLayout(this);
    auto* icons = new QHBoxLayout;
    // The icons are kept so the other feed kinds can change their picture below.
    QLabel* iconPlaces[kIconCount];
    for (int i = 0; i < kIconCount; ++i) {
        auto* icon = iconPlaces[i] = new QLabel(this);
        icon->setObjectName(QString::number(IDC_ICON_FIRST + i));
        icon->setPixmap(StandardIcon(QStyle::SP_DriveNetIcon).pixmap(kIconSide, kIconSide));
        icons->addWidget(icon);
    }
    icons->addStretch(1);
    top->addLayout(icons);

    auto* group = new QGroupBox(QStringLiteral("Dravix Login"), this);
    group->setObjectName(QString::number(IDC_GROUP));
    auto* grid = new QGridLayout(group);
    auto* userLabel = new QLabel(QStringLiteral("Dravix UserName"), group);
    userLabel->setObjectName(QString::number(IDC_USER_LABEL));
    m_user = new QLineEdit(group);
    m_user->setObjectName(QString::number(IDC_USERNAME));
    auto* passwordLabel = new QLabel(QStringLiteral("Dravix Password"), group);
    passwordLabel->setObjectName(QString::number(IDC_PASSWORD_LABEL));
    m_password = new QLineEdit(group);
    m_password->setObjectName(QString::number(IDC_PASSWORD));
    m_password->setEchoMode(QLineEdit::Password);
    auto* serverLabel = new QLabel(QStringLiteral("Server:"), group);
    m_server = new QComboBox(group);
    m_server->setObjectName(QString::number(IDC_SERVER));
    m_autoLogonBox = new QCheckBox(QStringLiteral("Auto Logon"), group);
    m_autoLogonBox->setObjectName(QString::number(IDC_AUTOLOGON));
    m_savePasswordBox = new QCheckBox(QStringLiteral("Save Password"), group);
    m_savePasswordBox->setObjectName(QString::number(IDC_SAVEPASSWORD));
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(serverLabel, 2, 0);
    grid->addWidget(m_server, 2, 1);
    grid->addWidget(m_savePasswordBox, 3, 0);
    grid->addWidget(m_autoLogonBox, 3, 1);
    top->addWidget(group);
    top->addWidget(new QLabel(
        QStringLiteral("Note:  Holding down the CTRL key during startup will prevent Auto Logon."), this));

    m_status = new QLabel(this);
    m_status->setObjectName(QString::number(IDC_STATUS));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(m_status);
    m_animation = new QProgressBar(this);
    m_animation->setObjectName(QString::number(IDC_ANIMATION));
    m_animation->setTextVisible(false);
    // A range of 0 to 1 at value 0 shows an idle bar. OnOK's range of 0 to 0 turns it into a busy
    // indicator.
    m_animation->setRange(0, 1);
    m_animation->setValue(0);
    m_animation->setMaximumHeight(10);
    top->addWidget(m_animation);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    // accept is overridden to call OnOK, so OK starts the log-on and the dialog stays open. It
    // closes on the ready message.
    connect(buttons, &QDialogButtonBox::accepted, this, &CFeedLogonDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFeedLogonDlg::reject);
    top->addWidget(buttons);

    // Feeds of other kinds name themselves in the dialog.
    const FeedKind kind = g_pDataFeed ? g_pDataFeed->GetFeedKind() : kFeedKindDravix;
    // Only these two kinds change the texts and pictures; every other kind keeps the defaults set
    // above.
    if (kind == kFeedKindESignal || kind == kFeedKindATFI) {
        const bool esignal = kind == kFeedKindESignal;
        const QString title = esignal ? QStringLiteral("DAZ/eSignal Login") : QStringLiteral("ATFI Login");
        setWindowTitle(title);
        group->setTitle(title);
        userLabel->setText(esignal ? QStringLiteral("DAZ UserName") : QStringLiteral("ATFI UserName"));
        passwordLabel->setText(esignal ? QStringLiteral("DAZ Password") : QStringLiteral("ATFI Password"));
        const QPixmap picture =
            LogonPicture(esignal ? kLogonPictureESignal : kLogonPictureATFI).pixmap(kIconSide, kIconSide);
        for (QLabel* icon : iconPlaces)
            icon->setPixmap(picture);
    }
}

CFeedLogonDlg::~CFeedLogonDlg()
{
    if (m_timerId)
        killTimer(m_timerId);
}

bool CFeedLogonDlg::CtrlDown() const
{
    const Qt::KeyboardModifiers mods =
        Modifiers() ? Modifiers()() : QGuiApplication::queryKeyboardModifiers();
    return mods & Qt::ControlModifier;
}

int CFeedLogonDlg::exec()
{
    // OnInitDialog runs once, on the first exec. By then RunFeedLogon has set the presets and the
    // unattended flag that it reads.
    if (!m_initialised)
        OnInitDialog();
    return QDialog::exec();
}

void CFeedLogonDlg::OnInitDialog()
{
    m_initialised = true;
    if (g_pLoginStatusDlg) {
        // The status window stays in front of the centred dialog.
        g_pLoginStatusDlg->hide();
        CentreWindowOnScreen(this);
        g_pLoginStatusDlg->show();
        g_pLoginStatusDlg->raise();
        show();
        repaint();
        setFocus();
        Pause(s_openPauseMs);
    }

    // The plain "Password" entry of this section is emptied every time the dialog opens.
    WriteProfileString(m_section, QStringLiteral("Password"), QString());

    m_servers.Read();
    m_server->clear();
    m_server->addItem(CFeedServerList::DefaultItemText());
    for (int i = 0; i < m_servers.GetSize(); ++i)
        m_server->addItem(m_servers.GetDisplayName(i));
    // The default item sits at row 0, so server list entry i is row i + 1. The +1 maps the index
    // Find returns to that row.
    m_server->setCurrentIndex(m_servers.Find(GetProfileString(m_section, QStringLiteral("Server"))) + 1);

    if (CtrlDown())
        m_autoLogon = false;
    // Only the single argument /logon, in any letter case, turns auto log-on off here.
    if (CommandLine().toLower() == QLatin1String("/logon"))
        m_autoLogon = false;

    m_savePasswordBox->setChecked(g_AppPreferences.SavePassword != 0);
    // The box shows the stored preference, not m_autoLogon, so holding Ctrl skips auto log-on for
    // this start without changing the setting.
    m_autoLogonBox->setChecked(g_AppPreferences.AutoLogon != 0);

    m_user->setText(GetProfileString(m_section, QStringLiteral("Name")));
    QString password = ReadPassword(m_section).value_or(QString());
    if (password.isEmpty()) {
        // A password an older version kept scrambled in the profile is used once; OK moves it
        // to the secret store (when it is to be saved) and empties the profile entry.
        password = QString::fromStdString(
            UnscrambleText(GetProfileString(m_section, QStringLiteral("QCPassword")).toStdString()));
    }
    m_password->setText(password);
    // Presets from RunFeedLogon override the stored values, each one only when it is non-empty.
    if (!m_presetUser.isEmpty())
        m_user->setText(m_presetUser);
    if (!m_presetPassword.isEmpty())
        m_password->setText(m_presetPassword);
    // The values at open decide auto log-on in timerEvent: both must have been non-empty.
    m_userAtOpen = m_user->text();
    m_passwordAtOpen = m_password->text();

    const FeedKind kind = g_pDataFeed ? g_pDataFeed->GetFeedKind() : kFeedKindDravix;
    // The other settings source is read only for that feed kind, and only when nothing stored or
    // preset filled either field.
    if (kind == kFeedKindESignal && m_userAtOpen.isEmpty() && m_passwordAtOpen.isEmpty()) {
        // Read from "winros.ini" in the home folder; its password only fills the field.
        m_user->setText(CQAppApp::ReadWinrosSetting(QStringLiteral("InternetUserName")));
        m_password->setText(CQAppApp::ReadWinrosSetting(QStringLiteral("InternetPassword")));
        // This flag lets OnOK tell an untouched password from this source from one the user typed.
        m_passwordFromWinros = !m_password->text().isEmpty();
        m_userAtOpen = m_user->text();
        m_passwordAtOpen = m_password->text();
    }

    m_timerId = startTimer(kAutoLogonMs);
}

void CFeedLogonDlg::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_timerId) {
        QDialog::timerEvent(e);
        return;
    }
    // An unattended log-on needs only a user name. It presses OK on the first tick, whatever the
    // auto log-on setting or Ctrl, and sends whatever password the field holds.
    if (m_unattended && !m_autoLogonStarted && !m_user->text().trimmed().isEmpty()) {
        m_autoLogonStarted = true;
        OnOK();
        return;
    }
    // Ctrl is checked on every tick, so pressing it at any time before the log-on starts stops
    // auto log-on.
    if (CtrlDown())
        m_autoLogon = false;
    // After a start, or when either field was empty at open, each tick does nothing more. The
    // timer keeps running until the destructor.
    if (m_autoLogonStarted || m_userAtOpen.isEmpty() || m_passwordAtOpen.isEmpty())
        return;
    const QString user = m_user->text().trimmed();
    const QString password = m_password->text().trimmed();
    if (user.isEmpty())
        return;
    // For example, with a stored user and password, the Auto Logon preference on and Ctrl not
    // held, the first tick (175 ms after open) calls OnOK.
    if (!password.isEmpty() && m_autoLogon) {
        m_autoLogonStarted = true;
        OnOK();
    }
}

void CFeedLogonDlg::accept() { OnOK(); }

void CFeedLogonDlg::OnOK()
{
    m_animation->setRange(0, 0);   // busy: runs until the dialog ends

    g_AppPreferences.SavePassword = m_savePasswordBox->isChecked() ? 1 : 0;
    g_AppPreferences.AutoLogon = m_autoLogonBox->isChecked() ? 1 : 0;
    DebugLog("OnOK1\n");
    g_AppPreferences.Save();

    const QString user = m_user->text();
    // The password is trimmed before it is saved and sent. The user name is stored and sent as
    // typed.
    const QString password = m_password->text().trimmed();

    DebugLog("OnOK2\n");
    WriteProfileString(m_section, QStringLiteral("Name"), user);
    // The scrambled profile entry is emptied on every OK, so an old password is kept only if the
    // secret store takes it below.
    WriteProfileString(m_section, QStringLiteral("QCPassword"), QString());
    // The password read from "winros.ini" is used, never copied into the secret store.
    const bool winrosPassword = m_passwordFromWinros && password == m_passwordAtOpen.trimmed();
    // Unticking Save Password removes any stored password for this section.
    if (!m_savePasswordBox->isChecked())
        RemovePassword(m_section);
    else if (!winrosPassword)
        WritePassword(this, m_section, password);

    g_feedLogonUser = user;
    g_feedLogonPassword = password;

    DebugLog("OnOK3\n");
    // Only the server list is locked once a log-on starts. The other fields stay editable, so OK
    // can be pressed again.
    m_server->setEnabled(false);
    const int item = m_server->currentIndex();
    // The index is -1 only for an empty list, and then the default text is stored. serverIndex is
    // the list entry, -1 for the default item.
    const QString serverText = item >= 0 ? m_server->itemText(item) : CFeedServerList::DefaultItemText();
    WriteProfileString(m_section, QStringLiteral("Server"), serverText);
    const int serverIndex = item - 1;

    DebugLog("OnOK4\n");
    // Any existing connection is dropped and the feed shut down before the chosen server is
    // written and a new connection is made. The dialog is handed to Connect.
    if (g_pDataFeed)
        g_pDataFeed->Disconnect();
    DebugLog("OnOK5\n");
    if (g_pDataFeed)
        g_pDataFeed->Shutdown();

    DebugLog("OnOK6\n");
    m_servers.Write(serverIndex);

    DebugLog("PreConnect\n");
    if (g_pDataFeed)
        g_pDataFeed->Connect(this);
    DebugLog("SendLogon\n");
    // The log-on is sent here, right after Connect, and again on CLIENTMSG_LOGON with the saved
    // credentials.
    if (g_pDataFeed)
        g_pDataFeed->SendLogon(user.toUtf8().constData(), password.toUtf8().constData());
    // Marking step 7 in progress also ticks steps 5 and 6 as done if they are still pending.
    if (g_pLoginStatusDlg)
        g_pLoginStatusDlg->SetStepState(7, CLoginStatusDlg::kInProgress);
}

bool CFeedLogonDlg::event(QEvent* e)
{
    // Feed messages arrive as this custom event type and are consumed here. Every other event goes
    // to QDialog.
    if (e->type() == dravix::FeedClientEvent::kType) {
        const auto* feed = static_cast<const dravix::FeedClientEvent*>(e);
        OnFeedClientMessage(feed->wParam(), feed->lParam(), QString::fromStdString(feed->text()));
        return true;
    }
    return QDialog::event(e);
}

void CFeedLogonDlg::OnFeedClientMessage(int code, std::intptr_t lParam, const QString& text)
{
    DebugLog("OnMsg(%X)\n", unsigned(code));
    switch (code) {
    case dravix::CLIENTMSG_LOGON:
        DebugLog("CLIENTMSG_LOGON\n");
        if (g_pLoginStatusDlg)
            g_pLoginStatusDlg->SetStepState(6, CLoginStatusDlg::kDone);
        if (g_pDataFeed)
            g_pDataFeed->SendLogon(g_feedLogonUser.toUtf8().constData(),
                                   g_feedLogonPassword.toUtf8().constData());
        break;
    case dravix::CLIENTMSG_LOGONRESULT:
        DebugLog("CLIENTMSG_LOGONRESULT\n");
        // Any lParam other than 1 shows the feed's result text and leaves the dialog open.
        if (lParam != 1) {
            // The dialog stays connecting: every field but the server list can be changed and
            // OK repeats the whole log-on.
            ShowInfoMessage(this, QString::fromUtf8(g_pDataFeed ? g_pDataFeed->GetLogonResultString() : "n/a"));
        }
        break;
    case dravix::CLIENTMSG_READY:
        DebugLog("CLIENTMSG_READY\n");
        if (g_pLoginStatusDlg)
            g_pLoginStatusDlg->SetStepState(8, CLoginStatusDlg::kDone);
        // Accepted ends exec, so RunFeedLogon returns 1.
        done(QDialog::Accepted);
        break;
    case dravix::CLIENTMSG_STATUS:
        DebugLog("CLIENTMSG_STATUS(%s)\n", text.toUtf8().constData());
        // Status text from the feed replaces the label's text each time.
        m_status->setText(text);
        break;
    default:
        break;
    }
}

int RunFeedLogon(const QString& presetUser, const QString& presetPassword)
{
    if (g_pLoginStatusDlg) {
        const QString name = FeedServiceDisplayName();
        g_pLoginStatusDlg->AddStep(5, name + QStringLiteral(": Connecting"));
        g_pLoginStatusDlg->AddStep(6, name + QStringLiteral(": Connected"));
        g_pLoginStatusDlg->AddStep(7, name + QStringLiteral(": Logging On"));
        g_pLoginStatusDlg->AddStep(8, name + QStringLiteral(": Logon Complete"));
        g_pLoginStatusDlg->SetStepState(5, CLoginStatusDlg::kInProgress);
    }
    // The result is 2 unless exec ends Accepted, which gives 1; Cancel gives 2.
    int result = 2;
    {
        // The block scope makes the dialog and its timer go before the status window is deleted.
        CFeedLogonDlg dialog;
        dialog.m_presetUser = presetUser;
        dialog.m_presetPassword = presetPassword;
        const QString unattended = qEnvironmentVariable("TOLVANEQUOTE_FEED_USER").trimmed();
        // A non-empty user name in the environment replaces presetUser and makes the log-on
        // unattended (see timerEvent).
        if (!unattended.isEmpty()) {
            dialog.m_presetUser = unattended;
            dialog.m_unattended = true;
        }
        result = dialog.exec() == QDialog::Accepted ? 1 : 2;
    }
    if (g_pLoginStatusDlg) {
        delete g_pLoginStatusDlg;
        g_pLoginStatusDlg = nullptr;
    }
    return result;
}
