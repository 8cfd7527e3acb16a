// The built rack bundle hosting the built Thrusta bundle: a slot holding Thrusta gives exactly
// Thrusta's output.
#include "framework/au/Dispatch.h"
#include "framework/au/TestUnits.h"
#include "rack/Rack.h"
#include "rack/RackView.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using orvtest::fourCC;

// Passing null starts the search at the beginning of the registry, so the first match is opened.
// The result is null if nothing matches, which callers use to skip or fail.
AudioUnit open(OSType subtype) {
    const AudioComponentDescription d{kAudioUnitType_Effect, subtype, fourCC("Qvrl"), 0, 0};
    AudioComponent c = AudioComponentFindNext(nullptr, &d);
    AudioUnit au = nullptr;
    if (c) AudioComponentInstanceNew(c, &au);
    return au;
}

// Both units take their input from here by address, so a Feed must outlive their rendering. Each
// channel must hold at least as many samples as one pull asks for.
struct Feed {
    std::vector<std::vector<float>> in;
    static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* io) {
        auto* f = static_cast<Feed*>(refCon);
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
            std::copy_n(f->in[c].data(), frames, static_cast<float*>(io->mBuffers[c].mData));
        return noErr;
    }
};

// Format, slice limit and callback are set before AudioUnitInitialize, which prepares the unit
// from them. The limit of 512 frames matches the length of the feed's channels.
void start(AudioUnit au, Feed& feed) {
    ASSERT_EQ(orvtest::setFormats(au, 48000, 2), noErr);
    const UInt32 frames = 512;
    AudioUnitSetProperty(au, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                         &frames, sizeof frames);
    AURenderCallbackStruct cb{&Feed::pull, &feed};
    AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb,
                         sizeof cb);
    ASSERT_EQ(AudioUnitInitialize(au), noErr);
}

TEST(RackBundle, ASlotHoldingThrustaGivesExactlyThrustasOutput) {
    AudioUnit thrusta = open(fourCC("Trsa"));
    if (!thrusta) GTEST_SKIP() << "Thrusta is not built";
    AudioUnit rackUnit = open(fourCC("Qrak"));
    ASSERT_NE(rackUnit, nullptr);
    // The property hands out the rack object behind the unit, so the test can call load directly.
    // The unit still owns it.
    orv::rack::Rack* rack = nullptr;
    UInt32 size = sizeof rack;
    ASSERT_EQ(AudioUnitGetProperty(rackUnit, orv::rack::kRackInstanceProperty,
                                   kAudioUnitScope_Global, 0, &rack, &size),
              noErr);

    // One feed serves both units. Pulling only reads it, so within a block both receive the same
    // samples.
    Feed feed{std::vector<std::vector<float>>(2, std::vector<float>(512))};
    start(thrusta, feed);
    start(rackUnit, feed);
    // Loaded after the rack is initialised, so the module has to be brought to the rack's format
    // at load time.
    ASSERT_TRUE(rack->load(0, {kAudioUnitType_Effect, fourCC("Trsa"), fourCC("Qvrl"), 0, 0},
                           "THRUSTA", nullptr));

    // The fixed seed repeats the same noise on each run, so a failing block can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    // The units keep running over 20 blocks, 10240 frames, so a difference in state carried from
    // block to block would show too.
    for (int block = 0; block < 20; ++block) {
        for (auto& ch : feed.in)
            for (float& x : ch)
                x = noise(rng);
        orvtest::Buffers direct(2, 512), racked(2, 512);
        ASSERT_EQ(orvtest::renderOnce(thrusta, direct.list, 512), noErr);
        ASSERT_EQ(orvtest::renderOnce(rackUnit, racked.list, 512), noErr);
        // Compares bits, with no tolerance: even 0.0 against -0.0 would fail.
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(0, std::memcmp(direct.channel(c), racked.channel(c), 512 * sizeof(float)))
                << "block " << block << " channel " << c;
    }
    AudioComponentInstanceDispose(rackUnit);
    AudioComponentInstanceDispose(thrusta);
}

TEST(RackBundle, TheViewEmbedsTheSelectedModulesEditorAndFollowsItsSize) {
    // The view reaches only racks of its own code: this rack is registered in-process, ahead of
    // the bundle's.
    const AudioComponentDescription rackDesc{kAudioUnitType_Effect, fourCC("Qrak"), fourCC("Qvrl"),
                                             0, 0};
    AudioComponentRegister(&rackDesc, CFSTR("QUORVEL REVUZ: QUORVELRACK"), 0x10401,
                           &orv::Dispatch<orv::rack::Rack>::factory);
    AudioUnit rackUnit = open(fourCC("Qrak"));
    ASSERT_NE(rackUnit, nullptr);
    const AudioComponentDescription thrusta{kAudioUnitType_Effect, fourCC("Trsa"), fourCC("Qvrl"),
                                            0, 0};
    if (!AudioComponentFindNext(nullptr, &thrusta)) GTEST_SKIP() << "Thrusta is not built";
    orv::rack::Rack* rack = nullptr;
    UInt32 size = sizeof rack;
    AudioUnitGetProperty(rackUnit, orv::rack::kRackInstanceProperty, kAudioUnitScope_Global, 0,
                         &rack, &size);
    ASSERT_TRUE(rack->load(1, thrusta, "THRUSTA", nullptr));

    // Before a slot is selected the view has no module view and a height of 352.
    auto view = std::make_shared<QUORVELRACK_ViewFactory_20261107203217_RackView>();
    view->initWithAU(rackUnit);
    EXPECT_EQ(view->moduleView(), nullptr);
    EXPECT_EQ(view->frame().size.height, 352);
    view->selectSlot(1);
    ASSERT_NE(view->moduleView(), nullptr);
    const CGSize editor = view->moduleView()->frame().size;
    // The rack is at least 960 wide and takes the top 142 points; the editor sits directly below,
    // so the total height is 142 plus the editor's.
    EXPECT_EQ(view->frame().size.width, std::max(960.0, editor.width));
    EXPECT_EQ(view->frame().size.height, 142 + editor.height);
    EXPECT_EQ(view->moduleView()->frame().origin.y, 142);

    // While nothing changes, the poll keeps the editor it has.
    const plat::View* embedded = view->moduleView().get();
    for (int i = 0; i < 3; ++i)
        view->poll();
    EXPECT_EQ(view->moduleView().get(), embedded);

    // An editor that grows is followed at once; a wider one centres the rack.
    view->moduleView()->setFrameSize({1100, 400});
    // At 1100 the editor is wider than the rack, so the rack shifts by (1100 - 960) / 2 = 70. The
    // height is 142 + 400 = 542.
    EXPECT_EQ(view->frame().size.width, 1100);
    EXPECT_EQ(view->frame().size.height, 542);
    EXPECT_EQ(view->ox(), 70);
    view->moduleView()->setFrameSize({800, 300});
    // Now the editor is the narrower one: the view stays at 960 and the editor is inset by (960 -
    // 800) / 2 = 80.
    EXPECT_EQ(view->frame().size.width, 960);
    EXPECT_EQ(view->moduleView()->frame().origin.x, 80);

    // The rear keeps the editor, hidden.
    auto* kept = view->moduleView().get();
    view->toggleRear();
    // The rear has its own height, independent of the 300 high editor that is hidden behind it.
    EXPECT_EQ(view->frame().size.height, 710);
    EXPECT_TRUE(kept->isHidden());
    view->toggleRear();
    // Comparing addresses shows that turning back reveals the same editor rather than building a
    // new one.
    EXPECT_EQ(view->moduleView().get(), kept);
    EXPECT_FALSE(kept->isHidden());

    // Slot 0 is empty, so selecting it drops the editor and the view returns to its height without
    // one.
    view->selectSlot(0);
    EXPECT_EQ(view->moduleView(), nullptr);
    EXPECT_EQ(view->frame().size.height, 352);
    // The view was initialised with the unit, so it has to go before the unit is disposed.
    view.reset();
    AudioComponentInstanceDispose(rackUnit);
}

} // namespace
