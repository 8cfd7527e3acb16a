// Foundation's timer: a block run by the main run loop after an interval, once or repeatedly.
//
// A scheduled timer is kept alive by the run loop until it is invalidated (a one-shot timer
// invalidates itself after firing). A repeating timer fires at start + n × interval; when the
// loop falls behind, missed ticks are skipped rather than fired in a burst.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace plat {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    // A timer not yet added to a run loop. Intervals below 0.1 ms are raised to 0.1 ms.
    static std::shared_ptr<Timer> make(double interval, bool repeats, Block block);
    // Made and added to the main run loop; the first tick comes one interval from now.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);

    // Stops the timer for good and lets the run loop release it. Safe to call more than once,
    // and from inside its own block.
    void invalidate();
    bool isValid() const;
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // The run-loop clock time of the next tick.
    double fireDate() const;

    // Runs the block now, outside the schedule (a one-shot timer is invalidated by it).
    void fire();

    Timer(double interval, bool repeats, Block block); // use make()

private:
    friend class RunLoop;
    double interval_;
    bool repeats_;
    Block block_;
    std::atomic<bool> valid_{true};
    // Schedule, guarded by the run loop's lock.
    double start_ = 0;
    long long ticks_ = 0;
    double fireDate_ = 0;
    RunLoop* loop_ = nullptr;
};

} // namespace plat
