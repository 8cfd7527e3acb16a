// Audio Unit properties: existence, size and writability by scope and element,
// reading and writing them, stream formats, parameter info and listeners.
#include "framework/au/AudioUnitBase.h"
#include "framework/au/StreamFormat.h"
#include "framework/au/ViewFactory.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

// Scope rule "global only": the size is reported, any other scope is refused.
OSStatus globalOnly(UInt32 scope) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    return noErr;
}

// Copies the bytes instead of casting the pointer, so the caller's buffer needs no particular
// alignment. T must be trivially copyable, and the caller must already have checked that the
// buffer holds sizeof(T) bytes; nothing is checked here.
template <typename T> T readValue(const void* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// The counterpart of readValue, with the same demands on T and the buffer. Naming T at the call,
// as in writeValue<UInt32>(outData, 1), fixes how many bytes are written, which must match the
// size propertyInfo reports for that property.
template <typename T> void writeValue(void* out, const T& v) {
    std::memcpy(out, &v, sizeof v);
}

} // namespace

// Decides whether a property exists for a scope and element, and with what size and writability.
// getProperty and setProperty both start here, so their switches rely on the scope, element and
// index checks made in this one. A new property needs its case here first, or both of them refuse
// it.
OSStatus AudioUnitBase::propertyInfo(UInt32 id, UInt32 scope, UInt32 element, UInt32& size,
                                     Boolean& writable) {
    // Cleared up front so that an early error return leaves the property marked as not writable.
    writable = false;
    // With a sidechain, input elements 0 (main) and 1 (sidechain) exist and element 2 is refused;
    // without one, element 1 is refused too.
    const UInt32 inputElements = sidechainEnabled ? 2 : 1;

    // Input or output scope: output element 0, input elements below the bus count
    // (an instrument has no input element).
    auto ioRule = [&]() -> OSStatus {
        if (scope == kAudioUnitScope_Output) {
            if (element != 0) return kAudioUnitErr_InvalidElement;
        } else if (scope == kAudioUnitScope_Input) {
            if (isInstrument || element >= inputElements) return kAudioUnitErr_InvalidElement;
        } else {
            return kAudioUnitErr_InvalidScope;
        }
        return noErr;
    };
    // Input scope of an effect only.
    auto inRule = [&]() -> OSStatus {
        // An instrument gets a scope error here, where ioRule answers an element error, because
        // these properties have no other scope to fall back on.
        if (scope != kAudioUnitScope_Input || isInstrument) return kAudioUnitErr_InvalidScope;
        if (element >= inputElements) return kAudioUnitErr_InvalidElement;
        return noErr;
    };
    // The rule is evaluated as an argument before this body runs. The size is filled in even when
    // the rule refuses, but writable is raised only on noErr.
    auto sized = [&](UInt32 bytes, bool canWrite, OSStatus rule) {
        size = bytes;
        if (rule == noErr) writable = canWrite;
        return rule;
    };

    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        return sized(sizeof(CFPropertyListRef), true, globalOnly(scope));
    case kAudioUnitProperty_MakeConnection:
        return sized(sizeof(AudioUnitConnection), true, inRule());
    // Writable only until the unit is initialized, as for the stream format below; setFormat
    // enforces the same limit on an actual write.
    case kAudioUnitProperty_SampleRate:
        return sized(sizeof(Float64), !initialized, ioRule());
    case kAudioUnitProperty_ParameterList: {
        // Other scopes succeed with an empty list instead of an error. In getProperty a size of 0
        // then makes the copy loop stop before its first entry.
        if (scope != kAudioUnitScope_Global) return sized(0, false, noErr);
        // Hidden parameters are left out of the list, so its size is counted and not taken from
        // paramDefs. With five parameters, one of them hidden, it is 4 * 4 = 16 bytes.
        const auto visible = std::count_if(paramDefs.begin(), paramDefs.end(),
                                           [](const ParamDef& d) { return !d.hidden; });
        return sized(static_cast<UInt32>(visible * sizeof(AudioUnitParameterID)), false, noErr);
    }
    case kAudioUnitProperty_ParameterInfo:
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        // The element carries the parameter ID here, which is an index into paramDefs. This bound
        // is what lets fillParamInfo index its tables without a check of its own. Hidden
        // parameters still answer, since only the list skips them.
        if (element >= paramDefs.size()) return kAudioUnitErr_InvalidParameter;
        return sized(sizeof(AudioUnitParameterInfo), false, noErr);
    case kAudioUnitProperty_StreamFormat:
        return sized(sizeof(AudioStreamBasicDescription), !initialized, ioRule());
    case kAudioUnitProperty_ElementCount:
        return sized(sizeof(UInt32), false, noErr);
    case kAudioUnitProperty_Latency:
        return sized(sizeof(Float64), false, globalOnly(scope));
    case kAudioUnitProperty_SupportedNumChannels:
        return sized(static_cast<UInt32>(channelInfos.size() * sizeof(AUChannelInfo)), false,
                     globalOnly(scope));
    case kAudioUnitProperty_MaximumFramesPerSlice:
        return sized(sizeof(UInt32), true, globalOnly(scope));
    case kAudioUnitProperty_ParameterValueStrings:
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        // The element is again the parameter ID. The bound must come before the valueStrings test,
        // which indexes with it, and getProperty indexes the same way without repeating it.
        if (element >= paramDefs.size() || paramDefs[element].valueStrings.empty())
            return kAudioUnitErr_InvalidProperty;
        return sized(sizeof(CFArrayRef), false, noErr);
    case kAudioUnitProperty_TailTime:
        return sized(sizeof(Float64), false, globalOnly(scope));
    case kAudioUnitProperty_BypassEffect:
        if (isInstrument) return kAudioUnitErr_InvalidProperty;
        return sized(sizeof(UInt32), true, globalOnly(scope));
    case kAudioUnitProperty_LastRenderError:
        return sized(sizeof(OSStatus), false, globalOnly(scope));
    case kAudioUnitProperty_SetRenderCallback:
        return sized(sizeof(AURenderCallbackStruct), true, inRule());
    case kAudioUnitProperty_FactoryPresets:
        if (factoryPresets.empty()) return kAudioUnitErr_InvalidProperty;
        return sized(sizeof(CFArrayRef), false, globalOnly(scope));
    case kAudioUnitProperty_HostCallbacks:
        return sized(sizeof(HostCallbackInfo), true, globalOnly(scope));
    case kAudioUnitProperty_InPlaceProcessing:
        if (isInstrument) return kAudioUnitErr_InvalidProperty;
        return sized(sizeof(UInt32), true, globalOnly(scope));
    case kAudioUnitProperty_ElementName:
        // Only the sidechain input has a name to give; the main input and the output report the
        // property as absent.
        if (scope != kAudioUnitScope_Input || element != 1 || !sidechainEnabled)
            return kAudioUnitErr_InvalidProperty;
        return sized(sizeof(CFStringRef), false, noErr);
    case kAudioUnitProperty_CocoaUI:
        // A bundle without a panel has no Cocoa view to offer.
        if (!viewFactoryClassName()) return kAudioUnitErr_InvalidProperty;
        return sized(sizeof(AudioUnitCocoaViewInfo), false, globalOnly(scope));
    case kAudioUnitProperty_PresentPreset:
        return sized(sizeof(AUPreset), true, globalOnly(scope));
    case kAudioUnitProperty_OfflineRender:
        return sized(sizeof(UInt32), true, globalOnly(scope));
    case kAudioUnitProperty_PresentationLatency:
        return sized(sizeof(Float64), true, ioRule());
    case kAudioUnitProperty_ShouldAllocateBuffer:
        return sized(sizeof(UInt32), true, ioRule());
    case kRenderStatusProperty:
        return sized(sizeof(RenderStatus), false, globalOnly(scope));
    default:
        break;
    }
    // IDs above kRenderStatusProperty belong to the concrete unit. A customPropertySize of 0 means
    // the unit does not know the ID; any other size makes it a read-only global property.
    if (id > kRenderStatusProperty) {
        const unsigned bytes = customPropertySize(id);
        if (bytes == 0) return kAudioUnitErr_InvalidProperty;
        return sized(bytes, false, globalOnly(scope));
    }
    return kAudioUnitErr_InvalidProperty;
}

// Validates through propertyInfo, then writes the value into the caller's buffer. ioSize is
// capacity on entry and bytes written on success; on an error it keeps the caller's number.
OSStatus AudioUnitBase::getProperty(UInt32 id, UInt32 scope, UInt32 element, void* outData,
                                    UInt32* ioSize) {
    UInt32 size = 0;
    Boolean writable = false;
    if (OSStatus err = propertyInfo(id, scope, element, size, writable)) return err;
    if (!outData || !ioSize) return paramErr;
    // No partial reads: a 4-byte buffer for an 8-byte Float64 property is refused before anything
    // is written. A larger buffer is accepted, and ioSize then shrinks to the real size.
    if (*ioSize < size) return kAudioUnitErr_InvalidPropertyValue;

    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        writeValue<CFPropertyListRef>(outData, copyClassInfo());
        break;
    case kAudioUnitProperty_MakeConnection:
    // These two pass propertyInfo because they can be set, but they are write-only.
    case kAudioUnitProperty_SetRenderCallback:
        return kAudioUnitErr_InvalidProperty;
    case kAudioUnitProperty_SampleRate: {
        // ioRule has already refused every scope but input and output, so anything that is not
        // input means the output bus here.
        const AudioStreamBasicDescription& f = scope == kAudioUnitScope_Input
                                                   ? (element == 1 ? sidechainFormat : inputFormat)
                                                   : outputFormat;
        writeValue<Float64>(outData, f.mSampleRate);
        break;
    }
    case kAudioUnitProperty_ParameterList: {
        auto* ids = static_cast<AudioUnitParameterID*>(outData);
        UInt32 n = 0;
        // Entries are packed, so n lags behind i once a hidden parameter is skipped: with ID 1
        // hidden, IDs 0, 2, 3 land in slots 0, 1, 2. The size test keeps the writes within what
        // propertyInfo counted.
        for (std::size_t i = 0; i < paramDefs.size() && (n + 1) * sizeof *ids <= size; ++i)
            if (!paramDefs[i].hidden) ids[n++] = static_cast<AudioUnitParameterID>(i);
        break;
    }
    case kAudioUnitProperty_ParameterInfo: {
        AudioUnitParameterInfo info;
        fillParamInfo(element, info);
        writeValue(outData, info);
        break;
    }
    case kAudioUnitProperty_StreamFormat: {
        const AudioStreamBasicDescription& f = scope == kAudioUnitScope_Input
                                                   ? (element == 1 ? sidechainFormat : inputFormat)
                                                   : outputFormat;
        writeValue(outData, f);
        break;
    }
    case kAudioUnitProperty_ElementCount: {
        // Scopes other than global, input and output report zero elements instead of an error.
        UInt32 count = 0;
        if (scope == kAudioUnitScope_Global || scope == kAudioUnitScope_Output)
            count = 1;
        else if (scope == kAudioUnitScope_Input)
            count = isInstrument ? 0 : (sidechainEnabled ? 2 : 1);
        writeValue(outData, count);
        break;
    }
    case kAudioUnitProperty_Latency:
        writeValue<Float64>(outData, latencySeconds());
        break;
    case kAudioUnitProperty_SupportedNumChannels:
        if (!channelInfos.empty())
            std::memcpy(outData, channelInfos.data(), channelInfos.size() * sizeof(AUChannelInfo));
        break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        writeValue<UInt32>(outData, maxFramesPerSlice);
        break;
    case kAudioUnitProperty_ParameterValueStrings: {
        const auto& strings = paramDefs[element].valueStrings;
        // The array is created with retaining callbacks and handed to the caller with the
        // reference made here; nothing in this method releases it.
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (const char* text : strings) {
            // A null text, or one that is not valid UTF-8, is replaced and not skipped. The array
            // must keep one entry per step, or the later names would shift onto the wrong
            // parameter positions.
            CFStringRef s =
                CFStringCreateWithCString(nullptr, text ? text : "", kCFStringEncodingUTF8);
            if (!s) s = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
            CFArrayAppendValue(array, s);
            // The array holds its own reference after the append, so the one from creation is
            // dropped here; without this each read would leak every string.
            CFRelease(s);
        }
        writeValue<CFArrayRef>(outData, array);
        break;
    }
    case kAudioUnitProperty_TailTime:
        writeValue<Float64>(outData, tailTime());
        break;
    case kAudioUnitProperty_BypassEffect:
        writeValue<UInt32>(outData, bypass.load() ? 1 : 0);
        break;
    case kAudioUnitProperty_LastRenderError:
        writeValue<OSStatus>(outData, noErr);
        break;
    case kAudioUnitProperty_FactoryPresets: {
        // The array holds pointers to the unit's own entries and does not retain them.
        std::vector<const void*> entries;
        entries.reserve(factoryPresets.size());
        for (const AUPreset& p : factoryPresets)
            entries.push_back(&p);
        // With null callbacks the array stores bare addresses of elements in factoryPresets.
        // Growing or replacing that vector while a caller still uses the array would leave those
        // addresses dangling.
        CFArrayRef array =
            CFArrayCreate(nullptr, entries.data(), static_cast<CFIndex>(entries.size()), nullptr);
        writeValue(outData, array);
        break;
    }
    case kAudioUnitProperty_HostCallbacks:
        writeValue(outData, hostCallbacks);
        break;
    case kAudioUnitProperty_InPlaceProcessing:
        writeValue<UInt32>(outData, inPlace);
        break;
    case kAudioUnitProperty_ElementName:
        writeValue<CFStringRef>(
            outData, CFStringCreateWithCString(nullptr, "Sidechain", kCFStringEncodingUTF8));
        break;
    case kAudioUnitProperty_CocoaUI: {
        CFURLRef url = copyBundleURL();
        if (!url) return kAudioUnitErr_InvalidProperty;
        CFStringRef name =
            CFStringCreateWithCString(nullptr, viewFactoryClassName(), kCFStringEncodingUTF8);
        if (!name) {
            // The URL is already held at this point, so the failure path has to give it back. On
            // success both the URL and the name go to the caller inside the info structure.
            CFRelease(url);
            return kAudioUnitErr_InvalidProperty;
        }
        // The structure ends in an array of class names, and the size reported by propertyInfo
        // covers exactly one, so one view class is offered.
        AudioUnitCocoaViewInfo info{url, {name}};
        writeValue(outData, info);
        break;
    }
    case kAudioUnitProperty_PresentPreset: {
        writeValue(outData, copyPresentPreset());
        break;
    }
    case kAudioUnitProperty_OfflineRender:
        writeValue<UInt32>(outData, offlineRender);
        break;
    case kAudioUnitProperty_PresentationLatency:
        writeValue<Float64>(outData, presentationLatency);
        break;
    case kAudioUnitProperty_ShouldAllocateBuffer:
        writeValue<UInt32>(outData, 1);
        break;
    case kRenderStatusProperty:
        writeValue(outData,
                   RenderStatus{renderCount.load(), static_cast<std::uint32_t>(bypass.load())});
        break;
    default:
        // Reached only by IDs for which customPropertySize gave a nonzero size. customProperty
        // must write no more than that size, because the buffer was checked against it alone.
        if (!customProperty(id, outData)) return kAudioUnitErr_InvalidProperty;
        break;
    }
    *ioSize = size;
    return noErr;
}

// Validates through propertyInfo, then applies the value. Each case checks the byte count itself
// because the rules differ: most need at least the full structure, while the host callbacks accept
// a shorter one.
OSStatus AudioUnitBase::setProperty(UInt32 id, UInt32 scope, UInt32 element, const void* data,
                                    UInt32 size) {
    UInt32 expected = 0;
    Boolean writable = false;
    // Only existence, scope and element are taken from this call; the writable flag is not
    // consulted. Read-only properties end in the default case, and format changes on an
    // initialized unit are turned down by setFormat.
    if (OSStatus err = propertyInfo(id, scope, element, expected, writable)) return err;
    if (!data) return paramErr;

    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        if (size < sizeof(CFPropertyListRef)) return kAudioUnitErr_InvalidPropertyValue;
        return restoreClassInfo(readValue<CFPropertyListRef>(data));

    case kAudioUnitProperty_MakeConnection: {
        if (size < sizeof(AudioUnitConnection)) return kAudioUnitErr_InvalidPropertyValue;
        const auto conn = readValue<AudioUnitConnection>(data);
        // Each input bus has one source, either a connection or a callback. inRule has limited the
        // element to 0 or 1, and 1 only with a sidechain.
        AudioUnitConnection& target = element == 1 ? sidechainConnection : inputConnection;
        AURenderCallbackStruct& other = element == 1 ? sidechainCallback : inputCallback;
        target = conn;
        // A new connection displaces the bus's callback. A null source unit only disconnects: a
        // callback installed earlier stays in place.
        if (conn.sourceAudioUnit) other.inputProc = nullptr;
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback: {
        if (size < sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidPropertyValue;
        const auto cb = readValue<AURenderCallbackStruct>(data);
        AURenderCallbackStruct& target = element == 1 ? sidechainCallback : inputCallback;
        AudioUnitConnection& other = element == 1 ? sidechainConnection : inputConnection;
        target = cb;
        // The mirror of the connection case: a real callback displaces the connection, while a
        // null one only removes the callback and leaves a connection alone.
        if (cb.inputProc) other.sourceAudioUnit = nullptr;
        return noErr;
    }
    case kAudioUnitProperty_SampleRate: {
        if (size < sizeof(Float64)) return kAudioUnitErr_InvalidPropertyValue;
        AudioStreamBasicDescription f = scope == kAudioUnitScope_Input
                                            ? (element == 1 ? sidechainFormat : inputFormat)
                                            : outputFormat;
        // Changes the rate in a copy of the bus format and sends it through setFormat, so a rate
        // change passes the same checks and raises the same notifications as a full format change.
        f.mSampleRate = readValue<Float64>(data);
        return setFormat(scope, f, element);
    }
    case kAudioUnitProperty_StreamFormat:
        if (size < sizeof(AudioStreamBasicDescription)) return kAudioUnitErr_InvalidPropertyValue;
        return setFormat(scope, readValue<AudioStreamBasicDescription>(data), element);

    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (size < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        const auto frames = readValue<UInt32>(data);
        // Setting the current value again succeeds without a new allocation or a notification.
        if (frames == maxFramesPerSlice) return noErr;
        if (frames < kMinFramesPerSlice || frames > kMaxFramesPerSliceLimit)
            return kAudioUnitErr_InvalidPropertyValue;
        maxFramesPerSlice = frames;
        // An initialized unit is prepared again for the new limit before listeners hear of it, so
        // a listener that queries the unit sees the new state.
        if (initialized) allocateAndPrepare();
        notify(id, kAudioUnitScope_Global, 0);
        return noErr;
    }
    case kAudioUnitProperty_BypassEffect: {
        if (size < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        const bool on = readValue<UInt32>(data) != 0;
        if (on != bypass.load()) {
            // Processing resumes from a clean state. The render thread may be processing right
            // now, so the reset is left to it: requested before the flag clears, made before the
            // first processed render.
            if (!on && initialized) resetPending.store(true);
            bypass.store(on);
        }
        // Sent even when the flag did not change, unlike the frame limit above.
        notify(id, kAudioUnitScope_Global, 0);
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks: {
        // Only whole pointers are taken: a size that ends inside a member is refused.
        const UInt32 n = std::min<UInt32>(size, sizeof(HostCallbackInfo));
        // On a 64-bit system 16 bytes supply the first two members and 12 bytes are refused. A
        // size beyond the structure is cut to its length, so extra trailing bytes are ignored.
        if (n % sizeof(void*) != 0) return kAudioUnitErr_InvalidPropertyValue;
        // Zeroed first so that members beyond a short write become null; callbacks from an
        // earlier, longer write do not survive.
        HostCallbackInfo info{};
        std::memcpy(&info, data, n);
        hostCallbacks = info;
        return noErr;
    }
    case kAudioUnitProperty_InPlaceProcessing:
        if (size < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        inPlace = readValue<UInt32>(data) != 0 ? 1 : 0;
        return noErr;

    case kAudioUnitProperty_PresentPreset: {
        if (size < sizeof(AUPreset)) return kAudioUnitErr_InvalidPropertyValue;
        const auto preset = readValue<AUPreset>(data);
        // A negative number marks a preset of the user's: only its name and number are recorded,
        // and no parameter changes here. Zero and up selects a factory preset.
        if (preset.presetNumber < 0) {
            if (!preset.presetName) return kAudioUnitErr_InvalidPropertyValue;
            setPresentPreset(preset);
        } else {
            // The number is used as a position in factoryPresets, so each entry's presetNumber has
            // to equal its index for a host to get the preset it picked.
            const auto index = static_cast<std::size_t>(preset.presetNumber);
            if (index >= factoryPresets.size()) return kAudioUnitErr_InvalidPropertyValue;
            applyPreset(index);
            // Records the unit's own entry, not the caller's structure, so the name passed along
            // with a factory number is ignored. The factoryPresetApplied hook comes last, when the
            // values and the present preset are both in place.
            setPresentPreset(factoryPresets[index]);
            factoryPresetApplied(index);
        }
        notify(id, kAudioUnitScope_Global, 0);
        return noErr;
    }
    case kAudioUnitProperty_OfflineRender:
        if (size < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        offlineRender = readValue<UInt32>(data) != 0 ? 1 : 0;
        return noErr;

    case kAudioUnitProperty_PresentationLatency:
        if (size < sizeof(Float64)) return kAudioUnitErr_InvalidPropertyValue;
        presentationLatency = readValue<Float64>(data);
        return noErr;

    case kAudioUnitProperty_ShouldAllocateBuffer:
        return noErr;

    default:
        // Catches every property that propertyInfo accepts but no case above handles, such as
        // latency, the parameter list and the unit's custom properties.
        return kAudioUnitErr_PropertyNotWritable;
    }
}

// Shared by the sample rate and stream format setters. The order of the checks decides which error
// a host sees: unsupported layout, then channel count, then an initialized unit.
OSStatus AudioUnitBase::setFormat(UInt32 scope, const AudioStreamBasicDescription& format,
                                  UInt32 element) {
    const bool input = scope == kAudioUnitScope_Input;
    const bool sidechainBus = input && element == 1 && sidechainEnabled;
    AudioStreamBasicDescription& bus =
        input ? (sidechainBus ? sidechainFormat : inputFormat) : outputFormat;

    if (!isSupportedFormat(format)) return kAudioUnitErr_FormatNotSupported;
    // The sidechain bus skips the channel count check, since channelInfos describes only the main
    // input and output.
    if (!sidechainBus) {
        const auto channels = static_cast<int>(format.mChannelsPerFrame);
        const bool allowed =
            std::any_of(channelInfos.begin(), channelInfos.end(), [&](const AUChannelInfo& c) {
                // A negative count is a wildcard that accepts any number. Only this bus's side of
                // each pair is compared: with the pairs 1 in, 2 out and 2 in, 2 out, an input of 1
                // or 2 passes and an output of 1 fails.
                const int n = input ? c.inChannels : c.outChannels;
                return n < 0 || n == channels;
            });
        if (!allowed) return kAudioUnitErr_FormatNotSupported;
    }
    // Rate and channel count are all that canonicalFormat takes, so equality in these two means
    // nothing would change. This has to precede the initialized test, so that a host may restate
    // the current format on an initialized unit.
    if (bus.mSampleRate == format.mSampleRate && bus.mChannelsPerFrame == format.mChannelsPerFrame)
        return noErr;
    if (initialized) return kAudioUnitErr_Initialized;

    bus = canonicalFormat(format.mSampleRate, format.mChannelsPerFrame);
    // Both properties read from the same bus format, so listeners of either are told, even if only
    // the channel count changed.
    notify(kAudioUnitProperty_StreamFormat, scope, element);
    notify(kAudioUnitProperty_SampleRate, scope, element);
    return noErr;
}

// Needs an ID below paramDefs.size(), which propertyInfo has checked for getProperty. paramNames
// and unitNames are indexed by the same ID and must stay parallel to paramDefs.
void AudioUnitBase::fillParamInfo(UInt32 id, AudioUnitParameterInfo& info) const {
    std::memset(&info, 0, sizeof info);
    const ParamDef& def = paramDefs[id];
    if (def.name) // truncated, always terminated (the field is zeroed)
        std::memcpy(info.name, def.name, strnlen(def.name, sizeof info.name - 1));
    // These strings are lent, not given: no retain is made and the flags below do not include the
    // one asking the host to release the name, so the unit must keep them alive.
    info.cfNameString = paramNames[id];
    info.unitName = unitNames[id];
    info.unit = def.unit;
    info.minValue = def.minValue;
    info.maxValue = def.maxValue;
    info.defaultValue = def.defaultValue;
    info.flags =
        kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_HasCFNameString |
        (def.meter ? kAudioUnitParameterFlag_MeterReadOnly : kAudioUnitParameterFlag_IsWritable);
    // The signed comparison lets a negative lockParam stand for no such parameter, as it matches
    // no valid ID.
    if (static_cast<std::int32_t>(id) == lockParam)
        info.flags |= kAudioUnitParameterFlag_IsGlobalMeta;
}

// Calls the listeners registered for this property ID, synchronously and in list order, on the
// calling thread. Callers change the state first and notify afterwards, because a listener may
// read the property straight back.
void AudioUnitBase::notify(UInt32 id, UInt32 scope, UInt32 element) {
    // Listeners may add or remove listeners while they run.
    const std::vector<Listener> copy = listeners;
    for (const Listener& l : copy)
        if (l.propertyID == id) l.proc(l.userData, instance, id, scope, element);
}

} // namespace orv
