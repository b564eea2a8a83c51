#include "util/record_line_report.h"

#include "util/debug_log.h"
#include "util/message_boxes.h"
#include "util/text_record.h"

#include <QApplication>
#include <QIODevice>
#include <QThread>

void TellRecordLineError(const QIODevice& file)
{
    const QString error = RecordLineError(file);
    if (error.isEmpty())
        return;
    DebugLog("%s\n", qPrintable(error));
    // Only the GUI thread may show a box; a file read elsewhere is told in the log alone.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread())
        ShowMessageBox(nullptr, error, QMessageBox::Warning, QMessageBox::Ok);
}
