// The model of one plug-in panel: the unit it edits, size and zoom, controls, meters, header hot
// spots, drawer, the cached static layer and the hooks through which a plug-in paints and
// animates its own artwork. The panel view owns one controller and calls it to draw, to handle
// the mouse and, 30 times a second, to poll the unit. The controller reaches its unit only
// through the Audio Unit API, on the main thread.
//
// Panel coordinates are points of the unzoomed panel, origin top left, y down. The mouse
// members take points of the view, that is panel points times `scale`.
#pragma once

#include "framework/ui/Control.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Geometry.h>
#include <AppKit/View.h>
#include <AudioToolbox/AudioToolbox.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::ui {

class PanelController {
public:
    // A clickable header area.
    struct HotSpot {
        CGRect rect{};                                         // panel points
        std::function<void(PanelController&, CGPoint)> action; // called with the press point
        std::function<bool(const PanelController&)> enabled;   // empty: always enabled
    };

    // Registers the bundle's fonts, reads the stored zoom of the panel key and starts the
    // update check.
    PanelController(AudioUnit au, CGSize size, const char* panelKey);
    ~PanelController();
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;

    // --- Model and polling --------------------------------------------------------------------

    // Re-reads the update generation, the unit's render status, every control's and meter's
    // parameter, then runs pollHook. True when something the panel shows changed.
    bool poll();

    // The current value of a parameter as the panel knows it: its meter entry, else the cached
    // value of the first control bound to it, else read from the unit (0 when that fails).
    float parameterValue(uint32_t paramId) const;
    // True while the control's lock parameter is at least 0.5.
    bool isLocked(const Control& control) const;
    // The panel height with the drawer when it is open.
    double fullHeight() const { return size.height + (drawerOpen ? drawerHeight : 0); }

    // --- Drawing (into the current graphics context) ------------------------------------------

    void draw();
    void renderStatic();
    void drawControl(const Control& control);
    void drawLockShade(const Control& control);
    void drawGrip();

    // --- Mouse and scroll input ----------------------------------------------------------------

    // Index of the control under a point in panel points, -1 for none.
    int hit(CGPoint point) const;
    void mouseDown(CGPoint point, int clicks, bool shift);
    void mouseDragged(CGPoint point, bool shift);
    void mouseUp();
    void scroll(CGPoint point, double delta, bool shift);
    // Begin (or end) change gesture event of the control's parameter.
    void gesture(const Control& control, bool begin);
    // Clamps (and, for stepped kinds, rounds) the value; when it differs from the cached one,
    // caches it and sets the parameter through the host's parameter API.
    void set(Control& control, float value);

    // --- Presets bar, drawer and zoom (defined with the panel chrome) ------------------------

    // "QUORVEL." + panelKey + "." + suffix.
    std::string key(const char* suffix) const;
    // The unit's factory presets (number, name) in the unit's order.
    std::vector<std::pair<int32_t, std::string>> factoryPresets() const;
    // Index in factoryPresets() of the present preset, -1 when it is none of them.
    int currentPresetIndex() const;
    // Makes the preset at index i (wrapping both ways) the unit's present preset, then polls.
    void selectPreset(int i);
    // The preset menu at a header rectangle (panel points).
    void popupPresetMenu(CGRect rect);
    void toggleDrawer();
    void loadDrawerState();
    // Stores `scale` as the panel key's zoom.
    void saveScale();

    // --- Fields ---------------------------------------------------------------------------------

    AudioUnit au = nullptr;
    CGSize size{}; // without the drawer
    double scale = 1.0;
    double minScale = 0.75;
    std::string panelKey;
    std::vector<Control> controls;                     // drawn and hit-tested in this order
    std::vector<std::pair<uint32_t, float>> meters;    // parameter id, last value
    std::function<void(PanelController&)> dynamicHook; // every frame, before the controls
    std::function<void(PanelController&)> overlayHook; // after the controls and lock shades
    std::function<void()> resizeHook;                  // the zoom or the drawer changed
    std::function<void()> detachHook;                  // the view left its window or goes away
    std::function<void(PanelController&)> staticHook;  // paints the cached static layer
    std::function<bool(PanelController&)> pollHook;    // end of poll; true asks for a redraw
    double drawerHeight = 0;
    bool drawerOpen = false;
    std::vector<HotSpot> hotSpots;
    // Offered every press first (phase 0), then its drags (1) and release (2) when it claimed
    // the press.
    std::function<bool(PanelController&, CGPoint point, int phase, int clicks, bool shift)>
        mouseHook;
    std::weak_ptr<plat::View> view;
    double backingScale = 2.0;
    std::unique_ptr<plat::Bitmap> staticCache;
    double cacheScale = 0;
    double cacheBacking = 0;
    bool cacheDrawer = false;
    int32_t updateGeneration = -1;
    uint32_t lastRenderCount = 0;
    double lastRenderTime = 0; // run-loop clock seconds of the last render counter change
    bool active = true;        // the unit rendered within 0.6 s and is not bypassed
    int32_t activeControl = -1;
    bool dragged = false;
    bool resizing = false;
    bool hookDrag = false;
    double dragStartY = 0;
    CGPoint resizeStart{};
    double resizeStartScale = 1.0;
    float dragStartNorm = 0;
    float dragStartValue = 0;

private:
    bool renderSeen_ = false;   // the render counter has been seen to change
    bool defaultReset_ = false; // the held knob was reset to its default by a double click
};

} // namespace orv::ui
