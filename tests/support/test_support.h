#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tq::test {

// Runs the event loop until pred() holds or the time-out passes; returns pred()'s last value.
// The default time-out leaves room for a machine busy with other work: a wait ends as soon as
// its condition holds, so only a failing test waits it out.
bool waitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs work on this thread (a widget's read stays on the GUI thread); when it has not returned
// within the limit, the program ends at once with a failure naming what, since a call that never
// returns cannot be abandoned, and a test must fail rather than hang.
void runWithin(std::chrono::seconds limit, const std::string& what, const std::function<void()>& work);

// The bytes of a file (none when it cannot be read), and a file made to hold these bytes.
QByteArray fileBytes(const QString& path);
bool writeFileBytes(const QString& path, const QByteArray& bytes);

// The desktop locale this run was started under by runUnderLocale, empty when it was not. What
// reads the desktop's locale once per run is tested in a fresh run under each locale.
QString localeOfThisRun();
// Runs one test of this test program ("Suite.Name") again in a fresh process whose desktop locale
// is locale (LC_ALL, LC_NUMERIC and LANG); true when it ran that test and it passed. What the run
// printed goes to said.
bool runUnderLocale(const QString& testName, const QString& locale, QByteArray* said);

// A loopback TCP port that nobody listens on for as long as this lives: it is bound and not
// listening, so every connection to it is refused and no other server can take it meanwhile.
// fd() may be handed to a server that then listens on it (a service that comes up on the port).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    quint16 port() const { return m_port; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// How one try to start a server on given ports ended, from best to worst (the worst of several
// servers' is std::max of theirs).
enum class PortStart { Started, PortTaken, Failed };

// Starts a server that cannot be told to take a port of the system's choosing (port 0): each try
// gets `count` different ports the system handed out a moment before, and a try that finds one of
// them taken meanwhile (the server says so) is made again on fresh ones. The one rule for every
// server a test starts on a named port; false when no try started it.
bool startOnFreshPorts(int count, const std::function<PortStart(const std::vector<quint16>&)>& start,
                       int tries = 20);

// True when a server's output says that the address it was to listen on is taken.
bool saysAddressInUse(const QByteArray& output);

// The folder of the source tree's test fixtures: tests/data/<sub>, an absolute path whatever
// the working folder.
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

    // Starts program with args in workDir; waits until it (or a process it started) listens on
    // every one of the ports. PortTaken: it said a port was taken, or another process holds one
    // (started or not, it is stopped again unless it started).
    PortStart start(const QString& program, const QStringList& args, const std::vector<quint16>& ports,
                    const QString& workDir = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The same on `count` fresh ports the system hands out (startOnFreshPorts): argsFor gives the
    // arguments for those ports (and writes whatever configuration names them); ports() then
    // says which they are.
    bool startOnFreshPorts(const QString& program, int count,
                           const std::function<QStringList(const std::vector<quint16>&)>& argsFor,
                           const QString& workDir = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(15));
    const std::vector<quint16>& ports() const { return m_ports; }
    quint16 port() const { return m_ports.empty() ? 0 : m_ports.front(); }
    void stop();
    bool running() const;
    QByteArray output();   // what the server wrote so far (stdout and stderr)
    // Stops (on) or continues (off) the server and every process it started, so a test can hold
    // a server that reads nothing for a while; stop() continues a held server first.
    void hold(bool on);

private:
    // Collects the child's exit status if it has ended.
    void reap() const;

    mutable int m_pid = -1;   // -1: not running
    int m_outputFd = -1;      // read end of the child's merged stdout and stderr
    QByteArray m_output;      // what was read of it so far
    std::vector<quint16> m_ports;
    bool m_held = false;
};

// Who listens on TCP port `port` (of any local address): nobody, process pid or a process
// descending from it (the server a test started), or another program that holds it.
enum class PortListener { Nobody, Us, Other };
PortListener whoListensOn(int pid, quint16 port);

} // namespace tq::test
