#pragma once
// The e-mail settings of the plug-in and the one way a mail is delivered with them (used by the
// worker and by the dialog's Test button alike).

#include "smtp_connection.h"

#include <string>

struct MailSettings {
    std::string to;
    std::string from;
    std::string smtp;
    bool on = false;
    bool auth = false; // AUTH LOGIN with name and password
    std::string name;
    std::string password; // never written to the settings file: the secret store keeps it
    int port = 25;
    SmtpSecurity security;
    int timeoutMs = 60000; // how long each server reply is awaited
};

// The plug-in's files live in the program's home folder: $TOLVANEQUOTE_HOME, else
// $XDG_DATA_HOME/TolvaneQuote (XDG default ~/.local/share).
std::string PostnoticeHomePath(const std::string& name);
std::string PostnoticeSettingsPath();
std::string PostnoticeLogPath();

// Section "Tolvane Email Alerter" of the plug-in's settings file. A missing key keeps the value
// that `defaults` holds; the password is not read here.
MailSettings LoadMailSettings(const MailSettings& defaults = {});
void SaveMailSettings(const MailSettings& settings);

// A plain text mail from the settings' addresses with the given subject and body. The program's
// texts are UTF-8, and the mail says so.
CSMTPMessage ComposeMail(const MailSettings& settings, const std::string& subject, const std::string& body);
// Connects, authenticates when asked, sends and ends with QUIT; throws CSMTPException. With
// authentication on and no password nothing is sent: the exception carries kMissingPasswordText.
extern const char kMissingPasswordText[];
void DeliverMail(const MailSettings& settings, const CSMTPMessage& message);
