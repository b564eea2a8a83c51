#include "host/store_task.h"

#include "app/util/message_boxes.h"
#include "host/publish_dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <memory>

namespace {

int g_running = 0;   // GUI thread only

// Transfers wait on the network, so they get threads of their own rather than the shared pool's.
// The pool waits for its workers when the program ends; a worker whose owner is gone has been told
// to cancel by then.
QThreadPool& StorePool()
{
    static QThreadPool pool;
    return pool;
}

// Lives as a child of the task's owner: the owner going (a window closed mid-transfer) takes it
// along, which cancels the transfer and tells the finished task that nobody waits any more.
class StoreTaskGuard final : public QObject {
public:
    StoreTaskGuard(QObject* owner, std::shared_ptr<std::atomic<bool>> cancel)
        : QObject(owner), m_cancel(std::move(cancel)) {}
    ~StoreTaskGuard() override
    {
        *m_cancel = true;
        delete m_progress.data();
    }
    QPointer<CRetrievingFileDlg> m_progress;

private:
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

void StartTask(QObject* owner, QWidget* progressParent, const QString& progressTitle,
               std::function<StoreResult(CancelFlag cancel)> op, std::function<void(const StoreResult&)> done,
               bool modalProgress)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QPointer<StoreTaskGuard> guard = new StoreTaskGuard(owner, cancel);
    if (!progressTitle.isEmpty()) {
        guard->m_progress = new CRetrievingFileDlg(progressParent, progressTitle);
        if (modalProgress) {
            guard->m_progress->hide();
            guard->m_progress->setWindowModality(Qt::ApplicationModal);
            guard->m_progress->show();
        }
        QObject::connect(guard->m_progress.data(), &CRetrievingFileDlg::cancelRequested, guard.data(),
                         [cancel] { *cancel = true; });
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++g_running;
    // The finish runs on the GUI thread whatever became of the owner, so the cursor and the count
    // always come back.
    auto finish = [guard, done = std::move(done)](const StoreResult& result) mutable {
        QGuiApplication::restoreOverrideCursor();
        --g_running;
        if (!guard)
            return;
        delete guard.data();
        auto callback = std::move(done);
        if (callback)
            callback(result);
    };
    StorePool().start([cancel, op = std::move(op), finish = std::move(finish)]() mutable {
        const StoreResult result = op(cancel.get());
        // The finish (and what it holds) is handed over whole, so it is also destroyed there.
        auto call = std::make_shared<decltype(finish)>(std::move(finish));
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [call, result] { (*call)(result); }, Qt::QueuedConnection);
    });
}

} // namespace

void StartStoreTask(QObject* owner, QWidget* progressParent, const QString& progressTitle,
                    std::function<StoreResult(CancelFlag cancel)> op,
                    std::function<void(const StoreResult&)> done)
{
    StartTask(owner, progressParent, progressTitle, std::move(op), std::move(done), false);
}

int RunningStoreTasks() { return g_running; }

StoreResult RunStoreTask(QWidget* parent, const QString& progressTitle,
                         const std::function<StoreResult(CancelFlag cancel)>& op)
{
    QObject owner;
    QEventLoop loop;
    StoreResult result;
    bool finished = false;
    StartTask(&owner, parent, progressTitle, op, [&](const StoreResult& r) {
        result = r;
        finished = true;
        loop.quit();
    }, true);
    // Only the progress window's Cancel takes input meanwhile; without one, no input at all.
    if (!finished)
        loop.exec(progressTitle.isEmpty() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    return result;
}

void ShowStoreError(QWidget* parent, const StoreResult& result)
{
    if (result.ok || result.off || result.error == QLatin1String("Cancelled."))
        return;
    ShowMessageBox(parent, result.error, QMessageBox::Warning, QMessageBox::Ok);
}
