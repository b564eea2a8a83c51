/*
 * Answers drag-and-drop only as copies: a drop is accepted only when the caller takes it and the
 * source offers copying, and dropped URLs are narrowed to local file paths.
 */
#include "framework/drop_answer.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

bool DropOffersCopy(const QDropEvent* event)
{
    return event && (event->possibleActions() & Qt::CopyAction);
}

bool AnswerDropAsCopy(QDropEvent* event, bool takes)
{
    if (!event)
        return false;
    // A refusal calls ignore() so the drop passes on.
    if (!takes || !DropOffersCopy(event)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

QStringList DroppedLocalFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}
