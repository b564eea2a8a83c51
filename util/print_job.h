#pragma once
// Printing as every window does it: the print dialog on a printer, then the job. A job that
// cannot start is told to the user here (that nothing was printed, and why), never dropped: a
// window's print command calls these and nothing else decides it.

#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// The dialog's choices a print command may offer beyond the printer (page ranges, a selection).
struct PrintDialogChoices {
    bool pageRange = false;
    bool selection = false;
};

// The print dialog for the printer; true when the user chose to print. Every print dialog offers
// "Print to File (PDF)" among its printers, with or without a printer installed: on Linux a PDF
// file is how a user prints to a file (the printer then writes the file the user named). Tests
// replace the dialog with a handler (an empty one restores the dialog); the previous handler is
// returned.
using PrintDialogHandler = std::function<bool(QPrinter& printer, QWidget* parent)>;
bool ExecPrintDialog(QPrinter& printer, QWidget* parent, const PrintDialogChoices& choices = {});
PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler);

// Why a job on the device cannot start, in words for the user; empty when it can be tried. With
// no printer installed Qt quietly turns the printer into a PDF writer without a file.
QString PrinterUnavailableReason(const QPagedPaintDevice& device);

// Starts the job: begins the painter on the device. When it cannot start, the user is told that
// nothing was printed and why, and false is returned.
bool BeginPrintJob(QPainter& painter, QPagedPaintDevice& device, QWidget* parent);
// Tells the user that nothing was printed, and why ("no printer is installed").
void TellNothingPrinted(QWidget* parent, const QString& why);
