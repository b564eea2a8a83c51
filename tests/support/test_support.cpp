#include "test_support.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace tq::test {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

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

namespace {

// A started child: its id, and the parent's ends of its standard input and merged output.
struct Child {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// fork and exec, with the child's stdout and stderr on one pipe. Everything the child needs is
// prepared before the fork: between fork and exec it only makes system calls. Returns a child
// with pid -1 when the program could not be started.
Child spawn(const QString& program, const QStringList& args, const QString& workDir,
            bool pipeInput, bool dieWithParent)
{
    std::vector<QByteArray> argBytes{program.toLocal8Bit()};
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = workDir.toLocal8Bit();

    Child child;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, failed[2] = {-1, -1};
    const bool piped = (pipeInput ? ::pipe2(in, O_CLOEXEC) == 0
                                  : (in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0)
        && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(failed, O_CLOEXEC) == 0;
    const pid_t pid = piped ? ::fork() : -1;
    if (pid == 0) {
        if (dieWithParent)
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        int err = 0;
        if ((!dir.isEmpty() && ::chdir(dir.constData()) != 0) || ::dup2(in[0], 0) < 0
            || ::dup2(out[1], 1) < 0 || ::dup2(out[1], 2) < 0)
            err = errno;
        else
            ::execvp(argv[0], argv.data());
        err = err ? err : errno;
        [[maybe_unused]] const ssize_t n = ::write(failed[1], &err, sizeof err);
        ::_exit(127);
    }
    int inputEnd = in[1], outputEnd = out[0];
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(failed[1]);
    if (pid > 0) {
        // The error pipe closes unread when exec succeeds.
        int err = 0;
        ssize_t n;
        while ((n = ::read(failed[0], &err, sizeof err)) < 0 && errno == EINTR) {
        }
        if (n == 0) {
            child.pid = pid;
            child.input = inputEnd;
            child.output = outputEnd;
            inputEnd = outputEnd = -1;
        } else {
            ::waitpid(pid, nullptr, 0);
        }
    }
    closeFd(failed[0]);
    closeFd(inputEnd);
    closeFd(outputEnd);
    return child;
}

} // namespace

bool runProgram(const QString& program, const QStringList& args, const QByteArray& input,
                std::chrono::milliseconds timeout)
{
    Child child = spawn(program, args, {}, true, true);
    if (child.pid < 0)
        return false;
    qsizetype written = 0;
    while (written < input.size()) {
        const ssize_t n = ::write(child.input, input.constData() + written, input.size() - written);
        if (n <= 0 && errno != EINTR)
            break;
        written += std::max<ssize_t>(n, 0);
    }
    closeFd(child.input);
    QElapsedTimer timer;
    timer.start();
    bool ended = false;
    // The output is read (and dropped) so that a talkative program never blocks on a full pipe.
    for (;;) {
        const qint64 left = timeout.count() - timer.elapsed();
        if (left <= 0)
            break;
        pollfd p{child.output, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n == 0) {
            ended = true;
            break;
        }
    }
    closeFd(child.output);
    if (!ended)
        ::kill(child.pid, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PeerProcess::~PeerProcess()
{
    stop();
    closeFd(m_outputFd);
}

bool PeerProcess::start(const QString& program, const QStringList& args, quint16 port,
                        const QString& workDir, std::chrono::milliseconds timeout)
{
    stop();
    closeFd(m_outputFd);
    // A test killed from outside never reaches stop(): the server must not outlive it and keep
    // its port (the kernel ends it with the test; a server that changes its user drops this).
    const Child child = spawn(program, args, workDir, false, true);
    if (child.pid < 0)
        return false;
    m_pid = child.pid;
    m_outputFd = child.output;
    ::fcntl(m_outputFd, F_SETFL, ::fcntl(m_outputFd, F_GETFL) | O_NONBLOCK);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout.count()) {
        if (!running())
            return false;
        if (portAccepts(port))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void PeerProcess::reap() const
{
    if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_pid = -1;
}

void PeerProcess::stop()
{
    if (!running())
        return;
    ::kill(m_pid, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (running() && timer.elapsed() < 3000)
        QThread::msleep(10);
    if (running()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

bool PeerProcess::running() const
{
    reap();
    return m_pid > 0;
}

QByteArray PeerProcess::output()
{
    QByteArray all;
    char buffer[4096];
    ssize_t n;
    while (m_outputFd >= 0 && (n = ::read(m_outputFd, buffer, sizeof buffer)) > 0)
        all.append(buffer, n);
    return all;
}

} // namespace tq::test
