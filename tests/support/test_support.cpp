#include "test_support.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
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

namespace {
constexpr char kLocaleRunVariable[] = "TQ_TEST_LOCALE_RUN";
}

QString localeOfThisRun() { return qEnvironmentVariable(kLocaleRunVariable); }

bool runUnderLocale(const QString& testName, const QString& locale, QByteArray* said)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
        env.insert(QString::fromLatin1(name), locale);
    env.insert(QString::fromLatin1(kLocaleRunVariable), locale);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    // Bounded only so that a hung run cannot hang the suite.
    const bool finished = run.waitForFinished(300000);
    if (!finished) {
        run.kill();
        run.waitForFinished(5000);
    }
    const QByteArray out = run.readAll();
    if (said)
        *said = out;
    return finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0
        && out.contains("[  PASSED  ] 1 test");
}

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

void runWithin(std::chrono::seconds limit, const std::string& what, const std::function<void()>& work)
{
    std::mutex lock;
    std::condition_variable done;
    bool returned = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!done.wait_for(hold, limit, [&] { return returned; })) {
            std::fprintf(stderr, "FAILED: %s has not returned within %lld s\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
    std::exception_ptr thrown;
    try {
        work();
    } catch (...) {
        thrown = std::current_exception();   // a return too: handed on once the watch is done
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        returned = true;
    }
    done.notify_all();
    watch.join();
    if (thrown)
        std::rethrow_exception(thrown);
}

namespace {

// A loopback TCP socket bound to a port of the system's choosing; -1 when none could be had.
int bindLoopbackSocket(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// `count` different ports the system handed out; they are free again when this returns.
std::vector<quint16> systemGivenPorts(int count)
{
    std::vector<int> held;
    std::vector<quint16> ports;
    for (int i = 0; i < count; ++i) {
        quint16 port = 0;
        const int fd = bindLoopbackSocket(port);
        if (fd < 0)
            break;
        held.push_back(fd);
        ports.push_back(port);
    }
    for (int fd : held)
        ::close(fd);
    return ports.size() == static_cast<std::size_t>(count) ? ports : std::vector<quint16>{};
}

} // namespace

RefusingPort::RefusingPort()
{
    m_fd = bindLoopbackSocket(m_port);
}

RefusingPort::~RefusingPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool startOnFreshPorts(int count, const std::function<PortStart(const std::vector<quint16>&)>& start,
                       int tries)
{
    for (int i = 0; i < tries; ++i) {
        const std::vector<quint16> ports = systemGivenPorts(count);
        if (ports.empty())
            return false;
        switch (start(ports)) {
        case PortStart::Started: return true;
        case PortStart::Failed: return false;
        case PortStart::PortTaken: break;
        }
    }
    return false;
}

bool saysAddressInUse(const QByteArray& output)
{
    // strerror(EADDRINUSE) as C programs and Python print it, and Qt's own text.
    return output.contains("Address already in use") || output.contains("address is already in use");
}

namespace {

// The inodes of the sockets listening on TCP port `port` (IPv4 and IPv6, any local address).
std::vector<QByteArray> listeningSocketInodes(quint16 port)
{
    std::vector<QByteArray> inodes;
    const QByteArray hexPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const QList<QByteArray> lines = fileBytes(QString::fromLatin1(table)).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            if (f.size() > 9 && f[1].endsWith(":" + hexPort) && f[3] == "0A")
                inodes.push_back(f[9]);
        }
    }
    return inodes;
}

// pid and every process descending from it.
std::vector<int> processTree(int pid)
{
    std::vector<std::pair<int, int>> parentOf;   // (pid, parent)
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int p = name.toInt(&number);
        if (!number)
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and brackets; the last ")" ends it.
        const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(p));
        const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            parentOf.emplace_back(p, rest[1].toInt());
    }
    std::vector<int> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [p, parent] : parentOf)
            if (parent == tree[i])
                tree.push_back(p);
    return tree;
}

} // namespace

PortListener whoListensOn(int pid, quint16 port)
{
    std::vector<QByteArray> inodes = listeningSocketInodes(port);
    if (inodes.empty())
        return PortListener::Nobody;
    for (int p : processTree(pid)) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(p));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
            const QByteArray target = QFileInfo(fds.filePath(fd)).symLinkTarget().toLocal8Bit();
            std::erase_if(inodes, [&](const QByteArray& inode) { return target.endsWith("socket:[" + inode + "]"); });
        }
    }
    // A listener left over is another program's (only one may listen on an address and port).
    return inodes.empty() ? PortListener::Us : PortListener::Other;
}

QString dataPath(const QString& sub)
{
    // CTest names the source tree; a test program started by hand, from any folder, falls back
    // to the tree it was built from. A path relative to the working folder found no fixtures
    // from build/, and a chart of a missing data file is an empty chart, not an error.
    QString src = qEnvironmentVariable("TQ_SOURCE_DIR");
    if (src.isEmpty())
        src = QStringLiteral(TQ_TEST_SOURCE_DIR);
    return QDir(src).filePath(QStringLiteral("tests/data/") + sub);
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

PortStart PeerProcess::start(const QString& program, const QStringList& args,
                             const std::vector<quint16>& ports, const QString& workDir,
                             std::chrono::milliseconds timeout)
{
    stop();
    closeFd(m_outputFd);
    m_output.clear();
    m_ports = ports;
    // A test killed from outside never reaches stop(): the server must not outlive it and keep
    // its port (the kernel ends it with the test; a server that changes its user drops this).
    const Child child = spawn(program, args, workDir, false, true);
    if (child.pid < 0)
        return PortStart::Failed;
    m_pid = child.pid;
    m_outputFd = child.output;
    ::fcntl(m_outputFd, F_SETFL, ::fcntl(m_outputFd, F_GETFL) | O_NONBLOCK);
    // Only the server's own sockets count: another program that took a port meanwhile would
    // answer in its place. Not every server says that its port is taken on its output (inetd
    // tells only the system log), so another program's listener says it too.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout.count()) {
        const bool ended = !running();
        std::vector<PortListener> listeners;
        for (quint16 port : ports)
            listeners.push_back(whoListensOn(m_pid, port));
        const auto count = [&](PortListener l) { return std::count(listeners.begin(), listeners.end(), l); };
        if (saysAddressInUse(output()) || count(PortListener::Other) > 0) {
            stop();
            return PortStart::PortTaken;
        }
        if (ended)
            return PortStart::Failed;
        if (count(PortListener::Us) == static_cast<qsizetype>(ports.size()))
            return PortStart::Started;
        QThread::msleep(50);
    }
    stop();
    return PortStart::Failed;
}

bool PeerProcess::startOnFreshPorts(const QString& program, int count,
                                    const std::function<QStringList(const std::vector<quint16>&)>& argsFor,
                                    const QString& workDir, std::chrono::milliseconds timeout)
{
    return tq::test::startOnFreshPorts(count, [&](const std::vector<quint16>& ports) {
        return start(program, argsFor(ports), ports, workDir, timeout);
    });
}

void PeerProcess::reap() const
{
    if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_pid = -1;
}

void PeerProcess::hold(bool on)
{
    if (!running())
        return;
    const std::vector<int> tree = processTree(m_pid);
    for (const int p : tree)
        ::kill(p, on ? SIGSTOP : SIGCONT);
    m_held = on;
    if (!on)
        return;
    // A stop takes hold of a process's threads one by one, once each is scheduled: until every
    // thread has stopped, one of them may still read and answer.
    const auto allStopped = [&] {
        for (const int p : tree) {
            const QDir tasks(QStringLiteral("/proc/%1/task").arg(p));
            for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QByteArray stat = fileBytes(tasks.filePath(task) + QStringLiteral("/stat"));
                const qsizetype state = stat.lastIndexOf(')') + 2;
                if (state > 1 && state < stat.size() && stat[state] != 'T' && stat[state] != 't')
                    return false;
            }
        }
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    while (!allStopped() && timer.elapsed() < 10000)
        QThread::msleep(1);
}

void PeerProcess::stop()
{
    if (!running())
        return;
    // A stopped process would take its SIGTERM only once continued.
    if (m_held)
        hold(false);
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
    char buffer[4096];
    ssize_t n;
    while (m_outputFd >= 0 && (n = ::read(m_outputFd, buffer, sizeof buffer)) > 0)
        m_output.append(buffer, n);
    return m_output;
}

} // namespace tq::test
