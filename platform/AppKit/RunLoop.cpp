/*
 * Runs queued work, timers, descriptor handlers and observers in rounds: runFor repeats runOnce
 * until the deadline or a stop. One mutex guards the lists and the queue, and handlers are called
 * with it released so that they can call back into the loop. Lists that handlers may change are
 * copied first, and an entry is checked again just before its call. An eventfd ends a wait early
 * when another thread posts work, adds a timer or signal, or stops the loop.
 */
#include <AppKit/RunLoop.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace plat {
namespace {

// As a deadline it means none: waitAndDispatch turns it into a poll without a time limit.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Timer ticks within this of a deadline count as due (n × interval is not exact in binary).
constexpr double kTimeSlack = 1e-9;

} // namespace

RunLoop::RunLoop() : clock_(std::make_shared<RealClock>()) {
    // The eventfd adds up writes and one read resets it, so several wake-ups before a poll cost
    // one extra round. Non-blocking, so that neither side can stall on it.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::post(std::function<void()> work) {
    if (!work) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
    }
    // The descriptor stays readable until the loop reads it, so a post that lands between the
    // loop's look at the queue and its poll still ends that poll.
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

std::size_t RunLoop::drain() {
    // Handlers of raised signals join the back of the queue and run in this drain; a raise made
    // later waits for the next collection.
    collectSignals();
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return ran;
            // Taken off the queue before it runs, so a drain() called from inside the work does
            // not run it again.
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs outside the lock so the work may post more work.
        work();
        ++ran;
    }
}

std::size_t RunLoop::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<RealClock>();
    std::lock_guard<std::mutex> lock(mutex_);
    // Fire dates are absolute times on the old clock and have to be moved to the new one. With
    // interval 2, old time 10, fire date 11.5 and new time 100, 1.5 remains: start_ becomes 99.5
    // and the fire date 101.5, and the tick after that falls at 103.5.
    double oldNow = clock_->now();
    double newNow = clock->now();
    for (auto& t : timers_) {
        double remaining = t->fireDate_ - oldNow;
        t->start_ = newNow + remaining - t->interval_;
        t->ticks_ = 0;
        t->fireDate_ = newNow + remaining;
    }
    clock_ = std::move(clock);
}

Clock& RunLoop::clock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return *clock_;
}

void RunLoop::scheduleLocked(Timer& timer, double from) {
    // Ticks are computed as start_ + n × interval_, not by adding to the last fire date, so
    // rounding errors do not build up.
    timer.start_ = from;
    timer.ticks_ = 1;
    timer.fireDate_ = from + timer.interval_;
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
    if (!timer || !timer->isValid()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Adding a timer that is already scheduled changes nothing; its next tick is not pushed
        // back.
        if (std::find(timers_.begin(), timers_.end(), timer) != timers_.end()) return;
        timer->loop_ = this;
        scheduleLocked(*timer, clock_->now());
        timers_.push_back(timer);
    }
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

std::size_t RunLoop::timerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->isValid(); }));
}

double RunLoop::nextFireDate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    double next = kInfinity;
    // Invalidated timers stay in the list until the next fireDueTimers, so they are skipped here,
    // or the loop would wake for them.
    for (const auto& t : timers_)
        if (t->isValid()) next = std::min(next, t->fireDate_);
    return next;
}

std::size_t RunLoop::fireDueTimers() {
    std::size_t fired = 0;
    // One pass over the timers due now, earliest first; a timer scheduled during the pass
    // waits for the next one.
    std::vector<std::shared_ptr<Timer>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(timers_, [](const auto& t) { return !t->isValid(); });
        double now = clock_->now();
        for (auto& t : timers_)
            if (t->fireDate_ <= now + kTimeSlack) due.push_back(t);
        // Stable, so timers with equal fire dates fire in the order they were added.
        std::stable_sort(due.begin(), due.end(),
                         [](const auto& a, const auto& b) { return a->fireDate_ < b->fireDate_; });
        // The next tick is set before the block runs, so the block sees the new fire date.
        for (auto& t : due) {
            if (t->repeats_) {
                // Ticks missed by a late loop are merged into one. With start_ 0, interval 1,
                // ticks_ 1 and now 3.5, n is max(2, 3 + 1) = 4: the block runs once and the next
                // tick is at 4. The max makes n grow even if the division rounds down.
                long long n =
                    std::max(t->ticks_ + 1, static_cast<long long>(std::floor(
                                                (now + kTimeSlack - t->start_) / t->interval_)) +
                                                1);
                t->ticks_ = n;
                t->fireDate_ = t->start_ + static_cast<double>(n) * t->interval_;
            }
        }
    }
    for (auto& t : due) {
        if (!t->isValid()) continue; // invalidated by an earlier block of this pass
        // Invalidated before its block, so a run of the loop nested in that block does not fire it
        // a second time.
        if (!t->repeats_) t->invalidate();
        if (t->block_) t->block_(*t);
        ++fired;
    }
    return fired;
}

int RunLoop::addSource(int fd, std::function<void()> onReadable) {
    std::lock_guard<std::mutex> lock(mutex_);
    int id = nextId_++;
    // The handler is shared with the copy that waitAndDispatch works on, so a handler that removes
    // its own source is not destroyed while it runs. Observers do the same. Both take ids from one
    // counter, so an id never names a source and an observer alike.
    sources_.push_back({id, fd, std::make_shared<std::function<void()>>(std::move(onReadable))});
    return id;
}

void RunLoop::removeSource(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(sources_, [id](const Source& s) { return s.id == id; });
}

int RunLoop::addObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    int id = nextId_++;
    observers_.push_back({id, std::make_shared<std::function<void()>>(std::move(observer))});
    return id;
}

void RunLoop::removeObserver(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(observers_, [id](const Observer& o) { return o.id == id; });
}

void RunLoop::Signal::raise() {
    raised_.store(true, std::memory_order_release);
    loop_.signalRaised_.store(true, std::memory_order_release);
}

std::shared_ptr<RunLoop::Signal> RunLoop::addSignal(std::function<void()> handler) {
    std::shared_ptr<Signal> signal(new Signal(*this, std::move(handler)));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signals_.push_back(signal);
    }
    // A loop waiting without a bound takes up the poll.
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
    return signal;
}

void RunLoop::removeSignal(const std::shared_ptr<Signal>& signal) {
    if (!signal) return;
    // Stops a handler that is already queued: the caller may still hold the signal, and then the
    // weak pointer alone would not.
    signal->removed_.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(signals_, signal);
}

void RunLoop::collectSignals() {
    // The signal's own flag is set before the loop-wide one, so every raise this exchange sees
    // has its flag visible below; a raise after it sets the loop-wide flag again.
    if (!signalRaised_.exchange(false, std::memory_order_acq_rel)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& signal : signals_) {
        if (!signal->raised_.exchange(false, std::memory_order_acq_rel)) continue;
        // The queued work holds the signal weakly, so it does not prolong the life of one that was
        // removed.
        queue_.push_back([weak = std::weak_ptr<Signal>(signal)] {
            const auto s = weak.lock();
            if (s && !s->removed_.load(std::memory_order_acquire) && s->handler_) s->handler_();
        });
    }
}

void RunLoop::runObservers() {
    std::vector<Observer> observers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An observer added by another observer is first called in the next round; one removed
        // meanwhile fails the check by id.
        observers = observers_;
    }
    for (auto& o : observers) {
        bool present;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            present = std::any_of(observers_.begin(), observers_.end(),
                                  [&](const Observer& x) { return x.id == o.id; });
        }
        if (present && *o.handler) (*o.handler)();
    }
}

void RunLoop::waitAndDispatch(double timeout) {
    std::vector<Source> sources;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sources = sources_;
        // With work queued or a stop requested the poll only looks, so neither is held up by a
        // quiet descriptor.
        if (!queue_.empty() || stopRequested_) timeout = 0;
        if (!signals_.empty()) timeout = std::min(timeout, kSignalPollSeconds);
    }
    std::vector<pollfd> fds;
    fds.push_back({wakeFd_, POLLIN, 0});
    for (const Source& s : sources)
        fds.push_back({s.fd, POLLIN, 0});
    int ms = 0;
    // Rounded up: 0.0004 s becomes 1 ms, where rounding down would give 0 and spin until the time
    // came. The one-hour cap keeps the value within an int; runFor comes round again for the rest.
    if (timeout > 0)
        ms = std::isinf(timeout) ? -1
                                 : static_cast<int>(std::ceil(std::min(timeout, 3600.0) * 1000));
    int n = ::poll(fds.data(), fds.size(), ms);
    // A timeout or an interrupted poll; no source has anything to handle.
    if (n <= 0) return;
    if (fds[0].revents & POLLIN) {
        uint64_t value;
        // Resets the counter; left unread, it would make each later poll return at once.
        [[maybe_unused]] ssize_t r = ::read(wakeFd_, &value, sizeof value);
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        // Hang-ups and errors also call the handler, which is how it gets to notice a closed
        // descriptor.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const Source& s = sources[i - 1];
        bool present;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            present = std::any_of(sources_.begin(), sources_.end(),
                                  [&](const Source& x) { return x.id == s.id; });
        }
        if (present && *s.handler) (*s.handler)();
    }
}

void RunLoop::runOnce(double deadline) {
    // Work goes first, then timers, then the work they posted, then sources and their work, so
    // observers see the result of all of it.
    drain();
    fireDueTimers();
    drain();
    waitAndDispatch(0);
    drain();
    runObservers();
    std::shared_ptr<Clock> c;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        c = clock_; // kept alive even if a timer replaces the clock meanwhile
    }
    double now = c->now();
    double wake = std::min(deadline, nextFireDate());
    // Without a timer or deadline a virtual clock has nowhere to jump, so the loop really waits
    // for a descriptor or a wake-up.
    if (c->isVirtual() && !std::isinf(wake)) {
        // Time jumps to the next tick (or the deadline) instead of passing.
        if (wake > now && pendingCount() == 0) c->advanceTo(wake);
    } else if (wake > now) {
        waitAndDispatch(wake - now);
    }
}

void RunLoop::runFor(double seconds) {
    // Written as a negation so that NaN becomes 0 too, as negative values do.
    if (!(seconds >= 0)) seconds = 0;
    double deadline = now() + seconds;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A stop() made before the run begins is forgotten.
        stopRequested_ = false;
    }
    for (;;) {
        runOnce(deadline);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopRequested_) break;
        // Done once the deadline is reached and nothing due at it is left to run.
        if (clock_->now() >= deadline - kTimeSlack) {
            // In runFor(1) with a 0.25 s timer on a virtual clock, one round ends by advancing to
            // 1.0 with the fourth tick still to fire. This check grants another round; the tick
            // fires, the next date is 1.25, and the loop ends.
            bool timerDue = std::any_of(timers_.begin(), timers_.end(), [&](const auto& t) {
                return t->isValid() && t->fireDate_ <= deadline + kTimeSlack;
            });
            if (!timerDue && queue_.empty()) break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared on the way out, so one stop ends the innermost run and an outer one goes on.
    stopRequested_ = false;
}

void RunLoop::run() {
    runFor(kInfinity);
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the wake-up is written: the loop either sees the flag before it polls or
        // finds the descriptor readable.
        stopRequested_ = true;
    }
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

} // namespace plat
