// The rack's saved state: "rackSlots" written and read back, missing modules kept word for word,
// and records the rack refuses to open.
#include "RackFixture.h"

namespace racktest {
namespace {

using CFDict = CFDictionaryRef;

// Returns a reference the caller must release. The cast changes only the type; tests that edit the
// result rely on the rack handing out a dictionary that really is mutable.
CFMutableDictionaryRef saveState(AudioUnit au) {
    CFPropertyListRef plist = nullptr;
    UInt32 size = sizeof plist;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &plist, &size),
              noErr);
    return (CFMutableDictionaryRef)plist;
}

// The property's value is the reference itself, so the address and size of the pointer are passed.
// The caller keeps its own reference and still has to release it.
OSStatus restoreState(AudioUnit au, CFPropertyListRef plist) {
    return AudioUnitSetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist,
                                sizeof plist);
}

// Turning both sides into text lets one comparison cover nested dictionaries, and a mismatch
// prints readable XML.
std::string xml(CFPropertyListRef plist) {
    CFDataRef data =
        CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    std::string out(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                    static_cast<std::size_t>(CFDataGetLength(data)));
    CFRelease(data);
    return out;
}

// The result is borrowed from `state`: it must not be released and is valid only while `state`
// lives. It is null when the key is missing.
CFArrayRef slotsOf(CFDictionaryRef state) {
    return static_cast<CFArrayRef>(CFDictionaryGetValue(state, CFSTR("rackSlots")));
}

// Builds one slot record, owned by the caller. The three codes are there in each record; a name
// and a state are added only when given, so a record has three to five keys.
CFMutableDictionaryRef entry(OSType type, OSType subtype, OSType maker, const char* name,
                             CFPropertyListRef state = nullptr) {
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    for (auto [key, code] : {std::pair{CFSTR("type"), type}, std::pair{CFSTR("subtype"), subtype},
                             std::pair{CFSTR("manufacturer"), maker}}) {
        // The codes are unsigned, the stored number is signed 32-bit. The cast keeps the bits, so
        // reading the number back the same way gives the same code.
        const auto v = static_cast<SInt32>(code);
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
        CFDictionarySetValue(d, key, n);
        // The dictionary has retained the number, so the local reference is given up here; the
        // name below is handled alike.
        CFRelease(n);
    }
    if (name) {
        CFStringRef s = orv::ui::createCFString(name);
        CFDictionarySetValue(d, CFSTR("name"), s);
        CFRelease(s);
    }
    if (state) CFDictionarySetValue(d, CFSTR("state"), state);
    return d;
}

// A copy of `state` whose "rackSlots" holds the given entries (released here).
CFMutableDictionaryRef withSlots(CFDictionaryRef state, std::vector<CFTypeRef> entries) {
    // A shallow copy: the other values are shared with `state`, but replacing the slot list leaves
    // `state` itself as it was.
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, state);
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFTypeRef e : entries) {
        CFArrayAppendValue(array, e);
        // The array holds its own reference by now. Since each listed entry is released once, a
        // caller must pass references it owns and must not list one object twice for a single
        // reference.
        CFRelease(e);
    }
    CFDictionarySetValue(copy, CFSTR("rackSlots"), array);
    CFRelease(array);
    return copy;
}

TEST(RackState, SavesSixRecordsWithEachModulesOwnState) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(1, kModuleA, "TESTMODA"));
    ASSERT_TRUE(host.loadModule(4, kModuleB, "TESTMODB"));
    setModule(host.rack->units[4].load(), kGain, -7);
    CFMutableDictionaryRef state = saveState(host.au);
    CFArrayRef slots = slotsOf(state);
    ASSERT_EQ(CFArrayGetCount(slots), 6);
    for (int s = 0; s < 6; ++s) {
        auto e = static_cast<CFDict>(CFArrayGetValueAtIndex(slots, s));
        // A loaded slot has type, subtype, manufacturer, name and state. An empty one still takes
        // its place in the list, with only the three codes, so the position in the array is the
        // slot number.
        if (s == 1 || s == 4) {
            EXPECT_EQ(CFDictionaryGetCount(e), 5) << s;
            EXPECT_NE(CFDictionaryGetValue(e, CFSTR("state")), nullptr);
        } else {
            EXPECT_EQ(CFDictionaryGetCount(e), 3) << s;
            // Starts at -1 so that a failed read cannot pass for the expected 0.
            SInt32 sub = -1;
            CFNumberGetValue((CFNumberRef)CFDictionaryGetValue(e, CFSTR("subtype")),
                             kCFNumberSInt32Type, &sub);
            EXPECT_EQ(sub, 0);
        }
    }
    // Restored into a fresh rack: the same modules with their own settings.
    RackHost other;
    // The second rack was never started, so restoring must also work on a unit that does not
    // render yet.
    ASSERT_EQ(restoreState(other.au, state), noErr);
    ASSERT_NE(other.rack->units[4].load(), nullptr);
    EXPECT_EQ(moduleValue(other.rack->units[4].load(), kGain), -7.0f);
    EXPECT_EQ(other.rack->slots[1].name, "TESTMODA");
    CFRelease(state);
}

TEST(RackState, RestoringTheSameStateReloadsNothing) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(0));
    AudioUnit unit = host.rack->units[0].load();
    setModule(unit, kGain, 5);
    CFMutableDictionaryRef state = saveState(host.au);
    // The gain is moved away from the saved 5, so finding 5 again proves the state was applied to
    // the running module, while the equal pointer proves that it was not opened anew.
    setModule(unit, kGain, -5);
    const int generation = host.rack->generation.load();
    ASSERT_EQ(restoreState(host.au, state), noErr);
    EXPECT_EQ(host.rack->units[0].load(), unit);
    EXPECT_EQ(moduleValue(unit, kGain), 5.0f);
    // The counter moves on even though the module stayed, so whoever compares generations learns
    // that settings may have changed.
    EXPECT_GT(host.rack->generation.load(), generation);
    CFRelease(state);
}

TEST(RackState, EdgeCasesOfTheSlotRecords) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    for (int s = 0; s < 6; ++s)
        ASSERT_TRUE(host.loadModule(s));
    host.set(orv::rack::kOutput, 3);
    CFMutableDictionaryRef base = saveState(host.au);
    // The kept name has 511 bytes: 509 plus one two-byte character. The second such character
    // would end at byte 513 and is dropped whole, not cut in the middle.
    const std::string longName = std::string(509, 'x') + "\xC3\xA9\xC3\xA9"; // 513 bytes

    // Three entries: slot 1 unnamed, slot 2 not a dictionary, slot 3 a long name.
    CFMutableDictionaryRef three =
        withSlots(base, {entry(kAudioUnitType_Effect, kModuleB, kMaker, nullptr), CFSTR("junk"),
                         entry(kAudioUnitType_Effect, kModuleB, kMaker, longName.c_str())});
    ASSERT_EQ(restoreState(host.au, three), noErr);
    EXPECT_EQ(host.rack->slots[0].name, "?");
    EXPECT_EQ(host.rack->slots[0].desc.componentSubType, kModuleB);
    EXPECT_EQ(host.rack->slots[2].name, std::string(509, 'x') + "\xC3\xA9");
    // Slot 2 held something other than a dictionary and slots 4 to 6 lie past the end of the short
    // list. All of them lose their old module and become empty.
    for (int s : {1, 3, 4, 5}) {
        EXPECT_EQ(host.rack->units[s].load(), nullptr) << s;
        EXPECT_EQ(host.rack->slots[s].desc.componentSubType, 0u) << s;
    }

    // Without "rackSlots" only the rack's parameters come back; the modules stay.
    host.set(orv::rack::kOutput, -9);
    AudioUnit first = host.rack->units[0].load();
    CFDictionaryRemoveValue(base, CFSTR("rackSlots"));
    // The saved output gain was 3, so it replaces the -9, while a missing slot list is not read as
    // a list of empty slots.
    ASSERT_EQ(restoreState(host.au, base), noErr);
    EXPECT_EQ(host.get(orv::rack::kOutput), 3.0f);
    EXPECT_EQ(host.rack->units[0].load(), first);
    CFRelease(three);
    CFRelease(base);
}

TEST(RackState, MissingAndRefusedModulesKeepTheirRecordsWordForWord) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    CFMutableDictionaryRef base = saveState(host.au);
    // The inner state has no meaning to any module. It serves to show that a record which is not
    // opened carries its state along unread.
    CFMutableDictionaryRef moduleState = entry(1, 2, 3, "inner");
    // The first four must stay closed: an unregistered module, the rack's own subtype, codes of 0
    // that a component search takes as wildcards, and a known subtype under another maker. The
    // last two are plain empty records.
    CFMutableDictionaryRef input = withSlots(
        base, {entry(kAudioUnitType_Effect, kUnregistered, kMaker, "ABSENT", moduleState),
               entry(kAudioUnitType_Effect, fourCC("Qrak"), kMaker, "RACK", moduleState),
               entry(0, kModuleA, 0, "WILDCARD", moduleState),
               entry(kAudioUnitType_Effect, kModuleA, fourCC("Othr"), "FOREIGN", moduleState),
               entry(0, 0, 0, nullptr), entry(0, 0, 0, nullptr)});
    ASSERT_EQ(restoreState(host.au, input), noErr);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(host.rack->units[s].load(), nullptr) << s;
        EXPECT_NE(host.rack->slots[s].state, nullptr) << s;
    }
    CFMutableDictionaryRef saved = saveState(host.au);
    // Restoring what was saved and saving again gives the same bytes.
    ASSERT_EQ(restoreState(host.au, saved), noErr);
    CFMutableDictionaryRef again = saveState(host.au);
    // First the saved slots must equal the ones handed in, then a second round trip must leave the
    // whole state the same. Together they show that repeated saving loses nothing.
    EXPECT_EQ(xml(slotsOf(saved)), xml(slotsOf(input)));
    EXPECT_EQ(xml(again), xml(saved));
    for (CFTypeRef r : {(CFTypeRef)base, (CFTypeRef)moduleState, (CFTypeRef)input, (CFTypeRef)saved,
                        (CFTypeRef)again})
        CFRelease(r);
}

TEST(RackState, MalformedSlotListRestoresNoSlots) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(2));
    AudioUnit unit = host.rack->units[2].load();
    CFMutableDictionaryRef state = saveState(host.au);
    CFDictionarySetValue(state, CFSTR("rackSlots"), CFSTR("not an array"));
    // A value of the wrong kind counts like a missing key: the call succeeds and the loaded module
    // stays, instead of being cleared.
    ASSERT_EQ(restoreState(host.au, state), noErr);
    EXPECT_EQ(host.rack->units[2].load(), unit);
    CFRelease(state);
}

} // namespace
} // namespace racktest
