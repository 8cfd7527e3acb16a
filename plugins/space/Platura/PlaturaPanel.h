// The plate reverb's panel: the decay window at the left (the envelope the settings imply and the
// live tail level), PRE-DELAY (free or as a note), DECAY and DAMP above, the tone and output row
// below, MIX with the title and the POWER lamp at the right; MOD, FREEZE and AUTO GAIN in the
// drawer.
#pragma once

#include "framework/ui/EffectPanel.h"
#include "plugins/space/Platura/PlaturaIdentity.h"

#include <AppKit/BezierPath.h>
#include <AppKit/Geometry.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>

namespace orv {

ui::Theme platuraTheme();

// The whole panel of a Platura unit: chrome, meters, hooks and controls.
std::unique_ptr<ui::PanelController> buildPlaturaPanel(AudioUnit au);

namespace platura_art {

// The decay window's time and level axes for a pre-delay (ms) and a DECAY (s).
struct DecayAxes {
    double p;          // pre-delay, s
    double t0;         // onset, s
    double tS;         // split time: the span left of the split shows the onset in detail
    double d;          // decay time, at least 0.4 s
    double tE;         // end time
    double x0, xS, x1; // left edge, split point, right edge
    double y0, y1;     // 0 dB and -66 dB

    double x(double t) const;
    double y(double db) const;
    // Spacing of the time ticks after the split, and the first of them.
    double tickStep() const;
    double firstTick() const;
};
DecayAxes decayAxes(CGRect window, double preDelayMs, double decay);

// The curve of a straight fall of 60 dB per `decay` seconds from `offsetDb`, starting after the
// pre-delay; a horizontal line to the right edge when frozen.
plat::BezierPath decayCurve(const DecayAxes& a, double decay, double offsetDb, bool frozen);

// The split time's label: "%.2f s" from 1 s, else "%.0f ms".
std::string splitLabel(double seconds);
// "PRE <time>" or, synced, "PRE <note> · <time>".
std::string preDelayCaption(bool sync, float note, float ms);
// The decay read-out: "FREEZE  ∞", "%.1f s" below 10 s, "%.0f s" from 10 s.
std::string decayLegend(bool frozen, float decay);

// The envelope window; `tail` is the TAIL meter smoothed for display (dB).
void drawDecayWindow(const ui::PanelController& pc, float tail);

} // namespace platura_art

} // namespace orv

ORV_EFFECT_PANEL_VIEW(Platura, orv::platuraTheme, orv::buildPlaturaPanel)
