// A host finds Thrusta's panel through the bundle: the unit's Cocoa UI property names the view
// factory, which the bundle's class lookup resolves and which makes the 960 × 330 panel.
#include "plugins/compressors/Thrusta/ThrustaIdentity.h"
#include "support/CocoaViewHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

TEST(ThrustaPanelBundle, CocoaUIPropertyLeadsToThePanel) {
    // The panel's update check stays off the network.
    setenv("ORV_UPDATE_URL", "http://127.0.0.1:9/version.json", 1);
    orvtest::CocoaViewHost host;
    ASSERT_NO_FATAL_FAILURE(host.open(orv::thrusta::kIdentity.subtype));
    EXPECT_EQ(host.viewClassName(), "THRUSTA_ViewFactory_20261107203119");
    plat::AUCocoaUIBase* factory = host.factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->description(), "QUORVEL REVUZ");

    std::shared_ptr<plat::View> view = factory->uiViewForAudioUnit(host.au, {100, 100});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 960, 330));
}

} // namespace
