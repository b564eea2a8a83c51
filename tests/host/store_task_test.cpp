// Store tasks: the worker's thread is over, its own clean-up included, once the task is.
#include "host/store_task.h"
#include "tests/support/test_support.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

std::atomic<int> g_threadsCleanedUp{0};

// Stands in for a library that frees its per-thread state as the thread ends (the TLS library
// does): slowly, so a thread that is only reported done has not got there yet.
struct SlowThreadCleanUp {
    ~SlowThreadCleanUp()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ++g_threadsCleanedUp;
    }
};

StoreResult UseThreadState(CancelFlag)
{
    thread_local SlowThreadCleanUp state;
    (void)state;
    return StoreResult::Success();
}

// Either way of running a task: the program may end as soon as a task is over, and a thread still
// ending then loses what its libraries free at its end.
TEST(StoreTask, ItsThreadHasEndedWithItsCleanUpWhenTheTaskIsOver)
{
    struct Case {
        const char* name;
        bool waited;
    } const cases[] = {{"started", false}, {"waited for", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = g_threadsCleanedUp;
        if (c.waited) {
            EXPECT_TRUE(RunStoreTask(nullptr, {}, &UseThreadState));
        } else {
            QObject owner;
            bool over = false;
            StartStoreTask(&owner, nullptr, {}, &UseThreadState, [&](const StoreResult& r) {
                EXPECT_TRUE(r.ok);
                over = true;
            });
            ASSERT_TRUE(tq::test::waitFor([&] { return over; }));
        }
        EXPECT_EQ(g_threadsCleanedUp, before + 1);
        EXPECT_EQ(RunningStoreTasks(), 0);
    }
}

} // namespace
