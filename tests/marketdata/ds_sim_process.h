#pragma once

// The simulated data service as a test peer: started on a loopback address, on ports it picks
// itself, steered through its control port, stopped (killed) by the test.

#include "test_support.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>

namespace dstest {

using tq::test::waitFor;

// One simulated data service, started on a loopback address and stopped by the test.
class Sim {
public:
    explicit Sim(const QString& address = "127.0.0.1", quint16 loginPort = 0,
                 const QStringList& extra = {})
    {
        // Ports 0: the service picks free ones and prints them.
        const QString program = QString::fromLocal8Bit(qgetenv("TQ_BIN_DIR")) + "/tq-dataservice-sim";
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args = {"--listen", address, "--login-port", QString::number(loginPort),
                            "--data-port", "0", "--http-port", "0", "--control-port", "0"};
        m_process.start(program, args + extra);
        m_ok = m_process.waitForStarted(5000) &&
               waitFor([this] {
                   m_output += m_process.readAll();
                   return m_output.contains("\n") || m_process.state() == QProcess::NotRunning;
               }) &&
               m_process.state() == QProcess::Running;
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
        m_ok = m_controlSocket.waitForConnected(3000);
    }
    ~Sim()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool ok() const { return m_ok; }
    quint16 loginPort() const { return m_login; }
    quint16 httpPort() const { return m_http; }
    QByteArray output() const { return m_output; }

    QByteArray command(const QByteArray& line)
    {
        m_controlSocket.write(line + "\n");
        m_controlSocket.flush();
        QByteArray reply;
        while (!reply.endsWith('\n') && m_controlSocket.waitForReadyRead(3000))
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
    QProcess m_process;
    QTcpSocket m_controlSocket;
    QByteArray m_output;
    quint16 m_login = 0, m_http = 0, m_control = 0;
    bool m_ok = false;
};

} // namespace dstest
