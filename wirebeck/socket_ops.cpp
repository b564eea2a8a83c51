#include "wirebeck/socket_ops.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace wb {

namespace {

thread_local int t_lastError = 0;

int failWith(int code)
{
    t_lastError = code;
    return kSocketError;
}

int failErrno()
{
    return failWith(winsockErrorFromErrno(errno));
}

// ---------------------------------------------------------------------------------------------
// Asynchronous selection: Winsock's WSAAsyncSelect over one epoll set per thread.
//
// Winsock posts each event once and re-enables it only when the program calls the matching
// "re-enabling" function (recv for FD_READ, send after a blocked send for FD_WRITE, accept for
// FD_ACCEPT). Readiness is level-triggered, so a socket's interest in a direction is dropped when
// its event is delivered and taken up again by those functions; otherwise a reader that holds
// data back (AcceptData 0) would spin. The drop takes effect after the event's delivery, so a
// handler that reads (and so re-enables) leaves the interest as it was.
//
// The sockets of a thread share one epoll set, and the thread's event loop watches only that
// set (one QSocketNotifier, made once). A change of interest is one epoll_ctl, and only when the
// interest really changes; a notifier per socket and direction would instead add or remove a
// descriptor in the event loop's own poll set, and the loop wakes itself for each such change.
// Selections and the epoll set are only touched on the owner window's thread; the registry of
// selections is guarded by g_selectionMutex (taken alone, never while a notification is being
// delivered).

class Reactor;

struct Selection {
    Socket socket = kInvalidSocket;
    QPointer<HiddenWindow> window;
    unsigned message = 0;
    long mask = 0;
    bool stream = true;
    bool listening = false;
    bool connecting = false;
    bool closeReported = false;
    bool readWanted = false;
    bool writeWanted = false;
    // Stream FD_READ raised without a probe: the handler's first receive still tells data from
    // a close. An end or failure it meets is reported as FD_CLOSE with closeError instead.
    bool readUnprobed = false;
    int closeError = -1;   // -1: none
    Reactor* reactor = nullptr;    // the owner thread's, once installed
    std::uint32_t generation = 0;  // tells this selection's readiness reports from older ones
    // In the registry under its socket: set and cleared with g_selectionMutex held, so that
    // asking costs no lock and no look-up on every notification.
    std::atomic<bool> current{false};
};

std::mutex g_selectionMutex;
std::unordered_map<Socket, std::shared_ptr<Selection>> g_selections;

// What the library knows of the sockets it made, so that selecting one asks the system nothing
// about its kind and state. A socket it did not make (or whose state it cannot tell) is asked.
// Guarded by g_selectionMutex.
enum class SocketState : std::uint8_t { Unknown, Idle, Listening, Connected };
struct SocketFacts {
    bool stream = true;
    SocketState state = SocketState::Unknown;
    bool nonBlocking = false;
};
std::unordered_map<Socket, SocketFacts> g_facts;

void setFacts(Socket s, const SocketFacts& facts)
{
    std::lock_guard lock(g_selectionMutex);
    g_facts[s] = facts;
}

void setState(Socket s, SocketState state)
{
    std::lock_guard lock(g_selectionMutex);
    if (auto it = g_facts.find(s); it != g_facts.end())
        it->second.state = state;
}

std::shared_ptr<Selection> findSelection(Socket s)
{
    std::lock_guard lock(g_selectionMutex);
    auto it = g_selections.find(s);
    return it == g_selections.end() ? nullptr : it->second;
}

std::shared_ptr<Selection> takeSelection(Socket s)
{
    std::lock_guard lock(g_selectionMutex);
    auto it = g_selections.find(s);
    if (it == g_selections.end())
        return nullptr;
    auto sel = it->second;
    sel->current = false;
    g_selections.erase(it);
    return sel;
}

bool isCurrent(const Selection& sel) { return sel.current.load(std::memory_order_acquire); }
bool isCurrent(const std::shared_ptr<Selection>& sel) { return isCurrent(*sel); }

// The stream selection whose FD_READ is being handled on this thread: the handler's receive
// re-arms it without looking it up.
thread_local Selection* t_reading = nullptr;

void onReadable(const std::shared_ptr<Selection>& sel);
void onWritable(const std::shared_ptr<Selection>& sel, bool failed);

// The selected sockets of one thread in one epoll set. Each report carries the socket and the
// generation of the selection it was registered for, so a report that was already collected
// when its socket was closed (and its number perhaps reused) is dropped.
class Reactor {
public:
    static Reactor& forThisThread()
    {
        thread_local Reactor reactor;
        reactor.watchOnThisLoop();
        t_existing = &reactor;
        return reactor;
    }
    // This thread's, when it has one.
    static Reactor* existing() { return t_existing; }

    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    ~Reactor()
    {
        t_existing = nullptr;
        delete m_notifier;
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    void attach(const std::shared_ptr<Selection>& sel)
    {
        Entry& e = m_entries[sel->socket];
        e.selection = sel;
        e.generation = ++m_generations;
        sel->reactor = this;
        sel->generation = e.generation;
        apply(*sel);
    }

    // The selection's interest into the set: a call only when it differs from what is there.
    void apply(const Selection& sel)
    {
        auto it = m_entries.find(sel.socket);
        if (it == m_entries.end() || it->second.generation != sel.generation)
            return;
        Entry& e = it->second;
        const std::uint32_t wanted =
            (sel.readWanted ? std::uint32_t(EPOLLIN) : 0u) | (sel.writeWanted ? std::uint32_t(EPOLLOUT) : 0u);
        if (e.inSet && e.events == wanted && e.registered == e.generation)
            return;
        if (wanted == 0) {
            // Out of the set: with no interest it would still report a hang-up, level-triggered.
            if (e.inSet)
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, sel.socket, nullptr);
            e.inSet = false;
            e.events = 0;
            return;
        }
        epoll_event ev{};
        ev.events = wanted;
        ev.data.u64 = (std::uint64_t(e.generation) << 32) | std::uint32_t(sel.socket);
        int rc = ::epoll_ctl(m_epoll, e.inSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, sel.socket, &ev);
        // The set may know the descriptor when this table does not (a selection cancelled while
        // its socket stayed open), or have dropped it when this table still has it (a socket
        // closed by other means): the other operation then does it.
        if (rc != 0 && (errno == EEXIST || errno == ENOENT))
            rc = ::epoll_ctl(m_epoll, errno == EEXIST ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, sel.socket, &ev);
        e.inSet = rc == 0;
        e.events = rc == 0 ? wanted : 0;
        e.registered = e.generation;
    }

    // The selection ends; the socket may stay open. Its registration is taken out of the set
    // only should it report again: a socket closed right after (the usual case) leaves the set
    // by itself.
    void detach(const Selection& sel)
    {
        auto it = m_entries.find(sel.socket);
        if (it != m_entries.end() && it->second.generation == sel.generation)
            it->second.selection.reset();
    }

    // The socket is closed: the set has dropped it with the descriptor.
    void closed(Socket s) { m_entries.erase(s); }

    // Runs fn once the reports being delivered are all handled, in the same loop turn; false
    // when none are being delivered.
    bool runAfterReports(std::function<void()>&& fn)
    {
        if (m_delivering == 0)
            return false;
        m_afterReports.push_back(std::move(fn));
        return true;
    }

private:
    struct Entry {
        std::weak_ptr<Selection> selection;
        std::uint32_t generation = 0;
        std::uint32_t registered = 0;   // the generation the set's registration carries
        std::uint32_t events = 0;
        bool inSet = false;
    };

    Reactor() { m_epoll = ::epoll_create1(EPOLL_CLOEXEC); }

    // The set is watched by the event loop of this thread, made anew if the thread's loop was
    // replaced (a new application object).
    void watchOnThisLoop()
    {
        QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
        if (m_epoll < 0 || (m_notifier && m_loop == loop))
            return;
        delete m_notifier;
        m_loop = loop;
        m_notifier = new ReadyNotifier(m_epoll, *this);
    }

    // Watches the set and hands its activations straight to the reactor, without a signal's
    // connection look-up and argument packing on every wake-up.
    class ReadyNotifier final : public QSocketNotifier {
    public:
        ReadyNotifier(int fd, Reactor& reactor) : QSocketNotifier(fd, QSocketNotifier::Read), m_reactor(reactor) {}

    protected:
        bool event(QEvent* e) override
        {
            if (e->type() != QEvent::SockAct && e->type() != QEvent::SockClose)
                return QSocketNotifier::event(e);
            m_reactor.onReady();
            return true;
        }

    private:
        Reactor& m_reactor;
    };

    std::shared_ptr<Selection> live(Socket s, std::uint32_t generation)
    {
        auto it = m_entries.find(s);
        if (it == m_entries.end() || it->second.generation != generation)
            return nullptr;
        auto sel = it->second.selection.lock();
        if (!sel) {
            // A cancelled selection whose socket stayed open and reported: out of the set now.
            if (it->second.inSet)
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, s, nullptr);
            m_entries.erase(it);
            return nullptr;
        }
        return isCurrent(sel) ? sel : nullptr;
    }

    void onReady()
    {
        ++m_delivering;
        deliverReports();
        // What the handlers left for after their events; each may leave more.
        while (!m_afterReports.empty()) {
            auto work = std::move(m_afterReports.front());
            m_afterReports.pop_front();
            work();
        }
        --m_delivering;
    }

    void deliverReports()
    {
        epoll_event events[64];
        const int n = ::epoll_wait(m_epoll, events, 64, 0);
        for (int i = 0; i < n; ++i) {
            const auto s = Socket(std::uint32_t(events[i].data.u64));
            const auto generation = std::uint32_t(events[i].data.u64 >> 32);
            const std::uint32_t what = events[i].events;
            auto sel = live(s, generation);
            if (!sel)
                continue;
            // A read notifier fires on a hang-up or an error as well, a write notifier on an
            // error; a connect's outcome comes through the write side first.
            const bool readable = what & (EPOLLIN | EPOLLHUP | EPOLLERR);
            const bool writable = what & (EPOLLOUT | EPOLLERR);
            const bool failed = what & (EPOLLHUP | EPOLLERR);
            const bool writeFirst = sel->connecting;
            if (writeFirst && writable)
                onWritable(sel, failed);
            if (readable && (sel = live(s, generation)))
                onReadable(sel);
            if (!writeFirst && writable && (sel = live(s, generation)))
                onWritable(sel, failed);
        }
    }

    static thread_local Reactor* t_existing;

    int m_delivering = 0;   // onReady calls running (a handler may run the loop again)
    std::deque<std::function<void()>> m_afterReports;

    int m_epoll = -1;
    ReadyNotifier* m_notifier = nullptr;
    QAbstractEventDispatcher* m_loop = nullptr;
    std::unordered_map<Socket, Entry> m_entries;
    std::uint32_t m_generations = 0;
};

thread_local Reactor* Reactor::t_existing = nullptr;

// Owner thread only.
void applyNotifiers(const Selection& sel)
{
    if (sel.reactor)
        sel.reactor->apply(sel);
}
void applyNotifiers(const std::shared_ptr<Selection>& sel) { applyNotifiers(*sel); }

// Owner thread only: elsewhere (its window gone) the selection only stops wanting events, and
// the owner thread's set drops the socket when it is closed.
void disposeNotifiers(const std::shared_ptr<Selection>& sel)
{
    sel->readWanted = sel->writeWanted = false;
    if (sel->reactor && sel->reactor == Reactor::existing())
        sel->reactor->detach(*sel);
}

// Runs fn for the socket's selection on its window's thread.
void withSelection(Socket s, std::function<void(const std::shared_ptr<Selection>&)> fn)
{
    auto sel = findSelection(s);
    if (!sel || !sel->window)
        return;
    HiddenWindow* window = sel->window;
    window->runOnOwnerThread([sel, fn = std::move(fn)] {
        if (isCurrent(sel))
            fn(sel);
    });
}

void dispatch(const std::shared_ptr<Selection>& sel, long event, int error)
{
    if (!sel->window)
        return;
    sel->window->sendMessage(sel->message, std::uintptr_t(sel->socket),
                             makeSelectReply(event, error));
}

// The peer closed or the connection failed: FD_CLOSE, once.
void reportClose(const std::shared_ptr<Selection>& sel, int error)
{
    sel->readWanted = false;
    sel->closeReported = true;
    // The interest is dropped after the event: the handler mostly closes the socket, which
    // takes it out of the set anyway.
    if (sel->mask & FD_CLOSE)
        dispatch(sel, FD_CLOSE, error);
    if (isCurrent(sel))
        applyNotifiers(sel);
}

void onReadable(const std::shared_ptr<Selection>& sel)
{
    if (!isCurrent(sel))
        return;
    if (!sel->readWanted) {
        // Activated while its event was out (a wait inside a handler runs the event loop):
        // switched off now, so the wait does not spin on it.
        applyNotifiers(sel);
        return;
    }
    if (sel->listening) {
        sel->readWanted = false;
        if (sel->mask & FD_ACCEPT)
            dispatch(sel, FD_ACCEPT, 0);
        applyNotifiers(sel);
        return;
    }
    if (!sel->stream) {
        sel->readWanted = false;
        dispatch(sel, FD_READ, 0);
        applyNotifiers(sel);
        return;
    }
    if (sel->connecting) {   // the connect's outcome comes through the write side
        sel->readWanted = false;
        applyNotifiers(sel);
        return;
    }
    if (sel->mask & FD_READ) {
        // FD_READ goes out without probing the socket first (a system call per notification):
        // the handler's first receive answers what the probe would have. Should it meet the
        // end of the stream or a failure, it is told "would block" and FD_CLOSE follows here,
        // so a closed or reset connection raises the same event as before.
        sel->readWanted = false;
        sel->readUnprobed = true;
        sel->closeError = -1;
        Selection* const outer = std::exchange(t_reading, sel.get());
        dispatch(sel, FD_READ, 0);
        t_reading = outer;
        const bool unanswered = sel->readUnprobed;
        const int closeError = sel->closeError;
        sel->readUnprobed = false;
        sel->closeError = -1;
        if (closeError >= 0 && isCurrent(sel)) {
            reportClose(sel, closeError);
            return;
        }
        if (!unanswered || !isCurrent(sel)) {
            applyNotifiers(sel);
            return;
        }
        // The handler did not receive (it holds data back): a close must still be reported.
    }
    char probe;
    const ssize_t n = ::recv(sel->socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        applyNotifiers(sel);
        return;
    }
    sel->readWanted = false;
    if (n > 0) {
        applyNotifiers(sel);
        return;
    }
    // The peer closed (n == 0) or the connection failed: FD_CLOSE, once.
    reportClose(sel, n == 0 ? 0 : winsockErrorFromErrno(errno));
}

// `failed`: the readiness came with an error or a hang-up. Without one, a connect has
// succeeded, which spares asking the socket for its error.
void onWritable(const std::shared_ptr<Selection>& sel, bool failed)
{
    if (!isCurrent(sel))
        return;
    if (!sel->writeWanted) {
        applyNotifiers(sel);
        return;
    }
    sel->writeWanted = false;
    if (sel->connecting) {
        sel->connecting = false;
        int err = 0;
        socklen_t len = sizeof err;
        if (failed && ::getsockopt(sel->socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err == 0) {
            sel->readWanted = (sel->mask & (FD_READ | FD_CLOSE)) != 0;
            setState(sel->socket, SocketState::Connected);
        }
        applyNotifiers(sel);
        if (sel->mask & FD_CONNECT)
            dispatch(sel, FD_CONNECT, winsockErrorFromErrno(err));
        // Winsock follows a successful connect with FD_WRITE.
        if (err == 0 && (sel->mask & FD_WRITE) && isCurrent(sel))
            dispatch(sel, FD_WRITE, 0);
        return;
    }
    dispatch(sel, FD_WRITE, 0);
    applyNotifiers(sel);
}

// Owner thread only.
void installSelection(const std::shared_ptr<Selection>& sel)
{
    SocketFacts facts;
    {
        std::lock_guard lock(g_selectionMutex);
        if (auto it = g_facts.find(sel->socket); it != g_facts.end())
            facts = it->second;
    }
    bool connected = false;
    if (facts.state != SocketState::Unknown) {
        sel->stream = facts.stream;
        sel->listening = facts.state == SocketState::Listening;
        connected = !sel->stream || facts.state == SocketState::Connected;
    }
    else {
        int type = 0;
        socklen_t len = sizeof type;
        if (::getsockopt(sel->socket, SOL_SOCKET, SO_TYPE, &type, &len) == 0)
            sel->stream = (type == SOCK_STREAM);
        int acceptConn = 0;
        len = sizeof acceptConn;
        if (::getsockopt(sel->socket, SOL_SOCKET, SO_ACCEPTCONN, &acceptConn, &len) == 0)
            sel->listening = acceptConn != 0;
        connected = !sel->stream;
        if (sel->stream && !sel->listening) {
            sockaddr_in peer{};
            len = sizeof peer;
            connected = ::getpeername(sel->socket, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
        }
    }
    if (sel->listening)
        sel->readWanted = (sel->mask & FD_ACCEPT) != 0;
    else if (connected)
        sel->readWanted = (sel->mask & (FD_READ | FD_CLOSE)) != 0;
    sel->writeWanted = connected && (sel->mask & FD_WRITE) != 0;
    Reactor::forThisThread().attach(sel);
}

void cancelSelection(Socket s)
{
    auto sel = takeSelection(s);
    if (!sel)
        return;
    if (sel->window && !sel->window->onOwnerThread())
        sel->window->runOnOwnerThread([sel] { disposeNotifiers(sel); });
    else
        disposeNotifiers(sel);
}

// The result n of a call that takes from the socket (accept, receive): the read notification
// is re-armed, then a failure is reported with the call's own errno. `zeroIsEnd`: a result of 0
// means the stream ended (a receive that asked for bytes).
long rearmedReadResult(Socket s, long n, bool zeroIsEnd)
{
    const int err = errno;
    const auto rearm = [](Selection& sel) {
        if (sel.closeReported || sel.connecting || sel.readWanted)
            return;
        sel.readWanted = (sel.mask & (sel.listening ? FD_ACCEPT : (FD_READ | FD_CLOSE))) != 0;
        applyNotifiers(sel);
    };
    // A receive inside the FD_READ being handled (the usual case) re-arms that selection with
    // no look-up; another on the owner thread re-arms in place (one look-up, nothing queued).
    std::shared_ptr<Selection> found;
    Selection* sel = t_reading;
    if (!sel || sel->socket != s || !isCurrent(*sel)) {
        found = findSelection(s);
        sel = found.get();
    }
    if (sel && sel->window) {
        if (sel != t_reading && !sel->window->onOwnerThread()) {
            withSelection(s, [rearm](const std::shared_ptr<Selection>& owned) { rearm(*owned); });
        }
        else if (sel->readUnprobed) {
            sel->readUnprobed = false;
            const bool ended = (n == 0 && zeroIsEnd) ||
                               (n < 0 && err != EAGAIN && err != EWOULDBLOCK && err != EINTR);
            if (ended) {
                // Answered in the probe's place: FD_CLOSE follows the FD_READ being handled.
                sel->closeError = n == 0 ? 0 : winsockErrorFromErrno(err);
                return failWith(WSAEWOULDBLOCK);
            }
            rearm(*sel);
        }
        else {
            rearm(*sel);
        }
    }
    if (n < 0) {
        errno = err;
        return failErrno();
    }
    return n;
}

void rearmWrite(Socket s)
{
    withSelection(s, [](const std::shared_ptr<Selection>& sel) {
        if (sel->connecting || sel->writeWanted || !(sel->mask & FD_WRITE))
            return;
        sel->writeWanted = true;
        applyNotifiers(sel);
    });
}

void markConnecting(Socket s)
{
    withSelection(s, [](const std::shared_ptr<Selection>& sel) {
        if (!sel->stream)
            return;
        sel->connecting = true;
        sel->readWanted = false;
        sel->writeWanted = true;
        applyNotifiers(sel);
    });
}

// ---------------------------------------------------------------------------------------------
// POSIX implementations.

Socket posixSocket(int af, int type, int protocol)
{
    const int s = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (s < 0)
        return failErrno();
    setFacts(s, {(type & 0xF) == SOCK_STREAM, SocketState::Idle, (type & SOCK_NONBLOCK) != 0});
    return s;
}

int posixBind(Socket s, const sockaddr* addr, socklen_t len)
{
    return ::bind(s, addr, len) == 0 ? 0 : failErrno();
}

int posixCloseSocket(Socket s)
{
    if (s < 0)
        return failWith(WSAENOTSOCK);
    auto sel = takeSelection(s);
    {
        std::lock_guard lock(g_selectionMutex);
        g_facts.erase(s);
    }
    if (sel && sel->window && !sel->window->onOwnerThread()) {
        // The selection belongs to the owner thread: the descriptor is closed there after it,
        // so that it is never reused while that thread still watches it.
        sel->window->runOnOwnerThread([sel, s] {
            disposeNotifiers(sel);
            if (sel->reactor)
                sel->reactor->closed(s);
            ::close(s);
        });
        return 0;
    }
    if (sel)
        disposeNotifiers(sel);
    // A selection cancelled before the close (the usual order) may have left its registration
    // in this thread's set; the set drops it with the descriptor.
    if (Reactor* reactor = Reactor::existing())
        reactor->closed(s);
    return ::close(s) == 0 ? 0 : failErrno();
}

int posixConnect(Socket s, const sockaddr* addr, socklen_t len)
{
    if (::connect(s, addr, len) == 0) {
        setState(s, SocketState::Connected);
        markConnecting(s);   // FD_CONNECT still follows, as it does in Winsock
        return 0;
    }
    if (errno == EINPROGRESS) {
        markConnecting(s);
        return failWith(WSAEWOULDBLOCK);
    }
    return failErrno();
}

int posixListen(Socket s, int backlog)
{
    if (::listen(s, backlog) != 0)
        return failErrno();
    setState(s, SocketState::Listening);
    return 0;
}

Socket posixAccept(Socket s, sockaddr* addr, socklen_t* len)
{
    // As in Winsock, a client taken from a selected listening socket is non-blocking like it.
    const bool selected = findSelection(s) != nullptr;
    const int flags = SOCK_CLOEXEC | (selected ? SOCK_NONBLOCK : 0);
    const auto client = Socket(rearmedReadResult(s, ::accept4(s, addr, len, flags), false));
    if (client != kInvalidSocket)
        setFacts(client, {true, SocketState::Connected, selected});
    return client;
}

int posixGetPeerName(Socket s, sockaddr* addr, socklen_t* len)
{
    return ::getpeername(s, addr, len) == 0 ? 0 : failErrno();
}

int posixGetSockName(Socket s, sockaddr* addr, socklen_t* len)
{
    return ::getsockname(s, addr, len) == 0 ? 0 : failErrno();
}

int posixGetSockOpt(Socket s, int level, int name, void* value, socklen_t* len)
{
    return ::getsockopt(s, level, name, value, len) == 0 ? 0 : failErrno();
}

int posixSetSockOpt(Socket s, int level, int name, const void* value, socklen_t len)
{
    return ::setsockopt(s, level, name, value, len) == 0 ? 0 : failErrno();
}

int posixIoctlSocket(Socket s, long cmd, unsigned long* arg)
{
    if (!arg)
        return failWith(WSAEFAULT);
    if (cmd == kFIONBIO) {
        int on = *arg ? 1 : 0;
        if (::ioctl(s, FIONBIO, &on) != 0)
            return failErrno();
        std::lock_guard lock(g_selectionMutex);
        if (auto it = g_facts.find(s); it != g_facts.end())
            it->second.nonBlocking = on != 0;
        return 0;
    }
    if (cmd == kFIONREAD) {
        int n = 0;
        if (::ioctl(s, FIONREAD, &n) != 0)
            return failErrno();
        *arg = static_cast<unsigned long>(n);
        return 0;
    }
    return failWith(WSAEINVAL);
}

int posixRecv(Socket s, char* buf, int len, int flags)
{
    return int(rearmedReadResult(s, ::recv(s, buf, std::size_t(len), flags), len > 0));
}

int posixRecvFrom(Socket s, char* buf, int len, int flags, sockaddr* from, socklen_t* fromLen)
{
    return int(rearmedReadResult(s, ::recvfrom(s, buf, std::size_t(len), flags, from, fromLen), len > 0));
}

// A failed send: a full socket re-arms the write notification, then the failure is reported
// with the call's own errno.
int sendFailure(Socket s)
{
    const int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK)
        rearmWrite(s);
    errno = err;
    return failErrno();
}

int posixSend(Socket s, const char* buf, int len, int flags)
{
    const ssize_t n = ::send(s, buf, std::size_t(len), flags | MSG_NOSIGNAL);
    if (n < 0)
        return sendFailure(s);
    // A partial send leaves the caller waiting for FD_WRITE as a blocked one does.
    if (n < len)
        rearmWrite(s);
    return int(n);
}

int posixSendTo(Socket s, const char* buf, int len, int flags, const sockaddr* to, socklen_t toLen)
{
    const ssize_t n = ::sendto(s, buf, std::size_t(len), flags | MSG_NOSIGNAL, to, toLen);
    if (n < 0)
        return sendFailure(s);
    return int(n);
}

int posixShutdown(Socket s, int how)
{
    return ::shutdown(s, how) == 0 ? 0 : failErrno();
}

void fillHostRecord(const hostent& he, HostRecord& out)
{
    out = {};
    out.name = he.h_name ? he.h_name : "";
    for (char** a = he.h_aliases; a && *a; ++a)
        out.aliases.emplace_back(*a);
    if (he.h_addrtype == AF_INET && he.h_length == 4) {
        for (char** a = he.h_addr_list; a && *a; ++a) {
            std::uint32_t addr;
            std::memcpy(&addr, *a, 4);
            out.addresses.push_back(addr);
        }
    }
}

template <typename Call>
int resolveHost(HostRecord& out, Call call)
{
    std::vector<char> buf(8192);
    for (;;) {
        hostent he{};
        hostent* result = nullptr;
        int hErr = 0;
        const int rc = call(he, buf, result, hErr);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !result) {
            return failWith(winsockErrorFromResolver(hErr ? hErr : HOST_NOT_FOUND));
        }
        fillHostRecord(he, out);
        if (out.addresses.empty())
            return failWith(WSANO_DATA);
        return 0;
    }
}

int posixGetHostByName(const char* name, HostRecord& out)
{
    if (!name || !*name)
        return failWith(WSAHOST_NOT_FOUND);
    return resolveHost(out, [name](hostent& he, std::vector<char>& buf, hostent*& result,
                                   int& hErr) {
        return ::gethostbyname2_r(name, AF_INET, &he, buf.data(), buf.size(), &result, &hErr);
    });
}

int posixGetHostByAddr(std::uint32_t address, HostRecord& out)
{
    return resolveHost(out, [address](hostent& he, std::vector<char>& buf, hostent*& result,
                                      int& hErr) {
        return ::gethostbyaddr_r(&address, 4, AF_INET, &he, buf.data(), buf.size(), &result,
                                 &hErr);
    });
}

void fillServiceRecord(const servent& se, ServiceRecord& out)
{
    out = {};
    out.name = se.s_name ? se.s_name : "";
    for (char** a = se.s_aliases; a && *a; ++a)
        out.aliases.emplace_back(*a);
    out.port = static_cast<std::uint16_t>(se.s_port);
    out.protocol = se.s_proto ? se.s_proto : "";
}

// One reentrant service look-up: call(protocol or null for any, entry, buffer, size, result).
template <typename Call>
int resolveService(const char* protocol, ServiceRecord& out, Call call)
{
    servent se{};
    servent* result = nullptr;
    char buf[4096];
    const char* proto = (protocol && *protocol) ? protocol : nullptr;
    if (call(proto, se, buf, sizeof buf, result) != 0 || !result)
        return failWith(WSANO_DATA);
    fillServiceRecord(se, out);
    return 0;
}

int posixGetServByName(const char* name, const char* protocol, ServiceRecord& out)
{
    if (!name || !*name)
        return failWith(WSANO_DATA);
    return resolveService(protocol, out, [name](const char* proto, servent& se, char* buf,
                                                std::size_t size, servent*& result) {
        return ::getservbyname_r(name, proto, &se, buf, size, &result);
    });
}

int posixGetServByPort(std::uint16_t port, const char* protocol, ServiceRecord& out)
{
    return resolveService(protocol, out, [port](const char* proto, servent& se, char* buf,
                                                std::size_t size, servent*& result) {
        return ::getservbyport_r(port, proto, &se, buf, size, &result);
    });
}

int posixGetHostName(char* name, int len)
{
    if (!name || len <= 0)
        return failWith(WSAEFAULT);
    if (::gethostname(name, std::size_t(len)) != 0)
        return failErrno();
    name[len - 1] = '\0';
    return 0;
}

int posixAsyncSelect(Socket s, HiddenWindow* window, unsigned msg, long mask)
{
    if (s < 0)
        return failWith(WSAENOTSOCK);
    cancelSelection(s);
    if (mask == 0)
        return 0;
    if (!window)
        return failWith(WSAEINVAL);
    // Winsock makes a selected socket non-blocking.
    bool nonBlocking = false;
    {
        std::lock_guard lock(g_selectionMutex);
        if (auto it = g_facts.find(s); it != g_facts.end())
            nonBlocking = it->second.nonBlocking;
    }
    if (!nonBlocking) {
        int on = 1;
        if (::ioctl(s, FIONBIO, &on) != 0)
            return failErrno();
        std::lock_guard lock(g_selectionMutex);
        if (auto it = g_facts.find(s); it != g_facts.end())
            it->second.nonBlocking = true;
    }
    auto sel = std::make_shared<Selection>();
    sel->socket = s;
    sel->window = window;
    sel->message = msg;
    sel->mask = mask;
    {
        std::lock_guard lock(g_selectionMutex);
        std::shared_ptr<Selection>& slot = g_selections[s];
        if (slot)
            slot->current = false;
        slot = sel;
        sel->current = true;
    }
    window->runOnOwnerThread([sel] {
        if (isCurrent(sel))
            installSelection(sel);
    });
    return 0;
}

int posixGetLastError() { return t_lastError; }
void posixSetLastError(int error) { t_lastError = error; }
int posixCancelBlockingCall() { return 0; }   // look-ups are the only blocking calls
int posixIsBlocking() { return 0; }

int posixStartup(std::uint16_t version, StartupRecord* data)
{
    if (!data)
        return WSAEFAULT;
    *data = {};
    data->highVersion = 0x0202;
    // Version 1.1 or later is served as 1.1; anything older is refused.
    const unsigned major = version & 0xFF, minor = (version >> 8) & 0xFF;
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    data->version = 0x0101;
    std::snprintf(data->description, sizeof data->description, "%s", "POSIX sockets");
    std::snprintf(data->systemStatus, sizeof data->systemStatus, "%s", "Running");
    rlimit lim{};
    std::uint64_t maxSockets = 0xFFFF;
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < maxSockets)
        maxSockets = lim.rlim_cur;
    data->maxSockets = static_cast<std::uint16_t>(maxSockets);
    data->maxDatagramSize = 65507;   // the largest UDP payload over IPv4
    return 0;
}

int posixCleanup() { return 0; }

// ---------------------------------------------------------------------------------------------
// Stubs, in force while no component holds a reference.

Socket stubSocket(int, int, int) { return kInvalidSocket; }
int stubFail3(Socket, const sockaddr*, socklen_t) { return kSocketError; }
int stubFailS(Socket) { return kSocketError; }
int stubListen(Socket, int) { return kSocketError; }
Socket stubAccept(Socket, sockaddr*, socklen_t*) { return kInvalidSocket; }
int stubName(Socket, sockaddr*, socklen_t*) { return kSocketError; }
int stubGetOpt(Socket, int, int, void*, socklen_t*) { return kSocketError; }
int stubSetOpt(Socket, int, int, const void*, socklen_t) { return kSocketError; }
int stubIoctl(Socket, long, unsigned long*) { return kSocketError; }
int stubRecv(Socket, char*, int, int) { return kSocketError; }
int stubRecvFrom(Socket, char*, int, int, sockaddr*, socklen_t*) { return kSocketError; }
int stubSend(Socket, const char*, int, int) { return kSocketError; }
int stubSendTo(Socket, const char*, int, int, const sockaddr*, socklen_t) { return kSocketError; }
int stubShutdown(Socket, int) { return kSocketError; }
int stubHostByName(const char*, HostRecord&) { return kSocketError; }
int stubHostByAddr(std::uint32_t, HostRecord&) { return kSocketError; }
int stubServByName(const char*, const char*, ServiceRecord&) { return kSocketError; }
int stubServByPort(std::uint16_t, const char*, ServiceRecord&) { return kSocketError; }
int stubHostName(char*, int) { return kSocketError; }
int stubAsyncSelect(Socket, HiddenWindow*, unsigned, long) { return kSocketError; }
int stubGetLastError() { return WSANOTINITIALISED; }
void stubSetLastError(int) {}
int stubMinusOne() { return kSocketError; }
int stubZero() { return 0; }
int stubStartup(std::uint16_t, StartupRecord*) { return WSASYSNOTREADY; }

const SocketOps kPosixOps = {
    posixSocket, posixBind, posixCloseSocket, posixConnect, posixListen, posixAccept,
    posixGetPeerName, posixGetSockName, posixGetSockOpt, posixSetSockOpt, posixIoctlSocket,
    posixRecv, posixRecvFrom, posixSend, posixSendTo, posixShutdown, posixGetHostByName,
    posixGetHostByAddr, posixGetServByName, posixGetServByPort, posixGetHostName,
    posixAsyncSelect, posixGetLastError, posixSetLastError, posixCancelBlockingCall,
    posixIsBlocking, posixStartup, posixCleanup,
};

const SocketOps kStubOps = {
    stubSocket, stubFail3, stubFailS, stubFail3, stubListen, stubAccept, stubName, stubName,
    stubGetOpt, stubSetOpt, stubIoctl, stubRecv, stubRecvFrom, stubSend, stubSendTo,
    stubShutdown, stubHostByName, stubHostByAddr, stubServByName, stubServByPort, stubHostName,
    stubAsyncSelect, stubGetLastError, stubSetLastError, stubMinusOne, stubZero, stubStartup,
    stubMinusOne,
};

SocketOps g_liveOps = kStubOps;

} // namespace

SocketOps& socketOps() { return g_liveOps; }

bool runAfterSocketEvents(std::function<void()> fn)
{
    Reactor* reactor = Reactor::existing();
    return reactor && reactor->runAfterReports(std::move(fn));
}
const SocketOps& posixSocketOps() { return kPosixOps; }
const SocketOps& stubSocketOps() { return kStubOps; }

sockaddr_in makeAddress(std::uint32_t addressNet, std::uint16_t portHost)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addressNet;
    a.sin_port = htons(portHost);
    return a;
}

std::string dottedAddress(std::uint32_t addressNet)
{
    const auto* b = reinterpret_cast<const unsigned char*>(&addressNet);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return buf;
}

bool parseDottedAddress(const char* text, std::uint32_t& addressNet)
{
    if (!text || !*text)
        return false;
    in_addr a{};
    if (::inet_aton(text, &a) == 0)
        return false;
    addressNet = a.s_addr;
    return true;
}

std::uint16_t boundPort(Socket s)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (s < 0 || ws().getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

std::uint32_t boundAddress(Socket s)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (s < 0 || ws().getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return a.sin_addr.s_addr;
}

int setIntOption(Socket s, int level, int name, int value)
{
    if (ws().setsockopt(s, level, name, &value, sizeof value) != 0)
        return ws().WSAGetLastError();
    return 0;
}

bool getIntOption(Socket s, int level, int name, int& value)
{
    socklen_t len = sizeof value;
    return ws().getsockopt(s, level, name, &value, &len) == 0;
}

} // namespace wb
