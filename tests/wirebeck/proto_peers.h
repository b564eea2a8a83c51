// Real servers for the protocol-client tests, each started on 127.0.0.1 at a port the system
// hands out, in a private folder, and stopped by its destructor: nginx (HTTP), pyftpdlib (FTP),
// aiosmtpd (SMTP), dovecot (POP3), innd with nnrpd (NNTP) and inetd for telnetd, rexecd and rshd.
// ScriptedServer is an in-process server for the odd replies no real server gives.
#pragma once

#include "test_support.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace proto_test {

// A server process in its own folder; skip() explains why it could not run here.
class Peer {
public:
    virtual ~Peer() = default;
    quint16 port() const { return m_port; }
    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    const QString& skipReason() const { return m_skip; }
    bool ok() const { return m_skip.isEmpty(); }
    // Holds the server still (on), so it reads nothing, or lets it go on (off).
    void hold(bool on) { m_process.hold(on); }

protected:
    // Starts the server on a port the system hands out (again on a fresh one while it finds
    // it taken); argsFor gives its arguments for a port and writes the configuration naming it.
    bool startProcess(tq::test::PeerProcess& process, const QString& program,
                      const std::function<QStringList(quint16 port)>& argsFor);
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QString m_skip;
    tq::test::PeerProcess m_process;
};

// nginx serving files from path("html"); /echo answers "METHOD URI AUTHORIZATION".
class HttpPeer : public Peer {
public:
    HttpPeer();
};

// pyftpdlib with user "user", password "pass" and write access to path("root").
class FtpPeer : public Peer {
public:
    FtpPeer();
};

// aiosmtpd storing each message as a file in path("mail") (see smtp_sink.py).
class SmtpPeer : public Peer {
public:
    SmtpPeer();
    QList<QByteArray> messages() const;
};

// dovecot POP3 for user "user", password "pass", over a maildir filled from the given messages.
class PopPeer : public Peer {
public:
    explicit PopPeer(const QList<QByteArray>& messages);
};

// innd with a reader server (nnrpd) on port(); groups local.test and local.general.
class NntpPeer : public Peer {
public:
    NntpPeer();
    ~NntpPeer() override;

private:
    tq::test::PeerProcess m_innd;
};

// inetd running one service (the full path of telnetd, in.rexecd or in.rshd and its argv[0]).
// With withAccount the service sees one more user account, kAccountUser with the password
// kAccountPassword, whose home is dir() and trusts 127.0.0.1 for rsh: inetd runs in a private
// mount namespace over copies of the account files, so the machine's accounts stay untouched.
class InetdPeer : public Peer {
public:
    static constexpr const char* kAccountUser = "tqremote";
    static constexpr const char* kAccountPassword = "secret";
    InetdPeer(const QString& daemon, const QString& name, bool withAccount = false);
};

// Bounds the blocking actions of one component: once `limit` has passed since it was made, it
// interrupts whatever wait runs (the component's action 0) once a second, so a stalled peer
// fails the test with 301 instead of hanging it. The timer fires inside the actions' waits,
// which keep the thread's events flowing.
class ActionWatchdog {
public:
    explicit ActionWatchdog(std::function<void()> interrupt, int limitSeconds = 30)
        : m_interrupt(std::move(interrupt)), m_left(limitSeconds)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (--m_left <= 0)
                m_interrupt();
        });
        m_timer.start(1000);
    }

private:
    std::function<void()> m_interrupt;
    int m_left;
    QTimer m_timer;
};

// Accepts connections on 127.0.0.1 and lets the test script the replies.
class ScriptedServer {
public:
    ScriptedServer();
    quint16 port() const { return m_server.serverPort(); }
    // Called for every connection once it is accepted.
    std::function<void(QTcpSocket*)> onConnection;
    // Called for every received chunk; `received` holds everything the connection sent so far.
    std::function<void(QTcpSocket*, const QByteArray& received)> onData;
    QByteArray received() const { return m_received; }

private:
    QTcpServer m_server;
    QByteArray m_received;
};

// A command/reply server on a thread of its own, with blocking sockets, so that it answers while
// the client's thread is still busy: each connection gets the greeting, then each command line
// the reply of the first entry whose verb begins it. An entry marked closing closes the
// connection right after its reply, in the same go, as a server ending a session does.
class ThreadedLineServer {
public:
    struct Reply {
        QByteArray verb;
        QByteArray text;
        bool close = false;
    };
    ThreadedLineServer(QByteArray greeting, std::vector<Reply> replies);
    ~ThreadedLineServer();
    ThreadedLineServer(const ThreadedLineServer&) = delete;
    ThreadedLineServer& operator=(const ThreadedLineServer&) = delete;
    quint16 port() const { return m_port; }

private:
    void serve(int connection);
    QByteArray m_greeting;
    std::vector<Reply> m_replies;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// Long lines against the clients' 2048-byte line buffer: the line lengths around one, two and
// many buffers, and where to split the data so the client reads it in two: every byte from just
// before the buffer's edge to just after, and inside the line's CR LF.
inline constexpr int kLongLineLengths[] = {2046, 2047, 2048, 2049, 4095, 4096, 4097, 65535};
std::vector<int> bufferEdgeSplits(int lineStart, int lineLength, int bufferSize = 2048);
// n characters that are not all alike, so a piece out of place shows.
QByteArray patternLine(int n);
// Writes `bytes` in two writes, the second `at` bytes in and a moment later, so the client
// reads them apart (at <= 0 or past the end: one write); `then` runs after the last write.
void writeInTwo(QTcpSocket* s, const QByteArray& bytes, int at, std::function<void()> then = {});

// More bytes than one connection holds between a sender and a receiver that reads nothing (the
// largest send and receive buffers this system grows to, and a margin): a send of that many
// blocks until the receiver reads again.
std::size_t bytesBeyondAConnection();

// Writes `size` bytes of a fixed pattern to `name` (a file for the peer to
// serve) and returns them; empty when the file cannot be written.
QByteArray writePatternFile(const QString& name, int size);

} // namespace proto_test
