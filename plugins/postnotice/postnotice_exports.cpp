// postnotice: the e-mail alert handler. The host binds these five names; everything else in the
// library is hidden.

#include "alert_queue.h"
#include "util/secret_store.h"
#include "email_alert_dlg.h"

#include <QWidget>

#include <cstring>
#include <optional>

namespace {

const TqGuid kHandlerGuid = {0xCFA5F588, 0xC18A, 0x11D3, {0x97, 0x80, 0x00, 0x60, 0x97, 0x7E, 0xE8, 0x4E}};
const char kDescription[] = "Tolvane Alerter - Email";
const QString kSecretKey = QStringLiteral("postnotice SMTP password");

AlertMailQueue& Queue()
{
    static AlertMailQueue queue;
    return queue;
}

// What happens to a password the secret store could not take: it is held in memory only.
const char kPasswordKeptForThisRunText[] =
    "Alert mails use it until the program ends; after a restart no alert mail is sent until you "
    "enter it again in Email Alert Properties.";

// The password as the secret store holds it, read once per session; a password typed in the
// dialog serves this session even where no secret service runs. None at all (empty) stops the
// mail before it is sent, with a line in the log saying where to give it.
std::optional<std::string>& CachedPassword()
{
    static std::optional<std::string> password;
    return password;
}

std::string Password()
{
    if (!CachedPassword())
        CachedPassword() = ReadSecret(kSecretKey).value_or(QString()).toStdString();
    return *CachedPassword();
}

} // namespace

extern "C" {

TQ_PLUGIN_EXPORT void AlertGetVerInfo(TqGuid* guid, int32_t* version)
{
    if (guid)
        *guid = kHandlerGuid;
    if (version)
        *version = 0x200;
}

TQ_PLUGIN_EXPORT void AlertGetDesc(char* buffer, int32_t length)
{
    if (buffer && length > 0)
        std::strncpy(buffer, kDescription, size_t(length));
}

TQ_PLUGIN_EXPORT uint32_t AlertGetFlags(void) { return TQ_PLUGIN_FLAG_HAS_PROPERTIES; }

TQ_PLUGIN_EXPORT int32_t AlertProperties(void* parentWidget)
{
    try {
        CEmailAlertDlg dialog(static_cast<QWidget*>(parentWidget));
        MailSettings settings = LoadMailSettings(DialogDefaultSettings());
        if (settings.auth || !settings.name.empty())
            settings.password = Password();
        dialog.SetSettings(settings);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
        const MailSettings chosen = dialog.Settings();
        SaveMailSettings(chosen);
        KeepPassword(kSecretKey, QString::fromStdString(chosen.password),
                     [&dialog](const QString& text) { dialog.ShowMessage(QMessageBox::Information, text); },
                     {}, PasswordNotKeptNotice(QString::fromLatin1(kPasswordKeptForThisRunText)));
        CachedPassword() = chosen.password;
        return 1;
    } catch (...) {
        return 0;
    }
}

TQ_PLUGIN_EXPORT int32_t AlertHandler(void* mainWindow, const char* text1, const char* text2,
                                      const TqSystemTime* time)
{
    try {
        AlertMailQueue& queue = Queue();
        if (!mainWindow && !text1 && !text2 && !time) {
            queue.Shutdown();
            return 0;
        }
        if (!queue.IsRunning() && !queue.Start(PostnoticeLogPath()))
            return 0;
        MailSettings settings = LoadMailSettings();
        if (!settings.on)
            return 0;
        auto entry = std::make_unique<AlertMailEntry>();
        if (settings.auth)
            settings.password = Password();
        entry->settings = settings;
        entry->text1 = text1 ? text1 : "";
        entry->text2 = text2 ? text2 : "";
        if (time)
            entry->time = *time;
        queue.Enqueue(std::move(entry));
    } catch (...) {
    }
    return 0;
}

} // extern "C"
