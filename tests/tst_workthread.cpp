// Threads that are kept between pieces of work: each piece runs once, on a thread of its own
// while it runs, and join waits for exactly that piece.
#include "source/WorkThread.h"

#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class TestWorkThread : public QObject
{
    Q_OBJECT

private slots:
    void joinWaitsForTheWork();
    void manyRunAtOnceAndAreKept();
};

void TestWorkThread::joinWaitsForTheWork()
{
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> done{0};
        QString seen;
        WorkThread thread(
            [&](int value, const QString& text) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                seen = text;
                done.store(value);
            },
            round + 1, QStringLiteral("第%1次").arg(round));
        QVERIFY(thread.joinable());
        thread.join();
        QVERIFY(!thread.joinable());
        QCOMPARE(done.load(), round + 1);
        QCOMPARE(seen, QStringLiteral("第%1次").arg(round));
    }
}

void TestWorkThread::manyRunAtOnceAndAreKept()
{
    // Each piece waits until all have started: they can only end if every one has a thread
    // of its own at the same time. The second round runs on threads the first one left,
    // which still hold what the first round's pieces left in their thread-local counts.
    constexpr int Count = 40;
    for (int round = 0; round < 2; ++round) {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0, onKeptThreads = 0;
        std::set<std::thread::id> ids;
        std::vector<WorkThread> threads;
        for (int i = 0; i < Count; ++i)
            threads.emplace_back([&] {
                thread_local int pieces = 0;
                std::unique_lock lock(mutex);
                ids.insert(std::this_thread::get_id());
                onKeptThreads += pieces++ > 0 ? 1 : 0;
                ++started;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return started == Count; });
            });
        for (WorkThread& thread : threads)
            thread.join();
        QCOMPARE(started, Count);
        QCOMPARE(int(ids.size()), Count);
        QVERIFY(!ids.count(std::this_thread::get_id()));
        // Not every thread of the first round is kept, but most are.
        if (round == 0)
            QCOMPARE(onKeptThreads, 0);
        else
            QVERIFY2(onKeptThreads >= Count / 2, qPrintable(QString::number(onKeptThreads)));
    }
}

QTEST_GUILESS_MAIN(TestWorkThread)
#include "tst_workthread.moc"
