// The rack view's mouse: knobs, wheel, LED band, slot drags and the slot menu.
#include "RackFixture.h"
#include "rack/RackView.h"

#include <AppKit/Event.h>
#include <AppKit/ScriptedPresenter.h>
#include <AudioToolbox/BundleLoader.h>

#include <cstdlib>

namespace racktest {
namespace {

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;

class RackViewInput : public ::testing::Test {
protected:
    // The presenter is shared by the whole process, so it is reset before each test; otherwise
    // menus recorded by an earlier test would be counted.
    void SetUp() override {
        view = std::make_shared<RackView>();
        view->initWithAU(host.au);
        presenter().reset();
    }
    static plat::ScriptedPresenter& presenter() { return plat::defaultScriptedPresenter(); }

    // Tests give points in the view's coordinates, but events carry window coordinates; converting
    // to a null view means converting to the window.
    plat::Event at(plat::EventType type, CGPoint p, int clicks = 1, unsigned flags = 0) {
        plat::Event e;
        e.type = type;
        e.locationInWindow = view->convertPointToView(p, nullptr);
        e.clickCount = clicks;
        e.modifierFlags = flags;
        return e;
    }
    // A whole gesture with a single move. The same flags go with all three events, so a modifier
    // counts as held throughout.
    void drag(CGPoint from, CGPoint to, unsigned flags = 0) {
        view->mouseDown(at(plat::EventType::LeftMouseDown, from, 1, flags));
        view->mouseDragged(at(plat::EventType::LeftMouseDragged, to, 1, flags));
        view->mouseUp(at(plat::EventType::LeftMouseUp, to, 1, flags));
    }
    // The middle of a slot's strip at height y. The height chooses what is hit: 120 is the LED
    // band, 50 opens the slot menu and 90 starts a drag.
    static CGPoint inStrip(int slot, double y) {
        const CGRect r = RackView::stripRect(slot);
        return {r.origin.x + r.size.width / 2, y};
    }

    // Declared before the view and so destroyed after it, because the view works on this host's
    // unit.
    RackHost host;
    std::shared_ptr<RackView> view;
};

TEST_F(RackViewInput, KnobsFollowDragsDoubleClicksAndTheWheel) {
    // The same 90 points twice: plain, the knob ends at 24, while with Shift it moves only 2.7 dB,
    // 0.03 dB a point. The end point at y = -8 shows that a drag goes on beyond its start area.
    drag({44, 82}, {44, -8});
    EXPECT_FLOAT_EQ(host.get(orv::rack::kInput), 24);
    // Back to 0 first, since a drag changes the value it finds.
    host.set(orv::rack::kInput, 0);
    drag({44, 82}, {44, -8}, plat::kEventModifierFlagShift);
    EXPECT_NEAR(host.get(orv::rack::kInput), 2.7, 1e-5);
    // A double click returns the knob from 2.7 to 0 on the press itself; no release is sent.
    view->mouseDown(at(plat::EventType::LeftMouseDown, {44, 82}, 2));
    EXPECT_EQ(host.get(orv::rack::kInput), 0);

    // The wheel acts on the knob under the pointer. One coarse step adds 0.5 dB, one precise step
    // a tenth of that, so the two together give 0.55.
    plat::Event wheel = at(plat::EventType::ScrollWheel, {916, 82});
    wheel.scrollingDeltaY = 1;
    view->scrollWheel(wheel);
    EXPECT_FLOAT_EQ(host.get(orv::rack::kOutput), 0.5f);
    wheel.hasPreciseScrollingDeltas = true;
    view->scrollWheel(wheel);
    EXPECT_FLOAT_EQ(host.get(orv::rack::kOutput), 0.55f);
}

TEST_F(RackViewInput, LedBandSwitchesALoadedSlotAndOpensTheMenuOfAnEmptyOne) {
    ASSERT_TRUE(host.loadModule(2));
    // On a loaded slot each press flips the switch, from 1 to 0 and back, and no menu may open.
    view->mouseDown(at(plat::EventType::LeftMouseDown, inStrip(2, 120)));
    EXPECT_EQ(host.get(orv::rack::slotSwitch(2)), 0.0f);
    view->mouseDown(at(plat::EventType::LeftMouseDown, inStrip(2, 120)));
    EXPECT_EQ(host.get(orv::rack::slotSwitch(2)), 1.0f);
    EXPECT_TRUE(presenter().menus().empty());

    view->mouseDown(at(plat::EventType::LeftMouseDown, inStrip(0, 120)));
    ASSERT_EQ(presenter().menus().size(), 1u);
    // The slot actions are counted from the end because the number of effects listed above them
    // depends on what is registered. Slot 1 has no left neighbour, so its first action is
    // disabled.
    const auto& items = presenter().menus()[0].menu.items;
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[items.size() - 3]->title, "\u25C0  Move left");
    EXPECT_FALSE(items[items.size() - 3]->enabled);
    EXPECT_TRUE(items[items.size() - 2]->enabled);
    EXPECT_FALSE(items.back()->enabled); // Remove: nothing in the slot
}

TEST_F(RackViewInput, PickingFromTheSlotMenuLoadsAndSwitchesTheSlotOn) {
    host.set(orv::rack::slotSwitch(4), 0);
    // The choice is queued before the press, as the menu opens and is answered within mouseDown.
    presenter().chooseMenuItem({"TESTMODA"});
    view->mouseDown(at(plat::EventType::LeftMouseDown, inStrip(4, 50)));
    ASSERT_NE(host.rack->units[4].load(), nullptr);
    EXPECT_EQ(host.rack->slots[4].name, "TESTMODA");
    // The slot was switched off above, so loading from the menu must turn it on, or the new module
    // would stay silent.
    EXPECT_EQ(host.get(orv::rack::slotSwitch(4)), 1.0f);
    EXPECT_EQ(view->selected(), 4);

    // The checked module keeps its running instance.
    AudioUnit running = host.rack->units[4].load();
    // Picking the entry that is already loaded must not open it again; the same pointer afterwards
    // shows that the instance was kept.
    presenter().chooseMenuItem({"TESTMODA"});
    view->mouseDown(at(plat::EventType::LeftMouseDown, inStrip(4, 50)));
    EXPECT_EQ(host.rack->units[4].load(), running);
}

TEST_F(RackViewInput, DraggingASlotOntoAnotherSwapsThemAndSelectsTheTarget) {
    ASSERT_TRUE(host.loadModule(1, kModuleA, "SECOND"));
    // The target is switched off so that the switches differ: after the swap the module keeps its
    // "on" in slot 5 and the "off" moves to slot 2.
    host.set(orv::rack::slotSwitch(4), 0);
    drag(inStrip(1, 90), inStrip(4, 90));
    EXPECT_EQ(host.rack->slots[4].name, "SECOND");
    EXPECT_EQ(host.get(orv::rack::slotSwitch(1)), 0.0f);
    EXPECT_EQ(host.get(orv::rack::slotSwitch(4)), 1.0f);
    EXPECT_EQ(view->selected(), 4);

    // Dropped outside the strips: back on the starting slot, nothing changes.
    const int generation = host.rack->generation.load();
    drag(inStrip(4, 90), {500, 300});
    EXPECT_EQ(host.rack->slots[4].name, "SECOND");
    // An unchanged generation shows that no swap took place at all, not even one that ended in the
    // same order.
    EXPECT_EQ(host.rack->generation.load(), generation);
}

// With no effect of this maker installed the slot menu says so above the slot actions. This
// process has the test modules registered for good, so the menu is opened in a fresh child
// process that registers only the rack and finds no bundles.
TEST(RackViewMenu, AnEmptyCatalogueSaysSoAboveTheSlotActions) {
    // In this style the child starts the test program again instead of continuing a copy of this
    // process, so it does not inherit the registered modules.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto emptyCatalogueMenu = [] {
        // The search path and home folder are changed before the rescan, which then finds no
        // bundles. The rack is registered after it, by hand.
        setenv("AU_COMPONENT_PATH", "", 1);
        setenv("HOME", "/nonexistent", 1);
        PlatAudioComponentRescan();
        const AudioComponentDescription d = effect(fourCC("Qrak"));
        AudioComponentRegister(&d, CFSTR("QUORVEL REVUZ: QUORVELRACK"), 0x10401,
                               &orv::Dispatch<Rack>::factory);
        AudioUnit au = nullptr;
        AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &au);
        auto view = std::make_shared<RackView>();
        view->initWithAU(au);
        auto& presenter = plat::defaultScriptedPresenter();
        presenter.reset();
        // The last slot: it can move left but not right, and it holds nothing to remove.
        view->slotMenu(5);
        // Exit codes tell the outcomes apart: 2 for a wrong number of menus, 1 for wrong items, 0
        // for a match.
        if (presenter.menus().size() != 1) std::exit(2);
        std::vector<std::pair<std::string, bool>> items;
        for (const auto& item : presenter.menus()[0].menu.items)
            items.emplace_back(item->isSeparator ? "-" : item->title,
                               !item->isSeparator && item->enabled);
        const std::vector<std::pair<std::string, bool>> expected = {
            {"No QUORVEL REVUZ effects installed", false},
            {"-", false},
            {"\u25C0  Move left", true},
            {"Move right  \u25B6", false},
            {"Remove", false}};
        const bool same = items == expected;
        // std::exit does not destroy local objects, so the view is let go here, before the unit it
        // works on is disposed of.
        view.reset();
        presenter.reset();
        AudioComponentInstanceDispose(au);
        std::exit(same ? 0 : 1);
    };
    EXPECT_EXIT(emptyCatalogueMenu(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace racktest
