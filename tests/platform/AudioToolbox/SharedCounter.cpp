#include "platform/AudioToolbox/SharedCounter.h"

// External linkage on purpose: like the framework's process-wide statics, it could be
// interposed across images if a bundle exported it.
int& sharedCounter() {
    static int count = 0;
    return count;
}

int bumpSharedCounter() {
    return ++sharedCounter();
}

const void* sharedCounterAddress() {
    return &sharedCounter();
}

// An internal name with C linkage, so a test can look it up by its plain name.
extern "C" int orvTestSharedCounterInternal() {
    return sharedCounter();
}
