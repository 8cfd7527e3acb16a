// Audio Unit properties: existence, size, writability and errors by scope and
// element; stream formats with their notifications; the writable properties and
// what reading them hands out.
#include "TestUnits.h"

#include "framework/au/ViewFactory.h"

#include <filesystem>
#include <string>

using namespace orvtest;

namespace {

// Most tests here are tables: a row names a property, scope and element, and the test compares the
// status, the value read back and often the notifications sent. PropertyLog supplies that last
// part by collecting calls in order, and expectInfo handles the rows about size and writability.
// Several kinds of unit are opened (an effect, an instrument, one without presets, one with a
// sidechain) because some answers depend on the unit and on whether it is initialized. Sizes
// passed to a read go both ways, so they are set again before a variable is reused.
constexpr AudioUnitScope G = kAudioUnitScope_Global;
constexpr AudioUnitScope I = kAudioUnitScope_Input;
constexpr AudioUnitScope O = kAudioUnitScope_Output;

// Records property notifications in order.
struct PropertyLog {
    struct Call {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        // Whole vectors of calls can then be compared in one expectation, which checks the order
        // and the absence of extra calls too.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    static void proc(void* self, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement element) {
        static_cast<PropertyLog*>(self)->calls.push_back({id, scope, element});
    }
    // The log registers its own address and never removes it, so it must not move or go away while
    // writes to the unit can still notify. The registration status is ignored; a failure shows as
    // missing calls.
    void listen(AudioUnit au, std::initializer_list<AudioUnitPropertyID> ids) {
        for (AudioUnitPropertyID id : ids)
            AudioUnitAddPropertyListener(au, id, &proc, this);
    }
};

// Size and writability count only when the result is noErr, so rows that expect an error leave
// them at their defaults.
struct InfoCase {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus result;
    UInt32 size = 0;
    bool writable = false;
};

void expectInfo(AudioUnit au, const InfoCase& c) {
    SCOPED_TRACE("property " + std::to_string(c.id) + " scope " + std::to_string(c.scope) +
                 " element " + std::to_string(c.element));
    // Neither 12345 nor 7 is an answer any row expects, so finding them intact after an error
    // proves that the outputs weren't touched.
    UInt32 size = 12345;
    Boolean writable = 7;
    EXPECT_EQ(AudioUnitGetPropertyInfo(au, c.id, c.scope, c.element, &size, &writable), c.result);
    if (c.result == noErr) {
        EXPECT_EQ(size, c.size);
        // Any non-zero Boolean counts as true, so the comparison goes through != 0 rather than
        // against 1.
        EXPECT_EQ(writable != 0, c.writable);
    } else {
        EXPECT_EQ(size, 12345u); // nothing written on an error
        EXPECT_EQ(writable, 7);
    }
}

TEST(Properties, InfoOfAnEffectBeforeInitialize) {
    EffectUnit u;
    // Sizes follow from the types on a 64-bit build: a connection is a pointer and two 32-bit
    // numbers, 16 bytes; the parameter list is six visible ids of 4 bytes, 24. Input scope has no
    // parameters but is valid, hence size 0 without an error. For the parameter properties the
    // element is the parameter id, so a bad one gives a parameter or property error, not an
    // element error. ElementCount answers even for scope 9 and element 9, and a wrong scope is
    // reported ahead of a missing value-string list.
    const InfoCase cases[] = {
        {kAudioUnitProperty_ClassInfo, G, 0, noErr, 8, true},
        {kAudioUnitProperty_ClassInfo, I, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_MakeConnection, I, 0, noErr, 16, true},
        {kAudioUnitProperty_MakeConnection, I, 1, kAudioUnitErr_InvalidElement},
        {kAudioUnitProperty_MakeConnection, O, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_SampleRate, O, 0, noErr, 8, true},
        {kAudioUnitProperty_SampleRate, I, 0, noErr, 8, true},
        {kAudioUnitProperty_SampleRate, I, 1, kAudioUnitErr_InvalidElement},
        {kAudioUnitProperty_SampleRate, G, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_ParameterList, G, 0, noErr, 6 * 4, false},
        {kAudioUnitProperty_ParameterList, I, 0, noErr, 0, false},
        {kAudioUnitProperty_ParameterInfo, G, kTrim, noErr, 104, false},
        {kAudioUnitProperty_ParameterInfo, G, kParamCount, kAudioUnitErr_InvalidParameter},
        {kAudioUnitProperty_ParameterInfo, O, kGain, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_StreamFormat, O, 0, noErr, 40, true},
        {kAudioUnitProperty_StreamFormat, O, 1, kAudioUnitErr_InvalidElement},
        {kAudioUnitProperty_StreamFormat, G, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_ElementCount, 9, 9, noErr, 4, false},
        {kAudioUnitProperty_Latency, G, 0, noErr, 8, false},
        {kAudioUnitProperty_Latency, O, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_SupportedNumChannels, G, 0, noErr, 8, false},
        {kAudioUnitProperty_MaximumFramesPerSlice, G, 0, noErr, 4, true},
        {kAudioUnitProperty_ParameterValueStrings, G, kMode, noErr, 8, false},
        {kAudioUnitProperty_ParameterValueStrings, G, kGain, kAudioUnitErr_InvalidProperty},
        {kAudioUnitProperty_ParameterValueStrings, G, 99, kAudioUnitErr_InvalidProperty},
        {kAudioUnitProperty_ParameterValueStrings, I, kMode, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_TailTime, G, 0, noErr, 8, false},
        {kAudioUnitProperty_BypassEffect, G, 0, noErr, 4, true},
        {kAudioUnitProperty_BypassEffect, O, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_LastRenderError, G, 0, noErr, 4, false},
        {kAudioUnitProperty_SetRenderCallback, I, 0, noErr, 16, true},
        {kAudioUnitProperty_SetRenderCallback, G, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_FactoryPresets, G, 0, noErr, 8, false},
        {kAudioUnitProperty_HostCallbacks, G, 0, noErr, 40, true},
        {kAudioUnitProperty_InPlaceProcessing, G, 0, noErr, 4, true},
        {kAudioUnitProperty_ElementName, I, 1, kAudioUnitErr_InvalidProperty},
        {kAudioUnitProperty_CocoaUI, G, 0, kAudioUnitErr_InvalidProperty}, // no panel
        {kAudioUnitProperty_PresentPreset, G, 0, noErr, 16, true},
        {kAudioUnitProperty_PresentPreset, I, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_OfflineRender, G, 0, noErr, 4, true},
        {kAudioUnitProperty_PresentationLatency, I, 0, noErr, 8, true},
        {kAudioUnitProperty_PresentationLatency, G, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_ShouldAllocateBuffer, O, 0, noErr, 4, true},
        {orv::kRenderStatusProperty, G, 0, noErr, 8, false},
        {orv::kRenderStatusProperty, O, 0, kAudioUnitErr_InvalidScope},
        {kSelfProperty, G, 0, noErr, sizeof(void*), false},
        {kSelfProperty, I, 0, kAudioUnitErr_InvalidScope},
        {64002, G, 0, kAudioUnitErr_InvalidProperty},
        {5, G, 0, kAudioUnitErr_InvalidProperty},
        {63999, G, 0, kAudioUnitErr_InvalidProperty},
    };
    for (const InfoCase& c : cases)
        expectInfo(u.au, c);

    // Both output pointers are optional.
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.au, kAudioUnitProperty_Latency, G, 0, nullptr, nullptr),
              noErr);
}

TEST(Properties, InfoThatDependsOnTheUnit) {
    EffectUnit u;
    // Initializing turns the format and sample rate read-only as far as the info call reports;
    // size and status stay the same.
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    for (const InfoCase& c : {InfoCase{kAudioUnitProperty_StreamFormat, O, 0, noErr, 40, false},
                              InfoCase{kAudioUnitProperty_SampleRate, I, 0, noErr, 8, false}})
        expectInfo(u.au, c);

    // An instrument has no input bus, and the two input properties say so differently: the stream
    // format finds no element 0, while the render callback refuses the whole scope.
    InstrumentUnit inst;
    for (const InfoCase& c :
         {InfoCase{kAudioUnitProperty_BypassEffect, G, 0, kAudioUnitErr_InvalidProperty},
          InfoCase{kAudioUnitProperty_InPlaceProcessing, G, 0, kAudioUnitErr_InvalidProperty},
          InfoCase{kAudioUnitProperty_StreamFormat, I, 0, kAudioUnitErr_InvalidElement},
          InfoCase{kAudioUnitProperty_SetRenderCallback, I, 0, kAudioUnitErr_InvalidScope},
          InfoCase{kAudioUnitProperty_StreamFormat, O, 0, noErr, 40, true}})
        expectInfo(inst.au, c);

    PresetlessEffect bare;
    expectInfo(bare.au, {kAudioUnitProperty_FactoryPresets, G, 0, kAudioUnitErr_InvalidProperty});

    EffectUnit side;
    // The sidechain is input bus 1. It makes element 1 valid for stream formats, still refuses
    // element 2, and is the only input bus with a name: bus 0 keeps answering InvalidProperty.
    side.unit->enableSidechain();
    for (const InfoCase& c :
         {InfoCase{kAudioUnitProperty_StreamFormat, I, 1, noErr, 40, true},
          InfoCase{kAudioUnitProperty_StreamFormat, I, 2, kAudioUnitErr_InvalidElement},
          InfoCase{kAudioUnitProperty_ElementName, I, 1, noErr, 8, false},
          InfoCase{kAudioUnitProperty_ElementName, I, 0, kAudioUnitErr_InvalidProperty}})
        expectInfo(side.au, c);
}

TEST(Properties, ElementCountPerScope) {
    EffectUnit effect, side;
    InstrumentUnit inst;
    side.unit->enableSidechain();
    struct Case {
        AudioUnit au;
        AudioUnitScope scope;
        UInt32 count;
    };
    // A scope the unit has no buses in, such as 4, or input on an instrument, yields a count of 0
    // with noErr instead of a scope error.
    for (const Case& c : {Case{effect.au, G, 1}, Case{effect.au, O, 1}, Case{effect.au, I, 1},
                          Case{effect.au, 4, 0}, Case{inst.au, I, 0}, Case{side.au, I, 2}}) {
        // Starting from 99 keeps a call that succeeds without writing from passing as a count of
        // 0.
        UInt32 n = 99, size = 4;
        ASSERT_EQ(
            AudioUnitGetProperty(c.au, kAudioUnitProperty_ElementCount, c.scope, 0, &n, &size),
            noErr);
        EXPECT_EQ(n, c.count) << "scope " << c.scope;
    }
    CFStringRef name = nullptr;
    UInt32 size = sizeof name;
    ASSERT_EQ(AudioUnitGetProperty(side.au, kAudioUnitProperty_ElementName, I, 1, &name, &size),
              noErr);
    // The C string points into the CFString, so it has to be compared before the release. The
    // caller owns the string that this property hands out.
    EXPECT_STREQ(CFStringGetCStringPtr(name, kCFStringEncodingUTF8), "Sidechain");
    CFRelease(name);
}

TEST(Properties, GetChecksItsBufferAndNeverWritesOnError) {
    EffectUnit u;
    CFPropertyListRef info = nullptr;
    // ClassInfo needs 8 bytes for its pointer. With 4 announced the read is refused, and both the
    // pointer and the size must keep their values.
    UInt32 size = 4;
    EXPECT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_ClassInfo, G, 0, &info, &size),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(size, 4u);
    // A null data pointer is no way to ask for the size: it gives paramErr, just as a null size
    // pointer does below. The info call is the one that answers size questions.
    EXPECT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_Latency, G, 0, nullptr, &size),
              paramErr);
    Float64 latency = 0;
    EXPECT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_Latency, G, 0, &latency, nullptr),
              paramErr);
    // A bigger buffer is fine; the size comes back exact.
    Float64 big[4] = {};
    // Four Float64 make 32 bytes on the way in; on return the size is the 8 bytes really written,
    // so only big[0] holds a result.
    size = sizeof big;
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_TailTime, G, 0, big, &size), noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(big[0], 1.5);
    size = 8;
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_Latency, G, 0, &latency, &size), noErr);
    EXPECT_EQ(latency, 0.25);
    size = sizeof big;
    // The callback and the connection can be written but not read. The info call reports both as
    // existing and writable, yet a read answers InvalidProperty however large the buffer is.
    EXPECT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_SetRenderCallback, I, 0, big, &size),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_MakeConnection, I, 0, big, &size),
              kAudioUnitErr_InvalidProperty);
}

TEST(Properties, ReadOnlyAndUnknownPropertiesRefuseWrites) {
    EffectUnit u;
    // At 128 bytes the blob is larger than the values these properties report, so a refusal can't
    // be blamed on a short buffer.
    std::uint8_t blob[128] = {};
    for (AudioUnitPropertyID id : std::initializer_list<AudioUnitPropertyID>{
             kAudioUnitProperty_ParameterList, kAudioUnitProperty_Latency,
             kAudioUnitProperty_TailTime, kAudioUnitProperty_SupportedNumChannels,
             kAudioUnitProperty_FactoryPresets, kAudioUnitProperty_LastRenderError,
             kAudioUnitProperty_ElementCount, orv::kRenderStatusProperty, kSelfProperty})
        EXPECT_EQ(AudioUnitSetProperty(u.au, id, G, 0, blob, sizeof blob),
                  kAudioUnitErr_PropertyNotWritable)
            << id;
    // Tested apart from the loop because its element has to be a valid parameter id; 104 is the
    // exact size that the info call reports.
    EXPECT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_ParameterInfo, G, kGain, blob, 104),
              kAudioUnitErr_PropertyNotWritable);
    // An id the unit doesn't know is InvalidProperty, which tells a host something different from
    // a known property that can't be written.
    EXPECT_EQ(AudioUnitSetProperty(u.au, 5, G, 0, blob, 4), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_BypassEffect, G, 0, nullptr, 4),
              paramErr);
    // Too-small values.
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        UInt32 size;
    };
    // Each size falls short of the one the info call gives, in some rows by a single byte: 39 of
    // 40 for a stream format, 15 of 16 for a connection. HostCallbacks is left out because it
    // accepts shorter values, as its own test shows.
    for (const Case& c :
         {Case{kAudioUnitProperty_ClassInfo, G, 7}, Case{kAudioUnitProperty_MakeConnection, I, 15},
          Case{kAudioUnitProperty_SampleRate, O, 4}, Case{kAudioUnitProperty_StreamFormat, O, 39},
          Case{kAudioUnitProperty_MaximumFramesPerSlice, G, 2},
          Case{kAudioUnitProperty_BypassEffect, G, 3},
          Case{kAudioUnitProperty_SetRenderCallback, I, 8},
          Case{kAudioUnitProperty_InPlaceProcessing, G, 1},
          Case{kAudioUnitProperty_PresentPreset, G, 8},
          Case{kAudioUnitProperty_OfflineRender, G, 0},
          Case{kAudioUnitProperty_PresentationLatency, O, 4}})
        EXPECT_EQ(AudioUnitSetProperty(u.au, c.id, c.scope, 0, blob, c.size),
                  kAudioUnitErr_InvalidPropertyValue)
            << c.id;
}

// --- Stream formats -------------------------------------------------------------------------

TEST(StreamFormats, AcceptedFormatsAreStoredCanonicallyAndAnnouncedOnce) {
    EffectUnit u;
    PropertyLog log;
    log.listen(u.au, {kAudioUnitProperty_StreamFormat, kAudioUnitProperty_SampleRate});

    auto f = floatFormat(48000, 2);
    // The flags still describe non-interleaved float samples; only the packed bit is missing, and
    // that alone must not get the format refused.
    f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved; // not packed
    f.mBytesPerPacket = 99;                                                      // not examined
    ASSERT_EQ(setStreamFormat(u.au, I, f), noErr);
    // Property 8 is the stream format and 2 the sample rate. The unit starts at 44100 Hz, so
    // moving to 48000 changes both, and the format is announced first.
    EXPECT_EQ(log.calls, (std::vector<PropertyLog::Call>{{8, I, 0}, {2, I, 0}}));

    AudioStreamBasicDescription got{};
    UInt32 size = sizeof got;
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_StreamFormat, I, 0, &got, &size),
              noErr);
    const auto canonical = floatFormat(48000, 2);
    // Comparing all 40 bytes proves that the unit rebuilt the description: the missing packed flag
    // is back, and the 99 bytes per packet passed in are gone.
    EXPECT_EQ(std::memcmp(&got, &canonical, sizeof got), 0);

    log.calls.clear();
    // Writing the format already in place succeeds but announces nothing, so a host that repeats
    // itself triggers no listeners.
    ASSERT_EQ(setStreamFormat(u.au, I, floatFormat(48000, 2)), noErr);
    EXPECT_TRUE(log.calls.empty());

    // The output bus is separate; the sample-rate property changes only the rate.
    Float64 rate = 96000;
    ASSERT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_SampleRate, O, 0, &rate, sizeof rate),
              noErr);
    // A rate set through its own property is still a format change, so the output bus sends the
    // same pair in the same order.
    EXPECT_EQ(log.calls, (std::vector<PropertyLog::Call>{{8, O, 0}, {2, O, 0}}));
    size = sizeof got;
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_StreamFormat, O, 0, &got, &size),
              noErr);
    EXPECT_EQ(got.mSampleRate, 96000);
    EXPECT_EQ(got.mChannelsPerFrame, 2u);
    size = sizeof rate;
    // The input bus keeps the 48000 set earlier, although the output now runs at 96000.
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_SampleRate, I, 0, &rate, &size), noErr);
    EXPECT_EQ(rate, 48000);
}

TEST(StreamFormats, RefusedFormatsChangeNothing) {
    struct Case {
        const char* name;
        void (*change)(AudioStreamBasicDescription&);
    };
    // A row spoils one aspect of a format that is otherwise acceptable, so the refusal can only
    // come from that. The integer row changes flags, bits and bytes together to stay consistent in
    // itself. NaN needs its own row because it is neither below 8000 nor above 768000: a check
    // that only rejects values outside the limits would let it through.
    const Case cases[] = {
        {"interleaved", [](auto& f) { f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked; }},
        {"16-bit integer",
         [](auto& f) {
             f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsNonInterleaved;
             f.mBitsPerChannel = 16;
             f.mBytesPerFrame = 2;
         }},
        {"not linear PCM", [](auto& f) { f.mFormatID = 0x61616320; }},
        {"two frames per packet", [](auto& f) { f.mFramesPerPacket = 2; }},
        {"9 channels", [](auto& f) { f.mChannelsPerFrame = 9; }},
        {"0 channels", [](auto& f) { f.mChannelsPerFrame = 0; }},
        {"3 channels, not in the layouts", [](auto& f) { f.mChannelsPerFrame = 3; }},
        {"4000 Hz", [](auto& f) { f.mSampleRate = 4000; }},
        {"768001 Hz", [](auto& f) { f.mSampleRate = 768001; }},
        {"NaN rate", [](auto& f) { f.mSampleRate = std::nan(""); }},
    };
    EffectUnit u;
    PropertyLog log;
    log.listen(u.au, {kAudioUnitProperty_StreamFormat, kAudioUnitProperty_SampleRate});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (AudioUnitScope scope : {I, O}) {
            // The base is mono at 48000 while the unit holds stereo at 44100, so a partly stored
            // format would show in either field read back below.
            auto f = floatFormat(48000, 1);
            c.change(f);
            EXPECT_EQ(setStreamFormat(u.au, scope, f), kAudioUnitErr_FormatNotSupported);
            AudioStreamBasicDescription got{};
            UInt32 size = sizeof got;
            AudioUnitGetProperty(u.au, kAudioUnitProperty_StreamFormat, scope, 0, &got, &size);
            EXPECT_EQ(got.mSampleRate, 44100);
            EXPECT_EQ(got.mChannelsPerFrame, 2u);
        }
    }
    EXPECT_TRUE(log.calls.empty());
    // The limits themselves are accepted.
    EXPECT_EQ(setStreamFormat(u.au, I, floatFormat(8000, 1)), noErr);
    EXPECT_EQ(setStreamFormat(u.au, I, floatFormat(768000, 1)), noErr);
}

TEST(StreamFormats, OnlyUnchangedFormatsAreAcceptedWhileInitialized) {
    EffectUnit u;
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    EXPECT_EQ(setStreamFormat(u.au, O, floatFormat(48000, 2)), kAudioUnitErr_Initialized);
    EXPECT_EQ(setStreamFormat(u.au, I, floatFormat(44100, 1)), kAudioUnitErr_Initialized);
    // The info call reports the rate as read-only by now, but writing the current value must
    // succeed: a host may repeat its settings after initializing.
    Float64 rate = 44100;
    EXPECT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_SampleRate, O, 0, &rate, sizeof rate),
              noErr);
    EXPECT_EQ(setStreamFormat(u.au, O, floatFormat(44100, 2)), noErr);
    // The format itself is judged before the initialized state, so 9 channels give
    // FormatNotSupported here and not kAudioUnitErr_Initialized.
    EXPECT_EQ(setStreamFormat(u.au, O, floatFormat(44100, 9)), kAudioUnitErr_FormatNotSupported);
}

TEST(StreamFormats, SidechainBusTakesAnyChannelCount) {
    EffectUnit u;
    u.unit->enableSidechain();
    PropertyLog log;
    log.listen(u.au, {kAudioUnitProperty_StreamFormat});
    // Five channels match none of the unit's layouts. Bus 1 takes them because the sidechain isn't
    // held to those layouts, while the same format on bus 0 is refused below.
    EXPECT_EQ(setStreamFormat(u.au, I, floatFormat(44100, 5), 1), noErr);
    EXPECT_EQ(log.calls, (std::vector<PropertyLog::Call>{{8, I, 1}}));
    EXPECT_EQ(setStreamFormat(u.au, I, floatFormat(44100, 5), 0), kAudioUnitErr_FormatNotSupported);
}

// --- Other writable properties --------------------------------------------------------------

TEST(Properties, MaximumFramesPerSlice) {
    EffectUnit u;
    PropertyLog log;
    log.listen(u.au, {kAudioUnitProperty_MaximumFramesPerSlice});
    auto set = [&](UInt32 frames) {
        return AudioUnitSetProperty(u.au, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, &frames,
                                    sizeof frames);
    };
    // The accepted range is 1 to 65536; 0 and 65537 lie just outside it and must leave the value
    // and the listeners alone.
    EXPECT_EQ(set(0), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(set(65537), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(set(4096), noErr); // unchanged: nothing happens
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(set(65536), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    // Unlike the stream format, the slice size may change while the unit is initialized. The unit
    // then prepares again, so prepareCalls reaches 2: once for the initialize, once for this
    // write.
    EXPECT_EQ(set(512), noErr);
    EXPECT_EQ(u.unit->prepareCalls, 2);
    EXPECT_EQ(u.unit->preparedFrames, 512u);
    // The scratch buffer holds one slice for both output channels, 2 * 512 = 1024 samples, so it
    // has to follow the new size.
    EXPECT_EQ(u.unit->outputScratchBuffer().size(), 2u * 512u);
    // Two writes changed the value, 65536 and 512; the two refused ones and the unchanged 4096
    // were silent.
    EXPECT_EQ(log.calls.size(), 2u);
    UInt32 frames = 0, size = 4;
    ASSERT_EQ(
        AudioUnitGetProperty(u.au, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, &frames, &size),
        noErr);
    EXPECT_EQ(frames, 512u);
}

TEST(Properties, BypassAnnouncesEveryWriteAndResetsBeforeProcessingAgain) {
    EffectUnit u;
    PropertyLog log;
    log.listen(u.au, {kAudioUnitProperty_BypassEffect});
    Source src;
    ASSERT_EQ(connectSource(u.au, src), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    Buffers out(2, 64);
    // An ASSERT inside a lambda leaves only the lambda, so a failed render is recorded while the
    // test goes on.
    auto render = [&] { ASSERT_EQ(renderOnce(u.au, out.list, 64), noErr); };
    auto set = [&](UInt32 v) {
        return AudioUnitSetProperty(u.au, kAudioUnitProperty_BypassEffect, G, 0, &v, sizeof v);
    };
    // Reads the bypass state from the unit's own status property, independently of the property
    // being written.
    auto status = [&] {
        orv::RenderStatus s{};
        UInt32 size = sizeof s;
        EXPECT_EQ(AudioUnitGetProperty(u.au, orv::kRenderStatusProperty, G, 0, &s, &size), noErr);
        return s.bypassed;
    };
    // Initializing may already have reset the unit, so later checks compare with this count rather
    // than with zero.
    const int resetsBefore = u.unit->resetCalls;
    EXPECT_EQ(set(1), noErr);
    // Any non-zero value means bypassed: after 7 the status still reads 1. The repeated write is
    // announced as well, in contrast to stream formats.
    EXPECT_EQ(set(7), noErr);
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(status(), 1u);
    // Rendering while bypassed must not use up or trigger a reset.
    render();
    EXPECT_EQ(u.unit->resetCalls, resetsBefore);
    // Turning bypass off never resets on the caller's thread (the render thread may be
    // processing); the next render resets once, before it processes.
    EXPECT_EQ(set(0), noErr);
    // A second off before any render must not queue a second reset; the render below raises the
    // count by exactly one.
    EXPECT_EQ(set(0), noErr);
    EXPECT_EQ(u.unit->resetCalls, resetsBefore);
    const int processedBefore = u.unit->processCalls;
    render();
    EXPECT_EQ(u.unit->resetCalls, resetsBefore + 1);
    EXPECT_EQ(u.unit->processCalls, processedBefore + 1);
    // The pending reset was consumed by the previous render, so this one processes without
    // resetting again.
    render();
    EXPECT_EQ(u.unit->resetCalls, resetsBefore + 1);
    EXPECT_EQ(status(), 0u);
    // Four writes, four notifications: 1, 7, 0 and 0.
    EXPECT_EQ(log.calls.size(), 4u);
}

TEST(Properties, RenderStatusCountsProcessedRenders) {
    EffectUnit u;
    Source src;
    ASSERT_EQ(connectSource(u.au, src), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    Buffers out(2, 32);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(renderOnce(u.au, out.list, 32), noErr);
    orv::RenderStatus s{};
    UInt32 size = sizeof s;
    ASSERT_EQ(AudioUnitGetProperty(u.au, orv::kRenderStatusProperty, G, 0, &s, &size), noErr);
    // The initialize and the property calls don't count; only the three renders do.
    EXPECT_EQ(s.renderCount, 3u);
    EXPECT_EQ(s.bypassed, 0u);
}

TEST(Properties, CallbackAndConnectionReplaceEachOther) {
    EffectUnit u, upstream;
    // The pull counters reveal which route supplied the input: direct feeds the unit itself,
    // viaUpstream can only be reached through the connected unit.
    Source direct, viaUpstream;
    ASSERT_EQ(connectSource(upstream.au, viaUpstream), noErr);
    // The upstream unit has to be initialized as well, since the connection makes this unit render
    // it.
    ASSERT_EQ(AudioUnitInitialize(upstream.au), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    AudioUnitConnection conn{upstream.au, 0, 0};
    auto connect = [&] {
        return AudioUnitSetProperty(u.au, kAudioUnitProperty_MakeConnection, I, 0, &conn,
                                    sizeof conn);
    };
    Buffers out(2, 8);

    ASSERT_EQ(connect(), noErr);
    // The later write wins. With the callback installed after the connection, the render pulls
    // direct once and leaves the upstream source at 0.
    ASSERT_EQ(connectSource(u.au, direct), noErr);
    ASSERT_EQ(renderOnce(u.au, out.list, 8), noErr);
    EXPECT_EQ(direct.pulls, 1);
    EXPECT_EQ(viaUpstream.pulls, 0);

    // Now the other way round: the connection displaces the callback, so direct stays at 1 while
    // the upstream source rises to 1.
    ASSERT_EQ(connect(), noErr);
    ASSERT_EQ(renderOnce(u.au, out.list, 8), noErr);
    EXPECT_EQ(direct.pulls, 1);
    EXPECT_EQ(viaUpstream.pulls, 1);

    // A connection without a source clears nothing and pulls nothing.
    conn.sourceAudioUnit = nullptr;
    // The null source is accepted, but the next render finds no input: neither the earlier
    // upstream unit nor the earlier callback comes back into use.
    ASSERT_EQ(connect(), noErr);
    EXPECT_EQ(renderOnce(u.au, out.list, 8), kAudioUnitErr_NoConnection);
}

TEST(Properties, SimpleStoredValues) {
    EffectUnit u;
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        UInt32 write, expectRead;
    };
    // The rows run in order on one unit. Flags come back as 0 or 1 whatever was written, so 5 and
    // 9 both read as 1. ShouldAllocateBuffer accepts a 0 but keeps answering 1.
    for (const Case& c : {Case{kAudioUnitProperty_InPlaceProcessing, G, 0, 0},
                          Case{kAudioUnitProperty_InPlaceProcessing, G, 5, 1},
                          Case{kAudioUnitProperty_OfflineRender, G, 9, 1},
                          Case{kAudioUnitProperty_OfflineRender, G, 0, 0},
                          Case{kAudioUnitProperty_ShouldAllocateBuffer, O, 0, 1},
                          Case{kAudioUnitProperty_LastRenderError, G, 0, 0}}) {
        // LastRenderError is read-only, so its row skips the write and checks just that no error
        // is recorded yet.
        if (c.id != kAudioUnitProperty_LastRenderError) {
            ASSERT_EQ(AudioUnitSetProperty(u.au, c.id, c.scope, 0, &c.write, 4), noErr) << c.id;
        }
        UInt32 v = 77, size = 4;
        ASSERT_EQ(AudioUnitGetProperty(u.au, c.id, c.scope, 0, &v, &size), noErr);
        EXPECT_EQ(v, c.expectRead) << c.id;
    }
    Float64 latency = 0.003, got = 0;
    UInt32 size = 8;
    ASSERT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_PresentationLatency, I, 0, &latency, 8),
              noErr);
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_PresentationLatency, O, 0, &got, &size),
              noErr);
    EXPECT_EQ(got, 0.003); // one value for every bus
}

// Only the address matters: the test checks whether the pointer was stored, not what the callback
// returns.
OSStatus beatAndTempo(void*, Float64* beat, Float64* tempo) {
    *beat = 1;
    *tempo = 90;
    return noErr;
}

OSStatus transportState2(void*, Boolean*, Boolean*, Boolean*, Float64*, Boolean*, Float64*,
                         Float64*) {
    return noErr;
}

TEST(Properties, HostCallbacksTakeOnlyWholePointers) {
    HostCallbackInfo full{};
    full.hostUserData = &full;
    full.beatAndTempoProc = &beatAndTempo;
    full.transportStateProc2 = &transportState2;
    struct Case {
        UInt32 size;
        OSStatus result;
        bool userData = false, beat = false, transport2 = false;
    };
    // The structure is five 8-byte pointers: the user data first, the beat and tempo callback
    // second, the newer transport callback last. A size of 16 therefore keeps the first two and
    // leaves the rest null, and 0 stores none. At 48 the extra bytes are ignored. 12 and 39 would
    // cut a pointer in half and are refused, with nothing stored.
    const Case cases[] = {
        {40, noErr, true, true, true},
        {16, noErr, true, true, false},
        {8, noErr, true, false, false},
        {0, noErr, false, false, false},
        {48, noErr, true, true, true},
        {12, kAudioUnitErr_InvalidPropertyValue},
        {39, kAudioUnitErr_InvalidPropertyValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EffectUnit u;
        // The buffer is as long as the largest size in the table, so the 48-byte row reads only
        // memory the test owns; the tail beyond the structure is zero.
        std::uint8_t bytes[48] = {};
        std::memcpy(bytes, &full, sizeof full);
        EXPECT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_HostCallbacks, G, 0, bytes, c.size),
                  c.result);
        HostCallbackInfo got{};
        UInt32 size = sizeof got;
        ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_HostCallbacks, G, 0, &got, &size),
                  noErr);
        EXPECT_EQ(got.hostUserData != nullptr, c.userData);
        EXPECT_EQ(got.beatAndTempoProc != nullptr, c.beat);
        EXPECT_EQ(got.transportStateProc2 != nullptr, c.transport2);
        // What the property hands out must match the unit's own copy byte for byte, including the
        // pointers this test never set.
        EXPECT_EQ(std::memcmp(&got, &u.unit->hostCallbackInfo(), sizeof got), 0);
    }
}

// --- Parameters and presets as properties ---------------------------------------------------

TEST(Properties, ParameterListSkipsHiddenParameters) {
    EffectUnit u;
    // There is room for 8 ids, or 32 bytes. The size must shrink to the 24 in use, and the hidden
    // kLegacy must be absent although it can be written.
    AudioUnitParameterID ids[8] = {};
    UInt32 size = sizeof ids;
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_ParameterList, G, 0, ids, &size),
              noErr);
    ASSERT_EQ(size, 24u);
    EXPECT_EQ(std::vector<AudioUnitParameterID>(ids, ids + 6),
              (std::vector<AudioUnitParameterID>{kGain, kMode, kAutoGain, kOutput, kLevel, kTrim}));
}

TEST(Properties, ParameterInfoDescribesEachParameter) {
    EffectUnit u;
    struct Case {
        TestParam id;
        const char* name;
        UInt32 flags;
        const char* unitName;
    };
    // The common flags 0xC8000000 are writable, readable and has-a-CFString-name. The switch adds
    // bit 28 for global meta, since moving it changes another parameter. The meter loses the
    // writable bit 31 and gains the meter bit 15.
    const Case cases[] = {
        {kGain, "GAIN", 0xC8000000, nullptr},
        {kAutoGain, "AUTO GAIN", 0xD8000000, nullptr}, // the lock switch is global meta
        {kLevel, "LEVEL", 0x48008000, nullptr},
        {kTrim, "TRIM", 0xC8000000, "steps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioUnitParameterInfo info;
        // A structure full of 0xAB exposes fields the unit leaves unset: the clump id has to come
        // back as 0 and an absent unit name as null.
        std::memset(&info, 0xAB, sizeof info);
        UInt32 size = sizeof info;
        ASSERT_EQ(
            AudioUnitGetProperty(u.au, kAudioUnitProperty_ParameterInfo, G, c.id, &info, &size),
            noErr);
        // A copy is needed, as a reference into a vector returned by value would dangle after this
        // statement.
        const orv::ParamDef def = testParams()[c.id];
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.clumpID, 0u);
        EXPECT_EQ(info.unit, def.unit);
        EXPECT_EQ(info.minValue, def.minValue);
        EXPECT_EQ(info.maxValue, def.maxValue);
        EXPECT_EQ(info.defaultValue, def.defaultValue);
        // The flags don't include the bit that asks the host to release the name, so the test
        // reads the string and leaves it alone.
        EXPECT_STREQ(CFStringGetCStringPtr(info.cfNameString, kCFStringEncodingUTF8), c.name);
        if (c.unitName) {
            EXPECT_STREQ(CFStringGetCStringPtr(info.unitName, kCFStringEncodingUTF8), c.unitName);
        } else {
            EXPECT_EQ(info.unitName, nullptr);
        }
    }
}

TEST(Properties, LongParameterNamesAreTruncatedAndTerminated) {
    std::string longName(80, 'x');
    // The parameter table is handed over at construction, so a different name takes a subclass
    // that passes in an altered copy.
    struct LongNames : TestUnit {
        LongNames(AudioComponentInstance ci, const AudioComponentDescription& d, const char* name)
            : TestUnit(ci, d, testPresets(), {{1, 1}, {2, 2}}, params(name)) {}
        // Static because it runs while the base class's arguments are being built, before there is
        // an object to call it on.
        static std::vector<orv::ParamDef> params(const char* name) {
            std::vector<orv::ParamDef> p = testParams();
            p[kGain].name = name;
            return p;
        }
    };
    const AudioComponentDescription d{kEffect, fourCC("Long"), kManufacturer, 0, 0};
    // Built directly with a null component instance, so there is no handle for the C calls; the
    // test asks the object itself to fill in the description.
    LongNames unit(nullptr, d, longName.c_str());
    AudioUnitParameterInfo info;
    unit.fillParamInfo(kGain, info);
    // The name field has 52 characters. Of the 80 given, 51 survive and the last place holds the
    // terminator, without which this string would run on into the next field.
    EXPECT_EQ(std::string(info.name), std::string(51, 'x'));
}

TEST(Properties, ValueStringsAndFactoryPresets) {
    EffectUnit u;
    CFArrayRef strings = nullptr;
    UInt32 size = sizeof strings;
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_ParameterValueStrings, G, kMode,
                                   &strings, &size),
              noErr);
    // The strings are in value order, so a host can use the parameter's value as the index:
    // kMode's default of 1 is shown as Medium.
    ASSERT_EQ(CFArrayGetCount(strings), 3);
    const char* expected[] = {"Soft", "Medium", "Hard"};
    for (CFIndex i = 0; i < 3; ++i)
        EXPECT_STREQ(
            CFStringGetCStringPtr(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, i)),
                                  kCFStringEncodingUTF8),
            expected[i]);
    CFRelease(strings);

    CFArrayRef presets = nullptr;
    size = sizeof presets;
    ASSERT_EQ(AudioUnitGetProperty(u.au, kAudioUnitProperty_FactoryPresets, G, 0, &presets, &size),
              noErr);
    const auto defs = testPresets();
    ASSERT_EQ(CFArrayGetCount(presets), CFIndex(defs.size()));
    for (CFIndex i = 0; i < CFArrayGetCount(presets); ++i) {
        // The array holds plain AUPreset pointers, not CF objects, so they are read before the
        // array is released.
        const auto* p = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
        EXPECT_EQ(p->presetNumber, i);
        EXPECT_STREQ(CFStringGetCStringPtr(p->presetName, kCFStringEncodingUTF8), defs[i].name);
    }
    CFRelease(presets);
}

// The caller receives a preset name it has to release. Passing the result to nameOf does that, so
// the two are used as a pair.
AUPreset presentPreset(AudioUnit au) {
    AUPreset p{};
    UInt32 size = sizeof p;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_PresentPreset, G, 0, &p, &size), noErr);
    return p;
}

// Copies the name and then releases it, which leaves the preset's pointer unusable: call this once
// per preset read. A null name gives an empty string.
std::string nameOf(const AUPreset& p) {
    std::string s = p.presetName ? CFStringGetCStringPtr(p.presetName, kCFStringEncodingUTF8) : "";
    if (p.presetName) CFRelease(p.presetName);
    return s;
}

TEST(Properties, PresentPresetAtConstruction) {
    EffectUnit withPresets;
    AUPreset p = presentPreset(withPresets.au);
    // The first factory preset is named as present even though construction doesn't apply it.
    EXPECT_EQ(p.presetNumber, 0);
    EXPECT_EQ(nameOf(p), "Warm");
    PresetlessEffect without;
    p = presentPreset(without.au);
    // Without factory presets there is no number to report, so the unit starts as a user preset:
    // -1 with a placeholder name.
    EXPECT_EQ(p.presetNumber, -1);
    EXPECT_EQ(nameOf(p), "Untitled");
}

TEST(Properties, SettingThePresentPreset) {
    EffectUnit u;
    PropertyLog log;
    log.listen(u.au, {kAudioUnitProperty_PresentPreset});
    auto set = [&](SInt32 number, CFStringRef name) {
        AUPreset p{number, name};
        return AudioUnitSetProperty(u.au, kAudioUnitProperty_PresentPreset, G, 0, &p, sizeof p);
    };
    auto gain = [&] { return u.unit->value(kGain); };

    // For a factory preset the number alone decides. The null name is ignored and Short comes from
    // the unit's own table.
    ASSERT_EQ(set(3, nullptr), noErr);
    EXPECT_EQ(gain(), 12.0f);
    AUPreset p = presentPreset(u.au);
    EXPECT_EQ(p.presetNumber, 3);
    EXPECT_EQ(nameOf(p), "Short");
    EXPECT_EQ(u.unit->appliedPresets, (std::vector<unsigned long>{3}));
    EXPECT_EQ(log.calls.size(), 1u);

    CFStringRef mine = CFStringCreateWithCString(nullptr, "My Sound", kCFStringEncodingUTF8);
    ASSERT_EQ(set(-1, mine), noErr);
    EXPECT_EQ(set(-1, mine), noErr); // the same name again is safe
    // The test gives up its reference here but reads the name afterwards, so the unit must hold
    // one of its own.
    CFRelease(mine);
    p = presentPreset(u.au);
    EXPECT_EQ(p.presetNumber, -1);
    EXPECT_EQ(nameOf(p), "My Sound");
    EXPECT_EQ(gain(), 12.0f); // a user preset applies nothing
    // One factory preset and two user presets were accepted, and the repeated name was announced
    // like the others.
    EXPECT_EQ(log.calls.size(), 3u);

    // A user preset is nothing but its name, so a null one is refused. 4 is refused too, being one
    // past the last factory preset, and neither attempt notifies or applies anything.
    EXPECT_EQ(set(-1, nullptr), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(set(4, nullptr), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(u.unit->appliedPresets.size(), 1u);
}

TEST(Properties, CocoaUINamesTheBundleAndTheRegisteredViewFactory) {
    EffectUnit u;
    // The name is registered for the whole process, and with it the CocoaUI property begins to
    // exist; the table of an effect's properties expects it to be missing.
    orv::setViewFactoryClassName("TEST_ViewFactory_20260101000000");
    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    const OSStatus err = AudioUnitGetProperty(u.au, kAudioUnitProperty_CocoaUI, G, 0, &info, &size);
    // Cleared before the first assertion, because an ASSERT that fails returns at once and would
    // leave the name registered for later tests.
    orv::setViewFactoryClassName(nullptr);
    ASSERT_EQ(err, noErr);
    EXPECT_STREQ(CFStringGetCStringPtr(info.mCocoaAUViewClass[0], kCFStringEncodingUTF8),
                 "TEST_ViewFactory_20260101000000");
    // This test executable stands in for a bundle: three folders up from its image.
    std::filesystem::path expected = std::filesystem::canonical("/proc/self/exe");
    // Each step drops one path component: for an image at /a/b/c/d the three steps give /a.
    for (int i = 0; i < 3; ++i)
        expected = expected.parent_path();
    CFStringRef got =
        CFURLCopyFileSystemPath(info.mCocoaAUViewBundleLocation, kCFURLPOSIXPathStyle);
    ASSERT_NE(got, nullptr);
    // Both sides are made canonical so that symbolic links or a different spelling of the same
    // folder can't fail the comparison.
    EXPECT_EQ(std::filesystem::canonical(CFStringGetCStringPtr(got, kCFStringEncodingUTF8)),
              expected);
    CFRelease(got);
    // The read hands over both the bundle URL and the class name, so the caller releases each of
    // them once.
    CFRelease(info.mCocoaAUViewBundleLocation);
    CFRelease(info.mCocoaAUViewClass[0]);
}

} // namespace
