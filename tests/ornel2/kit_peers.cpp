#include "kit_peers.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kit_test {

namespace {

EventLog* g_log = nullptr;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    return tq::test::runProgram(program, args, input);
}

// A self-signed certificate for host (subject and alternative names); days < 0 makes it
// already expired.
bool makeCertificate(const QString& dir, const QString& name, const QString& host, int days)
{
    const QString key = dir + "/" + name + ".key", csr = dir + "/" + name + ".csr",
                  crt = dir + "/" + name + ".crt", ext = dir + "/" + name + ".ext";
    writeFile(ext, "subjectAltName=DNS:" + host.toUtf8()
                       + (host == "localhost" ? QByteArray(",IP:127.0.0.1") : QByteArray()) + "\n");
    return run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                           "-subj", "/CN=" + host})
        && run("openssl", {"x509", "-req", "-in", csr, "-signkey", key, "-out", crt, "-days",
                           QString::number(days), "-extfile", ext});
}

// A socket listening on 127.0.0.1 at a port the system gives (port stays 0 when it fails).
int listenOnLoopback(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    return fd;
}

} // namespace

HttpsPeer::HttpsPeer()
{
    const QString nginx = tq::test::findProgram("nginx");
    if (nginx.isEmpty()) {
        m_skip = "nginx is not installed";
        return;
    }
    const QString d = m_dir.path();
    if (!makeCertificate(d, "good", "localhost", 30) || !makeCertificate(d, "expired", "localhost", -1)
        || !makeCertificate(d, "wrong", "wrong.example", 30)) {
        m_skip = "openssl could not make the test certificates";
        return;
    }
    QDir(d).mkpath("html/dav");
    QDir(d).mkpath("tmp");
    writeFile(path("htpasswd"), "kit:{PLAIN}secret\n");
    QDir(d).mkpath("html/private");
    writeFile(path("html/private/p.txt"), "private\n");
    const QByteArray D = d.toUtf8();
    // The configuration names the four ports, so it is written for each set tried.
    const auto argsFor = [&](const std::vector<quint16>& ports) {
        httpPort = ports[0];
        goodPort = ports[1];
        expiredPort = ports[2];
        wrongHostPort = ports[3];
        QByteArray conf;
        if (::geteuid() == 0)
            conf += "user root;\n";
        // Its errors go to its output, where a port found taken shows.
        conf += "worker_processes 1;\npid " + D + "/nginx.pid;\nerror_log stderr;\n"
            "events { worker_connections 64; }\nhttp {\n  access_log off;\n";
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += QByteArray("  ") + t + "_temp_path " + D + "/tmp/" + t + ";\n";
        const QByteArray locations =
            "    root " + D + "/html;\n"
            "    location /dav/ { dav_methods PUT DELETE; create_full_put_path on; }\n"
            "    location /echo { return 200 \"$request_method $request_uri $http_content_type $http_authorization\\n\"; }\n"
            "    location /private/ { auth_basic \"kit\"; auth_basic_user_file " + D + "/htpasswd; }\n"
            "    location /to-http { return 302 http://127.0.0.1:" + QByteArray::number(httpPort) + "/small.txt; }\n"
            "    location /to-https { return 302 https://localhost:" + QByteArray::number(goodPort) + "/small.txt; }\n";
        conf += "  server {\n    listen 127.0.0.1:" + QByteArray::number(httpPort) + ";\n" + locations + "  }\n";
        auto tls = [&](quint16 port, const char* name) {
            conf += "  server {\n    listen 127.0.0.1:" + QByteArray::number(port) + " ssl;\n"
                "    ssl_certificate " + D + "/" + name + ".crt;\n    ssl_certificate_key " + D + "/" + name
                + ".key;\n" + locations + "  }\n";
        };
        tls(goodPort, "good");
        tls(expiredPort, "expired");
        tls(wrongHostPort, "wrong");
        conf += "}\n";
        writeFile(path("nginx.conf"), conf);
        return QStringList{"-c", path("nginx.conf"), "-g", "daemon off;"};
    };
    if (!m_process.startOnFreshPorts(nginx, 4, argsFor, d))
        m_skip = "nginx did not start: " + QString::fromLocal8Bit(m_process.output());
}

void HttpsPeer::writeHtml(const QString& name, const QByteArray& bytes) const
{
    writeFile(path("html/" + name), bytes);
}

FtpsPeer::FtpsPeer()
{
    const QString ftpd = tq::test::findProgram("pure-ftpd");
    const QString pw = tq::test::findProgram("pure-pw");
    if (ftpd.isEmpty() || pw.isEmpty()) {
        m_skip = "pure-ftpd is not installed";
        return;
    }
    const QString d = m_dir.path();
    QDir(d).mkpath("root");
    // The virtual user runs as nobody: it must reach and write its root.
    QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(root(), QFile::Permissions(0x7777));
    if (!makeCertificate(d, "ftp", "localhost", 30)) {
        m_skip = "openssl could not make the test certificate";
        return;
    }
    QFile key(path("ftp.key")), crt(path("ftp.crt"));
    key.open(QIODevice::ReadOnly);
    crt.open(QIODevice::ReadOnly);
    writeFile(path("ftp.pem"), crt.readAll() + key.readAll());
    const QByteArray secret = QByteArray(kPassword) + "\n" + kPassword + "\n";
    if (!run(pw, {"useradd", kUser, "-u", "nobody", "-g", "nogroup", "-d", root(), "-f",
                  path("pw.txt"), "-m", "-F", path("pw.pdb")},
             secret)) {
        m_skip = "pure-pw could not add the test user";
        return;
    }
    const auto argsFor = [&](const std::vector<quint16>& ports) {
        port = ports[0];
        const int passive = 40000 + (port % 200) * 100;
        return QStringList{"-S", "127.0.0.1," + QString::number(port), "-l", "puredb:" + path("pw.pdb"),
                           "-E", "-4", "-Y", "1", "-2", path("ftp.pem"), "-p",
                           QString::number(passive) + ":" + QString::number(passive + 99)};
    };
    if (!m_process.startOnFreshPorts(ftpd, 1, argsFor, d))
        m_skip = "pure-ftpd did not start: " + QString::fromLocal8Bit(m_process.output());
}

PyFtpPeer::PyFtpPeer()
{
    // Debian's own python3, whatever comes first on the PATH.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python)) {
        m_skip = "python3 is not installed";
        return;
    }
    QDir(m_dir.path()).mkpath("root");
    const auto argsFor = [&](const std::vector<quint16>& ports) {
        port = ports[0];
        return QStringList{"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(port), "-u", kUser,
                           "-P", kPassword, "-d", root(), "-w"};
    };
    if (!m_process.startOnFreshPorts(python, 1, argsFor, m_dir.path()))
        m_skip = "pyftpdlib did not start: " + QString::fromLocal8Bit(m_process.output());
}

SessionHttpPeer::SessionHttpPeer()
{
    // Debian's own python3, whatever comes first on the PATH.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python)) {
        m_skip = "python3 is not installed";
        return;
    }
    const QString script = tq::test::dataPath("ornel2") + "/session_server.py";
    const auto argsFor = [&](const std::vector<quint16>& ports) {
        port = ports[0];
        return QStringList{script, QString::number(port), m_dir.path()};
    };
    if (!m_process.startOnFreshPorts(python, 1, argsFor, m_dir.path()))
        m_skip = "the Python HTTP server did not start: " + QString::fromLocal8Bit(m_process.output());
}

std::vector<SessionHttpPeer::Request> SessionHttpPeer::requests() const
{
    std::vector<Request> out;
    QFile f(path("requests.log"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const std::string log = f.readAll().toStdString();
    for (std::size_t at = 0; at < log.size() && log[at] == '#';) {
        const std::size_t lineEnd = log.find("\r\n", at);
        const std::size_t headEnd = log.find("\r\n\r\n", lineEnd);
        if (lineEnd == std::string::npos || headEnd == std::string::npos)
            break;
        out.push_back({std::atoi(log.c_str() + at + 1), log.substr(lineEnd + 2, headEnd + 4 - (lineEnd + 2))});
        at = headEnd + 4;
    }
    return out;
}

std::string SessionHttpPeer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

SilentServer::SilentServer()
{
    m_fd = listenOnLoopback(port);
}

SilentServer::~SilentServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ScriptedHttpServer::ScriptedHttpServer(std::string reply) : m_reply(std::move(reply))
{
    m_fd = listenOnLoopback(port);
    if (port != 0)
        m_thread = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    m_stopping = true;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);   // wakes the waiting accept
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void ScriptedHttpServer::serve()
{
    while (!m_stopping) {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0) {
            if (m_stopping || errno != EINTR)
                break;
            continue;
        }
        // A client that never finishes its request must not keep the server from stopping.
        timeval limit{30, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string request;
        std::size_t headEnd = std::string::npos, wanted = 0;
        char buffer[4096];
        for (;;) {
            if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                headEnd += 4;
                for (const std::string& v : headerValues(request.substr(0, headEnd), "Content-Length"))
                    wanted = std::strtoul(v.c_str(), nullptr, 10);
            }
            if (headEnd != std::string::npos && request.size() >= headEnd + wanted)
                break;
            const ssize_t got = ::recv(c, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        const auto heldSince = std::chrono::steady_clock::now();
        while (holdReplies.load() && !m_stopping.load()
               && std::chrono::steady_clock::now() - heldSince < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (std::size_t sent = 0; sent < m_reply.size();) {
            const ssize_t n = ::send(c, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }
}

std::vector<std::string> ScriptedHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> ScriptedHttpServer::headerValues(const std::string& request, const std::string& name)
{
    std::vector<std::string> values;
    const std::size_t headEnd = std::min(request.find("\r\n\r\n"), request.size());
    std::size_t start = request.find("\r\n");   // after the request line
    while (start != std::string::npos && start < headEnd) {
        start += 2;
        std::size_t end = request.find("\r\n", start);
        if (end == std::string::npos || end > headEnd)
            end = headEnd;
        const std::string line = request.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            values.push_back(line.substr(v));
        }
        start = end;
    }
    return values;
}

EventLog::EventLog(Layout layout) : m_layout(layout)
{
    g_log = this;
}

EventLog::~EventLog()
{
    if (g_log == this)
        g_log = nullptr;
}

int EventLog::callback(void* object, int id, int argc, intptr_t* values, int* lengths)
{
    if (!g_log)
        return 0;
    KitEvent e;
    e.id = id;
    const std::string layout = g_log->m_layout(id);
    for (int i = 0; i < argc; ++i) {
        e.numbers.push_back(values[i]);
        const char kind = i < static_cast<int>(layout.size()) ? layout[i] : 'n';
        if (kind == 't')
            e.texts.push_back(values[i] ? reinterpret_cast<const char*>(values[i]) : "(null)");
        else if (kind == 'b')
            e.texts.push_back(std::string(reinterpret_cast<const char*>(values[i]), lengths[i]));
        else
            e.texts.emplace_back();
    }
    g_log->events.push_back(e);
    if (g_log->replaceEntities && id == 6 && argc == 2)
        values[1] = reinterpret_cast<intptr_t>(g_log->entityReplacement.c_str());
    if (g_log->hook)
        g_log->hook(object, e);
    return 0;
}

std::vector<int> EventLog::ids() const
{
    std::vector<int> out;
    for (const KitEvent& e : events)
        out.push_back(e.id);
    return out;
}

int EventLog::count(int id) const
{
    int n = 0;
    for (const KitEvent& e : events)
        n += e.id == id;
    return n;
}

std::string EventLog::joined(int id, std::size_t arg) const
{
    std::string out;
    for (const KitEvent& e : events)
        if (e.id == id && arg < e.texts.size())
            out += e.texts[arg];
    return out;
}

std::string httpLayout(int id)
{
    switch (id) {
    case 2: return "nt";
    case 3: return "tt";
    case 5: return "nt";
    case 6: return "nb";
    default: return "";
    }
}

std::string ftpLayout(int id)
{
    switch (id) {
    case 1: return "tnntt";
    case 3: return "nt";
    case 4: return "nt";
    case 6: return "nb";
    default: return "";
    }
}

std::string xmlLayout(int id)
{
    switch (id) {
    case 5: return "nt";
    case 6: return "tt";
    case 9: return "tt";
    default: return "t";
    }
}

std::string gridLayout(int id)
{
    switch (id) {
    case 1: return "nt";
    case 2: return "tt";
    case 3: return "nb";
    case 4: return "nt";
    default: return "";
    }
}

std::string dialLayout(int id)
{
    switch (id) {
    case 1: return "ntttt";
    case 2: return "nt";
    case 3: return "t";
    case 4: return "nntt";
    default: return "";
    }
}

} // namespace kit_test
