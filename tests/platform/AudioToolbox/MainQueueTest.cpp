// Work sent to the main queue runs on the main run loop when it is drained; so does the event
// handler of a data source once data is merged into it, from any thread.
#include <AppKit/RunLoop.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MainQueue, DrainRunsWorkInPostingOrderIncludingWorkPostedMeanwhile) {
    auto& loop = plat::RunLoop::main();
    // The main loop is shared by all tests in the process; emptying it first makes the counts
    // below start from zero.
    loop.drain();
    std::vector<std::string> ran;
    dispatch_async(dispatch_get_main_queue(), [&] {
        ran.push_back("first");
        dispatch_async(dispatch_get_main_queue(), [&] { ran.push_back("posted while draining"); });
    });
    // A C function pointer can't come from a capturing lambda, so the callback reaches ran through
    // this static.
    static std::vector<std::string>* sink = &ran;
    dispatch_async_f(dispatch_get_main_queue(), const_cast<char*>("second"),
                     [](void* text) { sink->push_back(static_cast<const char*>(text)); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(2u, loop.pendingCount());

    // Two items were pending and the first posts a third while running. The same drain picks it
    // up, behind "second", giving 3.
    EXPECT_EQ(3u, loop.drain());
    EXPECT_EQ((std::vector<std::string>{"first", "second", "posted while draining"}), ran);
    EXPECT_EQ(0u, loop.pendingCount());
    EXPECT_EQ(0u, loop.drain());
}

TEST(MainQueue, PostsFromOtherThreadsAllArrive) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    int count = 0; // touched only by the draining thread
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                dispatch_async(dispatch_get_main_queue(), [&] { ++count; });
        });
    }
    // Joining first guarantees every post is queued before the drain, so one pass must find 4 x
    // 250 = 1000 items.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1000u, loop.drain());
    EXPECT_EQ(1000, count);
}

TEST(MainQueue, NullQueueOrWorkIsIgnored) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    dispatch_async(nullptr, [] {});
    // An empty function counts as no work, just like the null function pointer two lines below.
    dispatch_async(dispatch_get_main_queue(), std::function<void()>());
    dispatch_async_f(nullptr, nullptr, [](void*) {});
    dispatch_async_f(dispatch_get_main_queue(), nullptr, nullptr);
    // Checked without draining, which shows that nothing was queued at all.
    EXPECT_EQ(0u, loop.pendingCount());
}

// A data source on the main queue, with the data each handler call saw.
struct DataSource {
    dispatch_source_t source =
        dispatch_source_create(DISPATCH_SOURCE_TYPE_DATA_OR, 0, 0, dispatch_get_main_queue());
    std::vector<unsigned long> delivered;
    // The handler captures this, so the object must stay at its address while the source can still
    // fire.
    DataSource() {
        dispatch_source_set_event_handler(
            source, [this] { delivered.push_back(dispatch_source_get_data(source)); });
    }
    ~DataSource() { dispatch_release(source); }
};

TEST(MainQueueDataSource, MergesFromOtherThreadsReachTheHandlerOnceTogether) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    DataSource s;
    dispatch_source_merge_data(s.source, 1); // while suspended: kept
    dispatch_resume(s.source);
    std::vector<std::thread> threads;
    // Bit 4 is sent twice on purpose: combining by OR gives 1|2|4|4 = 7, whereas adding would give
    // 11.
    for (unsigned long bit : {2ul, 4ul, 4ul})
        threads.emplace_back([&s, bit] { dispatch_source_merge_data(s.source, bit); });
    for (auto& t : threads)
        t.join();
    dispatch_source_merge_data(s.source, 0); // nothing
    EXPECT_TRUE(s.delivered.empty());
    loop.drain();
    EXPECT_EQ(s.delivered, (std::vector<unsigned long>{7}));
    // With nothing merged since the last delivery, the handler must not run again.
    loop.drain();
    EXPECT_EQ(s.delivered.size(), 1u);
    // Arrives as 8 and not 15, which shows that delivery cleared the earlier bits.
    dispatch_source_merge_data(s.source, 8);
    loop.drain();
    EXPECT_EQ(s.delivered, (std::vector<unsigned long>{7, 8}));
}

TEST(MainQueueDataSource, SuspendedOrCancelledSourcesDeliverNothing) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    // Both sources hold unread data at the first drain: one was never resumed, the other was
    // resumed and then cancelled.
    DataSource suspended, cancelled;
    dispatch_source_merge_data(suspended.source, 1);
    dispatch_resume(cancelled.source);
    dispatch_source_merge_data(cancelled.source, 1);
    dispatch_source_cancel(cancelled.source);
    loop.drain();
    EXPECT_TRUE(suspended.delivered.empty());
    EXPECT_TRUE(cancelled.delivered.empty());
    // Suspension only postponed the merge, so the value 1 arrives after resuming.
    dispatch_resume(suspended.source);
    loop.drain();
    EXPECT_EQ(suspended.delivered, (std::vector<unsigned long>{1}));
    // A missing type or a missing queue yields no source, so there is nothing to release.
    EXPECT_EQ(dispatch_source_create(nullptr, 0, 0, dispatch_get_main_queue()), nullptr);
    EXPECT_EQ(dispatch_source_create(DISPATCH_SOURCE_TYPE_DATA_OR, 0, 0, nullptr), nullptr);
}

} // namespace
