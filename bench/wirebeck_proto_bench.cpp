// wirebeck protocol clients and coders, each beside a floor or peer measured in the same run:
//   BM_HttpDownload/<mode> - a 32 MB file from a local nginx, curl and the HTTP component taking
//                            turns, both writing every byte to /dev/null: mode 0 the component
//                            with LocalFile /dev/null (curl -o /dev/null), mode 1 a FireTransfer
//                            handler writing each piece to /dev/null. Times are curl's own
//                            transfer time (time_total) and the component's connect to last
//                            byte; `vs_curl` is the ratio of the medians' rates (1 = as fast).
//                            Given two cores or more (taskset), nginx runs on the last alone
//   BM_Copy                - a plain copy of the coders' 8 MB input (the floor)
//   BM_Base64Encode/Decode - MB/s with `vs_reference` (OpenSSL's base64, measured just before)
//   BM_QuotedPrintableEncode/Decode - MB/s with `vs_copy` (no reference coder is at hand)
#include "bench/bench_main.h"
#include "proto_peers.h"
#include "wirebeck/code_sink.h"
#include "wirebeck/code_source.h"
#include "wirebeck/coding_algorithms.h"
#include "wirebeck/http.h"

#include <QCoreApplication>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <openssl/evp.h>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <vector>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr qint64 kFileSize = 32 * 1024 * 1024;
constexpr std::size_t kCodingInput = 8 * 1024 * 1024;

std::unique_ptr<proto_test::HttpPeer> g_peer;
std::string g_url;
double g_copyRate = 0;

using Clock = std::chrono::steady_clock;

// With two cores or more, nginx gets the last one to itself and the clients (the component and
// curl, in turns) the others: when they share the server's core, where the scheduler happens to
// put them moves the ratio by a third from run to run.
void startPeerOnACoreOfItsOwn()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) {
        g_peer = std::make_unique<proto_test::HttpPeer>();
        return;
    }
    int server = CPU_SETSIZE - 1;
    while (!CPU_ISSET(server, &all))
        --server;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(server, &one);
    sched_setaffinity(0, sizeof one, &one);   // nginx inherits it
    g_peer = std::make_unique<proto_test::HttpPeer>();
    cpu_set_t rest = all;
    CPU_CLR(server, &rest);
    sched_setaffinity(0, sizeof rest, &rest);
}

bool startPeer()
{
    if (g_peer)
        return g_peer->ok();
    startPeerOnACoreOfItsOwn();
    if (!g_peer->ok())
        return false;
    QFile f(g_peer->path("html/big.bin"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 131 + i / 7);
    for (qint64 done = 0; done < kFileSize; done += block.size())
        f.write(block);
    // On disk before the first download: the kernel writing 32 MB back during the runs slowed
    // some of them by a third.
    if (!f.flush() || ::fdatasync(f.handle()) != 0)
        return false;
    g_url = "http://127.0.0.1:" + std::to_string(g_peer->port()) + "/big.bin";
    return true;
}

// curl's own transfer time (time_total: connect, request and the whole body), not the life of
// the process, which adds its start-up and exit to every download. 0 on failure.
double CurlSeconds()
{
    QProcess curl;
    curl.start("curl", {"-s", "-f", "-o", "/dev/null", "-w", "%{time_total}",
                        QString::fromStdString(g_url)});
    bool ok = false;
    const double t = curl.waitForFinished(60000) && curl.exitCode() == 0
                         ? QString::fromUtf8(curl.readAllStandardOutput()).trimmed().toDouble(&ok)
                         : 0.0;
    return ok ? t : 0.0;
}

// Writes every piece it is handed to /dev/null, as curl writes its output.
class WritingHttp : public HTTP {
public:
    WritingHttp() : m_fd(::open("/dev/null", O_WRONLY)) { SetWinsockLoaded(1); }
    ~WritingHttp() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    long long received = 0;
    long long pieces = 0;
    bool writeEach = false;
    int FireTransfer(long&, char*& data, unsigned short& length) override
    {
        received += length;
        ++pieces;
        if (writeEach && ::write(m_fd, data, length) != length)
            return 1;
        return 0;
    }

private:
    int m_fd;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_HttpDownload(benchmark::State& state)
{
    if (!startPeer()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    const bool callback = state.range(0) == 1;
    WritingHttp http;
    http.writeEach = callback;
    if (!callback)
        http.SetLocalFile(const_cast<char*>("/dev/null"));
    std::vector<double> component, curl;
    long long pieces = 0;
    for (auto _ : state) {
        const double c = CurlSeconds();
        if (c <= 0) {
            state.SkipWithError("curl failed");
            return;
        }
        curl.push_back(c);
        http.received = 0;
        http.pieces = 0;
        const auto start = Clock::now();
        http.SetURL(const_cast<char*>(g_url.c_str()));
        if (http.SetAction(1) != 0 || http.received != kFileSize) {
            state.SkipWithError(http.GetLastError() ? http.GetLastError() : "short download");
            return;
        }
        component.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        pieces = http.pieces;
        state.SetIterationTime(component.back());
    }
    state.counters["transfer_s_median"] = Median(component);
    state.counters["curl_transfer_s_median"] = Median(curl);
    state.counters["vs_curl"] = Median(curl) / Median(component);
    state.counters["bytes_per_piece"] = double(kFileSize) / double(pieces);
    state.SetBytesProcessed(kFileSize * state.iterations());
}
BENCHMARK(BM_HttpDownload)->ArgName("callback")->Arg(0)->Arg(1)->Iterations(9)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const std::string& codingInput()
{
    static const std::string input = [] {
        std::string s(kCodingInput, '\0');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = (i % 73 == 72) ? '\n' : char(32 + (i * 7 + i / 13) % 95);
        return s;
    }();
    return input;
}

using Coder = int (*)(wb::CodeSource&, wb::CodeSink&);

int base64Encode(wb::CodeSource& in, wb::CodeSink& out) { return wb::coding::base64Encode(in, out, 0); }
int qpEncode(wb::CodeSource& in, wb::CodeSink& out) { return wb::coding::quotedPrintableEncode(in, out, 0); }

std::string code(Coder coder, const std::string& input)
{
    wb::CodeSource in;
    in.openMemory(input.data(), input.size(), false);
    std::string out;
    wb::CodeSink sink;
    sink.openMemory(out, false);
    out.reserve(input.size() * 3 / 2);
    coder(in, sink);
    return out;
}

void BM_Copy(benchmark::State& state)
{
    const std::string& input = codingInput();
    std::string out(input.size(), '\0');
    const auto start = Clock::now();
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_copyRate = double(input.size()) * double(state.iterations()) / seconds;
    state.SetBytesProcessed(std::int64_t(input.size()) * state.iterations());
}

// Throughput of one coder over `input`, in input bytes per second.
void runCoder(benchmark::State& state, Coder coder, const std::string& input)
{
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(code(coder, input));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = double(input.size()) * double(state.iterations()) / seconds;
    state.SetBytesProcessed(std::int64_t(input.size()) * state.iterations());
    state.counters["MB_per_s"] = rate / 1e6;
    if (g_copyRate > 0)
        state.counters["vs_copy"] = rate / g_copyRate;
}

// The reference coder: OpenSSL's streaming base64 (lines of 64 characters), run over the same
// input, its output into a string as the component's sink writes one.
double g_referenceEncodeRate = 0;
double g_referenceDecodeRate = 0;

std::string referenceBase64(const std::string& input, bool encode)
{
    std::string out(input.size() * 3 / 2 + 80, '\0');
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    int n = 0, total = 0;
    if (encode) {
        EVP_EncodeInit(ctx);
        EVP_EncodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(input.data()), int(input.size()));
        total = n;
        EVP_EncodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &n);
    } else {
        EVP_DecodeInit(ctx);
        EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(input.data()), int(input.size()));
        total = n;
        EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &n);
    }
    EVP_ENCODE_CTX_free(ctx);
    out.resize(std::size_t(total + n));
    return out;
}

void runReference(benchmark::State& state, const std::string& input, bool encode, double& rateOut)
{
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceBase64(input, encode));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rateOut = double(input.size()) * double(state.iterations()) / seconds;
    state.SetBytesProcessed(std::int64_t(input.size()) * state.iterations());
    state.counters["MB_per_s"] = rateOut / 1e6;
}

const std::string& base64Encoded()
{
    static const std::string encoded = code(base64Encode, codingInput());
    return encoded;
}

void BM_ReferenceBase64Encode(benchmark::State& state)
{
    runReference(state, codingInput(), true, g_referenceEncodeRate);
}
void BM_ReferenceBase64Decode(benchmark::State& state)
{
    runReference(state, base64Encoded(), false, g_referenceDecodeRate);
}
void BM_Base64Encode(benchmark::State& state)
{
    runCoder(state, base64Encode, codingInput());
    if (g_referenceEncodeRate > 0)
        state.counters["vs_reference"] = state.counters["MB_per_s"] * 1e6 / g_referenceEncodeRate;
}
void BM_Base64Decode(benchmark::State& state)
{
    if (code(wb::coding::base64Decode, base64Encoded()) != codingInput() ||
        referenceBase64(base64Encoded(), false) != codingInput()) {
        state.SkipWithError("the coders do not give the input back");
        return;
    }
    runCoder(state, wb::coding::base64Decode, base64Encoded());
    if (g_referenceDecodeRate > 0)
        state.counters["vs_reference"] = state.counters["MB_per_s"] * 1e6 / g_referenceDecodeRate;
}
void BM_QuotedPrintableEncode(benchmark::State& state) { runCoder(state, qpEncode, codingInput()); }
void BM_QuotedPrintableDecode(benchmark::State& state)
{
    static const std::string encoded = code(qpEncode, codingInput());
    runCoder(state, wb::coding::quotedPrintableDecode, encoded);
}

BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceBase64Encode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceBase64Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuotedPrintableEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuotedPrintableDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rc = tq::bench::RunSelectedBenchmarks(argc, argv);
    g_peer.reset();
    return rc;
}
