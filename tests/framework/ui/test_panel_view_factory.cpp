// A host finds a bundle's panel through the unit's Cocoa UI property: the bundle location and
// the view-factory class name, resolved by the bundle's class lookup into the factory object.
#include "support/CocoaViewHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PanelViewFactory, CocoaUIPropertyLeadsToTheBundlesFactoryAndView) {
    orvtest::CocoaViewHost host;
    ASSERT_NO_FATAL_FAILURE(host.open("Pnlb"));
    EXPECT_EQ(host.viewClassName(), "PANELTEST_ViewFactory_20260101000000");

    plat::AUCocoaUIBase* factory = host.factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->description(), "QUORVEL REVUZ");
    EXPECT_EQ(factory->interfaceVersion(), 0u);
    EXPECT_EQ(host.lookupClass(CFSTR("PANELTEST_ViewFactory_20260101000000_View")), nullptr);

    // The panel decides its own size.
    std::shared_ptr<plat::View> view = factory->uiViewForAudioUnit(host.au, {100, 100});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 960, 330));
    EXPECT_TRUE(view->isFlipped());
    EXPECT_NE(factory->uiViewForAudioUnit(host.au, {100, 100}), view) << "a new view every time";
}

} // namespace
