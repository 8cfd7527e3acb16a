// The process-wide main run loop. It runs, on the main thread:
//  - work handed to the main thread (the main queue, dispatch_async), in posting order;
//  - timers (Timer), by the run loop's clock;
//  - event sources: file descriptors with a handler (an X server connection);
//  - observers called each time round, before the loop waits (windows redraw what needs it);
//  - signals: flags that any thread raises without a lock, an allocation or a system call (a
//    real-time thread's way to reach the main thread); each time round, and in drain(), the
//    loop posts the handler of every raised signal once. A raise cannot wake a waiting loop, so
//    while a signal is registered the loop waits at most kSignalPollSeconds at a time.
//
// Tests install a VirtualClock and call runFor(seconds): time then jumps from one timer tick to
// the next, so a second of 30 Hz polling runs at once and always fires 30 times. drain() runs
// only the queued work.
#pragma once

#include <AppKit/Clock.h>
#include <AppKit/Timer.h>

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class RunLoop {
public:
    // The longest a loop with signals registered waits before it looks at them again.
    static constexpr double kSignalPollSeconds = 0.01;

    class Signal {
    public:
        // Any thread, any time while the signal is registered: two atomic stores, no lock, no
        // allocation, no system call. Raises made before the loop looks run the handler once.
        void raise();

    private:
        friend class RunLoop;
        Signal(RunLoop& loop, std::function<void()> handler)
            : loop_(loop), handler_(std::move(handler)) {}
        RunLoop& loop_;
        const std::function<void()> handler_;
        std::atomic<bool> raised_{false};
        std::atomic<bool> removed_{false};
    };

    // The one main run loop of the process.
    static RunLoop& main();

    // Queues work for the main thread; callable from any thread. Wakes a waiting loop.
    void post(std::function<void()> work);

    // Runs queued work in posting order until the queue is empty, including
    // work posted while draining. Call it on the main thread. Returns how many
    // items ran.
    std::size_t drain();

    // Number of items waiting.
    std::size_t pendingCount() const;

    // The clock timers run by (a RealClock unless replaced). Replacing it keeps each scheduled
    // timer's remaining time until its next tick.
    void setClock(std::shared_ptr<Clock> clock);
    Clock& clock() const;
    double now() const { return clock().now(); }

    // Schedules a timer (first tick one interval from now). An invalidated timer is ignored.
    void addTimer(const std::shared_ptr<Timer>& timer);
    // Scheduled, valid timers.
    std::size_t timerCount() const;

    // Runs queued work, due timers, sources and observers until `seconds` have passed on the
    // clock. On a virtual clock it advances the clock from tick to tick instead of waiting.
    void runFor(double seconds);
    // Runs until stop() is called (from a handler, a timer or another thread).
    void run();
    void stop();

    // Calls onReadable on the main thread whenever fd has input. Returns an id for removeSource.
    int addSource(int fd, std::function<void()> onReadable);
    void removeSource(int id);

    // Calls observer once each time round the loop, after timers and work, before waiting.
    int addObserver(std::function<void()> observer);
    void removeObserver(int id);

    // Registers a signal whose handler runs on the main thread (as posted work) after a raise.
    // Call it before any thread raises the signal.
    std::shared_ptr<Signal> addSignal(std::function<void()> handler);
    // Unregisters it: its handler runs no more, even when it was raised or already posted.
    // No thread may raise it after this returns.
    void removeSignal(const std::shared_ptr<Signal>& signal);

private:
    friend class Timer;
    RunLoop();
    ~RunLoop() = delete; // lives for the whole process

    struct Source {
        int id;
        int fd;
        std::shared_ptr<std::function<void()>> handler;
    };
    struct Observer {
        int id;
        std::shared_ptr<std::function<void()>> handler;
    };

    void scheduleLocked(Timer& timer, double from);
    // Fires every timer due at `now`; returns how many fired.
    std::size_t fireDueTimers();
    double nextFireDate() const; // +inf without timers
    void runObservers();
    // Posts the handler of every raised signal, once each.
    void collectSignals();
    // Polls the sources and the wake-up descriptor for at most `timeout` seconds (0: just
    // look) and runs the handlers of readable sources.
    void waitAndDispatch(double timeout);
    void runOnce(double deadline);

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::shared_ptr<Clock> clock_;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<Source> sources_;
    std::vector<Observer> observers_;
    std::vector<std::shared_ptr<Signal>> signals_;
    // Set by every raise after the signal's own flag; cleared by the loop before it looks.
    std::atomic<bool> signalRaised_{false};
    int nextId_ = 1;
    bool stopRequested_ = false;
    int wakeFd_ = -1; // eventfd written by post() and stop()
};

} // namespace plat
