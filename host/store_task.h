#pragma once
// Store operations from the GUI thread: the transfer runs on a worker while the event loop keeps
// running (the window never freezes), under a progress window whose Cancel stops it; failures are
// told to the user here, on the GUI thread.

#include "host/remote_store.h"

#include <QString>
#include <functional>

class QObject;
class QWidget;

// Starts op on a worker thread and returns at once. done runs later on the GUI thread with the
// result, but only while owner still exists: a window closed meanwhile cancels the transfer and
// is never touched again. With a title, a progress window shows meanwhile and its Cancel stops
// the transfer.
void StartStoreTask(QObject* owner, QWidget* progressParent, const QString& progressTitle,
                    std::function<StoreResult(CancelFlag cancel)> op,
                    std::function<void(const StoreResult&)> done);
// Store tasks started and not yet finished (their done has run or their owner is gone).
int RunningStoreTasks();

// Runs op on a worker thread and waits for it, for callers that need the result before they go
// on. The wait keeps the event loop running but takes no user input meanwhile except the
// progress window's Cancel (it is application-modal), so no window can be closed under the caller.
StoreResult RunStoreTask(QWidget* parent, const QString& progressTitle,
                         const std::function<StoreResult(CancelFlag cancel)>& op);
// Whether the user is told of a result: every failure but a cancel the user chose, a store with
// no server configured included (nothing the user asked for was done).
bool IsToldStoreFailure(const StoreResult& result);
// A warning box with the failure's text when it is told (above).
void ShowStoreError(QWidget* parent, const StoreResult& result);
