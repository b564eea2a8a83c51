#include "host/store_task.h"

#include "util/message_boxes.h"
#include "host/publish_dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <atomic>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

namespace {

int g_running = 0;   // GUI thread only

// Transfers wait on the network, so each gets a thread of its own. The threads are joined, not
// only waited for: a thread ends with the libraries' own per-thread clean-up (the TLS library frees
// its thread's state then), which must be over before the program ends, or the library's exit
// clean-up runs beside it and that state is lost. A thread pool reports its threads done before
// that, and keeps idle threads alive besides. GUI thread only.
class StoreThreads {
public:
    static StoreThreads& Get()
    {
        static StoreThreads threads;
        return threads;
    }
    ~StoreThreads() { JoinAll(); }

    void Start(std::function<void(quint64 id)> work)
    {
        if (!m_joinAtExit) {
            // Before any clean-up at exit, while the application object still ends.
            qAddPostRoutine(&JoinAllStoreThreads);
            m_joinAtExit = true;
        }
        const quint64 id = ++m_last;
        auto run = std::make_shared<std::function<void(quint64 id)>>(std::move(work));
        try {
            m_threads.emplace(id, std::thread([id, run] { (*run)(id); }));
        } catch (const std::system_error&) {
            // No thread to be had: the transfer still runs, though the window waits for it.
            (*run)(0);
        }
    }
    void Join(quint64 id)
    {
        const auto it = m_threads.find(id);
        if (it == m_threads.end())
            return;
        std::thread thread = std::move(it->second);
        m_threads.erase(it);
        thread.join();
    }
    // A worker whose owner is gone has been told to cancel by then.
    void JoinAll()
    {
        while (!m_threads.empty())
            Join(m_threads.begin()->first);
    }

private:
    static void JoinAllStoreThreads() { Get().JoinAll(); }

    std::map<quint64, std::thread> m_threads;
    quint64 m_last = 0;
    bool m_joinAtExit = false;
};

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
    StoreThreads::Get().Start([cancel, op = std::move(op), finish = std::move(finish)](quint64 id) mutable {
        const StoreResult result = op(cancel.get());
        // The finish (and what it holds) is handed over whole, so it is also destroyed there. The
        // thread has ended before the task counts as finished.
        auto call = std::make_shared<decltype(finish)>(std::move(finish));
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [call, result, id] {
                StoreThreads::Get().Join(id);
                (*call)(result);
            }, Qt::QueuedConnection);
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

bool IsToldStoreFailure(const StoreResult& result)
{
    return !result.ok && result.error != QLatin1String("Cancelled.");
}

void ShowStoreError(QWidget* parent, const StoreResult& result)
{
    if (!IsToldStoreFailure(result))
        return;
    ShowMessageBox(parent, result.error, QMessageBox::Warning, QMessageBox::Ok);
}
