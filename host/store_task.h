#pragma once
// Store operations from the GUI thread: the transfer runs on a worker while the event loop keeps
// running (the window never freezes), under a progress window whose Cancel stops it; failures are
// told to the user here, on the GUI thread.

#include "host/remote_store.h"

#include <QString>
#include <functional>

class QWidget;

// Runs op on a worker thread and waits for it with the event loop running. With a title, the
// progress window shows meanwhile and its Cancel stops the transfer.
StoreResult RunStoreTask(QWidget* parent, const QString& progressTitle,
                         const std::function<StoreResult(CancelFlag cancel)>& op);
// A warning box with the failure's text; nothing for success, a store that is off, or a cancel.
void ShowStoreError(QWidget* parent, const StoreResult& result);
