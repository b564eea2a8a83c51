#pragma once
// A real FTP(S) server (pure-ftpd) on 127.0.0.1 for the publish/subscribe store tests, with
// virtual users and the brand settings pointing at it. Started and stopped by the test.

#include "util/brand.h"
#include "host/remote_store.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace tq::test {

class FtpStorePeer {
public:
    enum class Tls { Offered, None };

    // Users: (name, password) pairs; every user's home is the same store root.
    bool Start(const QList<QPair<QString, QString>>& users, Tls tls = Tls::Offered)
    {
        if (!m_dir.isValid())
            return false;
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
        root = m_dir.filePath(QStringLiteral("root"));
        QDir().mkpath(root);
        for (const char* sub : {"PubSub", "Lessons", "MyPubSub", "GroupPubSub", "Support"})
            QDir(root).mkpath(QLatin1String(sub));
        Chown(root);
        const QString passwd = m_dir.filePath(QStringLiteral("users.passwd"));
        const QString pdb = m_dir.filePath(QStringLiteral("users.pdb"));
        // The password file is written here with a fast crypt hash: pure-pw's own hash costs
        // seconds of CPU on every log-in, and every store operation logs in.
        QFile passwdFile(passwd);
        if (!passwdFile.open(QIODevice::WriteOnly))
            return false;
        for (const auto& [user, password] : users) {
            QProcess hash;
            hash.start(findProgram(QStringLiteral("openssl")), {QStringLiteral("passwd"), QStringLiteral("-6"),
                                                               QStringLiteral("-stdin")});
            hash.write(password.toUtf8() + "\n");
            hash.closeWriteChannel();
            if (!hash.waitForFinished(10000) || hash.exitCode() != 0)
                return false;
            // The download bandwidth field, in bytes a second (empty: unlimited).
            const QByteArray download = downloadBytesPerSecond.contains(user)
                ? QByteArray::number(downloadBytesPerSecond.value(user)) : QByteArray();
            passwdFile.write(user.toUtf8() + ":" + hash.readAllStandardOutput().trimmed()
                             + ":65534:65534::" + root.toUtf8() + "/./::" + download + "::::::::::\n");
        }
        passwdFile.close();
        if (QProcess::execute(findProgram(QStringLiteral("pure-pw")),
                              {QStringLiteral("mkdb"), pdb, QStringLiteral("-f"), passwd}) != 0)
            return false;
        const QString certKey = m_dir.filePath(QStringLiteral("certkey.pem"));
        caFile = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess ssl;
        ssl.start(findProgram(QStringLiteral("openssl")),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), certKey, QStringLiteral("-out"), caFile,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        if (!ssl.waitForFinished(30000) || ssl.exitCode() != 0)
            return false;
        QFile ck(certKey), cert(caFile);
        if (!ck.open(QIODevice::Append) || !cert.open(QIODevice::ReadOnly))
            return false;
        ck.write(cert.readAll());
        ck.close();
        const auto argsFor = [&](const std::vector<quint16>& ports) {
            port = ports[0];
            const int passive = 40000 + int(port % 20000);
            QStringList args{QStringLiteral("-S"), QStringLiteral("127.0.0.1,%1").arg(port),
                             QStringLiteral("-l"), QStringLiteral("puredb:") + pdb, QStringLiteral("-E"),
                             QStringLiteral("-4"), QStringLiteral("-p"), QStringLiteral("%1:%2").arg(passive).arg(passive + 40)};
            if (tls == Tls::Offered)
                args << QStringLiteral("-Y") << QStringLiteral("1") << QStringLiteral("-2") << certKey;
            else
                args << QStringLiteral("-Y") << QStringLiteral("0");
            return args;
        };
        if (!m_server.startOnFreshPorts(findProgram(QStringLiteral("pure-ftpd")), 1, argsFor))
            return false;
        PointBrandHere(users.isEmpty() ? QString() : users.front().first,
                       users.isEmpty() ? QString() : users.front().second);
        return true;
    }

    // The brand and store options address this server as `user`.
    void PointBrandHere(const QString& user, const QString& password)
    {
        g_Brand.PubSubServer = QStringLiteral("127.0.0.1:%1").arg(port);
        g_Brand.PubSubServerUser = user;
        g_Brand.PubSubServerPassword = password;
        g_Brand.PubSubServerRoot.clear();
        StoreOptions& o = GetStoreOptions();
        o.caFile = caFile;
        o.fallbackUser = QStringLiteral("portal");
        o.fallbackPassword = QStringLiteral("marbleton");
        o.allowPlainFtp = false;
        o.connectTimeoutSeconds = 20;
        o.stallTimeoutSeconds = 10;
        OpenInternetSession();
    }

    void Stop() { m_server.stop(); }

    // A file or folder made by the test inside the store root, readable by the server's user.
    QString Path(const QString& relative) const { return QDir(root).filePath(relative); }
    void Put(const QString& relative, const QByteArray& content) const
    {
        QFile f(Path(relative));
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        f.close();
        Chown(Path(relative));
    }
    void MakeFolder(const QString& relative, bool writable = true) const
    {
        QDir().mkpath(Path(relative));
        if (writable)
            Chown(Path(relative));
        else
            QFile::setPermissions(Path(relative), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther
                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    }

    // Users whose downloads the server holds to this many bytes a second (set before Start): a
    // transfer that is still under way whenever the test acts on it, however busy the machine.
    QMap<QString, int> downloadBytesPerSecond;
    QString root;
    QString caFile;
    quint16 port = 0;

private:
    static void Chown(const QString& path)
    {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), path});
    }
    QTemporaryDir m_dir;
    PeerProcess m_server;
};

} // namespace tq::test
