#pragma once
// A machine with no printer installed, whatever the machine running the test has: the print
// system is pointed at a server that does not exist (so Qt finds no printer, as on a machine
// without one), and the print dialog is answered "Print" at once. Every box is recorded.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "util/message_boxes.h"
#include "util/print_job.h"

// The print system pointed at a print server that does not exist, for as long as it lives.
class NoPrintServer {
public:
    NoPrintServer() : m_server(qgetenv("CUPS_SERVER"))
    {
        // Read by the print system when it is first asked for printers in this process.
        qputenv("CUPS_SERVER", "/nonexistent/tolvanequote-test-cups.sock");
    }
    ~NoPrintServer()
    {
        if (m_server.isEmpty())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", m_server);
    }
    NoPrintServer(const NoPrintServer&) = delete;
    NoPrintServer& operator=(const NoPrintServer&) = delete;

private:
    QByteArray m_server;
};

class NoPrinterInstalled {
public:
    NoPrinterInstalled() : m_dialog(SetPrintDialogHandler([this](QPrinter&, QWidget*) { return ++dialogs, true; })) {}
    ~NoPrinterInstalled() { SetPrintDialogHandler(m_dialog); }
    NoPrinterInstalled(const NoPrinterInstalled&) = delete;
    NoPrinterInstalled& operator=(const NoPrinterInstalled&) = delete;

    // The one box a failed print shows, or why there is not exactly one.
    QString Told() const
    {
        if (boxes.boxes.size() != 1)
            return QStringLiteral("%1 boxes").arg(boxes.boxes.size());
        return boxes.boxes.front().text;
    }
    static QString NoPrinterText() { return QStringLiteral("Nothing was printed: no printer is installed."); }

    int dialogs = 0;
    MessageBoxRecorder boxes;

private:
    NoPrintServer m_server;
    PrintDialogHandler m_dialog;
};
