// TolvaneQuote: the program's entry. The application object brings the program up
// (CQAppApp::InitInstance), the event loop runs until the main frame closes, then the
// application winds down. SIGTERM, SIGINT and SIGHUP close the main frame as the user would.

#include "app/main_frame.h"
#include "app/qapp_app.h"
#ifdef TQ_HAVE_CHART
#include "chart/chart_template.h"
#endif

#include <QApplication>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Turns termination signals into a normal close of the main frame (with its shut-down phases).
void InstallSignalClose(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        CQAppApp* theApp = GetApp();
        if (theApp && theApp->MainFrame())
            theApp->MainFrame()->close();
        else
            QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Files are written with '.' decimals whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    app.setQuitOnLastWindowClosed(true);
    InstallSignalClose(app);

    int result = 0;
#ifdef TQ_HAVE_CHART
    InstallChartWindow();
#endif
    {
        CQAppApp theApp;
        QStringList arguments = app.arguments();
        arguments.removeFirst();
        if (theApp.InitInstance(arguments))
            result = app.exec();
        theApp.ExitInstance();
        delete theApp.MainFrame();
    }
    return result;
}
