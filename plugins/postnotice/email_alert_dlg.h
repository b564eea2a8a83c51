#pragma once
// The plug-in's settings dialog with its Test button. Controls carry their designed ids as
// object names ("1000" From, "1001" To, "1002" SMTP, "1003" on, "1004" Test, "1005" auth,
// "1006" Name, "1007" Password; "1008" Port, "1009" allow unencrypted password, "1010" require
// encryption, "1011" trusted certificates file, "1012" its Browse button).

#include "mail_settings.h"

#include <QDialog>
#include <QMessageBox>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CEmailAlertDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEmailAlertDlg(QWidget* parent = nullptr);

    void SetSettings(const MailSettings& settings);
    MailSettings Settings() const;

    // Tests replace the message box with a recorder.
    using MessageBoxHook = std::function<void(QMessageBox::Icon, const QString&)>;
    static void SetMessageBoxHook(MessageBoxHook hook);
    // A box captioned as the dialog's own, or the hook's.
    void ShowMessage(QMessageBox::Icon icon, const QString& text);

private:
    void OnAuthToggled();
    void OnBrowseCaFile();
    void OnTest();

    QCheckBox* m_on;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QLineEdit* m_smtp;
    QSpinBox* m_port;
    QCheckBox* m_auth;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QCheckBox* m_allowPlain;
    QCheckBox* m_requireTls;
    QLineEdit* m_caFile;
    QPushButton* m_browseCaFile;
    QPushButton* m_test;
    MailSettings m_kept; // what the dialog shows no control for (the reply time-out)
};

// The placeholders the dialog shows when the settings hold nothing yet.
MailSettings DialogDefaultSettings();
