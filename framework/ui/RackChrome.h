// The frame every effect panel of the suite shares: a dark header strip with the maker logo,
// the presets bar (previous, preset name, next), the drawer button and the update badge; a dark
// body in which a bezel holds a brushed metal face plate; and the fine-tuning drawer below.
//
// A panel's view initialiser builds its controller with makePanel; its static hook calls
// drawChrome first with the panel's own Look, its dynamic hook calls drawHeaderDynamic first.
#pragma once

#include "framework/ui/PanelController.h"

#include <AppKit/BezierPath.h>
#include <AudioToolbox/AudioToolbox.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::ui::rack {

// Header hot spots, in panel points.
inline constexpr CGRect kPrev{{318, 7}, {24, 22}};      // previous preset
inline constexpr CGRect kPreset{{346, 7}, {268, 22}};   // preset name: opens the preset menu
inline constexpr CGRect kNext{{618, 7}, {24, 22}};      // next preset
inline constexpr CGRect kUpdate{{698, 8}, {118, 20}};   // update badge
inline constexpr CGRect kDrawerBtn{{828, 7}, {96, 22}}; // drawer button

// Brushed-line seeds of the face plate and the drawer plate.
inline constexpr uint32_t kFaceSeed = 0x2545F491;
inline constexpr uint32_t kDrawerSeed = 0x51F15E3D;

// Height of the drawer that makePanel gives every panel.
inline constexpr double kDrawerHeight = 132;

// The look of a panel body; colours are 0xRRGGBB, all drawn opaque.
struct Look {
    int plateTop = 0;          // face plate gradient, top
    int plateMid = 0;          // ... middle
    int plateBottom = 0;       // ... bottom
    double plateStrength = 1;  // strength of the face plate's brushed lines and sheen
    int bezel[5] = {};         // frame gradient at 0, 0.2, 0.5, 0.85 and 1, top to bottom
    int drawerTop = 0;         // drawer plate gradient, top
    int drawerMid = 0;         // ... middle
    int drawerBottom = 0;      // ... bottom
    double drawerStrength = 1; // strength of the drawer plate's brushed lines and sheen
    int ink = 0;               // drawer title
    int inkDim = 0;            // subtitle, "fine tuning" line and drawer captions
    double rimAlpha = 0;       // white rim around the face plate
    double shadeAlpha = 0;     // the face plate's inner shadow, outermost ring
};

// A drawer caption: its centre x and its text.
using DrawerCaption = std::pair<double, std::string>;

// A new panel controller of width 960 and the given height on the unit, with the 132-point
// drawer (open as the user left it) and the five header hot spots.
std::unique_ptr<PanelController> makePanel(AudioUnit au, const char* panelKey, double height);

// Paints the static chrome of a panel whose body is H points high: header, body, bezel, face
// plate, the subtitle (empty: none) and, while the drawer is open, the drawer plate with its
// captions. Reads only drawerHeight and drawerOpen of the controller.
void drawChrome(const PanelController& pc, const Look& look, std::string_view subtitle,
                const std::vector<DrawerCaption>& drawerCaptions, double H);

// Fills the rectangle, clipped to the path, with a top/mid/bottom gradient, fine horizontal
// brushed lines every 0.75 point from a xorshift generator started at seed, and a soft sheen.
// The same seed always gives the same lines.
void brushedPlate(const plat::BezierPath& clip, CGRect rect, int top, int mid, int bottom,
                  uint32_t seed, double strength);

// Paints the present preset's name and, when an update exists, the update badge. Every frame.
void drawHeaderDynamic(const PanelController& pc);

} // namespace orv::ui::rack
