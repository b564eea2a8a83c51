#include "framework/drop_answer.h"

#include <QDropEvent>

bool DropOffersCopy(const QDropEvent* event)
{
    return event && (event->possibleActions() & Qt::CopyAction);
}

bool AnswerDropAsCopy(QDropEvent* event, bool takes)
{
    if (!event)
        return false;
    if (!takes || !DropOffersCopy(event)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}
