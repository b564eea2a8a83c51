// The SMTP client, the alert queue, the dialog and the loaded plug-in against a real aiosmtpd
// on 127.0.0.1 that each test starts and stops.

#include "alert_queue.h"
#include "dialog_centre.h"
#include "email_alert_dlg.h"
#include "mail_settings.h"
#include "smtp_connection.h"
#include "smtp_peer.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

using namespace postnotice_test;

namespace {

// A port that takes connections but never greets: the client waits out its reply time-out.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_fd, 8);
        socklen_t len = sizeof sa;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    int Port() const { return m_port; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A fresh home folder (and so settings file) for one test.
class ScopedHome {
public:
    ScopedHome() : m_saved(qgetenv("TOLVANEQUOTE_HOME")) { qputenv("TOLVANEQUOTE_HOME", m_dir.path().toLocal8Bit()); }
    ~ScopedHome() { qputenv("TOLVANEQUOTE_HOME", m_saved); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

uint32_t SendExpectingFailure(const MailSettings& s, int method, const std::string& password,
                              std::string* description = nullptr)
{
    CZorvikSMTPConnection c;
    c.SetTimeout(s.timeoutMs);
    c.SetSecurity(s.security);
    try {
        c.Connect(s.smtp, method, s.name, password, s.port);
        c.SendMessage(ComposeMail(s, "subject", "body"));
        c.Disconnect(true);
    } catch (const CSMTPException& e) {
        if (description)
            *description = e.GetErrorMessage();
        return e.m_hr;
    }
    return 0;
}

} // namespace

TEST(PostnoticeSmtp, PlainMailArrivesWithHeaderAndStuffedBody)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("plain"));
    const MailSettings s = peer.Settings();
    DeliverMail(s, ComposeMail(s, "Gr\xC3\xBC\xC3\x9F" "e\r\nBcc: x@example.com", ".lead\n..two\nend"));
    ASSERT_TRUE(peer.WaitForMails(1));
    const QByteArray mail = peer.Mail(1);
    EXPECT_TRUE(mail.startsWith("From: alerts@example.com\r\nTo: Ops Desk <ops@example.com>\r\n"
                                "Subject: =?UTF-8?q?Gr=C3=BC=C3=9FeBcc:_x@example.com?=\r\n"))
        << mail.constData();
    EXPECT_TRUE(mail.endsWith("\r\n\r\n.lead\r\n..two\r\nend\r\n")) << mail.constData();
    EXPECT_EQ(peer.Envelope(1), "from:alerts@example.com\nto:ops@example.com\ntls:0\n");
}

// The end of data is a line break, a dot and a line break after the body, whatever the body's
// last line ends with.
TEST(PostnoticeSmtp, TheEndOfDataFollowsTheBodyOnALineOfItsOwn)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("plain"));
    const MailSettings s = peer.Settings();
    const struct { const char* body; const char* arrives; } cases[] = {
        {"last", "\r\n\r\nlast\r\n"},
        {"last\n", "\r\n\r\nlast\r\n\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        DeliverMail(s, ComposeMail(s, "subject", c.body));
        ASSERT_TRUE(peer.WaitForMails(++n));
        EXPECT_TRUE(peer.Mail(n).endsWith(c.arrives)) << peer.Mail(n).constData();
    }
}

// Socket failures carry the Windows Sockets number a server refusing or a name not resolving
// gives, with the system's text.
TEST(PostnoticeSmtp, ARefusedConnectionGivesItsWindowsSocketsNumber)
{
    // A port nobody listens on: taken from the system, then given back.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);

    MailSettings s;
    s.smtp = "127.0.0.1";
    s.port = ntohs(sa.sin_port);
    s.to = s.from = "ops@example.com";
    s.timeoutMs = 5000;
    s.security.requireTls = false;
    std::string description;
    EXPECT_EQ(SendExpectingFailure(s, AUTH_NONE, "", &description), 0x8007274Du);
    EXPECT_EQ(description, std::strerror(ECONNREFUSED));
}

TEST(PostnoticeSmtp, ANameWithACommaArrivesAsOneAddressAndAMultipartMailAsMime)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("plain"));
    MailSettings s = peer.Settings();
    s.from = "Desk, Alerts <alerts@example.com>";
    s.to = "Doe, John <ops@example.com>";
    CSMTPMessage message = ComposeMail(s, "subject", "body");
    DeliverMail(s, message);
    ASSERT_TRUE(peer.WaitForMails(1));
    const QByteArray plain = peer.Mail(1);
    EXPECT_TRUE(plain.startsWith("From: \"Desk, Alerts\" <alerts@example.com>\r\n"
                                 "To: \"Doe, John\" <ops@example.com>\r\n"))
        << plain.constData();
    EXPECT_EQ(peer.Envelope(1), "from:alerts@example.com\nto:ops@example.com\ntls:0\n");

    CSMTPMessage mime;
    mime.m_bMime = true;
    mime.m_RootPart.m_sCharset = "UTF-8";
    mime.m_From = message.m_From;
    mime.AddRecipient(*message.Recipient(0, CSMTPMessage::TO));
    mime.m_sSubject = "subject";
    mime.AddTextBody("body");
    DeliverMail(s, mime);
    ASSERT_TRUE(peer.WaitForMails(2));
    const QByteArray mail = peer.Mail(2);
    const QByteArray header = mail.left(mail.indexOf("\r\n\r\n"));
    EXPECT_TRUE(header.contains("Content-Type: multipart/mixed; boundary=")) << mail.constData();
    EXPECT_FALSE(header.contains("Content-Transfer-Encoding")) << mail.constData();
    EXPECT_TRUE(mail.contains("Content-Type: text/plain; charset=UTF-8\r\n"
                              "Content-Transfer-Encoding: quoted-printable\r\n\r\nbody"))
        << mail.constData();
}

TEST(PostnoticeSmtp, AuthenticationOutcomes)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("auth"));
    const struct {
        int method;
        const char* password;
        bool allowPlain;
        uint32_t code;
    } cases[] = {
        {AUTH_LOGIN, "s3cret", true, 0},
        {AUTH_PLAIN, "s3cret", true, 0},
        {AUTH_LOGIN, "wrong", true, 0x80040211},
        {AUTH_PLAIN, "wrong", true, 0x80040216},
        // Without encryption the password stays home unless the user allows it.
        {AUTH_LOGIN, "s3cret", false, 0x8004021D},
        // The server demands authentication: the envelope is refused.
        {AUTH_NONE, "", true, 0x80040207},
    };
    int sent = 0;
    for (const auto& c : cases) {
        MailSettings s = peer.Settings();
        s.name = "alice";
        s.security.allowPlainAuth = c.allowPlain;
        std::string description;
        EXPECT_EQ(SendExpectingFailure(s, c.method, c.password, &description), c.code)
            << c.method << " " << c.password << " " << description;
        if (c.code == 0x80040211) {
            EXPECT_NE(description.find("Unexpected AUTH LOGIN password response, Last Response: 535"), std::string::npos)
                << description;
        }
        if (c.code == 0)
            ++sent;
    }
    ASSERT_TRUE(peer.WaitForMails(sent));
    EXPECT_EQ(peer.MailCount(), sent);
}

TEST(PostnoticeSmtp, StartTlsChecksTheCertificate)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("tls"));
    MailSettings s = peer.Settings();
    s.auth = true;
    s.name = "alice";
    s.password = "s3cret";

    // The self-signed certificate is not among the system's trusted roots.
    std::string description;
    EXPECT_EQ(SendExpectingFailure(s, AUTH_LOGIN, s.password, &description), 0x8004021Cu);
    EXPECT_NE(description.find("certificate"), std::string::npos) << description;

    s.security.caFile = peer.CertPath().toStdString();
    DeliverMail(s, ComposeMail(s, "over TLS", "secret body"));
    ASSERT_TRUE(peer.WaitForMails(1));
    EXPECT_TRUE(peer.Envelope(1).endsWith("tls:1\n"));
    EXPECT_TRUE(peer.Mail(1).endsWith("\r\n\r\nsecret body\r\n"));
}

TEST(PostnoticeSmtp, RequiredEncryptionRefusesAServerWithoutStartTls)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("auth"));
    MailSettings s = peer.Settings();
    s.name = "alice";
    s.security.requireTls = true;
    s.security.allowPlainAuth = true;
    for (int method : {AUTH_NONE, AUTH_LOGIN}) {
        std::string description;
        EXPECT_EQ(SendExpectingFailure(s, method, "s3cret", &description), 0x8004021Eu) << method;
        EXPECT_NE(description.find("offers no encryption, which is required"), std::string::npos) << description;
    }
    // Only a user who turns the requirement off gets the opportunistic form.
    s.security.requireTls = false;
    EXPECT_EQ(SendExpectingFailure(s, AUTH_LOGIN, "s3cret"), 0u);
    ASSERT_TRUE(peer.WaitForMails(1));
    EXPECT_EQ(peer.MailCount(), 1);
}

TEST(PostnoticeSettings, NewSettingsRequireEncryptionOlderOnesKeepTheirForm)
{
    ScopedHome home;
    EXPECT_TRUE(LoadMailSettings().security.requireTls);
    {
        QFile ini(QString::fromStdString(PostnoticeSettingsPath()));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Tolvane%20Email%20Alerter]\nsmtp=mail.example.com\n");
    }
    EXPECT_FALSE(LoadMailSettings().security.requireTls);
    MailSettings s = LoadMailSettings();
    s.security.requireTls = true;
    SaveMailSettings(s);
    EXPECT_TRUE(LoadMailSettings().security.requireTls);

    // The platform's form: a value holding commas is one text, quoted or not, and is written
    // back as it is.
    {
        QFile ini(QString::fromStdString(PostnoticeSettingsPath()));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Tolvane Email Alerter]\r\nto=a@example.com,b@example.com\r\nsmtp=\"mail.example.com\"\r\n");
    }
    s = LoadMailSettings();
    EXPECT_EQ(s.to, "a@example.com,b@example.com");
    EXPECT_EQ(s.smtp, "mail.example.com");
    SaveMailSettings(s);
    QFile ini(QString::fromStdString(PostnoticeSettingsPath()));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.startsWith("[Tolvane Email Alerter]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nto=a@example.com,b@example.com\n")) << text.constData();
}

// OpenSSL writes a QUIT or its close_notify to a server that has gone; that must fail the send,
// not end the process with SIGPIPE.
TEST(PostnoticeSmtp, TlsServerThatVanishesIsAnErrorNotTheEndOfTheProgram)
{
    for (const char* mode : {"421", "drop"}) {
        SmtpPeer peer;
        ASSERT_TRUE(peer.StartClosingTls(mode));
        MailSettings s = peer.Settings();
        s.security.caFile = peer.CertPath().toStdString();
        std::string description;
        EXPECT_EQ(SendExpectingFailure(s, AUTH_NONE, "", &description), 0x80040204u) << mode << " " << description;
        if (std::string(mode) == "421") {
            EXPECT_NE(description.find("421 4.3.2"), std::string::npos) << description;
        }
    }
}

TEST(PostnoticeSmtp, RefusedRecipientAndVanishingServerAreReported)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("plain"));
    MailSettings s = peer.Settings();
    s.to = "refuse-me@example.com";
    std::string description;
    EXPECT_EQ(SendExpectingFailure(s, AUTH_NONE, "", &description), 0x8004020Cu);
    EXPECT_NE(description.find("Unexpected RCPT TO response, Last Response: 550"), std::string::npos) << description;

    s.to = "ops@example.com";
    CZorvikSMTPConnection c;
    c.SetTimeout(5000);
    c.SetSecurity(s.security);
    c.Connect(s.smtp, AUTH_NONE, "", "", s.port);
    peer.Stop();
    try {
        c.SendMessage(ComposeMail(s, "lost", "body"));
        ADD_FAILURE() << "a server that went away accepted a mail";
    } catch (const CSMTPException& e) {
        EXPECT_TRUE(e.m_hr == 0x80040207u || (e.m_hr & 0xFFFF0000u) == 0x80070000u) << std::hex << e.m_hr;
    }
    // Nobody listens any more: the refusal carries its Windows Sockets number.
    EXPECT_EQ(SendExpectingFailure(s, AUTH_NONE, "", &description), 0x8007274Du);
    EXPECT_FALSE(description.empty());
}

TEST(PostnoticeQueue, SendsInOrderThenShutsDownWithoutSendingWhatWaits)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("plain"));
    QTemporaryDir dir;
    const std::string log = dir.filePath("postnotice.log").toStdString();
    AlertMailQueue queue;
    ASSERT_TRUE(queue.Start(log));
    for (const char* symbol : {"AAA", "BBB", "CCC"}) {
        auto e = std::make_unique<AlertMailEntry>();
        e->settings = peer.Settings();
        e->text1 = symbol;
        e->text2 = "3PB(D) Bullish Reversal";
        queue.Enqueue(std::move(e));
    }
    ASSERT_TRUE(peer.WaitForMails(3));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(peer.Mail(i).contains(QByteArray("Subject: Email Alert: ") + "AAABBBCCC"[(i - 1) * 3]));

    // The worker is stuck on a server that never greets; what waits behind it is dropped.
    SilentListener silent;
    auto stuck = std::make_unique<AlertMailEntry>();
    stuck->settings = peer.Settings();
    stuck->settings.port = silent.Port();
    stuck->settings.timeoutMs = 1500;
    queue.Enqueue(std::move(stuck));
    ASSERT_TRUE(waitFor([&] { return queue.Pending() == 0; }));
    for (int i = 0; i < 2; ++i) {
        auto e = std::make_unique<AlertMailEntry>();
        e->settings = peer.Settings();
        e->text1 = "LATE";
        queue.Enqueue(std::move(e));
    }
    queue.Shutdown();
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_EQ(peer.MailCount(), 3);
    const QByteArray text = ReadAll(QString::fromStdString(log));
    EXPECT_TRUE(text.startsWith("Thread Started\n")) << text.constData();
    EXPECT_TRUE(text.contains("An error occured sending the message, Error:80040200\n"
                              "Description:Unexpected SMTP Login response, Last Response: \n"))
        << text.constData();
    EXPECT_TRUE(text.endsWith("Thread Exiting\n")) << text.constData();
}

// The settings dialog over a running peer, with authentication as alice; message boxes are
// recorded.
class PostnoticeDialog : public ::testing::Test {
protected:
    void Open(const char* mode, const char* password)
    {
        ASSERT_TRUE(peer.Start(mode));
        CEmailAlertDlg::SetMessageBoxHook([this](QMessageBox::Icon icon, const QString& text) { boxes.emplace_back(icon, text); });
        MailSettings s = peer.Settings();
        s.auth = true;
        s.name = "alice";
        s.password = password;
        dlg.SetSettings(s);
    }
    void TearDown() override { CEmailAlertDlg::SetMessageBoxHook({}); }

    SmtpPeer peer;
    std::vector<std::pair<QMessageBox::Icon, QString>> boxes;
    CEmailAlertDlg dlg;
};

TEST_F(PostnoticeDialog, AuthToggleKeepsTextsAndTestReportsBothWays)
{
    Open("plain", "pw");
    auto* auth = dlg.findChild<QCheckBox*>("1005");
    auto* name = dlg.findChild<QLineEdit*>("1006");
    auto* password = dlg.findChild<QLineEdit*>("1007");
    ASSERT_TRUE(auth && name && password);
    EXPECT_TRUE(name->isEnabled());
    auth->click();
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(password->isEnabled());
    EXPECT_EQ(dlg.Settings().name, "alice");
    EXPECT_EQ(dlg.Settings().password, "pw");
    EXPECT_FALSE(dlg.Settings().auth);

    // "Send alerts by email" is off, and the test mail goes all the same.
    dlg.findChild<QPushButton*>("1004")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QMessageBox::NoIcon);
    EXPECT_EQ(boxes[0].second, "Send Successful. Check you email for the test message.");
    ASSERT_TRUE(peer.WaitForMails(1));
    EXPECT_TRUE(peer.Mail(1).contains("Subject: Test Email Alert\r\n"));
    EXPECT_TRUE(peer.Mail(1).endsWith("\r\n\r\nAlert Handler\r\n"));

    peer.Stop();
    dlg.findChild<QPushButton*>("1004")->click();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].first, QMessageBox::Critical);
    EXPECT_TRUE(boxes[1].second.startsWith("An error occured sending the message, Error:8007274d\nDescription:"))
        << boxes[1].second.toStdString();
}

// The buttons stand Test, OK, Cancel from left to right, and Enter is OK.
TEST_F(PostnoticeDialog, TheButtonsStandTestOkCancel)
{
    dlg.adjustSize();
    dlg.layout()->activate();
    auto* test = dlg.findChild<QPushButton*>("1004");
    auto* ok = dlg.findChild<QPushButton*>("1");
    auto* cancel = dlg.findChild<QPushButton*>("2");
    ASSERT_TRUE(test && ok && cancel);
    EXPECT_EQ(test->text(), "&Test");
    EXPECT_LT(test->geometry().right(), ok->geometry().left());
    EXPECT_LT(ok->geometry().right(), cancel->geometry().left());
    EXPECT_TRUE(ok->isDefault());
}

// The settings dialog opens centred over the window it was opened for, wherever that window lies
// in its frame.
TEST(PostnoticeDialogPlace, OpensCentredOnItsParent)
{
    dialog_centre::OffCentreWindow parent;
    const QPoint centre = dialog_centre::DialogOpenedBy([&] {
        CEmailAlertDlg dialog(parent.window);
        dialog.exec();
    }).centre;
    EXPECT_LE((centre - parent.Centre()).manhattanLength(), 2);
}

// A user with a private CA names its certificates in the dialog; encryption is required.
TEST_F(PostnoticeDialog, TrustedCertificatesAndRequiredEncryptionAreSettings)
{
    Open("tls", "s3cret");
    auto* require = dlg.findChild<QCheckBox*>("1010");
    auto* allowPlain = dlg.findChild<QCheckBox*>("1009");
    auto* caFile = dlg.findChild<QLineEdit*>("1011");
    ASSERT_TRUE(require && allowPlain && caFile && dlg.findChild<QPushButton*>("1012"));
    EXPECT_TRUE(require->isChecked());
    EXPECT_FALSE(allowPlain->isEnabled());   // no password goes in the clear anyway
    require->click();
    EXPECT_TRUE(allowPlain->isEnabled());
    require->click();

    caFile->setText(peer.CertPath());
    EXPECT_EQ(dlg.Settings().security.caFile, peer.CertPath().toStdString());
    EXPECT_TRUE(dlg.Settings().security.requireTls);
    dlg.findChild<QPushButton*>("1004")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "Send Successful. Check you email for the test message.");
    ASSERT_TRUE(peer.WaitForMails(1));
    EXPECT_TRUE(peer.Envelope(1).endsWith("tls:1\n"));

    // Saved and read back with the rest of the settings.
    ScopedHome home;
    SaveMailSettings(dlg.Settings());
    EXPECT_EQ(LoadMailSettings().security.caFile, peer.CertPath().toStdString());
}

TEST(PostnoticePlugin, LoadedByExportNamesItMailsAnAlert)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("plain"));
    const QString path = qEnvironmentVariable("TQ_BIN_DIR") + "/Plugins/postnotice.so";
    void* lib = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto getVer = reinterpret_cast<AlertGetVerInfoFn>(dlsym(lib, "AlertGetVerInfo"));
    auto getDesc = reinterpret_cast<AlertGetDescFn>(dlsym(lib, "AlertGetDesc"));
    auto getFlags = reinterpret_cast<AlertGetFlagsFn>(dlsym(lib, "AlertGetFlags"));
    auto handler = reinterpret_cast<AlertHandlerFn>(dlsym(lib, "AlertHandler"));
    ASSERT_TRUE(getVer && getDesc && getFlags && handler && dlsym(lib, "AlertProperties"));
    EXPECT_EQ(dlsym(lib, "AlertHandlerEx"), nullptr);
    EXPECT_EQ(dlsym(lib, "AlertDestroy"), nullptr);

    TqGuid guid{};
    int32_t version = 0;
    getVer(&guid, &version);
    EXPECT_EQ(guid.data1, 0xCFA5F588u);
    EXPECT_EQ(guid.data4[7], 0x4E);
    EXPECT_EQ(version, 0x200);
    EXPECT_EQ(getFlags(), 0x4000u);
    char desc[32];
    std::memset(desc, 'X', sizeof desc);
    getDesc(desc, 5);
    EXPECT_EQ(std::string(desc, 6), "TolvaX");
    std::memset(desc, 'X', sizeof desc);
    getDesc(desc, 30);
    EXPECT_STREQ(desc, "Tolvane Alerter - Email");
    EXPECT_EQ(desc[29], '\0');

    // A shut-down before anything started does nothing.
    handler(nullptr, nullptr, nullptr, nullptr);

    MailSettings s = peer.Settings();
    s.on = true;
    SaveMailSettings(s);
    TqSystemTime time{};
    time.hour = 14;
    time.minute = 5;
    time.second = 9;
    int window = 0;
    handler(&window, "MSFT", "3PB(D) Bullish Reversal", &time);
    ASSERT_TRUE(peer.WaitForMails(1));
    const QByteArray mail = peer.Mail(1);
    EXPECT_TRUE(mail.contains("\r\nSubject: Email Alert: MSFT\r\n")) << mail.constData();
    // The body's own last line break, then the end of data's.
    EXPECT_TRUE(mail.endsWith("\r\n\r\nMSFT triggered an alert at 14:05:09\r\n3PB(D) Bullish Reversal\r\n\r\n"))
        << mail.constData();
    handler(nullptr, nullptr, nullptr, nullptr);
    const QString log = QDir(qEnvironmentVariable("TOLVANEQUOTE_HOME")).filePath("postnotice.log");
    EXPECT_EQ(ReadAll(log), "Thread Started\n"
                            "Queuing Incoming Email Alert(MSFT,3PB(D) Bullish Reversal)\n"
                            "Queue Entry Received In Thread\n"
                            "Thread Exiting\n");

    // With alerts off the worker starts afresh, with an emptied log, and nothing is queued.
    s.on = false;
    SaveMailSettings(s);
    handler(&window, "IBM", "x", &time);
    handler(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ReadAll(log), "Thread Started\nThread Exiting\n");
    EXPECT_EQ(peer.MailCount(), 1);
    dlclose(lib);
}

namespace {

// The plug-in as the host loads it, with a home of its own; the worker is shut down at the end.
struct LoadedPostnotice {
    LoadedPostnotice()
    {
        const QString path = qEnvironmentVariable("TQ_BIN_DIR") + "/Plugins/postnotice.so";
        lib = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        if (lib) {
            handler = reinterpret_cast<AlertHandlerFn>(dlsym(lib, "AlertHandler"));
            properties = reinterpret_cast<AlertPropertiesFn>(dlsym(lib, "AlertProperties"));
        }
    }
    ~LoadedPostnotice()
    {
        if (handler)
            handler(nullptr, nullptr, nullptr, nullptr);
        if (lib)
            dlclose(lib);
    }
    void Alert(const char* text)
    {
        TqSystemTime time{};
        int window = 0;
        handler(&window, text, "x", &time);
    }
    QByteArray Log() const { return ReadAll(QDir(qEnvironmentVariable("TOLVANEQUOTE_HOME")).filePath("postnotice.log")); }
    // Waits until the worker has dealt with `count` alerts (sent or failed).
    bool WaitForOutcomes(int count)
    {
        return waitFor([&] {
            const QByteArray log = Log();
            return log.count("Queue Entry Received In Thread\n") >= count &&
                   log.count("Description:") + mailsSeen() >= count;
        });
    }
    std::function<int()> mailsSeen = [] { return 0; };

    ScopedHome home;
    void* lib = nullptr;
    AlertHandlerFn handler = nullptr;
    AlertPropertiesFn properties = nullptr;
};

// Settings with authentication on as alice, in the clear, to the "auth" peer.
MailSettings AuthSettings(const SmtpPeer& peer)
{
    MailSettings s = peer.Settings();
    s.on = true;
    s.auth = true;
    s.name = "alice";
    s.security.allowPlainAuth = true;
    return s;
}

} // namespace

// A start where no password is to be had (none typed in this run, no secret service): the alert
// goes nowhere, the log says why and where to give the password, and the dialog asks for it.
// This test runs before any password is typed into the loaded plug-in in this process.
TEST(PostnoticePlugin, WithoutAPasswordAnAlertSendsNothingAndTheLogSaysWhereToGiveIt)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("auth"));
    LoadedPostnotice plugin;
    ASSERT_TRUE(plugin.handler && plugin.properties) << dlerror();
    SaveMailSettings(AuthSettings(peer));
    plugin.Alert("IBM");
    ASSERT_TRUE(plugin.WaitForOutcomes(1)) << plugin.Log().constData();
    EXPECT_TRUE(plugin.Log().contains("Description:No password for the SMTP server is at hand; enter it in "
                                      "Email Alert Properties.\n"))
        << plugin.Log().constData();
    EXPECT_EQ(peer.Sessions(), QByteArray());
    EXPECT_EQ(peer.MailCount(), 0);

    // Opened again, the dialog shows no password: the user is asked for it.
    QString shown = "unset";
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* password = dialog->findChild<QLineEdit*>("1007");
        ASSERT_NE(password, nullptr);
        shown = password->text();
        QMetaObject::invokeMethod(dialog, "reject");
    });
    EXPECT_EQ(plugin.properties(nullptr), 0);
    EXPECT_EQ(shown, QString());
}

// A password typed in the dialog serves the alerts of this run although nothing could keep it
// (no secret service), and the notice says so; once the user empties the field, alerts stop
// again with the same log line.
TEST(PostnoticePlugin, APasswordTypedInTheDialogServesThisRunWithoutASecretService)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start("auth"));
    LoadedPostnotice plugin;
    ASSERT_TRUE(plugin.handler && plugin.properties) << dlerror();
    plugin.mailsSeen = [&] { return peer.MailCount(); };
    SaveMailSettings(AuthSettings(peer));

    // Answers the dialog with `typed` as the password and OK, and records any box after it.
    std::vector<QString> notices;
    QObject polling; // ends the polling with the test
    std::function<void()> answer;
    QString typed;
    answer = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            notices.push_back(box->text());
            box->accept();
            return;
        }
        if (modal) {
            if (auto* password = modal->findChild<QLineEdit*>("1007")) {
                password->setText(typed);
                QMetaObject::invokeMethod(modal, "accept");
            }
        }
        QTimer::singleShot(20, &polling, answer);
    };
    typed = "s3cret";
    QTimer::singleShot(0, answer);
    ASSERT_EQ(plugin.properties(nullptr), 1);
    ASSERT_TRUE(waitFor([&] { return !notices.empty(); }));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].startsWith("The password could not be saved: no secret service answers on this desktop, "
                                      "and a password is never written into the profile."))
        << notices[0].toStdString();
    EXPECT_FALSE(notices[0].contains("You will be asked for it again next time.")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains("Email Alert Properties")) << notices[0].toStdString();
    // Nowhere in the clear.
    EXPECT_FALSE(ReadAll(QString::fromStdString(PostnoticeSettingsPath())).contains("s3cret"));

    plugin.Alert("IBM");
    ASSERT_TRUE(peer.WaitForMails(1)) << plugin.Log().constData();
    EXPECT_TRUE(peer.Mail(1).contains("\r\nSubject: Email Alert: IBM\r\n"));

    typed.clear();
    QTimer::singleShot(0, answer);
    ASSERT_EQ(plugin.properties(nullptr), 1);
    plugin.Alert("MSFT");
    ASSERT_TRUE(plugin.WaitForOutcomes(2)) << plugin.Log().constData();
    EXPECT_TRUE(plugin.Log().contains("Description:No password for the SMTP server is at hand; enter it in "
                                      "Email Alert Properties.\n"))
        << plugin.Log().constData();
    EXPECT_EQ(peer.Sessions().count("EHLO"), 1) << peer.Sessions().constData();
    EXPECT_EQ(peer.MailCount(), 1);
}

// The Test button asks for a missing password instead of trying an empty one.
TEST_F(PostnoticeDialog, TestWithoutAPasswordTellsWhatIsMissing)
{
    Open("auth", "");
    dlg.findChild<QPushButton*>("1004")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].second.contains("No password for the SMTP server is at hand")) << boxes[0].second.toStdString();
    EXPECT_EQ(peer.Sessions(), QByteArray());
}

namespace {

// One scripted connection for reply shapes a stock server does not produce: each step either
// sends bytes or reads one command line.
class ScriptedPeer {
public:
    struct Step {
        bool send;
        std::string bytes;
    };
    explicit ScriptedPeer(std::vector<Step> steps)
    {
        m_thread = std::thread([this, steps = std::move(steps)] {
            const int fd = ::accept(m_listener.Fd(), nullptr, nullptr);
            if (fd < 0)
                return;
            for (const Step& step : steps) {
                if (step.send) {
                    ::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                std::string line;
                char c;
                while (::recv(fd, &c, 1, 0) == 1) {
                    line += c;
                    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
                        break;
                }
                std::lock_guard lock(m_mutex);
                m_commands.push_back(line);
            }
            ::close(fd);
        });
    }
    ~ScriptedPeer() { m_thread.join(); }
    int Port() const { return m_listener.Port(); }
    std::vector<std::string> Commands()
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }

private:
    SilentListener m_listener;
    std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

} // namespace

TEST(PostnoticeSmtp, ContinuedGreetingAndBareCodeRepliesAreComplete)
{
    ScriptedPeer peer({{true, "220-mail.example.test ready\r\n"},
                       {true, "220 second line\r\n"},
                       {false, {}},
                       {true, "250-mail.example.test\r\n250\r\n"},
                       {false, {}},
                       {true, "221\r\n"}});
    CZorvikSMTPConnection c;
    c.SetTimeout(5000);
    c.SetHeloHostName("client.example.test");
    SmtpSecurity opportunistic;
    opportunistic.requireTls = false;
    c.SetSecurity(opportunistic);
    c.Connect("127.0.0.1", AUTH_NONE, "", "", peer.Port());
    EXPECT_EQ(c.GetLastCommandResponse(), "250-mail.example.test\r\n250");
    EXPECT_EQ(c.GetLastCommandResponseCode(), 250);
    EXPECT_NO_THROW(c.Disconnect(true));
    EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"EHLO client.example.test\r\n", "QUIT\r\n"}));
}

// A server that streams continuation lines without end: the reply is cut off at 1 MB and reported.
TEST(PostnoticeSmtp, EndlessReplyIsAProtocolErrorNotUnboundedMemory)
{
    std::string flood;
    while (flood.size() < 1100 * 1024)
        flood += "220-" + std::string(70, 'x') + "\r\n";
    ScriptedPeer peer({{true, flood}, {false, {}}});
    CZorvikSMTPConnection c;
    c.SetTimeout(20000);
    try {
        c.Connect("127.0.0.1", AUTH_NONE, "", "", peer.Port());
        ADD_FAILURE() << "an endless greeting was accepted";
    } catch (const CSMTPException& e) {
        EXPECT_EQ(e.m_hr, 0x8004021Fu);
        EXPECT_LT(e.GetErrorMessage().size(), 1000u);
        EXPECT_NE(e.GetErrorMessage().find("longer than 1 MB"), std::string::npos);
    }
    EXPECT_FALSE(c.IsConnected());
}

// A reply is whole once its last line has a space in fourth place, whatever stands before it: a
// final line without a code is an answer at once, not a wait for the reply time-out, and
// continuation lines sent apart still make one reply.
TEST(PostnoticeSmtp, AFinalLineWithoutACodeIsAnAnswerAtOnce)
{
    const struct {
        const char* name;
        std::vector<ScriptedPeer::Step> steps;
        uint32_t code;   // 0: connected
        std::string lastReply;
    } cases[] = {
        {"greeting without a code",
         {{true, "xyz ready\r\n"}, {false, {}}, {true, "221 bye\r\n"}},
         0x80040200u, "xyz ready"},
        {"continued greeting closed without a code",
         {{true, "220-mail.example.test\r\n"}, {true, "abc ready\r\n"}, {false, {}}, {true, "221 bye\r\n"}},
         0x80040200u, "220-mail.example.test\r\nabc ready"},
        {"EHLO answer in two pieces",
         {{true, "220 ready\r\n"}, {false, {}}, {true, "250-mail.example.test\r\n"}, {true, "250 SIZE 1000\r\n"},
          {false, {}}, {true, "221 bye\r\n"}},
         0, "250-mail.example.test\r\n250 SIZE 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.steps);
        CZorvikSMTPConnection connection;
        connection.SetTimeout(30000);
        connection.SetHeloHostName("client.example.test");
        SmtpSecurity opportunistic;
        opportunistic.requireTls = false;
        connection.SetSecurity(opportunistic);
        const auto started = std::chrono::steady_clock::now();
        uint32_t code = 0;
        std::string lastReply;
        try {
            connection.Connect("127.0.0.1", AUTH_NONE, "", "", peer.Port());
            lastReply = connection.GetLastCommandResponse();
            connection.Disconnect(true);
        } catch (const CSMTPException& e) {
            code = e.m_hr;
            lastReply = e.m_sLastResponse;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(lastReply, c.lastReply);
        const std::vector<std::string> commands = peer.Commands();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back(), "QUIT\r\n");
    }
}

// The Test button reports a greeting without a code at once, with the greeting as last response.
TEST_F(PostnoticeDialog, TestReportsAGreetingWithoutACodeAtOnce)
{
    ScriptedPeer scripted({{true, "xyz ready\r\n"}, {false, {}}, {true, "221 bye\r\n"}});
    CEmailAlertDlg::SetMessageBoxHook([this](QMessageBox::Icon icon, const QString& text) { boxes.emplace_back(icon, text); });
    MailSettings s = peer.Settings();
    s.port = scripted.Port();
    s.timeoutMs = 30000;
    s.security.requireTls = false;
    dlg.SetSettings(s);
    const auto started = std::chrono::steady_clock::now();
    dlg.findChild<QPushButton*>("1004")->click();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].second.toStdString(), "An error occured sending the message, Error:80040200\n"
                                             "Description:Unexpected SMTP Login response, Last Response: xyz ready");
    EXPECT_EQ(scripted.Commands(), std::vector<std::string>{"QUIT\r\n"});
}
