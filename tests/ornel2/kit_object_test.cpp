// What every kit family shares: the factory, object lifetime, property conventions, error
// texts and event delivery, through the exports only.
#include "kit_peers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include <chrono>
#include <functional>

using namespace kit_test;

namespace {

// A parser's sink that records its events and replaces one entity.
class RecordingXmlSink final : public XmlEventSink {
public:
    int StartElement(char** name) override { return note("start", *name); }
    int EndElement(char** name) override { return note("end", *name); }
    int Characters(char** text) override { return note("text", *text); }
    int EntityReference(char** name, char** text) override
    {
        note("entity", *name);
        if (std::string(*name) == "nbsp")
            *text = const_cast<char*>("~");
        return 0;
    }
    int note(const char* what, const char* value)
    {
        events.push_back(std::string(what) + ":" + value);
        return 0;
    }
    std::vector<std::string> events;
};

// The last error text of a component object of any family, through its own table.
const char* LastErrorOf(int type, void* o)
{
    switch (type) {
    case ORNEL_FTP: return static_cast<FtpComponent*>(o)->GetLastError();
    case ORNEL_HTTP: return static_cast<HttpComponent*>(o)->GetLastError();
    case ORNEL_HTTPS: return static_cast<HttpsComponent*>(o)->GetLastError();
    case ORNEL_XMLP: return static_cast<XmlComponent*>(o)->GetLastError();
    case ORNEL_NETDIAL: return static_cast<NetDialComponent*>(o)->GetLastError();
    default: return static_cast<GridComponent*>(o)->GetLastError();
    }
}

TEST(KitObject, FactoryMakesEveryFamilyAndNothingElse)
{
    for (int type : {0, 6, 8, -1})
        EXPECT_EQ(ORNEL_CreateObject(type, nullptr), nullptr) << type;
    for (int type : {ORNEL_FTP, ORNEL_HTTP, ORNEL_HTTPS, ORNEL_XMLP, ORNEL_NETDIAL, ORNEL_VGRID}) {
        void* o = _ORNEL_CreateObject(type, nullptr);
        ASSERT_NE(o, nullptr) << type;
        EXPECT_EQ(LastErrorOf(type, o), nullptr);
        ORNEL_DeleteObject(type, o);
    }
    ORNEL_DeleteObject(ORNEL_FTP, nullptr);   // ignored
    _ORNEL_DeleteObject(ORNEL_HTTP, nullptr);
}

TEST(KitObject, FactoryAndCObjectsStartFromTheirOwnDefaults)
{
    auto* http = static_cast<HttpsComponent*>(ORNEL_CreateObject(ORNEL_HTTPS, nullptr));
    EXPECT_STREQ(http->GetUserAgent(), "Quarlin's ornelHTTP Control");
    EXPECT_EQ(http->GetURLPort(), 80);   // the empty URL write sets it
    ORNEL_DeleteObject(ORNEL_HTTPS, http);

    void* c = ornelHTTPS_Init(nullptr, 0);
    EXPECT_NE(text(ornelHTTPS_Get(c, 37, 0, nullptr)), "Quarlin's ornelHTTP Control");
    EXPECT_EQ(ornelHTTPS_Get(c, 32, 0, nullptr), 443);
    EXPECT_EQ(text(ornelHTTPS_Get(c, 11, 0, nullptr)), "HTTP/1.0");
    EXPECT_EQ(ornelHTTPS_Get(c, 3, 0, nullptr), 1);   // AllowCookies
    ornelHTTPS_Close(c);

    auto* ftp = static_cast<FtpComponent*>(ORNEL_CreateObject(ORNEL_FTP, nullptr));
    EXPECT_EQ(ftp->GetUseCache(), 1);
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
    RecordingXmlSink sink;
    auto* xml = static_cast<XmlComponent*>(ORNEL_CreateObject(ORNEL_XMLP, &sink));
    EXPECT_EQ(xml->SetInput("<a>t&nbsp;u</a>"), 0);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"start:a", "text:t", "entity:nbsp", "text:~u", "end:a"}));
    EXPECT_EQ(xml->DoEvents(), 0);
    ORNEL_DeleteObject(ORNEL_XMLP, xml);

    auto* quiet = static_cast<XmlComponent*>(ORNEL_CreateObject(ORNEL_XMLP, nullptr));
    EXPECT_EQ(quiet->SetInput("<a>t</a>"), 0);
    ORNEL_DeleteObject(ORNEL_XMLP, quiet);
}

// A caller written to the documented interface: each family's accessors reach their property
// (checked against the flat exports' numbers) and the tables have the documented sizes.
TEST(KitObject, ComponentObjectsHaveTheDocumentedAccessors)
{
#define COUNT_INT_R 1
#define COUNT_INT_W 1
#define COUNT_INT_RW 2
#define COUNT_TEXT_R 1
#define COUNT_TEXT_W 1
#define COUNT_TEXT_RW 2
#define COUNT_ITEXT_R 1
#define COUNT_ITEXT_RW 2
#define COUNT_BLOCK_RW 2
#define COUNT_DATA_R 1
#define COUNT(Name, n, kind) +COUNT_##kind
    // GetLastError and DoEvents, then the accessors; FTP's last four are its TLS properties.
    EXPECT_EQ(2 ORNEL_FTP_PROPERTIES(COUNT), 43 + 4);
    EXPECT_EQ(2 ORNEL_HTTP_PROPERTIES(COUNT), 72);
    EXPECT_EQ(2 ORNEL_HTTPS_PROPERTIES(COUNT), 74);
    EXPECT_EQ(2 ORNEL_NETDIAL_PROPERTIES(COUNT), 20);
    EXPECT_EQ(2 ORNEL_VGRID_PROPERTIES(COUNT), 49);
    EXPECT_EQ(2 ORNEL_XMLP_PROPERTIES(COUNT), 15);
#undef COUNT

    auto* https = static_cast<HttpsComponent*>(ORNEL_CreateObject(ORNEL_HTTPS, nullptr));
    EXPECT_EQ(https->SetSecurityFlags(16), 0);
    EXPECT_EQ(https->SetURL("https://example.test:8443/a?b"), 0);
    EXPECT_STREQ(https->GetURLServer(), "example.test");
    EXPECT_EQ(https->GetURLPort(), 8443);
    EXPECT_EQ(https->GetSecurityFlags(), 16);
    EXPECT_EQ(https->SetFormVarCount(2), 0);
    EXPECT_EQ(https->SetFormVarNames(2, "q"), 0);
    EXPECT_STREQ(https->GetFormVarNames(2), "q");
    EXPECT_EQ(https->SetPostData("a\0b", 3), 0);
    int length = 0;
    const char* post = https->GetPostData(&length);
    EXPECT_EQ(std::string(post, length), std::string("a\0b", 3));
    char* block = reinterpret_cast<char*>(1);
    EXPECT_EQ(https->GetReceivedData(&block, &length), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 0);
    ORNEL_DeleteObject(ORNEL_HTTPS, https);

    auto* ftp = static_cast<FtpComponent*>(ORNEL_CreateObject(ORNEL_FTP, nullptr));
    EXPECT_EQ(ftp->SetRemotePort(2121), 0);
    EXPECT_EQ(ftp->SetUser(std::string(300, 'u').c_str()), 0);
    EXPECT_EQ(std::string(ftp->GetUser()).size(), 127u);
    EXPECT_EQ(ftp->GetRemotePort(), 2121);
    EXPECT_EQ(ftp->GetTimeout(), 0);
    EXPECT_EQ(ftp->SetAction(2), 102);   // log on without a host
    EXPECT_STREQ(ftp->GetLastError(), "The RemoteHost address is invalid");
    ORNEL_DeleteObject(ORNEL_FTP, ftp);

    auto* dial = static_cast<NetDialComponent*>(ORNEL_CreateObject(ORNEL_NETDIAL, nullptr));
    EXPECT_EQ(dial->SetPhoneNumber("555-0100"), 0);
    EXPECT_STREQ(dial->GetPhoneNumber(), "555-0100");
    ORNEL_DeleteObject(ORNEL_NETDIAL, dial);
}

// The grid's Progress events reach its sink with their blocks zero-terminated at their length.
TEST(KitObject, GridSinkGetsTheWrittenDocumentInItsProgressEvents)
{
    class ProgressSink final : public GridEventSink {
    public:
        int Progress(int* percent, char** data, int* length) override
        {
            percents.push_back(*percent);
            terminated = terminated && (*data)[*length] == '\0';
            document.append(*data, std::size_t(*length));
            return 0;
        }
        std::vector<int> percents;
        std::string document;
        bool terminated = true;
    } sink;
    auto* grid = static_cast<GridComponent*>(ORNEL_CreateObject(ORNEL_VGRID, &sink));
    grid->SetColCount(1);
    grid->SetRowCount(1);
    grid->SetColName("Symbol");
    grid->SetSlotValue("IBM");
    EXPECT_EQ(grid->SetAction(2), 0);
    EXPECT_NE(sink.document.find("<slot name=\"Symbol\">IBM</slot>"), std::string::npos) << sink.document;
    EXPECT_TRUE(sink.terminated);
    EXPECT_EQ(sink.percents.back(), 100);
    ORNEL_DeleteObject(ORNEL_VGRID, grid);
}

TEST(KitObject, RefusedConnectionHasTheTransferErrorText)
{
    const tq::test::RefusingPort nobody;
    const quint16 port = nobody.port();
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
    ornelHTTP_Set(h, 28, 0, num(1), 0);   // Timeout 1 s: some fifty ticks, none if the loop stood still
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    EXPECT_EQ(ornelHTTP_Set(h, 2, 0, num(1), 0), 301);
    EXPECT_STREQ(ornelHTTP_GetLastError(h), "Timeout");
    EXPECT_GE(ticks, 3);
    ornelHTTP_Close(h);
}

// A time-out ends at its deadline, counted from the request's start, and never before it: a
// caller's precise timer of the same length, started just before the request, has always fired
// by then. The request starts just after a whole second of the monotonic clock, where a timer
// that may be moved to a rounder instant would be drawn early to the next whole second.
TEST(KitCallerLoop, TimeoutNeverEndsBeforeItsDeadline)
{
    SilentServer silent;
    void* h = ornelHTTP_Init(nullptr, 0);
    ornelHTTP_Set(h, 19, 0, "*", 0);
    ornelHTTP_Set(h, 29, 0, ("http://127.0.0.1:" + std::to_string(silent.port) + "/").c_str(), 0);
    ornelHTTP_Set(h, 28, 0, num(2), 0);
    using namespace std::chrono;
    const auto fraction = [] { return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() % 1000; };
    while (fraction() < 20 || fraction() >= 60) {
    }
    bool referenceFired = false;
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    reference.setSingleShot(true);
    QObject::connect(&reference, &QTimer::timeout, [&] { referenceFired = true; });
    reference.start(2000);
    EXPECT_EQ(ornelHTTP_Set(h, 2, 0, num(1), 0), 301);
    EXPECT_STREQ(ornelHTTP_GetLastError(h), "Timeout");
    EXPECT_TRUE(referenceFired);
    ornelHTTP_Close(h);
}

// The caller's thread is told to quit while an action waits without limit: the wait is
// abandoned and the action write gives 0.
TEST(KitCallerLoop, QuittingTheCallersThreadAbandonsTheWait)
{
    SilentServer silent;
    std::atomic<bool> started{false};
    std::atomic<int> result{-2};
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> endedAt{0};
    class Caller final : public QThread {
    public:
        std::function<void()> body;
        void run() override { body(); }
    } caller;
    caller.body = [&] {
        void* h = ornelHTTP_Init(nullptr, 0);
        ornelHTTP_Set(h, 19, 0, "*", 0);
        ornelHTTP_Set(h, 29, 0, ("http://127.0.0.1:" + std::to_string(silent.port) + "/").c_str(), 0);
        ornelHTTP_Set(h, 28, 0, num(60), 0);   // far longer than the test waits
        started = true;
        result = ornelHTTP_Set(h, 2, 0, num(1), 0);
        endedAt = Clock::now().time_since_epoch().count();
        ornelHTTP_Close(h);
    };
    caller.start();
    ASSERT_TRUE(tq::test::waitFor([&] { return started.load(); }));
    tq::test::waitFor([] { return false; }, std::chrono::milliseconds(300));
    // From the quit, the request ends long before its minute of time-out (room for a busy machine).
    const Clock::time_point quitAt = Clock::now();
    caller.quit();
    ASSERT_TRUE(caller.wait(90'000));
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(Clock::time_point(Clock::duration(endedAt.load())) - quitAt, std::chrono::seconds(30));
}

// What reaches the caller's thread while the kit waits or steps DoEvents: the application's quit,
// or the close of one of the thread's windows.
enum class Arrival { Quit, Close };

// A window of the caller's that counts the closes it was given.
class ClosableWindow final : public QObject {
public:
    int closes = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Close)
            return QObject::event(e);
        ++closes;
        return true;
    }
};

void arrive(Arrival a, ClosableWindow& window)
{
    if (a == Arrival::Quit)
        QCoreApplication::exit(7);
    else
        QCoreApplication::postEvent(&window, new QEvent(QEvent::Close));
}

// A quit stays in force until the application's own loop runs again: the next test starts
// without it.
void endPendingQuit()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Whether the program's own loop, started now, ends by itself (a quit in force ends it).
bool ownLoopEnds()
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(99); });
    guard.start(30'000);
    return loop.exec() != 99;
}

// A family whose action waits on a server that never answers.
struct WaitingFamily {
    const char* name;
    void* (*init)(KitEventCallback, intptr_t);
    int (*set)(void*, int, int, const char*, int);
    int (*close)(void*);
    int action, actionValue, timeout;
    int url, bypass;       // URL families
    int host, port;        // FTP
    const char* scheme;
};

constexpr WaitingFamily kWaitingFamilies[] = {
    {"HTTP", ornelHTTP_Init, ornelHTTP_Set, ornelHTTP_Close, 2, 1, 28, 29, 19, 0, 0, "http"},
    {"HTTPS", ornelHTTPS_Init, ornelHTTPS_Set, ornelHTTPS_Close, 2, 1, 29, 30, 19, 0, 0, "https"},
    {"vGrid", ornelvGrid_Init, ornelvGrid_Set, ornelvGrid_Close, 1, 1, 21, 22, 12, 0, 0, "http"},
    {"FTP", ornelFTP_Init, ornelFTP_Set, ornelFTP_Close, 1, 2, 18, 0, 0, 14, 16, ""},
};

void* objectOn(const WaitingFamily& f, quint16 port, int timeout, KitEventCallback callback = nullptr)
{
    void* o = f.init(callback, 0);
    if (f.url) {
        f.set(o, f.bypass, 0, "*", 0);
        f.set(o, f.url, 0, (std::string(f.scheme) + "://127.0.0.1:" + std::to_string(port) + "/").c_str(), 0);
    } else {
        f.set(o, f.host, 0, "127.0.0.1", 0);
        f.set(o, f.port, 0, num(port), 0);
    }
    f.set(o, f.timeout, 0, num(timeout), 0);
    return o;
}

// The quit or a close arriving while any family's action waits abandons the action: the write
// gives 0 long before its time-out, and a close still reaches its window.
TEST(KitWait, QuitOrCloseWhileAnActionWaitsAbandonsItWithZero)
{
    using namespace std::chrono;
    for (const WaitingFamily& f : kWaitingFamilies) {
        for (Arrival a : {Arrival::Quit, Arrival::Close}) {
            SCOPED_TRACE(std::string(f.name) + (a == Arrival::Quit ? " quit" : " close"));
            SilentServer silent;
            ClosableWindow window;
            void* o = objectOn(f, silent.port, 20);
            QTimer::singleShot(300, &window, [&] { arrive(a, window); });
            const auto start = steady_clock::now();
            EXPECT_EQ(f.set(o, f.action, 0, num(f.actionValue), 0), 0);
            EXPECT_LT(steady_clock::now() - start, seconds(15));
            if (a == Arrival::Close) {
                EXPECT_EQ(window.closes, 1);
            }
            f.close(o);
            if (a == Arrival::Quit)
                endPendingQuit();
        }
    }
}

// The caller starts a second object's action from its own loop while a first one's waits; the
// first action ends meanwhile. Once the second wait ends, the first one ends too, long before
// its time-out.
TEST(KitWait, AWaitNestedInAnothersLetsTheOuterOneEnd)
{
    using namespace std::chrono;
    ScriptedHttpServer answering("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    SilentServer silent;
    const WaitingFamily& http = kWaitingFamilies[0];
    answering.holdReplies = true;   // until the second action has started
    void* outer = objectOn(http, answering.port, 20);
    void* inner = objectOn(http, silent.port, 2);
    int innerResult = -2;
    QObject scope;
    QTimer::singleShot(10, &scope, [&] {
        answering.holdReplies = false;
        innerResult = ornelHTTP_Set(inner, 2, 0, num(1), 0);
    });
    const auto start = steady_clock::now();
    EXPECT_EQ(ornelHTTP_Set(outer, 2, 0, num(1), 0), 0);
    EXPECT_LT(steady_clock::now() - start, seconds(15));
    EXPECT_EQ(innerResult, 301);
    ornelHTTP_Close(inner);
    ornelHTTP_Close(outer);
}

// DoEvents ends the caller's loop with 0 on the quit, which stays in force so that the
// program's own loop ends too, and on a close, which it drops.
TEST(KitDoEvents, QuitOrCloseGivesZero)
{
    const struct {
        const char* what;
        void (*arrive)(ClosableWindow&);
        bool quits;
    } cases[] = {
        {"quit during the step", [](ClosableWindow&) { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(7); }); }, true},
        {"quit asked before the step", [](ClosableWindow&) { QCoreApplication::exit(7); }, true},
        {"close", [](ClosableWindow& w) { arrive(Arrival::Close, w); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClosableWindow window;
        void* h = ornelHTTP_Init(nullptr, 0);
        c.arrive(window);
        EXPECT_EQ(ornelHTTP_DoEvents(h), 0);
        if (c.quits) {
            EXPECT_TRUE(ownLoopEnds());
            endPendingQuit();
        } else {
            EXPECT_EQ(window.closes, 0);
            EXPECT_EQ(ornelHTTP_DoEvents(h), 1);
        }
        ornelHTTP_Close(h);
    }
}

TEST(KitDoEvents, EmptyQueueGivesOneAfterAboutTenMilliseconds)
{
    using namespace std::chrono;
    void* h = ornelHTTP_Init(nullptr, 0);
    for (int i = 0; i < 3; ++i) {
        const auto start = steady_clock::now();
        EXPECT_EQ(ornelHTTP_DoEvents(h), 1);
        EXPECT_GE(steady_clock::now() - start, milliseconds(9));
    }
    ornelHTTP_Close(h);
}

// The host closes an object from inside one of its own events.
// Atomic: with events on the worker the handler runs there.
std::atomic<int> g_eventsAfterClose{0};
std::atomic<bool> g_closed{false};
int closeInFirstEvent(void* object, int, int, intptr_t*, int*)
{
    if (g_closed) {
        ++g_eventsAfterClose;
        return 0;
    }
    g_closed = true;
    ornelHTTP_Close(object);   // every family's close is the same
    return 0;
}

// A synchronous action's wait ends (the action counts as interrupted), an asynchronous one's
// DoEvents gives 0 as the object is gone, or the caller's own loop goes on; a parser's write
// returns; no event follows the close.
TEST(KitClose, ObjectClosedInsideItsOwnEventEndsItsAction)
{
    Watchdog watchdog("an object closed inside its own event");
    const WaitingFamily& http = kWaitingFamilies[0];
    SilentServer silent;
    enum class Host { Waits, StepsDoEvents, RunsItsLoop };
    const struct {
        const char* what;
        int timeout;
        bool eventsOnWorker;
        Host host;
        int result;
        bool byCallersTimer;   // closed by the caller's own timer instead, while the kit waits
    } cases[] = {
        {"synchronous", 0, false, Host::Waits, 301, false},
        {"synchronous, events on the worker", 0, true, Host::Waits, 301, false},
        {"asynchronous, through DoEvents", -1, false, Host::StepsDoEvents, 0, false},
        {"asynchronous, in the caller's own loop", -1, false, Host::RunsItsLoop, 0, false},
        {"synchronous, closed by the caller's timer", 0, false, Host::Waits, 301, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_closed = false;
        g_eventsAfterClose = 0;
        void* h = objectOn(http, silent.port, c.timeout, c.byCallersTimer ? nullptr : closeInFirstEvent);
        if (c.eventsOnWorker)
            ornelHTTP_Set(h, 27, 0, num(0), 0);
        QObject scope;
        if (c.byCallersTimer) {
            QTimer::singleShot(200, &scope, [h] {
                g_closed = true;
                ornelHTTP_Close(h);
            });
        }
        EXPECT_EQ(ornelHTTP_Set(h, 2, 0, num(1), 0), c.result);
        if (c.host == Host::StepsDoEvents) {
            while (ornelHTTP_DoEvents(h) != 0) {
            }
        } else if (c.host == Host::RunsItsLoop) {
            EXPECT_TRUE(tq::test::waitFor([] { return g_closed.load(); }));
        }
        EXPECT_TRUE(g_closed);
        EXPECT_EQ(g_eventsAfterClose, 0);
    }
    {
        SCOPED_TRACE("parser");
        g_closed = false;
        g_eventsAfterClose = 0;
        void* x = ornelXMLp_Init(closeInFirstEvent, 0);
        EXPECT_EQ(ornelXMLp_Set(x, 7, 0, "<a><b/>text</a>", 0), 0);
        EXPECT_TRUE(g_closed);
        EXPECT_EQ(g_eventsAfterClose, 0);
    }
}

} // namespace
