#pragma once

// DravixClient: the market-data client object of the dravix library.
//
// One process-wide instance is exported as the global pointer pDravixClient (created when the
// library loads; it does nothing until it is configured or connected). Tests may construct
// clients of their own with SimOptions; every client runs its own simulated market.
//
// Where the data come from: an in-process simulated market (sim/market), seeded and
// deterministic: thousands of stocks with exchange prefixes ("NYSE:", "NASDAQ:", "AMEX:"),
// indices ("INDEX:COMPX", "INDEX:DOT.X", "INDEX:INDU", "INDEX:SPX", "INDEX:RUT"), option chains
// with "OPRA:" symbols, sectors and industry groups, quotes, trades, Level II books, top lists,
// and bars of every interval consistent with the live trades. Where the data folder holds
// "<TICKER>.csv" files of daily bars (Date,Open,High,Low,Close,Volume), those symbols serve
// that history instead.
//
// Two delivery modes (SimOptions::mode):
//  - Threaded (the default, what the program uses): the library's feed thread hands out the
//    market's trades and quotes as the market clock reaches them (at most
//    SimOptions::eventsPerSecond), answers requests and calls the set sinks.
//  - Manual (tests): no thread; requests are answered inside Init/SetNRecs/Scroll, and market
//    events are generated and delivered, on the caller's thread, only by Step/Pump/Inject*.
// Either way the trades and quotes of stocks and indices are one stream drawn from the seed: a
// tick history holds exactly the ticks delivered live up to it, whenever the market started.
//    In manual mode every call must come from one thread.
//
// Log-on: Connect(notify) reads the server list ("Server=" lines of "DravixClient.ini" in the
// home folder), then posts, as queued dravix::FeedClientEvent events to the notification
// object: STATUS "Connecting to <server>...", STATUS "Connected", LOGON (code 0), and once
// SendLogon has given a user name: STATUS "Logging on...", LOGONRESULT (1 success, 0 failure),
// and on success READY (code 3). Any non-empty user name logs on; an empty one fails with
// GetLogonResultString() "Invalid user name or password.". The password is kept in memory only.
// Sets can be created only while logged on (status 6); otherwise Create...Set returns NULL.
//
// All calls but the set reads come from the thread that owns the notification object (the GUI
// thread); the client is not meant to be called from several threads at once.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dravix/dravix_export.h"
#include "platform/dravix/dravix_types.h"
#include "platform/dravix/level_ii_set.h"
#include "platform/dravix/record_set.h"
#include "platform/dravix/snapshot_set.h"
#include "platform/dravix/symbol_set.h"
#include "platform/dravix/top_list_set.h"

namespace dravix {

enum class DeliveryMode { Threaded, Manual };

struct SimOptions {
    std::uint64_t seed = 20260105;
    DeliveryMode mode = DeliveryMode::Threaded;
    // Simulated stocks (indices and options come on top); the simulated data service serves the
    // same universe (tq::sim::kDefaultStockCount).
    int stockCount = 6000;
    // Threaded mode: the most trades and quote changes handed out a second (a feed behind the
    // market clock catches up at this pace).
    double eventsPerSecond = 2000.0;
    // Where "DravixClient.ini" is read: "" = $TOLVANEQUOTE_HOME, else
    // $XDG_DATA_HOME/TolvaneQuote (else ~/.local/share/TolvaneQuote).
    std::string homeFolder;
    std::string dataFolder;            // CSV daily bars; "" = <home>/MarketData
    int logonStepMs = 30;              // pause between log-on notifications
    // Manual mode: the market clock starts at this date (09:30 New York time of that day, a
    // Monday) and moves by manualMsPerEvent with every step, which hands out every event of
    // the stream up to it.
    int startYear = 2026, startMonth = 3, startDay = 2;
    int manualMsPerEvent = 500;
};

struct ServerEntry {              // one "Server=" line of DravixClient.ini
    std::string host, port;
    unsigned long number = 0;
    std::string fieldA, fieldB, displayName;
};

// The server lines of DravixClient.ini, read by one rule wherever the file is read (the library
// connecting, the program listing and switching servers): a server line's key is "Server" in
// any case, blanks around it allowed; every line of the file is looked at, empty ones too. Its
// value is "host:port number fieldA fieldB (display name)"; a server without a name is named by
// its host, and a line without a host is no server.
// True when the line is a server line; its value (after the '=') goes to *value when given.
DRAVIX_EXPORT bool IsServerLine(const std::string& line, std::string* value = nullptr);
// One server line's value, parsed.
DRAVIX_EXPORT ServerEntry ParseServerValue(const std::string& value);
// The servers of the file in file order; none when it cannot be read.
DRAVIX_EXPORT std::vector<ServerEntry> ReadServerList(const std::string& path);

namespace detail {
class Engine;
class LogonDriver;
}

} // namespace dravix

class DRAVIX_EXPORT DravixClient {
public:
    DravixClient();                                   // threaded mode, default options
    explicit DravixClient(const dravix::SimOptions& options);
    ~DravixClient();
    DravixClient(const DravixClient&) = delete;
    DravixClient& operator=(const DravixClient&) = delete;

    // Replaces the options; only before the first Connect (or SimLogon). False afterwards.
    bool Configure(const dravix::SimOptions& options);
    const dravix::SimOptions& Options() const;

    // --- connection and log-on -----------------------------------------------------------
    bool Connect(QObject* notificationTarget);   // true when the connection was started
    void SetNotificationWnd(QObject* notificationTarget);
    void SendLogon(const char* user, const char* password);
    void Disconnect();                           // status 14 "User Disconnected"
    void NextServer();                           // reconnects to the next server of the list
    void Shutdown();                             // stops the feed thread; Connect may follow

    const char* GetUserName() const;             // "" before log-on
    // The password given to SendLogon when bClear is true; "********" (or "") otherwise.
    const char* GetUserPswd(bool bClear) const;
    int GetConnectionStatus() const;             // dravix::ConnectionStatus
    const char* GetLogonResultString() const;
    const char* GetServerName() const;           // display name of the server in use
    std::uint32_t GetServerIP() const;           // IPv4 address, host byte order
    std::uint16_t GetServerPort() const;
    std::uint32_t GetServerDelay() const;        // units of 0.5 ms
    std::uint32_t GetNBytesReceived() const;     // simulated bytes since the connection began
    std::uint32_t GetBytesInRecvMessageQ() const;
    void GetServerTime(dravix::SystemTime* out) const;  // the market clock

    // Parameters: 0 bar cache size, 1 time-and-sales cache size, 2 hot-list items (kept and
    // answered); 100 market events per second (threaded mode; may change while running);
    // 101 the seed (read only). Unknown ids read 0 and are not stored.
    std::uint32_t GetParam(int id) const;
    void SetParam(int id, std::uint32_t value);

    // The price price / PriceTypeDenominator(type) as text: decimal form with as many
    // decimals as the divisor has (type 12: "123.45"); power-of-two types as fractions
    // ("12 3/8"). Always terminates the buffer (length > 0).
    void PriceToBuff(std::uint32_t price, std::uint8_t type, char* buffer, int length) const;

    // The servers of DravixClient.ini as last read (by Connect or NextServer).
    std::vector<dravix::ServerEntry> GetServerList() const;

    // --- sets ------------------------------------------------------------------------------
    TRecordSet* CreateTRecordSet(const char* expression);
    void DeleteTRecordSet(TRecordSet* set);
    SnapshotSet* CreateSnapshotSet(const char* expression);
    void DeleteSnapshotSet(SnapshotSet* set);
    TopListSet* CreateTopListSet(const char* expression);
    void DeleteTopListSet(TopListSet* set);
    LevelIISet* CreateLevelIISet(const char* expression);
    void DeleteLevelIISet(LevelIISet* set);
    SymbolSet* CreateSymbolSet(const char* expression);
    void DeleteSymbolSet(SymbolSet* set);

    // --- controls of the simulated market (tests, tools) --------------------------------
    // Logs on at once as user, without a server or notifications (status 6).
    void SimLogon(const char* user);
    // Manual mode: answers pending requests, then moves the market clock `steps` times by
    // manualMsPerEvent, delivering every market event up to it; returns the number delivered.
    // In threaded mode it does nothing and returns 0.
    int Step(int steps = 1);
    // Manual mode: answers pending requests and delivers pending notifications only.
    void Pump();
    // Puts a trade / a quote into the market (either mode) and delivers it like any other
    // event: at once in manual mode, from the feed thread in threaded mode. False for a price
    // that is not positive (or ask below bid); an unknown symbol is ignored when the event is
    // applied. Prices are real numbers.
    bool InjectTrade(const char* symbol, double price, std::uint32_t size);
    bool InjectQuote(const char* symbol, double bid, double ask, std::uint32_t bidSize,
                     std::uint32_t askSize);
    // The next n Create...Set calls return NULL (a refusing server).
    void RefuseNextCreates(int n);
    // The server stops answering: the status becomes Timedout (1) and stays so until the
    // connection is moved (NextServer) or made again (Connect).
    void SimStall();
    // Number of live sets of all kinds (created and not yet deleted).
    int LiveSetCount() const;

private:
    friend class dravix::detail::LogonDriver;
    std::unique_ptr<dravix::detail::Engine> m_engine;
};

// The library's one process-wide client object.
extern DRAVIX_EXPORT DravixClient* pDravixClient;
