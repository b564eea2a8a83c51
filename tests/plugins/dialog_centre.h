#pragma once
// Where a plug-in dialog opens: a frame holds the window the dialog is opened for off its own
// centre, so a dialog centred over the frame shows apart from one centred over its window.

#include <QApplication>
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace dialog_centre {

struct OffCentreWindow {
    QWidget frame;
    QWidget* window;
    OffCentreWindow() : window(new QWidget(&frame))
    {
        frame.setGeometry(0, 0, 1400, 1000);
        window->setGeometry(700, 500, 600, 450);
        frame.show();
    }
    QPoint Centre() const { return window->mapToGlobal(window->rect().center()); }
};

struct ShownDialog {
    QString caption;
    QPoint centre;   // of the dialog's frame
};

// Runs open, which shows a modal dialog; answers the dialog as it showed (it is cancelled at
// once); empty when no dialog showed.
inline ShownDialog DialogOpenedBy(const std::function<void()>& open)
{
    ShownDialog shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        poll.stop();
        shown = {dlg->windowTitle(), dlg->frameGeometry().center()};
        dlg->reject();
    });
    poll.start(10);
    open();
    return shown;
}

} // namespace dialog_centre
