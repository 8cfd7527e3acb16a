/*
 * Redraws one line on stderr in place, and only when the whole percentage changes, so frequent
 * updates stay cheap.
 */
#include "Progress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace quorvel {

// A total of zero or less becomes 1 because update() divides by it.
ProgressBar::ProgressBar(int64_t total, bool enabled)
    : total_(total > 0 ? total : 1), shown_(enabled && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::update(int64_t done) {
    if (!shown_) return;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!shown_) return;
    // 48 blanks cover the 47 columns drawn: brackets, 40 cells, a space and "100%".
    std::fprintf(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
    shown_ = false;
}

} // namespace quorvel
