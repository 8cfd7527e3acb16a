// The rack view's painting: the front strip (top bar, knobs, meters, slot strips with their
// mini faceplates), below it the notice or the rear with its cables and the family list.
#pragma once

#include "rack/RackParams.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Geometry.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QUORVELRACK_ViewFactory_20261107203217_RackView;

namespace orv::rack {

inline constexpr double kStripHeight = 142;

// What a slot strip or back plate shows of its slot.
struct SlotState {
    bool described = false; // a module is saved in the slot
    bool loaded = false;    // ... and its unit is open
    bool on = false;        // the slot's IN switch
    std::string name;       // the module's name (empty when not valid UTF-8)
    bool operator==(const SlotState&) const = default;
};

// Everything the front strip shows apart from its two meters.
struct StripState {
    double width = 0, ox = 0;
    bool update = false;
    std::string preset;
    std::array<float, 2> knobs{}; // INPUT, OUTPUT
    int selected = 0, dragSlot = -1, dropSlot = -1;
    std::array<SlotState, kSlotCount> slots{};
    bool operator==(const StripState&) const = default;

    static StripState of(const QUORVELRACK_ViewFactory_20261107203217_RackView& view);
};

// A picture of the front strip without its meters, kept while nothing it shows changes: the
// view redraws the strip 30 times a second, mostly for the meters. A turned knob is painted
// again on its own. It is copied pixel for pixel
// onto canvases that map points to whole pixels; other canvases, and recorded ones, get the strip
// drawn afresh.
class StripLayer {
public:
    void draw(const StripState& state);

private:
    std::unique_ptr<plat::Bitmap> base_;    // without the knobs
    std::unique_ptr<plat::Bitmap> picture_; // with them
    StripState state_;
    double scale_ = 0;
};

// Paints what `dirty` reaches: the 142-point top strip (through `layer` when given) and, below
// it, the notice area or the rear.
void drawFront(const QUORVELRACK_ViewFactory_20261107203217_RackView& view, CGRect dirty,
               StripLayer* layer = nullptr);
// Paints the rear below the top strip.
void drawRear(const QUORVELRACK_ViewFactory_20261107203217_RackView& view);

struct FamilyEntry {
    const char* name;
    const char* description;
};
// The suite's effects by family, in display order, installed or not.
extern const std::vector<std::pair<std::string, std::vector<FamilyEntry>>> kFamily;
// The cable colours (0xRRGGBB), by cable number modulo 7.
extern const std::array<int, 7> kCable;

} // namespace orv::rack
