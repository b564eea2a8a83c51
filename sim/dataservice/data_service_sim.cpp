#include "sim/dataservice/data_service_sim.h"

#include "marketdata/ds_catalogue.h"
#include "sim/dataservice/series_block_encoder.h"
#include "sim/market/exchange_clock.h"
#include "sim/market/feed_clock.h"
#include "sim/market/history.h"
#include "sim/market/sim_random.h"
#include "sim/market/universe.h"

#include <QDate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <fcntl.h>

namespace dssim {

namespace {

using tq::sim::ToUnit;

// Counter-based draws, so any day of any series is generated alone. One mixing round fewer than
// the market's HashKey: the service's series keep the values they have always had.
std::uint64_t hashKey(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0)
{
    using tq::sim::Mix64;
    return Mix64(Mix64(Mix64(a) ^ b) ^ c);
}

std::uint64_t hashText(const QByteArray& s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

QByteArray onOff(bool& flag, const QByteArray& arg)
{
    flag = arg == "on" || arg == "1";
    return "OK";
}

char periodOf(const CRankColumn* column)
{
    if (!column || column->title.size() < 3)
        return 'D';
    const std::string& t = column->title;
    if (t[t.size() - 1] == ')' && t[t.size() - 3] == '(')
        return t[t.size() - 2];
    return 'D';
}

// The last `count` dates of a period, oldest first, ending at or before `end`.
QList<QDate> periodDates(QDate end, char period, int count)
{
    QList<QDate> dates;
    QDate d = end;
    auto accept = [&](const QDate& x) {
        if (x.dayOfWeek() > 5)
            return false;
        if (period == 'W')
            return x.dayOfWeek() == 5;
        if (period == 'M') {
            QDate next = x.addDays(1);
            while (next.dayOfWeek() > 5)
                next = next.addDays(1);
            return next.month() != x.month();
        }
        return true;
    };
    while (dates.size() < count && d.year() > 1981) {
        if (accept(d))
            dates.prepend(d);
        d = d.addDays(-1);
    }
    return dates;
}

// A deterministic value of a series for a symbol and a day, in a range that suits the series.
double seriesValue(std::uint64_t seed, const QByteArray& symbol, const QByteArray& series,
                   const QByteArray& code, const QDate& date)
{
    const QByteArray s = series.toUpper();
    const std::uint64_t key = hashKey(seed, hashText(symbol), hashText(s));
    const double u = ToUnit(hashKey(key, static_cast<std::uint64_t>(date.toJulianDay())));
    // A slow wave per series and symbol keeps neighbouring days related, like real data.
    const double phase = ToUnit(key) * 6.283185307179586;
    const double wave = 0.5 + 0.4 * std::sin(date.toJulianDay() / 23.0 + phase) + 0.1 * (u - 0.5);
    auto inRange = [&](double lo, double hi, int decimals) {
        const double v = lo + (hi - lo) * std::clamp(wave, 0.0, 1.0);
        const double scale = std::pow(10.0, decimals);
        return std::round(v * scale) / scale;
    };
    if (s.contains("TYPE") && !s.contains("PCT"))
        return 1 + std::floor(std::clamp(wave, 0.0, 0.999) * 4);
    if (s.contains("PCT"))
        return inRange(0, 100, 1);
    if (s.contains("RANK"))
        return inRange(1, 99, 0);
    if (code == "FO")
        return inRange(0.3, 3.5, 2);
    if (s.contains("VOL") || s.contains("OPENINT") || s.contains("SHARESSHORT") || s.contains("HIGHS") || s.contains("LOWS"))
        return inRange(100, 90000, 0);
    if (s.contains("RATIO") || s.contains("TRIN"))
        return inRange(0.2, 2.5, 3);
    if (s.contains("IMPLIED") || s.endsWith("IV"))
        return inRange(0.1, 0.9, 3);
    if (s.contains("PRICE") || s.contains("PREMIUM") || s.contains("CLOSINGVALUE"))
        return inRange(5, 250, 2);
    if (s.contains("PCT") || s.contains("DELTA") || s.contains("OSC") || s.contains("ADLINE") || s.contains("OBOS"))
        return inRange(-100, 100, 2);
    return inRange(0, 100, 2);
}

// A request's date; without one, the market day.
QDate parseDate(const QByteArray& text, int marketDay)
{
    const QList<QByteArray> p = text.split('/');
    if (p.size() == 3) {
        QDate d(p[2].toInt(), p[0].toInt(), p[1].toInt());
        if (d.isValid())
            return d;
    }
    int y, m, d;
    tq::sim::CivilFromDayNumber(marketDay, &y, &m, &d);
    return QDate(y, m, d);
}

QByteArray mdy(const QDate& d)
{
    char text[16];
    std::snprintf(text, sizeof text, "%2.2d/%2.2d/%4.4d", d.month(), d.day(), d.year());
    return text;
}

} // namespace

// Series that follow the simulated market: the stock's own daily bars give its price, its
// volumes and its momentum ranks, and its industry and sector give the group/sector texts.
// Series the market has nothing for (fundamentals, group indicators) use the seeded model above.
class MarketSeries {
public:
    // The feed's universe and history generator: a symbol's close for a date is the same in both.
    // The market day is the feed's: both read the exchange's one market clock.
    explicit MarketSeries(std::uint64_t seed)
        : m_marketDay(tq::sim::ExchangeMarketDay()),
          m_universe(seed, tq::sim::kDefaultStockCount, m_marketDay), m_history(seed, m_marketDay)
    {
    }

    // The market day now; the history moves on with it, as the feed's does at its roll-over.
    int marketDay()
    {
        const int today = tq::sim::ExchangeMarketDay();
        if (today > m_marketDay) {
            m_marketDay = today;
            m_history.SetMarketDay(today);
            m_bars.clear();
        }
        return m_marketDay;
    }

    // The stock behind a symbol, or -1.
    int stock(const QByteArray& symbol)
    {
        const int id = m_universe.Find(symbol.toStdString());
        return id >= 0 && m_universe.At(id).kind == tq::sim::InstrumentKind::Stock ? id : -1;
    }

    // Group name, number, sector name, number of a stock.
    bool groupSector(int id, QByteArray& out)
    {
        const tq::sim::Instrument& inst = m_universe.At(id);
        if (inst.industry < 0)
            return false;
        const tq::sim::Industry& ind = m_universe.Industries()[static_cast<size_t>(inst.industry)];
        const tq::sim::Sector& sec = m_universe.Sectors()[static_cast<size_t>(ind.sector)];
        out = QByteArray::fromStdString(ind.name) + "," + QByteArray::number(ind.number) + "," +
              QByteArray::fromStdString(sec.name) + "," + QByteArray::number(sec.number);
        return true;
    }

    // Values of a series on the given dates, from the stock's daily bars; false when the market
    // has no such series.
    bool values(int id, const QByteArray& series, const QList<QDate>& dates, QList<double>& out)
    {
        const QByteArray s = series.toUpper();
        enum { Price, CallVolume, PutVolume, TechRank, PowerRank, ShortRank, SharesShort, ShortRatio } kind;
        if (s.endsWith("STOCKPRICE")) kind = Price;
        else if (s.endsWith("CALLVOLUME")) kind = CallVolume;
        else if (s.endsWith("PUTVOLUME")) kind = PutVolume;
        else if (s.endsWith("ISSUESTECHRANK")) kind = TechRank;
        else if (s.endsWith("ISSUESPOWERRANK")) kind = PowerRank;
        else if (s.endsWith("ISSUESSHORTRANK") || s.endsWith("T7VSHORTRANK")) kind = ShortRank;
        else if (s.endsWith("SHARESSHORT")) kind = SharesShort;
        else if (s.endsWith("SHORTRATIO")) kind = ShortRatio;
        else return false;
        if (dates.isEmpty())
            return false;

        const int firstDay = tq::sim::DayNumber(dates.first().year(), dates.first().month(), dates.first().day());
        const int span = std::max(1, marketDay() - firstDay) + 130;   // with room for the look-back
        const std::vector<tq::sim::Bar>& bars = dailyBars(id, std::min(span, 6000));
        if (bars.empty())
            return false;
        const std::uint64_t key = hashKey(static_cast<std::uint64_t>(id), hashText(s));
        size_t at = 0;
        for (const QDate& d : dates) {
            const int day = tq::sim::DayNumber(d.year(), d.month(), d.day());
            while (at + 1 < bars.size() && tq::sim::DayOf(bars[at + 1].time) <= day)
                ++at;
            const auto momentum = [&](size_t n) {
                const size_t from = at >= n ? at - n : 0;
                return bars[from].close > 0 ? bars[at].close / bars[from].close - 1 : 0.0;
            };
            const auto rank = [](double m) { return std::round(50 + 49 * std::tanh(m * 8)); };
            const double share = 0.01 + 0.03 * ToUnit(key);   // option volume as a share of stock volume
            switch (kind) {
            case Price: out.append(bars[at].close); break;
            case CallVolume: out.append(std::round(bars[at].volume * share / 100)); break;
            case PutVolume: out.append(std::round(bars[at].volume * share * 0.8 / 100)); break;
            case TechRank: out.append(rank(momentum(20))); break;
            case PowerRank: out.append(rank(momentum(60))); break;
            case ShortRank: out.append(rank(-momentum(120))); break;
            case SharesShort: out.append(std::round(bars[at].volume * (2 + 3 * ToUnit(key)))); break;
            case ShortRatio: out.append(std::round((2 + 3 * ToUnit(key)) * 100) / 100); break;
            }
        }
        return true;
    }

private:
    const std::vector<tq::sim::Bar>& dailyBars(int id, int count)
    {
        auto it = m_bars.find(id);
        if (it == m_bars.end() || static_cast<int>(it->second.size()) < count)
            it = m_bars.insert_or_assign(id, m_history.DailyBars(m_universe.At(id), count)).first;
        return it->second;
    }

    int m_marketDay;
    tq::sim::Universe m_universe;
    tq::sim::HistoryGenerator m_history;
    std::map<int, std::vector<tq::sim::Bar>> m_bars;
};

DataServiceSim::DataServiceSim(SimOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_catalogue(std::make_unique<CRankCatalogue>()),
      m_market(std::make_unique<MarketSeries>(m_options.seed)), m_chatter(new QTimer(this))
{
    m_chatter->setInterval(500);
    connect(m_chatter, &QTimer::timeout, this, [this] {
        for (const QPointer<QTcpSocket>& s : std::as_const(m_dataSockets))
            if (s)
                s->write("SAN\r");
    });
}

DataServiceSim::~DataServiceSim()
{
    for (int fd : std::as_const(m_blackholeFillers))
        ::close(fd);
    if (m_blackholeFd >= 0)
        ::close(m_blackholeFd);
}

quint16 DataServiceSim::blackholePort()
{
    // A listening socket with no room in its queue, filled by connections of our own that are
    // never accepted: the system drops every further connection attempt unanswered.
    if (m_blackholeFd < 0) {
        m_blackholeFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(m_options.listen.toIPv4Address());
        if (::bind(m_blackholeFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_blackholeFd, 0) != 0)
            return 0;
        socklen_t n = sizeof a;
        ::getsockname(m_blackholeFd, reinterpret_cast<sockaddr*>(&a), &n);
        for (int i = 0; i < 2; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_blackholeFillers.append(fd);
        }
    }
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(m_blackholeFd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

bool DataServiceSim::start()
{
    auto open = [this](QTcpServer*& server, quint16 port, void (DataServiceSim::*slot)(), const char* what) {
        server = new QTcpServer(this);
        if (!server->listen(m_options.listen, port)) {
            std::fprintf(stderr, "tq-dataservice-sim: cannot listen on %s port %u for %s: %s\n",
                         qPrintable(m_options.listen.toString()), port, what,
                         qPrintable(server->errorString()));
            return false;
        }
        connect(server, &QTcpServer::newConnection, this, slot);
        return true;
    };
    // A socket handed over bound refused connections until now: the service was down.
    if (m_options.loginSocket >= 0) {
        m_login = new QTcpServer(this);
        if (::listen(m_options.loginSocket, 50) != 0 || !m_login->setSocketDescriptor(m_options.loginSocket)) {
            std::fprintf(stderr, "tq-dataservice-sim: cannot listen on the log-in socket handed over\n");
            return false;
        }
        connect(m_login, &QTcpServer::newConnection, this, &DataServiceSim::onLoginConnection);
    }
    if ((!m_login && !open(m_login, m_options.loginPort, &DataServiceSim::onLoginConnection, "log-in")) ||
        !open(m_data, m_options.dataPort, &DataServiceSim::onDataConnection, "data") ||
        !open(m_http, m_options.httpPort, &DataServiceSim::onHttpConnection, "web log-on"))
        return false;
    if (m_options.control &&
        !open(m_control, m_options.controlPort, &DataServiceSim::onControlConnection, "control"))
        return false;
    return true;
}

quint16 DataServiceSim::loginPort() const { return m_login ? m_login->serverPort() : 0; }
quint16 DataServiceSim::dataPort() const { return m_data ? m_data->serverPort() : 0; }
quint16 DataServiceSim::httpPort() const { return m_http ? m_http->serverPort() : 0; }
quint16 DataServiceSim::controlPort() const { return m_control ? m_control->serverPort() : 0; }

void DataServiceSim::send(QTcpSocket* socket, const QByteArray& bytes)
{
    QPointer<QTcpSocket> guard(socket);
    if (m_delayMs > 0)
        QTimer::singleShot(m_delayMs, this, [this, guard, bytes] { writePieces(guard, bytes); });
    else
        writePieces(guard, bytes);
}

void DataServiceSim::writePieces(QPointer<QTcpSocket> socket, QByteArray bytes)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_split <= 0 || bytes.size() <= m_split) {
        socket->write(bytes);
        socket->flush();
        return;
    }
    socket->write(bytes.left(m_split));
    socket->flush();
    // The rest a moment later, so the client really sees separate pieces.
    QTimer::singleShot(2, this, [this, socket, rest = bytes.mid(m_split)] { writePieces(socket, rest); });
}

// ---- log-in port ---------------------------------------------------------------------------

void DataServiceSim::onLoginConnection()
{
    while (QTcpSocket* s = m_login->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            *buffer += s->readAll();
            handleLogin(s, *buffer);
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void DataServiceSim::handleLogin(QTcpSocket* socket, QByteArray& buffer)
{
    // A LIN message has no terminator: it is whole once it holds its five fields.
    if (!buffer.startsWith("LIN") || buffer.count(',') < 4) {
        if (buffer.size() > 4096)
            socket->abort();
        return;
    }
    const QList<QByteArray> fields = buffer.split(',');
    buffer.clear();
    if (m_silent)
        return;
    const QByteArray reply = loginReply(fields);
    qsizetype pauseAt = 0;
    for (int f = 0; f < m_loginPauseField && pauseAt >= 0; ++f)
        pauseAt = reply.indexOf(',', pauseAt + (f > 0 ? 1 : 0));
    if (m_loginPauseField > 0 && pauseAt > 0) {
        socket->write(reply.left(pauseAt));
        QTimer::singleShot(m_loginPauseMs, this, [socket = QPointer<QTcpSocket>(socket), rest = reply.mid(pauseAt)] {
            if (socket)
                socket->write(rest);
        });
        return;
    }
    send(socket, reply);
}

QByteArray DataServiceSim::loginReply(const QList<QByteArray>& f)
{
    const QByteArray user = f.value(3), password = f.value(4);
    const QByteArray address = f.value(1) + "," + f.value(2);
    if (m_garbage)
        return "XYZ," + address + ",1";
    const bool ok = !m_refuse && !user.isEmpty() &&
                    (m_options.user.isEmpty() ||
                     (user == m_options.user.toUtf8() && password == m_options.password.toUtf8()));
    if (!ok) {
        ++m_stats.refused;
        return "LRE," + address + ",0";
    }
    ++m_stats.logins;
    const QByteArray host = m_options.listen.toString().toUtf8();
    const QByteArray accepted = "LRE," + address + ",1," + user + "-acct,secret-" + user + ",x";
    if (m_shortLogin)
        return accepted;
    const quint16 port = m_dataBlackhole ? blackholePort() : dataPort();
    return accepted + "," + QByteArray::number(port) + "/" + host +
           ",0,Welcome to the simulated data service,SimGroup";
}

// ---- data port ------------------------------------------------------------------------------

void DataServiceSim::onDataConnection()
{
    while (QTcpSocket* s = m_data->nextPendingConnection()) {
        ++m_stats.dataConnections;
        if (m_greetDrop) {
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            s->write("SAN\r");
            s->disconnectFromHost();   // the greeting goes out first
            continue;
        }
        m_dataSockets.append(s);
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            *buffer += s->readAll();
            for (qsizetype cr; (cr = buffer->indexOf('\r')) >= 0;) {
                const QByteArray line = buffer->left(cr);
                buffer->remove(0, cr + 1);
                handleDataLine(s, line);
            }
            if (buffer->size() > 65536)
                s->abort();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void DataServiceSim::handleDataLine(QTcpSocket* socket, const QByteArray& line)
{
    const QByteArray tag = line.left(3);
    if (tag == "SAA") {
        ++m_stats.saa;
    } else if (tag == "LOU") {
        ++m_stats.lou;
        if (!m_ignoreLou)
            socket->disconnectFromHost();
    } else if (tag == "DBR") {
        ++m_stats.dbr;
        if (m_dropOnDbr) {
            socket->abort();
            return;
        }
        if (m_badReply) {
            send(socket, QByteArray("DSB,1,1,\0\6\0\0\0\0\0\0", 16));   // six bytes: a header needs seven
            return;
        }
        if (m_hold)
            return;
        // DBR, local address, remote address, then the request text
        int commas = 0;
        qsizetype i = 0;
        for (; i < line.size() && commas < 3; ++i)
            if (line[i] == ',')
                ++commas;
        if (commas < 3)
            return;
        const QByteArray reply = answerRequest(line.mid(i));
        if (!reply.isEmpty())
            send(socket, reply);
    }
}

QByteArray DataServiceSim::answerRequest(const QByteArray& payload) const
{
    // id, code, symbol, 1, series, count, (empty), date
    const QList<QByteArray> f = payload.split(',');
    if (f.size() < 6)
        return {};
    return seriesReply(f[0].toInt(), f[1], f[2], f[4], f[5].toInt(), f.value(7));
}

QByteArray DataServiceSim::seriesReply(int id, const QByteArray& code, const QByteArray& symbol,
                                       const QByteArray& series, int count,
                                       const QByteArray& date) const
{
    if (id <= 0 || id > 65535)
        return {};
    if (code == "GS") {
        QByteArray texts;
        const int stock = m_market->stock(symbol);
        if (stock < 0 || !m_market->groupSector(stock, texts)) {
            // not a stock of the market: a seeded choice from the catalogue's table
            const auto& table = m_catalogue->IndustryTable();
            const std::uint64_t h = hashKey(m_options.seed, hashText(symbol.toUpper()));
            const CIndustryEntry& group = table[h % 139];
            const CIndustryEntry& sector = table[139 + (group.number * 7) % 18];
            texts = QByteArray::fromStdString(group.name) + "," + QByteArray::number(group.number) +
                    "," + QByteArray::fromStdString(sector.name) + "," + QByteArray::number(sector.number);
        }
        return QByteArray::fromStdString(
            FrameTextReply((QByteArray::number(id) + ",0,1,0,4," + texts).toStdString()));
    }
    const CRankColumn* column = nullptr;
    for (const CRankColumn& c : m_catalogue->Columns())
        if (QByteArray::fromStdString(c.name).compare(series, Qt::CaseInsensitive) == 0)
            column = &c;
    const QList<QDate> dates = periodDates(parseDate(date, m_market->marketDay()), periodOf(column), std::clamp(count, 1, 5000));
    QList<double> values;
    const int stock = m_market->stock(symbol);
    if (stock < 0 || !m_market->values(stock, series, dates, values)) {
        values.clear();
        for (const QDate& d : dates)
            values.append(seriesValue(m_options.seed, symbol, series, code, d));
    }

    if (code == "FO") {
        QByteArray line = QByteArray::number(id) + ",0,1,0," + QByteArray::number(dates.size());
        for (qsizetype i = 0; i < dates.size(); ++i)
            line += "," + mdy(dates[i]) + "," + QByteArray::number(values[i], 'f', 2);
        return QByteArray::fromStdString(FrameTextReply(line.toStdString()));
    }

    QByteArray out;
    const int per = std::max(1, m_options.recordsPerBlock);
    for (qsizetype from = 0; from < dates.size() || from == 0; from += per) {
        std::vector<SeriesPoint> points;
        for (qsizetype i = from; i < std::min(dates.size(), from + per); ++i)
            points.push_back({dates[i].year(), dates[i].month(), dates[i].day(), values[i]});
        const bool last = from + per >= dates.size();
        out += QByteArray::fromStdString(
            FrameSeriesBlock(EncodeSeriesPayload(static_cast<std::uint16_t>(id), last, points)));
        if (last)
            break;
    }
    return out;
}

// ---- web log-on -----------------------------------------------------------------------------

void DataServiceSim::onHttpConnection()
{
    while (QTcpSocket* s = m_http->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > 16384)
                    s->abort();
                return;
            }
            ++m_stats.http;
            const QByteArray requestLine = buffer->left(buffer->indexOf("\r\n"));
            const QList<QByteArray> parts = requestLine.split(' ');
            const QUrl url = QUrl::fromEncoded(parts.value(1));
            const QUrlQuery query(url);
            const QString user = query.queryItemValue("user", QUrl::FullyDecoded);
            const QString password = query.queryItemValue("password", QUrl::FullyDecoded);
            const bool ok = !m_refuse && !user.isEmpty() &&
                            (m_options.user.isEmpty() ||
                             (user == m_options.user && password == m_options.password));
            const QByteArray body = ok ? "OK" : "BAD";
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_httpStatus) + " " +
                               (m_httpStatus / 100 == 2 ? "OK" : "Error") +
                               "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n";
            if (!m_httpCut)
                reply += body;
            if (m_httpHold) {
                m_heldHttpReplies.append({QPointer<QTcpSocket>(s), reply});
                return;
            }
            s->write(reply);
            s->flush();
            s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void DataServiceSim::releaseHeldHttpReplies()
{
    for (auto& [socket, reply] : std::exchange(m_heldHttpReplies, {})) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        socket->write(reply);
        socket->flush();
        socket->disconnectFromHost();
    }
}

// ---- control port ---------------------------------------------------------------------------

void DataServiceSim::onControlConnection()
{
    while (QTcpSocket* s = m_control->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            *buffer += s->readAll();
            for (qsizetype lf; (lf = buffer->indexOf('\n')) >= 0;) {
                const QByteArray line = buffer->left(lf).trimmed();
                buffer->remove(0, lf + 1);
                s->write(command(line) + "\n");
            }
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

int DataServiceSim::MarketDay() const
{
    return m_market->marketDay();
}

QByteArray DataServiceSim::command(const QByteArray& line)
{
    const QList<QByteArray> w = line.simplified().split(' ');
    const QByteArray verb = w.value(0), arg = w.value(1);
    // The switches: each verb turns one behaviour on or off.
    const std::pair<const char*, bool*> switches[] = {
        {"refuse", &m_refuse},           {"silent", &m_silent},         {"garbage", &m_garbage},
        {"hold", &m_hold},               {"http-cut", &m_httpCut},      {"drop-on-dbr", &m_dropOnDbr},
        {"bad-reply", &m_badReply},      {"short-login", &m_shortLogin}, {"greet-drop", &m_greetDrop},
        {"data-blackhole", &m_dataBlackhole}, {"ignore-lou", &m_ignoreLou},
    };
    for (const auto& [name, flag] : switches)
        if (verb == name)
            return onOff(*flag, arg);
    if (verb == "login-pause") {
        m_loginPauseField = arg.toInt();
        m_loginPauseMs = w.value(2).toInt();
        return "OK";
    }
    if (verb == "chatter") {
        bool on = false;
        const QByteArray answer = onOff(on, arg);
        if (on)
            m_chatter->start();
        else
            m_chatter->stop();
        return answer;
    }
    if (verb == "delay") {
        m_delayMs = arg.toInt();
        return "OK";
    }
    if (verb == "split") {
        m_split = arg.toInt();
        return "OK";
    }
    if (verb == "http-hold") {
        const QByteArray answer = onOff(m_httpHold, arg);
        if (!m_httpHold)
            releaseHeldHttpReplies();
        return answer;
    }
    if (verb == "http-status") {
        m_httpStatus = arg.toInt();
        return "OK";
    }
    if (verb == "drop" || verb == "san" || verb == "svd") {
        for (const QPointer<QTcpSocket>& s : std::as_const(m_dataSockets)) {
            if (!s)
                continue;
            if (verb == "drop")
                s->abort();
            else
                s->write(verb == "san" ? "SAN\r" : "SVD\r");
        }
        m_dataSockets.removeAll(nullptr);
        return "OK";
    }
    if (verb == "stats") {
        return "logins=" + QByteArray::number(m_stats.logins) +
               " refused=" + QByteArray::number(m_stats.refused) +
               " dbr=" + QByteArray::number(m_stats.dbr) + " saa=" + QByteArray::number(m_stats.saa) +
               " lou=" + QByteArray::number(m_stats.lou) +
               " data=" + QByteArray::number(m_stats.dataConnections) +
               " http=" + QByteArray::number(m_stats.http);
    }
    return "ERR unknown command";
}

} // namespace dssim
