// Data service log-in: a login server that sends its reply and then keeps sending (commas, as
// fields after the last one read; or letters, as a group name that never ends), 1 KB, 64 KB and
// 1 MB of it in 100-byte writes. Measured on the thread that owns the connection (the window's
// thread in the program): its processor time per byte received, through the login connection
// and, as the floor, through a bare connection of the same component that only counts the
// bytes. The cost per byte must stay flat as the amount grows.
//
// Instructions instead of time: run under callgrind, which this program notices; each case then
// runs once between a zeroing and a dump of the counts, named after the case:
//   valgrind --tool=callgrind --separate-threads=yes bench/bin/dataservice_login_bench
// and read "totals:" of each dump's "-01" file (thread 1, the owning thread).
#include "bench/bench_main.h"
#include "marketdata/tolvane_login_port.h"

#include <QCoreApplication>
#include <valgrind/callgrind.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

const std::string kReply = "LRE,4000/127.0.0.1,5000/127.0.0.1,1,acct,apw,three,7000/127.0.0.1,x,Hello,Grp";

// A login server on a plain socket in a thread of its own: the reply, then `after` bytes of
// `fill` in 100-byte writes; it closes once the client has closed.
class SendingLoginServer {
public:
    SendingLoginServer(std::size_t after, char fill)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listener, 1);
        socklen_t n = sizeof a;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, after, fill] {
            const int c = ::accept(m_listener, nullptr, nullptr);
            if (c < 0)
                return;
            ::send(c, kReply.data(), kReply.size(), MSG_NOSIGNAL);
            const std::string piece(100, fill);
            for (std::size_t sent = 0; sent < after;) {
                const std::size_t n = std::min(piece.size(), after - sent);
                const ssize_t w = ::send(c, piece.data(), n, MSG_NOSIGNAL);
                if (w <= 0)
                    break;
                sent += static_cast<std::size_t>(w);
            }
            char b[256];
            while (::recv(c, b, sizeof b, 0) > 0) {
            }
            ::close(c);
        });
    }
    ~SendingLoginServer()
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

template <class Base>
struct Counting : Base {
    std::size_t received = 0;
    int FireDataIn(char*& data, unsigned short& length, int& eol) override
    {
        received += length;
        return Base::FireDataIn(data, length, eol);
    }
};

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One session: connect, take the reply and `after` bytes more, close. Answers the owning
// thread's processor time.
template <class Port>
double receiveOnce(std::size_t after, char fill)
{
    SendingLoginServer server(after, fill);
    Counting<Port> port;
    port.SetWinsockLoaded(1);
    port.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    port.SetRemotePort(server.port());
    port.SetAcceptData(1);
    const double start = threadCpuSeconds();
    port.SetConnected(1);
    while (port.received < kReply.size() + after)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double spent = threadCpuSeconds() - start;
    port.SetConnected(0);
    return spent;
}

template <class Port>
void BM_KeepsSending(benchmark::State& state, char fill)
{
    const std::size_t after = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(receiveOnce<Port>(after, fill));
    state.counters["ns/byte"] = benchmark::Counter(double(state.iterations()) * double(kReply.size() + after),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Floor_BareConnection(benchmark::State& state) { BM_KeepsSending<IPPort>(state, ','); }
void BM_LoginPort_CommasAfterTheReply(benchmark::State& state) { BM_KeepsSending<TolvaneLoginPort>(state, ','); }
void BM_LoginPort_GroupNameRunsOn(benchmark::State& state) { BM_KeepsSending<TolvaneLoginPort>(state, 'g'); }

#define SIZES ->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Floor_BareConnection) SIZES;
BENCHMARK(BM_LoginPort_CommasAfterTheReply) SIZES;
BENCHMARK(BM_LoginPort_GroupNameRunsOn) SIZES;

// Under callgrind: each case once, its counts dumped under its name.
void countInstructions()
{
    const struct {
        const char* name;
        double (*run)(std::size_t, char);
        char fill;
    } cases[] = {{"floor", receiveOnce<IPPort>, ','},
                 {"commas", receiveOnce<TolvaneLoginPort>, ','},
                 {"letters", receiveOnce<TolvaneLoginPort>, 'g'}};
    for (const auto& c : cases) {
        for (const std::size_t after : {std::size_t(1) << 10, std::size_t(64) << 10, std::size_t(1) << 20}) {
            const std::string name = std::string(c.name) + " " + std::to_string(after);
            CALLGRIND_ZERO_STATS;
            c.run(after, c.fill);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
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
