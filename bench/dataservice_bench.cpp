// Data service: series records decoded per second from DSB blocks, and requests per second
// through the request thread against the simulated data service, each beside a floor measured
// in the same run (a bare nibble walk; bare request/reply round trips on a plain socket).
#include "bench/bench_main.h"
#include "marketdata/data_port_stream.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/rank_reply_parser.h"
#include "marketdata/series_block_decoder.h"
#include "marketdata/tolvane_ip_port.h"
#include "sim/dataservice/data_service_sim.h"
#include "sim/dataservice/series_block_encoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

namespace {

constexpr int kRecordsPerBlock = 200;
constexpr int kBlocks = 50;

// Builds a stream of kBlocks framed series blocks (50 blocks of 200 records, 10,000 in all) for
// the series id, with only the last block flagged as the final one; every benchmark below counts
// those 10,000 records per iteration.
std::string makeStream(std::uint16_t id)
{
    std::string stream;
    for (int b = 0; b < kBlocks; ++b) {
        std::vector<dssim::SeriesPoint> pts;
        for (int i = 0; i < kRecordsPerBlock; ++i) {
            const int n = b * kRecordsPerBlock + i;
            // 336 is 12 months of 28 days, so the year moves every 336 records, the month every 28
            // and the day runs 1 to 28 and stays valid in every month; for n = 400 the point is
            // 1991, month 3, day 9, value 1148.0.
            pts.push_back({1990 + n / 336, 1 + (n / 28) % 12, 1 + n % 28, 1000.0 + n * 0.37});
        }
        stream += dssim::FrameSeriesBlock(dssim::EncodeSeriesPayload(id, b == kBlocks - 1, pts));
    }
    return stream;
}

// Floor: touch every nibble of the same bytes once (what any decoder must at least do).
void BM_Floor_NibbleWalk(benchmark::State& state)
{
    const std::string stream = makeStream(1);
    std::uint64_t sum = 0;
    for (auto _ : state) {
        // Only adds the high and low nibble of each byte, so it gives a lower bound for any
        // decoder reading the same bytes.
        for (unsigned char c : stream)
            sum += (c >> 4) + (c & 15u);
        benchmark::DoNotOptimize(sum);
    }
    // An iteration-invariant rate multiplies the count by the iterations and divides by the time,
    // so this reads as records decoded per second.
    state.counters["records/s"] =
        benchmark::Counter(double(kBlocks * kRecordsPerBlock), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Floor_NibbleWalk);

// Decoding alone.
void BM_DecodeBlocks(benchmark::State& state)
{
    const std::string stream = makeStream(1);
    struct Sink : CDataPortStream::Sink {
        double sum = 0;
        bool OnSeriesBlock(const std::uint8_t* p, std::size_t n) override
        {
            SeriesBlockHeader h;
            // The header is read first only for its record count, which bounds the loop below.
            CSeriesBlockDecoder::ReadHeader(p, n, h);
            CSeriesBlockDecoder dec(p, n);
            SeriesDate d;
            double v;
            // Stops at the header's record count or when the decoder yields no more records,
            // whichever comes first.
            for (unsigned i = 0; i < h.recordCount && dec.Next(d, v); ++i)
                sum += v + SeriesDateToFeedTime(d.year, d.month, d.day);
            return true;
        }
        bool OnGroupSectorText(const char*) override { return true; }
        bool OnKeepAlive() override { return true; }
        bool OnServerDataValid() override { return true; }
    } sink;
    CDataPortStream port(sink);
    std::string buffer;
    for (auto _ : state) {
        // A copy of the same stream is fed on every pass, and the copy is inside the timed loop.
        buffer = stream;
        port.Feed(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(sink.sum);
    }
    state.counters["records/s"] =
        benchmark::Counter(double(kBlocks * kRecordsPerBlock), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeBlocks);

// The whole path of a reply: stream reassembly in 30000-byte chunks, decoding, cache insertion.
void BM_DecodeIntoCache(benchmark::State& state)
{
    const std::string stream = makeStream(1);
    CRankCellAccess cells;
    CRankSeriesCache cache;
    CRankRequestList requests;
    CRankCatalogue catalogue;
    CRankReplyParser parser(requests, cache, cells);
    struct Sink : CDataPortStream::Sink {
        CRankReplyParser* parser;
        bool OnSeriesBlock(const std::uint8_t* p, std::size_t n) override
        {
            // Only a Malformed result becomes false; every other parse result is passed on as
            // handled.
            return parser->ParseSeriesBlock(p, n) != CRankReplyParser::Result::Malformed;
        }
        bool OnGroupSectorText(const char*) override { return true; }
        bool OnKeepAlive() override { return true; }
        bool OnServerDataValid() override { return true; }
    } sink;
    sink.parser = &parser;
    CDataPortStream port(sink);
    std::string buffer;
    for (auto _ : state) {
        {
            // Each pass appends a pending IBM request with id 1 for that catalogue column, holding
            // the request list's lock, before any block of the reply is fed.
            std::lock_guard lock(requests.Lock());
            auto r = std::make_unique<CRankRequest>();
            r->id = 1;
            r->key = "IBM";
            r->column = catalogue.FindColumn("t7vIssuesTechRank");
            requests.Append(std::move(r));
        }
        {
            std::lock_guard lock(cache.Lock());
            cache.AgeSeriesCache(true);   // each pass fills a fresh entry
        }
        buffer = stream;
        // Feeds the stream in 30000-byte pieces so blocks are split across calls and the port must
        // reassemble them; min shortens the last piece.
        for (size_t from = 0; from < buffer.size(); from += 30000)
            port.Feed(buffer.data() + from, std::min<size_t>(30000, buffer.size() - from));
    }
    state.counters["records/s"] =
        benchmark::Counter(double(kBlocks * kRecordsPerBlock), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeIntoCache);

// ---- requests against the simulated data service (in this process, on this thread) ----------

dssim::DataServiceSim* startSim()
{
    // A function-local static, so one simulator is made and started on the first call and shared
    // by both request benchmarks; it is never deleted.
    static dssim::DataServiceSim* sim = [] {
        dssim::SimOptions o;
        // The ports are set to 0 and the ports actually in use are read back from the simulator by
        // the callers.
        o.loginPort = o.dataPort = o.httpPort = 0;
        auto* s = new dssim::DataServiceSim(o);
        s->start();
        return s;
    }();
    return sim;
}

constexpr char kRequest[] = "IBM,1,T7VISSUESTECHRANK,20,,01/20/2024";

// Floor: the same requests as sequential round trips on a plain socket, no request thread.
void BM_Floor_RawRoundTrips(benchmark::State& state)
{
    dssim::DataServiceSim* sim = startSim();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim->dataPort());
    socket.waitForConnected(3000);
    int id = 1;
    for (auto _ : state) {
        // One request line: the DBR header fields, the request id, IR, the request text and a
        // closing carriage return.
        const QByteArray frame = "DBR,0/127.0.0.1,0/127.0.0.1," + QByteArray::number(id) + ",IR," + kRequest + "\r";
        // Ids run 1 to 60000 and then wrap: 60000 % 60000 + 1 is 1.
        id = id % 60000 + 1;
        socket.write(frame);
        socket.flush();
        // the reply is one block (20 records): wait for its flagged end
        QByteArray got;
        while (got.size() < 12 || !QCoreApplication::instance()) {
            QCoreApplication::processEvents();
            // When nothing is buffered yet, the wait for more data lasts at most 1 ms, so events
            // keep being processed between reads.
            if (socket.bytesAvailable() || socket.waitForReadyRead(1))
                got += socket.readAll();
            if (got.size() >= 12) {
                // The reply's length is the big-endian 16-bit value in bytes 9 and 10, and the
                // reply ends 11 bytes past the start plus that length; for len = 300, 311 bytes
                // are needed.
                const int len = (static_cast<unsigned char>(got[9]) << 8) | static_cast<unsigned char>(got[10]);
                if (got.size() >= 11 + len)
                    break;
            }
        }
        benchmark::DoNotOptimize(got);
    }
    state.counters["requests/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Floor_RawRoundTrips)->UseRealTime();

void BM_RequestsThroughWorker(benchmark::State& state)
{
    dssim::DataServiceSim* sim = startSim();
    // The lookup handed to the service answers an empty string for any two strings.
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    int done = 0;
    CRankCellAccess cells;
    // Each server-data notification counts one finished request; the count is reset before every
    // batch.
    cells.notifyServerData = [&done](CServerDataSubscription*) { ++done; };
    service.SetCellAccess(cells);
    CDataServiceSettings& s = service.Settings();
    s.user = "bench";
    s.useAdvanced = 1;
    s.serverHost = "127.0.0.1";
    // The service logs in through the simulator's login port.
    s.serverPort = sim->loginPort();
    s.controlLocalPort = s.dataLocalPort = 0;
    if (!service.Start()) {
        state.SkipWithError("log-in to the simulated service failed");
        return;
    }
    const CRankColumn* column = service.Catalogue().FindColumn("t7vIssuesTechRank");
    int fake = 0;
    auto* cell = reinterpret_cast<CServerDataSubscription*>(&fake);
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        done = 0;
        for (int i = 0; i < batch; ++i)
            service.QueueRequest(cell, column, "IBM", kRequest);
        QElapsedTimer t;
        t.start();
        // Waits for all requests of the batch to be notified, or for at most 60 seconds,
        // processing events in slices of up to 5 ms.
        while (done < batch && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.counters["requests/s"] =
        benchmark::Counter(double(batch), benchmark::Counter::kIsIterationInvariantRate);
    service.Stop();
}
// Three iterations, each one batch of 50 queued requests, timed in real time because the replies
// arrive through the event loop.
BENCHMARK(BM_RequestsThroughWorker)->Arg(50)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before any benchmark runs, since the sockets and event
    // processing above depend on it.
    QCoreApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
