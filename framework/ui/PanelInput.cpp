// Mouse and scroll-wheel input: hot spots, the mouse hook, the resize grip and the controls,
// turned into parameter changes inside host change gestures.
#include "framework/ui/PanelController.h"

#include <algorithm>
#include <cmath>

namespace orv::ui {

namespace {

// Size of the corner in which a press works the resize grip, in panel points.
constexpr double kGripArea = 18;
// Upper zoom limit of a grip drag; the lower one is the controller's own minScale, which must not
// exceed it.
constexpr double kMaxScale = 2.0;
// Zoom changes smaller than this are not applied.
constexpr double kScaleEpsilon = 0.004;
// Knob travel: points of vertical drag for the whole range, fine (Shift) and normal.
constexpr double kDragRange = 180;
constexpr double kFineDragRange = 1600;
constexpr double kStepPoints = 16; // drag per step of a stepped knob
constexpr double kScrollRange = 150;
constexpr double kFineScrollRange = 1500;
constexpr double kDragThreshold = 2;

// Distance between neighbouring cell centres. The spacing factor stretches horizontal rows; the
// pitch of a vertical one ignores it.
double radioStep(const Control& c) {
    const double s = scaleFactorOf(c);
    return c.vertical ? 24 * s : 34 * c.spacing * s;
}

// Centre of cell j of a radio row with n cells.
CGPoint radioCell(const Control& c, std::size_t j, std::size_t n) {
    // Centres the row on the control: three cells at a step of 34 lie at -34, 0 and 34, and four
    // at -51, -17, 17 and 51.
    const double along = (double(j) - (double(n) - 1) / 2) * radioStep(c);
    return c.vertical ? CGPoint{c.center.x, c.center.y + along}
                      : CGPoint{c.center.x + along, c.center.y};
}

bool hitsRadioRow(const Control& c, CGPoint p) {
    const double s = scaleFactorOf(c);
    const std::size_t n = c.valueLabels.size();
    for (std::size_t j = 0; j < n; ++j) {
        const CGPoint cell = radioCell(c, j, n);
        // Cells do not touch. At scale and spacing 1 a horizontal cell is 30 points wide on a
        // pitch of 34, so a press in the 4-point gap misses the row.
        if (std::fabs(p.x - cell.x) <= 15 * s * c.spacing && std::fabs(p.y - cell.y) <= 11 * s)
            return true;
    }
    return false;
}

// Tests an unzoomed panel point against an area chosen by type. y grows downwards, so a positive
// dy lies below the centre.
bool hits(const Control& c, CGPoint p) {
    const double dx = p.x - c.center.x;
    const double dy = p.y - c.center.y;
    const double d = std::hypot(dx, dy);
    const double r = c.size;
    const double s = scaleFactorOf(c);
    switch (c.type) {
    case kKnob:
    case kSteppedKnob:
        // A press inside innerRadius misses, which lets a control placed in the middle of the ring
        // receive it.
        return d <= r + 6 && d >= c.innerRadius;
    case kToggle:
        return std::fabs(dx) <= 20 * s && std::fabs(dy) <= 36 * s;
    case kButton:
        return std::fabs(dx) <= 20 * s && dy >= -13 * s && dy <= 26 * s;
    case kSelector:
        // The circle reaches 22 points past the rim so that position labels can be pressed too,
        // but it is cut off just below the knob.
        return d <= r + 22 && dy <= r + 4;
    case kRadioRow:
        return hitsRadioRow(c, p);
    case kTrimPot:
        return d <= r + 8;
    default:
        return false;
    }
}

// The position a selector press chooses: the one under the pointer on the rim, the next one
// (wrapping) on the knob itself.
int selectorIndex(const Control& c, CGPoint p) {
    // Counting at least one position keeps the remainder and the clamp below valid when there are
    // no labels.
    const int n = std::max(static_cast<int>(c.valueLabels.size()), 1);
    const double dx = p.x - c.center.x;
    const double dy = p.y - c.center.y;
    int index;
    if (std::hypot(dx, dy) > c.size) {
        const double sweep = sweepOf(c);
        // Degrees clockwise from straight up: 0 at the top, 90 to the right, -90 to the left.
        const double a = std::atan2(dx, -dy) * 180 / M_PI;
        // Positions spread evenly from -sweep to +sweep. With a sweep of 135 and four labels they
        // are 90 degrees apart, so a press at 45 degrees gives (45 + 135) / 90 = 2. The inner max
        // avoids a division by zero for a single label.
        index = static_cast<int>(std::round((a + sweep) / (2 * sweep / std::max(n - 1, 1))));
    } else {
        index = (indexOf(c) + 1) % n;
    }
    // A press in the gap beyond either end of the sweep can round to -1 or n; it takes the nearest
    // end position.
    return std::clamp(index, 0, n - 1);
}

// The radio cell nearest to the point (the earlier one on a tie).
int radioIndex(const Control& c, CGPoint p) {
    const std::size_t n = c.valueLabels.size();
    int best = 0;
    double bestDistance = INFINITY;
    for (std::size_t j = 0; j < n; ++j) {
        const CGPoint cell = radioCell(c, j, n);
        const double d = std::hypot(p.x - cell.x, p.y - cell.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(j);
        }
    }
    return best;
}

} // namespace

// Returns the index of the first control in list order that accepts the point, or -1. Controls in
// a closed drawer, hidden ones and locked ones are passed over, so they do not block a later
// control at the same place.
int PanelController::hit(CGPoint p) const {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        if (c.inDrawer && !drawerOpen) continue;
        if (c.visible && !c.visible(*this)) continue;
        if (isLocked(c)) continue;
        if (hits(c, p)) return static_cast<int>(i);
    }
    return -1;
}

// Tells the parameter's listeners that a user change starts or ends. Each begin needs its end:
// mouseDown sends both for one-press controls, while a knob's end waits for mouseUp.
void PanelController::gesture(const Control& control, bool begin) {
    AudioUnitEvent event{};
    event.mEventType = begin ? kAudioUnitEvent_BeginParameterChangeGesture
                             : kAudioUnitEvent_EndParameterChangeGesture;
    event.mArgument.parameter = {au, control.paramId, kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &event);
}

void PanelController::set(Control& control, float value) {
    float v = std::clamp(value, control.minValue, control.maxValue);
    if (isStepped(control)) v = std::round(v);
    // An unchanged value sends nothing, so a drag held beyond the end of the range does not repeat
    // the same parameter change.
    if (v == control.value) return;
    control.value = v;
    const AudioUnitParameter parameter{au, control.paramId, kAudioUnitScope_Global, 0};
    AUParameterSet(nullptr, nullptr, &parameter, v, 0);
}

// Offers the press to hot spots, then the mouse hook, the resize grip and the controls; the first
// to take it ends the search. The point comes in zoomed view points, and p is the same place in
// panel points.
void PanelController::mouseDown(CGPoint point, int clicks, bool shift) {
    const CGPoint p{point.x / scale, point.y / scale};

    // Going backwards lets the spot added last win where two overlap. A disabled spot lets the
    // press through to those beneath, while an enabled one without an action still consumes it.
    for (auto it = hotSpots.rbegin(); it != hotSpots.rend(); ++it) {
        if (!CGRectContainsPoint(it->rect, p) || (it->enabled && !it->enabled(*this))) continue;
        auto action = it->action; // the action may change the hot spots
        if (action) action(*this, p);
        return;
    }

    // The fourth argument is the phase: 0 press, 1 drag, 2 release. A hook that returns true here
    // also receives the drags and the release of this press.
    if (mouseHook && mouseHook(*this, p, 0, clicks, shift)) {
        hookDrag = true;
        return;
    }

    if (p.x > size.width - kGripArea && p.y > fullHeight() - kGripArea) {
        if (clicks < 2) {
            resizing = true;
            // Kept in view points, unlike the knob's start: the zoom changes during this drag, and
            // dividing by it would feed each change back into the measured distance.
            resizeStart = point;
            resizeStartScale = scale;
            return;
        }
        // A double click returns to normal size, or to minScale if that is larger.
        const double target = std::max(minScale, 1.0);
        if (std::fabs(target - scale) >= kScaleEpsilon) {
            scale = target;
            if (resizeHook) resizeHook();
        }
        saveScale();
        return;
    }

    activeControl = hit(p);
    dragged = false;
    defaultReset_ = false;
    if (activeControl < 0) return;
    Control& c = controls[static_cast<std::size_t>(activeControl)];

    switch (c.type) {
    case kToggle:
    case kButton:
        // The whole gesture happens within the press. A value at or above the middle of the range
        // goes to the minimum and a lower one to the maximum, so with 0 to 1 a press on 0 gives 1.
        gesture(c, true);
        set(c, c.value >= (c.minValue + c.maxValue) / 2 ? c.minValue : c.maxValue);
        gesture(c, false);
        // Clearing the index keeps mouseUp from sending a second gesture end.
        activeControl = -1;
        break;
    case kSelector:
    case kRadioRow: {
        // Positions count from minValue: in a range of 1 to 4, index 2 sets the value 3.
        const int index = c.type == kSelector ? selectorIndex(c, p) : radioIndex(c, p);
        gesture(c, true);
        set(c, c.minValue + static_cast<float>(index));
        gesture(c, false);
        activeControl = -1;
        break;
    }
    case kKnob:
    case kSteppedKnob:
    case kTrimPot:
        gesture(c, true); // ended by the release
        if (clicks >= 2) {
            set(c, c.defaultValue);
            // The release of this press must not step the knob on past its default.
            defaultReset_ = true;
        }
        // Taken after a possible reset, so dragging on from a double click starts at the default.
        // Continuous knobs use the start position, stepped ones the start value.
        dragStartY = p.y;
        dragStartNorm = static_cast<float>(positionOf(c));
        dragStartValue = c.value;
        break;
    default:
        activeControl = -1;
        break;
    }
}

// Measures every drag from the press, not from the previous event, so small movements add up
// instead of being lost to rounding or the zoom threshold.
void PanelController::mouseDragged(CGPoint point, bool shift) {
    if (resizing) {
        const double dx = point.x - resizeStart.x;
        // Converts vertical movement to its width equivalent, and the larger movement decides. On
        // a 960 by 480 panel, 96 right and 24 down compare as 96 and 48, so the zoom grows by 96 /
        // 960 = 0.1.
        const double dy = (point.y - resizeStart.y) * size.width / size.height;
        const double change = (std::fabs(dx) >= std::fabs(dy) ? dx : dy) / size.width;
        const double target = std::clamp(resizeStartScale + change, minScale, kMaxScale);
        if (std::fabs(target - scale) >= kScaleEpsilon) {
            scale = target;
            if (resizeHook) resizeHook();
        }
        return;
    }
    if (hookDrag) {
        if (mouseHook) mouseHook(*this, {point.x / scale, point.y / scale}, 1, 0, shift);
        return;
    }
    // The range check covers a control list that became shorter since the press.
    if (activeControl < 0 || static_cast<std::size_t>(activeControl) >= controls.size()) return;
    Control& c = controls[static_cast<std::size_t>(activeControl)];
    const double y = point.y / scale;
    // Stays set until the next press, so returning to the start does not turn a drag back into a
    // click.
    if (std::fabs(y - dragStartY) > kDragThreshold) dragged = true;
    const double travel = dragStartY - y; // moving up increases the value
    // Steps change at the half-way points: 20 points up is 1.25 steps and gives one, 28 points is
    // 1.75 and gives two. Shift has no effect here.
    if (c.type == kSteppedKnob) {
        set(c, dragStartValue + static_cast<float>(std::round(travel / kStepPoints)));
    } else if (c.type == kKnob || c.type == kTrimPot) {
        // 90 points up adds half the travel, or about 0.056 of it with Shift.
        const double range = shift ? kFineDragRange : kDragRange;
        set(c, valueAt(c, std::clamp(dragStartNorm + travel / range, 0.0, 1.0)));
    }
}

void PanelController::mouseUp() {
    if (resizing) {
        resizing = false;
        // The zoom is stored once, at the end of the drag, not at each change.
        saveScale();
        return;
    }
    if (hookDrag) {
        hookDrag = false;
        if (mouseHook) mouseHook(*this, {0, 0}, 2, 0, false);
        return;
    }
    if (activeControl >= 0 && static_cast<std::size_t>(activeControl) < controls.size()) {
        Control& c = controls[static_cast<std::size_t>(activeControl)];
        // A plain click moves a stepped knob up by one and wraps: in a range of 0 to 3, 3 becomes
        // 4 and then 0. Without the wrap, set would clamp it at the maximum. The 0.01 allows for
        // float error.
        if (c.type == kSteppedKnob && !dragged && !defaultReset_) {
            float v = c.value + 1;
            if (v > c.maxValue + 0.01f) v = c.minValue;
            set(c, v);
        }
        // Closes the gesture that mouseDown opened for this knob.
        gesture(c, false);
    }
    activeControl = -1;
    defaultReset_ = false;
}

void PanelController::scroll(CGPoint point, double delta, bool shift) {
    const int i = hit({point.x / scale, point.y / scale});
    if (i < 0) return;
    Control& c = controls[static_cast<std::size_t>(i)];
    // Moves from the current position, as a scroll has no start point. A delta of 3 adds 0.02 of
    // the travel, or 0.002 with Shift. A stepped knob moves one step per event, whatever the size,
    // and ignores deltas below 1.
    if (c.type == kKnob || c.type == kTrimPot) {
        const double range = shift ? kFineScrollRange : kScrollRange;
        set(c, valueAt(c, std::clamp(positionOf(c) + delta / range, 0.0, 1.0)));
    } else if (c.type == kSteppedKnob && std::fabs(delta) >= 1) {
        set(c, c.value + (delta > 0 ? 1.0f : -1.0f));
    }
}

} // namespace orv::ui
