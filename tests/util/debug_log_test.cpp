#include "util/debug_log.h"
#include "util/home_folder.h"
#include "util/worker_thread.h"
#include "test_support.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

QByteArray LogText()
{
    QFile f(QString::fromStdString(DebugLogPath()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DebugLog, AppendsAndNeverTruncatesAcrossClose)
{
    CloseDebugLog();
    QFile::remove(QString::fromStdString(DebugLogPath()));
    DebugLog("first %d\n", 1);
    EXPECT_EQ(LogText(), "first 1\n");   // flushed at once
    CloseDebugLog();
    DebugLog("second %s\n", "x");
    EXPECT_EQ(LogText(), "first 1\nsecond x\n");
    EXPECT_TRUE(QString::fromStdString(DebugLogPath()).startsWith(ProgramHomeFolder()));
}

TEST(DebugLog, SinkGetsTheTextCutAt527)
{
    std::vector<std::string> seen;
    SetDebugLogSink([&](const std::string& t) { seen.push_back(t); });
    DebugLog("%s", std::string(600, 'a').c_str());
    DebugLog("short\n");
    SetDebugLogSink({});
    DebugLog("not seen\n");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].size(), 527u);
    EXPECT_EQ(seen[1], "short\n");
}

TEST(DebugLog, CallsFromManyThreadsNeverMix)
{
    CloseDebugLog();
    QFile::remove(QString::fromStdString(DebugLogPath()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                DebugLog("thread %d line %03d %s\n", t, i, "----------------------------------");
        });
    for (auto& th : threads)
        th.join();
    const QList<QByteArray> lines = LogText().split('\n');
    ASSERT_EQ(lines.size(), 801);   // 800 lines and the empty text after the last LF
    for (int i = 0; i < 800; ++i) {
        EXPECT_TRUE(lines[i].startsWith("thread ") && lines[i].endsWith("---")) << lines[i].data();
    }
}

TEST(WorkerThread, IsThreadDoneNeverWaits)
{
    std::atomic<bool> release{false};
    WorkerThread* t = StartThread([&](void*) -> unsigned {
        while (!release.load())
            std::this_thread::yield();
        return 7;
    }, nullptr, false);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(IsThreadDone(t));
    release = true;
    t->Wait();
    EXPECT_TRUE(IsThreadDone(t));
    EXPECT_EQ(t->ExitCode(), 7u);
    delete t;
    EXPECT_TRUE(IsThreadDone(nullptr));
}

TEST(WorkerThread, AutoDeleteThreadRunsItsFunction)
{
    std::atomic<int> ran{0};
    static int five = 5;   // outlives the thread, which may still be ending when the test does
    ASSERT_NE(StartThread([&](void* p) -> unsigned { ran = *static_cast<int*>(p); return 0; },
                          &five, true), nullptr);
    EXPECT_TRUE(tq::test::waitFor([&] { return ran.load() != 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(ran.load(), 5);
}

TEST(WorkerThread, AutoDeleteThreadsThatEndAtOnceWaitForTheirHandle)
{
    // A job that ends before StartThread has stored the thread's handle used to delete the object
    // under that store (a write into freed memory, and a thread never detached).
    static std::atomic<int> ended{0};
    constexpr int kThreads = 200;
    for (int i = 0; i < kThreads; ++i)
        ASSERT_NE(StartThread([](void*) -> unsigned { ended.fetch_add(1); return 0; }, nullptr, true), nullptr);
    EXPECT_TRUE(tq::test::waitFor([] { return ended.load() == kThreads; }, std::chrono::seconds(60)));
    EXPECT_EQ(ended.load(), kThreads);
}

TEST(HomeFolder, FollowsTheEnvironment)
{
    const QByteArray saved = qgetenv("TOLVANEQUOTE_HOME");
    qputenv("TOLVANEQUOTE_HOME", "/tmp/tq-home-test/");
    EXPECT_EQ(ProgramHomeFolder(), "/tmp/tq-home-test");
    EXPECT_EQ(ProgramHomePath("User/MyLists"), "/tmp/tq-home-test/User/MyLists");
    EXPECT_TRUE(IsInsideProgramHome("/tmp/tq-home-test/Temp"));
    EXPECT_FALSE(IsInsideProgramHome("/tmp/tq-home-test/Temp/../.."));
    EXPECT_FALSE(IsInsideProgramHome("/tmp/tq-home-test"));
    EXPECT_FALSE(IsInsideProgramHome("/tmp/tq-home-test-other/x"));
    qunsetenv("TOLVANEQUOTE_HOME");
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(ProgramHomeFolder(), "/tmp/xdg/TolvaneQuote");
    qputenv("XDG_DATA_HOME", savedXdg);
    qputenv("TOLVANEQUOTE_HOME", saved);
}

} // namespace
