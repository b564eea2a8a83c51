/*
 * RunPrintCommand makes a high-resolution printer, lets ChoosePrinterFor decide whether the print
 * dialog is shown, then hands the printer to the caller's print function. PrintWindowPage draws on
 * such a device: a heading first, then either the caller's drawing or the window's grabbed picture
 * in the space left below the heading.
 */
#include "host/window_print.h"

#include "framework/app_command_ids.h"
#include "util/draw_helpers.h"
#include "util/print_job.h"

#include <QPainter>
#include <QPrinter>
#include <QWidget>
#include <algorithm>

void PrintWindowPage(QPagedPaintDevice& device, QWidget* window, const QString& title,
                     const std::function<void(QPainter& painter, const QRect& area)>& draw)
{
    QPainter p;
    if (!BeginPrintJob(p, device, window))
        return;
    // Only the printable size is kept, and the area is rebased so drawing starts at 0,0.
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const QRect area(0, 0, page.width(), page.height());
    const int header = DrawPrintHeader(p, area, title);
    // The max keeps the height at zero when the heading is taller than the page, so draw never
    // receives a negative height.
    const QRect below(area.left(), area.top() + header, area.width(), std::max(0, area.height() - header));
    if (draw) {
        draw(p, below);
        return;
    }
    if (!window)
        return;
    const QPixmap picture = window->grab();
    // A null grab leaves the page with its heading alone.
    if (picture.isNull())
        return;
    // The picture is fitted without stretching. For example, a 1000x500 grab in a 2000x3000 area
    // becomes 2000x1000, anchored at the top-left.
    const QSize fitted = picture.size().scaled(below.size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(below.topLeft(), fitted), picture);
}

bool ChoosePrinterFor(int command, QPrinter& printer, QWidget* parent, const PrintDialogChoices& choices)
{
    // Print Direct skips the dialog and prints on the printer as it was constructed.
    if (command == AppCommandIds::ID_FILE_PRINT_DIRECT)
        return true;
    return ExecPrintDialog(printer, parent, choices);
}

bool RunPrintCommand(int command, QWidget* parent, const std::function<void(QPagedPaintDevice& device)>& print)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!ChoosePrinterFor(command, printer, parent))
        return false;
    print(printer);
    return true;
}
