// IPPort -> IPDaemon over loopback, beside plain POSIX sockets in the same run:
//   BM_PosixStreamLines(Spin/Capped) / BM_IPPortToIPDaemonLines - 100-byte lines: MB/s, lines/s
//   BM_PosixConnect / BM_IPPortConnect              - connection set-up (connect, accept, close)
// Each component benchmark reports `vs_posix`: its rate as a fraction of the POSIX floor's,
// whose rounds (or cycles) alternate with the component's on the same clock (see there). The
// line floor keeps the system's default socket buffers (what a program written against POSIX
// gets); `vs_posix_capped` compares with a floor, alternating with it too, whose buffers are
// capped at 64 KB as the components' largest buffer sizes are, and `vs_posix_epoll` with one
// that waits through an epoll set as the components' thread does. Each of those copies half of
// what the components must do; `vs_posix_combined` compares with the floor that does both (the
// like-for-like one): the buffer sizes the benchmark's callers set, applied to the sockets when
// and where the components apply them, the wait through an epoll set, and each line handed to
// a DataIn handler as the daemon hands it to its caller.
#include "bench/bench_main.h"
#include "wirebeck/ipdaemon.h"
#include "wirebeck/ipport.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kLineLength = 100;
constexpr std::size_t kLinesPerRound = 80000;   // 8 MB per iteration
// Both sides send in pieces of this size, which is not a whole number of lines: a read mostly
// ends inside a line, as a feed's reads do, and the line's start waits for its rest.
constexpr std::size_t kSendPiece = 64050;
double g_posixLineRate = 0;      // lines per second of the floor, measured first
double g_posixConnectRate = 0;   // connections per second of the floor

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

char* text(const char* s) { return const_cast<char*>(s); }

std::string makeBlock(std::size_t lines)
{
    std::string line(kLineLength - 1, 'q');
    line += '\n';
    std::string block;
    block.reserve(lines * kLineLength);
    for (std::size_t i = 0; i < lines; ++i)
        block += line;
    return block;
}

constexpr int kCallersBufferSize = 65535;   // what the benchmark's callers set
constexpr int kDefaultBufferSize = 2048;    // the components' own default

void setBufferSizes(int fd, int receive, int send)
{
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send, sizeof send);
}

// With `asTheDaemon`, the daemon's buffer sizes in the benchmark (receive set by the caller,
// send its default), set before it listens, as the daemon sets them.
int posixListener(unsigned short& port, bool asTheDaemon = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (asTheDaemon)
        setBufferSizes(fd, kCallersBufferSize, kDefaultBufferSize);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// With `asThePort`, the port's buffer sizes in the benchmark (receive its default, send set by
// the caller), set before it connects, as the port sets them.
int posixConnect(unsigned short port, bool asThePort = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (asThePort)
        setBufferSizes(fd, kDefaultBufferSize, kCallersBufferSize);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

void setRates(benchmark::State& state, std::size_t bytes, std::size_t lines)
{
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["lines_per_s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

// The floors: one connected pair of non-blocking POSIX sockets served by one thread, as the
// components are: it sends the block in pieces of kSendPiece bytes while the peer takes
// what has arrived in 64 KB reads and cuts it into lines (memchr), handing each line to a
// counting call; the connection stays open across rounds, as the components' does.
//
// The two floors differ in how the thread learns that data has arrived. The event-driven one
// sends and then waits in poll() for the receiving socket, once per round, as any program
// built on readiness does and as the components do through the event loop; it is the floor
// of `vs_posix`. The spinning one never waits: it retries the receive until data is there,
// which only a thread that owns both ends of the pair can afford; `vs_posix_spin` compares
// with it.
//
// A third floor, `vs_posix_epoll`, learns of its data as the components' thread does: poll()
// watches an epoll set holding the receiving socket (beside an idle descriptor, as an event
// loop has its own wake-up descriptor), then epoll_wait says which socket is ready. It costs
// one system call more per read than the plain floor: what waiting through a set costs before
// any of the library's own work.
//
// The combined floor, `vs_posix_combined`, sizes its buffers as the components size theirs for
// the benchmark's callers, at the same moments: the listening socket takes the daemon's receive
// and send sizes (65,535 set by the caller, 2,048 by default) before it listens, and the accepted
// socket inherits them; the client takes the port's (2,048 and 65,535) before it connects. Set
// before the handshake, the receive size also bounds the window the connection agrees on, which
// a size set afterwards does not. It waits through an epoll set as the third floor does.
//
// Each line goes to a consumer that does what the component benchmark's DataIn handler does
// (counts the line and its bytes), through a call that cannot be inlined, as an event handler
// cannot be. The combined floor hands each line over as the daemon's caller gets it: through the
// handler's virtual DataIn with the connection id, the text, its length and the EOL flag by
// reference, the text terminated; the other floors pass the line and its length to a plain call.
struct LineTally {
    std::size_t lines = 0, bytes = 0;
};
__attribute__((noinline)) void takeLine(LineTally& tally, const char*, std::size_t length)
{
    ++tally.lines;
    tally.bytes += length + 1;
}

class LineEvent {
public:
    virtual ~LineEvent() = default;
    virtual int FireDataIn(unsigned short& id, char*& text, unsigned short& length, int& eol) = 0;
};

class CountingLineEvent final : public LineEvent {
public:
    explicit CountingLineEvent(LineTally& tally) : m_tally(tally) {}
    __attribute__((noinline)) int FireDataIn(unsigned short&, char*&, unsigned short& length, int&) override
    {
        ++m_tally.lines;
        m_tally.bytes += length + 1;
        return 0;
    }

private:
    LineTally& m_tally;
};

double g_posixSpinLineRate = 0;

double g_posixCappedLineRate = 0;

// How a floor's sockets get their buffer sizes: the system's, capped at 64 KB once connected,
// or as the components apply their callers' sizes, and its lines their consumer (see above).
enum class FloorBuffers { System, Capped, AsTheComponents };
enum class LineDelivery { Call, AsTheEvent };

// One connected POSIX pair and its receiver's state, kept across rounds.
class PosixLinePair {
public:
    explicit PosixLinePair(FloorBuffers buffers, bool throughEpollSet = false,
                           LineDelivery delivery = LineDelivery::Call)
    {
        if (delivery == LineDelivery::AsTheEvent)
            m_event = std::make_unique<CountingLineEvent>(tally);
        unsigned short port = 0;
        const bool asTheComponents = buffers == FloorBuffers::AsTheComponents;
        m_listener = posixListener(port, asTheComponents);
        m_client = posixConnect(port, asTheComponents);
        m_served = ::accept(m_listener, nullptr, nullptr);
        if (buffers == FloorBuffers::Capped) {
            int bufferSize = kCallersBufferSize;
            ::setsockopt(m_client, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
            ::setsockopt(m_served, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
        }
        if (throughEpollSet) {
            m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
            m_idle = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = m_served;
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_served, &ev);
        }
        m_buf.resize(65536 + 2048);
    }
    ~PosixLinePair()
    {
        if (m_epoll >= 0) {
            ::close(m_epoll);
            ::close(m_idle);
        }
        ::close(m_client);
        ::close(m_served);
        ::close(m_listener);
    }
    PosixLinePair(const PosixLinePair&) = delete;
    PosixLinePair& operator=(const PosixLinePair&) = delete;

    // Sends the block and counts its lines at the receiver.
    void round(const std::string& block, bool waitInPoll)
    {
        const std::size_t target = tally.lines + kLinesPerRound;
        std::size_t offset = 0;
        while (tally.lines < target) {
            if (offset < block.size()) {
                const std::size_t piece = std::min<std::size_t>(kSendPiece, block.size() - offset);
                const ssize_t n = ::send(m_client, block.data() + offset, piece, MSG_DONTWAIT | MSG_NOSIGNAL);
                m_sendBlocked = n < 0;
                if (n > 0)
                    offset += std::size_t(n);
            }
            if (waitInPoll && m_epoll >= 0) {
                pollfd fds[3] = {{m_idle, POLLIN, 0}, {m_epoll, POLLIN, 0}, {m_client, short(m_sendBlocked ? POLLOUT : 0), 0}};
                ::poll(fds, m_sendBlocked ? 3 : 2, -1);
                epoll_event ready[64];
                if (!(fds[1].revents & POLLIN) || ::epoll_wait(m_epoll, ready, 64, 0) <= 0)
                    continue;
            }
            else if (waitInPoll) {
                pollfd fds[2] = {{m_served, POLLIN, 0}, {m_client, short(m_sendBlocked ? POLLOUT : 0), 0}};
                ::poll(fds, m_sendBlocked ? 2 : 1, -1);
                if (!(fds[0].revents & POLLIN))
                    continue;
            }
            const ssize_t n = ::recv(m_served, m_buf.data() + m_held, 65536, MSG_DONTWAIT);
            if (n <= 0)
                continue;
            bytes += std::size_t(n);
            char* p = m_buf.data();
            char* const end = m_buf.data() + m_held + std::size_t(n);
            if (LineEvent* const event = m_event.get()) {
                while (char* const eol = static_cast<char*>(std::memchr(p, '\n', std::size_t(end - p)))) {
                    *eol = '\0';
                    unsigned short id = 1, length = static_cast<unsigned short>(eol - p);
                    int eolFlag = 1;
                    char* line = p;
                    event->FireDataIn(id, line, length, eolFlag);
                    p = eol + 1;
                }
            }
            else {
                while (char* const eol = static_cast<char*>(std::memchr(p, '\n', std::size_t(end - p)))) {
                    takeLine(tally, p, std::size_t(eol - p));
                    p = eol + 1;
                }
            }
            m_held = std::size_t(end - p);
            std::memmove(m_buf.data(), p, m_held);
        }
    }

    LineTally tally;
    std::size_t bytes = 0;   // received

private:
    int m_listener = -1, m_client = -1, m_served = -1;
    int m_epoll = -1, m_idle = -1;   // the set watched in place of the socket, and the idle one
    std::unique_ptr<LineEvent> m_event;   // the lines' consumer when they go as the event's
    std::vector<char> m_buf;
    std::size_t m_held = 0;   // bytes of an unfinished line kept at the front of m_buf
    bool m_sendBlocked = false;
};

void posixStreamLines(benchmark::State& state, bool waitInPoll, double& rate, bool capped = false)
{
    const std::string block = makeBlock(kLinesPerRound);
    PosixLinePair pair(capped ? FloorBuffers::Capped : FloorBuffers::System);
    const auto start = Clock::now();
    for (auto _ : state)
        pair.round(block, waitInPoll);
    rate = double(pair.tally.lines) / secondsSince(start);
    setRates(state, pair.bytes, pair.tally.lines);
}

void BM_PosixStreamLines(benchmark::State& state) { posixStreamLines(state, true, g_posixLineRate); }
void BM_PosixStreamLinesSpin(benchmark::State& state) { posixStreamLines(state, false, g_posixSpinLineRate); }
void BM_PosixStreamLinesCapped(benchmark::State& state)
{
    posixStreamLines(state, true, g_posixCappedLineRate, true);
}

class CountingDaemon : public IPDaemon {
public:
    int FireConnected(unsigned short& id, unsigned short&, char*&) override
    {
        ++connections;
        if (lineMode)
            SetEOL(id, text("\n"), 1);
        return 0;
    }
    int FireDataIn(unsigned short&, char*&, unsigned short& length, int&) override
    {
        ++tally.lines;
        tally.bytes += length + 1;
        return 0;
    }
    int FireDisconnected(unsigned short&, unsigned short&, char*&) override
    {
        ++disconnections;
        return 0;
    }
    bool lineMode = true;
    LineTally tally;
    std::size_t connections = 0, disconnections = 0;
};

class SendingPort : public IPPort {
public:
    int FireConnected(unsigned short& status, char*&) override
    {
        connected = status == 0;
        done = true;
        return 0;
    }
    int FireReadyToSend() override
    {
        ready = true;
        return 0;
    }
    bool connected = false, done = false, ready = false;
};

template <typename Pred>
void pumpUntil(Pred pred)
{
    while (!pred())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_IPPortToIPDaemonLines(benchmark::State& state)
{
    const std::string block = makeBlock(kLinesPerRound);
    CountingDaemon daemon;
    daemon.SetWinsockLoaded(1);
    daemon.SetLocalHost(text("127.0.0.1"));
    daemon.SetInBufferSize(65535);
    daemon.SetListening(1);
    SendingPort port;
    port.SetWinsockLoaded(1);
    port.SetOutBufferSize(65535);
    port.SetRemoteHost(text("127.0.0.1"));
    port.SetRemotePort(daemon.GetLocalPort());
    port.SetConnected(1);
    pumpUntil([&] { return port.done && daemon.connections == 1; });
    if (!port.connected) {
        state.SkipWithError("connection failed");
        return;
    }
    // The floors' rounds alternate with the component's, each timed on the same clock, so that
    // a change in the machine's load meets all alike.
    PosixLinePair floor(FloorBuffers::System), cappedFloor(FloorBuffers::Capped),
        epollFloor(FloorBuffers::System, true), combinedFloor(FloorBuffers::AsTheComponents, true, LineDelivery::AsTheEvent);
    double componentSeconds = 0, floorSeconds = 0, cappedSeconds = 0, epollSeconds = 0, combinedSeconds = 0;
    const std::size_t startLines = daemon.tally.lines;
    for (auto _ : state) {
        auto start = Clock::now();
        floor.round(block, true);
        floorSeconds += secondsSince(start);

        start = Clock::now();
        cappedFloor.round(block, true);
        cappedSeconds += secondsSince(start);

        start = Clock::now();
        epollFloor.round(block, true);
        epollSeconds += secondsSince(start);

        start = Clock::now();
        combinedFloor.round(block, true);
        combinedSeconds += secondsSince(start);

        start = Clock::now();
        const std::size_t target = daemon.tally.lines + kLinesPerRound;
        std::size_t offset = 0;
        while (offset < block.size()) {
            const auto piece = static_cast<unsigned short>(std::min<std::size_t>(kSendPiece, block.size() - offset));
            port.ready = false;
            const int rc = port.SetDataToSend(const_cast<char*>(block.data()) + offset, piece);
            if (rc == 0) {
                offset += piece;
                QCoreApplication::processEvents();
            }
            else if (rc == 10035) {
                offset += std::size_t(port.GetBytesSent());
                pumpUntil([&] { return port.ready; });
            }
            else {
                state.SkipWithError("send failed");
                return;
            }
        }
        pumpUntil([&] { return daemon.tally.lines >= target; });
        componentSeconds += secondsSince(start);
    }
    // The iteration's time holds all five rounds: the rates are each side's own.
    const std::size_t lines = daemon.tally.lines - startLines;
    if (componentSeconds <= 0 || floorSeconds <= 0 || cappedSeconds <= 0 || epollSeconds <= 0 ||
        combinedSeconds <= 0)
        return;
    const double rate = double(lines) / componentSeconds;
    state.counters["lines_per_s"] = rate;
    state.counters["MB_per_s"] = double(lines * kLineLength) / componentSeconds / 1e6;
    state.counters["posix_lines_per_s"] = double(floor.tally.lines) / floorSeconds;
    state.counters["vs_posix"] = rate / (double(floor.tally.lines) / floorSeconds);
    state.counters["vs_posix_capped"] = rate / (double(cappedFloor.tally.lines) / cappedSeconds);
    state.counters["vs_posix_epoll"] = rate / (double(epollFloor.tally.lines) / epollSeconds);
    state.counters["vs_posix_combined"] = rate / (double(combinedFloor.tally.lines) / combinedSeconds);
    // The combined floor against the default-buffer pair: what the callers' sizes and the wait cost.
    state.counters["combined_vs_posix"] = (double(combinedFloor.tally.lines) / combinedSeconds) /
                                          (double(floor.tally.lines) / floorSeconds);
    // The floors measured alone before this benchmark, for comparison with earlier figures.
    if (g_posixLineRate > 0)
        state.counters["vs_posix_alone"] = rate / g_posixLineRate;
    if (g_posixSpinLineRate > 0)
        state.counters["vs_posix_spin"] = rate / g_posixSpinLineRate;
    if (g_posixCappedLineRate > 0)
        state.counters["vs_posix_capped_alone"] = rate / g_posixCappedLineRate;
}

// One connect-and-close cycle of the floor: a blocking POSIX client, accepted and closed by a
// POSIX server, the client closing first as the component's client does.
void posixConnectCycle(int listener, unsigned short port)
{
    const int client = posixConnect(port);
    const int served = ::accept(listener, nullptr, nullptr);
    ::close(client);
    ::close(served);
}

void BM_PosixConnect(benchmark::State& state)
{
    unsigned short port = 0;
    const int listener = posixListener(port);
    const auto start = Clock::now();
    for (auto _ : state)
        posixConnectCycle(listener, port);
    g_posixConnectRate = double(state.iterations()) / secondsSince(start);
    ::close(listener);
    state.counters["connects_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The component's cycles alternate with the floor's, each timed on the same clock: every
// connection leaves a closed one waiting out its time in the system's tables, which slows the
// connects after it, so two loops run one after the other would not meet the same system.
void BM_IPPortConnect(benchmark::State& state)
{
    CountingDaemon daemon;
    daemon.lineMode = false;
    daemon.SetWinsockLoaded(1);
    daemon.SetLocalHost(text("127.0.0.1"));
    daemon.SetListening(1);
    SendingPort port;
    port.SetWinsockLoaded(1);
    port.SetRemoteHost(text("127.0.0.1"));
    port.SetRemotePort(daemon.GetLocalPort());
    unsigned short posixPort = 0;
    const int listener = posixListener(posixPort);
    std::size_t failed = 0;
    double componentSeconds = 0, posixSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        posixConnectCycle(listener, posixPort);
        posixSeconds += secondsSince(start);

        start = Clock::now();
        port.done = false;
        const std::size_t accepted = daemon.connections, closed = daemon.disconnections;
        if (port.SetConnected(1) != 0) {
            ++failed;
            continue;
        }
        // A failed attempt ends in FireConnected with its error; only a made connection is
        // waited for at the daemon.
        pumpUntil([&] { return port.done; });
        if (!port.connected) {
            ++failed;
            continue;
        }
        pumpUntil([&] { return daemon.connections > accepted; });
        port.SetConnected(0);
        pumpUntil([&] { return daemon.disconnections > closed; });
        componentSeconds += secondsSince(start);
    }
    ::close(listener);
    const double cycles = double(state.iterations());
    if (componentSeconds > 0 && posixSeconds > 0) {
        state.counters["connects_per_s"] = cycles / componentSeconds;
        state.counters["posix_connects_per_s"] = cycles / posixSeconds;
        state.counters["vs_posix"] = posixSeconds / componentSeconds;
    }
    // The floor measured alone before this benchmark, for comparison with earlier figures.
    if (g_posixConnectRate > 0 && componentSeconds > 0)
        state.counters["vs_posix_alone"] = cycles / componentSeconds / g_posixConnectRate;
    state.counters["failed_connects"] = double(failed);
}

BENCHMARK(BM_PosixStreamLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosixStreamLinesSpin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosixStreamLinesCapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IPPortToIPDaemonLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosixConnect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_IPPortConnect)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
