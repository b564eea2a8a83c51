// An alert handed to the program's plug-in registry reaches the e-mail plug-in and arrives as a
// mail; releasing the plug-ins shuts its worker down.

#include "host/plugin_registry.h"
#include "smtp_peer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace postnotice_test;

TEST(PostnoticeHost, BroadcastAlertArrivesAsMail)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("plain"));
    MailSettings s = peer.Settings();
    s.on = true;
    SaveMailSettings(s);

    // The user's plug-in folder is one the registry loads from.
    const QString home = qEnvironmentVariable("TOLVANEQUOTE_HOME");
    const QString plugins = QDir(home).filePath("Plugins");
    QDir().mkpath(plugins);
    const QString path = plugins + "/postnotice.so";
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TQ_BIN_DIR") + "/Plugins/postnotice.so", path));

    CPluginRegistry& registry = CPluginRegistry::Instance();
    const PluginIdentity id = CPluginRegistry::IdentifyPlugin(path);
    ASSERT_EQ(id.kind, TQ_PLUGIN_ALERT_HANDLER);
    ASSERT_TRUE(registry.AddPluginIfNew(path, id.guid, 1));
    EXPECT_TRUE(CPluginRegistry::HasPluginProperties(path));

    registry.BroadcastAlert(nullptr, "MSFT", "3PB(D) Bullish Reversal", 0, 0);
    ASSERT_TRUE(peer.WaitForMails(1));
    const QByteArray mail = peer.Mail(1);
    EXPECT_TRUE(mail.contains("\r\nSubject: Email Alert: MSFT\r\n")) << mail.constData();
    EXPECT_TRUE(mail.contains("\r\n\r\nMSFT triggered an alert at ")) << mail.constData();
    EXPECT_TRUE(mail.endsWith("\r\n3PB(D) Bullish Reversal\r\n\r\n")) << mail.constData();

    registry.ReleaseLoadedPlugins();
    EXPECT_TRUE(ReadAll(QDir(home).filePath("postnotice.log")).endsWith("Thread Exiting\n"));
}
