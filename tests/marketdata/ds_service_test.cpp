// The data service client against the simulated data service on loopback addresses:
// log-in (success, refusal, time-out, server order), requests through the request thread,
// keep-alive, silent re-login after a dropped connection, request time-out, log-out.
#include "util/profile.h"
#include "marketdata/data_service_program.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/tolvane_ip_port.h"
#include "marketdata/tolvane_login_port.h"
#include "tests/marketdata/ds_sim_process.h"
#include "wirebeck/socket_ops.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using dstest::Sim;
using tq::test::waitFor;

namespace {

struct FakeCell {
    int pending = 0;
    int notified = 0;
};

CServerDataSubscription* asCell(FakeCell& c)
{
    return reinterpret_cast<CServerDataSubscription*>(&c);
}

std::unique_ptr<CRankDataService> makeService()
{
    auto s = std::make_unique<CRankDataService>([](const std::string&, const std::string&) { return std::string(); });
    CRankCellAccess cells;
    cells.setRequestPending = [](CServerDataSubscription* c, bool p) { reinterpret_cast<FakeCell*>(c)->pending = p; };
    cells.notifyServerData = [](CServerDataSubscription* c) { ++reinterpret_cast<FakeCell*>(c)->notified; };
    s->SetCellAccess(cells);
    CDataServiceSettings& st = s->Settings();
    st.user = "bob";
    st.password = "pw";
    st.controlLocalPort = 0;
    st.dataLocalPort = 0;
    st.listLocalPort = 0;
    st.listDataLocalPort = 0;
    st.loginTimeoutMs = 1500;
    return s;
}

void useSim(CRankDataService& s, const Sim& sim)
{
    s.Settings().useAdvanced = 1;
    s.Settings().serverHost = "127.0.0.1";
    s.Settings().serverPort = sim.loginPort();
}

const CRankColumn* column(CRankDataService& s, const char* name)
{
    return s.Catalogue().FindColumn(name);
}

// A service that logs in to the simulated one.
std::unique_ptr<CRankDataService> serviceOn(const Sim& sim)
{
    auto s = makeService();
    useSim(*s, sim);
    return s;
}

// A service logged in to the simulated one, its data connection up.
std::unique_ptr<CRankDataService> loggedInService(const Sim& sim)
{
    auto s = makeService();
    useSim(*s, sim);
    EXPECT_EQ(s->Start(), 1);
    EXPECT_TRUE(waitFor([&] { return s->DataPort().GetConnected() != 0; }));
    return s;
}

// Five days of IBM's technical rank for the cell.
void askIbmRank(CRankDataService& s, FakeCell& cell)
{
    s.QueueRequest(asCell(cell), column(s, "t7vIssuesTechRank"), "IBM", "IBM,1,T7VISSUESTECHRANK,5,,01/20/2024");
}

int recordsOf(CRankDataService& s, const char* key, const char* columnName)
{
    std::lock_guard lock(s.Cache().Lock());
    CRankSeriesCacheEntry* e = s.Cache().FindSeriesCacheEntry(nullptr, key, columnName, false);
    return e ? e->RecordCount() : -1;
}

} // namespace

TEST(DsService, LogsInRequestsSeriesAndLogsOut)
{
    Sim sim;
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    auto s = makeService();
    useSim(*s, sim);
    ASSERT_EQ(s->Start(), 1);
    EXPECT_EQ(s->GetAccountUser(), "bob-acct");
    EXPECT_EQ(s->GetAccountPassword(), "secret-bob");
    EXPECT_EQ(s->GetServiceUserName(), "bob");
    EXPECT_EQ(s->GetGroupName(), "SimGroup");
    EXPECT_EQ(s->GetGreeting(), "Welcome to the simulated data service");
    ASSERT_TRUE(waitFor([&] { return s->DataPort().GetConnected() != 0; }));

    FakeCell rank, group, ford;
    s->QueueRequest(asCell(rank), column(*s, "t7vIssuesTechRank"), "NYSE:IBM",
                    "IBM,1,T7VISSUESTECHRANK,450,,01/20/2024");
    s->QueueRequest(asCell(group), column(*s, "t7vGSGroupName"), "NYSE:IBM",
                    "IBM,1,T7VGSGROUPNAME,1,,01/20/2024");
    s->QueueRequest(asCell(ford), column(*s, "t7vFordPVR"), "NYSE:IBM", "IBM,1,T7VFORDPVR,1,,01/20/2024");
    EXPECT_EQ(rank.pending, 1);
    ASSERT_TRUE(waitFor([&] { return rank.notified && group.notified && ford.notified; }));
    EXPECT_EQ(rank.pending, 0);
    EXPECT_EQ(rank.notified, 1);
    EXPECT_EQ(recordsOf(*s, "IBM", "t7vIssuesTechRank"), 450);   // three blocks of up to 200
    EXPECT_EQ(recordsOf(*s, "IBM", "t7vFordPVR"), 1);
    {
        std::lock_guard lock(s->Cache().Lock());
        CRankSeriesCacheEntry* e = s->Cache().FindSeriesCacheEntry(nullptr, "IBM", "t7vGSGroupName", false);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->groupSector[0].empty());
        EXPECT_GT(std::atoi(e->groupSector[1].c_str()), 0);
    }
    EXPECT_EQ(s->Requests().Size(), 0u);

    // keep-alive and "server data valid"
    sim.command("san");
    sim.command("svd");
    EXPECT_TRUE(waitFor([&] { return sim.stat("saa") == 1 && s->m_serverDataValid == 1; }));

    // a request whose subscriber went away before it was sent stays queued and goes out; its
    // reply, which has no cell to reach, ends it
    const int before = sim.stat("dbr");
    s->QueueRequest(nullptr, column(*s, "t7vIssuesPowerRank"), "IBM", "IBM,1,T7VISSUESPOWERRANK,1,,01/20/2024");
    EXPECT_TRUE(waitFor([&] { return s->Requests().Size() == 0; }));
    EXPECT_EQ(sim.stat("dbr"), before + 1);

    s->Stop();
    EXPECT_TRUE(waitFor([&] { return sim.stat("lou") == 1; }));
    EXPECT_FALSE(s->DataPort().GetConnected());
}

TEST(DsService, RepliesSplitIntoSmallPiecesGiveTheSameSeries)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = makeService();
    useSim(*s, sim);
    ASSERT_EQ(s->Start(), 1);
    FakeCell whole, split;
    s->QueueRequest(asCell(whole), column(*s, "t7vCallVolume"), "MSFT", "MSFT,1,T7VCALLVOLUME,250,,06/28/2024");
    ASSERT_TRUE(waitFor([&] { return whole.notified == 1; }));
    sim.command("split 7");
    s->QueueRequest(asCell(split), column(*s, "t7vPutVolume"), "MSFT", "MSFT,1,T7VCALLVOLUME,250,,06/28/2024");
    ASSERT_TRUE(waitFor([&] { return split.notified == 1; }, std::chrono::seconds(30)));
    std::lock_guard lock(s->Cache().Lock());
    CRankSeriesCacheEntry* a = s->Cache().FindSeriesCacheEntry(nullptr, "MSFT", "t7vCallVolume", false);
    CRankSeriesCacheEntry* b = s->Cache().FindSeriesCacheEntry(nullptr, "MSFT", "t7vPutVolume", false);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->RecordCount(), 250);
    ASSERT_EQ(b->RecordCount(), 250);
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(a->records[i].time, b->records[i].time);
        EXPECT_EQ(a->records[i].value, b->records[i].value);
    }
}

// Log-in replies that arrive in pieces are gathered into one: an acceptance is not taken for a
// refusal because its first piece holds no status yet, and a refusal still is one.
TEST(DsService, LogInRepliesInPiecesAreReadWhole)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    sim.command("split 7");
    auto s = makeService();
    useSim(*s, sim);
    ASSERT_EQ(s->Start(), 1);
    EXPECT_EQ(s->GetAccountUser(), "bob-acct");
    EXPECT_EQ(s->GetGreeting(), "Welcome to the simulated data service");
    EXPECT_EQ(s->GetGroupName(), "SimGroup");
    ASSERT_TRUE(waitFor([&] { return s->DataPort().GetConnected() != 0; }));
    s->Stop();

    sim.command("refuse on");
    auto refused = makeService();
    useSim(*refused, sim);
    EXPECT_EQ(refused->Start(), 0);
    EXPECT_EQ(refused->LoginPort().m_refusedFlag, 1);
}

TEST(DsService, RefusalAndTimeOutAreShownInTheNextPrompt)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = makeService();
    useSim(*s, sim);
    std::vector<std::string> messages;
    s->SetLoginPrompt([&](const std::string& message, CDataServiceSettings& settings) {
        messages.push_back(message);
        switch (messages.size()) {
        case 1: sim.command("refuse on"); return true;
        case 2: sim.command("refuse off"); sim.command("silent on"); return true;
        case 3: settings.user = "bad,user"; return true;
        case 4: sim.command("silent off"); settings.user = "bob"; return true;   // now it works
        default: return false;
        }
    });
    EXPECT_EQ(s->Start(), 1);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "");
    EXPECT_EQ(messages[1], "Login Failed");
    EXPECT_EQ(messages[2], "Timedout");
    EXPECT_EQ(messages[3], "The user name cannot contain a comma or a line break.");
    EXPECT_EQ(sim.stat("refused"), 1);
    EXPECT_EQ(sim.stat("logins"), 1);

    auto cancelled = makeService();
    useSim(*cancelled, sim);
    cancelled->SetLoginPrompt([](const std::string&, CDataServiceSettings&) { return false; });
    EXPECT_EQ(cancelled->Start(), 0);
}

TEST(DsService, ServerListIsTriedInOrderUntilOneAccepts)
{
    // Two services on the same port of two loopback addresses (made again on another port while
    // it is found taken on one); the first refuses.
    std::unique_ptr<Sim> firstOne, secondOne;
    ASSERT_TRUE(tq::test::startOnFreshPorts(1, [&](const std::vector<quint16>& ports) {
        firstOne = std::make_unique<Sim>("127.0.0.2", ports[0]);
        secondOne = std::make_unique<Sim>("127.0.0.1", ports[0]);
        return std::max(firstOne->outcome(), secondOne->outcome());
    })) << (secondOne ? firstOne->output() + secondOne->output() : QByteArray()).constData();
    Sim& first = *firstOne;
    Sim& second = *secondOne;
    const quint16 port = first.loginPort();
    first.command("refuse on");

    auto s = makeService();
    s->Settings().listRemotePort = port;
    s->Settings().serverList = {"127.0.0.3", "127.0.0.2", "127.0.0.1"};   // nobody on .3: times out
    s->Settings().loginTimeoutMs = 700;
    EXPECT_EQ(s->LoginToDataServers(), 1);
    EXPECT_EQ(first.stat("refused"), 1);
    EXPECT_EQ(second.stat("logins"), 1);

    auto t = makeService();
    t->Settings().listRemotePort = port;
    t->Settings().serverList = {"127.0.0.1", "127.0.0.2"};
    EXPECT_EQ(t->LoginToDataServers(), 1);
    EXPECT_EQ(first.stat("refused"), 1);   // never asked
    EXPECT_EQ(second.stat("logins"), 2);
}

TEST(DsService, DroppedConnectionLeadsToASilentReLogin)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = loggedInService(sim);
    sim.command("drop");
    ASSERT_TRUE(waitFor([&] { return s->DataPort().GetConnected() == 0; }));

    FakeCell cell;
    askIbmRank(*s, cell);
    ASSERT_TRUE(waitFor([&] { return cell.notified == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(sim.stat("logins"), 2);
    EXPECT_EQ(sim.stat("data"), 2);
    EXPECT_EQ(recordsOf(*s, "IBM", "t7vIssuesTechRank"), 5);
}

// A request in flight when the data connection drops: the drop is noticed without a send, the
// service logs in again and asks again, long before the request would have timed out.
TEST(DsService, RequestInFlightWhenTheConnectionDropsIsAskedAgain)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = loggedInService(sim);
    sim.command("hold on");
    FakeCell cell;
    askIbmRank(*s, cell);
    ASSERT_TRUE(waitFor([&] { return sim.stat("dbr") == 1; }));
    sim.command("hold off");
    sim.command("drop");
    ASSERT_TRUE(waitFor([&] { return cell.notified == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(sim.stat("logins"), 2);
    EXPECT_EQ(sim.stat("data"), 2);
    EXPECT_EQ(sim.stat("dbr"), 2);
    EXPECT_EQ(recordsOf(*s, "IBM", "t7vIssuesTechRank"), 5);
}

// An unattended start while the service is down logs in once the service is up.
TEST(DsService, UnattendedStartLogsInOnceTheServiceIsUp)
{
    const tq::test::RefusingPort down;   // the service comes up on it later
    WriteProfileYesNo("T7V", "UseAdvanced", 1);
    WriteProfileString("T7V", "ServerIP", "127.0.0.1");
    WriteProfileInt("T7V", "UdpServerPort", down.port());
    WriteProfileInt("T7V", "UdpLocalPort", 0);
    WriteProfileInt("T7V", "TcpLocalPort", 0);
    qputenv("TOLVANEQUOTE_DATA_SERVICE_USER", "dave");
    CRankDataService* service = CreateProgramDataService();
    service->Settings().reloginRetryMs = 200;
    EXPECT_TRUE(StartProgramDataService());
    EXPECT_FALSE(service->IsLoggedIn());
    {
        Sim sim("127.0.0.1", 0, {}, down.fd());
        ASSERT_TRUE(sim.ok()) << sim.output().constData();
        EXPECT_TRUE(waitFor([&] { return service->IsLoggedIn(); }, std::chrono::seconds(20)));
        EXPECT_TRUE(waitFor([&] { return service->DataPort().GetConnected() != 0; }));
        EXPECT_EQ(service->GetAccountUser().empty(), false);
        StopProgramDataService();
    }
    FreeProgramDataService();
    qunsetenv("TOLVANEQUOTE_DATA_SERVICE_USER");
}

TEST(DsService, UnansweredRequestTimesOut)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = makeService();
    useSim(*s, sim);
    s->Settings().requestTimeoutMs = 200;
    ASSERT_EQ(s->Start(), 1);
    sim.command("hold on");
    FakeCell cell;
    askIbmRank(*s, cell);
    ASSERT_TRUE(waitFor([&] { return sim.stat("dbr") == 1; }));
    ASSERT_TRUE(waitFor([&] {
        s->ExpireRequests();
        return s->Requests().Size() == 0;
    }));
    EXPECT_EQ(cell.pending, 0);
    EXPECT_EQ(cell.notified, 1);
}

TEST(DsService, StopEndsALogInWaitAndReturnsPromptly)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    sim.command("silent on");
    auto s = makeService();
    useSim(*s, sim);
    s->Settings().loginTimeoutMs = 60'000;
    // From the stop, the wait ends long before the minute of the time-out (room for a busy machine).
    QElapsedTimer t;
    t.start();
    qint64 stoppedAt = -1;
    QTimer::singleShot(300, [&] {
        stoppedAt = t.elapsed();
        s->Stop();
    });
    EXPECT_EQ(s->LoginToDataServers(), 0);
    ASSERT_GE(stoppedAt, 0);
    EXPECT_LT(t.elapsed() - stoppedAt, 30'000);
}

TEST(DsService, WaitForQuietReturnsAboutTwoAndAHalfSecondsAfterTheLastData)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = makeService();
    useSim(*s, sim);
    ASSERT_EQ(s->Start(), 1);
    FakeCell cell;
    askIbmRank(*s, cell);
    ASSERT_TRUE(waitFor([&] { return cell.notified == 1; }));
    // It never returns before two and a half quiet seconds from its call; the upper bound only
    // tells a wait that ends from one that does not, with room for a busy machine.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(s->WaitForQuiet());   // it ended at quiet, not at the shut-down limit
    EXPECT_GE(t.elapsed(), 2500);
    EXPECT_LT(t.elapsed(), 20'000);
}

// A data server that never stops talking (a keep-alive every half second, "LOU" ignored) holds
// neither shut-down wait open: each gives up at its limit and the shut-down goes on. Should a wait
// never end, the rescue silences the server (so the run still ends) and the case fails.
TEST(DsService, ShutdownWaitsEndThoughTheServerNeverStopsTalking)
{
    const struct {
        const char* name;
        std::function<void(CRankDataService&)> wait;
    } cases[] = {
        {"quiet wait of the main window's close", [](CRankDataService& s) { s.OnMainWindowDestroy(); }},
        {"wait for the close after log-out", [](CRankDataService& s) { s.Stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim;
        ASSERT_TRUE(sim.ok());
        auto s = loggedInService(sim);
        ASSERT_TRUE(s->DataPort().GetConnected());
        ASSERT_EQ(sim.command("ignore-lou on"), "OK");
        ASSERT_EQ(sim.command("chatter on"), "OK");
        const int keepAlivesBefore = sim.stat("saa");
        bool rescued = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            rescued = true;
            sim.stop();
        });
        rescue.start(30'000);
        c.wait(*s);
        rescue.stop();
        EXPECT_FALSE(rescued);
        if (!rescued) {
            // The server did keep talking all along, and was answered.
            EXPECT_GT(sim.stat("saa"), keepAlivesBefore);
        }
    }
}

TEST(DsService, UnreachableServerEndsTheWaitAtOnceAndTakenLocalPortsAreAvoided)
{
    // Nobody listens on the port: the refused connection ends the wait long before the minute
    // of the log-in time-out, and says it failed (no wait ran out).
    const tq::test::RefusingPort nobody;
    const quint16 closedPort = nobody.port();
    auto s = makeService();
    s->Settings().loginTimeoutMs = 60'000;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(s->ConnectToLoginServer("127.0.0.1", 0, closedPort), "Login Failed");
    EXPECT_LT(t.elapsed(), 30'000);

    // The designed local port is taken (as after a quick restart): the log-in still goes through.
    Sim sim;
    ASSERT_TRUE(sim.ok());
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));
    auto u = makeService();
    useSim(*u, sim);
    u->Settings().controlLocalPort = squatter.serverPort();
    u->Settings().dataLocalPort = squatter.serverPort();
    ASSERT_EQ(u->Start(), 1);
    EXPECT_NE(u->LoginPort().GetLocalPort(), squatter.serverPort());
    EXPECT_TRUE(waitFor([&] { return u->DataPort().GetConnected() != 0; }));
    EXPECT_NE(u->DataPort().GetLocalPort(), squatter.serverPort());
}

TEST(DsService, ProgramStartLogsInUnattendedWithTheProfileSettings)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    WriteProfileYesNo("T7V", "UseAdvanced", 1);
    WriteProfileString("T7V", "ServerIP", "127.0.0.1");
    WriteProfileInt("T7V", "UdpServerPort", sim.loginPort());
    WriteProfileInt("T7V", "UdpLocalPort", 0);
    WriteProfileInt("T7V", "TcpLocalPort", 0);
    qputenv("TOLVANEQUOTE_DATA_SERVICE_USER", "carol");
    CRankDataService* service = CreateProgramDataService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(GetRankDataService(), service);
    EXPECT_EQ(CreateProgramDataService(), service);   // one service
    EXPECT_TRUE(static_cast<bool>(service->CellAccess().cacheHint));   // its cells are installed
    EXPECT_TRUE(StartProgramDataService());
    EXPECT_TRUE(service->IsLoggedIn());
    EXPECT_EQ(service->GetAccountUser(), "carol-acct");
    ASSERT_TRUE(waitFor([&] { return service->DataPort().GetConnected() != 0; }));
    StopProgramDataService();
    EXPECT_TRUE(waitFor([&] { return sim.stat("lou") == 1; }));
    FreeProgramDataService();
    EXPECT_EQ(GetRankDataService(), nullptr);

    // A refused unattended log-in does not end start-up.
    sim.command("refuse on");
    CreateProgramDataService();
    EXPECT_TRUE(StartProgramDataService());
    EXPECT_FALSE(GetRankDataService()->IsLoggedIn());
    FreeProgramDataService();
    qunsetenv("TOLVANEQUOTE_DATA_SERVICE_USER");
}

namespace {

// Sends of "DBR" frames: the first ones would block, the next is taken only in part.
int g_blockedSends = 0;
bool g_partialSent = false;

int sendBlockingThenPartly(wb::Socket s, const char* buf, int len, int flags)
{
    if (len > 3 && std::memcmp(buf, "DBR", 3) == 0) {
        if (g_blockedSends > 0) {
            --g_blockedSends;
            wb::ws().WSASetLastError(10035);
            return wb::kSocketError;
        }
        if (!g_partialSent) {
            g_partialSent = true;
            return wb::posixSocketOps().send(s, buf, 5, flags);
        }
    }
    return wb::posixSocketOps().send(s, buf, len, flags);
}

} // namespace

TEST(DsService, BlockedAndPartlyTakenSendsKeepTheRequestStreamWhole)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = makeService();
    useSim(*s, sim);
    ASSERT_EQ(s->Start(), 1);   // the service holds the socket binding from here on
    ASSERT_TRUE(waitFor([&] { return s->DataPort().GetConnected() != 0; }));
    g_blockedSends = 3;
    g_partialSent = false;
    const auto saved = wb::ws().send;
    wb::ws().send = sendBlockingThenPartly;

    FakeCell first, second;
    s->QueueRequest(asCell(first), column(*s, "t7vIssuesTechRank"), "IBM", "IBM,1,T7VISSUESTECHRANK,5,,01/20/2024");
    s->QueueRequest(asCell(second), column(*s, "t7vIssuesPowerRank"), "IBM", "IBM,1,T7VISSUESPOWERRANK,5,,01/20/2024");
    const bool answered = waitFor([&] { return first.notified == 1 && second.notified == 1; });
    wb::ws().send = saved;
    ASSERT_TRUE(answered);
    EXPECT_EQ(g_blockedSends, 0);
    EXPECT_TRUE(g_partialSent);
    EXPECT_EQ(sim.stat("dbr"), 2);      // each request once, whole
    EXPECT_EQ(sim.stat("logins"), 1);   // "would block" is no reason to log in again
    EXPECT_EQ(recordsOf(*s, "IBM", "t7vIssuesPowerRank"), 5);
}

// A request the service cannot bear (it drops the connection, or answers with a block the
// client refuses) goes out twice, with one log-in between, and is then given up: the cell hears
// of it and no further log-in is made for it. The drop right after a fresh log-in backs off.
TEST(DsService, ARequestTheServiceCannotBearIsGivenUpAfterTwoSends)
{
    for (const char* fault : {"drop-on-dbr", "bad-reply"}) {
        SCOPED_TRACE(fault);
        Sim sim;
        ASSERT_TRUE(sim.ok());
        auto s = makeService();
        useSim(*s, sim);
        s->Settings().reloginRetryMs = 400;
        ASSERT_EQ(s->Start(), 1);
        ASSERT_TRUE(waitFor([&] { return s->State() == DataServiceState::Connected; }));
        sim.command(QByteArray(fault) + " on");

        FakeCell cell;
        askIbmRank(*s, cell);
        ASSERT_TRUE(waitFor([&] { return cell.notified == 1; }, std::chrono::seconds(20)));
        EXPECT_EQ(cell.pending, 0);
        EXPECT_EQ(sim.stat("dbr"), 2);
        EXPECT_EQ(sim.stat("logins"), 2);
        EXPECT_EQ(s->Requests().Size(), 0u);
        EXPECT_EQ(recordsOf(*s, "IBM", "t7vIssuesTechRank"), -1);
        // Nothing more is tried for it.
        EXPECT_FALSE(waitFor([&] { return sim.stat("logins") > 2 || sim.stat("dbr") > 2; },
                             std::chrono::milliseconds(1500)));
        EXPECT_NE(s->State(), DataServiceState::LoggingIn);

        // The service is not given up with it: the next request logs in and is answered.
        sim.command(QByteArray(fault) + " off");
        FakeCell next;
        askIbmRank(*s, next);
        ASSERT_TRUE(waitFor([&] { return next.notified == 1; }, std::chrono::seconds(20)));
        EXPECT_EQ(recordsOf(*s, "IBM", "t7vIssuesTechRank"), 5);
        EXPECT_EQ(sim.stat("logins"), 3);
    }
}

TEST(DsService, ADropRightAfterALogInBacksOffBeforeTheNextLogIn)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = makeService();
    useSim(*s, sim);
    s->Settings().reloginRetryMs = 1500;
    ASSERT_EQ(s->Start(), 1);
    ASSERT_TRUE(waitFor([&] { return s->State() == DataServiceState::Connected; }));
    sim.command("drop-on-dbr on");
    FakeCell cell;
    askIbmRank(*s, cell);
    ASSERT_TRUE(waitFor([&] { return s->State() == DataServiceState::BackingOff; }));
    EXPECT_EQ(sim.stat("logins"), 1);
    ASSERT_TRUE(waitFor([&] { return sim.stat("logins") == 2; }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitFor([&] { return cell.notified == 1; }, std::chrono::seconds(10)));
}

// A request's time-out runs from its first send: asking again on a new connection does not
// give it a new lease.
TEST(DsService, RequestTimeOutCountsFromTheFirstSend)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    auto s = makeService();
    useSim(*s, sim);
    // The connection drops six seconds after the first send, so the second send comes later
    // still (whether the client backs off first or not: that depends on what else it heard on
    // the connection), well inside the time-out of twelve seconds. Counted from the first send
    // the request ends at twelve seconds; counted from the second, at eighteen or later: the
    // bound between them leaves three seconds either side for a busy machine.
    constexpr int kDropAfterMs = 6000, kTimeOutMs = 12'000;
    s->Settings().reloginRetryMs = 1500;
    s->Settings().requestTimeoutMs = kTimeOutMs;
    ASSERT_EQ(s->Start(), 1);
    ASSERT_TRUE(waitFor([&] { return s->State() == DataServiceState::Connected; }));
    sim.command("hold on");
    FakeCell cell;
    askIbmRank(*s, cell);
    ASSERT_TRUE(waitFor([&] { return sim.stat("dbr") == 1; }));
    QElapsedTimer sinceFirstSend;   // seen a little after it was sent: never longer than it is
    sinceFirstSend.start();
    waitFor([] { return false; }, std::chrono::milliseconds(kDropAfterMs));
    sim.command("drop");
    ASSERT_TRUE(waitFor([&] { return sim.stat("dbr") == 2 || cell.notified == 1; }, std::chrono::seconds(30)));
    ASSERT_EQ(sim.stat("dbr"), 2) << "given up before it was asked again";
    ASSERT_TRUE(waitFor([&] {
        s->ExpireRequests();
        return cell.notified == 1;
    }, std::chrono::seconds(30)));
    EXPECT_LT(sinceFirstSend.elapsed(), kTimeOutMs + kDropAfterMs / 2);
    EXPECT_EQ(cell.pending, 0);
}

// A log-in reply that pauses mid-way, for less than the quiet time that ends a reply, is read once
// its fields are in: a pause after the status is no log-in without an account, a pause before it
// no refusal. The pause is a fifth of the quiet time, so that a busy machine would have to stall
// the sending service for most of it to stretch the pause past.
TEST(DsService, LogInRepliesThatPauseAreReadWhenTheirFieldsAreIn)
{
    for (const int field : {3, 4, 8}) {
        SCOPED_TRACE(field);
        Sim sim;
        ASSERT_TRUE(sim.ok());
        sim.command("login-pause " + QByteArray::number(field) + " " + QByteArray::number(kLoginReplyQuietMs / 5));
        auto s = makeService();
        useSim(*s, sim);
        ASSERT_EQ(s->Start(), 1);
        EXPECT_EQ(s->LoginPort().m_refusedFlag, 0);
        EXPECT_EQ(s->GetAccountUser(), "bob-acct");
        EXPECT_EQ(s->GetGreeting(), "Welcome to the simulated data service");
        EXPECT_TRUE(waitFor([&] { return s->DataPort().GetConnected() != 0; }));
        EXPECT_EQ(sim.stat("data"), 1);
        EXPECT_EQ(sim.stat("logins"), 1);
    }
}

// A log-in server that accepts with the short reply (it ends after the three account texts) and
// keeps the connection open: the acceptance counts at once, keeping the data server known from
// before. With none known, the data server may still follow after a pause: the attempt waits for
// it, and fails ("Login Failed": the reply named none) when the log-in time-out runs out. Start,
// IsLoggedIn and the state agree.
TEST(DsService, AShortAcceptanceKeptOpenCountsAtOnce)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    sim.command("short-login on");
    auto fresh = serviceOn(sim);
    // Its own time-out of three seconds ends it, never sooner, and long before the minute.
    fresh->Settings().loginTimeoutMs = 3'000;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(fresh->Start(), 0);   // no data server known
    EXPECT_GE(t.elapsed(), 3'000);
    EXPECT_LT(t.elapsed(), 30'000);
    EXPECT_EQ(fresh->LoginResult(), "Login Failed");
    EXPECT_FALSE(fresh->IsLoggedIn());
    EXPECT_NE(fresh->State(), DataServiceState::Connected);
    EXPECT_FALSE(fresh->DataPort().GetConnected());

    sim.command("short-login off");
    // With the minute's time-out: a short acceptance counted at once is told from one that waits
    // for the time-out by half a minute.
    auto s = serviceOn(sim);
    s->Settings().loginTimeoutMs = 60'000;
    ASSERT_EQ(s->Start(), 1);
    EXPECT_TRUE(s->IsLoggedIn());
    EXPECT_EQ(s->State(), DataServiceState::Connected);
    // From now on every acceptance is short; a drop is got back from it, within the time-out.
    sim.command("short-login on");
    sim.command("drop");
    ASSERT_TRUE(waitFor([&] { return !s->IsLoggedIn(); }));
    FakeCell cell;
    askIbmRank(*s, cell);
    t.restart();
    ASSERT_TRUE(waitFor([&] { return cell.notified == 1; }, std::chrono::seconds(90)));
    EXPECT_LT(t.elapsed(), 30'000);
    EXPECT_EQ(recordsOf(*s, "IBM", "t7vIssuesTechRank"), 5);
    EXPECT_TRUE(s->IsLoggedIn());
    EXPECT_EQ(s->GetAccountUser(), "bob-acct");
    t.restart();
    EXPECT_EQ(s->LoginToDataServers(), 1);
    EXPECT_LT(t.elapsed(), 30'000);
    EXPECT_EQ(s->State(), DataServiceState::Connected);
    EXPECT_EQ(sim.stat("logins"), 4);
}

// A data server whose connection attempts go unanswered: the log-in time-out covers the data
// connection's set-up, so Start answers within it, and says what the state says.
TEST(DsService, ADataHostThatNeverAcceptsEndsTheLogInWithinItsTimeOut)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    sim.command("data-blackhole on");
    auto s = serviceOn(sim);
    // Within its time-out, not the system's own for a connection that is never answered (more
    // than a minute); the room is for a busy machine.
    s->Settings().loginTimeoutMs = 1500;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(s->Start(), 0);
    EXPECT_LT(t.elapsed(), 1500 + 20'000);
    EXPECT_FALSE(s->IsLoggedIn());
    EXPECT_NE(s->State(), DataServiceState::LoggingIn);
    // A log-in asked for now tries again rather than answering 0 at once.
    sim.command("data-blackhole off");
    EXPECT_EQ(s->LoginToDataServers(), 1);
    EXPECT_TRUE(s->IsLoggedIn());
    EXPECT_EQ(sim.stat("logins"), 2);
}

// Peers that break every session however it goes (a drop on each request, a reply the client
// refuses, a greeting and then a drop, a data host that never answers): the waiting requests are
// given up together after kSessionsLostBeforeGivingUp sessions lost in a row, each cell told, so
// they cost at most that many log-ins however many cells wait; once the peer behaves, the next
// request logs in and is answered.
TEST(DsService, PeersThatBreakEverySessionGetABoundedNumberOfLogIns)
{
    constexpr int kCells = 30;
    for (const char* fault : {"drop-on-dbr", "bad-reply", "greet-drop", "data-blackhole"}) {
        SCOPED_TRACE(fault);
        Sim sim;
        ASSERT_TRUE(sim.ok());
        auto s = serviceOn(sim);
        s->Settings().reloginRetryMs = 400;
        s->Settings().loginTimeoutMs = 1000;
        ASSERT_EQ(s->Start(), 1);
        sim.command(QByteArray(fault) + " on");
        sim.command("drop");
        ASSERT_TRUE(waitFor([&] { return !s->DataPort().GetConnected(); }));
        const int loginsBefore = sim.stat("logins");

        std::vector<FakeCell> cells(kCells);
        for (int i = 0; i < kCells; ++i)
            s->QueueRequest(asCell(cells[i]), column(*s, "t7vIssuesTechRank"), "IBM" + std::to_string(i),
                            "IBM" + std::to_string(i) + ",1,T7VISSUESTECHRANK,5,,01/20/2024");
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(cells.begin(), cells.end(), [](const FakeCell& c) { return c.notified == 1; });
        }, std::chrono::seconds(30))) << sim.command("stats").constData();
        EXPECT_LE(sim.stat("logins") - loginsBefore, kSessionsLostBeforeGivingUp);
        EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](const FakeCell& c) { return c.pending == 0; }));
        EXPECT_EQ(s->Requests().Size(), 0u);
        EXPECT_FALSE(s->IsLoggedIn());
        // Nothing more is tried while nothing waits.
        const int logins = sim.stat("logins");
        EXPECT_FALSE(waitFor([&] { return sim.stat("logins") > logins; }, std::chrono::milliseconds(1500)));

        sim.command(QByteArray(fault) + " off");
        FakeCell next;
        askIbmRank(*s, next);
        ASSERT_TRUE(waitFor([&] { return next.notified == 1; }, std::chrono::seconds(20)));
        EXPECT_EQ(recordsOf(*s, "IBM", "t7vIssuesTechRank"), 5);
        EXPECT_TRUE(s->IsLoggedIn());
    }
}
