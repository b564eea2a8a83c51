#include "marketdata/rank_data_service.h"

#include <algorithm>

#include "util/brand.h"
#include "util/debug_log.h"
#include "util/worker_thread.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/server_data_subscription.h"
#include "marketdata/tolvane_ip_port.h"
#include "marketdata/tolvane_login_port.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace {

CRankDataService* g_service = nullptr;

// The request thread waits this long for the owner thread to carry out a hand-over before it
// looks at the stop flag again.
constexpr int kHandOverPollMs = 50;
// How long shutdown waits for the request thread.
constexpr int kWorkerStopWaitMs = 5000;
constexpr int kWorkerEventWaitMs = 5000;
constexpr int kWorkerPassSleepMs = 10;
constexpr int kLogoutWaitMs = 3000;
constexpr int kQuietMs = 2500;
// The most any shut-down wait on the data server lasts, however long the server keeps talking:
// arriving data restarts a wait's quiet span, never this limit, so a server that sends a
// keep-alive more often than the span cannot keep the program from ending. The same kind of
// bound as the request thread's join.
constexpr std::uint32_t kShutdownWaitLimitMs = 5000;
constexpr int kWouldBlock = 10035;
constexpr std::uint32_t kReplyTailQuietMs = 100;
constexpr std::uint32_t kReplyTailWaitMs = 1000;
constexpr int kAbandoned = -1;
constexpr int kNothingToSend = -2;

bool later(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::int32_t>(a - b) > 0;
}

constexpr int kAddressInUse = 10048;

} // namespace

// The connections bind the designed fixed local ports (4000, 4001). Closing leaves such a port
// in TIME_WAIT for a minute on this platform, so a quick restart of the program would find it
// taken and could not log in at all; the peer never looks at the local port, so any free one
// serves then.
int ConnectFromLocalPort(IPPort& port, std::uint16_t localPort)
{
    int rc = port.SetConnected(1);
    if (rc == kAddressInUse && localPort != 0) {
        DebugLog("Data service: local port %u is in use; connecting from any free port\n",
                 static_cast<unsigned>(localPort));
        port.SetLocalPort(0);
        rc = port.SetConnected(1);
    }
    return rc;
}

namespace {

} // namespace

CRankDataService* GetRankDataService()
{
    return g_service;
}

const char* LoginFailureText(LoginFailure why)
{
    return why == LoginFailure::TimedOut ? "Timedout" : "Login Failed";
}

std::string CheckLoginCredentials(const std::string& user, const std::string& password)
{
    const auto bad = [](const std::string& s) { return s.find_first_of(",\r\n") != std::string::npos; };
    if (bad(user))
        return "The user name cannot contain a comma or a line break.";
    if (bad(password))
        return "The password cannot contain a comma or a line break.";
    return {};
}

CRankDataService::CRankDataService(const BrandLookup& brand)
    : CColumnProvider(kProviderName, kProviderTypeMask),
      m_parser(m_requests, m_cache, m_cells),
      m_loginPort(std::make_unique<TolvaneLoginPort>()),
      m_dataPort(std::make_unique<TolvaneIpPort>()),
      m_ownerContext(std::make_unique<QObject>())
{
    m_settings.serverList = ReadLoginServerList(
        brand ? brand : [](const std::string& section, const std::string& key) {
            return ReadBrandString(QString::fromStdString(section), QString::fromStdString(key)).toStdString();
        });
    // A finished request tells the data-set manager, which updates the subscription's tokens.
    // The subscription keeps no cache hint or pending field of its own: lookups search.
    m_cells.notifyServerData = [](CServerDataSubscription* cell) {
        if (CDataSetManager* manager = cell->GetManager())
            manager->NotifyServerData(cell, false);
    };
    m_cache.SetCellAccess(&m_cells);
    m_loginPort->m_owner = this;
    m_dataPort->m_owner = this;
    m_dataPort->SetReplyParser(&m_parser);
    OfferCatalogue();

    m_expiryTimer = new QTimer(m_ownerContext.get());
    m_expiryTimer->setInterval(5000);
    QObject::connect(m_expiryTimer, &QTimer::timeout, m_ownerContext.get(), [this] { ExpireRequests(); });
    m_loginTimer = new QTimer(m_ownerContext.get());
    m_loginTimer->setSingleShot(true);
    // The wait is the whole time-out, never less (a coarse timer may end up to 5 % early).
    m_loginTimer->setTimerType(Qt::PreciseTimer);
    // The log-in time-out covers the data connection's set-up too: an acceptance naming a data
    // server that never answers is a failed attempt, not a log-in.
    QObject::connect(m_loginTimer, &QTimer::timeout, m_ownerContext.get(), [this] { loginAttemptFailed(timedOutAs()); });
    m_replyQuietTimer = new QTimer(m_ownerContext.get());
    m_replyQuietTimer->setSingleShot(true);
    QObject::connect(m_replyQuietTimer, &QTimer::timeout, m_ownerContext.get(), [this] {
        // Also once logged in: fields after an early verdict still amend the reply.
        if ((State() != DataServiceState::LoggingIn && State() != DataServiceState::Connected) ||
            !m_loginPort->AwaitsQuiet())
            return;
        // The timer is not restarted at every piece (that would cost more than reading it): it
        // runs on until the reply has been quiet for the whole time.
        const std::uint32_t quietFor = RankServiceTick() - m_loginPort->LastDataTick();
        if (quietFor < static_cast<std::uint32_t>(kLoginReplyQuietMs)) {
            m_replyQuietTimer->start(kLoginReplyQuietMs - static_cast<int>(quietFor));
            return;
        }
        m_loginPort->ReplyWentQuiet();
    });
    m_backoffTimer = new QTimer(m_ownerContext.get());
    m_backoffTimer->setSingleShot(true);
    QObject::connect(m_backoffTimer, &QTimer::timeout, m_ownerContext.get(), [this] {
        if (State() == DataServiceState::BackingOff) {
            setState(DataServiceState::LoggedOut);
            BeginLogin();
        }
    });
    g_service = this;
}

void CRankDataService::OfferCatalogue()
{
    // Each record goes to its column as it stands: its numbers carry the flag word that keeps a
    // record out of the menus, its short label is the column's heading (the display title where
    // it has none), and the category list decides which categories the menus show and in what
    // order. The formula language learns every series through the cell provider, not
    // through these columns.
    for (const std::string& category : m_catalogue.Categories())
        AddCategory(category);
    for (const CRankColumn& c : m_catalogue.Columns())
        AddColumn(c.number[0], c.number[1], c.number[2], static_cast<unsigned>(c.number[3]), "", c.category, 0,
                  c.name, c.shortName, c.title, c.label);
    m_sectorIndustry = 1;
}

CRankDataService::~CRankDataService()
{
    Stop();
    if (g_service == this)
        g_service = nullptr;
}

void CRankDataService::SetCellAccess(CRankCellAccess access)
{
    m_cells = std::move(access);
}

const std::string& CRankDataService::GetGroupName() const
{
    return m_loginPort->m_groupName;
}

const std::string& CRankDataService::GetGreeting() const
{
    return m_loginPort->m_greeting;
}

bool CRankDataService::IsLoggedIn() const
{
    return State() == DataServiceState::Connected;
}

bool CRankDataService::HasSession() const
{
    const DataServiceState state = State();
    return !m_stop && (state == DataServiceState::Connected ||
                       (m_keepTrying && state != DataServiceState::GivenUp));
}

// ---- log-in ----------------------------------------------------------------------------------

const char* DataServiceStateName(DataServiceState state)
{
    switch (state) {
    case DataServiceState::LoggedOut: return "logged out";
    case DataServiceState::LoggingIn: return "logging in";
    case DataServiceState::Connected: return "connected";
    case DataServiceState::BackingOff: return "backing off";
    case DataServiceState::GivenUp: return "given up";
    }
    return "";
}

void CRankDataService::setState(DataServiceState state)
{
    const DataServiceState was = m_state.exchange(state);
    if (was != state)
        DebugLog("Data service: %s\n", DataServiceStateName(state));
    // The request thread acts on the new state: sends, asks for a log-in, gives requests up.
    signalWorker();
}

void CRankDataService::pumpFor(int ms)
{
    // Sleeps while the thread's events keep flowing, so socket events arrive and the window
    // stays responsive.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void CRankDataService::waitForLoginOutcome()
{
    // A log-in is over once the data connection it names is up, or it failed.
    while (!m_stop && State() == DataServiceState::LoggingIn)
        pumpFor(20);
    // The reply's last field, the group name, has no end mark: whoever reads it next (the
    // content service at start-up) gets it whole once the server has stopped sending it.
    const std::uint32_t start = RankServiceTick();
    while (!m_stop && IsLoggedIn() && RankServiceTick() - start < kReplyTailWaitMs &&
           RankServiceTick() - m_loginPort->LastDataTick() < kReplyTailQuietMs)
        pumpFor(10);
}

void CRankDataService::BeginLogin()
{
    if (m_stop || State() == DataServiceState::LoggingIn)
        return;
    m_backoffTimer->stop();
    const std::string why = CheckLoginCredentials(m_settings.user, m_settings.password);
    if (!why.empty()) {
        DebugLog("Data service: %s\n", why.c_str());
        m_loginResult = why;
        setState(DataServiceState::GivenUp);   // another attempt would only repeat it
        giveUpWaitingRequests();
        return;
    }
    m_loginServers.clear();
    if (m_settings.useAdvanced) {
        m_loginServers.push_back({m_settings.serverHost, m_settings.controlLocalPort, m_settings.serverPort});
    } else {
        for (const std::string& host : m_settings.serverList)
            m_loginServers.push_back({host, m_settings.listLocalPort, m_settings.listRemotePort});
    }
    if (m_loginServers.empty()) {
        DebugLog("Data service: no login server to try\n");
        setState(DataServiceState::GivenUp);   // nothing would change by trying again
        giveUpWaitingRequests();
        return;
    }
    m_nextLoginServer = 0;
    m_loginRefused = false;
    askSentRequestsAgain();
    setState(DataServiceState::LoggingIn);
    tryNextLoginServer();
}

void CRankDataService::askSentRequestsAgain()
{
    // Replies to what went out on a replaced connection cannot come on the next one.
    std::lock_guard lock(m_requests.Lock());
    for (const auto& r : m_requests.Requests())
        r->sent = 0;
}

void CRankDataService::tryNextLoginServer()
{
    TolvaneLoginPort& login = *m_loginPort;
    m_loginTimer->stop();
    m_replyQuietTimer->stop();
    m_failedAttempt = m_nextLoginServer;   // closing the last attempt's connection is no failure
    // Closes of our own, while logging in: neither reads a reply nor counts as a drop.
    login.StartNewReply();
    login.SetConnected(0);
    m_dataPort->SetConnected(0);
    if (m_stop)
        return;
    if (m_nextLoginServer >= m_loginServers.size()) {
        loginFailed();
        return;
    }
    const LoginServer server = m_loginServers[m_nextLoginServer++];
    m_failedAttempt = 0;
    login.SetWinsockLoaded(1);   // the silent log-in may come first (tests, a stop-less restart)
    login.m_replyFlag = 0;
    login.m_refusedFlag = 0;
    login.StartNewReply();
    m_linSent = false;
    m_dataServerFailed = false;
    login.SetLocalPort(server.localPort);
    std::string h = server.host;
    if (login.SetRemoteHost(h.data()) != 0)
        DebugLog("Data service: cannot resolve %s: %s\n", server.host.c_str(),
                 login.GetLastError() ? login.GetLastError() : "");
    login.SetRemotePort(server.remotePort);
    login.SetLinger(0);
    login.SetAcceptData(1);
    if (const int rc = ConnectFromLocalPort(login, server.localPort); rc != 0) {
        DebugLog("Data service: cannot connect to the login server %s:%u: %s\n", server.host.c_str(),
                 static_cast<unsigned>(server.remotePort), login.GetLastError() ? login.GetLastError() : "");
        loginAttemptFailed(LoginFailure::LoginServerUnreachable);
        return;
    }
    m_loginTimer->start(m_settings.loginTimeoutMs);
    if (login.GetConnected())
        OnLoginConnected(0);
}

void CRankDataService::OnLoginConnected(unsigned short status)
{
    if (State() != DataServiceState::LoggingIn)
        return;
    if (status != 0) {
        // A refused or unreachable server can bring no reply: waiting out the full minute would
        // only keep the user, or the next server of the list, waiting.
        loginAttemptFailed(LoginFailure::LoginServerUnreachable);
        return;
    }
    if (!m_linSent) {
        m_linSent = true;
        m_loginPort->SendLoginRequest(m_settings.user, m_settings.password);
    }
}

void CRankDataService::OnLoginReply()
{
    m_replyQuietTimer->stop();
    if (State() != DataServiceState::LoggingIn)
        return;
    switch (m_loginPort->Verdict()) {
    case LoginReplyKind::Refused:
        m_loginRefused = true;
        loginAttemptFailed(LoginFailure::Refused);
        return;
    case LoginReplyKind::Failed:
        loginAttemptFailed(LoginFailure::NoDataServer);
        return;
    case LoginReplyKind::Accepted:
        // The data connection it names is being set up (SetupDataPort, from the reply); its
        // outcome, within the log-in time-out, ends the log-in.
        DebugLog("Data service: log-in accepted\n");
        storeAccountTexts();
        return;
    default:
        return;
    }
}

void CRankDataService::OnLoginReplyPiece()
{
    // A reply may stop anywhere with the connection left open: it is read as it stands once
    // nothing more has come for a while.
    const DataServiceState state = State();
    if ((state == DataServiceState::LoggingIn || state == DataServiceState::Connected) &&
        !m_replyQuietTimer->isActive() && m_loginPort->AwaitsQuiet())
        m_replyQuietTimer->start(kLoginReplyQuietMs);
}

void CRankDataService::OnLoginReplyAmended(bool dataServerMoved)
{
    // Only while the log-in this reply belongs to is under way or holds.
    const DataServiceState state = State();
    if (m_stop || (state != DataServiceState::LoggingIn && state != DataServiceState::Connected))
        return;
    storeAccountTexts();
    if (!dataServerMoved) {
        // Its data server field is final now: a connection that failed to it stays failed.
        if (m_dataServerFailed && state == DataServiceState::LoggingIn && !m_loginPort->DataServerMayStillChange())
            loginAttemptFailed(LoginFailure::DataServerUnreachable);
        return;
    }
    DebugLog("Data service: the log-in reply names the data server %s:%d\n", m_loginPort->m_dataHost.c_str(),
             m_loginPort->m_dataPort);
    if (state == DataServiceState::Connected) {
        // The session moves to the server the reply names; until it is up this is a log-in,
        // under the log-in time-out, and the old connection's close is no drop.
        askSentRequestsAgain();
        setState(DataServiceState::LoggingIn);
        m_loginTimer->start(m_settings.loginTimeoutMs);
    }
    SetupDataPort();
}

void CRankDataService::OnLoginConnectionClosed()
{
    // The server closed before its reply said anything. After an acceptance the log-in
    // connection has served: the data connection decides, unless it has failed already while
    // the data server field could still change (now it cannot).
    if (State() != DataServiceState::LoggingIn)
        return;
    if (m_loginPort->Verdict() == LoginReplyKind::Incomplete)
        loginAttemptFailed(LoginFailure::ClosedWithoutReply);
    else if (m_dataServerFailed)
        loginAttemptFailed(LoginFailure::DataServerUnreachable);
}

LoginFailure CRankDataService::timedOutAs() const
{
    // A reply that came, read as it stands, says more than the time-out does.
    if (m_dataServerFailed)
        return LoginFailure::DataServerUnreachable;
    switch (m_loginPort->VerdictAsItStands()) {
    case LoginReplyKind::Refused: return LoginFailure::Refused;
    case LoginReplyKind::Failed: return LoginFailure::NoDataServer;
    default: return LoginFailure::TimedOut;
    }
}

void CRankDataService::loginAttemptFailed(LoginFailure why)
{
    if (State() != DataServiceState::LoggingIn)
        return;
    if (m_failedAttempt == m_nextLoginServer)
        return;   // this attempt has failed already (a close after a refusal, a late time-out)
    m_failedAttempt = m_nextLoginServer;
    static const char* const kWhy[] = {"no answer within the log-in time-out", "refused",
                                       "the reply names no data server", "the login server cannot be reached",
                                       "the login server closed without a reply",
                                       "the data server cannot be reached"};
    DebugLog("Data service: log-in attempt failed: %s\n", kWhy[static_cast<int>(why)]);
    m_loginResult = LoginFailureText(why);
    // Not from inside the login connection's own event: it is closed for the next attempt.
    const std::size_t attempt = m_nextLoginServer;
    QMetaObject::invokeMethod(m_ownerContext.get(), [this, attempt] {
        if (State() == DataServiceState::LoggingIn && m_nextLoginServer == attempt)
            tryNextLoginServer();
    }, Qt::QueuedConnection);
}

void CRankDataService::loginFailed()
{
    m_loginTimer->stop();
    m_replyQuietTimer->stop();
    m_dataPort->SetConnected(0);   // a data connection still being set up: ours to close
    DebugLog("Data service: log-in failed (%s)\n", m_loginResult.empty() ? "no server" : m_loginResult.c_str());
    if (m_loginRefused) {
        setState(DataServiceState::GivenUp);
        giveUpWaitingRequests();
        return;
    }
    setState(DataServiceState::LoggedOut);
    sessionLost(false);
    if (m_keepTrying && !m_loginServers.empty() && (m_retryUntilLoggedIn || requestsWaiting()))
        logInAgain();
}

void CRankDataService::sessionLost(bool answeredOnIt)
{
    if (answeredOnIt) {
        m_backoffStep = 0;
        m_lostWithRequests = 0;
        return;
    }
    ++m_backoffStep;
    if (!requestsWaiting())
        return;
    if (++m_lostWithRequests < kSessionsLostBeforeGivingUp)
        return;
    // The service cannot keep a session: one attempt per connection would log in again and
    // again for each request. Everything waiting is given up now, each cell told.
    DebugLog("Data service: %d sessions lost in a row; the waiting requests are given up\n", m_lostWithRequests);
    m_lostWithRequests = 0;
    giveUpWaitingRequests(AskAgain::AtNextSession);
}

void CRankDataService::logInAgain()
{
    if (m_stop || State() == DataServiceState::LoggingIn || State() == DataServiceState::GivenUp)
        return;
    if (m_backoffStep == 0) {
        BeginLogin();
        return;
    }
    const int longest = std::max(1, m_settings.reloginRetryMs);
    const int first = std::min(1000, longest);
    const int delay = static_cast<int>(
        std::min<long long>(static_cast<long long>(first) << std::min(m_backoffStep - 1, 20), longest));
    DebugLog("Data service: next log-in in %d ms\n", delay);
    setState(DataServiceState::BackingOff);
    m_backoffTimer->start(delay);
}

bool CRankDataService::requestsWaiting()
{
    {
        std::lock_guard lock(m_requests.Lock());
        for (const auto& r : m_requests.Requests())
            if (r->cell)
                return true;
    }
    return m_cells.cellsWaiting && m_cells.cellsWaiting();
}

int CRankDataService::LoginToDataServers()
{
    if (m_stop)
        return 0;
    // A log-in under way is waited for: its outcome is the answer.
    if (State() != DataServiceState::LoggingIn) {
        m_keepTrying = false;
        m_retryUntilLoggedIn = false;
        BeginLogin();
    }
    waitForLoginOutcome();
    DebugLog("Data service: log-in %s\n", IsLoggedIn() ? "succeeded" : "failed");
    return IsLoggedIn() ? 1 : 0;
}

std::string CRankDataService::ConnectToLoginServer(const std::string& host, std::uint16_t localPort,
                                                   std::uint16_t remotePort)
{
    if (m_stop || State() == DataServiceState::LoggingIn)
        return {};
    m_keepTrying = false;
    m_loginServers = {{host, localPort, remotePort}};
    m_nextLoginServer = 0;
    m_loginRefused = false;
    m_loginResult.clear();
    setState(DataServiceState::LoggingIn);
    tryNextLoginServer();
    waitForLoginOutcome();
    return m_stop ? std::string() : m_loginResult;
}

void CRankDataService::storeAccountTexts()
{
    SetServicePassword(m_settings.password);
    SetServiceUserName(m_settings.user);
    SetAccountPassword(m_loginPort->m_accountPassword);
    SetAccountUser(m_loginPort->m_accountUser);
    if (m_accountTextsHook)
        m_accountTextsHook();
}

int CRankDataService::Start()
{
    m_loginPort->SetWinsockLoaded(1);
    std::string message;
    for (;;) {
        if (m_prompt && !m_prompt(message, m_settings))
            return 0;
        const std::string why = CheckLoginCredentials(m_settings.user, m_settings.password);
        if (!why.empty()) {
            message = why;
            if (!m_prompt)
                break;
            continue;
        }
        m_loginResult.clear();
        if (LoginToDataServers())
            return 1;
        if (!m_loginResult.empty())
            message = m_loginResult;
        if (!m_prompt || m_stop)
            break;
    }
    return 0;
}

// ---- data connection -------------------------------------------------------------------------

void CRankDataService::SetupDataPort()
{
    TolvaneIpPort& data = *m_dataPort;
    m_dataServerFailed = false;
    const unsigned setup = ++m_dataSetups;
    data.SetWinsockLoaded(1);
    data.SetConnected(0);
    data.SetLocalPort(m_settings.useAdvanced ? m_settings.dataLocalPort : m_settings.listDataLocalPort);
    const char* localHost = m_loginPort->GetLocalHost();
    data.m_localHostText = localHost ? localHost : "";
    std::string host = m_loginPort->m_dataHost;
    data.SetRemoteHost(host.data());
    data.SetRemotePort(static_cast<unsigned short>(m_loginPort->m_dataPort));
    data.SetLinger(0);
    data.SetInBufferSize(65535);
    data.SetOutBufferSize(32000);
    data.SetMaxLineLength(30000);
    data.SetAcceptData(1);
    if (const int rc = ConnectFromLocalPort(data, m_settings.useAdvanced ? m_settings.dataLocalPort
                                                                        : m_settings.listDataLocalPort)) {
        DebugLog("Data service: cannot connect to the data server %s:%d: %s\n",
                 m_loginPort->m_dataHost.c_str(), m_loginPort->m_dataPort,
                 data.GetLastError() ? data.GetLastError() : std::to_string(rc).c_str());
        QMetaObject::invokeMethod(m_ownerContext.get(), [this, setup] {
            if (setup == m_dataSetups)   // not replaced by a later set-up meanwhile
                OnDataConnected(1);
        }, Qt::QueuedConnection);
    }

    startWorker();
}

void CRankDataService::startWorker()
{
    if (!m_eventCreated && !m_stop) {
        m_eventCreated = true;
        m_worker = StartThread(&CRankDataService::workerMain, this, false);
        if (!m_worker)
            DebugLog("Data service: the request thread could not be started\n");
        m_expiryTimer->start();
    }
}

void CRankDataService::RetryLoginInBackground()
{
    if (m_stop || State() == DataServiceState::GivenUp)
        return;
    m_keepTrying = true;
    m_retryUntilLoggedIn = true;
    startWorker();
    if (State() == DataServiceState::LoggedOut)
        logInAgain();
}

void CRankDataService::OnDataConnected(unsigned short status)
{
    if (State() != DataServiceState::LoggingIn)
        return;
    if (status == 0) {
        m_loginTimer->stop();
        m_loginResult = "Login OK";
        m_answeredAtConnect = m_parser.AnsweredCount();
        m_dataPort->m_lastInputTick = RankServiceTick();
        m_keepTrying = true;   // a session was had: it is got back after a drop
        m_retryUntilLoggedIn = false;
        setState(DataServiceState::Connected);
        if (m_loggedInHook)
            m_loggedInHook();
    } else {
        DebugLog("Data service: data connection failed (%u)\n", status);
        if (m_loginPort->DataServerMayStillChange()) {
            // Read early, at a pause: the reply may still name another (or its whole) data
            // server, which the attempt then uses. The log-in time-out bounds the wait.
            m_dataServerFailed = true;
            return;
        }
        loginAttemptFailed(LoginFailure::DataServerUnreachable);
    }
}

void CRankDataService::OnDataDisconnected()
{
    // Closes of our own (a log-in replacing the connection, the set-up, shutdown) come while
    // not connected: they are not drops.
    if (m_stop || State() != DataServiceState::Connected)
        return;
    DebugLog("Data service: the data connection dropped\n");
    dataConnectionLost();
}

void CRankDataService::dataConnectionLost()
{
    if (State() != DataServiceState::Connected)
        return;
    // Whatever else came on it (a greeting, a reply the client refused), only an answered
    // request shows the service can keep a session.
    const bool answered = m_parser.AnsweredCount() != m_answeredAtConnect;
    std::vector<const CRankRequest*> spent;
    bool waiting = false;
    {
        std::lock_guard lock(m_requests.Lock());
        for (const auto& r : m_requests.Requests()) {
            r->sent = 0;   // their replies cannot come on a new connection: asked again there
            if (r->attempts >= kMaxRequestAttempts)
                spent.push_back(r.get());
            else if (r->cell)
                waiting = true;
        }
    }
    giveUp(spent, AskAgain::AfterAnAnswer);
    setState(DataServiceState::LoggedOut);
    m_keepTrying = true;
    sessionLost(answered);
    if (waiting && requestsWaiting())
        logInAgain();   // else the next request logs in
}

// ---- requests --------------------------------------------------------------------------------

int CRankDataService::QueueRequest(CServerDataSubscription* cell, const CRankColumn* column,
                                   const std::string& key, const std::string& fields)
{
    if (!column)
        return 0;
    const std::string code = CRankCatalogue::CategoryCode(column->category);
    if (code.empty())
        return 0;
    int id = 0;
    {
        std::lock_guard lock(m_requests.Lock());
        id = m_requests.NextRequestId();
        auto r = std::make_unique<CRankRequest>();
        r->text = std::to_string(id) + "," + code + (fields.empty() ? "" : "," + fields);
        r->key = key;
        r->service = this;
        r->column = column;
        r->cell = cell;
        r->id = id;
        if (cell && m_cells.setRequestPending)
            m_cells.setRequestPending(cell, true);
        m_requests.Append(std::move(r));
    }
    signalWorker();
    return id;
}

void CRankDataService::ForgetCell(CServerDataSubscription* cell)
{
    std::lock_guard lock(m_requests.Lock());
    m_requests.DetachCell(cell);
}

CRankReplyParser::Result CRankDataService::ParseGroupSectorReply(const char* text)
{
    return m_parser.ParseGroupSectorReply(text);
}

void CRankDataService::giveUp(const std::vector<const CRankRequest*>& requests, AskAgain when)
{
    std::vector<CServerDataSubscription*> cells;
    {
        std::lock_guard lock(m_requests.Lock());
        for (const CRankRequest* r : requests) {
            if (!m_requests.Contains(r))
                continue;   // answered or forgotten meanwhile
            DebugLog("Data service: request %d given up after %d attempt(s)\n", r->id, r->attempts);
            if (r->cell) {
                if (m_cells.setRequestPending)
                    m_cells.setRequestPending(r->cell, false);
                if (m_cells.requestGivenUp)
                    m_cells.requestGivenUp(r->cell, when);
                cells.push_back(r->cell);
            }
            m_requests.Remove(r);
        }
    }
    if (m_cells.notifyServerData)
        for (CServerDataSubscription* cell : cells)
            m_cells.notifyServerData(cell);
}

void CRankDataService::giveUpWaitingRequests(AskAgain when)
{
    std::vector<const CRankRequest*> all;
    {
        std::lock_guard lock(m_requests.Lock());
        for (const auto& r : m_requests.Requests())
            all.push_back(r.get());
    }
    giveUp(all, when);
}

void CRankDataService::ExpireRequests()
{
    const std::uint32_t now = RankServiceTick();
    std::vector<const CRankRequest*> old;
    {
        std::lock_guard lock(m_requests.Lock());
        for (const auto& r : m_requests.Requests())
            if (r->EverSent() && now - r->firstSentTick >= static_cast<std::uint32_t>(m_settings.requestTimeoutMs))
                old.push_back(r.get());
    }
    giveUp(old);
}

// ---- request thread --------------------------------------------------------------------------

void CRankDataService::signalWorker()
{
    {
        std::lock_guard lock(m_eventLock);
        m_eventSignalled = true;
    }
    m_eventCv.notify_one();
}

bool CRankDataService::waitWorkerEvent(int ms)
{
    std::unique_lock lock(m_eventLock);
    const bool signalled = m_eventCv.wait_for(lock, std::chrono::milliseconds(ms),
                                              [this] { return m_eventSignalled; });
    m_eventSignalled = false;   // auto-reset
    return signalled;
}

int CRankDataService::callOnOwner(std::function<int()> fn, int abandoned)
{
    struct Call {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        int result = 0;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        m_ownerContext.get(),
        [this, call, fn = std::move(fn), abandoned] {
            // Not once shutdown has begun: Stop may be pumping events on this thread.
            const int result = m_stop ? abandoned : fn();
            {
                std::lock_guard lock(call->lock);
                call->result = result;
                call->finished = true;
            }
            call->done.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->lock);
    while (!call->finished) {
        if (m_stop)
            return abandoned;
        call->done.wait_for(lock, std::chrono::milliseconds(kHandOverPollMs));
    }
    return call->result;
}

unsigned CRankDataService::workerMain(void* param)
{
    static_cast<CRankDataService*>(param)->worker();
    return 0;
}

int CRankDataService::sendNextRequest()
{
    // Runs on the owner thread. Finding, sending and marking happen under the request-list lock
    // and on the thread that handles the replies, so no reply can come between a request's send
    // and its sent flag.
    std::lock_guard lock(m_requests.Lock());
    // A request whose cell has gone still goes out: its reply fills the series cache, where the
    // next cell to ask finds it.
    CRankRequest* request = m_requests.FirstUnsent();
    if (!request)
        return kNothingToSend;
    const int rc = m_dataPort->SendDataFrame("DBR", request->text);
    if (rc == 0) {
        request->sent = 1;
        if (request->attempts++ == 0)
            request->firstSentTick = RankServiceTick();
    }
    return rc;
}

void CRankDataService::worker()
{
    bool wait = true;
    while (!m_stop) {
        if (wait) {
            waitWorkerEvent(kWorkerEventWaitMs);
            wait = false;
        }
        if (m_stop)
            break;
        bool pending = false;
        {
            std::lock_guard lock(m_requests.Lock());
            pending = m_requests.FirstUnsent() != nullptr;
        }
        const DataServiceState state = State();
        if (!pending || state == DataServiceState::LoggingIn || state == DataServiceState::BackingOff) {
            wait = true;   // a change of state signals this thread
            continue;
        }
        if (state == DataServiceState::LoggedOut || state == DataServiceState::GivenUp) {
            // Handed over without waiting: a log-in runs on the owner thread's events.
            QMetaObject::invokeMethod(m_ownerContext.get(), [this, state] {
                if (m_stop)
                    return;
                if (state == DataServiceState::GivenUp) {
                    giveUpWaitingRequests();
                } else if (State() == DataServiceState::LoggedOut && requestsWaiting()) {
                    m_keepTrying = true;
                    logInAgain();
                }
            }, Qt::QueuedConnection);
            wait = true;
            continue;
        }

        const int rc = callOnOwner([this] { return sendNextRequest(); }, kAbandoned);
        if (rc == kAbandoned)
            break;
        if (rc == kNothingToSend) {
            wait = true;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kWorkerPassSleepMs));
        if (rc != 0 && rc != kWouldBlock) {
            DebugLog("Data service: sending a request failed (%d)\n", rc);
            QMetaObject::invokeMethod(m_ownerContext.get(), [this] {
                if (m_stop || State() != DataServiceState::Connected)
                    return;
                m_dataPort->SetConnected(0);   // its close is the drop (OnDataDisconnected)
                dataConnectionLost();
            }, Qt::QueuedConnection);
            wait = true;
        }
    }
}

void CRankDataService::stopWorker()
{
    m_stop = true;
    signalWorker();
    if (!m_worker)
        return;
    // Every wait of the request thread looks at the stop flag at least every 50 ms, so it ends
    // promptly; the limit only guards shutdown against the unforeseen.
    JoinWithin(m_worker, std::chrono::milliseconds(kWorkerStopWaitMs), "Data service: the request thread");
    m_worker = nullptr;
}

// ---- shutdown --------------------------------------------------------------------------------

void CRankDataService::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    stopWorker();
    m_expiryTimer->stop();
    m_loginTimer->stop();
    m_backoffTimer->stop();
    m_replyQuietTimer->stop();
    m_loginPort->StartNewReply();   // its close below reads nothing
    {
        std::lock_guard lock(m_requests.Lock());
        m_requests.TakeAll();
    }
    {
        std::lock_guard lock(m_cache.Lock());
        m_cache.FreeSeriesCache();
    }

    TolvaneIpPort& data = *m_dataPort;
    if (State() == DataServiceState::Connected && data.m_logoutDue && data.GetConnected()) {
        data.SendLogout();
        // Give the server up to 3 s to close; data still arriving restarts the wait.
        waitForQuietData(kLogoutWaitMs, [&data] { return !data.GetConnected(); });
    }
    for (IPPort* port : {static_cast<IPPort*>(m_dataPort.get()), static_cast<IPPort*>(m_loginPort.get())}) {
        port->SetAcceptData(0);
        port->SetConnected(0);
    }
    for (IPPort* port : {static_cast<IPPort*>(m_dataPort.get()), static_cast<IPPort*>(m_loginPort.get())}) {
        port->SetLocalPort(0);
        port->SetRemotePort(0);
        char empty[] = "";
        port->SetRemoteHost(empty);
        port->SetWinsockLoaded(0);
    }
}

bool CRankDataService::WaitForQuiet()
{
    return waitForQuietData(kQuietMs, nullptr);
}

bool CRankDataService::waitForQuietData(std::uint32_t quietMs, const std::function<bool()>& over)
{
    const std::uint32_t began = RankServiceTick();
    std::uint32_t quietSince = began;
    std::uint32_t seenInput = m_dataPort->m_lastInputTick;
    while (!(over && over())) {
        pumpFor(100);
        const std::uint32_t now = RankServiceTick();
        if (later(m_dataPort->m_lastInputTick, seenInput)) {
            seenInput = m_dataPort->m_lastInputTick;
            quietSince = now;
        }
        if (now - quietSince > quietMs)
            return true;
        if (now - began >= kShutdownWaitLimitMs) {
            DebugLog("Data service: the data server kept talking; shutting down without waiting longer\n");
            return false;
        }
    }
    return true;
}

bool CRankDataService::ChooseItem(QWidget* parent, std::string& number, std::string& caption,
                                  std::string& series)
{
    return ServesColumnOperations() && m_chooser && m_chooser(parent, m_catalogue, number, caption, series);
}

bool CRankDataService::Subscribe(CServerDataSubscription* cell, CProviderColumn* column,
                                 const std::string& symbol, int barCount)
{
    if (!m_cellProvider)
        return false;
    m_cellProvider->AttachCell(cell, column, symbol, barCount);
    return true;
}

void CRankDataService::Unsubscribe(CServerDataSubscription* cell)
{
    if (m_cellProvider)
        m_cellProvider->DetachCell(cell);
}

bool CRankDataService::GetRange(CServerDataSubscription* cell, CProviderColumn* field, long* first, long* last)
{
    return m_cellProvider && m_cellProvider->GetRange(cell, field, first, last);
}

bool CRankDataService::GetValue(CServerDataSubscription* cell, CProviderColumn* field,
                                const std::string& arguments, long record, double* out)
{
    return m_cellProvider && m_cellProvider->GetValue(cell, field, arguments, record, out);
}

bool CRankDataService::GetText(CServerDataSubscription* cell, CProviderColumn* field, long record,
                               char* buffer, int length)
{
    return m_cellProvider && m_cellProvider->GetText(cell, field, record, buffer, length);
}

bool CRankDataService::GetTime(CServerDataSubscription* cell, CProviderColumn* field, long record, FeedTime* out)
{
    return m_cellProvider && m_cellProvider->GetTime(cell, field, record, out);
}

int CRankDataService::RequestRange(CServerDataSubscription* cell, CProviderColumn* field, int from, int to)
{
    return m_cellProvider ? m_cellProvider->RequestRange(cell, field, from, to) : 0;
}

bool CRankDataService::IsRequestPending(CServerDataSubscription* cell)
{
    return m_cellProvider && m_cellProvider->IsRequestPending(cell);
}

std::string CRankDataService::GetInfoText(int index) const
{
    switch (index) {
    case 0: return GetServicePassword();
    case 1: return GetServiceUserName();
    case 2: return GetAccountPassword();
    case 3: return GetAccountUser();
    default: return {};
    }
}
