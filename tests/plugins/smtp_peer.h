#pragma once
// A real SMTP server (aiosmtpd under Debian's python3) on 127.0.0.1 for the e-mail alert tests,
// started by the test and stopped with it.

#include "mail_settings.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace postnotice_test {

using tq::test::PeerProcess;
using tq::test::waitFor;

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline const char kPython[] = "/usr/bin/python3";

class SmtpPeer {
public:
    // mode: "plain", "auth" or "tls".
    bool Start(const QString& mode)
    {
        QDir().mkpath(MailDir());
        m_tls = mode == "tls";
        if (m_tls && !MakeCertificate())
            return false;
        return StartOn([&](quint16 port) {
            QStringList args{tq::test::dataPath("postnotice") + "/smtp_peer.py", QString::number(port), mode, MailDir()};
            if (m_tls)
                args << CertPath() << KeyPath();
            return args;
        });
    }
    // A scripted peer that completes STARTTLS and then goes away; mode "421" or "drop" (see the
    // script). Settings() trust its certificate.
    bool StartClosingTls(const QString& mode)
    {
        m_tls = true;
        if (!MakeCertificate())
            return false;
        return StartOn([&](quint16 port) {
            return QStringList{tq::test::dataPath("postnotice") + "/smtp_tls_closing_peer.py",
                               QString::number(port), mode, CertPath(), KeyPath()};
        });
    }
    void Stop() { m_process.stop(); }
    quint16 Port() const { return m_port; }
    QString MailDir() const { return m_dir.filePath("mail"); }
    QString CertPath() const { return m_dir.filePath("cert.pem"); }
    QString KeyPath() const { return m_dir.filePath("key.pem"); }
    int MailCount() const { return int(QDir(MailDir()).entryList({"*.eml"}).size()); }
    bool WaitForMails(int n) const { return waitFor([&] { return MailCount() >= n; }); }
    QByteArray Mail(int n) const { return ReadAll(MailDir() + QString("/%1.eml").arg(n)); }
    QByteArray Envelope(int n) const { return ReadAll(MailDir() + QString("/%1.env").arg(n)); }
    // One "EHLO <name>" line for every client that greeted the server.
    QByteArray Sessions() const { return ReadAll(MailDir() + "/sessions"); }

    MailSettings Settings() const
    {
        MailSettings s;
        s.to = "Ops Desk <ops@example.com>";
        s.from = "alerts@example.com";
        s.smtp = "127.0.0.1";
        s.port = m_port;
        s.timeoutMs = 10000;
        // The stock server offers STARTTLS only in "tls" mode.
        s.security.requireTls = m_tls;
        return s;
    }

private:
    // The script on a port the system hands out (again on a fresh one while it finds it taken).
    bool StartOn(const std::function<QStringList(quint16 port)>& argsFor)
    {
        const bool started = m_process.startOnFreshPorts(
            kPython, 1, [&](const std::vector<quint16>& ports) { return argsFor(ports[0]); }, m_dir.path());
        m_port = m_process.port();
        return started;
    }

    bool MakeCertificate()
    {
        return tq::test::runProgram("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", KeyPath(),
                                                "-out", CertPath(), "-days", "30", "-subj", "/CN=localhost",
                                                "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_tls = false;
    PeerProcess m_process;
};

} // namespace postnotice_test
