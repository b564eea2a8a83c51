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

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeTcpPort();

// The folder of the source tree's test fixtures: tests/data/<sub>.
QString dataPath(const QString& sub);

// Locates a program: absolute paths as given, else the PATH, else the usual sbin folders.
QString findProgram(const QString& name);

// A real server started by a test and stopped by it (by its process id) at the end.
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
    QProcess m_process;
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool portAccepts(quint16 port);

} // namespace tq::test
