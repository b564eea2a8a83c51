#pragma once
// CRoomWindow: the room plug-in's display window. It shows the chat, the users in the room and
// the message entry, runs the buttons, and owns the room session with its connections.

#include "room_session.h"
#include "room_settings.h"

#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <memory>

class QListWidget;
class QSettings;
class QPushButton;
class QTextBrowser;
class QTimer;

namespace roombeam {

class CRoomWindow;

// The message entry: Enter sends.
class CChatInputBox : public QLineEdit {
public:
    CChatInputBox(CRoomWindow* owner, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CRoomWindow* m_owner;
};

class CRoomWindow : public QWidget, public RoomView {
public:
    enum ControlId { kChat = 105, kInput = 106, kUsers = 107, kSend = 1, kJoinRoom = 108, kCreateRoom = 110,
                     kRoomAdmin = 111, kYourSettings = 112 };

    CRoomWindow(CPluginHost* host, QWidget* parent, const TqLogFont* defaultFont);
    ~CRoomWindow() override;

    RoomSession& Session() { return *m_session; }
    RoomSettings& Settings() { return m_settings; }
    bool IsModified() const { return m_session->modified; }
    void SetModified(bool on) { m_session->modified = on; }
    void SetDisplayValue(intptr_t value) { m_displayValue = value; update(); }

    int WriteSettings(TqStream* file);
    int ReadSettings(TqStream* file, int keepCurrent);

    // Commands.
    void OnSend();
    void StartSkellanCast(const std::string& text);
    void OnJoinRoom();
    void OnCreateRoom();
    void OnRoomAdmin();
    void OnYourSettings();
    void UpdateLayout();
    // Applies the settings to the controls (background, user list, layout).
    void ApplySettings();
    QWidget* Control(int id) const;

    // RoomView.
    void AddChatLine(const std::string& room, const std::string& sender, const std::string& text,
                     TextFormat format) override;
    void AddUser(const std::string& room, const RoomMember* member, bool arrival) override;
    void RemoveUser(const std::string& room, const RoomMember* member) override;
    void PlaySound(RoomSound sound) override;
    void MarkForFlashing() override;
    bool FlashPending() const { return m_flashPending; }
    void ShowInfo(const std::string& text) override;
    void ClearRoom() override;
    void ClearUsers() override;
    void RoomStateChanged() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent*) override {}

private:
    RoomBlock CurrentBlock() const;
    QRect ControlRect(int id, int w, int h) const;
    void LayoutControls();
    void OpenLink(const QUrl& url);
    void FlashTick();
    QWidget* Frame() const;
    bool FrameIsActive() const;
    void WatchFrame();
    void EndFlashing();
    void FlashCaption(bool invert);

    RoomSettings m_settings;
    std::unique_ptr<RoomSession> m_session;
    intptr_t m_displayValue = 0;
    QTextBrowser* m_chat = nullptr;
    bool m_linkPressed = false;   // the left button went down on a chat link
    CChatInputBox* m_input = nullptr;
    QListWidget* m_users = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_join = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_admin = nullptr;
    QPushButton* m_yours = nullptr;
    QTimer* m_flashTimer = nullptr;
    bool m_created = false;
    bool m_flashPending = false;
    bool m_flashState = false;     // the next tick shows the flashed caption
    bool m_urgencyAsked = false;   // the desktop was asked for attention while in the background
    // The frame whose activation ends the flashing, and its palette while its caption is flashed.
    QPointer<QWidget> m_watchedFrame;
    QMetaObject::Connection m_frameStateConnection;
    bool m_captionInverted = false;
    bool m_frameOwnPalette = false;
    QPalette m_framePalette;
};

// Plays a wave file without waiting (a relative name lies beside the program); nothing for an
// empty or missing file.
void PlayRoomWave(const QString& name);

// The room window's module settings (profile sections of the dialogs).
QSettings& RoomModuleSettings();

// An information box over `parent` with the module's name as caption. It opens on a later turn
// of the event loop: the failures it tells arrive inside a connection's own event.
void ShowRoomInfo(QWidget* parent, const std::string& text);

} // namespace roombeam
