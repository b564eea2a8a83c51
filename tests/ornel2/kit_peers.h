// Real servers for the kit's tests, each in its own folder on 127.0.0.1 at ports the system
// hands out, and stopped by its destructor: nginx for HTTP and HTTPS (a self-signed
// certificate, an expired one and one for another host name), pure-ftpd for FTP and explicit FTPS. Kit events are
// recorded through the C callback.
#pragma once

#include "ornel2/ornel2.h"
#include "test_support.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit_test {

class KitPeer {
public:
    virtual ~KitPeer() = default;
    bool ok() const { return m_skip.isEmpty(); }
    const QString& skipReason() const { return m_skip; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    std::string file(const QString& name) const { return path(name).toStdString(); }

protected:
    QTemporaryDir m_dir;
    QString m_skip;
    tq::test::PeerProcess m_process;
};

// nginx: plain HTTP on httpPort() serving path("html") (with WebDAV PUT under /dav/, /echo
// answering "METHOD URI CONTENT-TYPE AUTHORIZATION", /private/ behind basic authentication
// for kit:secret, /to-http redirecting to the plain server's /small.txt and /to-https to the
// good HTTPS server's), and HTTPS with the good, expired and wrong-host
// certificates on their own ports, all serving the same files.
class HttpsPeer : public KitPeer {
public:
    HttpsPeer();
    quint16 httpPort = 0, goodPort = 0, expiredPort = 0, wrongHostPort = 0;
    void writeHtml(const QString& name, const QByteArray& bytes) const;
};

// pure-ftpd with one virtual user (kUser, kPassword) whose root is path("root"); TLS optional
// on the same port (explicit FTPS).
class FtpsPeer : public KitPeer {
public:
    static constexpr const char* kUser = "kit";
    static constexpr const char* kPassword = "secret";
    FtpsPeer();
    quint16 port = 0;
    QString root() const { return path("root"); }
};

// Debian's pyftpdlib with one user (kUser, kPassword) with write access to path("root"). Its
// replies differ from pure-ftpd's: CWD answers 250 "/folder" is the current directory.
class PyFtpPeer : public KitPeer {
public:
    static constexpr const char* kUser = "kit";
    static constexpr const char* kPassword = "secret";
    PyFtpPeer();
    quint16 port = 0;
    QString root() const { return path("root"); }
};

// Debian's Python HTTP server running session_server.py: connections kept open where the client
// asks for it, a cookie set by /setcookie, a Basic challenge at /auth, and every request it read
// kept in order with the number of the connection that carried it.
class SessionHttpPeer : public KitPeer {
public:
    SessionHttpPeer();
    quint16 port = 0;
    struct Request {
        int connection = 0;   // 1 for the first connection the server accepted
        std::string head;     // request line and header lines, each ending "\r\n", then "\r\n"
    };
    std::vector<Request> requests() const;
    std::string url(const std::string& path) const;
};

// A listening socket on 127.0.0.1 that never answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    quint16 port = 0;

private:
    int m_fd = -1;
};

// An HTTP server on 127.0.0.1 that answers every request with the same bytes, as given (so
// a reply can be shaped as no ready-made server writes it), and keeps each request it read,
// head and body, before answering it.
class ScriptedHttpServer {
public:
    explicit ScriptedHttpServer(std::string reply);
    ~ScriptedHttpServer();
    quint16 port = 0;
    // While set, a request read waits for its reply (at most 30 s).
    std::atomic<bool> holdReplies{false};
    std::vector<std::string> requests() const;
    // The values of every header line of a request whose name is name, in any case.
    static std::vector<std::string> headerValues(const std::string& request, const std::string& name);

private:
    void serve();
    int m_fd = -1;
    const std::string m_reply;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// One event as the C callback saw it: integer values, and texts/blocks copied.
struct KitEvent {
    int id = 0;
    std::vector<intptr_t> numbers;
    std::vector<std::string> texts;   // empty for integer arguments
};

// Records the events of C objects. layout(id) names each argument: 'n' integer, 't' text,
// 'b' byte block.
class EventLog {
public:
    using Layout = std::string (*)(int id);
    explicit EventLog(Layout layout);
    ~EventLog();
    static int callback(void* object, int id, int argc, intptr_t* values, int* lengths);

    std::vector<KitEvent> events;
    std::vector<int> ids() const;
    int count(int id) const;
    std::string joined(int id, std::size_t arg) const;   // the texts of every event id
    // Replacements an entity handler gives (XML parser's EntityReference).
    std::string entityReplacement;
    bool replaceEntities = false;
    // Called for every event after recording it.
    void (*hook)(void* object, const KitEvent&) = nullptr;

private:
    Layout m_layout;
};

// Layouts of the families' events.
std::string httpLayout(int id);
std::string ftpLayout(int id);
std::string xmlLayout(int id);
std::string gridLayout(int id);
std::string dialLayout(int id);

// Turns a hang into a failure: a test that is still inside the guarded scope when the bound
// passes ends the test program with a message (a deadlock cannot be ended from inside).
class Watchdog {
public:
    explicit Watchdog(const char* what, std::chrono::seconds bound = std::chrono::seconds(30))
        : m_thread([this, what, bound] {
              std::unique_lock lock(m_mutex);
              if (!m_cv.wait_for(lock, bound, [this] { return m_done; })) {
                  std::fprintf(stderr, "FAILED: %s still waits after %llds\n", what,
                               static_cast<long long>(bound.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

// Integer values for _Set.
inline const char* num(intptr_t n) { return reinterpret_cast<const char*>(n); }
inline std::string text(intptr_t value) { return value ? reinterpret_cast<const char*>(value) : ""; }

} // namespace kit_test
