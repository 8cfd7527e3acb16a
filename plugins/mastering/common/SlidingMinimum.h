// Minimum of the last n values pushed, kept as a queue of candidates: each new value drops the
// candidates at its back that are not smaller, and the front leaves once it is n steps old. The
// queue lives in a fixed ring, so pushing never allocates.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

template <int MaxWindow> class SlidingMinimum {
public:
    // Window length 1 .. MaxWindow; clears the queue.
    void setWindow(int n) {
        window = n;
        reset();
    }

    void reset() {
        head = 0;
        count = 0;
        clock = 0;
    }

    // Appends v and returns the minimum of the last `window` values.
    float push(float v) {
        while (count > 0 && at(count - 1).value >= v)
            --count;
        at(count) = {clock, v};
        ++count;
        while (at(0).time <= clock - window) {
            head = head + 1 == kSlots ? 0 : head + 1;
            --count;
        }
        ++clock;
        return at(0).value;
    }

    int size() const { return count; }

private:
    // The queue never holds more than `window` entries; one slot spare.
    static constexpr int kSlots = MaxWindow + 1;

    struct Entry {
        std::int64_t time;
        float value;
    };

    // i < kSlots, so one wrap at most.
    Entry& at(int i) {
        const int j = head + i;
        return slots[j < kSlots ? j : j - kSlots];
    }

    std::array<Entry, kSlots> slots{};
    int head = 0;
    int count = 0;
    int window = 1;
    std::int64_t clock = 0;
};

} // namespace orv
