/*
 * Builds the panel's model and keeps it in step with the audio unit. The constructor restores the
 * zoom; after that poll() compares fresh readings with cached ones, updates the caches and reports
 * whether to redraw. parameterValue and isLocked answer from those caches first, so they are as
 * recent as the last poll or edit.
 */
#include "framework/ui/PanelController.h"

#include "framework/au/Types.h"
#include "framework/ui/Fonts.h"
#include "framework/ui/UpdateCheck.h"

#include <AppKit/RunLoop.h>
#include <AppKit/UserDefaults.h>

#include <cmath>
#include <cstring>

namespace orv::ui {

namespace {

// How long after the last render the panel still counts its unit as active, in seconds.
constexpr double kActivityHold = 0.6;

// Leaves out untouched on failure.
bool readParameter(AudioUnit au, uint32_t id, float& out) {
    if (!au) return false;
    AudioUnitParameterValue v = 0;
    if (AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &v) != noErr) return false;
    out = v;
    return true;
}

// Comparing bits lets an unchanged NaN count as equal; with != it would ask for a redraw on every
// poll.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

PanelController::PanelController(AudioUnit unit, CGSize panelSize, const char* key)
    : au(unit), size(panelSize), panelKey(key ? key : "") {
    registerBundleFonts();
    const double stored = plat::UserDefaults::standard().doubleForKey(this->key("uiScale"));
    // A missing entry reads as 0 and fails the range test, which leaves the default zoom of 1.
    if (stored >= 0.4 && stored <= 2.0) scale = stored;
    update::check();
}

PanelController::~PanelController() = default;

bool PanelController::poll() {
    bool redraw = false;

    const int generation = update::generation().load();
    if (generation != updateGeneration) {
        updateGeneration = generation;
        redraw = true;
    }

    // Without a unit, or when it does not answer the status property, the panel counts as active.
    bool nowActive = true;
    RenderStatus status{};
    UInt32 statusSize = sizeof status;
    if (au &&
        AudioUnitGetProperty(au, kRenderStatusProperty, kAudioUnitScope_Global, 0, &status,
                             &statusSize) == noErr &&
        statusSize >= sizeof status) {
        const double now = plat::RunLoop::main().now();
        if (status.renderCount != lastRenderCount) {
            lastRenderCount = status.renderCount;
            lastRenderTime = now;
            renderSeen_ = true;
        }
        // renderSeen_ keeps a unit that has not rendered yet inactive, since lastRenderTime starts
        // at 0. A last change at 10.0 s holds until 10.6 s.
        nowActive = status.bypassed == 0 && renderSeen_ && now - lastRenderTime < kActivityHold;
    }
    if (nowActive != active) {
        active = nowActive;
        redraw = true;
    }

    for (Control& c : controls) {
        float v = 0;
        if (readParameter(au, c.paramId, v) && !sameBits(v, c.value)) {
            c.value = v;
            redraw = true;
        }
    }
    for (auto& [id, cached] : meters) {
        float v = 0;
        // The difference is taken from the last accepted value, so slow drift still shows: from
        // 0.50, a reading of 0.508 is ignored and 0.512 is taken.
        if (readParameter(au, id, v) && std::fabs(v - cached) > 0.01f) {
            cached = v;
            redraw = true;
        }
    }

    // Runs last so that the hook sees the updated values.
    if (pollHook && pollHook(*this)) redraw = true;
    return redraw;
}

float PanelController::parameterValue(uint32_t paramId) const {
    for (const auto& [id, value] : meters)
        if (id == paramId) return value;
    for (const Control& c : controls)
        if (c.paramId == paramId) return c.value;
    float v = 0;
    return readParameter(au, paramId, v) ? v : 0.0f;
}

bool PanelController::isLocked(const Control& control) const {
    // A negative lockParam means the control has no lock.
    return control.lockParam >= 0 &&
           parameterValue(static_cast<uint32_t>(control.lockParam)) >= 0.5f;
}

} // namespace orv::ui
