// Click counting shared by the windows: a press soon enough after the previous one, close
// enough to it and with the same button, continues its click sequence (2 = double click).
#pragma once

#include <AppKit/Geometry.h>

#include <cmath>

namespace plat {

class ClickCounter {
public:
    static constexpr double kInterval = 0.5; // seconds between presses
    static constexpr double kSlop = 4;       // points the pointer may move

    // Returns the click count of a press at time t (seconds).
    int press(CGPoint p, double t, int button) {
        bool continues = count_ > 0 && button == button_ && t - last_ >= 0 &&
                         t - last_ <= kInterval && std::fabs(p.x - where_.x) <= kSlop &&
                         std::fabs(p.y - where_.y) <= kSlop;
        count_ = continues ? count_ + 1 : 1;
        last_ = t;
        where_ = p;
        button_ = button;
        return count_;
    }
    // The count of the press in progress (for the release).
    int current() const { return count_ > 0 ? count_ : 1; }
    void reset() { count_ = 0; }

private:
    int count_ = 0;
    int button_ = 0;
    double last_ = 0;
    CGPoint where_{};
};

} // namespace plat
