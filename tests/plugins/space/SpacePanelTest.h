// What the space effects' panel tests share: the effect registered in-process under its identity,
// a panel view on one instance behind the Audio Unit API, and the check of one control against
// its row of the panel table and its parameter.
#pragma once

#include "framework/au/Dispatch.h"
#include "framework/au/EffectIdentity.h"
#include "framework/au/Types.h"
#include "framework/ui/Control.h"
#include "framework/ui/PanelController.h"
#include "support/FourCC.h"
#include "support/PanelHostFixture.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace spacetest {

template <class Unit> AudioComponent registeredComponent(const orv::EffectIdentity& id) {
    static AudioComponent component = [&id] {
        AudioComponentDescription d{kAudioUnitType_Effect, orvtest::fourCC(id.subtype),
                                    orvtest::fourCC("Qvrl"), 0, 0};
        CFStringRef name =
            CFStringCreateWithCString(nullptr, id.displayName, kCFStringEncodingUTF8);
        AudioComponent c =
            AudioComponentRegister(&d, name, id.version, &orv::Dispatch<Unit>::factory);
        CFRelease(name);
        return c;
    }();
    return component;
}

// One instance of Unit and panels of View on it.
template <class Unit, class View> class SpacePanelFixture : public orv::ui::test::PanelHostFixture {
protected:
    virtual const orv::EffectIdentity& identity() const = 0;

    void SetUp() override {
        PanelHostFixture::SetUp();
        ASSERT_EQ(AudioComponentInstanceNew(registeredComponent<Unit>(identity()), &au), noErr);
    }

    std::shared_ptr<View> makeView() {
        auto v = std::make_shared<View>();
        v->initWithAU(au);
        return v;
    }
};

// One row of a panel table: what the panel gives the control itself.
struct ControlRow {
    int type;
    uint32_t param;
    CGPoint center;
    double size;
    std::string label;
    std::vector<std::string> valueLabels;
    double labelSize = 0;
    std::vector<float> taper{};
    double sweep = 0;
    int knobStyle = -1;
    double spacing = 1;
    bool bipolar = false;
    int knobColor = -1;
    bool inDrawer = false;
};

// The control as the row gives it, with its range and default from its parameter.
inline void expectControl(const orv::ui::Control& c, const ControlRow& r,
                          std::span<const orv::ParamDef> params) {
    SCOPED_TRACE(std::string("control of ") + params[r.param].name);
    EXPECT_EQ(c.type, r.type);
    EXPECT_EQ(c.paramId, r.param);
    EXPECT_EQ(c.center, r.center);
    EXPECT_DOUBLE_EQ(c.size, r.size);
    EXPECT_EQ(c.label, r.label);
    EXPECT_EQ(c.valueLabels, r.valueLabels);
    EXPECT_DOUBLE_EQ(c.labelSize, r.labelSize);
    EXPECT_EQ(c.taper, r.taper);
    EXPECT_DOUBLE_EQ(c.sweep, r.sweep);
    EXPECT_EQ(c.knobStyle, r.knobStyle);
    EXPECT_DOUBLE_EQ(c.spacing, r.spacing);
    EXPECT_EQ(c.bipolar, r.bipolar);
    EXPECT_EQ(c.knobColor, r.knobColor);
    EXPECT_EQ(c.inDrawer, r.inDrawer);
    EXPECT_EQ(c.minValue, params[r.param].minValue);
    EXPECT_EQ(c.maxValue, params[r.param].maxValue);
    EXPECT_EQ(c.defaultValue, params[r.param].defaultValue);
}

} // namespace spacetest
