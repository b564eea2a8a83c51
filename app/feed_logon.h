#pragma once
// The road to the market-data feed at start-up:
//  - CLoginStatusDlg, a small modeless window listing the log-on steps, each waiting, in
//    progress, done or failed; start-up and the log-on dialog move it forward step by step;
//  - CFeedLogonDlg, the modal log-on dialog: user name, password, server; OK connects the feed
//    and the dialog stays open (busy indicator running) until the feed reports it is ready.
// Both live on the GUI thread; the feed's notifications (dravix::FeedClientEvent, codes 0-4)
// arrive as queued events on the dialog.
//
// The feed password is never written to the profile: with "Save Password" it goes to the
// desktop's secret store (key "Login<source>"), and the profile's old scrambled entry is
// emptied.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "app/feed_server_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QProgressBar;

class CLoginStatusDlg : public QDialog {
    Q_OBJECT
public:
    enum StepState { kDone = 0, kFailed = 1, kWaiting = 2, kInProgress = 3 };

    explicit CLoginStatusDlg(QWidget* parent = nullptr);   // created and shown
    void AddStep(int code, const QString& text);            // appended, waiting
    // Moves the window forward: nothing for a code below the last one reached; otherwise the
    // row of that code gets the state and every earlier row that is not done becomes done.
    void SetStepState(int code, int state);
    void MoveToCorner();

    int StepCount() const;
    int StepState(int row) const;
    int StepCode(int row) const;
    QString StepText(int row) const;

    // Pause after each redrawn row so the user sees the progress (0 in tests).
    static int s_stepPauseMs;

private:
    QTreeWidget* m_list;
    int m_lastStep = 1;
};

// The Login Status window while the feed log-on runs (null otherwise); every use checks.
extern CLoginStatusDlg* g_pLoginStatusDlg;

// The user name and password of the current feed log-on (set by OK, sent on the feed's request).
extern QString g_feedLogonUser;
extern QString g_feedLogonPassword;

class CFeedLogonDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids (object names).
    enum ControlId : int {
        IDC_USERNAME = 1002, IDC_PASSWORD = 1003, IDC_STATUS = 1005, IDC_AUTOLOGON = 1017,
        IDC_SAVEPASSWORD = 1018, IDC_GROUP = 1069, IDC_USER_LABEL = 1565, IDC_PASSWORD_LABEL = 1566,
        IDC_SERVER = 1300, IDC_ANIMATION = 1342, IDC_ICON_FIRST = 1507,
    };

    explicit CFeedLogonDlg(QWidget* parent = nullptr);
    ~CFeedLogonDlg() override;

    QString m_presetUser, m_presetPassword;   // from start-up, used when not empty
    // Unattended start (TOLVANEQUOTE_FEED_USER, for scripted runs and tests of the whole
    // program): the log-on starts on the first timer tick with the preset user name.
    bool m_unattended = false;

    // "Login" followed by the feed's source name ("Login" alone for the client library).
    static QString ProfileSection();
    // Secret store of the feed password; tests put an in-memory store here.
    struct PasswordStore {
        std::function<std::optional<QString>(const QString& key)> read;
        std::function<bool(const QString& key, const QString& secret)> write;
        std::function<bool(const QString& key)> remove;
    };
    static void SetPasswordStore(PasswordStore store);   // empty members: the real store
    // The program's command line (its arguments after the name, joined by blanks); start-up's
    // by default. "/logon" in any case keeps the dialog waiting for the user.
    static void SetCommandLine(const QString& commandLine);
    // Keyboard modifiers as the dialog sees them (tests hold CTRL here).
    static void SetModifiersSource(std::function<Qt::KeyboardModifiers()> source);
    // Pause after the dialog has opened beside the status window (0 in tests).
    static int s_openPauseMs;

    int exec() override;
    void accept() override;   // OK: connect and log on; the dialog stays open

    bool AutoLogonStarted() const { return m_autoLogonStarted; }

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void OnInitDialog();
    void OnOK();
    void OnFeedClientMessage(int code, std::intptr_t lParam, const QString& text);
    bool CtrlDown() const;

    QLineEdit* m_user;
    QLineEdit* m_password;
    QLabel* m_status;
    QCheckBox* m_autoLogonBox;
    QCheckBox* m_savePasswordBox;
    QComboBox* m_server;
    QProgressBar* m_animation;
    CFeedServerList m_servers;
    QString m_section;
    QString m_passwordAtOpen, m_userAtOpen;
    bool m_passwordFromWinros = false;   // never stored anywhere
    bool m_autoLogon = false;
    bool m_autoLogonStarted = false;
    bool m_initialised = false;
    int m_timerId = 0;
};

// Start-up's feed log-on: builds the dialog with the presets, shows it modally. 1 to go on,
// 2 when the user cancelled (the program ends). Destroys the status window when one exists.
int RunFeedLogon(const QString& presetUser, const QString& presetPassword);
