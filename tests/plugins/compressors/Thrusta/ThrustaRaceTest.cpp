// Thrusta rendering on its own thread while a host thread writes to it, the panel's poll reads
// its meters and its AUTO GAIN notifications race its close. Built with the thread sanitizer in
// CI.
#include "plugins/compressors/Thrusta/Thrusta.h"
#include "plugins/compressors/Thrusta/ThrustaIdentity.h"
#include "support/RegisteredEffect.h"
#include "support/RenderRace.h"

namespace {

AudioComponent thrusta() {
    return orvtest::registeredEffect<orv::Thrusta>(orv::thrusta::kIdentity);
}

TEST(ThrustaRace, HostWritesParametersPresetsAndBypass) {
    orvtest::race::hostWritesWhileRendering(thrusta());
}

TEST(ThrustaRace, PanelPollReadsMetersAndStatus) {
    orvtest::race::panelPollsWhileRendering(thrusta());
}

TEST(ThrustaRace, AutoGainNotificationRacesClose) {
    orvtest::race::lockNotificationRacesClose(thrusta(), orv::thrusta::kLock.lock,
                                              orv::thrusta::kLock.locked, 3.0f);
}

} // namespace
