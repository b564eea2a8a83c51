#pragma once

// The simulated data service as a test peer: started on a loopback address, on ports it picks
// itself, steered through its control port, stopped (killed) by the test.

#include "test_support.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpSocket>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dstest {

using tq::test::waitFor;

// One simulated data service, started on a loopback address and stopped by the test.
class Sim {
public:
    // Ports 0: the service takes ones the system hands out and prints them. A log-in socket
    // (bound, not listening: a port that refuses until the service is up) is handed over to it.
    explicit Sim(const QString& address = "127.0.0.1", quint16 loginPort = 0,
                 const QStringList& extra = {}, int loginSocket = -1)
    {
        const QString program = QString::fromLocal8Bit(qgetenv("TQ_BIN_DIR")) + "/tq-dataservice-sim";
        const QStringList login = loginSocket >= 0 ? QStringList{"--login-socket", QString::number(kHandedSocket)}
                                                   : QStringList{"--login-port", QString::number(loginPort)};
        const QStringList args = QStringList{"--listen", address} + login +
                                 QStringList{"--data-port", "0", "--http-port", "0", "--control-port", "0"} +
                                 extra;
        m_ok = spawn(program, args, loginSocket) && readFirstLine();
        // "tq-dataservice-sim: log-in L, data D, web W, control C on ADDRESS"
        const QList<QByteArray> words = m_output.simplified().replace(",", "").split(' ');
        const qsizetype at = words.indexOf("log-in");
        if (!m_ok || at < 0 || words.size() < at + 8) {
            m_ok = false;
            return;
        }
        m_login = static_cast<quint16>(words[at + 1].toUInt());
        m_http = static_cast<quint16>(words[at + 5].toUInt());
        m_control = static_cast<quint16>(words[at + 7].toUInt());
        m_controlSocket.connectToHost(QHostAddress(address), m_control);
        m_ok = m_controlSocket.waitForConnected(30'000);
    }
    ~Sim()
    {
        stop();
        if (m_outFd >= 0)
            ::close(m_outFd);
    }
    // Ends the service now (its connections close); the destructor does the same.
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    bool ok() const { return m_ok; }
    // How its start went: Started, PortTaken when a port it was given was taken, else Failed.
    tq::test::PortStart outcome() const
    {
        return m_ok ? tq::test::PortStart::Started
                    : tq::test::saysAddressInUse(m_output) ? tq::test::PortStart::PortTaken
                                                           : tq::test::PortStart::Failed;
    }
    quint16 loginPort() const { return m_login; }
    quint16 httpPort() const { return m_http; }
    QByteArray output() const { return m_output; }

    QByteArray command(const QByteArray& line)
    {
        m_controlSocket.write(line + "\n");
        m_controlSocket.flush();
        QByteArray reply;
        while (!reply.endsWith('\n') && m_controlSocket.waitForReadyRead(30'000))
            reply += m_controlSocket.readAll();
        return reply.trimmed();
    }
    int stat(const QByteArray& name)
    {
        for (const QByteArray& kv : command("stats").split(' '))
            if (kv.startsWith(name + "="))
                return kv.mid(name.size() + 1).toInt();
        return -1;
    }

private:
    // Started with fork and exec rather than QProcess: its vfork-style start shares the test
    // process's memory with the child for a moment, which leaves ThreadSanitizer blind to the
    // test thread's locks afterwards, and the threaded tests would report races that are not there.
    static constexpr int kHandedSocket = 3;   // where the child finds a socket handed to it

    bool spawn(const QString& program, const QStringList& args, int handed)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        std::vector<std::string> words{program.toStdString()};
        for (const QString& a : args)
            words.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {   // only async-signal-safe calls until exec
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            // dup2 onto another number clears close-on-exec; onto the same it must be cleared.
            if (handed == kHandedSocket)
                ::fcntl(handed, F_SETFD, 0);
            else if (handed >= 0)
                ::dup2(handed, kHandedSocket);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_outFd = fds[0];
        return m_pid > 0;
    }

    // The line with the ports (or whatever the service said before it ended), within a minute
    // (a busy machine starts it slowly; it ends as soon as the line is there).
    bool readFirstLine()
    {
        for (int waited = 0; waited < 60'000 && !m_output.contains('\n');) {
            pollfd p{m_outFd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char buffer[512];
            const ssize_t n = ::read(m_outFd, buffer, sizeof buffer);
            if (n <= 0)
                break;   // the service ended
            m_output.append(buffer, n);
        }
        return m_output.contains('\n') && ::waitpid(m_pid, nullptr, WNOHANG) == 0;
    }

    pid_t m_pid = -1;
    int m_outFd = -1;
    QTcpSocket m_controlSocket;
    QByteArray m_output;
    quint16 m_login = 0, m_http = 0, m_control = 0;
    bool m_ok = false;
};

} // namespace dstest
