// What the panels of the space effects share: the theme and look they start from, the chrome
// with the drawer captions, the controls they place alike, the display window with its bezel and
// glass, the title block at the right, the POWER lamp, the AUTO MAKEUP read-out, the smoothing of
// a level meter for display and the time and frequency read-outs.
#pragma once

#include "framework/au/Types.h"
#include "framework/ui/PanelController.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/Theme.h"

#include <AppKit/Geometry.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::space_panel {

// Where the display window sits on both panels (panel points).
inline constexpr CGRect kWindow{{36, 104}, {262, 170}};

// The colours a space panel gives its theme; the rest is shared.
struct ThemeColours {
    int accent, led, buttonTop, buttonBottom, cellLabel;
};
ui::Theme spaceTheme(const ThemeColours& colours);

// The colours a space panel gives its look; the bezel, the ink and the edges are shared.
struct LookColours {
    int plateTop, plateMid, plateBottom;
    int drawerTop, drawerMid, drawerBottom;
    int inkDim;
};
ui::rack::Look spaceLook(const LookColours& colours);

// The chrome with the drawer captions under MOD, FREEZE and AUTO GAIN.
void drawChrome(ui::PanelController& pc, const ui::rack::Look& look, const char* modCaption,
                const char* freezeCaption);

// The parameters of the controls every space panel places alike.
struct SharedControlIds {
    uint32_t lowCut, highCut, width, output, mix, mod, freeze, autoGain;
};
// Appends those controls, in the order they follow a panel's own: the LOW CUT, HIGH CUT, WIDTH and
// OUTPUT row, MIX with its knob in `mixKnobColour`, then MOD, FREEZE and AUTO GAIN in the drawer.
// Ranges, captions and defaults come from `params`.
void addSharedControls(std::vector<ui::Control>& controls, std::span<const ParamDef> params,
                       const SharedControlIds& ids, int mixKnobColour);

// The window's bezel and face: `win` enlarged by 3 points (radius 9) in a gradient from
// bezelFrom to bezelTo, the window itself (radius 7) from faceFrom to faceTo, both at -90 degrees.
void drawWindowFrame(CGRect win, int bezelFrom, int bezelTo, int faceFrom, int faceTo);
// The glass over it: a highlight over the top 40 points and a dark outline.
void drawWindowGlass(CGRect win);

// The divider left of the title block, the title with its two lines under it and the bracket.
void drawTitleBlock(const char* title, const char* line1, const char* line2, int dimInk);
// The POWER jewel, lit while the panel is active, and its caption.
void drawPower(const ui::PanelController& pc, int colour, int dimInk);
// With the drawer open and AUTO GAIN on, the AUTO MAKEUP meter as "%+.1f dB".
void drawAutoMakeup(const ui::PanelController& pc, uint32_t autoGain, uint32_t autoMakeup,
                    int colour);

// A meter reading smoothed for display, once per poll: the value moves toward its target by
// `rising` of the distance when the target is above it and by `falling` otherwise. True when
// it moved by more than 0.05 dB.
bool follow(float& shown, float target, float rising, float falling);

// A time in ms: "%.2f s" of seconds from 1000 ms, else "%.0f ms".
std::string timeText(float ms);
// A frequency: "%.1f kHz" from 1000 Hz, else "%.0f Hz".
std::string frequencyText(float hz);

} // namespace orv::space_panel
