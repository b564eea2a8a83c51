#pragma once
// What every window of the program answers the window a drag came from.

#include <QStringList>

class QDropEvent;
class QMimeData;

// A window that takes a drop adds what the drop carries (a symbol row, a column, a file, a link)
// and never takes it from where it came: the answer is always a copy, whatever keys the drag runs
// with, so the source keeps what it sent. A source that can only give its data away is refused.
bool DropOffersCopy(const QDropEvent* event);

// Answers a drag entering, moving or dropping: accepted as a copy when the window `takes` it and
// the source offers a copy, refused otherwise. Returns whether it was accepted.
bool AnswerDropAsCopy(QDropEvent* event, bool takes = true);

// The files of a file drop: the drop's local-file URLs in their order, each path whole (no
// length limit: a path is never cut). Other URLs are not files and are left out.
QStringList DroppedLocalFiles(const QMimeData* data);
