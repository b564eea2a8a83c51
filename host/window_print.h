#pragma once
// File > Print for the host's windows that print what they show (Level II, display plug-ins):
// a page heading with the window's title, then the window's picture (or what the caller draws)
// scaled to fit the rest of the page.

#include <QRect>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class QWidget;

// draw, when given, paints the content into the rectangle below the heading instead of the
// window's picture.
void PrintWindowPage(QPagedPaintDevice& device, QWidget* window, const QString& title,
                     const std::function<void(QPainter& painter, const QRect& area)>& draw = {});
// The print dialog, then print on the chosen printer; false when the user cancelled.
bool PrintWithDialog(QWidget* parent, const std::function<void(QPagedPaintDevice& device)>& print);
