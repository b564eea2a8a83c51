#include "host/store_task.h"

#include "app/util/message_boxes.h"
#include "host/publish_dialogs.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <memory>
#include <thread>

StoreResult RunStoreTask(QWidget* parent, const QString& progressTitle,
                         const std::function<StoreResult(CancelFlag cancel)>& op)
{
    std::unique_ptr<CRetrievingFileDlg> progress;
    if (!progressTitle.isEmpty())
        progress = std::make_unique<CRetrievingFileDlg>(parent, progressTitle);
    else
        PublishCancelFlag() = false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct Shared {
        std::atomic<bool> done{false};
        StoreResult result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread worker([shared, op] {
        shared->result = op(&PublishCancelFlag());
        shared->done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (shared->done)
            loop.quit();
    });
    poll.start(20);
    if (!shared->done)
        loop.exec();
    worker.join();
    QGuiApplication::restoreOverrideCursor();
    return shared->result;
}

void ShowStoreError(QWidget* parent, const StoreResult& result)
{
    if (result.ok || result.off || result.error == QLatin1String("Cancelled."))
        return;
    ShowMessageBox(parent, result.error, QMessageBox::Warning, QMessageBox::Ok);
}
