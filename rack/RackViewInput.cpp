// The rack view's mouse: top-bar buttons, the INPUT and OUTPUT knobs, the slot strips (select,
// drag to reorder, switch on and off) and the slot menu with its actions.
#include "rack/ModuleCatalogue.h"
#include "rack/RackLayout.h"
#include "rack/RackView.h"

#include "framework/ui/UpdateCheck.h"

#include <AppKit/Cursor.h>
#include <AppKit/Event.h>
#include <AppKit/Menu.h>
#include <AppKit/Window.h>
#include <AppKit/Workspace.h>
#include <AudioToolbox/AudioUnitUtilities.h>

#include <algorithm>
#include <cmath>

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;

namespace {

using namespace orv::rack::layout;

// Hit distance from a knob's centre, in view points; clicks and the scroll wheel share it through
// nearKnob.
constexpr double kKnobRadius = 25;
// A click above the name band opens the slot's menu, one below the LED band flips its switch.
constexpr double kNameBand = 68, kLedBand = 108;
constexpr const char* kMakerPage = "https://quorvel.example/";

// The left and top edges count as inside, the right and bottom ones do not, so two rectangles that
// share an edge never both claim a point. With x = 10 and width 20, 10 is a hit and 30 is not.
bool inside(CGRect r, CGPoint p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
           p.y < r.origin.y + r.size.height;
}

// The knob index doubles as the parameter ID in the mouse handlers, so the order of kKnobs has to
// match the IDs of the two gain parameters.
bool nearKnob(int knob, CGPoint p) {
    return std::hypot(p.x - kKnobs[knob].x, p.y - kKnobs[knob].y) <= kKnobRadius;
}

float clampDb(float v) {
    return std::clamp(v, -orv::rack::kGainLimitDb, orv::rack::kGainLimitDb);
}

} // namespace

CGRect RackView::stripRect(int slot) {
    return slotRect(slot);
}

// Returns the first strip that holds the point, or -1 when the point lies on none. Callers test
// for a negative result before they use it as a slot number.
int RackView::slotAt(CGPoint p) {
    for (int s = 0; s < orv::rack::kSlotCount; ++s)
        if (inside(stripRect(s), p)) return s;
    return -1;
}

// Turns a window position into layout coordinates. The layout rectangles start at x = 0, while the
// rack is drawn ox() further right, so that offset comes off here and is added back where a menu
// is placed.
CGPoint RackView::barPoint(const plat::Event& event) const {
    const CGPoint p = convertPointFromView(event.locationInWindow, nullptr);
    return {p.x - ox(), p.y};
}

// Tells listeners that the user has taken hold of a parameter or let go of it, which lets a host
// group the changes in between. Each begin needs its matching end. The null listener and object
// mean that no listener is left out as the sender.
void RackView::gesture(AudioUnitParameterID id, bool begin) {
    AudioUnitEvent e{};
    e.mEventType = begin ? kAudioUnitEvent_BeginParameterChangeGesture
                         : kAudioUnitEvent_EndParameterChangeGesture;
    e.mArgument.parameter = {au_, id, kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &e);
}

// Tests the targets in a fixed order: top-bar buttons, knobs, then slot strips, and the first hit
// ends the method. A press on a knob or on the middle of a strip only records state here;
// mouseDragged and mouseUp carry it on.
void RackView::mouseDown(const plat::Event& event) {
    orv::rack::Rack* r = rack();
    if (!r) return;
    down_ = barPoint(event);
    // Clears whatever an earlier press left behind, so a press on a button cannot continue an old
    // knob or slot drag.
    knob_ = dropSlot_ = dragSlot_ = -1;
    if (window()) window()->makeFirstResponder(this);
    const CGPoint p = down_;
    if (inside(kUpdate, p) && orv::ui::update::available()) {
        plat::Workspace::shared().openURL(orv::ui::update::pageURL());
        return;
    }
    if (inside(kEmblem, p)) {
        plat::Workspace::shared().openURL(kMakerPage);
        return;
    }
    // While the rear is shown, a press below the top bar only turns the rack back. The test stands
    // before the knobs and strips so that those hidden controls do not react.
    if (rear_ && p.y > kTopBar) {
        toggleRear();
        return;
    }
    if (inside(kPrev, p) || inside(kNext, p)) {
        stepPreset(inside(kPrev, p) ? -1 : 1);
        return;
    }
    if (inside(kPreset, p) || inside(kLoad, p)) {
        presetMenuAt(inside(kLoad, p) ? kLoad : kPreset);
        return;
    }
    if (inside(kSave, p)) {
        savePreset();
        return;
    }
    if (inside(kResetSize, p)) {
        resetModuleSizes();
        return;
    }
    for (int k = 0; k < 2; ++k) {
        if (!nearKnob(k, p)) continue;
        const auto id = static_cast<AudioUnitParameterID>(k);
        // A double click sets the gain to 0 dB as one complete gesture. knob_ stays -1, so the
        // mouseUp that follows does not send a second end.
        if (event.clickCount >= 2) {
            gesture(id, true);
            setParam(id, 0);
            gesture(id, false);
        } else {
            knob_ = k;
            // The drag is measured from this value and from down_, not from the previous event, so
            // rounding and clamping do not add up along the way.
            knobStart_ = param(id);
            gesture(id, true);
        }
        setNeedsDisplay(true);
        return;
    }
    const int s = slotAt(p);
    if (s < 0) return;
    // A subtype of 0 marks an empty slot. It has nothing to switch or drag, so a click anywhere on
    // its strip opens the menu.
    if (p.y < kNameBand || r->slotLabel(s).desc.componentSubType == 0) {
        selectSlot(s);
        slotMenu(s);
    } else if (p.y > kLedBand) {
        // The switch is a float parameter, and 0.5 divides off from on. The change is a single
        // click, so begin and end are sent around it at once.
        const auto id = orv::rack::slotSwitch(s);
        gesture(id, true);
        setParam(id, param(id) < 0.5f ? 1.0f : 0.0f);
        gesture(id, false);
        // Runs after the switch has its new value, so that the latency is worked out for the new
        // state.
        r->refreshLatency();
        setNeedsDisplay(true);
    } else {
        selectSlot(s);
        // Only marks the slot as a possible drag. dropSlot_ stays -1 until the pointer has moved
        // far enough, so a plain click selects the slot without moving it.
        dragSlot_ = s;
    }
}

void RackView::mouseDragged(const plat::Event& event) {
    const CGPoint p = barPoint(event);
    if (knob_ >= 0) {
        // The distance that covers the whole range from -kGainLimitDb to +kGainLimitDb. Moving up
        // 45 points without Shift adds 45 / 180 * 2, or half the limit; with Shift the same move
        // adds about a nineteenth of... the limit.
        const double travel = event.shift() ? 1600 : 180;
        setParam(static_cast<AudioUnitParameterID>(knob_),
                 clampDb(knobStart_ + static_cast<float>((down_.y - p.y) / travel * 2 *
                                                         orv::rack::kGainLimitDb)));
        // Redraws so that the knob follows the pointer.
        setNeedsDisplay(true);
    } else if (dragSlot_ >= 0 && std::hypot(p.x - down_.x, p.y - down_.y) > 4) {
        const int over = slotAt(p);
        // Off the strips the target falls back to the dragged slot itself, which mouseUp treats as
        // no move.
        dropSlot_ = over >= 0 ? over : dragSlot_;
        plat::Cursor::closedHandCursor().set();
        setNeedsDisplay(true);
    }
}

// Ends what mouseDown began. A knob drag only needs its closing gesture; a slot drag swaps the two
// slots, and the selection follows the module to its new place.
void RackView::mouseUp(const plat::Event&) {
    if (knob_ >= 0) {
        gesture(static_cast<AudioUnitParameterID>(knob_), false);
        knob_ = -1;
        return;
    }
    if (dragSlot_ >= 0 && dropSlot_ >= 0 && dragSlot_ != dropSlot_) {
        if (orv::rack::Rack* r = rack()) r->swapSlots(dragSlot_, dropSlot_);
        selectSlot(dropSlot_);
    }
    // dropSlot_ is set only once a drag has shown the closed hand, so the arrow is put back only
    // in that case.
    if (dropSlot_ >= 0) plat::Cursor::arrowCursor().set();
    dropSlot_ = dragSlot_ = -1;
    syncModule();
    setNeedsDisplay(true);
}

// Opens the slot menu from any height on the strip, without the bands that mouseDown tells apart.
void RackView::rightMouseDown(const plat::Event& event) {
    if (!rack()) return;
    const int s = slotAt(barPoint(event));
    if (s < 0) return;
    selectSlot(s);
    slotMenu(s);
}

void RackView::scrollWheel(const plat::Event& event) {
    const CGPoint p = barPoint(event);
    // Precise devices report many small deltas, so each unit counts for 0.05 dB instead of 0.5 dB.
    // A wheel delta of 3 gives 1.5 dB, a trackpad delta of 3 gives 0.15 dB.
    const double step = event.hasPreciseScrollingDeltas ? 0.05 : 0.5;
    for (int k = 0; k < 2; ++k) {
        if (!nearKnob(k, p)) continue;
        const auto id = static_cast<AudioUnitParameterID>(k);
        setParam(id, clampDb(param(id) + static_cast<float>(event.scrollingDeltaY * step)));
        setNeedsDisplay(true);
    }
}

// Builds the menu from the modules installed at this moment. menuSlot_ and menuModules_ keep the
// slot and the list for the item actions, which receive nothing but a tag.
void RackView::slotMenu(int slot) {
    orv::rack::Rack* r = rack();
    if (!r) return;
    menuSlot_ = slot;
    menuModules_ = orv::rack::installedModules();
    plat::Menu menu;
    menu.autoenablesItems = false;
    // The actions hold a weak reference, so the menu does not keep the view alive, and an action
    // that runs after the view is gone does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<RackView>(weak.lock()); };
    const OSType inSlot = r->slotLabel(slot).desc.componentSubType;
    for (const char* group : orv::rack::kGroups) {
        bool first = true;
        for (std::size_t i = 0; i < menuModules_.size(); ++i) {
            const orv::rack::ModuleInfo& m = menuModules_[i];
            // Wrapping one side in std::string compares the text; two bare char pointers would be
            // compared by address.
            if (std::string(orv::rack::lookFor(m.name).group) != group) continue;
            // The heading is added with the first module found, so a group without installed
            // modules leaves no trace. The separator is left out before the first heading.
            if (first) {
                if (menu.numberOfItems() > 0) menu.addSeparator();
                menu.addItem(group).enabled = false;
                first = false;
            }
            auto& item = menu.addItem(
                m.name,
                [self](plat::MenuItem& it) {
                    if (auto v = self()) v->pickModule(it.tag);
                },
                static_cast<int>(i));
            item.indentationLevel = 1;
            // The tick compares subtypes, so it also marks a module that sits in the slot but did
            // not load.
            if (m.desc.componentSubType == inSlot) item.state = plat::ControlState::On;
        }
    }
    if (menuModules_.empty()) menu.addItem("No QUORVEL REVUZ effects installed").enabled = false;
    menu.addSeparator();
    menu.addItem("\u25C0  Move left",
                 [self](plat::MenuItem&) {
                     if (auto v = self()) v->moveModule(-1);
                 })
        .enabled = slot > 0;
    menu.addItem("Move right  \u25B6",
                 [self](plat::MenuItem&) {
                     if (auto v = self()) v->moveModule(1);
                 })
        .enabled = slot < 5;
    menu.addItem("Remove",
                 [self](plat::MenuItem&) {
                     if (auto v = self()) v->removeModule();
                 })
        .enabled = inSlot != 0;
    // slotX is a layout coordinate, so ox() is added again to place the menu at the strip, just
    // under the name band.
    menu.popUp(nullptr, {slotX(slot) + ox(), kNameBand}, this);
}

// Uses the slot and list stored by slotMenu, and the tag must still be a valid index into that
// list. Picking the module already in the slot does nothing if it is loaded; if it is not, the
// pick tries to load it again.
void RackView::pickModule(int index) {
    orv::rack::Rack* r = rack();
    if (!r || index < 0 || static_cast<std::size_t>(index) >= menuModules_.size()) return;
    const orv::rack::ModuleInfo& m = menuModules_[static_cast<std::size_t>(index)];
    const orv::rack::SlotLabel inSlot = r->slotLabel(menuSlot_);
    if (inSlot.desc.componentSubType == m.desc.componentSubType && inSlot.loaded) return;
    r->load(menuSlot_, m.desc, m.name, nullptr);
    // Switches the slot on, so a new module is heard even if the one before it had been switched
    // off.
    setParam(orv::rack::slotSwitch(menuSlot_), 1);
    syncModule();
}

// Swaps the menu's slot with its neighbour and moves the selection along. The target is checked
// again here, apart from the disabled menu items: slot 0 with -1 gives -1 and returns.
void RackView::moveModule(int direction) {
    orv::rack::Rack* r = rack();
    const int target = menuSlot_ + direction;
    if (!r || target < 0 || target > 5) return;
    r->swapSlots(menuSlot_, target);
    selectSlot(target);
    syncModule();
}

void RackView::removeModule() {
    if (orv::rack::Rack* r = rack()) r->clear(menuSlot_);
    syncModule();
}
