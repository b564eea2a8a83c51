// What every kit family shares: the factory, object lifetime, property conventions, error
// texts and event delivery, through the exports only.
#include "kit_peers.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

using namespace kit_test;

namespace {

// A component object's sink that counts its events.
class CountingSink final : public KitEventSink {
public:
    int Event(int, int, intptr_t*, int*) override
    {
        ++events;
        return 0;
    }
    int events = 0;
};

TEST(KitObject, FactoryMakesEveryFamilyAndNothingElse)
{
    for (int type : {0, 6, 8, -1})
        EXPECT_EQ(ORNEL_CreateObject(type, nullptr), nullptr) << type;
    for (int type : {ORNEL_FTP, ORNEL_HTTP, ORNEL_HTTPS, ORNEL_XMLP, ORNEL_NETDIAL, ORNEL_VGRID}) {
        void* o = _ORNEL_CreateObject(type, nullptr);
        ASSERT_NE(o, nullptr) << type;
        auto* component = static_cast<KitComponent*>(o);
        EXPECT_EQ(component->GetLastError(), nullptr);
        ORNEL_DeleteObject(type, o);
    }
    ORNEL_DeleteObject(ORNEL_FTP, nullptr);   // ignored
    _ORNEL_DeleteObject(ORNEL_HTTP, nullptr);
}

TEST(KitObject, FactoryAndCObjectsStartFromTheirOwnDefaults)
{
    auto* http = static_cast<KitComponent*>(ORNEL_CreateObject(ORNEL_HTTPS, nullptr));
    EXPECT_EQ(text(http->Get(37, 0, nullptr)), "Quarlin's ornelHTTP Control");   // UserAgent
    EXPECT_EQ(http->Get(32, 0, nullptr), 80);   // URLPort: the empty URL write sets it
    ORNEL_DeleteObject(ORNEL_HTTPS, http);

    void* c = ornelHTTPS_Init(nullptr, 0);
    EXPECT_NE(text(ornelHTTPS_Get(c, 37, 0, nullptr)), "Quarlin's ornelHTTP Control");
    EXPECT_EQ(ornelHTTPS_Get(c, 32, 0, nullptr), 443);
    EXPECT_EQ(text(ornelHTTPS_Get(c, 11, 0, nullptr)), "HTTP/1.0");
    EXPECT_EQ(ornelHTTPS_Get(c, 3, 0, nullptr), 1);   // AllowCookies
    ornelHTTPS_Close(c);

    auto* ftp = static_cast<KitComponent*>(ORNEL_CreateObject(ORNEL_FTP, nullptr));
    EXPECT_EQ(ftp->Get(20, 0, nullptr), 1);   // UseCache
    ORNEL_DeleteObject(ORNEL_FTP, ftp);
    void* f = ornelFTP_Init(nullptr, 0);
    EXPECT_EQ(ornelFTP_Get(f, 20, 0, nullptr), 0);
    EXPECT_EQ(ornelFTP_Get(f, 16, 0, nullptr), 21);   // RemotePort
    ornelFTP_Close(f);

    void* g = ornelvGrid_Init(nullptr, 0);
    EXPECT_EQ(ornelvGrid_Get(g, 18, 0, nullptr), 0);   // SecurityFlags
    EXPECT_EQ(text(ornelvGrid_Get(g, 24, 0, nullptr)).empty(), false);   // library version
    ornelvGrid_Close(g);
}

TEST(KitObject, PropertyConventions)
{
    void* f = ornelFTP_Init(nullptr, 0);
    // A read-only property refuses a write and leaves the last error alone.
    ornelFTP_Set(f, 19, 0, num(2), 0);
    EXPECT_EQ(ornelFTP_Set(f, 3, 0, "x", 0), -1);
    EXPECT_EQ(ornelFTP_GetLastError(f), nullptr);
    EXPECT_EQ(ornelFTP_Set(f, 99, 0, "x", 0), -1);
    EXPECT_EQ(ornelFTP_Get(f, 99, 0, nullptr), 0);
    // Fixed-width texts are cut without error.
    EXPECT_EQ(ornelFTP_Set(f, 21, 0, std::string(300, 'u').c_str(), 0), 0);
    EXPECT_EQ(text(ornelFTP_Get(f, 21, 0, nullptr)).size(), 127u);
    // Received data is null while empty.
    int length = -1;
    EXPECT_EQ(ornelFTP_Get(f, 11, 0, &length), 0);
    EXPECT_EQ(length, 0);
    ornelFTP_Close(f);
    EXPECT_EQ(ornelFTP_Close(nullptr), 0);
}

TEST(KitObject, DoEventsPumpsAndTheParserHasNothingToPump)
{
    void* h = ornelHTTP_Init(nullptr, 0);
    EXPECT_EQ(ornelHTTP_DoEvents(h), 1);
    ornelHTTP_Close(h);
    EXPECT_EQ(ornelXMLp_DoEvents(nullptr), 0);
}

TEST(KitObject, ComponentSinkReceivesEventsAndANullSinkDropsThem)
{
    CountingSink sink;
    auto* xml = static_cast<KitComponent*>(ORNEL_CreateObject(ORNEL_XMLP, &sink));
    EXPECT_EQ(xml->Set(7, 0, "<a>t</a>", 0), 0);
    EXPECT_EQ(sink.events, 3);   // StartElement, Characters, EndElement
    EXPECT_EQ(xml->DoEvents(), 0);
    ORNEL_DeleteObject(ORNEL_XMLP, xml);

    auto* quiet = static_cast<KitComponent*>(ORNEL_CreateObject(ORNEL_XMLP, nullptr));
    EXPECT_EQ(quiet->Set(7, 0, "<a>t</a>", 0), 0);
    ORNEL_DeleteObject(ORNEL_XMLP, quiet);
}

TEST(KitObject, RefusedConnectionHasTheTransferErrorText)
{
    quint16 port = 0;
    {
        SilentServer closed;   // a port that was just released: nothing listens there
        port = closed.port;
    }
    void* h = ornelHTTP_Init(nullptr, 0);
    ornelHTTP_Set(h, 19, 0, "*", 0);
    ornelHTTP_Set(h, 29, 0, ("http://127.0.0.1:" + std::to_string(port) + "/").c_str(), 0);
    EXPECT_EQ(ornelHTTP_Set(h, 2, 0, num(1), 0), 12029);
    EXPECT_STREQ(ornelHTTP_GetLastError(h), "[12029] Internet Cannot Connect.");
    ornelHTTP_Close(h);
}

// A synchronous action keeps the caller's Qt event loop running: its timers fire (its windows
// repaint, its input is taken) while the transfer waits.
TEST(KitCallerLoop, CallersTimersFireWhileASynchronousActionWaits)
{
    SilentServer silent;   // takes the connection and never answers
    void* h = ornelHTTP_Init(nullptr, 0);
    ornelHTTP_Set(h, 19, 0, "*", 0);
    ornelHTTP_Set(h, 29, 0, ("http://127.0.0.1:" + std::to_string(silent.port) + "/").c_str(), 0);
    ornelHTTP_Set(h, 28, 0, num(1), 0);   // Timeout 1 s
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    EXPECT_EQ(ornelHTTP_Set(h, 2, 0, num(1), 0), 301);
    EXPECT_STREQ(ornelHTTP_GetLastError(h), "Timeout");
    EXPECT_GE(ticks, 10);
    ornelHTTP_Close(h);
}

// The caller's thread is told to quit while an action waits without limit: the wait is
// abandoned and the action write gives 0.
TEST(KitCallerLoop, QuittingTheCallersThreadAbandonsTheWait)
{
    SilentServer silent;
    std::atomic<bool> started{false};
    std::atomic<int> result{-2};
    std::atomic<long> waitedMs{0};
    class Caller final : public QThread {
    public:
        std::function<void()> body;
        void run() override { body(); }
    } caller;
    caller.body = [&] {
        void* h = ornelHTTP_Init(nullptr, 0);
        ornelHTTP_Set(h, 19, 0, "*", 0);
        ornelHTTP_Set(h, 29, 0, ("http://127.0.0.1:" + std::to_string(silent.port) + "/").c_str(), 0);
        ornelHTTP_Set(h, 28, 0, num(10), 0);   // far longer than the test waits
        const auto start = std::chrono::steady_clock::now();
        started = true;
        result = ornelHTTP_Set(h, 2, 0, num(1), 0);
        waitedMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        ornelHTTP_Close(h);
    };
    caller.start();
    ASSERT_TRUE(tq::test::waitFor([&] { return started.load(); }));
    tq::test::waitFor([] { return false; }, std::chrono::milliseconds(300));
    caller.quit();
    ASSERT_TRUE(caller.wait(5000));
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(waitedMs.load(), 5000);
}

} // namespace
