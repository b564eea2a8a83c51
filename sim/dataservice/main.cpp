// tq-dataservice-sim: the simulated data service on 127.0.0.1 (see data_service_sim.h).
#include "sim/dataservice/data_service_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// Each option's default text is parsed like user input.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tq-dataservice-sim");
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated TolvaneQuote data service (log-in, data, web log-on).");
    parser.addHelpOption();
    const QCommandLineOption listen("listen", "Address to listen on (loopback only).", "address", "127.0.0.1");
    const QCommandLineOption loginPort("login-port", "Log-in port.", "port", "5000");
    const QCommandLineOption loginSocket("login-socket", "Log-in on this inherited socket, bound already.", "fd");
    const QCommandLineOption dataPort("data-port", "Data port named in the log-in reply.", "port", "5001");
    const QCommandLineOption httpPort("http-port", "Web log-on port.", "port", "5080");
    const QCommandLineOption controlPort("control-port", "Control port for tests (0: any free port; none unless given).", "port", "0");
    const QCommandLineOption seed("seed", "Seed of the simulated market and series.", "n", "20260105");
    const QCommandLineOption user("user", "The only user name accepted (default: any).", "name");
    const QCommandLineOption password("password", "The password that goes with --user.", "text");
    const QCommandLineOption block("records-per-block", "Records per DSB block.", "n", "200");
    parser.addOptions({listen, loginPort, loginSocket, dataPort, httpPort, controlPort, seed, user, password, block});
    parser.process(app);

    dssim::SimOptions o;
    o.listen = QHostAddress(parser.value(listen));
    // An unparsable or non-loopback address exits with code 2 before any socket opens.
    if (o.listen.isNull() || !o.listen.isLoopback()) {
        std::fprintf(stderr, "tq-dataservice-sim: --listen needs a loopback address\n");
        return 2;
    }
    // toUInt returns 0 for non-numeric text, and the 16-bit cast keeps only the low bits, so 70000
    // becomes 4464.
    o.loginPort = static_cast<quint16>(parser.value(loginPort).toUInt());
    if (parser.isSet(loginSocket))
        o.loginSocket = parser.value(loginSocket).toInt();
    o.dataPort = static_cast<quint16>(parser.value(dataPort).toUInt());
    o.httpPort = static_cast<quint16>(parser.value(httpPort).toUInt());
    // The control server is on only when the option appears on the command line, even as
    // "--control-port 0"; the default alone leaves it off.
    o.control = parser.isSet(controlPort);
    o.controlPort = static_cast<quint16>(parser.value(controlPort).toUInt());
    o.seed = parser.value(seed).toULongLong();
    o.user = parser.value(user);
    o.password = parser.value(password);
    o.recordsPerBlock = parser.value(block).toInt();

    dssim::DataServiceSim sim(o);
    // A failed start exits with code 1, separate from the address check's 2.
    if (!sim.start())
        return 1;
    // The ports are read back from sim after start rather than from o, since a requested 0 means
    // any free port.
    std::printf("tq-dataservice-sim: log-in %u, data %u, web %u, control %u on %s\n", sim.loginPort(),
                sim.dataPort(), sim.httpPort(), sim.controlPort(), qPrintable(o.listen.toString()));
    // When stdout is a pipe it is fully buffered, so this flush lets a parent reading it see the
    // ports before the event loop blocks.
    std::fflush(stdout);
    return app.exec();
}
