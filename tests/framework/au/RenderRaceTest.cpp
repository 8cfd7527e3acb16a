// The test unit rendering on its own thread while a host thread writes to it, the panel's poll
// reads it and its lock switch's notifications race its close. Built with the thread sanitizer
// in CI.
#include "support/RenderRace.h"
#include "TestUnits.h"

using namespace orvtest;

namespace {

AudioComponent testUnit() {
    return registerUnit<TestUnit>(kEffect, fourCC("Tst1"));
}

TEST(RenderRace, HostWritesParametersPresetsAndBypass) {
    race::hostWritesWhileRendering(testUnit());
}

TEST(RenderRace, PanelPollReadsMetersStatusAndCustomProperty) {
    race::panelPollsWhileRendering(testUnit(), {kSelfProperty});
}

TEST(RenderRace, LockNotificationRacesClose) {
    race::lockNotificationRacesClose(testUnit(), kAutoGain, kOutput, 6.0f);
}

} // namespace
