#include "ornel2/kit_engine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>

namespace ornel2 {

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// Texts of the transfer errors, kept with their historical numbers.
constexpr ErrorText kInternetErrors[] = {
    {12001, "Internet Out Of Handles."},
    {12002, "Internet Timeout."},
    {12003, "Internet Extended Error."},
    {12004, "Internet Internal Error."},
    {12005, "Internet Invalid Url."},
    {12006, "Internet Unrecognized Scheme."},
    {12007, "Internet Name Not Resolved."},
    {12008, "Internet Protocol Not Found."},
    {12009, "Internet Invalid Option."},
    {12010, "Internet Bad Option Length."},
    {12011, "Internet Option Not Settable."},
    {12012, "Internet Shutdown."},
    {12013, "Internet Incorrect User Name."},
    {12014, "Internet Incorrect Password."},
    {12015, "Internet Login Failure."},
    {12016, "Internet Invalid Operation."},
    {12017, "Internet Operation Cancelled."},
    {12018, "Internet Incorrect Handle Type."},
    {12019, "Internet Incorrect Handle State."},
    {12020, "Internet Not Proxy Request."},
    {12021, "Internet Registry Value Not Found."},
    {12022, "Internet Bad Registry Parameter."},
    {12023, "Internet No Direct Access."},
    {12024, "Internet No Context."},
    {12025, "Internet No Callback."},
    {12026, "Internet Request Pending."},
    {12027, "Internet Incorrect Format."},
    {12028, "Internet Item Not Found."},
    {12029, "Internet Cannot Connect."},
    {12030, "Internet Connection Aborted."},
    {12031, "Internet Connection Reset."},
    {12032, "Internet Force Retry."},
    {12033, "Internet Invalid Proxy Request."},
    {12034, "Internet Need UI."},
    {12036, "Internet Handle Exists."},
    // The date error number carries a date text: the name error has its own number below.
    {12037, "The security certificate has expired or is not yet valid. Check also the SecurityFlags property."},
    {12038, "Internet Security Invalid Certificate Name. Check also the SecurityFlags property."},
    {12039, "Not allowed HTTP to HTTPS redirection. Check also the SecurityFlags property."},
    {12040, "Not allowed HTTPS to HTTP redirection. Check also the SecurityFlags property."},
    {12041, "Internet Mixed Security."},
    {12042, "Internet Chg Post Is Non Secure."},
    {12043, "Internet Post Is Non Secure."},
    {12044, "Internet Client Auth Cert Needed."},
    {12045, "Invalid Certification Authority."},
    {12046, "Internet Client Auth Not Setup."},
    {12047, "Internet Async Thread Failed."},
    {12048, "Internet Redirect Scheme Change."},
    {12049, "Internet Dialog Pending."},
    {12050, "Internet Retry Dialog."},
    {12052, "Internet Https Http Submit Redir."},
    {12053, "Internet Insert Cdrom."},
    {12110, "Ftp Transfer is currently in progress."},
    {12111, "FTP connection dropped."},
    {12112, "The FTP server does not support the passive mode."},
    {12150, "Http Header Not Found."},
    {12151, "Http Downlevel Server."},
    {12152, "Http Invalid Server Response."},
    {12153, "Http Invalid Header."},
    {12154, "Http Invalid Query Request."},
    {12155, "Http Header Already Exists."},
    {12156, "Http Redirect Failed."},
    {12160, "Http Not Redirected."},
    {12161, "Http Cookie Needs Confirmation."},
    {12162, "Http Cookie Declined."},
    {12168, "Http Redirect Needs Confirmation."},
    {12157, "Internet Security Channel Error."},
    {12158, "Internet Unable To Cache File."},
    {12159, "Internet Tcpip Not Installed."},
    {12163, "Internet Disconnected."},
    {12164, "Internet Server Unreachable."},
    {12165, "Internet Proxy Server Unreachable."},
    {12166, "Internet Bad Auto Proxy Script."},
    {12167, "Internet Unable To Download Script."},
    {12169, "Invalid Security Certificate."},
    {12170, "Revoked Security Certificate."},
    {12171, "Failed due to security check."},
};

// Counts a frame of the engine's own on the creating thread's stack for as long as it lives.
class FrameCount {
public:
    explicit FrameCount(int& frames) : m_frames(frames) { ++m_frames; }
    ~FrameCount() { --m_frames; }
    FrameCount(const FrameCount&) = delete;
    FrameCount& operator=(const FrameCount&) = delete;

private:
    int& m_frames;
};

// Sees, for as long as it lives, the close of one of the caller's windows: the close a user
// gives a window, which ends the caller's loop. Windows live on the application's thread, so
// only a caller there is watched. (The application's quit, or its thread's, needs no watch: it
// ends every event loop running on the thread, the kit's own too, and stays in force until
// the application's own loop starts again.)
class CloseWatch final : public QObject {
public:
    // drop: the close is taken from the caller instead of reaching its window.
    CloseWatch(bool drop, std::function<void()> onClose) : m_drop(drop), m_onClose(std::move(onClose))
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread()) {
            app->installEventFilter(this);
            m_app = app;
        }
    }
    ~CloseWatch() override
    {
        if (m_app)
            m_app->removeEventFilter(this);
    }
    bool arrived() const { return m_arrived; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        m_arrived = true;
        m_onClose();
        return m_drop;
    }

private:
    const bool m_drop;
    const std::function<void()> m_onClose;
    QCoreApplication* m_app = nullptr;
    bool m_arrived = false;
};

// Whether the calling thread runs Qt events the kit's waits and DoEvents must keep flowing.
bool callerRunsQt()
{
    return QCoreApplication::instance() && QThread::currentThread()->eventDispatcher();
}

// Whether the application's quit (or its thread's) is in force: an event loop started now ends
// at once. Otherwise the probe runs one pass over what is waiting and ends.
bool quitInForce()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&] { probe.exit(1); });
    return probe.exec() != 1;
}

// One pass over the caller's own Qt events; false when the quit or a close arrived (the close
// is dropped).
bool stepCallerLoop()
{
    const CloseWatch closes(true, [] {});
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const bool quit = quitInForce();
    return !quit && !closes.arrived();
}

} // namespace

void SocketSet::add(int fd)
{
    std::lock_guard lock(m_mutex);
    m_fds.insert(fd);
}

void SocketSet::remove(int fd)
{
    std::lock_guard lock(m_mutex);
    m_fds.erase(fd);
}

void SocketSet::shutdownAll()
{
    std::lock_guard lock(m_mutex);
    for (int fd : m_fds)
        ::shutdown(fd, SHUT_RDWR);
}

void setFixedText(std::string& field, const char* value, std::size_t width)
{
    field = textArg(value);
    if (field.size() > width - 1)
        field.resize(width - 1);
}

std::string transferLibraryVersion()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info)
        return {};
    const unsigned v = info->version_num;
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.0", (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    return text;
}

KitEngine::KitEngine()
    : m_pump(ThreadPump::current()), m_ownerThread(std::this_thread::get_id())
{
    // The worker wakes the caller's own loop through an eventfd, as the waits are woken, not by
    // posting a Qt call from the worker: that call and everything the caller's loop reads of it
    // are ordered only by Qt's own queue, which the thread sanitizer cannot see.
    if (!callerRunsQt())
        return;
    m_relayFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_relayFd < 0)
        return;
    m_loopRelay = std::make_unique<QSocketNotifier>(m_relayFd, QSocketNotifier::Read);
    QObject::connect(m_loopRelay.get(), &QSocketNotifier::activated, m_loopRelay.get(),
                     [fd = m_relayFd, pump = m_pump] {
                         eventfd_t count = 0;
                         ::eventfd_read(fd, &count);
                         while (pump->pumpOne(std::chrono::milliseconds(0))) {
                         }
                     });
    // The descriptor goes once nothing watches it, wherever the watch ends.
    QObject::connect(m_loopRelay.get(), &QObject::destroyed, [fd = m_relayFd] { ::close(fd); });
}

KitEngine::~KitEngine()
{
    shutdown();
}

void KitEngine::stopEvents()
{
    m_destroying = true;
    m_abort = true;
    interruptIo();
    m_pump->withdraw(this);
}

void KitEngine::close()
{
    if (!insideOwnFrames()) {
        shutdown();
        return;
    }
    // The worker may be waiting for the very event this close runs in: it is told to end, and
    // the wait or DoEvents step below on the stack ends as the object is gone.
    stopEvents();
    m_pump->wake();
}

void KitEngine::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    stopEvents();
    if (m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id()) {
        // The worker let go of the engine last (its object was closed while it ran): it is
        // ending already.
        m_worker.detach();
    }
    // A worker may be about to queue an event: keep withdrawing until it has ended.
    while (m_worker.joinable() && !m_workerDone.load()) {
        m_pump->withdraw(this);
        interruptIo();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_pump->withdraw(this);
    if (m_worker.joinable())
        m_worker.join();
    // No worker is left to post to it; calls still queued for it are dropped with it.
    if (std::this_thread::get_id() == m_ownerThread)
        m_loopRelay.reset();
    else if (m_loopRelay)
        m_pump->post([relay = std::shared_ptr<QSocketNotifier>(m_loopRelay.release())] {});
}

void KitEngine::sendToOwner(const std::function<void()>& fn)
{
    if (!m_loopRelay) {
        m_pump->send(this, fn);
        return;
    }
    m_pump->send(this, fn, [fd = m_relayFd] { ::eventfd_write(fd, 1); });
}

void KitEngine::resetEngine()
{
    clearError();
    m_timeout = 0;
    m_props.eventsThroughWindow = true;
    m_props.useCache = true;
    m_props.remotePort = 0;
    m_props.user.clear();
    m_props.remoteHost.clear();
    m_props.password.clear();
    m_props.proxyServer.clear();
    m_props.proxyBypass.clear();
    m_lastResponse.clear();
    m_props.maxDataSize = 0;
    m_data.clear();
    m_versionText = transferLibraryVersion();
}

const char* KitEngine::lastError() const
{
    std::lock_guard lock(m_errorMutex);
    if (!m_hasError)
        return nullptr;
    // A copy the worker never writes: the caller may keep the pointer while a worker sets the
    // next error. Assigned only on change, so an unchanged error keeps its pointer.
    if (m_errorShown != m_lastError)
        m_errorShown = m_lastError;
    return m_errorShown.c_str();
}

std::optional<std::string> KitEngine::error() const
{
    std::lock_guard lock(m_errorMutex);
    if (!m_hasError)
        return std::nullopt;
    return m_lastError;
}

void KitEngine::setError(std::string text)
{
    std::lock_guard lock(m_errorMutex);
    m_lastError = std::move(text);
    m_hasError = true;
}

void KitEngine::clearError()
{
    std::lock_guard lock(m_errorMutex);
    m_lastError.clear();
    m_hasError = false;
}

int KitEngine::mapError(int code)
{
    switch (code) {
    case 0:
        return 0;
    case -1:
        // A refused write (read-only or unknown property) or an action out of range; the
        // latter has set its own text.
        return code;
    case kInterrupted:
        // A time-out has set its own text already.
        if (error() != "Timeout")
            setError("Interrupted.");
        return code;
    case kOutOfMemory:
        setError("Out of memory.");
        return code;
    default:
        break;
    }
    if (const auto current = error(); current && !current->empty())
        return code;
    if (code == 12003 && !m_lastResponse.empty()) {
        setError(m_lastResponse);
        return code;
    }
    const int key = code & 0xffff;
    for (const ErrorText& e : kInternetErrors) {
        if (e.code == key) {
            setError("[" + std::to_string(code) + "] " + e.text);
            return code;
        }
    }
    setError("[" + std::to_string(code) + "] (no description available)");
    return code;
}

void KitEngine::interruptIo()
{
    m_sockets.shutdownAll();
}

void KitEngine::beginAction(int)
{
    m_run = m_props;
}

void KitEngine::reapWorker()
{
    if (m_worker.joinable() && m_workerDone.load())
        m_worker.join();
}

int KitEngine::runAction(int action)
{
    clearError();
    reapWorker();
    if (action == 0) {
        if (!actionRunning())
            return performAction(0);
        // Interrupt: unblock the worker's network wait and let it end by itself.
        m_abort = true;
        interruptIo();
        // From inside one of the worker's own events the worker waits for this handler:
        // the wait that started the action collects its end.
        if (m_deliveryDepth > 0)
            return 0;
        // The one wait, without the time-out: the quit or a close abandons the worker here too.
        waitForWorker(false);
        return 0;
    }
    if (actionRunning()) {
        setError("Busy performing current action");
        return kBusy;
    }
    beginAction(action);
    m_abort = false;
    m_workerDone = false;
    m_actionStart = std::chrono::steady_clock::now();
    try {
        // The worker holds the engine: a host that closes the object inside one of the worker's
        // own events cannot wait for it, and the engine must outlive it.
        m_worker = std::thread([this, self = weak_from_this().lock(), action] {
            int result = kOutOfMemory;
            try {
                result = performAction(action);
            } catch (const std::exception&) {
                // Out of memory inside the action; nothing else throws.
            }
            m_workerResult = result;
            m_workerDone = true;
            m_pump->wake();
        });
    } catch (...) {
        m_workerDone = true;
        return kOutOfMemory;
    }
    if (m_timeout == -1)
        return 0;
    return waitForWorker(true);
}

std::chrono::steady_clock::time_point KitEngine::timeoutDeadline() const
{
    return m_actionStart + std::chrono::seconds(m_timeout);
}

int KitEngine::waitForWorker(bool timed)
{
    const FrameCount frame(m_waitFrames);
    if (callerRunsQt())
        return waitInCallerLoop(timed);
    using clock = std::chrono::steady_clock;
    for (;;) {
        if (m_destroying.load())
            return kInterrupted;   // closed inside an event: its worker was told to end
        if (m_workerDone.load()) {
            // An interrupt from an event handler may have joined it already.
            if (m_worker.joinable())
                m_worker.join();
            return m_workerResult.load();
        }
        if (timed && m_timeout > 0 && clock::now() >= timeoutDeadline()) {
            runAction(0);
            setError("Timeout");
            return kInterrupted;
        }
        m_pump->pumpOne(std::chrono::milliseconds(10));
    }
}

int KitEngine::waitInCallerLoop(bool timed)
{
    QEventLoop loop;
    QObject relay;   // calls posted to it die with it
    bool finished = false;
    bool timedOut = false;
    const auto check = [&] {
        while (m_pump->pumpOne(std::chrono::milliseconds(0))) {
        }
        if (m_workerDone.load() || m_destroying.load()) {
            finished = true;
            loop.quit();
        }
    };
    // A close of one of the caller's windows reaches its window and abandons the action.
    const CloseWatch closes(false, [&] { loop.quit(); });
    // The worker wakes this loop through an eventfd watched here rather than by posting a Qt
    // call: a posted call is allocated on the worker and freed here with only Qt's own queue
    // between, which the thread sanitizer cannot see (Qt is not instrumented); it does see a
    // write to a descriptor ordered before the read that takes it.
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::unique_ptr<QSocketNotifier> wakeWatch;
    std::function<void()> outerNotify;   // of a wait this one runs inside (another object's)
    if (wakeFd >= 0) {
        wakeWatch = std::make_unique<QSocketNotifier>(wakeFd, QSocketNotifier::Read);
        QObject::connect(wakeWatch.get(), &QSocketNotifier::activated, &relay, [&] {
            eventfd_t count = 0;
            ::eventfd_read(wakeFd, &count);
            check();
        });
        outerNotify = m_pump->setNotify([wakeFd] { ::eventfd_write(wakeFd, 1); });
    } else {
        outerNotify = m_pump->setNotify([&relay, &check] { QMetaObject::invokeMethod(&relay, check, Qt::QueuedConnection); });
    }
    // A precise timer aimed at the deadline, not a coarse one, which Qt may move by up to a
    // twentieth of the interval either way; should it still wake early, it is aimed again.
    QTimer deadline;
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    const auto armDeadline = [&] {
        using namespace std::chrono;
        const auto left = ceil<milliseconds>(timeoutDeadline() - steady_clock::now()).count();
        // A timer counts milliseconds in an int: a longer time-out is waited for in pieces.
        deadline.start(static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    };
    if (timed && m_timeout > 0) {
        QObject::connect(&deadline, &QTimer::timeout, &relay, [&] {
            if (std::chrono::steady_clock::now() < timeoutDeadline()) {
                armDeadline();
                return;
            }
            timedOut = true;
            loop.quit();
        });
        armDeadline();
    }
    check();
    if (!finished)
        loop.exec();
    // The outer wait looks again: its worker may have ended while this one waited.
    const bool nested = static_cast<bool>(outerNotify);
    m_pump->setNotify(std::move(outerNotify));
    if (nested)
        m_pump->wake();
    wakeWatch.reset();
    if (wakeFd >= 0)
        ::close(wakeFd);
    if (m_destroying.load())
        return kInterrupted;   // closed inside an event or a handler: its worker was told to end
    if ((finished || m_workerDone.load()) && !closes.arrived()) {
        if (m_worker.joinable())
            m_worker.join();
        return m_workerResult.load();
    }
    if (timedOut) {
        runAction(0);
        setError("Timeout");
        return kInterrupted;
    }
    // The caller's thread was told to quit (the application or its thread ends) or one of its
    // windows was closed: the action is abandoned; its worker, unblocked, ends by itself and is
    // collected later.
    m_abort = true;
    interruptIo();
    return 0;
}

int KitEngine::doEvents()
{
    const FrameCount frame(m_waitFrames);
    reapWorker();
    m_pump->pumpOne(std::chrono::milliseconds(10));
    if (m_destroying.load())
        return 0;
    // A caller pumping DoEvents in place of its own loop keeps its timers and windows going,
    // and ends that loop on the quit or a close.
    if (callerRunsQt() && !stepCallerLoop())
        return 0;
    reapWorker();
    return m_destroying.load() ? 0 : 1;
}

bool KitEngine::doEventsFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (doEvents() == 0)
            return false;
    }
    return true;
}

void KitEngine::raise(int kind, EventArgs args)
{
    if (m_destroying.load())
        return;
    if (std::this_thread::get_id() == m_ownerThread || !m_run.eventsThroughWindow) {
        deliver(kind, args);
        return;
    }
    sendToOwner([&] { deliver(kind, args); });
}

void KitEngine::runOnOwner(const std::function<void()>& fn)
{
    if (m_destroying.load())
        return;
    if (std::this_thread::get_id() == m_ownerThread)
        fn();
    else
        sendToOwner(fn);
}

void KitEngine::raiseStatus(int status, const std::string& text)
{
    raise(kEvStatus, {EventArg::integer(status), EventArg::text(text)});
}

void KitEngine::deliver(int kind, EventArgs& args)
{
    if (m_destroying.load())
        return;
    ++m_deliveryDepth;
    onEvent(kind, args);
    --m_deliveryDepth;
}

void KitEngine::onEvent(int kind, EventArgs& args)
{
    const int id = eventId(kind);
    if (id > 0 && m_receiver)
        m_receiver(id, args);
}

} // namespace ornel2
