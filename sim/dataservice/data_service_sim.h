#pragma once

// The simulated data service: a login port (LIN -> LRE naming the data port), a data port
// (DBR -> DSB blocks and DSE lines, SAN/SAA keep-alive, SVD, LOU), a tiny HTTP responder for the
// web log-on, and a control port on which tests steer its behaviour with one-line commands:
//
//   refuse on|off      answer every LIN with a refusal (status 0)
//   silent on|off      never answer LIN (the client times out)
//   garbage on|off     answer LIN with a reply that is not LRE
//   hold on|off        read DBR requests but do not answer them
//   delay MS           wait MS milliseconds before every reply
//   split N            write every reply in pieces of N bytes (0: whole)
//   drop               abort every data connection
//   drop-on-dbr on|off abort the data connection that sends a DBR, instead of answering it
//   bad-reply on|off   answer every DBR with a series block too short to hold its header
//   login-pause F MS   write every LRE reply up to the end of its field F, the rest MS ms later
//   short-login on|off accept every LIN with the short reply that ends after the three account
//                      texts, and keep the log-in connection open
//   greet-drop on|off  greet every new data connection with "SAN", then abort it
//   data-blackhole on|off  name, in every acceptance, a data server whose connection attempts go
//                      unanswered (a listening socket whose queue is full, as a hung host)
//   san | svd          send "SAN" / "SVD" to every data connection
//   chatter on|off     send "SAN" to every data connection every 500 ms, for as long as it is on
//   ignore-lou on|off  keep a data connection open after its "LOU" (a server that never lets go)
//   http-status N      answer the web log-on with this HTTP status (default 200)
//   http-cut on|off    close the web log-on reply before its body
//   http-hold on|off   keep every web log-on reply back; off sends those kept to the connections
//                      still open (a slow service, or with the switch left on, a silent one)
//   stats              one line: logins=.. refused=.. dbr=.. saa=.. lou=.. data=.. http=..
// Each command is answered with "OK" (or the stats line) and a LF.
//
// Series values are deterministic for a seed: the same request always gives the same numbers.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;
class CRankCatalogue;

namespace dssim {
class MarketSeries;
}

namespace dssim {

struct SimOptions {
    QHostAddress listen = QHostAddress::LocalHost;
    quint16 loginPort = 5000;
    int loginSocket = -1;      // >= 0: log-in on this socket, bound already (loginPort unused)
    quint16 dataPort = 5001;
    quint16 httpPort = 5080;
    bool control = false;      // open the control port
    quint16 controlPort = 0;   // 0: any free port
    std::uint64_t seed = 20260105;   // the simulated market's default seed
    QString user;              // empty: any non-empty user name is accepted
    QString password;
    int recordsPerBlock = 200;
};

struct SimStats {
    int logins = 0;
    int refused = 0;
    int dbr = 0;
    int saa = 0;
    int lou = 0;
    int dataConnections = 0;
    int http = 0;
};

class DataServiceSim : public QObject {
    Q_OBJECT
public:
    explicit DataServiceSim(SimOptions options, QObject* parent = nullptr);
    ~DataServiceSim() override;

    // Opens the ports; false (with a message on stderr) when one cannot be bound.
    bool start();

    quint16 loginPort() const;
    quint16 dataPort() const;
    quint16 httpPort() const;
    quint16 controlPort() const;
    const SimStats& stats() const { return m_stats; }

    // The reply a control command gets (without its LF).
    QByteArray command(const QByteArray& line);

    // What the service answers to one DBR payload (the text after the two address fields).
    QByteArray answerRequest(const QByteArray& payload) const;
    // The market day its series end at (day number of feed time), from the exchange's clock.
    int MarketDay() const;

private:
    void onLoginConnection();
    void onDataConnection();
    void onControlConnection();
    void onHttpConnection();
    void handleLogin(QTcpSocket* socket, QByteArray& buffer);
    void handleDataLine(QTcpSocket* socket, const QByteArray& line);
    void send(QTcpSocket* socket, const QByteArray& bytes);
    void writePieces(QPointer<QTcpSocket> socket, QByteArray bytes);
    QByteArray loginReply(const QList<QByteArray>& fields);
    QByteArray seriesReply(int id, const QByteArray& code, const QByteArray& symbol,
                           const QByteArray& series, int count, const QByteArray& date) const;

    SimOptions m_options;
    SimStats m_stats;
    std::unique_ptr<CRankCatalogue> m_catalogue;
    std::unique_ptr<MarketSeries> m_market;
    QTcpServer* m_login = nullptr;
    QTcpServer* m_data = nullptr;
    QTcpServer* m_http = nullptr;
    QTcpServer* m_control = nullptr;
    QList<QPointer<QTcpSocket>> m_dataSockets;
    // The data server that never answers a connection attempt (opened on first use).
    quint16 blackholePort();
    int m_blackholeFd = -1;
    QList<int> m_blackholeFillers;
    bool m_refuse = false;
    bool m_silent = false;
    bool m_garbage = false;
    bool m_hold = false;
    bool m_dropOnDbr = false;
    bool m_badReply = false;
    bool m_shortLogin = false;
    bool m_greetDrop = false;
    bool m_dataBlackhole = false;
    bool m_ignoreLou = false;
    QTimer* m_chatter = nullptr;   // runs while "chatter" is on
    int m_loginPauseField = 0;
    int m_loginPauseMs = 0;
    int m_delayMs = 0;
    int m_split = 0;
    int m_httpStatus = 200;
    bool m_httpCut = false;
    bool m_httpHold = false;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_heldHttpReplies;
    void releaseHeldHttpReplies();
};

} // namespace dssim
