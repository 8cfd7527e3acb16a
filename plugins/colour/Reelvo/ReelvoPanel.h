// The tape machine's panel: the transport window of the selected machine at the left, the VU
// meter with WOW & FLUTTER and NOISE under it, REC LEVEL, the tape-speed row and AUTO GAIN at the
// right; calibration, playback EQ, MIX and LEVEL OUT in the drawer. The reels turn while the unit
// renders.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/colour/Reelvo/ReelvoArt.h"
#include "plugins/colour/Reelvo/ReelvoIdentity.h"

#include <AudioToolbox/AudioToolbox.h>

#include <functional>
#include <memory>

namespace orv {

// The theme the panel installs before it is built.
ui::Theme reelvoTheme();

// The whole panel of a Reelvo unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildReelvoPanel(AudioUnit au);

namespace reelvo_art {

// The transport's animation state, shared by the poll hook and the face painter.
struct Reels {
    double angleA = 0;    // supply reel (left), degrees
    double angleB = 40;   // take-up reel (right), degrees
    double pack = 0.85;   // fraction of the tape on the supply reel
    double run = 0;       // 0 stopped .. 1 at speed
    double totalTime = 0; // transport clock, seconds
    double lastTime = 0;  // time of the previous poll; 0: none yet
    float vuDb = -20;     // what the VU needle shows
    bool rewinding = false;
};

// What one poll of the transport reads from the panel.
struct TransportInputs {
    float machine = 0;     // MACHINE
    float speed = 2;       // SPEED
    float wow = 0;         // WOW & FLUTTER
    float tapeLevel = -20; // TAPE LEVEL
    bool active = false;   // the unit renders and is not bypassed
};

// One poll at absolute time `now` (seconds): runs the transport up or down, turns the reels, moves
// the pack, rewinds an almost empty supply reel and eases the needle. True asks for a redraw.
bool animateReels(Reels& reels, double now, const TransportInputs& in);

// The time source of the transport: CFAbsoluteTimeGetCurrent unless replaced (tests).
std::function<double()>& transportClock();

// What the panel keeps between frames: the pictures of the transport window's and the VU
// meter's parts that do not move.
struct FaceLayers {
    TransportLayers transport;
    ui::CachedLayer vuFace, vuGlass;
};

// The static layer: chrome, title, rule and brackets.
void drawStatic(ui::PanelController& pc);
// Every frame: header, transport window, VU meter and POWER lamp; the parts that do not move
// come from `layers` when given.
void drawFace(ui::PanelController& pc, const Reels& reels, FaceLayers* layers = nullptr);

} // namespace reelvo_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Reelvo, orv::reelvoTheme, orv::buildReelvoPanel)
