// The engine every kit object is built on: the last error text, the creating thread's event
// queue (its hidden window), the worker thread that runs a blocking action while the creating
// thread keeps handling events, the time-out, and the delivery of events to the object's sink.
#pragma once

#include "ornel2/kit_pump.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QSocketNotifier;

namespace ornel2 {

// Shared error codes.
enum KitError : int {
    kInvalidAction = -1,
    kBadHost = 102,
    kWaitFailed = 120,
    kBusy = 143,
    kLocalFileError = 144,
    kNoUploadFile = 145,
    kOutOfMemory = 200,
    kInterrupted = 301,
    kCantOpenLocalFile = 302,
};

// One event argument: an integer, a text or a byte block.
struct EventArg {
    enum Type { Int, Text, Block } type = Int;
    intptr_t number = 0;
    std::string bytes;

    static EventArg integer(intptr_t n) { return {Int, n, {}}; }
    static EventArg text(std::string s) { return {Text, 0, std::move(s)}; }
    static EventArg block(std::string s) { return {Block, 0, std::move(s)}; }
};
using EventArgs = std::vector<EventArg>;

// What receives an object's events: the C object's callback or a component's sink. A handler
// may change an argument; the engine reads the changed value back.
using EventReceiver = std::function<void(int eventId, EventArgs& args)>;

// Event kinds the engine raises; each family maps them to its own event numbers.
enum EventKind : int {
    kEvEndTransfer = 1,
    kEvError = 2,
    kEvHeader = 3,
    kEvStartTransfer = 4,
    kEvStatus = 5,
    kEvTransfer = 6,
    kEvDirList = 7,
    kEvConnectedEntry = 8,
    kEvPhonebookEntry = 9,
    kEvDialStatus = 10,
    kEvProgress = 11,
};

// Sockets a worker's transfer has open; the creating thread shuts them down to interrupt it.
class SocketSet {
public:
    void add(int fd);
    void remove(int fd);
    void shutdownAll();

private:
    std::mutex m_mutex;
    std::set<int> m_fds;
};

// Keeps at most width - 1 characters of a fixed-width text property.
void setFixedText(std::string& field, const char* value, std::size_t width);
// A text argument of _Set: null reads as empty.
inline std::string textArg(const char* value) { return value ? std::string(value) : std::string(); }
inline int intArg(const char* value) { return static_cast<int>(reinterpret_cast<intptr_t>(value)); }
inline intptr_t textResult(const std::string& s) { return reinterpret_cast<intptr_t>(s.c_str()); }

class KitEngine : public std::enable_shared_from_this<KitEngine> {
public:
    KitEngine();
    virtual ~KitEngine();
    KitEngine(const KitEngine&) = delete;
    KitEngine& operator=(const KitEngine&) = delete;

    void setReceiver(EventReceiver receiver) { m_receiver = std::move(receiver); }

    // Property access of the family; the exports pass Set results through mapError.
    virtual intptr_t getProperty(int number, int index, int* length) = 0;
    virtual int setProperty(int number, int index, const char* value, int length) = 0;
    virtual int mapError(int code);
    // One step of the caller's loop: 1 while the loop should go on, 0 when the application's
    // quit or a close of one of the thread's windows arrived, or the object was closed.
    virtual int doEvents();

    // The host closes the object. Its events stop at once and a running worker is told to end;
    // the engine goes with its last holder (an export on the stack or the worker).
    void close();

    // For the caller's thread (the exports): the text stays put until that thread changes or
    // reads the error again, even while a worker sets a new one.
    const char* lastError() const;
    // The last error, from any thread; none when no error is set.
    std::optional<std::string> error() const;
    void setError(std::string text);
    void clearError();

    // Starts an action on the worker thread and waits for it as the time-out says.
    int runAction(int action);
    bool actionRunning() const { return m_worker.joinable() && !m_workerDone.load(); }

    // Raises an event of a kind; it reaches the receiver on the creating thread when events go
    // through the hidden window, else on the raising thread.
    void raise(int kind, EventArgs args);
    void raiseStatus(int status, const std::string& text);

protected:
    // Called by every most-derived destructor before its members go: stops and joins a worker.
    void shutdown();
    // DoEvents steps for about ms; false as soon as a step gives 0 (the caller's loop is to end).
    bool doEventsFor(int ms);
    // Resets the fields the engine shares with every family.
    void resetEngine();

    virtual int performAction(int action) = 0;
    // Unblocks a worker's pending network wait (the engine closes its handles).
    virtual void interruptIo();
    // Event number of a kind in this family, 0 when the family has no such event.
    virtual int eventId(int kind) const = 0;
    // Runs an event on the receiving thread; families that turn events into others override it.
    virtual void onEvent(int kind, EventArgs& args);
    void deliver(int kind, EventArgs& args);
    // Runs fn on the creating thread (at once when called there), as a hidden window's
    // message would run.
    void runOnOwner(const std::function<void()>& fn);
    std::shared_ptr<ThreadPump> pump() const { return m_pump; }

    bool interrupted() const { return m_abort.load(); }
    bool destroying() const { return m_destroying.load(); }

    // Called on the caller's thread as an action is about to start on the worker: each family
    // copies there what its action reads, so a Set made while an asynchronous action runs
    // cannot race the worker and applies from the next action on.
    virtual void beginAction(int action);

    // Properties every family shares. Sets write m_props; the worker reads only m_run.
    struct Settings {
        bool useCache = true;
        bool eventsThroughWindow = true;
        int remotePort = 0;
        std::string user;
        std::string remoteHost;
        std::string password;
        std::string proxyServer, proxyBypass, proxyUser, proxyPassword;
        int maxDataSize = 0;
    };
    Settings m_props;
    Settings m_run;
    int m_timeout = 0;
    std::string m_data;
    std::string m_lastResponse;
    std::string m_versionText;
    SocketSet m_sockets;

private:
    void reapWorker();
    // When the running action times out: its start tick plus Timeout seconds. Both waits end
    // at this one instant, never before it.
    std::chrono::steady_clock::time_point timeoutDeadline() const;
    // The one wait for the worker, of an action (timed: its time-out applies) or of an
    // interrupt: the worker's result; 0 when the quit or a close abandoned it; 301 when timed
    // out or when the object was closed meanwhile.
    int waitForWorker(bool timed);
    // The wait of a caller whose thread runs a Qt event loop: that loop keeps running (the
    // caller repaints and takes input) while the kit's events are handled as they come.
    int waitInCallerLoop(bool timed);
    // What every destruction does first: no more events, the worker's I/O unblocked.
    void stopEvents();
    // Whether the engine's own code is on the creating thread's stack (an event it delivers, a
    // wait or a DoEvents step): a close from there cannot wait for the worker.
    bool insideOwnFrames() const { return m_deliveryDepth > 0 || m_waitFrames > 0; }

    // The error is set by the worker and by the caller's thread, also while an asynchronous
    // action runs. m_errorMutex is a leaf lock: nothing else is taken while it is held.
    mutable std::mutex m_errorMutex;
    std::string m_lastError;
    bool m_hasError = false;
    mutable std::string m_errorShown;   // what lastError() handed out, under m_errorMutex
    EventReceiver m_receiver;
    std::shared_ptr<ThreadPump> m_pump;
    // Lives on the creating thread when it runs Qt: a worker's event wakes it, so the caller's
    // own event loop runs the event even while the kit itself is not waiting.
    std::unique_ptr<QSocketNotifier> m_loopRelay;
    int m_relayFd = -1;   // written by the worker, watched by m_loopRelay
    void sendToOwner(const std::function<void()>& fn);
    std::thread::id m_ownerThread;
    std::thread m_worker;
    std::atomic<bool> m_workerDone{true};
    std::atomic<int> m_workerResult{0};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_destroying{false};
    // Events running; on the worker too where events are not sent to the creating thread.
    std::atomic<int> m_deliveryDepth{0};
    int m_waitFrames = 0;      // waits and DoEvents steps running on the creating thread
    bool m_shutDown = false;
    std::chrono::steady_clock::time_point m_actionStart;   // when the running action started
};

// The version text of the transfer library, "a.b.c.0".
std::string transferLibraryVersion();

} // namespace ornel2
