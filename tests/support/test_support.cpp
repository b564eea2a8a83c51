#include "test_support.h"

#include <csignal>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace tq::test {

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeout.count())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

quint16 freeTcpPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString dataPath(const QString& sub)
{
    const QByteArray src = qgetenv("TQ_SOURCE_DIR");
    return QDir(QString::fromLocal8Bit(src)).filePath(QStringLiteral("tests/data/") + sub);
}

QString findProgram(const QString& name)
{
    if (QFileInfo(name).isAbsolute())
        return QFileInfo::exists(name) ? name : QString();
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/libexec"});
    return found;
}

bool portAccepts(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

PeerProcess::~PeerProcess() { stop(); }

bool PeerProcess::start(const QString& program, const QStringList& args, quint16 port,
                        const QString& workDir, std::chrono::milliseconds timeout)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        m_process.setWorkingDirectory(workDir);
    // A test killed from outside never reaches stop(): the server must not outlive it and keep
    // its port (the kernel ends it with the test; a server that changes its user drops this).
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(program, args);
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout.count()) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (portAccepts(port))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void PeerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool PeerProcess::running() const { return m_process.state() == QProcess::Running; }

QByteArray PeerProcess::output()
{
    return m_process.readAll();
}

} // namespace tq::test
