// The stereo delay's panel: the echo window at the left (the repeats the settings imply, left
// above and right below a centre line, and the live echo level), SYNC with TIME or NOTE, MODE
// with OFFSET, FEEDBACK and DUCK above, the tone and output row below, MIX with the title and
// the POWER lamp at the right; MOD, FREEZE and AUTO GAIN in the drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/space/Echovan/EchovanIdentity.h"

#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>
#include <vector>

namespace orv {

ui::Theme echovanTheme();

// The whole panel of an Echovan unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildEchovanPanel(AudioUnit au);

namespace echovan_art {

// One echo drawn in the window.
struct Tap {
    float timeMs;  // after the dry signal
    int channel;   // 0 left, 1 right
    float levelDb; // 0 for the first repeat, lower by the loss per repeat for each later one
};

// The level lost per repeat in dB at a FEEDBACK (percent): 0 while frozen, 99 for (nearly) none.
double repeatLoss(bool frozen, double feedback);
// The echoes the settings imply: 4 to 16 repeats, alternating sides in ping-pong, a left and a
// right comb in stereo.
std::vector<Tap> echoTaps(bool pingPong, double loss, double timeL, double timeR);
// The window caption: the left time (with the note name when synced) and the right channel's
// difference when it is half a millisecond or more.
std::string echoCaption(bool sync, float note, float timeL, float timeR);
// The right channel's OFFSET read-out: "R %+.0f ms".
std::string offsetText(float ms);

// Meter readings as the window shows them, smoothed per poll.
struct Shown {
    float echo = -72; // ECHO, dB
    float duck = 0;   // DUCK GR, dB
};
void drawEchoWindow(const ui::PanelController& pc, const Shown& shown);

} // namespace echovan_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Echovan, orv::echovanTheme, orv::buildEchovanPanel)
