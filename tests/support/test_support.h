#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

namespace tq::test {

// Runs the event loop until pred() holds or the time-out passes; returns pred()'s last value.
bool waitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The bytes of a file (none when it cannot be read), and a file made to hold these bytes.
QByteArray fileBytes(const QString& path);
bool writeFileBytes(const QString& path, const QByteArray& bytes);

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeTcpPort();

// The folder of the source tree's test fixtures: tests/data/<sub>.
QString dataPath(const QString& sub);

// Locates a program: absolute paths as given, else the PATH, else the usual sbin folders.
QString findProgram(const QString& name);

// Runs program with args to its end, input on its standard input; true when it exits with 0
// within the time-out. Like PeerProcess, it starts the program with a plain fork (see there).
bool runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A real server started by a test and stopped by it (by its process id) at the end.
// It is started with a plain fork and exec, not QProcess: Qt starts a child with a vfork-style
// clone that shares the parent's memory, and the thread sanitizer's bookkeeping done in that
// child stays in the parent, so from then on the sanitizer no longer sees the starting thread's
// mutex operations and reports every later hand-over between that thread and another.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts program with args in workDir; waits until 127.0.0.1:port accepts connections.
    bool start(const QString& program, const QStringList& args, quint16 port,
               const QString& workDir = {},
               std::chrono::milliseconds timeout = std::chrono::seconds(15));
    void stop();
    bool running() const;
    QByteArray output();   // what the server wrote so far (stdout and stderr)

private:
    // Collects the child's exit status if it has ended.
    void reap() const;

    mutable int m_pid = -1;   // -1: not running
    int m_outputFd = -1;      // read end of the child's merged stdout and stderr
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool portAccepts(quint16 port);

} // namespace tq::test
