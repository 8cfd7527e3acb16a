// Test access to the update check's process-wide state.
#pragma once

#include <functional>

namespace orv::ui::update {

// Lets the next check() fetch again, as in a fresh process.
void resetStartedForTesting();
// The clock of the stored check times, in seconds since 1 January 2001; an empty function
// restores the system clock.
void setTimeSourceForTesting(std::function<double()> now);

} // namespace orv::ui::update
