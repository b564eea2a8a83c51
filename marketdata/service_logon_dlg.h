#pragma once

// "TolvaneQuote Logon": the start-up log-on. The user enters a name and a password and picks a
// data source; with the web log-on switch on, name and password are checked with one HTTP GET to
// the database web service ("?user=...&password=...", both URL-encoded) and the dialog closes
// with OK only when the service accepts them (a 2xx reply, complete, other than "BAD").
// Remembered values live in the profile section "SqLogin"; the password in the secret store.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class MyHttp;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CServiceLogonDlg : public QDialog {
    Q_OBJECT
public:
    explicit CServiceLogonDlg(QWidget* parent = nullptr);
    ~CServiceLogonDlg() override;

    // Program-wide: set by the start-up from the brand's "HttpLogin" before the dialog opens.
    static int s_webLogon;
    // The database web service; brand "Brand"/"HttpLoginURL" overrides the simulated one.
    static QString ServiceAddress();
    // The picture places 1507 to 1515 that show the brand's "icon" picture.
    static constexpr int kFirstPictureId = 1507;
    static constexpr int kPictureCount = 9;

    int m_autoLogon = 0;        // from the "AutoLogon" preference; cleared while Ctrl is held
    int m_okPressed = 0;
    QString m_storedPassword;   // the edits' texts right after opening
    QString m_storedName;
    int m_dataSourceKind = 1;
    QString m_chosenName;       // set when the service accepted the log-on
    QString m_chosenPassword;

    // The secret store; tests put their own in.
    std::function<std::optional<QString>(const QString& key)> readSecret;
    std::function<bool(const QString& key, const QString& secret)> writeSecret;
    std::function<bool(const QString& key)> deleteSecret;
    static constexpr const char* kSection = "SqLogin";
    static constexpr const char* kSecretKey = "SqLogin";

    // Fills the dialog (done by exec(); tests call it to drive the dialog without running it).
    void Populate();
    QString StatusText() const;

public slots:
    void accept() override;
    // Cancel, Esc and the close box end here too: a check still running is broken off.
    void done(int result) override;
    int exec() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void onOk();

    QLineEdit* m_name;
    QLineEdit* m_password;
    QLabel* m_status;
    QComboBox* m_source;
    QCheckBox* m_autoLogonCheck;
    QCheckBox* m_savePasswordCheck;
    QProgressBar* m_animation;
    QPushButton* m_okButton;
    std::unique_ptr<MyHttp> m_http;
    bool m_populated = false;
    bool m_busy = false;             // the check's GET is running (it keeps events flowing)
    bool m_checkAbandoned = false;   // the dialog ended while the check ran: its answer is ignored
    int m_timer = 0;
};
