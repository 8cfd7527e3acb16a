/*
 * Advances a virtual clock and takes a timer through making, firing and stopping. The valid flag
 * is atomic and read without a lock, while the schedule and the run loop's list are touched under
 * the loop's mutex.
 */
#include <AppKit/Timer.h>

#include <AppKit/RunLoop.h>

#include <algorithm>
#include <chrono>

namespace plat {

double RealClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void VirtualClock::advanceTo(double t) {
    // A failed exchange reloads current, so racing callers leave the latest time and the clock
    // never goes back: at 5, advanceTo(3) changes nothing.
    double current = now_.load();
    while (t > current && !now_.compare_exchange_weak(current, t)) {
    }
}

Timer::Timer(double interval, bool repeats, Block block)
    : interval_(std::max(interval, 1e-4)), repeats_(repeats), block_(std::move(block)) {}

std::shared_ptr<Timer> Timer::make(double interval, bool repeats, Block block) {
    // std::max in the constructor would let NaN through; as 0 it is raised to 0.0001.
    if (!(interval == interval)) interval = 0; // NaN
    return std::make_shared<Timer>(interval, repeats, std::move(block));
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
    auto timer = make(interval, repeats, std::move(block));
    RunLoop::main().addTimer(timer);
    return timer;
}

void Timer::invalidate() {
    if (!valid_.exchange(false) || !loop_) return;
    // The run loop lets go of the timer (and so of whatever its block holds) at once.
    auto keep = weak_from_this().lock();
    // Taken after keep, so the mutex is free before keep can destroy the timer and its block.
    std::lock_guard<std::mutex> lock(loop_->mutex_);
    std::erase_if(loop_->timers_, [this](const auto& t) { return t.get() == this; });
}

bool Timer::isValid() const {
    return valid_.load();
}

double Timer::fireDate() const {
    if (!loop_) return 0;
    std::lock_guard<std::mutex> lock(loop_->mutex_);
    return fireDate_;
}

void Timer::fire() {
    if (!isValid()) return;
    auto keep = shared_from_this();
    if (!repeats_) invalidate();
    if (block_) block_(*this);
}

} // namespace plat
