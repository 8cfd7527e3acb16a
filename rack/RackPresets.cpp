#include "rack/RackPresets.h"
#include "rack/Rack.h"

namespace orv::rack {

std::vector<PresetDef> rackFactoryPresets() {
    return {{"Empty Rack", {0, 0, 1, 1, 1, 1, 1, 1, 1, 1}}};
}

void Rack::factoryPresetApplied(unsigned long index) {
    if (index != 0) return;
    {
        std::lock_guard<std::recursive_mutex> guard(chainMutex);
        for (int s = 0; s < kSlotCount; ++s)
            clearLocked(s);
    }
    announceLatency();
}

} // namespace orv::rack
