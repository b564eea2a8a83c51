#pragma once
// A machine with no printer installed, whatever the machine running the test has: the print
// system is pointed at a server that does not exist (so Qt finds no printer, as on a machine
// without one), and the print dialog is answered "Print" at once. Every box is recorded.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "util/message_boxes.h"
#include "util/print_job.h"

class NoPrinterInstalled {
public:
    NoPrinterInstalled()
        : m_server(qgetenv("CUPS_SERVER")),
          m_dialog(SetPrintDialogHandler([this](QPrinter&, QWidget*) { return ++dialogs, true; }))
    {
        // Read by the print system when it is first asked for printers in this process.
        qputenv("CUPS_SERVER", "/nonexistent/tolvanequote-test-cups.sock");
    }
    ~NoPrinterInstalled()
    {
        SetPrintDialogHandler(m_dialog);
        if (m_server.isEmpty())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", m_server);
    }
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
    QByteArray m_server;
    PrintDialogHandler m_dialog;
};
