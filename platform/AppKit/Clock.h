// Clocks for the main run loop: the real monotonic clock, and a virtual clock that only moves
// when told to, so that timer tests run instantly and give the same result every time.
#pragma once

#include <atomic>

namespace plat {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale with an arbitrary origin.
    virtual double now() const = 0;
    // True when time moves only through advance(); the run loop then never sleeps.
    virtual bool isVirtual() const { return false; }
    // Moves a virtual clock forward; does nothing on the real clock.
    virtual void advanceTo(double) {}
};

class RealClock : public Clock {
public:
    double now() const override;
};

class VirtualClock : public Clock {
public:
    explicit VirtualClock(double start = 0) : now_(start) {}
    double now() const override { return now_.load(); }
    bool isVirtual() const override { return true; }
    // Never moves backwards.
    void advanceTo(double t) override;
    void advance(double seconds) { advanceTo(now() + seconds); }

private:
    std::atomic<double> now_;
};

} // namespace plat
