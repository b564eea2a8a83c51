#include "platform/dravix/dravix_client.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>

#include "platform/dravix/engine.h"
#include "platform/dravix/set_text.h"
#include "sim/market/feed_clock.h"

using dravix::detail::Engine;

namespace {
DravixClient g_client;

std::string TrimBlanks(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}
} // namespace

bool dravix::IsServerLine(const std::string& line, std::string* value)
{
    const auto eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string key = TrimBlanks(line.substr(0, eq));
    if (key.size() != 6 || strncasecmp(key.c_str(), "SERVER", 6) != 0)
        return false;
    if (value)
        *value = line.substr(eq + 1);
    return true;
}

dravix::ServerEntry dravix::ParseServerValue(const std::string& value)
{
    // Each field continues where the previous one stopped; a field that finds no delimiter
    // takes the rest of the line, and the ones after it stay empty.
    ServerEntry e;
    size_t pos = 0;
    auto upTo = [&](char c) {
        if (pos >= value.size())
            return std::string();
        const auto at = value.find(c, pos);
        std::string part = value.substr(pos, at == std::string::npos ? std::string::npos : at - pos);
        pos = at == std::string::npos ? value.size() : at + 1;
        return part;
    };
    e.host = TrimBlanks(upTo(':'));
    e.port = upTo(' ');
    e.number = std::strtoul(upTo(' ').c_str(), nullptr, 10);
    e.fieldA = upTo(' ');
    e.fieldB = upTo(' ');
    std::string name = upTo(')');
    if (!name.empty() && name[0] == '(')
        name.erase(0, 1);
    e.displayName = name.empty() ? e.host : name;
    return e;
}

std::vector<dravix::ServerEntry> dravix::ReadServerList(const std::string& path)
{
    std::vector<ServerEntry> servers;
    std::ifstream in(path);
    std::string line, value;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!IsServerLine(line, &value))
            continue;
        ServerEntry e = ParseServerValue(value);
        if (!e.host.empty())
            servers.push_back(std::move(e));
    }
    return servers;
}

DravixClient* pDravixClient = &g_client;

DravixClient::DravixClient() : DravixClient(dravix::SimOptions{}) {}

DravixClient::DravixClient(const dravix::SimOptions& options)
    : m_engine(std::make_unique<Engine>(this, options))
{
}

DravixClient::~DravixClient() = default;

bool DravixClient::Configure(const dravix::SimOptions& options)
{
    if (m_engine->configured) return false;
    m_engine->options = options;
    m_engine->eventsPerSecond = options.eventsPerSecond;
    return true;
}

const dravix::SimOptions& DravixClient::Options() const { return m_engine->options; }

bool DravixClient::Connect(QObject* notificationTarget)
{
    Engine& e = *m_engine;
    if (!e.driver) e.driver = std::make_unique<dravix::detail::LogonDriver>(&e);
    if (notificationTarget) {
        e.driver->target = notificationTarget;
        if (e.driver->thread() != notificationTarget->thread()) e.driver->moveToThread(notificationTarget->thread());
    }
    e.haveCredentials = false;
    e.StartConnect(false);
    return true;
}

void DravixClient::SetNotificationWnd(QObject* notificationTarget)
{
    Engine& e = *m_engine;
    if (!e.driver) e.driver = std::make_unique<dravix::detail::LogonDriver>(&e);
    e.driver->target = notificationTarget;
}

void DravixClient::SendLogon(const char* user, const char* password)
{
    Engine& e = *m_engine;
    const std::string u = user ? user : "", p = password ? password : "";
    // A repeated log-on with the same credentials while one runs or has succeeded changes nothing.
    if (e.haveCredentials && e.user == u && e.password == p &&
        (e.logonStarted || e.status == dravix::STATUS_LOGGED_ON))
        return;
    e.user = u;
    e.password = p;
    e.haveCredentials = true;
    if (e.status == dravix::STATUS_LOGIN_FAILED) e.logonStarted = false;
    if (e.driver) e.TryLogon();
}

void DravixClient::Disconnect()
{
    Engine& e = *m_engine;
    ++e.generation;
    e.StopFeed();
    e.connected = false;
    e.logonStarted = false;
    e.status = dravix::STATUS_USER_DISCONNECTED;
}

void DravixClient::NextServer()
{
    Engine& e = *m_engine;
    if (!e.servers.empty()) e.serverIndex = (e.serverIndex + 1) % static_cast<int>(e.servers.size());
    if (!e.driver) return;
    const bool wasOn = e.status == dravix::STATUS_LOGGED_ON || e.status == dravix::STATUS_LOGGING_ON ||
                       e.status == dravix::STATUS_CONNECTING || e.status == dravix::STATUS_QUESTIONABLE ||
                       e.status == dravix::STATUS_TIMEDOUT;
    if (wasOn) e.StartConnect(true);
    else e.ReadServerList();
}

void DravixClient::Shutdown()
{
    Engine& e = *m_engine;
    ++e.generation;
    e.status = dravix::STATUS_SHUTTING_DOWN;
    e.StopFeed();
    e.connected = false;
    e.logonStarted = false;
    e.status = dravix::STATUS_SHUTDOWN;
}

const char* DravixClient::GetUserName() const { return m_engine->user.c_str(); }

const char* DravixClient::GetUserPswd(bool bClear) const
{
    if (bClear) return m_engine->password.c_str();
    return m_engine->password.empty() ? "" : "********";
}

int DravixClient::GetConnectionStatus() const { return m_engine->status; }

const char* DravixClient::GetLogonResultString() const { return m_engine->logonResult.c_str(); }

const char* DravixClient::GetServerName() const { return m_engine->serverName.c_str(); }

std::uint32_t DravixClient::GetServerIP() const
{
    const Engine& e = *m_engine;
    std::string host = "127.0.0.1";
    if (!e.servers.empty()) host = e.servers[static_cast<size_t>(e.serverIndex)].host;
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return 0;
    return ntohl(addr.s_addr);
}

std::uint16_t DravixClient::GetServerPort() const
{
    const Engine& e = *m_engine;
    if (e.servers.empty()) return 0;
    return static_cast<std::uint16_t>(std::strtoul(e.servers[static_cast<size_t>(e.serverIndex)].port.c_str(), nullptr, 10));
}

std::uint32_t DravixClient::GetServerDelay() const
{
    return m_engine->status == dravix::STATUS_LOGGED_ON ? 40 : 0;   // 20 ms
}

std::uint32_t DravixClient::GetNBytesReceived() const { return m_engine->bytesReceived; }

std::uint32_t DravixClient::GetBytesInRecvMessageQ() const { return m_engine->queuedBytes; }

void DravixClient::GetServerTime(dravix::SystemTime* out) const
{
    if (!out) return;
    const std::uint32_t t = m_engine->clock;
    int y, mo, d, h, mi, s;
    tq::sim::SplitFeedTime(t, &y, &mo, &d, &h, &mi, &s);
    *out = {};
    out->wYear = static_cast<std::uint16_t>(y);
    out->wMonth = static_cast<std::uint16_t>(mo);
    out->wDay = static_cast<std::uint16_t>(d);
    out->wDayOfWeek = static_cast<std::uint16_t>(tq::sim::WeekDay(tq::sim::DayOf(t)));
    out->wHour = static_cast<std::uint16_t>(h);
    out->wMinute = static_cast<std::uint16_t>(mi);
    out->wSecond = static_cast<std::uint16_t>(s);
}

std::uint32_t DravixClient::GetParam(int id) const
{
    if (id >= 0 && id < 3) return m_engine->params[id];
    if (id == 100) return static_cast<std::uint32_t>(m_engine->eventsPerSecond.load());
    if (id == 101) return static_cast<std::uint32_t>(m_engine->options.seed);
    return 0;
}

void DravixClient::SetParam(int id, std::uint32_t value)
{
    if (id >= 0 && id < 3) m_engine->params[id] = value;
    else if (id == 100) m_engine->eventsPerSecond = static_cast<double>(value);
}

void DravixClient::PriceToBuff(std::uint32_t price, std::uint8_t type, char* buffer, int length) const
{
    if (!buffer || length <= 0) return;
    const std::uint64_t den = dravix::PriceTypeDenominator(type);
    const double value = den ? static_cast<double>(price) / static_cast<double>(den) : 0.0;
    char text[64];
    if (type >= 1 && type <= 10) {
        // Binary fractions: whole part and the reduced fraction.
        const std::uint64_t whole = price / den;
        std::uint64_t num = price % den, d = den;
        while (num && num % 2 == 0 && d % 2 == 0) { num /= 2; d /= 2; }
        if (num) std::snprintf(text, sizeof text, "%llu %llu/%llu", static_cast<unsigned long long>(whole),
                               static_cast<unsigned long long>(num), static_cast<unsigned long long>(d));
        else std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(whole));
    } else if (type >= 11 && type <= 20) {
        std::snprintf(text, sizeof text, "%.*f", type - 10, value);
    } else if (type == 0) {
        std::snprintf(text, sizeof text, "%u", price);
    } else {
        std::snprintf(text, sizeof text, "%.4f", value);
        char* end = text + std::strlen(text) - 1;
        while (end > text && *end == '0') *end-- = '\0';
        if (end > text && *end == '.') *end = '\0';
    }
    dravix::detail::CopyText(text, buffer, length);
}

std::vector<dravix::ServerEntry> DravixClient::GetServerList() const { return m_engine->servers; }

TRecordSet* DravixClient::CreateTRecordSet(const char* e) { return m_engine->Create<TRecordSet>(e); }
void DravixClient::DeleteTRecordSet(TRecordSet* s) { m_engine->Delete(s); }
SnapshotSet* DravixClient::CreateSnapshotSet(const char* e) { return m_engine->Create<SnapshotSet>(e); }
void DravixClient::DeleteSnapshotSet(SnapshotSet* s) { m_engine->Delete(s); }
TopListSet* DravixClient::CreateTopListSet(const char* e) { return m_engine->Create<TopListSet>(e); }
void DravixClient::DeleteTopListSet(TopListSet* s) { m_engine->Delete(s); }
LevelIISet* DravixClient::CreateLevelIISet(const char* e) { return m_engine->Create<LevelIISet>(e); }
void DravixClient::DeleteLevelIISet(LevelIISet* s) { m_engine->Delete(s); }
SymbolSet* DravixClient::CreateSymbolSet(const char* e) { return m_engine->Create<SymbolSet>(e); }
void DravixClient::DeleteSymbolSet(SymbolSet* s) { m_engine->Delete(s); }

void DravixClient::SimLogon(const char* user)
{
    Engine& e = *m_engine;
    ++e.generation;
    e.user = user ? user : "";
    e.haveCredentials = true;
    e.connected = true;
    e.logonResult = "Logon successful.";
    e.LogonSucceeded();
}

int DravixClient::Step(int events) { return m_engine->Step(events); }

void DravixClient::Pump() { m_engine->Pump(); }

bool DravixClient::InjectTrade(const char* symbol, double price, std::uint32_t size)
{
    if (!symbol || !(price > 0)) return false;
    Engine::Request r;
    r.kind = Engine::RequestKind::Trade;
    r.symbol = symbol;
    r.a = price;
    r.sa = size;
    m_engine->Submit(std::move(r));
    return true;
}

bool DravixClient::InjectQuote(const char* symbol, double bid, double ask, std::uint32_t bidSize,
                               std::uint32_t askSize)
{
    if (!symbol || !(bid > 0) || !(ask >= bid)) return false;
    Engine::Request r;
    r.kind = Engine::RequestKind::Quote;
    r.symbol = symbol;
    r.a = bid;
    r.b = ask;
    r.sa = bidSize;
    r.sb = askSize;
    m_engine->Submit(std::move(r));
    return true;
}

void DravixClient::RefuseNextCreates(int n) { m_engine->refuseCreates = n; }

void DravixClient::SimStall()
{
    Engine& e = *m_engine;
    if (e.status == dravix::STATUS_LOGGED_ON || e.status == dravix::STATUS_QUESTIONABLE)
        e.status = dravix::STATUS_TIMEDOUT;
}

int DravixClient::LiveSetCount() const { return m_engine->LiveSets(); }
