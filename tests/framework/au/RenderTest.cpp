// The render call: preconditions in order, notifications and their flags, input
// pull from a callback or an upstream unit, output buffer layout, bypass, the
// floating-point mode, the sidechain bus and the instrument path.
#include "TestUnits.h"

using namespace orvtest;

namespace {

// Records the flags every render notification was called with.
struct FlagLog {
    // Gets one entry per call, in call order, so a render that passes its preconditions adds two:
    // one before and one after.
    std::vector<UInt32> flags;
    UInt32 setBit = 0; // a bit this callback sets in its own copy
    // Overwritten on every call, so after a render it holds the value seen by the post-render
    // notification.
    unsigned mxcsr = 0;

    // Stores the flags before setting its own bit, so a logged bit was already in the word the
    // unit passed in.
    static OSStatus proc(void* refCon, AudioUnitRenderActionFlags* f, const AudioTimeStamp*, UInt32,
                         UInt32, AudioBufferList*) {
        auto* self = static_cast<FlagLog*>(refCon);
        self->flags.push_back(*f);
        *f |= self->setBit;
#if ORV_HAVE_MXCSR
        self->mxcsr = _mm_getcsr();
#endif
        return -1; // ignored
    }
};

// Gives each test an initialized stereo effect unit at 48 kHz with a limit of 256 frames, a source
// on input bus 0 and a log registered as render notification.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(setFormats(u.au, 48000, 2), noErr);
        // Set before initialization. The value returns in the tests as the distance between
        // channels in the unit's scratch buffers.
        UInt32 frames = 256;
        ASSERT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_MaximumFramesPerSlice,
                                       kAudioUnitScope_Global, 0, &frames, sizeof frames),
                  noErr);
        ASSERT_EQ(connectSource(u.au, src), noErr);
        ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
        ASSERT_EQ(AudioUnitAddRenderNotify(u.au, &FlagLog::proc, &log), noErr);
    }
    // Takes decibels. A failed assertion here leaves only this helper, and the calling test goes
    // on.
    void setGain(float db) {
        ASSERT_EQ(AudioUnitSetParameter(u.au, kGain, kAudioUnitScope_Global, 0, db, 0), noErr);
    }
    OSStatus setInPlace(UInt32 on) {
        return AudioUnitSetProperty(u.au, kAudioUnitProperty_InPlaceProcessing,
                                    kAudioUnitScope_Global, 0, &on, sizeof on);
    }
    OSStatus setBypass(UInt32 on) {
        return AudioUnitSetProperty(u.au, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global,
                                    0, &on, sizeof on);
    }

    EffectUnit u;
    Source src;
    FlagLog log;
};

TEST_F(Render, PreconditionsAreCheckedInOrderWithoutSideEffects) {
    // nullData passes no buffer list at all, unlike a list whose data pointers are null.
    struct Case {
        const char* name;
        bool initialized;
        UInt32 bus, frames, buffers;
        bool nullData, nullTimeStamp;
        OSStatus expected;
    };
    // Each row also breaks every later rule, so a row passes only when its own
    // check comes first.
    const Case cases[] = {
        {"uninitialized", false, 1, 257, 1, true, true, kAudioUnitErr_Uninitialized},
        {"bus 1", true, 1, 257, 1, true, true, kAudioUnitErr_InvalidElement},
        {"too many frames", true, 0, 257, 1, true, true, kAudioUnitErr_TooManyFramesToProcess},
        {"null buffer list", true, 0, 256, 1, true, false, paramErr},
        {"null time stamp", true, 0, 256, 1, false, true, paramErr},
        {"one buffer for stereo", true, 0, 256, 1, false, false, kAudioUnitErr_FormatNotSupported},
        {"three buffers for stereo", true, 0, 256, 3, false, false,
         kAudioUnitErr_FormatNotSupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first row needs an uninitialized unit. It is initialized again at the end of
        // the row, or the later rows would all stop at that same check.
        if (!c.initialized) AudioUnitUninitialize(u.au);
        Buffers out(c.buffers, 256);
        AudioTimeStamp ts{};
        AudioUnitRenderActionFlags flags = 0;
        EXPECT_EQ(AudioUnitRender(u.au, &flags, c.nullTimeStamp ? nullptr : &ts, c.bus, c.frames,
                                  c.nullData ? nullptr : out.list),
                  c.expected);
        // A rejected call must not notify, pull or process. The counts can be compared with zero
        // in every row because no render has succeeded yet.
        EXPECT_TRUE(log.flags.empty());
        EXPECT_EQ(src.pulls, 0);
        EXPECT_EQ(u.unit->processCalls, 0);
        if (!c.initialized) {
            ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
        }
    }
    Buffers out(2, 256);
    EXPECT_EQ(renderOnce(u.au, out.list, 256), noErr); // exactly the frame limit
}

TEST_F(Render, ProcessGetsThePulledInputAndTheHostBuffers) {
    // 20 * log10(2) is about 6.02 dB, a linear gain of 2, so each output sample should be twice
    // the source sample.
    setGain(20.0f * std::log10(2.0f));
    Buffers out(2, 64);
    ASSERT_EQ(renderOnce(u.au, out.list, 64), noErr);
    EXPECT_EQ(src.pulls, 1);
    EXPECT_EQ(src.lastBus, 0u);
    // The pull gets a flag word without the pre-render bit that the notifications see.
    EXPECT_EQ(src.lastFlags, 0u);
    EXPECT_EQ(u.unit->last.channels, 2u);
    EXPECT_EQ(u.unit->last.frames, 64u);
    // Equal pointers show that process wrote straight into the host's memory, with no copy
    // afterwards.
    EXPECT_EQ(u.unit->last.out[0], out.data[0].data());
    EXPECT_EQ(u.unit->last.out[1], out.data[1].data());
    // Entries past the last channel in use are null, here index 2 for a stereo unit.
    EXPECT_EQ(u.unit->last.in[2], nullptr);
    EXPECT_EQ(u.unit->last.out[2], nullptr);
    // The source delivers channel * 1000 + frame + 1, so channel 1, frame 5 goes in as 1006 and
    // comes out as 2012.
    for (UInt32 c = 0; c < 2; ++c)
        for (UInt32 i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ(out.data[c][i], 2.0f * (c * 1000 + i + 1)) << c << "/" << i;
    EXPECT_EQ(u.unit->renders(), 1u);
    for (UInt32 c = 0; c < 2; ++c) {
        EXPECT_EQ(out.list->mBuffers[c].mNumberChannels, 1u);
        // 64 frames of 4-byte floats make 256 bytes in each mono buffer.
        EXPECT_EQ(out.list->mBuffers[c].mDataByteSize, 64u * 4u);
    }
}

TEST_F(Render, NullHostPointersGetInputBuffersInPlaceOrTheOutputScratch) {
    // With in-place processing on, the host is handed the input scratch buffer that was processed;
    // with it off, the separate output scratch buffer.
    for (UInt32 inPlace : {1u, 0u}) {
        SCOPED_TRACE(inPlace);
        ASSERT_EQ(setInPlace(inPlace), noErr);
        Buffers out(2, 32, /*hostMemory=*/false);
        ASSERT_EQ(renderOnce(u.au, out.list, 32), noErr);
        const float* base =
            inPlace ? u.unit->inputScratchBuffer().data() : u.unit->outputScratchBuffer().data();
        for (UInt32 c = 0; c < 2; ++c) {
            // Channels lie 256 floats apart, the frame limit, even though only 32 frames are
            // rendered. Channel 1 therefore starts at base + 256.
            EXPECT_EQ(out.channel(c), base + c * 256);
            EXPECT_FLOAT_EQ(out.channel(c)[5], float(c * 1000 + 5 + 1));
        }
    }
}

TEST_F(Render, BypassCopiesInputWithoutProcessing) {
    // 12 dB is a gain of nearly 4, so any processing would show in the samples compared below.
    setGain(12.0f);
    ASSERT_EQ(setBypass(1), noErr);
    Buffers out(2, 100);
    ASSERT_EQ(renderOnce(u.au, out.list, 100), noErr);
    // Compared exactly, without a float tolerance, because bypass has to pass the samples on
    // unchanged.
    for (UInt32 c = 0; c < 2; ++c)
        for (UInt32 i = 0; i < 100; ++i)
            ASSERT_EQ(out.data[c][i], float(c * 1000 + i + 1));
    EXPECT_EQ(u.unit->processCalls, 0);
    // A bypassed render doesn't advance this count, while the notifications below still run.
    EXPECT_EQ(u.unit->renders(), 0u);
    // 4 is the pre-render flag and 8 the post-render flag.
    EXPECT_EQ(log.flags, (std::vector<UInt32>{4, 8}));

    // In place with null host pointers there is nothing to copy.
    Buffers inPlace(2, 100, false);
    ASSERT_EQ(renderOnce(u.au, inPlace.list, 100), noErr);
    EXPECT_EQ(inPlace.channel(1)[99], float(1000 + 99 + 1));
}

TEST(RenderMono, BypassOfMoreOutputsThanInputsRepeatsTheLastInput) {
    const AudioComponentDescription d{kEffect, fourCC("Mono"), kManufacturer, 0, 0};
    // The unit is built directly with one input and two output channels, and the test calls its
    // methods instead of going through the AudioUnit functions.
    TestUnit unit(nullptr, d, testPresets(), {{1, 2}});
    ASSERT_EQ(unit.setFormat(kAudioUnitScope_Input, floatFormat(44100, 1), 0), noErr);
    ASSERT_EQ(unit.initialize(), noErr);
    Source src;
    AURenderCallbackStruct cb = src.asCallback();
    ASSERT_EQ(unit.setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb,
                               sizeof cb),
              noErr);
    UInt32 on = 1;
    // The scope passed as 0 is the global scope.
    ASSERT_EQ(unit.setProperty(kAudioUnitProperty_BypassEffect, 0, 0, &on, sizeof on), noErr);
    Buffers out(2, 8);
    AudioTimeStamp ts{};
    ASSERT_EQ(unit.render(nullptr, &ts, 0, 8, out.list), noErr);
    EXPECT_EQ(out.data[0], out.data[1]);
    // Frame 3 of the only input channel is 0 * 1000 + 3 + 1 = 4, and it has to appear in the
    // second output as well.
    EXPECT_EQ(out.data[1][3], 4.0f);
}

TEST_F(Render, EachNotificationGetsItsOwnCopyOfTheCallersFlags) {
    FlagLog second;
    // If both callbacks shared one flag word, this bit would show up in the second log, for
    // example as 0x214 instead of 0x204.
    log.setBit = 0x10;
    ASSERT_EQ(AudioUnitAddRenderNotify(u.au, &FlagLog::proc, &second), noErr);
    Buffers out(2, 16);
    AudioUnitRenderActionFlags hostFlags = kAudioUnitRenderAction_DoNotCheckRenderArgs;
    ASSERT_EQ(renderOnce(u.au, out.list, 16, &hostFlags), noErr);
    // The caller's 0x200 is kept and the phase is added: 0x200 + 4 before the render and 0x200 + 8
    // after it.
    EXPECT_EQ(log.flags, (std::vector<UInt32>{0x204, 0x208}));
    EXPECT_EQ(second.flags, (std::vector<UInt32>{0x204, 0x208}));
    // Neither the phase bits nor the bit set by the first callback reach the caller's own word.
    EXPECT_EQ(hostFlags, UInt32(kAudioUnitRenderAction_DoNotCheckRenderArgs));

    log.flags.clear();
    AudioTimeStamp ts{};
    // A null flag pointer is accepted and counts as no flags, so only the phase bits remain.
    ASSERT_EQ(AudioUnitRender(u.au, nullptr, &ts, 0, 16, out.list), noErr);
    EXPECT_EQ(log.flags, (std::vector<UInt32>{4, 8}));
}

TEST_F(Render, FailedPullReportsTheErrorAndLeavesTheOutputAlone) {
    struct Case {
        const char* name;
        bool disconnect;
        OSStatus pullResult;
        OSStatus expected;
    };
    // The order matters: the second row removes the callback and nothing connects it again, so a
    // row that needs the source must come before it.
    const Case cases[] = {
        {"upstream fails", false, -1234, -1234},
        {"no input", true, noErr, kAudioUnitErr_NoConnection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.flags.clear();
        src.result = c.pullResult;
        if (c.disconnect) {
            // Setting a callback struct with a null function disconnects the input.
            AURenderCallbackStruct none{};
            ASSERT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_SetRenderCallback,
                                           kAudioUnitScope_Input, 0, &none, sizeof none),
                      noErr);
        }
        Buffers out(2, 16);
        EXPECT_EQ(renderOnce(u.au, out.list, 16), c.expected);
        // 0x108 is the post-render flag 8 plus the post-render error flag 0x100. The pre-render
        // call still comes first, because the pull fails only after it.
        EXPECT_EQ(log.flags, (std::vector<UInt32>{4, 0x108}));
        // The host's samples keep their fill value of -7, so a failed pull writes neither silence
        // nor partial data.
        EXPECT_EQ(out.data[0], std::vector<float>(16, -7.0f));
        EXPECT_EQ(u.unit->processCalls, 0);
        EXPECT_EQ(u.unit->renders(), 0u);

        Buffers nulls(2, 16, false);
        EXPECT_EQ(renderOnce(u.au, nulls.list, 16), c.expected);
        // Even on failure, null host pointers are replaced with the output scratch buffer, where
        // channel 1 starts 256 floats in.
        EXPECT_EQ(nulls.channel(1), u.unit->outputScratchBuffer().data() + 256);
    }
}

TEST_F(Render, UpstreamMayReplaceTheInputPointers) {
    // Static because the unit and the test use these samples after the callback has returned, and
    // because a function of a local struct can't use the test's automatic variables.
    static float own[2][256];
    struct Replacing {
        static OSStatus proc(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                             UInt32 frames, AudioBufferList* io) {
            for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
                for (UInt32 i = 0; i < frames; ++i)
                    own[c][i] = 0.5f + c;
                // Points the list at its own memory instead of filling the buffers offered, so the
                // unit has to read the pointers again after the pull.
                io->mBuffers[c].mData = own[c];
            }
            return noErr;
        }
    };
    AURenderCallbackStruct cb{&Replacing::proc, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &cb, sizeof cb),
              noErr);
    Buffers out(2, 16, false);
    ASSERT_EQ(renderOnce(u.au, out.list, 16), noErr);
    // Process reads the upstream memory directly, without a copy into the input scratch buffer.
    EXPECT_EQ(u.unit->last.in[0], own[0]);
    EXPECT_EQ(u.unit->last.in[1], own[1]);
    EXPECT_EQ(out.channel(1), own[1]); // in place on the upstream buffer
    EXPECT_EQ(out.channel(1)[0], 1.5f);
}

TEST_F(Render, PullsThroughAConnectionToAnUpstreamUnit) {
    // Uses the same rate and channel count as the fixture's unit, but has its own source, so the
    // pull counts show which path was taken.
    EffectUnit upstream;
    Source upstreamSrc;
    ASSERT_EQ(setFormats(upstream.au, 48000, 2), noErr);
    ASSERT_EQ(connectSource(upstream.au, upstreamSrc), noErr);
    ASSERT_EQ(AudioUnitSetParameter(upstream.au, kGain, kAudioUnitScope_Global, 0, 6.0f, 0), noErr);
    ASSERT_EQ(AudioUnitInitialize(upstream.au), noErr);

    // Connects output 0 of the upstream unit to input 0 of the unit under test, which is already
    // initialized at this point.
    AudioUnitConnection conn{upstream.au, 0, 0};
    ASSERT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input,
                                   0, &conn, sizeof conn),
              noErr);
    Buffers out(2, 32);
    ASSERT_EQ(renderOnce(u.au, out.list, 32), noErr);
    EXPECT_EQ(src.pulls, 0); // the connection replaced the callback
    EXPECT_EQ(upstreamSrc.pulls, 1);
    // 6 dB is a gain of about 1.995, so the input 1011 at channel 1, frame 10 arrives as roughly
    // 2017. The second unit adds no gain of its own.
    const float g = std::pow(10.0f, 6.0f / 20.0f);
    EXPECT_FLOAT_EQ(out.data[1][10], g * (1000 + 10 + 1));
}

TEST_F(Render, ProcessRunsWithDenormalsFlushedAndTheCallersModeComesBack) {
#if !ORV_HAVE_MXCSR
    GTEST_SKIP() << "no MXCSR on this processor";
#else
    src.useConstant = true;
    src.constant = 1e-40f; // a denormal input
    // Starts with the flush bits cleared, so finding them set inside process proves that the
    // render call set them.
    const unsigned before = _mm_getcsr() & ~orv::kFlushDenormalsBits;
    _mm_setcsr(before);
    Buffers out(2, 8);
    ASSERT_EQ(renderOnce(u.au, out.list, 8), noErr);
    EXPECT_EQ(u.unit->last.mxcsr & orv::kFlushDenormalsBits, orv::kFlushDenormalsBits);
    // Checks a denormal operand and a denormal product separately, since flushing results alone
    // would not make denormal inputs read as zero.
    EXPECT_EQ(u.unit->last.denormalInput, 0.0f);
    EXPECT_EQ(u.unit->last.denormalProduct, 0.0f);
    // Still on for the post-render notification, back to the caller's word after.
    EXPECT_EQ(log.mxcsr & orv::kFlushDenormalsBits, orv::kFlushDenormalsBits);
    // Compares the whole control word, not only the flush bits, so every other setting of the
    // caller must survive too.
    EXPECT_EQ(_mm_getcsr(), before);

    // The error path restores the word as well.
    src.result = -1;
    EXPECT_EQ(renderOnce(u.au, out.list, 8), -1);
    EXPECT_EQ(_mm_getcsr(), before);
#endif
}

TEST(RenderSidechain, SecondInputBusIsPulledAsBusOne) {
    EffectUnit u;
    // Comes before the format and the source are set on input bus 1, the sidechain bus.
    u.unit->enableSidechain();
    // Three channels here, unlike the stereo output, show that the sidechain has a channel count
    // of its own.
    ASSERT_EQ(setStreamFormat(u.au, kAudioUnitScope_Input, floatFormat(44100, 3), 1), noErr);
    Source main, side;
    ASSERT_EQ(connectSource(u.au, main, 0), noErr);
    ASSERT_EQ(connectSource(u.au, side, 1), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    Buffers out(2, 16);
    ASSERT_EQ(renderOnce(u.au, out.list, 16), noErr);
    EXPECT_EQ(side.lastBus, 1u);
    ASSERT_EQ(u.unit->sidechainChannels(), 3u);
    // Channel 2, frame 4 of the side source is 2 * 1000 + 4 + 1 = 2005.
    EXPECT_EQ(u.unit->sidechainChannel(2)[4], 2000.0f + 4 + 1);

    side.result = -5; // a failing sidechain leaves the main render alone
    EXPECT_EQ(renderOnce(u.au, out.list, 16), noErr);
    // After a failed sidechain pull the channel count drops to 0, so the samples of the previous
    // render are no longer offered.
    EXPECT_EQ(u.unit->sidechainChannels(), 0u);
}

// --- Instrument path ------------------------------------------------------------------------

TEST(RenderInstrument, ProcessIsSlicedAtQueuedEvents) {
    // The tag is sent as the note number of a note-on message, which lets the recorded steps show
    // which event arrived when.
    struct Event {
        UInt32 offset;
        UInt32 tag;
    };
    struct Case {
        const char* name;
        UInt32 frames;
        std::vector<Event> events;
        std::string expected; // M<tag> for an event, P<frames> for a process call
    };
    // Events are ordered by offset, and equal offsets keep their queuing order. In the first row,
    // two events at 0 come before any audio, then 100 frames, the event at 100 and the remaining
    // 156 frames. An offset past the end, such as 300 in 256 frames, is delivered after the last
    // slice of the same render. Empty slices make no process call.
    const Case cases[] = {
        {"offsets 0, 0 and 100", 256, {{0, 1}, {0, 2}, {100, 3}}, "M1 M2 P100 M3 P156"},
        {"beyond the buffer", 256, {{300, 1}, {10, 2}}, "P10 M2 P246 M1"},
        {"stable by offset", 256, {{100, 1}, {0, 2}, {100, 3}}, "M2 P100 M1 M3 P156"},
        {"last frame", 4, {{3, 1}}, "P3 M1 P1"},
        {"no frames", 0, {{0, 1}, {5, 2}}, "M1 M2"},
        {"no events", 64, {}, "P64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new unit for each row, so that no queued events or recorded steps carry over.
        InstrumentUnit u;
        ASSERT_EQ(setStreamFormat(u.au, kAudioUnitScope_Output, floatFormat(48000, 2)), noErr);
        ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
        for (const Event& e : c.events)
            ASSERT_EQ(u.unit->midiEvent(0x90, e.tag, 64, e.offset), noErr);

        // Allocates at least one frame for the row that renders none, while the render call still
        // gets the true count of 0.
        Buffers out(2, std::max<UInt32>(c.frames, 1), false);
        ASSERT_EQ(renderOnce(u.au, out.list, c.frames), noErr);
        std::string got;
        // Joins the recorded steps with single spaces, for example "P3 M1 P1", so that one string
        // comparison checks order, kinds and values together.
        for (std::size_t i = 0; i < u.unit->stepCount; ++i) {
            if (i) got += ' ';
            got += u.unit->steps[i].kind;
            got += std::to_string(u.unit->steps[i].value);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(u.unit->last.in[0], nullptr);
        // The count stays 0 on the instrument path, even in the rows where process ran.
        EXPECT_EQ(u.unit->renders(), 0u);
    }
}

} // namespace
