// A progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <cstdint>

namespace quorvel {

class ProgressBar {
public:
    // Shown when `enabled` and stderr is a terminal.
    ProgressBar(int64_t total, bool enabled);
    ~ProgressBar();
    void update(int64_t done);
    // Clears the bar's line.
    void finish();

private:
    int64_t total_;
    bool shown_;
    int lastPercent_ = -1;
};

} // namespace quorvel
