#include "mail_settings.h"

#include "private_profile_settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("Tolvane Email Alerter");

QString HomeFolder()
{
    const QString explicitHome = qEnvironmentVariable("TOLVANEQUOTE_HOME");
    if (!explicitHome.isEmpty())
        return QDir(explicitHome).absolutePath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + "/.local/share";
    return QDir(data).absoluteFilePath("TolvaneQuote");
}

} // namespace

std::string PostnoticeHomePath(const std::string& name)
{
    const QString home = HomeFolder();
    QDir().mkpath(home);
    return QDir(home).filePath(QString::fromStdString(name)).toStdString();
}

std::string PostnoticeSettingsPath() { return PostnoticeHomePath("postnotice.ini"); }
std::string PostnoticeLogPath() { return PostnoticeHomePath("postnotice.log"); }

MailSettings LoadMailSettings(const MailSettings& defaults)
{
    const auto profile = tqkit::OpenPrivateProfile(QString::fromStdString(PostnoticeSettingsPath()));
    QSettings& ini = *profile;
    ini.beginGroup(kSection);
    const auto text = [&](const char* key, const std::string& fallback) {
        return ini.value(key, QString::fromStdString(fallback)).toString().toStdString();
    };
    MailSettings s = defaults;
    s.to = text("to", defaults.to);
    s.from = text("from", defaults.from);
    s.smtp = text("smtp", defaults.smtp);
    s.on = ini.value("on", int(defaults.on)).toInt() != 0;
    // Only 1 selects authentication; any other stored value sends none.
    s.auth = ini.value("auth", int(defaults.auth)).toInt() == 1;
    s.name = text("name", defaults.name);
    const int port = ini.value("port", defaults.port).toInt();
    s.port = port > 0 && port < 65536 ? port : 25;
    s.security.caFile = text("cafile", defaults.security.caFile);
    s.security.allowPlainAuth = ini.value("allowplainauth", int(defaults.security.allowPlainAuth)).toInt() != 0;
    // Settings saved before the choice existed keep the opportunistic form they were made with;
    // new settings require encryption.
    const bool older = !ini.contains("requiretls") && ini.contains("smtp");
    s.security.requireTls = ini.value("requiretls", int(defaults.security.requireTls && !older)).toInt() != 0;
    return s;
}

void SaveMailSettings(const MailSettings& s)
{
    const auto profile = tqkit::OpenPrivateProfile(QString::fromStdString(PostnoticeSettingsPath()));
    QSettings& ini = *profile;
    ini.beginGroup(kSection);
    ini.setValue("to", QString::fromStdString(s.to));
    ini.setValue("from", QString::fromStdString(s.from));
    ini.setValue("smtp", QString::fromStdString(s.smtp));
    ini.setValue("on", int(s.on));
    ini.setValue("auth", int(s.auth));
    ini.setValue("name", QString::fromStdString(s.name));
    ini.setValue("port", s.port);
    ini.setValue("requiretls", int(s.security.requireTls));
    ini.setValue("allowplainauth", int(s.security.allowPlainAuth));
    ini.setValue("cafile", QString::fromStdString(s.security.caFile));
    // A password that an older file may hold in the clear goes away.
    ini.remove("password");
    ini.endGroup();
    ini.sync();
}

CSMTPMessage ComposeMail(const MailSettings& settings, const std::string& subject, const std::string& body)
{
    CSMTPMessage message;
    // The host hands over its texts in UTF-8, the program's one text encoding: labelled as
    // iso-8859-1 every non-ASCII character of an alert would arrive garbled.
    message.m_RootPart.m_sCharset = "UTF-8";
    message.AddRecipient(ParseAddress(settings.to));
    message.m_From = ParseAddress(settings.from);
    message.m_sSubject = subject;
    message.AddTextBody(body);
    return message;
}

const char kMissingPasswordText[] =
    "No password for the SMTP server is at hand; enter it in Email Alert Properties.";

void DeliverMail(const MailSettings& settings, const CSMTPMessage& message)
{
    // An empty password is never what the user meant (after a restart without a secret service
    // there is none), and the server would only refuse it: ask for the password instead.
    if (settings.auth && settings.password.empty())
        throw CSMTPException(0x80004005u, {}, kMissingPasswordText);
    CZorvikSMTPConnection connection;
    connection.SetTimeout(settings.timeoutMs);
    connection.SetSecurity(settings.security);
    connection.Connect(settings.smtp, settings.auth ? AUTH_LOGIN : AUTH_NONE, settings.name,
                       settings.password, settings.port);
    connection.SendMessage(message);
    // The mail is accepted; a QUIT the server answers badly changes nothing about that.
    try {
        connection.Disconnect(true);
    } catch (const CSMTPException&) {
    }
}
