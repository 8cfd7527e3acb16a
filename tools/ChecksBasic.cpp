// Validation checks of a unit's life cycle, properties, parameters and argument errors.
#include "CFUtil.h"
#include "CheckSupport.h"
#include "Errors.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace quorvel {

namespace {

// Puts a loaded audio unit through the calls a host makes outside normal playback: opening it,
// reading its properties, reading and writing its parameters, and making requests it has to
// refuse. Each check opens its own UnitSession from the context's plugin, so none relies on state
// left behind by another. Apart from the first, the checks gather findings in a Problems list and
// carry on after most failures, so one run can report several faults. The property check is driven
// by the table kRequired, whose release kind tells releaseValue which references to give back once
// a value has been examined. Only the last check renders, and addBasicChecks is the one way in
// from outside.
CheckResult openAndClose(const CheckContext& ctx) {
    double first = 0;
    {
        // The inner block ends this session's lifetime before the next one is constructed; without
        // it two instances would be open at once and reopening would go untested.
        UnitSession session(ctx.plugin);
        // Copied out here because the session no longer exists when the text is built.
        first = session.openSeconds();
    }
    // A second instance, opened after the first one closed, must work as well.
    UnitSession again(ctx.plugin);
    // Times arrive in seconds and are shown in milliseconds, so 0.0123 s becomes "12.3 ms". There
    // is no time limit: once both sessions have opened, the check passes however slow they were.
    char text[80];
    std::snprintf(text, sizeof text, "opened in %.1f ms, again in %.1f ms", first * 1e3,
                  again.openSeconds() * 1e3);
    return {true, text};
}

// A property the host relies on, and how to release what it hands out.
struct RequiredProperty {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    const char* name;
    // Selects how releaseValue reads the raw bytes: nothing owned, a single CF object, a preset
    // record whose name is owned, or a view record with an owned bundle location and class name.
    // kCocoaView also triggers checkCocoaView.
    enum Release { kNone, kObject, kPresetName, kCocoaView } release;
    bool optional; // a unit may answer -10879 (not supported)
};

// Every entry is read on element 0 of its scope. An entry whose value carries CF references needs
// the matching release kind: kNone would leak them, and a wrong kind would treat unrelated bytes
// as pointers.
constexpr RequiredProperty kRequired[] = {
    {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, "ClassInfo", RequiredProperty::kObject,
     false},
    {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, "StreamFormat (input)",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, "StreamFormat (output)",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, "SampleRate (input)",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, "SampleRate (output)",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, "ParameterList",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, "ElementCount (input)",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, "ElementCount (output)",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_Latency, kAudioUnitScope_Global, "Latency", RequiredProperty::kNone, false},
    {kAudioUnitProperty_TailTime, kAudioUnitScope_Global, "TailTime", RequiredProperty::kNone,
     false},
    {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, "SupportedNumChannels",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, "MaximumFramesPerSlice",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, "BypassEffect",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, "LastRenderError",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, "PresentPreset",
     RequiredProperty::kPresetName, false},
    {kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, "InPlaceProcessing",
     RequiredProperty::kNone, false},
    {kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, "FactoryPresets",
     RequiredProperty::kObject, true},
    {kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, "CocoaUI", RequiredProperty::kCocoaView,
     true},
};

// The Cocoa view record must name a class its bundle can hand out.
void checkCocoaView(const AudioUnitCocoaViewInfo& view, Problems& problems) {
    // The name is converted up front because it serves both the emptiness test and the message.
    // The lookup further down runs only when both the bundle location and the name are present.
    const std::string className = toString(view.mCocoaAUViewClass[0]);
    if (!view.mCocoaAUViewBundleLocation || className.empty())
        problems.add("CocoaUI names no bundle or no class");
    else if (!PlatBundleLookupClass(view.mCocoaAUViewBundleLocation, view.mCocoaAUViewClass[0]))
        problems.add("CocoaUI class " + className + " is not found in its bundle");
}

// Gives back the references that a successful property read handed to the caller. The data is an
// untyped byte buffer, so each case copies it into a properly typed local before using any
// pointer. Null references are skipped, since CFRelease must not be given null.
void releaseValue(RequiredProperty::Release kind, const void* data) {
    switch (kind) {
    case RequiredProperty::kNone:
        break;
    case RequiredProperty::kObject: {
        CFTypeRef object = nullptr;
        std::memcpy(&object, data, sizeof object);
        if (object) CFRelease(object);
        break;
    }
    // An AUPreset is a number and a name, and only the name is a CF reference that needs
    // releasing.
    case RequiredProperty::kPresetName: {
        AUPreset preset{};
        std::memcpy(&preset, data, sizeof preset);
        if (preset.presetName) CFRelease(preset.presetName);
        break;
    }
    // The bundle location and the class name are separate references, so each is tested and
    // released by itself; a record with just one of them filled in is still handled.
    case RequiredProperty::kCocoaView: {
        AudioUnitCocoaViewInfo view{};
        std::memcpy(&view, data, sizeof view);
        if (view.mCocoaAUViewBundleLocation) CFRelease(view.mCocoaAUViewBundleLocation);
        if (view.mCocoaAUViewClass[0]) CFRelease(view.mCocoaAUViewClass[0]);
        break;
    }
    }
}

// Works in the two steps a host uses: ask for the size, then read with exactly that size. A
// failure in either step skips the rest of that entry, so the size comparison, guard test and
// release only ever see a value that was really delivered.
CheckResult requiredProperties(const CheckContext& ctx) {
    UnitSession session(ctx.plugin);
    Problems problems;
    int read = 0;
    for (const auto& prop : kRequired) {
        UInt32 size = 0;
        Boolean writable = false;
        const OSStatus infoErr =
            AudioUnitGetPropertyInfo(session.au(), prop.id, prop.scope, 0, &size, &writable);
        // Only the "not supported" answer excuses an optional property. Any other error is
        // reported, as it is for a mandatory one.
        if (prop.optional && infoErr == kAudioUnitErr_InvalidProperty) continue;
        if (infoErr != noErr) {
            problems.add(std::string(prop.name) + " info fails (" + statusText(infoErr) + ")");
            continue;
        }
        // The parameter list may be empty, because a unit without parameters has no ids to return.
        // For the other properties in the table a size of zero means there is no value to read.
        if (size == 0 && prop.id != kAudioUnitProperty_ParameterList) {
            problems.add(std::string(prop.name) + " announces 0 bytes");
            continue;
        }
        // Room for the announced size, and a guard to catch writes beyond it.
        std::vector<uint64_t> buffer(size / 8 + 2, 0xA5A5A5A5A5A5A5A5ull);
        // Goes in as the room available and comes back as the number of bytes delivered, so the
        // announced size is kept separately for the comparison below.
        UInt32 ioSize = size;
        const OSStatus err =
            AudioUnitGetProperty(session.au(), prop.id, prop.scope, 0, buffer.data(), &ioSize);
        // Support may also be denied at this second step, after the info call succeeded, and an
        // optional property is excused here too.
        if (prop.optional && err == kAudioUnitErr_InvalidProperty) continue;
        if (err != noErr) {
            problems.add(std::string(prop.name) + " with its announced " + std::to_string(size) +
                         " bytes fails (" + statusText(err) + ")");
            continue;
        }
        ++read;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        bool overrun = false;
        // Looks at the bytes from the announced size to the end of the buffer, which must still
        // hold the fill pattern. The guard is 9 to 16 bytes long: a size of 20 gives 20 / 8 + 2 =
        // 4 words, or 32 bytes, leaving 12 to inspect.
        for (size_t i = size; i < buffer.size() * 8; ++i)
            overrun |= bytes[i] != 0xA5;
        if (ioSize != size)
            problems.add(std::string(prop.name) + " announces " + std::to_string(size) +
                         " bytes but gives " + std::to_string(ioSize));
        if (overrun) problems.add(std::string(prop.name) + " writes beyond its size");
        // Has to happen before releaseValue, because the copied record shares its references with
        // the buffer and they may be gone after the release.
        if (prop.release == RequiredProperty::kCocoaView) {
            AudioUnitCocoaViewInfo view{};
            std::memcpy(&view, buffer.data(), sizeof view);
            checkCocoaView(view, problems);
        }
        releaseValue(prop.release, buffer.data());
    }
    return problems.result(std::to_string(read) + " properties read");
}

// Compares what the unit declares about each parameter with itself and with its current value,
// writing nothing. An unreadable list ends the check, while an unreadable parameter is only noted
// and the loop moves on.
CheckResult parameterInfo(const CheckContext& ctx) {
    UnitSession session(ctx.plugin);
    std::vector<AudioUnitParameterID> ids;
    if (OSStatus err = readParameterList(session.au(), ids))
        return {false, "the parameter list cannot be read (" + statusText(err) + ")"};
    Problems problems;
    std::set<std::string> names;
    for (AudioUnitParameterID id : ids) {
        ParamInfo p;
        const std::string label = "parameter " + std::to_string(id);
        if (OSStatus err = readParameter(session.au(), id, p)) {
            problems.add(label + " cannot be read (" + statusText(err) + ")");
            continue;
        }
        // Messages carry the id as well as the name, since names may be repeated and an id alone
        // is hard to recognise.
        const std::string who = label + " \"" + p.name + "\"";
        if (p.name.empty())
            problems.add(label + " has no name");
        else if (!names.insert(p.name).second)
            problems.add(who + " repeats a name");
        if (!(p.flags & kAudioUnitParameterFlag_IsReadable)) problems.add(who + " is not readable");
        // Finiteness is tested first because comparisons with NaN are false: a NaN default would
        // otherwise slip through the range test that follows.
        if (!std::isfinite(p.minValue) || !std::isfinite(p.maxValue) ||
            !std::isfinite(p.defaultValue) || p.minValue > p.maxValue)
            problems.add(who + " has a broken range");
        else if (p.defaultValue < p.minValue || p.defaultValue > p.maxValue)
            problems.add(who + " has its default outside its range");
        // A meter only has to be finite; it is not held to its declared range as other parameters
        // are.
        if (!std::isfinite(p.value))
            problems.add(who + " holds a non-finite value");
        else if (!p.meter() && (p.value < p.minValue || p.value > p.maxValue))
            problems.add(who + " holds a value outside its range");
        if (p.valueStrings) {
            // Both ends count as positions, so a range of 0 to 3 has a span of 3 and needs four
            // strings. Whole ends are required first, because 0 to 2.5 would be cut down to three
            // positions and give a meaningless comparison.
            const double span = double(p.maxValue) - p.minValue;
            if (std::floor(p.minValue) != p.minValue || std::floor(p.maxValue) != p.maxValue)
                problems.add(who + " has value strings but a range that is not whole");
            else if (p.valueStrings->size() != static_cast<size_t>(span) + 1)
                problems.add(who + " has " + std::to_string(p.valueStrings->size()) +
                             " value strings for " + std::to_string(size_t(span) + 1) +
                             " positions");
            for (const auto& s : *p.valueStrings)
                if (s.empty()) problems.add(who + " has an empty value string");
        }
    }
    return problems.result(std::to_string(ids.size()) + " parameters");
}

bool isGlobalMeta(const ParamInfo& p) {
    return p.flags & kAudioUnitParameterFlag_IsGlobalMeta;
}

// Writes the ends and the middle of every range and values no parameter can hold.
CheckResult parameterValues(const CheckContext& ctx) {
    UnitSession session(ctx.plugin);
    const auto params = readParameters(session.au());
    Problems problems;
    // Switches that hold other parameters (global meta) are turned off first.
    for (const auto& p : params)
        if (p.writable() && isGlobalMeta(p)) session.setParameter(p.id, p.minValue);
    // Counts writes that were accepted in the read-back passes, and every attempt in the loop of
    // wild values.
    int writes = 0;
    // Writes one value and expects the very same float back, without tolerance, so a unit that
    // rounds or rescales what it stores is reported. A refused write is reported too and not read
    // back.
    auto readBack = [&](const ParamInfo& p, float wanted) {
        if (OSStatus err = session.setParameter(p.id, wanted)) {
            problems.add(p.name + " refuses " + numberText(wanted) + " (" + statusText(err) + ")");
            return;
        }
        ++writes;
        const float got = session.parameter(p.id);
        if (got != wanted)
            problems.add(p.name + " set to " + numberText(wanted) + " reads " + numberText(got));
    };
    // Pass 0 writes the ordinary parameters while the global meta ones rest at their minimum, and
    // pass 1 writes the global meta ones. In a single mixed pass, a switch turned on early could
    // change what later parameters read back.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& p : params) {
            if (!p.writable() || isGlobalMeta(p) != (pass == 1)) continue;
            // A stepped parameter cannot be expected to keep a fraction, so its middle is rounded
            // down: a range of 0 to 5 is tested with 2, a continuous one with 2.5.
            const float mid = isStepped(p) ? std::floor((p.minValue + p.maxValue) / 2)
                                           : (p.minValue + p.maxValue) / 2;
            readBack(p, p.minValue);
            readBack(p, p.maxValue);
            readBack(p, mid);
        }
    }
    // The last two are finite, so a unit that filters only NaN and infinities still has to deal
    // with them.
    const float wild[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f};
    // Unlike the passes above, this loop also takes parameters that are not writable. The status
    // of the write is ignored: refusing the value and limiting it are equally acceptable, and only
    // what the parameter holds afterwards is judged.
    for (const auto& p : params) {
        const float before = session.parameter(p.id);
        for (float v : wild) {
            session.setParameter(p.id, v);
            ++writes;
            const float got = session.parameter(p.id);
            if (!std::isfinite(got) || (!p.meter() && (got < p.minValue || got > p.maxValue)))
                problems.add(p.name + " written " + numberText(v) + " holds " + numberText(got));
        }
        // Nothing is rendered between the two readings, so a changed meter is put down to the
        // writes.
        if (p.meter() && session.parameter(p.id) != before)
            problems.add(p.name + " is a meter but takes host writes");
    }
    return problems.result(std::to_string(writes) + " writes");
}

// Calls a host must not make; each must answer an error code and leave the unit whole.
CheckResult badArguments(const CheckContext& ctx) {
    UnitSession session(ctx.plugin);
    AudioUnit au = session.au();
    Problems problems;
    int calls = 0;
    // The call under test has already run when its status arrives as an argument. Any non-zero
    // code satisfies the check; which one is not examined.
    auto expectError = [&](const char* what, OSStatus err) {
        ++calls;
        if (err == noErr) problems.add(std::string(what) + " is accepted");
    };
    constexpr AudioUnitParameterID kNoSuchParameter = 0x7FFFFFF0;
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    expectError("StreamFormat in scope 99",
                AudioUnitGetProperty(au, kAudioUnitProperty_StreamFormat, 99, 0, &format, &size));
    // AudioUnitGetProperty may change the size it is given, so it is set again before each read.
    // Otherwise a later call could fail for a wrong size and not for the argument being tested.
    size = sizeof format;
    expectError("StreamFormat of output element 7",
                AudioUnitGetProperty(au, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 7,
                                     &format, &size));
    // Less than an AudioStreamBasicDescription needs, while scope and element are valid, leaving
    // the size as the only thing to object to.
    size = 4;
    expectError("StreamFormat into 4 bytes",
                AudioUnitGetProperty(au, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                     &format, &size));
    size = sizeof format;
    expectError("StreamFormat into a null pointer",
                AudioUnitGetProperty(au, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                     nullptr, &size));
    UInt32 infoSize = 0;
    expectError(
        "info of property 0x7FFF",
        AudioUnitGetPropertyInfo(au, 0x7FFF, kAudioUnitScope_Global, 0, &infoSize, nullptr));
    UInt32 value = 0;
    size = sizeof value;
    expectError("property 0x7FFF",
                AudioUnitGetProperty(au, 0x7FFF, kAudioUnitScope_Global, 0, &value, &size));
    // A reasonable frame count, so that the byte count of 1 is the only fault in the call.
    const UInt32 frames = 512;
    expectError("MaximumFramesPerSlice of 1 byte",
                AudioUnitSetProperty(au, kAudioUnitProperty_MaximumFramesPerSlice,
                                     kAudioUnitScope_Global, 0, &frames, 1));
    const UInt32 noFrames = 0;
    expectError("MaximumFramesPerSlice 0",
                AudioUnitSetProperty(au, kAudioUnitProperty_MaximumFramesPerSlice,
                                     kAudioUnitScope_Global, 0, &noFrames, sizeof noFrames));
    // Starts from a float format and turns it into a consistent integer one: two channels of 2
    // bytes make a 4-byte frame. Assigning the flags replaces the earlier ones, which leaves the
    // non-interleaved flag unset.
    AudioStreamBasicDescription integer = floatFormat(44100, 2);
    integer.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    integer.mBitsPerChannel = 16;
    integer.mBytesPerFrame = integer.mBytesPerPacket = 4;
    expectError("a 16-bit integer interleaved format",
                AudioUnitSetProperty(au, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                     &integer, sizeof integer));
    const Float64 oneHertz = 1.0;
    expectError("a sample rate of 1 Hz",
                AudioUnitSetProperty(au, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                     &oneHertz, sizeof oneHertz));
    float parameterValue = 0;
    expectError(
        "GetParameter of an unknown id",
        AudioUnitGetParameter(au, kNoSuchParameter, kAudioUnitScope_Global, 0, &parameterValue));
    expectError("SetParameter of an unknown id",
                AudioUnitSetParameter(au, kNoSuchParameter, kAudioUnitScope_Global, 0, 1.0f, 0));
    expectError("GetParameter in scope 99", AudioUnitGetParameter(au, 0, 99, 0, &parameterValue));
    AudioUnitParameterInfo info{};
    size = sizeof info;
    expectError("ParameterInfo of an unknown id",
                AudioUnitGetProperty(au, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                     kNoSuchParameter, &info, &size));
    CFArrayRef strings = nullptr;
    size = sizeof strings;
    expectError("ParameterValueStrings of an unknown id",
                AudioUnitGetProperty(au, kAudioUnitProperty_ParameterValueStrings,
                                     kAudioUnitScope_Global, kNoSuchParameter, &strings, &size));
    AUPreset preset{1 << 20, CFSTR("none")};
    expectError("PresentPreset number 1048576",
                AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                     0, &preset, sizeof preset));

    // Render calls before Initialize, on another bus and with the wrong buffer count.
    std::vector<float> buffer(512 * 2);
    // AudioBufferList is declared with room for a single AudioBuffer, so the storage adds space
    // for a second one. The fill lambda must therefore never be asked for more than two buffers.
    alignas(AudioBufferList) unsigned char storage[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    // Rebuilds the list before the renders that use it, because a render may alter its sizes and
    // pointers. Each buffer is one channel of 512 floats, 2048 bytes, with channel 1 starting at
    // sample 512.
    auto fill = [&](UInt32 buffers) {
        list->mNumberBuffers = buffers;
        for (UInt32 c = 0; c < buffers; ++c)
            list->mBuffers[c] = {1, 512 * sizeof(float), buffer.data() + c * 512};
    };
    fill(2);
    // Must stay ahead of the initialize call below, as nothing later in this check takes the unit
    // back to the uninitialized state.
    expectError("render before Initialize", session.renderList(list, 512));
    // The remaining renders run only on a configured and initialized unit. Without that, each
    // would fail anyway and be counted as a proper refusal.
    if (OSStatus err = session.setFormats(44100, 2); err != noErr)
        problems.add("44100 Hz stereo is refused (" + statusText(err) + ")");
    else if (OSStatus init = session.initialize(); init != noErr)
        problems.add("Initialize fails (" + statusText(init) + ")");
    else {
        fill(2);
        expectError("render of bus 1", session.renderList(list, 512, 1));
        fill(1);
        expectError("render of one buffer for two channels", session.renderList(list, 512));
        fill(2);
        // The list still describes 512 frames per buffer, so the unit has to turn the request down
        // before writing that many samples.
        expectError("render of 1000000 frames", session.renderList(list, 1000000));
        AudioTimeStamp stamp{};
        AudioUnitRenderActionFlags flags = 0;
        expectError("render into a null buffer list",
                    AudioUnitRender(au, &flags, &stamp, 0, 512, nullptr));
        // Closes with a valid request: the refused calls must not have left the unit unable to
        // render.
        fill(2);
        if (OSStatus err = session.renderList(list, 512))
            problems.add("a correct render afterwards fails (" + statusText(err) + ")");
    }
    return problems.result(std::to_string(calls) + " bad calls refused");
}

} // namespace

// Appends to the caller's list and keeps what is already there. The functions have internal
// linkage, so these pointers are how other code reaches them.
void addBasicChecks(std::vector<Check>& checks) {
    checks.push_back({"open and close", &openAndClose});
    checks.push_back({"required properties", &requiredProperties});
    checks.push_back({"parameter info", &parameterInfo});
    checks.push_back({"parameter values", &parameterValues});
    checks.push_back({"bad arguments", &badArguments});
}

} // namespace quorvel
