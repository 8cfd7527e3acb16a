// The process-wide main run loop: work handed to the main thread (the main
// queue) waits here until the main thread runs it. Tests run it explicitly
// with drain() instead of sleeping.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace plat {

class RunLoop {
public:
    // The one main run loop of the process.
    static RunLoop& main();

    // Queues work for the main thread; callable from any thread.
    void post(std::function<void()> work);

    // Runs queued work in posting order until the queue is empty, including
    // work posted while draining. Call it on the main thread. Returns how many
    // items ran.
    std::size_t drain();

    // Number of items waiting.
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

} // namespace plat
