// The Telnet parser and the protocol clients' reply parsing, fed by a scripted peer on
// 127.0.0.1 that answers with the input's bytes and closes the connection.
#include "fuzz_support.h"

#include "wirebeck/http.h"
#include "wirebeck/pop.h"
#include "wirebeck/telnet.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// Answers every connection with the script: at once, or after the first request's blank line.
class ScriptedPeer {
public:
    // Port 0 lets the system pick a free port, which port() reports. The mode fields are read as
    // each connection arrives, so a caller sets them before its client connects.
    ScriptedPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Each accepted socket deletes itself once its peer has gone.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                if (holdOpen) {
                    // Every reply at once; the line closes once the client has gone quiet, so a
                    // client reads its replies one command at a time and never waits for ever.
                    s->write(script);
                    // The timer is a child of the socket, so it goes with it. Every read restarts
                    // its 20 ms, so the line stays open while the client keeps sending commands.
                    auto* quiet = new QTimer(s);
                    quiet->setSingleShot(true);
                    QObject::connect(quiet, &QTimer::timeout, s, [s] { s->disconnectFromHost(); });
                    QObject::connect(s, &QTcpSocket::readyRead, quiet, [s, quiet] {
                        s->readAll();
                        quiet->start(20);
                    });
                    quiet->start(20);
                    continue;
                }
                if (!afterRequest) {
                    answer(s);
                    continue;
                }
                // A request can arrive in several reads, so its bytes collect in a property on the
                // socket. The "answered" property keeps a later read after the blank line from
                // sending the script twice.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->property("request").toByteArray() + s->readAll();
                    s->setProperty("request", request);
                    if (request.contains("\r\n\r\n") && s->property("answered").isNull())
                        answer(s);
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray script;
    bool afterRequest = false;
    bool holdOpen = false;

private:
    void answer(QTcpSocket* s)
    {
        s->setProperty("answered", true);
        s->write(script);
        // The script still goes out before the close, since disconnectFromHost waits for pending
        // writes.
        s->disconnectFromHost();
    }
    QTcpServer m_server;
};

// Drops const for setters that take char*; the pointer is the string's own buffer.
char* Text(const std::string& s) { return const_cast<char*>(s.c_str()); }

// The peer runs on this thread, so the wait must pump events for it to accept and write. It
// returns after about 3000 ms whether or not done holds.
void WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
}

class QuietTelnet : public Telnet {
public:
    QuietTelnet() { SetWinsockLoaded(1); }
    bool ended = false;
    std::size_t bytes = 0;
    // ended is set when the code is nonzero; the comma makes the return 0.
    int FireConnected(unsigned short& code, char*&) override { return ended = code != 0, 0; }
    int FireDisconnected(unsigned short&, char*&) override { return ended = true, 0; }
    int FireDataIn(char*& t, unsigned short& n) override
    {
        // Reads one byte past the n delivered, where the data must carry a terminator.
        if (t[n] != '\0')
            tq_fuzz::Finding("Telnet data is not terminated");
        bytes += n;
        return 0;
    }
    int FireSubOption(char*& t, unsigned short& n) override
    {
        if (n > 255)
            tq_fuzz::Finding("a sub-option is longer than its limit");
        return 0;
    }
};

class QuietHttp : public HTTP {
public:
    QuietHttp() { SetWinsockLoaded(1); }
};

class QuietPop : public POP {
public:
    QuietPop() { SetWinsockLoaded(1); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const std::uint8_t which = in.Byte();
    // The peer is made once and never deleted; each input only replaces its script and, per case,
    // its mode.
    static ScriptedPeer* peer = new ScriptedPeer;   // one listening socket for the whole run
    peer->script = in.RestBytes();
    const std::string url = "http://127.0.0.1:" + std::to_string(peer->port()) + "/x";
    switch (which % 3) {
    case 0: {
        peer->afterRequest = false;
        peer->holdOpen = false;
        QuietTelnet telnet;
        telnet.SetRemoteHost(Text("127.0.0.1"));
        telnet.SetRemotePort(peer->port());
        telnet.SetConnected(1);
        WaitFor([&] { return telnet.ended; });
        if (getenv("TQ_FUZZ_VERBOSE"))
            fprintf(stderr, "telnet: %zu bytes of %lld\n", telnet.bytes, (long long)peer->script.size());
        if (telnet.bytes > std::size_t(peer->script.size()))
            tq_fuzz::Finding("Telnet delivered more data than the peer sent");
        break;
    }
    case 1: {
        peer->afterRequest = true;
        peer->holdOpen = false;
        QuietHttp http;
        http.SetURL(Text(url));
        // The first byte's 4 bit picks action 3, otherwise action 1.
        const int rc = http.SetAction(which & 4 ? 3 : 1);
        if (getenv("TQ_FUZZ_VERBOSE"))
            fprintf(stderr, "http: %d %s\n", rc, http.GetStatusLine());
        break;
    }
    default: {
        peer->afterRequest = false;
        // POP is held open, so each of its several commands reads its reply from the one script.
        peer->holdOpen = true;
        QuietPop pop;
        pop.SetMailServer(Text("127.0.0.1"));
        pop.SetMailPort(peer->port());
        pop.SetUser(Text("user"));
        pop.SetPassword(Text("pass"));
        const int rc = pop.SetAction(1);
        if (getenv("TQ_FUZZ_VERBOSE"))
            fprintf(stderr, "pop: %d %s\n", rc, pop.GetLastError() ? pop.GetLastError() : "");
        // The follow-up action runs only after the first one returned 0.
        if (rc == 0) {
            pop.SetMessageNumber(1);
            pop.SetAction(3);
        }
        break;
    }
    }
    return 0;
}
