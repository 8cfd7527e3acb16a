// The rack's editor: its own top bar (drawn by the rack's panel code) above the embedded editor
// of the effect in the selected slot, which the view obtains from that effect's own bundle and
// follows in size. It reaches the rack object through the rack's instance property, and uses it
// only while that rack is alive.
#pragma once

#include "rack/ModuleCatalogue.h"
#include "rack/Rack.h"
#include "rack/RackPanel.h"

#include <AppKit/Timer.h>
#include <AppKit/View.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>
#include <vector>

class QUORVELRACK_ViewFactory_20261107203217_RackView : public plat::View {
public:
    static constexpr double kWidth = 960;
    static constexpr double kTopBar = orv::rack::kStripHeight; // the front strip
    static constexpr double kFrontHeight = 352;
    static constexpr double kRearHeight = 710;

    QUORVELRACK_ViewFactory_20261107203217_RackView() = default;
    ~QUORVELRACK_ViewFactory_20261107203217_RackView() override;

    void initWithAU(AudioUnit au);

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    bool acceptsFirstMouse(const plat::Event*) const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void viewDidMoveToWindow() override;
    void drawRect(CGRect dirtyRect) override;
    void keyDown(const plat::Event& event) override;
    void mouseDown(const plat::Event& event) override;
    void mouseDragged(const plat::Event& event) override;
    void mouseUp(const plat::Event& event) override;
    void rightMouseDown(const plat::Event& event) override;
    void scrollWheel(const plat::Event& event) override;

    // Slot strip i in rack coordinates, and the slot under a point (-1: none).
    static CGRect stripRect(int slot);
    static int slotAt(CGPoint rackPoint);
    // The slot being dragged and the one under the pointer (-1: none).
    int dragSlot() const { return dragSlot_; }
    int dropSlot() const { return dropSlot_; }
    void slotMenu(int slot);
    void pickModule(int index);
    void moveModule(int direction);
    void removeModule();

    // Presets: the present preset's name ("Untitled" without one), the preset menu below a
    // field, stepping, user preset files and "Clear rack".
    std::string presetName() const;
    void presetMenuAt(CGRect rackRect);
    void selectFactory(int number);
    void stepPreset(int direction);
    void loadPresetFile(const std::string& path);
    void openPresetFile();
    void deletePreset(const std::string& path);
    void clearRack();
    void savePreset();
    std::string suggestedPresetName() const;

    // The rack object, or null when it cannot be reached or is no longer alive.
    orv::rack::Rack* rack() const;
    float param(AudioUnitParameterID id) const;
    void setParam(AudioUnitParameterID id, float value);
    int selected() const;
    void selectSlot(int slot);
    // The horizontal offset of the 960-point rack inside a wider view.
    double ox() const;
    bool rear() const { return rear_; }
    // When the view last flipped between front and rear, on the main run loop's clock.
    double rearTime() const { return rearT_; }
    const std::shared_ptr<plat::View>& moduleView() const { return module_; }

    void poll();
    void syncModule();
    void relayout();
    void toggleRear();
    void resetModuleSizes();

private:
    std::shared_ptr<plat::View> viewForModule(AudioUnit unit) const;
    CGPoint barPoint(const plat::Event& event) const;
    void setPresentPreset(SInt32 number, const std::string& name);
    void gesture(AudioUnitParameterID id, bool begin);
    void dropModuleView();

    AudioUnit au_ = nullptr;
    orv::rack::Rack* rack_ = nullptr;
    std::shared_ptr<plat::View> module_;
    AudioUnit shown_ = nullptr;
    int gen_ = 0;
    int shownSlot_ = -1;
    std::shared_ptr<plat::Timer> timer_;
    std::vector<orv::rack::ModuleInfo> menuModules_;
    int menuSlot_ = -1;
    int dragSlot_ = -1;
    int dropSlot_ = -1;
    int knob_ = -1;
    CGPoint down_{};
    float knobStart_ = 0;
    bool rear_ = false;
    double rearT_ = 0;
    orv::rack::StripLayer strip_;
};
