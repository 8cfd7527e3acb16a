/*
 * Exercises the main run loop: timers, posted work, descriptor sources, observers and stopping.
 * The fixture tests swap the loop's clock for a virtual one, so runFor moves simulated time and
 * tick counts come out exact. The loop is shared by the whole program, so each test cancels or
 * uses up its timers, and TearDown puts the clock back. The last test runs on real time, because
 * it needs another thread to wake a waiting loop.
 */
#include <AppKit/RunLoop.h>
#include <AppKit/Timer.h>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

struct RunLoopTest : ::testing::Test {
    plat::RunLoop& loop = plat::RunLoop::main();
    // Time starts at 100 rather than 0, so expected fire dates are offsets from 100.
    std::shared_ptr<plat::VirtualClock> clock = std::make_shared<plat::VirtualClock>(100);
    void SetUp() override { loop.setClock(clock); }
    void TearDown() override {
        // Work still queued runs while the virtual clock is in place, before the loop gets its own
        // clock back.
        loop.drain();
        loop.setClock(nullptr);
    }
};

TEST_F(RunLoopTest, RepeatingTimerFiresThirtyTimesASecondUntilInvalidated) {
    std::vector<double> ticks;
    auto timer = plat::Timer::scheduledTimer(1.0 / 30, true,
                                             [&](plat::Timer&) { ticks.push_back(clock->now()); });
    loop.runFor(1.0);
    // Ticks fall at 100 + k/30 for k = 1 to 30, so the last one, due exactly at the end of the
    // run, still counts.
    ASSERT_EQ(ticks.size(), 30u);
    EXPECT_NEAR(ticks.front(), 100 + 1.0 / 30, 1e-9);
    EXPECT_NEAR(ticks.back(), 101, 1e-9);
    EXPECT_NEAR(clock->now(), 101, 1e-9);

    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop.timerCount(), 0u);
    loop.runFor(1.0);
    EXPECT_EQ(ticks.size(), 30u);
}

TEST_F(RunLoopTest, OneShotTimersAndInvalidationFromTheBlock) {
    int once = 0, self = 0;
    auto oneShot = plat::Timer::scheduledTimer(0.5, false, [&](plat::Timer&) { ++once; });
    // The returned handle is dropped here, so the loop itself must keep the timer alive until its
    // block invalidates it on the third tick, at 0.3 s.
    plat::Timer::scheduledTimer(0.1, true, [&](plat::Timer& t) {
        if (++self == 3) t.invalidate();
    });
    loop.runFor(2.0);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_EQ(self, 3);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(RunLoopTest, ALateLoopSkipsMissedTicksInsteadOfBursting) {
    int ticks = 0;
    auto timer = plat::Timer::scheduledTimer(1.0 / 30, true, [&](plat::Timer&) { ++ticks; });
    // Time jumps without the loop running, so thirty ticks are overdue at once; the next pass may
    // deliver only one of them.
    clock->advance(1.0); // the main thread was busy for a second
    loop.runFor(0);
    EXPECT_EQ(ticks, 1);
    EXPECT_GT(timer->fireDate(), clock->now());
    EXPECT_LE(timer->fireDate(), clock->now() + 1.0 / 30 + 1e-9);
    timer->invalidate();
}

TEST_F(RunLoopTest, TimersDropWhatTheirBlockHoldsWhenInvalidated) {
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    auto timer = plat::Timer::scheduledTimer(0.1, true, [held](plat::Timer&) { ++*held; });
    // The block's copy is now the sole owner, so the weak pointer shows how long the block lives.
    held.reset();
    loop.runFor(0.25);
    EXPECT_FALSE(watch.expired());
    timer->invalidate();
    timer.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(RunLoopTest, PostedWorkRunsInOrderInterleavedWithTimers) {
    std::vector<std::string> log;
    plat::Timer::scheduledTimer(0.5, false, [&](plat::Timer&) {
        log.push_back("timer");
        // Work posted at 0.5 s still runs within the same runFor, which has half a second left.
        loop.post([&] { log.push_back("posted by timer"); });
    });
    loop.post([&] { log.push_back("first"); });
    loop.post([&] { log.push_back("second"); });
    loop.runFor(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "timer", "posted by timer"}));
}

TEST_F(RunLoopTest, SourcesAndObserversRun) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    int source = loop.addSource(fds[0], [&] {
        char c;
        if (::read(fds[0], &c, 1) == 1) got += c;
    });
    int rounds = 0;
    int observer = loop.addObserver([&] { ++rounds; });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    loop.runFor(0.1);
    EXPECT_EQ(got, "x");
    EXPECT_GT(rounds, 0);
    // The source goes before its descriptor is closed, so the loop is never left watching a closed
    // one.
    loop.removeSource(source);
    loop.removeObserver(observer);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoopRealClock, WorkPostedFromAnotherThreadWakesTheLoopAndStopEndsRun) {
    plat::RunLoop& loop = plat::RunLoop::main();
    // A plain bool is enough: the worker only posts the block, and the loop runs it on this
    // thread.
    bool ran = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.post([&] {
            ran = true;
            loop.stop();
        });
    });
    auto start = std::chrono::steady_clock::now();
    // This run has no time limit and returns only because the posted block calls stop().
    loop.run();
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5);

    // Real time passes for real: a 50 ms timer fires within a 200 ms run.
    int fired = 0;
    plat::Timer::scheduledTimer(0.05, false, [&](plat::Timer&) { ++fired; });
    loop.runFor(0.2);
    EXPECT_EQ(fired, 1);
}

} // namespace
