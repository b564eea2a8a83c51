#include "util/print_job.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <utility>

#include "util/message_boxes.h"

namespace {
PrintDialogHandler& DialogHandler()
{
    static PrintDialogHandler handler;
    return handler;
}
} // namespace

PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler)
{
    return std::exchange(DialogHandler(), std::move(handler));
}

bool ExecPrintDialog(QPrinter& printer, QWidget* parent, const PrintDialogChoices& choices)
{
    if (DialogHandler())
        return DialogHandler()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, choices.pageRange);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, choices.selection);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

QString PrinterUnavailableReason(const QPagedPaintDevice& device)
{
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    if (!printer)
        return {};
    if (printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty())
        return QStringLiteral("no printer is installed");
    if (printer->outputFormat() == QPrinter::NativeFormat && !printer->isValid())
        return QStringLiteral("the printer \"%1\" is not available").arg(printer->printerName());
    return {};
}

void TellNothingPrinted(QWidget* parent, const QString& why)
{
    ShowMessageBox(parent, QStringLiteral("Nothing was printed: %1.").arg(why), QMessageBox::Warning,
                   QMessageBox::Ok);
}

bool BeginPrintJob(QPainter& painter, QPagedPaintDevice& device, QWidget* parent)
{
    QString why = PrinterUnavailableReason(device);
    if (why.isEmpty() && painter.begin(&device))
        return true;
    if (why.isEmpty()) {
        const auto* printer = dynamic_cast<const QPrinter*>(&device);
        if (printer && printer->outputFormat() == QPrinter::PdfFormat)   // a file the user named
            why = QStringLiteral("the file \"%1\" could not be written").arg(printer->outputFileName());
        else if (printer && !printer->printerName().isEmpty())
            why = QStringLiteral("the printer \"%1\" did not start the job").arg(printer->printerName());
        else
            why = QStringLiteral("the printer did not start the job");
    }
    TellNothingPrinted(parent, why);
    return false;
}
