// Data service log-in: a login server that sends its reply and then keeps sending (commas, as
// fields after the last one read; or letters, as a group name that never ends), 1 KB, 64 KB and
// 1 MB of it in 100-byte pieces. Measured on the thread that owns the connection (the window's
// thread in the program): its processor time per byte received.
//
// The program's side is a real log-in of the data service (the service owns its login
// connection, so the quiet timer it keeps for the reply runs, as it does in the program, and the
// data connection the reply names is set up). The floor is a bare connection of the same
// component that only takes the bytes. Both take the same bytes in the same reads: the server
// sends each piece only once the one before has been read (the client's socket has received
// all that was sent and holds nothing unread), so every read is one 100-byte piece (the reply
// is one read of its own).
//
// Instructions instead of time: run under callgrind, which this program notices; each case then
// runs once between a zeroing and a dump of the counts, named after the case:
//   valgrind --tool=callgrind --separate-threads=yes bench/bin/dataservice_login_bench
// and read "totals:" of each dump's "-01" file (thread 1, the owning thread).
#include "bench/bench_main.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/tolvane_login_port.h"

#include <QCoreApplication>
#include <valgrind/callgrind.h>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kPiece = 100;

int listenOnLoopback(unsigned short& port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(s, 1);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return s;
}

// Reads until the peer closes, or closes itself on "LOU" (as the data service does).
void drainUntilClosed(int c)
{
    char b[512];
    for (;;) {
        const ssize_t n = ::recv(c, b, sizeof b, 0);
        if (n <= 0 || std::string_view(b, std::size_t(n)).find("LOU") != std::string_view::npos)
            break;
    }
    ::close(c);
}

// The data server the reply names: takes the data connection and answers nothing.
class SilentDataServer {
public:
    SilentDataServer()
    {
        m_listener = listenOnLoopback(m_port);
        m_thread = std::thread([this] {
            const int c = ::accept(m_listener, nullptr, nullptr);
            if (c >= 0)
                drainUntilClosed(c);
        });
    }
    ~SilentDataServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    unsigned short port() const { return m_port; }

private:
    int m_listener = -1;
    unsigned short m_port = 0;
    std::thread m_thread;
};

std::string replyNaming(unsigned short dataPort)
{
    return "LRE,4000/127.0.0.1,5000/127.0.0.1,1,acct,apw,three," + std::to_string(dataPort) +
           "/127.0.0.1,x,Hello,Grp";
}

// A login server on a plain socket in a thread of its own: (after "LIN" when asked to wait for
// it) the reply, then `after` bytes of `fill` in 100-byte pieces, each once the client has read
// the one before; it tells the owning thread when the client has read everything, and closes
// once the client has closed.
class PacedLoginServer {
public:
    PacedLoginServer(std::string reply, std::size_t after, char fill, bool waitForLin)
    {
        m_listener = listenOnLoopback(m_port);
        m_thread = std::thread([this, reply = std::move(reply), after, fill, waitForLin] {
            const int c = ::accept(m_listener, nullptr, nullptr);
            if (c < 0)
                return;
            char b[256];
            if (waitForLin && ::recv(c, b, sizeof b, 0) <= 0) {
                ::close(c);
                return;
            }
            std::uint64_t sent = 0;
            const auto sendPiece = [&](const char* data, std::size_t n) {
                if (::send(c, data, n, MSG_NOSIGNAL) != ssize_t(n))
                    return false;
                sent += n;
                return waitUntilRead(sent);
            };
            bool ok = sendPiece(reply.data(), reply.size());
            const std::string piece(kPiece, fill);
            for (std::size_t done = 0; ok && done < after; done += kPiece)
                ok = sendPiece(piece.data(), std::min(kPiece, after - done));
            m_allRead = true;
            // Wakes the owning thread, which waits for events.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            drainUntilClosed(c);
        });
    }
    ~PacedLoginServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    unsigned short port() const { return m_port; }
    // The client's socket, once it exists: the server watches it to pace its pieces.
    void setClientSocket(long socket) { m_client = int(socket); }
    bool allRead() const { return m_allRead; }

private:
    bool waitUntilRead(std::uint64_t sent)
    {
        for (;;) {
            const int client = m_client;
            tcp_info info{};
            socklen_t n = sizeof info;
            int unread = 0;
            if (client >= 0 && ::getsockopt(client, IPPROTO_TCP, TCP_INFO, &info, &n) == 0 &&
                info.tcpi_bytes_received >= sent && ::ioctl(client, FIONREAD, &unread) == 0 && unread == 0)
                return true;
            if (client >= 0 && info.tcpi_state != 1 /* established */ && info.tcpi_state != 0)
                return false;
            std::this_thread::yield();
        }
    }

    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_allRead{false};
    std::thread m_thread;
};

// The measured stretch: the owning thread's processor time, and under callgrind its
// instructions, zeroed at the start and dumped at the end under the case's name.
struct Measured {
    const char* countAs = nullptr;
    double start = 0;
    double spent = 0;
};

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void pumpUntil(const PacedLoginServer& server)
{
    while (!server.allRead())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The floor: a bare connection takes the bytes. Answers the owning thread's processor time.
void beginMeasuring(Measured& m)
{
    if (m.countAs)
        CALLGRIND_ZERO_STATS;
    m.start = threadCpuSeconds();
}

void endMeasuring(Measured& m)
{
    m.spent = threadCpuSeconds() - m.start;
    if (m.countAs)
        CALLGRIND_DUMP_STATS_AT(m.countAs);
}

double floorOnce(std::size_t after, char fill, const char* countAs)
{
    SilentDataServer data;
    PacedLoginServer server(replyNaming(data.port()), after, fill, false);
    IPPort port;
    port.SetWinsockLoaded(1);
    port.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    port.SetRemotePort(server.port());
    port.SetAcceptData(1);
    Measured m{countAs};
    beginMeasuring(m);
    port.SetConnected(1);
    server.setClientSocket(port.GetSocketHandle());
    pumpUntil(server);
    endMeasuring(m);
    port.SetConnected(0);
    return m.spent;
}

// The program: the data service logs in (the login connection, its reply with the quiet timer,
// the data connection), and its login connection takes the bytes that follow the reply.
double programOnce(std::size_t after, char fill, const char* countAs)
{
    SilentDataServer data;
    PacedLoginServer server(replyNaming(data.port()), after, fill, true);
    auto service = std::make_unique<CRankDataService>([](const std::string&, const std::string&) { return std::string(); });
    CDataServiceSettings& settings = service->Settings();
    settings.user = "bob";
    settings.password = "pw";
    settings.useAdvanced = 1;
    settings.serverHost = "127.0.0.1";
    settings.serverPort = server.port();
    settings.controlLocalPort = 0;
    settings.dataLocalPort = 0;
    Measured m{countAs};
    beginMeasuring(m);
    service->BeginLogin();
    server.setClientSocket(service->LoginPort().GetSocketHandle());
    pumpUntil(server);
    endMeasuring(m);
    if (!service->IsLoggedIn())
        std::fprintf(stderr, "the log-in did not succeed: %s\n", service->LoginResult().c_str());
    service.reset();
    return m.spent;
}

std::size_t bytesOf(std::size_t after, unsigned short dataPort)
{
    return replyNaming(dataPort).size() + after;
}

template <double (*Once)(std::size_t, char, const char*)>
void BM_KeepsSending(benchmark::State& state, char fill)
{
    const std::size_t after = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(Once(after, fill, nullptr));
    state.counters["ns/byte"] = benchmark::Counter(double(state.iterations()) * double(bytesOf(after, 40000)),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Floor_BareConnection(benchmark::State& state) { BM_KeepsSending<floorOnce>(state, ','); }
void BM_LoginPort_CommasAfterTheReply(benchmark::State& state) { BM_KeepsSending<programOnce>(state, ','); }
void BM_LoginPort_GroupNameRunsOn(benchmark::State& state) { BM_KeepsSending<programOnce>(state, 'g'); }

#define SIZES ->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Floor_BareConnection) SIZES;
BENCHMARK(BM_LoginPort_CommasAfterTheReply) SIZES;
BENCHMARK(BM_LoginPort_GroupNameRunsOn) SIZES;

// Under callgrind: each case once, its counts dumped under its name.
void countInstructions()
{
    const struct {
        const char* name;
        double (*run)(std::size_t, char, const char*);
        char fill;
    } cases[] = {{"floor", floorOnce, ','}, {"commas", programOnce, ','}, {"letters", programOnce, 'g'}};
    for (const auto& c : cases) {
        for (const std::size_t after : {std::size_t(1) << 10, std::size_t(64) << 10, std::size_t(1) << 20}) {
            const std::string name = std::string(c.name) + " " + std::to_string(after);
            c.run(after, c.fill, name.c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (RUNNING_ON_VALGRIND) {
        countInstructions();
        return 0;
    }
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
