#pragma once

// CRankDataService: the client of the system's own data service (ranks, breadth indicators,
// option statistics, valuation data).
//
// Log-in: a short-lived login connection sends "LIN" and receives "LRE" naming the data server;
// the long-lived data connection then carries "DBR" requests and the replies. Replies land in the
// series cache; a finished request notifies its cell through the cell hooks (the data-set
// manager's NotifyServerData).
//
// Threads: both connections belong to the thread that constructs the service (the GUI thread);
// their events, all parsing and every use of the components run there. The request thread never
// touches a component: it hands each send to the owner thread and waits for the answer (checking
// the stop flag), so the components need no lock of their own. A log-in in the background is
// driven by the connections' events and timers on the owner thread; nothing waits for it there.
// Only Start and LoginToDataServers, which answer the log-in's outcome, wait.
//
// The client's state (DataServiceState) is the one answer to "logged in?" (Connected) and is
// changed on the owner thread only; the request thread reads it. The log-in reply is read by
// LoginReplyReader alone; when the next log-in goes after a lost session is decided by logInAgain
// alone.
//
// Locks: the request-list lock (CRankRequestList::Lock) and the reply-cache lock
// (CRankSeriesCache::Lock). The reply-cache lock may be held while taking the request-list lock,
// never the other way round.

#include "marketdata/column_provider.h"
#include "marketdata/ds_catalogue.h"
#include "marketdata/rank_reply_parser.h"
#include "marketdata/rank_request.h"
#include "marketdata/series_cache.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTimer;
class QWidget;
class TolvaneIpPort;
class TolvaneLoginPort;
class WorkerThread;

// The log-in settings (profile section "T7V") and the program-wide log-in state.
struct CDataServiceSettings {
    std::vector<std::string> serverList;   // from the brand settings, "Servers"
    std::string serverHost = "127.0.0.1";  // "ServerIP": the simulated data service by default
    std::string user;                      // "User"
    std::string password;                  // kept in memory; the dialog keeps it in the secret store
    int useAdvanced = 0;                   // "UseAdvanced": configured host and ports instead of the list
    std::uint16_t serverPort = 5000;       // "UdpServerPort": remote port of the login connection
    std::uint16_t controlLocalPort = 4000; // "UdpLocalPort": local port of the login connection
    std::uint16_t dataLocalPort = 4001;    // "TcpLocalPort": local port of the data connection

    // Ports used with the server list (and the data connection's local port then); the designed
    // values, changeable only so that tests can run beside a live service.
    std::uint16_t listLocalPort = 4000;
    std::uint16_t listRemotePort = 5000;
    std::uint16_t listDataLocalPort = 4001;

    int loginTimeoutMs = 60'000;     // the log-in wait
    int requestTimeoutMs = 90'000;   // a request unanswered this long after its first send is given up
    int reloginRetryMs = 10'000;     // the longest pause between silent log-ins (backing off)
};

// Where the client stands with the service.
enum class DataServiceState {
    LoggedOut,    // not logged in and nothing asks for it (before the first log-in, after a drop
                  // with no request waiting)
    LoggingIn,    // a log-in, or the data connection it names, is under way
    Connected,    // the data connection is up: requests go out. Only this is "logged in".
    BackingOff,   // sessions were lost without a request answered: the next log-in waits
    GivenUp,      // the service refused the log-in: no log-in is tried until the user asks
};
const char* DataServiceStateName(DataServiceState state);

// A request goes out at most this often: a connection lost while it is out counts against it,
// so a request the service cannot bear does not bring down connection after connection.
inline constexpr int kMaxRequestAttempts = 2;
// Sessions (a data connection, or a log-in that did not reach one) lost in a row while requests
// wait, before all waiting requests are given up together: a service that cannot keep a session
// gets at most this many log-ins for them, however many there are.
inline constexpr int kSessionsLostBeforeGivingUp = 3;
// A log-in reply that has stopped for this long is read as it stands (the reply has no end
// mark, and the connection stays open); what comes after amends it.
inline constexpr int kLoginReplyQuietMs = 500;

// How a log-in attempt ended without a session. The user is told one of the designed texts
// (LoginFailureText): "Timedout" only when a wait ran out, "Login Failed" for every other end.
enum class LoginFailure {
    TimedOut,                 // no reply, or no answer of the data server, within the log-in time-out
    Refused,                  // the reply refused the log-in
    NoDataServer,             // the reply accepted but named no data server, and none is known
    LoginServerUnreachable,   // the login server could not be connected to
    ClosedWithoutReply,       // the login server closed before a log-in reply
    DataServerUnreachable,    // the data server the reply names could not be connected to
};
const char* LoginFailureText(LoginFailure why);

// Why a user name or password cannot be sent ("" when it can): the log-in frame separates its
// fields with commas and has no escaping, so a comma, CR or LF would corrupt it.
std::string CheckLoginCredentials(const std::string& user, const std::string& password);

class IPPort;
// SetConnected (1) from the port's local port, or from any free one when that port is taken.
int ConnectFromLocalPort(IPPort& port, std::uint16_t localPort);

class CRankDataService : public CColumnProvider {
public:
    // `brand(section, key)` answers the brand settings ("Brand.ini"); it gives the server list.
    using BrandLookup = std::function<std::string(const std::string&, const std::string&)>;
    // Shows the log-in dialog with the message in its caption; on OK it has stored the entries
    // into the settings and answers true; Cancel answers false.
    using LoginPrompt = std::function<bool(const std::string& message, CDataServiceSettings& settings)>;
    // The sector/industry chooser: on OK fills the chosen number ("%d"), caption and series name.
    using Chooser = std::function<bool(QWidget* parent, const CRankCatalogue& catalogue,
                                       std::string& number, std::string& caption,
                                       std::string& series)>;

    explicit CRankDataService(const BrandLookup& brand = {});
    virtual ~CRankDataService();
    CRankDataService(const CRankDataService&) = delete;
    CRankDataService& operator=(const CRankDataService&) = delete;

    // Provider name and type mask of the column provider.
    static constexpr const char* kProviderName = "Tolvane";
    static constexpr int kProviderTypeMask = 7;
    static constexpr int kChooserFlag = 1;

    // ---- column-provider operations
    // Interactive log-in: shows the prompt until a log-in succeeds (1) or the user cancels (0).
    // Without a prompt, makes one attempt with the current settings.
    virtual int Start();
    // Shutdown: bounded waits, "LOU", both connections closed. Safe to call twice.
    virtual void Stop();
    // Returns true once no data has arrived for 2.5 s; false when the server kept talking until
    // the shut-down limit ran out (the shut-down goes on either way).
    virtual bool WaitForQuiet();
    virtual bool ChooseItem(QWidget* parent, std::string& number, std::string& caption,
                            std::string& series);

    // ---- CColumnProvider: start-up is the log-in, shut-down the log-out; its cells are served
    // by the cell provider installed with SetCellProvider.
    bool Initialize() override { return Start() != 0; }
    void Shutdown() override { Stop(); }
    void OnMainWindowDestroy() override { WaitForQuiet(); }
    bool ChooseSectorIndustry(QWidget* parent, std::string& inOut, std::string& out1,
                              std::string& out2) override { return ChooseItem(parent, inOut, out1, out2); }
    bool Subscribe(CServerDataSubscription* cell, CProviderColumn* column, const std::string& symbol,
                   int barCount) override;
    void Unsubscribe(CServerDataSubscription* cell) override;
    bool GetRange(CServerDataSubscription* cell, CProviderColumn* field, long* first, long* last) override;
    bool GetValue(CServerDataSubscription* cell, CProviderColumn* field, const std::string& arguments,
                  long record, double* out) override;
    bool GetText(CServerDataSubscription* cell, CProviderColumn* field, long record, char* buffer,
                 int length) override;
    bool GetTime(CServerDataSubscription* cell, CProviderColumn* field, long record, FeedTime* out) override;
    int RequestRange(CServerDataSubscription* cell, CProviderColumn* field, int from, int to) override;
    bool IsRequestPending(CServerDataSubscription* cell) override;
    // The service password, service user, account password and account user, in that order.
    std::string GetInfoText(int index) const override;
    void SetCellProvider(IServerDataProvider* cells) { m_cellProvider = cells; }

    // ---- log-in
    // Log-in over the configured host or the server list, waiting for its outcome (the data
    // connection up, or the log-in failed; a log-in already under way is waited for); nonzero
    // when logged in. For start-up and the log-in dialog; the request thread never waits.
    int LoginToDataServers();
    // One log-in attempt with one server, waiting for its outcome: "Login OK", "Login Failed",
    // "Timedout" (or "" when the service was stopped meanwhile).
    std::string ConnectToLoginServer(const std::string& host, std::uint16_t localPort,
                                     std::uint16_t remotePort);
    // Starts a log-in over the configured host or the server list and returns at once; its
    // outcome moves the state on (owner thread). Nothing happens while one is under way.
    void BeginLogin();
    // Sets up and connects the data connection (from the log-in reply); starts the request
    // thread the first time.
    void SetupDataPort();
    // Logged in: the data connection is up (the state machine's answer, the only one).
    bool IsLoggedIn() const;
    // Logged in, or a session this service had is being got back (not stopped, not refused):
    // the cells read their cached replies and ask; the request thread logs in for them.
    bool HasSession() const;
    // Whether the column-provider operations act at all (the chooser and every cell operation):
    // only with a session. Without one each answers 0 or false and does nothing.
    bool ServesColumnOperations() const { return HasSession(); }
    DataServiceState State() const { return m_state.load(); }
    // What the last log-in attempt came to ("Login OK", "Login Failed", "Timedout", or why the
    // credentials cannot be sent): the text the log-in dialog shows next.
    const std::string& LoginResult() const { return m_loginResult; }

    // ---- requests
    // Queues a request for a cell: text = id "," category code "," fields. Marks the cell's
    // request pending and wakes the request thread. Answers the request id (0 when the column
    // has no category code).
    int QueueRequest(CServerDataSubscription* cell, const CRankColumn* column,
                     const std::string& key, const std::string& fields);
    // The request that serves the cell forgets it; it is dropped if not sent yet.
    void ForgetCell(CServerDataSubscription* cell);
    // One "DSE" payload.
    CRankReplyParser::Result ParseGroupSectorReply(const char* text);
    // Gives up requests that have waited longer than the request time-out since their first send.
    void ExpireRequests();

    // ---- state
    CDataServiceSettings& Settings() { return m_settings; }
    const CRankCatalogue& Catalogue() const { return m_catalogue; }
    CRankSeriesCache& Cache() { return m_cache; }
    CRankRequestList& Requests() { return m_requests; }
    TolvaneLoginPort& LoginPort() { return *m_loginPort; }
    TolvaneIpPort& DataPort() { return *m_dataPort; }
    const std::string& GetGroupName() const;
    const std::string& GetGreeting() const;

    void SetCellAccess(CRankCellAccess access);
    const CRankCellAccess& CellAccess() const { return m_cells; }
    void SetLoginPrompt(LoginPrompt prompt) { m_prompt = std::move(prompt); }
    void SetChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    // The account texts of the column provider, set after an interactive log-in.
    void SetServicePassword(std::string v) { m_servicePassword = std::move(v); }
    void SetServiceUserName(std::string v) { m_serviceUserName = std::move(v); }
    void SetAccountPassword(std::string v) { m_accountPassword = std::move(v); }
    void SetAccountUser(std::string v) { m_accountUser = std::move(v); }
    const std::string& GetServicePassword() const { return m_servicePassword; }
    const std::string& GetServiceUserName() const { return m_serviceUserName; }
    const std::string& GetAccountPassword() const { return m_accountPassword; }
    const std::string& GetAccountUser() const { return m_accountUser; }

    int m_serverDataValid = 0;   // set by "SVD"

    // After a log-in that could not reach the service: silent log-ins are tried again, backing
    // off, until one succeeds (not after a refusal, which another attempt would only repeat).
    void RetryLoginInBackground();
    // Called once the data connection is up after a log-in, so cells that waited can ask.
    void SetLoggedInHook(std::function<void()> hook) { m_loggedInHook = std::move(hook); }
    // Called each time a log-in reply has set the account texts (owner thread): a log-in that
    // succeeds only after start-up, in the background, brings them late.
    void SetAccountTextsHook(std::function<void()> hook) { m_accountTextsHook = std::move(hook); }

    // ---- called by the connections (owner thread)
    void OnLoginConnected(unsigned short status);
    void OnLoginReply();
    void OnLoginReplyPiece();
    // Fields of an accepted reply came after it was acted on: the account texts changed, or the
    // reply names another data server (`dataServerMoved`), which the client then uses.
    void OnLoginReplyAmended(bool dataServerMoved);
    void OnLoginConnectionClosed();
    void OnDataConnected(unsigned short status);
    // The data connection closed. While connected that is a drop (the server's, or ours after
    // a reply we refused): see dataConnectionLost.
    void OnDataDisconnected();
    bool IsConnectInProgress() const { return State() == DataServiceState::LoggingIn; }

private:
    static unsigned workerMain(void* param);
    void worker();
    // Sends the first unsent request (owner thread); -2 when there is none.
    int sendNextRequest();
    void signalWorker();
    bool waitWorkerEvent(int ms);
    // Runs fn on the owner thread and waits for its answer; `abandoned` when stopping.
    int callOnOwner(std::function<int()> fn, int abandoned);
    void pumpFor(int ms);
    // The one shape of every shut-down wait on the data server: it ends once `over` holds or no
    // data has arrived for `quietMs` (arriving data restarts that span), and in any case at the
    // shut-down limit. False when the limit ended it.
    bool waitForQuietData(std::uint32_t quietMs, const std::function<bool()>& over);
    // Waits (pumping events) while a log-in begun by LoginToDataServers or Start is under way.
    void waitForLoginOutcome();
    void setState(DataServiceState state);
    // The data connection is being replaced: what went out on it is asked again on the next.
    void askSentRequestsAgain();
    // The log-in walks its servers: tryNextLoginServer connects to the next one (or ends the
    // log-in when none is left); loginAttemptFailed ends the current one with its result.
    void tryNextLoginServer();
    void loginAttemptFailed(LoginFailure why);
    // The log-in time-out ran out: what the attempt came to by then.
    LoginFailure timedOutAs() const;
    void loginFailed();
    // A session was lost: a drop, or a log-in that failed. Counts it for the back-off unless a
    // request was answered on it, and gives the waiting requests up together after
    // kSessionsLostBeforeGivingUp lost in a row while they waited.
    void sessionLost(bool answeredOnIt);
    // The one place that decides when the next log-in goes: at once unless sessions were lost
    // since a request was last answered, else after a pause that doubles with each of them.
    void logInAgain();
    // Requests wait for the service (queued with a cell), or cells wait for its next session.
    bool requestsWaiting();
    // The data connection was lost while connected (a drop, a failed send, a refused reply):
    // requests out count the attempt and go out again after a log-in, or are given up.
    void dataConnectionLost();
    // Tells the cells of the requests that are given up, removing them (caller holds no lock).
    void giveUp(const std::vector<const CRankRequest*>& requests, AskAgain when = AskAgain::OnNextAttach);
    void giveUpWaitingRequests(AskAgain when = AskAgain::OnNextAttach);
    void storeAccountTexts();
    void startWorker();
    void stopWorker();

    CDataServiceSettings m_settings;
    CRankCatalogue m_catalogue;
    // Its catalogue as the provider's columns, which the field and chart menus list.
    void OfferCatalogue();
    CRankCellAccess m_cells;
    CRankSeriesCache m_cache;
    CRankRequestList m_requests;
    CRankReplyParser m_parser;
    std::unique_ptr<TolvaneLoginPort> m_loginPort;
    std::unique_ptr<TolvaneIpPort> m_dataPort;
    std::unique_ptr<QObject> m_ownerContext;   // lives on the owner thread: target of hand-overs
    QTimer* m_expiryTimer = nullptr;            // child of the owner context

    LoginPrompt m_prompt;
    Chooser m_chooser;
    std::string m_servicePassword, m_serviceUserName, m_accountPassword, m_accountUser;

    std::atomic<DataServiceState> m_state{DataServiceState::LoggedOut};
    // The log-in under way (owner thread): the servers it tries, the next one, the result of
    // the last attempt, whether a failure backs off and tries again.
    struct LoginServer {
        std::string host;
        std::uint16_t localPort = 0;
        std::uint16_t remotePort = 0;
    };
    std::vector<LoginServer> m_loginServers;
    std::size_t m_nextLoginServer = 0;
    std::size_t m_failedAttempt = 0;     // the attempt (its 1-based server number) that failed
    std::string m_loginResult;
    bool m_loginRefused = false;
    bool m_linSent = false;
    // The data connection failed while the reply's data server field could still change: the
    // attempt waits for the field (within the log-in time-out) instead of ending.
    bool m_dataServerFailed = false;
    unsigned m_dataSetups = 0;           // tells a failure of an earlier set-up from the current one
    std::atomic<bool> m_keepTrying{false};   // a session was had, or is to be had unattended
    bool m_retryUntilLoggedIn = false;       // unattended start: log in even with nothing waiting
    int m_backoffStep = 0;               // sessions lost since a request was last answered
    int m_lostWithRequests = 0;          // of them, lost while requests waited
    unsigned m_answeredAtConnect = 0;    // requests answered before the data connection came up
    QTimer* m_loginTimer = nullptr;      // the wait for one server's reply
    QTimer* m_backoffTimer = nullptr;
    QTimer* m_replyQuietTimer = nullptr; // the log-in reply has gone quiet

    // Request thread: auto-reset event, stop flag.
    WorkerThread* m_worker = nullptr;
    bool m_eventCreated = false;
    std::mutex m_eventLock;
    std::condition_variable m_eventCv;
    bool m_eventSignalled = false;
    std::atomic<bool> m_stop{false};
    bool m_stopped = false;
    IServerDataProvider* m_cellProvider = nullptr;
    std::function<void()> m_loggedInHook;
    std::function<void()> m_accountTextsHook;
};

// The one data service (null before it is constructed and after it is destroyed).
CRankDataService* GetRankDataService();
