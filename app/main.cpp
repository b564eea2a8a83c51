// TolvaneQuote: the program's entry. The application object brings the program up
// (CQAppApp::InitInstance), the event loop runs until the main frame closes, then the
// application winds down. SIGTERM, SIGINT and SIGHUP close the main frame as the user would
// (without waiting for other programs' expression objects);
// during start-up they end it, also from inside its log-on dialogs.

#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "chart/chart_template.h"
#include "host/host_install.h"
#include "util/dialog_fitting.h"
#include "util/profile_widgets.h"
#include "util/dialog_keys.h"
#include "util/message_boxes.h"
#include "formula_ui/formula_ui_install.h"
#include "host/plugin_host.h"
#include "host/plugin_registry.h"
#include "host/sheets_links.h"
#include "sheets/sheets_install.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_running = false;     // start-up is over and the event loop runs
bool g_endStartup = false;  // a signal came while start-up was still running
int g_closeSignals = 0;     // signals since the event loop started

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// A modal dialog runs its own event loop, so neither closing the frame nor quitting the
// application ends it: the dialog has to be answered, as Cancel.
void CancelModalDialog()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
}

// Turns termination signals into a normal close of the main frame (with its shut-down phases).
// While start-up runs, it may be asking its questions (feed log-on, data service
// log-in, failures): every dialog it opens from then on is cancelled and the program ends
// without entering its event loop.
void InstallSignalClose(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        CQAppApp* theApp = GetApp();
        if (g_running && theApp && theApp->MainFrame()) {
            // The first signal closes as the user would, so the workspace's save question is
            // asked. A second one ends the program without questions: the question it cancels
            // would otherwise cancel the exit too. The close waits for the cancelled dialog's
            // own event loop to unwind.
            const bool again = ++g_closeSignals > 1;
            CancelModalDialog();
            QPointer<CMainFrame> frame = theApp->MainFrame();
            QTimer::singleShot(0, frame, [frame, again] {
                if (frame)
                    frame->CloseForExit(again);
            });
            return;
        }
        if (!g_endStartup) {
            g_endStartup = true;
            auto* canceller = new QTimer(QCoreApplication::instance());
            QObject::connect(canceller, &QTimer::timeout, canceller, &CancelModalDialog);
            canceller->start(50);
        }
        CancelModalDialog();
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

// Qt ends the process with exit() from inside the event loop when the display connection is
// lost. Static objects would then be destroyed under windows and threads that still run: the
// process ends at once instead, with the status Qt gave.
bool g_inEventLoop = false;

void EndWithoutTeardown(int status, void*)
{
    if (!g_inEventLoop)
        return;
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    // No peer may end the program by closing its socket: a write to it fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    // Files are written with '.' decimals whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    app.setQuitOnLastWindowClosed(true);
    InstallSignalClose(app);
    InstallDialogFitting(&app);
    InstallShownAgainPlacement(&app);
    InstallDialogKeys(&app);
    WatchQuitRequests();

    int result = 0;
    InstallPluginHost();
    InstallChartWindow();
    InstallFormulaDialogs();
    // The grids reach the plug-in host only through these links.
    InstallSheets(PluginHostSheetsLinks());
    {
        CQAppApp theApp;
        QStringList arguments = app.arguments();
        arguments.removeFirst();
        if (theApp.InitInstance(arguments) && !g_endStartup) {
            g_running = true;
            on_exit(EndWithoutTeardown, nullptr);   // registered last, so it runs first
            g_inEventLoop = true;
            result = app.exec();
            g_inEventLoop = false;
        }
        theApp.ExitInstance();
        delete theApp.MainFrame();
    }
    return result;
}
