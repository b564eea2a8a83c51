#pragma once
// File > Print and Print Direct for the host's windows that print what they show (Level II,
// display plug-ins, the notepad): a page heading with the window's title, then the window's
// picture (or what the caller draws) scaled to fit the rest of the page.

#include <QRect>
#include <QString>
#include <functional>

#include "util/print_job.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// draw, when given, paints the content into the rectangle below the heading instead of the
// window's picture.
void PrintWindowPage(QPagedPaintDevice& device, QWidget* window, const QString& title,
                     const std::function<void(QPainter& painter, const QRect& area)>& draw = {});
// Whether a print command goes ahead on the printer: "Print..." asks the print dialog first
// (false when the user cancels it), "Print Direct" prints on the default printer without asking.
bool ChoosePrinterFor(int command, QPrinter& printer, QWidget* parent, const PrintDialogChoices& choices = {});
// A print command on a new printer: the printer chosen as above, then print; false when the user
// cancelled.
bool RunPrintCommand(int command, QWidget* parent, const std::function<void(QPagedPaintDevice& device)>& print);
