#include "room_window.h"

#include "alert_sound.h"
#include "plugin_module.h"
#include "room_chat_text.h"
#include "room_dialogs.h"
#include "util/sorted_names.h"
#include "util/wait_cursor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSoundEffect>
#include <QMouseEvent>
#include <QTextBrowser>
#include <utility>
#include <QTime>
#include <QTimer>

namespace roombeam {

tqkit::PluginModule& RoomModule()
{
    static tqkit::PluginModule module("roombeam", "Tolvane - roombeam", "Quindle");
    return module;
}

QSettings& RoomModuleSettings() { return RoomModule().Settings(); }

void ShowRoomInfo(QWidget* parent, const std::string& text)
{
    QPointer<QWidget> guard(parent);
    QTimer::singleShot(0, parent, [guard, text] {
        if (guard)
            QMessageBox::information(guard, RoomModule().ApplicationName(), QString::fromStdString(text));
    });
}

CChatInputBox::CChatInputBox(CRoomWindow* owner, QWidget* parent) : QLineEdit(parent), m_owner(owner) {}

void CChatInputBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_owner->OnSend();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

CRoomWindow::CRoomWindow(CPluginHost* host, QWidget* parent, const TqLogFont* defaultFont)
    : QWidget(parent), m_session(std::make_unique<RoomSession>(this))
{
    (void)defaultFont;   // the chat keeps its own font; formats come from the settings
    setObjectName(QStringLiteral("Skellancast"));
    setWindowTitle(QStringLiteral("Skellancast"));
    if (host && host->structSize >= offsetof(CPluginHost, automation) + sizeof host->automation)
        m_session->SetAutomation(host->automation);

    m_chat = new QTextBrowser(this);
    m_chat->setObjectName(QStringLiteral("chat"));
    m_chat->setReadOnly(true);
    m_chat->setOpenLinks(false);
    m_chat->setOpenExternalLinks(false);
    // Links reached with the keyboard; a click is taken before the pane sees it (eventFilter).
    connect(m_chat, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OpenLink(url); });
    m_chat->viewport()->installEventFilter(this);
    m_input = new CChatInputBox(this, this);
    m_input->setObjectName(QStringLiteral("input"));
    m_users = new QListWidget(this);
    m_users->setObjectName(QStringLiteral("users"));
    m_users->setSortingEnabled(true);
    auto button = [this](const char* caption, int id, void (CRoomWindow::*slot)()) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::number(id));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    m_send = button("&Send", kSend, &CRoomWindow::OnSend);
    m_send->setDefault(true);
    m_join = button("Join Room", kJoinRoom, &CRoomWindow::OnJoinRoom);
    m_create = button("Create Room", kCreateRoom, &CRoomWindow::OnCreateRoom);
    m_admin = button("Room Admin", kRoomAdmin, &CRoomWindow::OnRoomAdmin);
    m_yours = button("Your Settings", kYourSettings, &CRoomWindow::OnYourSettings);

    // The controls keep no menus of their own: a right click anywhere reaches the window.
    for (QWidget* control : std::initializer_list<QWidget*>{m_chat, m_input, m_users, m_send, m_join, m_create,
                                                            m_admin, m_yours})
        control->setContextMenuPolicy(Qt::NoContextMenu);

    m_created = true;
    m_flashTimer = new QTimer(this);
    connect(m_flashTimer, &QTimer::timeout, this, [this] { FlashTick(); });
    m_flashTimer->start(1000);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (!m_flashPending)
            return;
        if (state != Qt::ApplicationActive)
            FlashCaption(false);   // an inactive program shows no caption of its own; the hint serves
        else if (FrameIsActive())
            EndFlashing();         // coming back to the program lands in the room's frame
    });
    ApplySettings();
    AddChatLine({}, "SYSTEM", "SkellanCast Version 1.0 Beta", TextFormat::Default);
}

CRoomWindow::~CRoomWindow()
{
    // A frame that outlives the display gets its caption back. One that is going (it deletes its
    // children from its QWidget part) is no MDI child any more and is left alone.
    if (qobject_cast<QMdiSubWindow*>(m_watchedFrame.data()))
        FlashCaption(false);
    // Every connection closes before the controls go; later events no longer reach the window.
    m_session->SetView(nullptr);
    m_session->CloseAll();
    m_session.reset();
}

QWidget* CRoomWindow::Control(int id) const
{
    switch (id) {
    case kChat: return m_chat;
    case kInput: return m_input;
    case kUsers: return m_users;
    case kSend: return m_send;
    case kJoinRoom: return m_join;
    case kCreateRoom: return m_create;
    case kRoomAdmin: return m_admin;
    case kYourSettings: return m_yours;
    default: return nullptr;
    }
}

QRect CRoomWindow::ControlRect(int id, int w, int h) const
{
    const QFontMetrics fm(font());
    auto W = [&](const char* s) { return fm.horizontalAdvance(QString::fromLatin1(s)); };
    const int R = int(1.5 * fm.boundingRect(QStringLiteral("XXRemove RoomXX")).height());
    const int joinRight = W("XJoin RoomX");
    const int createRight = joinRight + W("XCreate RoomX");
    const int adminRight = createRight + W("XRoom AdminX");
    const int usersLeft = w - W("XXScreen NameXXX");
    const int sendLeft = w - W("XSendX");
    switch (id) {
    case kJoinRoom: return QRect(QPoint(0, 0), QPoint(joinRight, R));
    case kCreateRoom: return QRect(QPoint(joinRight, 0), QPoint(createRight, R));
    case kRoomAdmin: return QRect(QPoint(createRight, 0), QPoint(adminRight, R));
    case kYourSettings: return QRect(QPoint(adminRight, 0), QPoint(adminRight + W("XYour SettingsX"), R));
    case kSend: return QRect(QPoint(sendLeft, h - R), QPoint(w, h));
    case kInput: return QRect(QPoint(0, h - R), QPoint(sendLeft, h));
    case kUsers: return QRect(QPoint(usersLeft, R), QPoint(w, h - R));
    case kChat: return QRect(QPoint(0, R), QPoint(m_settings.showUsersInRoom ? usersLeft : w, h - R));
    default: return {};
    }
}

void CRoomWindow::LayoutControls()
{
    const int w = width(), h = height();
    if (!m_created || w == 0 || h == 0)
        return;
    for (int id : {kChat, kInput, kUsers, kSend, kYourSettings, kJoinRoom, kCreateRoom, kRoomAdmin}) {
        // QRect(QPoint, QPoint) is inclusive; the table's right and bottom edges are exclusive.
        const QRect r = ControlRect(id, w, h);
        Control(id)->setGeometry(r.left(), r.top(), r.width() - 1, r.height() - 1);
    }
}

void CRoomWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

void CRoomWindow::UpdateLayout()
{
    m_users->setVisible(m_settings.showUsersInRoom);
    LayoutControls();
}

void CRoomWindow::ApplySettings()
{
    QPalette pal = m_chat->palette();
    const std::uint32_t bg = m_settings.windowBG;
    pal.setColor(QPalette::Base, QColor(int(bg & 0xFF), int((bg >> 8) & 0xFF), int((bg >> 16) & 0xFF)));
    m_chat->setPalette(pal);
    m_session->allowSkellanCasts = m_settings.allowSkellanCasts;
    UpdateLayout();
}

void CRoomWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
}

// ---------------------------------------------------------------------------------------------
// Chat display

void CRoomWindow::AddChatLine(const std::string&, const std::string& sender, const std::string& text,
                              TextFormat format)
{
    if (text.empty() || !m_chat)
        return;
    const RoomTextFormat* f = m_settings.Format(format);
    const QString stamp = QTime::currentTime().toString(QStringLiteral("hh:mm:ssAP")) + QLatin1Char(' ');
    const QString who = QStringLiteral("[") + QString::fromStdString(sender) + QStringLiteral("] ");
    const QString body = QString::fromStdString(text);
    if (m_settings.msnFormatting) {
        InsertChatText(m_chat, who + (m_settings.timeStamp ? stamp : QString()) + QStringLiteral("\r\n"), f, false,
                       m_settings.emotIcons);
        InsertChatText(m_chat, body + QStringLiteral("\r\n"), f, true, m_settings.emotIcons);
    } else {
        InsertChatText(m_chat, who + (m_settings.timeStamp ? stamp + QStringLiteral(": ") : QString()) + body
                                   + QStringLiteral("\r\n"), f, false, m_settings.emotIcons);
    }
}

void CRoomWindow::AddUser(const std::string& room, const RoomMember* member, bool arrival)
{
    auto* item = new CNameSortedListItem(QString::fromStdString(member->name));
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(member)));
    m_users->addItem(item);
    if (m_settings.announceUserEnter && arrival) {
        PlaySound(RoomSound::EnterRoom);
        AddChatLine(room, member->name, "Entered The Room.", TextFormat::EnterRoom);
    }
}

void CRoomWindow::RemoveUser(const std::string& room, const RoomMember* member)
{
    for (int i = 0; i < m_users->count(); ++i) {
        if (m_users->item(i)->data(Qt::UserRole).value<quintptr>() != reinterpret_cast<quintptr>(member))
            continue;
        delete m_users->takeItem(i);
        if (m_settings.announceUserExit) {
            PlaySound(RoomSound::ExitRoom);
            AddChatLine(room, member->name, "Left The Room", TextFormat::ExitRoom);
        }
        return;
    }
}

void PlayRoomWave(const QString& name)
{
    tqkit::PlayAlertSound(name.toStdString());
}

void CRoomWindow::PlaySound(RoomSound sound)
{
    PlayRoomWave(QString::fromStdString(m_settings.Sound(sound)));
}

void CRoomWindow::MarkForFlashing()
{
    QWidget* focus = QApplication::focusWidget();
    const bool ours = focus && (focus == this || isAncestorOf(focus));
    if (ours || m_flashPending)
        return;
    m_flashPending = true;
    m_flashState = true;
    WatchFrame();
}

// The frame that flashes: the window two levels up, the MDI child the host made for this display.
QWidget* CRoomWindow::Frame() const
{
    QWidget* view = parentWidget();
    return view ? view->parentWidget() : nullptr;
}

bool CRoomWindow::FrameIsActive() const
{
    QWidget* frame = Frame();
    if (!frame)
        return false;
    if (auto* child = qobject_cast<QMdiSubWindow*>(frame))
        return child->mdiArea() ? child->mdiArea()->activeSubWindow() == child : false;
    return frame->isActiveWindow();
}

// The frame's activation ends the flashing: an MDI child says so with its window state, a frame
// of its own with its activation event.
void CRoomWindow::WatchFrame()
{
    QWidget* frame = Frame();
    if (!frame || frame == m_watchedFrame)
        return;
    if (m_watchedFrame)
        m_watchedFrame->removeEventFilter(this);
    disconnect(m_frameStateConnection);
    m_watchedFrame = frame;
    if (auto* child = qobject_cast<QMdiSubWindow*>(frame))
        m_frameStateConnection = connect(child, &QMdiSubWindow::windowStateChanged, this,
                                         [this](Qt::WindowStates before, Qt::WindowStates now) {
                                             if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                                                 EndFlashing();
                                         });
    else
        frame->installEventFilter(this);
}

bool CRoomWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedFrame && event->type() == QEvent::WindowActivate)
        EndFlashing();
    // A left click on a link opens it and goes no further: the pane would put its cursor on the
    // link, losing the user's own selection and framing the link.
    if (m_chat && watched == m_chat->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const bool press = event->type() == QEvent::MouseButtonPress;
            const QString anchor = m_chat->anchorAt(mouse->position().toPoint());
            if (press && !anchor.isEmpty()) {
                m_linkPressed = true;
                OpenLink(QUrl(anchor));
                return true;
            }
            // The release of that press is the link's too; any other belongs to the pane.
            if (!press && std::exchange(m_linkPressed, false))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CRoomWindow::EndFlashing()
{
    m_flashPending = false;
    m_flashState = false;
    m_urgencyAsked = false;
    FlashCaption(false);
}

// One second of flashing. While the program is active the frame's caption alternates its look,
// which the user sees; a program in the background asks the desktop for attention instead, once
// (the hint lasts until the program is activated).
void CRoomWindow::FlashTick()
{
    if (!m_settings.flashWindow || !m_flashPending)
        return;
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        m_urgencyAsked = false;
        FlashCaption(m_flashState);
        m_flashState = !m_flashState;
    } else if (!m_urgencyAsked) {
        m_urgencyAsked = true;
        QApplication::alert(window(), 0);
    }
}

// The caption of an inactive frame drawn with the active caption's colours (invert), or with its
// own again. Only the inactive colour group changes: the frame's contents, drawn while the
// program is active, keep their look.
void CRoomWindow::FlashCaption(bool invert)
{
    QWidget* frame = m_watchedFrame;
    if (!frame || invert == m_captionInverted)
        return;
    if (invert) {
        m_frameOwnPalette = frame->testAttribute(Qt::WA_SetPalette);
        m_framePalette = frame->palette();
        QPalette flashed = m_framePalette;
        const QColor title = flashed.color(QPalette::Active, QPalette::Highlight);
        const QColor text = flashed.color(QPalette::Active, QPalette::HighlightedText);
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Dark, QPalette::Highlight, QPalette::Base})
            flashed.setColor(QPalette::Inactive, role, title);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::HighlightedText})
            flashed.setColor(QPalette::Inactive, role, text);
        frame->setPalette(flashed);
    } else if (m_frameOwnPalette) {
        frame->setPalette(m_framePalette);
    } else {
        frame->setPalette(QPalette());
        frame->setAttribute(Qt::WA_SetPalette, false);
    }
    m_captionInverted = invert;
}

void CRoomWindow::ShowInfo(const std::string& text)
{
    ShowRoomInfo(this, text);
}

void CRoomWindow::ClearRoom()
{
    m_users->clear();
    m_chat->clear();
}

void CRoomWindow::ClearUsers() { m_users->clear(); }

void CRoomWindow::RoomStateChanged()
{
    // Joining waits while this window registers a room, hosts one, or comes back to its saved
    // room; a saved window that finds its room hosted elsewhere may join it.
    m_join->setEnabled(!(m_session->roomOwner || m_session->Hosting() || m_session->Returning()));
    if (m_session->Hosting())
        m_create->setEnabled(false);
}

void CRoomWindow::OpenLink(const QUrl& url)
{
    // A link in the chat comes from another user: only web, ftp and mail addresses open, through
    // the desktop's own handler.
    if (!IsOpenableLink(url))
        return;
    // Handing the address over may take a moment (the handler starts a program); the guard gives
    // the cursor back however the open ends. A link that cannot be opened is passed over quietly.
    CWaitCursor wait;
    QDesktopServices::openUrl(url);
}

// ---------------------------------------------------------------------------------------------
// Commands

void CRoomWindow::OnSend()
{
    // What could not be sent stays in the box, to be sent once in a room.
    if (m_session->OnSend(m_input->text().toStdString()))
        m_input->clear();
}

void CRoomWindow::StartSkellanCast(const std::string& text)
{
    if (m_session->StartSkellanCast(text))
        m_input->clear();
}

void CRoomWindow::OnJoinRoom()
{
    CJoinRoomDlg dlg(this, m_session->directoryHost, m_session->directoryServerPort);
    if (dlg.exec() != QDialog::Accepted)
        return;
    update();
    m_session->JoinRoom(dlg.RoomName(), dlg.HostAddress(), dlg.Port());
}

void CRoomWindow::OnCreateRoom()
{
    CHostRoomDlg dlg(this, m_session->roomName);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_session->CreateRoom(dlg.RoomName());
}

void CRoomWindow::OnRoomAdmin()
{
    CUserAuthorizationDlg dlg(this, m_session->accessList, m_session->unrestrictedAccess != 0,
                              m_session->globalPermissions, m_session->userFile);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_session->unrestrictedAccess = dlg.UnrestrictedAccess() ? 1 : 0;
    m_session->globalPermissions = dlg.GlobalPermissions();
    m_session->userFile = dlg.UserFile();
    m_session->modified = true;
}

void CRoomWindow::OnYourSettings()
{
    CRoomSettingsDlg dlg(this, m_settings);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_settings = dlg.Result();
    m_session->modified = true;
    ApplySettings();
}

// ---------------------------------------------------------------------------------------------
// Persistence

RoomBlock CRoomWindow::CurrentBlock() const
{
    RoomBlock b;
    b.settings = m_settings;
    b.roomName = m_session->roomName;
    b.userFile = m_session->userFile;
    b.roomOwner = m_session->roomOwner;
    b.unrestrictedAccess = m_session->unrestrictedAccess;
    b.globalPermissions = m_session->globalPermissions;
    return b;
}

int CRoomWindow::WriteSettings(TqStream* file)
{
    WriteRoomBlock(file, CurrentBlock());
    return 1;
}

int CRoomWindow::ReadSettings(TqStream* file, int keepCurrent)
{
    RoomBlock b = CurrentBlock();
    if (!ReadRoomBlock(file, b))
        return 0;
    m_settings = b.settings;
    m_session->userFile = b.userFile;
    m_session->unrestrictedAccess = b.unrestrictedAccess;
    m_session->globalPermissions = b.globalPermissions;
    if (keepCurrent == 0) {
        // In no room, Join Room and Create Room stay as a new window has them.
        m_session->ReturnToSavedRoom(b.roomName, b.roomOwner);
        RoomStateChanged();
        m_session->modified = false;
        // The restored room has the rules of its stored list, or none when that file is gone.
        m_session->accessList.clear();
        if (!m_session->userFile.empty())
            ReadAccessList(m_session->userFile, m_session->accessList);
    }
    ApplySettings();
    return 1;
}

} // namespace roombeam
