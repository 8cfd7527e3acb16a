// A fixture for an effect's panel on its unit registered in-process (no bundle): the unit class
// and its identity give the component, makeView() builds the panel view as a host's view factory
// does. The PanelHostFixture provides the private HOME, the offline update check and the clock.
#pragma once

#include "framework/au/Dispatch.h"
#include "framework/au/EffectIdentity.h"
#include "support/FourCC.h"
#include "support/PanelHostFixture.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <memory>

namespace orvtest {

// The component of Unit, registered once per test program.
template <class Unit> AudioComponent registeredEffect(const orv::EffectIdentity& id) {
    static AudioComponent component = [&id] {
        AudioComponentDescription d{kAudioUnitType_Effect, fourCC(id.subtype), fourCC("Qvrl"), 0,
                                    0};
        CFStringRef name =
            CFStringCreateWithCString(nullptr, id.displayName, kCFStringEncodingUTF8);
        AudioComponent c =
            AudioComponentRegister(&d, name, id.version, &orv::Dispatch<Unit>::factory);
        CFRelease(name);
        return c;
    }();
    return component;
}

template <class Unit, class View, const orv::EffectIdentity& Id>
class EffectPanelTest : public orv::ui::test::PanelHostFixture {
protected:
    void SetUp() override {
        PanelHostFixture::SetUp();
        ASSERT_EQ(AudioComponentInstanceNew(registeredEffect<Unit>(Id), &au), noErr);
    }

    std::shared_ptr<View> makeView() {
        auto v = std::make_shared<View>();
        v->initWithAU(au);
        return v;
    }
};

} // namespace orvtest
