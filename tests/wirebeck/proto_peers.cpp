#include "proto_peers.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace proto_test {

namespace {

bool writeFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

const QString kDebianPython = QStringLiteral("/usr/bin/python3");

} // namespace

bool Peer::startProcess(tq::test::PeerProcess& process, const QString& program,
                        const std::function<QStringList(quint16 port)>& argsFor)
{
    if (!process.startOnFreshPorts(program, 1, [&](const std::vector<quint16>& ports) { return argsFor(ports[0]); },
                                   m_dir.path())) {
        m_skip = program + " did not start: " + QString::fromLocal8Bit(process.output());
        return false;
    }
    return true;
}

HttpPeer::HttpPeer()
{
    const QString nginx = tq::test::findProgram("nginx");
    if (nginx.isEmpty()) {
        m_skip = "nginx is not installed";
        return;
    }
    QDir(dir()).mkpath("html");
    QDir(dir()).mkpath("tmp");
    const QString d = dir();
    startProcess(m_process, nginx, [&](quint16 port) {
        m_port = port;
        QByteArray conf;
        if (::geteuid() == 0)
            conf += "user root;\n";   // the workers read the test's private folder
        // Its errors go to its output, where a port found taken shows.
        conf += "worker_processes 1;\npid " + d.toUtf8() + "/nginx.pid;\nerror_log stderr;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n";
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += QByteArray("  ") + t + "_temp_path " + d.toUtf8() + "/tmp/" + t + ";\n";
        conf += "  server {\n    listen 127.0.0.1:" + QByteArray::number(port) + ";\n    root "
                + d.toUtf8() + "/html;\n"
                + "    location /echo { return 200 \"$request_method $request_uri $http_authorization\\n\"; }\n"
                + "  }\n}\n";
        writeFile(path("nginx.conf"), conf);
        return QStringList{"-c", path("nginx.conf"), "-g", "daemon off;"};
    });
}

FtpPeer::FtpPeer()
{
    QDir(dir()).mkpath("root");
    startProcess(m_process, kDebianPython, [this](quint16 port) {
        m_port = port;
        return QStringList{"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(port), "-u",
                           "user", "-P", "pass", "-d", path("root"), "-w"};
    });
}

SmtpPeer::SmtpPeer()
{
    QDir(dir()).mkpath("mail");
    startProcess(m_process, kDebianPython, [this](quint16 port) {
        m_port = port;
        return QStringList{tq::test::dataPath("wirebeck") + "/smtp_sink.py", QString::number(port),
                           path("mail")};
    });
}

QList<QByteArray> SmtpPeer::messages() const
{
    QList<QByteArray> out;
    const QDir mail(path("mail"));
    for (const QString& name : mail.entryList(QDir::Files, QDir::Name)) {
        QFile f(mail.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

PopPeer::PopPeer(const QList<QByteArray>& messages)
{
    const QString dovecot = tq::test::findProgram("dovecot");
    if (dovecot.isEmpty()) {
        m_skip = "dovecot is not installed";
        return;
    }
    const QString d = dir();
    for (const char* sub : {"run", "mail/Maildir/cur", "mail/Maildir/new", "mail/Maildir/tmp"})
        QDir(d).mkpath(sub);
    for (int i = 0; i < messages.size(); ++i)
        writeFile(path(QString("mail/Maildir/new/%1.test").arg(1000 + i)), messages[i]);
    writeFile(path("users"), "user:{PLAIN}pass\n");
    // Mail runs under the "mail" account when the tests run as root (dovecot refuses root).
    const bool root = ::geteuid() == 0;
    const QByteArray account = root ? "mail" : QByteArray::number(::geteuid());
    if (root) {
        QProcess::execute("chown", {"-R", "mail:mail", path("mail")});
        QProcess::execute("chmod", {"755", d});
    }
    const QByteArray D = d.toUtf8();
    startProcess(m_process, dovecot, [&](quint16 port) {
        m_port = port;
        // Its log goes to its output, where a port found taken shows.
        QByteArray conf = "protocols = pop3\nlisten = 127.0.0.1\nbase_dir = " + D + "/run\n"
            "log_path = /dev/stderr\nssl = no\ndisable_plaintext_auth = no\n"
            "auth_mechanisms = plain login\nmail_location = maildir:" + D + "/mail/Maildir\n"
            "first_valid_uid = 1\n";
        if (root)
            conf += "default_internal_user = mail\ndefault_login_user = mail\n";
        else
            conf += "default_internal_user = " + qgetenv("USER") + "\ndefault_login_user = "
                    + qgetenv("USER") + "\n";
        conf += "passdb {\n  driver = passwd-file\n  args = " + D + "/users\n}\n"
                "userdb {\n  driver = static\n  args = uid=" + account + " gid=" + account
                + " home=" + D + "/mail\n}\n"
                "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = "
                + QByteArray::number(port) + "\n  }\n}\n"
                "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n}\n";
        writeFile(path("dovecot.conf"), conf);
        return QStringList{"-F", "-c", path("dovecot.conf")};
    });
}

NntpPeer::NntpPeer()
{
    const QString innd = "/usr/lib/news/bin/innd";
    const QString nnrpd = "/usr/lib/news/bin/nnrpd";
    if (!QFile::exists(innd) || !QFile::exists("/etc/news/inn.conf")) {
        m_skip = "inn2 is not installed";
        return;
    }
    if (::geteuid() != 0) {
        m_skip = "inn2 must run as the news user; these tests need root to switch to it";
        return;
    }
    // A private copy of the news server's folders, so the tests never touch the machine's spool.
    const QString d = dir();
    for (const char* sub : {"db", "etc", "run", "log", "spool/articles", "spool/overview",
                            "spool/incoming/tmp", "spool/outgoing", "spool/archive"})
        QDir(d).mkpath(sub);
    QProcess::execute("cp", {"-a", "/var/lib/news/.", path("db")});
    QProcess::execute("cp", {"-a", "/etc/news/.", path("etc")});
    // No peers: every connection from 127.0.0.1 is a reader.
    writeFile(path("etc/incoming.conf"), "streaming: true\nmax-connections: 8\n");
    const QByteArray D = d.toUtf8();
    const QByteArray stock = tq::test::fileBytes("/etc/news/inn.conf");
    // inn.conf names the feed port, so it is written for each port tried.
    const auto writeConf = [&](quint16 feedPort) {
        const QList<QPair<QByteArray, QByteArray>> paths = {
            {"pathdb", D + "/db"}, {"pathetc", D + "/etc"}, {"pathrun", D + "/run"},
            {"pathlog", D + "/log"}, {"pathspool", D + "/spool"},
            {"patharticles", D + "/spool/articles"}, {"pathoverview", D + "/spool/overview"},
            {"pathincoming", D + "/spool/incoming"}, {"pathtmp", D + "/spool/incoming/tmp"},
            {"pathoutgoing", D + "/spool/outgoing"}, {"patharchive", D + "/spool/archive"},
            {"port", QByteArray::number(feedPort)}, {"nnrpdpostport", QByteArray::number(feedPort)},
            {"bindaddress", "127.0.0.1"}, {"domain", "example.test"},
            {"nnrpdloadlimit", "0"}};   // busy build machines must not turn readers away
        QByteArray conf;
        for (const QByteArray& line : stock.split('\n')) {
            bool replaced = false;
            for (const auto& [key, value] : paths)
                if (line.startsWith(key + ":"))
                    replaced = true;
            if (!replaced)
                conf += line + "\n";
        }
        for (const auto& [key, value] : paths)
            conf += key + ": " + value + "\n";
        writeFile(path("inn.conf"), conf);
        QProcess::execute("chown", {"-R", "news:news", d});
        QProcess::execute("chmod", {"755", d});
    };
    const QStringList asNews = {"INNCONF=" + path("inn.conf"), "setpriv", "--reuid=news",
                                "--regid=news", "--init-groups"};
    if (!startProcess(m_innd, "/usr/bin/env", [&](quint16 feedPort) {
            writeConf(feedPort);
            return asNews + QStringList{innd, "-f"};
        }))
        return;
    startProcess(m_process, "/usr/bin/env", [&](quint16 port) {
        m_port = port;
        return asNews + QStringList{nnrpd, "-D", "-f", "-b", "127.0.0.1", "-p", QString::number(port)};
    });
}

NntpPeer::~NntpPeer()
{
    m_process.stop();
    m_innd.stop();
}

InetdPeer::InetdPeer(const QString& daemon, const QString& name, bool withAccount)
{
    const QString inetd = tq::test::findProgram("inetd");
    if (inetd.isEmpty() || !QFile::exists(daemon)) {
        m_skip = "inetd or " + daemon + " is not installed";
        return;
    }
    if (::geteuid() != 0) {
        m_skip = daemon + " runs commands as other users and needs root; not root here";
        return;
    }
    // inetd.conf names the port, so it is written for each port tried.
    const auto serviceOn = [&](quint16 port) {
        m_port = port;
        writeFile(path("inetd.conf"), QString("127.0.0.1:%1 stream tcp nowait root %2 %3\n")
                                          .arg(port).arg(daemon, name).toUtf8());
    };
    if (!withAccount) {
        startProcess(m_process, inetd, [&](quint16 port) {
            serviceOn(port);
            return QStringList{"-d", path("inetd.conf")};
        });
        return;
    }
    QProcess hash;
    hash.start("openssl", {"passwd", "-6", "-salt", "wirebeck", kAccountPassword});
    if (!hash.waitForFinished(10000) || hash.exitCode() != 0) {
        m_skip = "openssl could not hash the test password";
        return;
    }
    QFile passwd("/etc/passwd"), shadow("/etc/shadow");
    if (!passwd.open(QIODevice::ReadOnly) || !shadow.open(QIODevice::ReadOnly)) {
        m_skip = "the account files cannot be read";
        return;
    }
    const QByteArray user = kAccountUser;
    writeFile(path("passwd"), passwd.readAll() + user + ":x:65534:65534:wirebeck test:"
                                  + dir().toUtf8() + ":/bin/sh\n");
    writeFile(path("shadow"), shadow.readAll() + user + ":" + hash.readAllStandardOutput().trimmed()
                                  + ":19000:0:99999:7:::\n");
    QFile::setPermissions(path("shadow"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(path(".rhosts"), "127.0.0.1 " + user + "\nlocalhost " + user + "\n");
    // Read as the account itself; only its owner may write it.
    QFile::setPermissions(path(".rhosts"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QProcess::execute("chmod", {"755", dir()});
    const QString script = QString("mount --bind '%1' /etc/passwd && mount --bind '%2' /etc/shadow"
                                   " && exec '%3' -d '%4'")
                               .arg(path("passwd"), path("shadow"), inetd, path("inetd.conf"));
    startProcess(m_process, "unshare", [&](quint16 port) {
        serviceOn(port);
        return QStringList{"-m", "sh", "-c", script};
    });
}

ScriptedServer::ScriptedServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                m_received += s->readAll();
                if (onData)
                    onData(s, m_received);
            });
            if (onConnection)
                onConnection(s);
        }
    });
}

ThreadedLineServer::ThreadedLineServer(QByteArray greeting, std::vector<Reply> replies)
    : m_greeting(std::move(greeting)), m_replies(std::move(replies))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(m_listen, 8) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        for (;;) {
            const int connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (m_stop)
                break;
            if (connection >= 0)
                serve(connection);
        }
    });
}

ThreadedLineServer::~ThreadedLineServer()
{
    m_stop = true;
    if (m_listen >= 0)
        ::shutdown(m_listen, SHUT_RDWR);   // wakes the blocked accept
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void ThreadedLineServer::serve(int connection)
{
    const auto sendAll = [connection](const QByteArray& data) {
        for (qsizetype sent = 0; sent < data.size();) {
            const ssize_t n = ::send(connection, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    };
    sendAll(m_greeting);
    QByteArray pending;
    bool open = true;
    while (open) {
        char chunk[4096];
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        pending.append(chunk, n);
        qsizetype end;
        while (open && (end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            for (const Reply& r : m_replies) {
                if (!line.startsWith(r.verb))
                    continue;
                sendAll(r.text);
                open = !r.close;
                break;
            }
        }
    }
    ::close(connection);
}

std::size_t bytesBeyondAConnection()
{
    // "min default max" of each: the buffers grow up to their max as the connection runs.
    const auto largest = [](const char* file) -> std::size_t {
        const QList<QByteArray> f = tq::test::fileBytes(QString::fromLatin1(file)).simplified().split(' ');
        return f.size() == 3 ? f[2].toULongLong() : 0;
    };
    std::size_t held = largest("/proc/sys/net/ipv4/tcp_wmem") + largest("/proc/sys/net/ipv4/tcp_rmem");
    if (held == 0)
        held = 16u << 20;
    return held + (4u << 20);
}

QByteArray writePatternFile(const QString& name, int size)
{
    QByteArray content(size, '\0');
    for (int i = 0; i < size; ++i)
        content[i] = char(i * 131 + i / 7);
    return writeFile(name, content) ? content : QByteArray();
}

std::vector<int> bufferEdgeSplits(int lineStart, int lineLength, int bufferSize)
{
    std::vector<int> splits {0};
    for (int at = bufferSize - 2; at <= bufferSize + 2 && at <= lineLength; ++at)
        splits.push_back(lineStart + at);
    splits.push_back(lineStart + lineLength);       // before the CR
    splits.push_back(lineStart + lineLength + 1);   // between the CR and the LF
    return splits;
}

QByteArray patternLine(int n)
{
    QByteArray line(n, 'x');
    for (int i = 0; i < n; ++i)
        line[i] = char('a' + (i * 7 + i / 26) % 26);
    return line;
}

void writeInTwo(QTcpSocket* s, const QByteArray& bytes, int at, std::function<void()> then)
{
    if (at <= 0 || at >= bytes.size()) {
        s->write(bytes);
        if (then)
            then();
        return;
    }
    s->write(bytes.left(at));
    s->flush();
    QTimer::singleShot(15, s, [s, rest = bytes.mid(at), then] {
        s->write(rest);
        if (then)
            then();
    });
}

} // namespace proto_test
