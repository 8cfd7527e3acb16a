// Work sent to the main queue runs on the main run loop when it is drained.
#include <AppKit/RunLoop.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MainQueue, DrainRunsWorkInPostingOrderIncludingWorkPostedMeanwhile) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    std::vector<std::string> ran;
    dispatch_async(dispatch_get_main_queue(), [&] {
        ran.push_back("first");
        dispatch_async(dispatch_get_main_queue(), [&] { ran.push_back("posted while draining"); });
    });
    static std::vector<std::string>* sink = &ran;
    dispatch_async_f(dispatch_get_main_queue(), const_cast<char*>("second"),
                     [](void* text) { sink->push_back(static_cast<const char*>(text)); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(2u, loop.pendingCount());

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
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1000u, loop.drain());
    EXPECT_EQ(1000, count);
}

TEST(MainQueue, NullQueueOrWorkIsIgnored) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    dispatch_async(nullptr, [] {});
    dispatch_async(dispatch_get_main_queue(), std::function<void()>());
    dispatch_async_f(nullptr, nullptr, [](void*) {});
    dispatch_async_f(dispatch_get_main_queue(), nullptr, nullptr);
    EXPECT_EQ(0u, loop.pendingCount());
}

} // namespace
