// Saved state: the class-info dictionary and its "ORVp" parameter blob, restoring
// it (round trips, every check, malformed input), and factory presets with the
// lock pair.
#include "RestoreFuzz.h"
#include "TestUnits.h"

#include <AppKit/RunLoop.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

using namespace orvtest;

namespace {

constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;

// --- Small CF helpers -----------------------------------------------------------------------

struct CFHolder {
    CFTypeRef ref = nullptr;
    // Takes over the caller's reference without retaining it, so it suits the results of Create
    // and Copy calls. Wrapping a value from CFDictionaryGetValue would release a reference the
    // test does not own.
    CFHolder(CFTypeRef r = nullptr) : ref(r) {}
    ~CFHolder() {
        if (ref) CFRelease(ref);
    }
    // Two holders of one reference would release it twice.
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
};

// Returns a mutable copy that the caller must release. The copy is shallow, so the tests replace
// entries in it and do not alter the objects the entries refer to.
CFMutableDictionaryRef copyState(AudioUnit au) {
    CFPropertyListRef plist = nullptr;
    UInt32 size = sizeof plist;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kGlobal, 0, &plist, &size),
              noErr);
    CFMutableDictionaryRef copy =
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist));
    // Reading the property hands over a reference, which ends here; the copy retains the entries
    // it needs.
    CFRelease(plist);
    return copy;
}

OSStatus restore(AudioUnit au, CFPropertyListRef plist) {
    // The property's value is the reference itself, so the call gets the address of the local
    // pointer and the size of a pointer.
    return AudioUnitSetProperty(au, kAudioUnitProperty_ClassInfo, kGlobal, 0, &plist, sizeof plist);
}

void setNumber(CFMutableDictionaryRef d, CFStringRef key, CFNumberType type, const void* v) {
    // The dictionary retains the number, so the holder can drop the creation reference when the
    // function returns.
    CFHolder n(CFNumberCreate(nullptr, type, v));
    CFDictionarySetValue(d, key, n.ref);
}

void setInt(CFMutableDictionaryRef d, CFStringRef key, SInt64 v) {
    setNumber(d, key, kCFNumberSInt64Type, &v);
}

void setBytes(CFMutableDictionaryRef d, const std::vector<std::uint8_t>& bytes) {
    CFHolder data(CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size())));
    CFDictionarySetValue(d, CFSTR("data"), data.ref);
}

// Copies the bytes out, so the result outlives the dictionary. The "data" entry must be present
// and must be a CFData.
std::vector<std::uint8_t> blobOf(CFDictionaryRef d) {
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(d, CFSTR("data")));
    const UInt8* p = CFDataGetBytePtr(data);
    return {p, p + CFDataGetLength(data)};
}

// Big-endian writer for expected blobs, independent of the framework's encoder.
struct BlobBuilder {
    std::vector<std::uint8_t> bytes{'O', 'R', 'V', 'p'};
    BlobBuilder& word(std::uint32_t v) {
        // The shifts 24, 16, 8 and 0 emit the most significant byte first: 0x3F800000 is appended
        // as 3F 80 00 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(std::uint8_t(v >> shift));
        return *this;
    }
    BlobBuilder& record(std::uint32_t id, float value) {
        std::uint32_t bits;
        // Copying the bit pattern keeps NaN and -0.0 as given. A record is eight bytes, the id
        // word followed by these bits.
        std::memcpy(&bits, &value, 4);
        return word(id).word(bits);
    }
};

// Lets tests compare floats by pattern: -0.0f gives 0x80000000 and 0.0f gives 0, although == calls
// them equal.
std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

std::string presentName(AudioUnit au, SInt32* number = nullptr) {
    AUPreset p{};
    UInt32 size = sizeof p;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_PresentPreset, kGlobal, 0, &p, &size),
              noErr);
    if (number) *number = p.presetNumber;
    // The text is copied into the string before the release below, because the pointer refers to
    // memory owned by the CFString.
    std::string s = CFStringGetCStringPtr(p.presetName, kCFStringEncodingUTF8);
    CFRelease(p.presetName);
    return s;
}

void setParam(AudioUnit au, AudioUnitParameterID id, float v) {
    // A failed ASSERT returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_EQ(AudioUnitSetParameter(au, id, kGlobal, 0, v, 0), noErr);
}

class State : public ::testing::Test {
protected:
    // Draining before and after keeps work queued on the main run loop by one test from running
    // inside the next.
    void SetUp() override { plat::RunLoop::main().drain(); }
    void TearDown() override { plat::RunLoop::main().drain(); }
};

// --- Saving ---------------------------------------------------------------------------------

TEST_F(State, SavedDictionaryAndBlobBytes) {
    EffectUnit u;
    setParam(u.au, kGain, 1.0f);
    setParam(u.au, kMode, 2.0f);
    setParam(u.au, kOutput, -6.0f);
    setParam(u.au, kTrim, -0.0f);
    // The poke stores straight into the unit's value, so the meter differs from its default of -60
    // and would be noticeable if it reached the blob.
    u.unit->pokeValue(kLevel, -3.0f); // meters are not saved
    CFHolder state(copyState(u.au));
    auto d = static_cast<CFDictionaryRef>(state.ref);

    struct Key {
        CFStringRef key;
        SInt32 value;
    };
    for (const Key& k : {Key{CFSTR("version"), 0}, Key{CFSTR("type"), SInt32(kEffect)},
                         Key{CFSTR("subtype"), SInt32(fourCC("Tst1"))},
                         Key{CFSTR("manufacturer"), SInt32(kManufacturer)}}) {
        auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(d, k.key));
        ASSERT_NE(n, nullptr);
        // Saved identity numbers must have exactly this type, although restoring is more lenient
        // and accepts a real of equal value.
        EXPECT_EQ(CFNumberGetType(n), kCFNumberSInt32Type);
        // Starting at -1 keeps a failed read from passing as the expected version 0.
        SInt32 v = -1;
        CFNumberGetValue(n, kCFNumberSInt32Type, &v);
        EXPECT_EQ(v, k.value);
    }
    EXPECT_STREQ(
        CFStringGetCStringPtr(static_cast<CFStringRef>(CFDictionaryGetValue(d, CFSTR("name"))),
                              kCFStringEncodingUTF8),
        "Warm");

    // Six saved parameters (the meter is left out, the hidden one kept): 4 + 6 * 8 bytes.
    const auto blob = blobOf(d);
    ASSERT_EQ(blob.size(), 52u);
    // Written out by hand to pin the byte order without relying on BlobBuilder: the four magic
    // bytes, then id 0 with 1.0f (3F800000) and id 1 with 2.0f (40000000), 20 bytes in all.
    const std::vector<std::uint8_t> head = {0x4F, 0x52, 0x56, 0x70, 0, 0, 0,    0, 0x3F, 0x80,
                                            0,    0,    0,    0,    0, 1, 0x40, 0, 0,    0};
    EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.begin() + 20), head);
    BlobBuilder expected;
    // Records come in ascending id order with a gap at kLevel. kLegacy was not set in this test,
    // so it carries its default of 0.25, and kTrim must keep its negative zero.
    expected.record(kGain, 1.0f)
        .record(kMode, 2.0f)
        .record(kAutoGain, 0.0f)
        .record(kOutput, -6.0f)
        .record(kLegacy, 0.25f)
        .record(kTrim, -0.0f);
    EXPECT_EQ(blob, expected.bytes);
}

// --- Round trips ----------------------------------------------------------------------------

// Arbitrary in-range values, chosen to exercise bit exactness.
void setArbitraryValues(AudioUnit au) {
    // The smallest normal float is about 1.18e-38, so a step that flushed denormals during the
    // trip would turn this into 0.
    setParam(au, kGain, 1e-40f); // denormal
    // The nearest float lies just below 2. If the restore alone rounded indexed values to whole
    // steps, the comparison would show it.
    setParam(au, kMode, 1.9999999f);
    setParam(au, kOutput, -11.333333f);
    setParam(au, kLegacy, 0.1f);
    setParam(au, kTrim, -0.0f);
}

void expectSameParameters(const TestUnit& a, const TestUnit& b) {
    for (unsigned id = 0; id < kParamCount; ++id) {
        // The meter is not part of the saved state, so the two units need not agree on it.
        if (id == kLevel) continue;
        EXPECT_EQ(bitsOf(a.value(id)), bitsOf(b.value(id))) << "parameter " << id;
    }
}

TEST_F(State, RestoreIntoAFreshInstanceIsBitIdentical) {
    EffectUnit a, b;
    setArbitraryValues(a.au);
    CFHolder state(copyState(a.au));
    ASSERT_EQ(restore(b.au, state.ref), noErr);
    expectSameParameters(*a.unit, *b.unit);
    SInt32 number = 0;
    EXPECT_EQ(presentName(b.au, &number), "Warm"); // saved while preset 0 was present
    // The number -1 marks a user preset: a restored state brings its name along but does not count
    // as factory preset 0, even when the names match.
    EXPECT_EQ(number, -1);
}

TEST_F(State, StateSurvivesAnXMLPropertyListFile) {
    EffectUnit a, b;
    setArbitraryValues(a.au);
    // The umlaut tests the text encoding, and the quotes, ampersand and angle brackets test the
    // escaping in the XML.
    CFStringRef name = CFStringCreateWithCString(nullptr, "Späti \"<&>\"", kCFStringEncodingUTF8);
    AUPreset user{-1, name};
    ASSERT_EQ(AudioUnitSetProperty(a.au, kAudioUnitProperty_PresentPreset, kGlobal, 0, &user,
                                   sizeof user),
              noErr);
    // The test gives up its reference before the state is saved, so the name that reaches the file
    // comes from what the unit kept.
    CFRelease(name);

    CFHolder state(copyState(a.au));
    CFErrorRef error = nullptr;
    CFHolder xml(
        CFPropertyListCreateData(nullptr, state.ref, kCFPropertyListXMLFormat_v1_0, 0, &error));
    ASSERT_NE(xml.ref, nullptr);
    // ORV_TEST_TMP redirects the file; without it the system's temporary directory is used.
    const char* tmp = std::getenv("ORV_TEST_TMP");
    const std::filesystem::path dir = tmp ? tmp : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    const auto file = dir / "state.aupreset";
    {
        auto data = static_cast<CFDataRef>(xml.ref);
        // The stream is confined to this block so that it is flushed and closed before the file is
        // opened for reading.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), CFDataGetLength(data));
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> text((std::istreambuf_iterator<char>(in)), {});
    CFHolder readBack(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size())));
    // XML integers do not record their width, so the parsed numbers need not have the SInt32 type
    // they were saved with. The restore has to go by their value.
    CFHolder plist(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(readBack.ref), 0,
                                                nullptr, nullptr));
    ASSERT_NE(plist.ref, nullptr);
    ASSERT_EQ(restore(b.au, plist.ref), noErr);
    expectSameParameters(*a.unit, *b.unit);
    EXPECT_EQ(presentName(b.au), "Späti \"<&>\"");
}

TEST_F(State, RestoreAnnouncesEveryParameterAndThePresentPreset) {
    EffectUnit a, b;
    CFHolder state(copyState(a.au));
    // Both listener callbacks are plain function pointers and cannot capture, so they reach this
    // record through the user pointer.
    struct Heard {
        std::vector<AudioUnitParameterID> params;
        int presetNotes = 0;
    } heard;
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(
                  [](void* self, void*, const AudioUnitParameter* p, AudioUnitParameterValue) {
                      static_cast<Heard*>(self)->params.push_back(p->mParameterID);
                  },
                  &heard, &listener),
              noErr);
    const AudioUnitParameter any{b.au, kAUParameterListener_AnyParameter, kGlobal, 0};
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &any), noErr);
    ASSERT_EQ(AudioUnitAddPropertyListener(
                  b.au, kAudioUnitProperty_PresentPreset,
                  [](void* self, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
                      ++static_cast<Heard*>(self)->presetNotes;
                  },
                  &heard),
              noErr);
    ASSERT_EQ(restore(b.au, state.ref), noErr);
    // A restore is announced by one event with the wildcard id, not by one event per parameter.
    // Comparing the whole vector pins both the id and the count.
    EXPECT_EQ(heard.params, (std::vector<AudioUnitParameterID>{kAUParameterListener_AnyParameter}));
    EXPECT_EQ(heard.presetNotes, 1);
    AUListenerDispose(listener);
}

// --- Restoring malformed states -------------------------------------------------------------

enum class Outcome { Refused, Applied };

struct BadCase {
    const char* name;
    // The lambdas in the table capture nothing, which is what lets them convert to this pointer
    // type. They edit the test's copy of the dictionary in place.
    void (*edit)(CFMutableDictionaryRef);
    // Applied means that the call returned noErr, not that the blob was used. A state without data
    // is Applied with a gain of -1, the value the target had before.
    Outcome outcome;
    float gainAfter; // GAIN after the restore (saved as 5, live value -1 before)
};

TEST_F(State, MalformedStatesAreRefusedOrSkippedAndTheUnitStaysUsable) {
    const BadCase cases[] = {
        {"intact", [](auto) {}, Outcome::Applied, 5},
        {"version 1", [](auto d) { setInt(d, CFSTR("version"), 1); }, Outcome::Refused, -1},
        {"version missing", [](auto d) { CFDictionaryRemoveValue(d, CFSTR("version")); },
         Outcome::Refused, -1},
        {"version as text", [](auto d) { CFDictionarySetValue(d, CFSTR("version"), CFSTR("0")); },
         Outcome::Refused, -1},
        {"version 0.5",
         [](auto d) {
             // Cut to an integer, 0.5 would read as the accepted version 0, as would 2^32 in the
             // next case when narrowed to 32 bits. Both must be refused.
             double v = 0.5;
             setNumber(d, CFSTR("version"), kCFNumberFloat64Type, &v);
         },
         Outcome::Refused, -1},
        {"version 2^32", [](auto d) { setInt(d, CFSTR("version"), SInt64(1) << 32); },
         Outcome::Refused, -1},
        {"other subtype", [](auto d) { setInt(d, CFSTR("subtype"), SInt32(fourCC("Trsa"))); },
         Outcome::Refused, -1},
        {"other type", [](auto d) { setInt(d, CFSTR("type"), SInt32(kInstrument)); },
         Outcome::Refused, -1},
        {"manufacturer missing", [](auto d) { CFDictionaryRemoveValue(d, CFSTR("manufacturer")); },
         Outcome::Refused, -1},
        {"manufacturer as data",
         [](auto d) {
             CFHolder data(CFDataCreate(nullptr, nullptr, 0));
             CFDictionarySetValue(d, CFSTR("manufacturer"), data.ref);
         },
         Outcome::Refused, -1},
        {"type as a real with its exact value",
         [](auto d) {
             // The counterpart to version 0.5: a real is accepted when its value equals the
             // expected number, so the check is on the value and not on the number's type.
             double v = double(kEffect);
             setNumber(d, CFSTR("type"), kCFNumberFloat64Type, &v);
         },
         Outcome::Applied, 5},
        {"data missing", [](auto d) { CFDictionaryRemoveValue(d, CFSTR("data")); },
         Outcome::Applied, -1},
        {"data as text", [](auto d) { CFDictionarySetValue(d, CFSTR("data"), CFSTR("ORVp")); },
         Outcome::Applied, -1},
        {"data empty", [](auto d) { setBytes(d, {}); }, Outcome::Applied, -1},
        {"data 11 bytes",
         [](auto d) {
             // The magic and one record make 4 + 8 = 12 bytes. Cutting one byte leaves no complete
             // record, so GAIN stays at -1.
             auto b = BlobBuilder().record(kGain, 5).bytes;
             b.resize(11);
             setBytes(d, b);
         },
         Outcome::Applied, -1},
        {"data 16 bytes applies its first record",
         [](auto d) {
             // The size is 4 + 8 + 4 = 16 bytes: a complete GAIN record and an id with no value
             // behind it. The incomplete tail must not spoil the record before it.
             auto b = BlobBuilder().record(kGain, 5).word(kMode).bytes;
             setBytes(d, b);
         },
         Outcome::Applied, 5},
        {"wrong magic",
         [](auto d) {
             auto b = BlobBuilder().record(kGain, 5).bytes;
             // Only the case of the last letter differs, so the magic has to match exactly.
             b[3] = 'P';
             setBytes(d, b);
         },
         Outcome::Applied, -1},
        {"unusable records are skipped",
         [](auto d) {
             // Ids 200 and 0xFFFFFFFF name no parameter, kLevel is a meter, and the NaN and the
             // infinity are not finite. The good GAIN record stands last to prove that a skipped
             // record does not end the pass.
             setBytes(d, BlobBuilder()
                             .record(200, 1)
                             .record(kLevel, 0)
                             .record(kMode, std::numeric_limits<float>::quiet_NaN())
                             .record(kOutput, -std::numeric_limits<float>::infinity())
                             .record(0xFFFFFFFF, 1)
                             .record(kGain, 5)
                             .bytes);
         },
         Outcome::Applied, 5},
        {"out of range is clamped",
         [](auto d) { setBytes(d, BlobBuilder().record(kGain, 30).bytes); }, Outcome::Applied, 24},
        {"a huge blob",
         [](auto d) {
             // Later records override earlier ones, so the final GAIN of 5 wins. The loop count
             // matters too: the last AUTO GAIN record comes from i = 199999 with value 1, which
             // leaves the lock on. OUTPUT therefore ends at 0, as checked below, although its own
             // last record (i = 199993) holds 1.
             BlobBuilder b;
             for (int i = 0; i < 200000; ++i)
                 b.record(i % kParamCount, float(i % 3));
             b.record(kGain, 5);
             setBytes(d, b.bytes);
         },
         Outcome::Applied, 5},
        {"name of another type", [](auto d) { setInt(d, CFSTR("name"), 3); }, Outcome::Applied, 5},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New units for each case keep one malformed state from influencing the next.
        EffectUnit saved, target;
        setParam(saved.au, kGain, 5);
        // The saved 5, the live -1 and the default 0 all differ, so the final gain tells a
        // restored value from an untouched or a reset one.
        setParam(target.au, kGain, -1);
        setParam(target.au, kMode, 0);
        CFHolder state(copyState(saved.au));
        // The object is the mutable copy made by copyState(); the cast removes just the constness
        // that CFHolder's CFTypeRef added.
        c.edit(static_cast<CFMutableDictionaryRef>(const_cast<void*>(state.ref)));

        const OSStatus result = restore(target.au, state.ref);
        const OSStatus expected =
            c.outcome == Outcome::Refused ? OSStatus{kAudioUnitErr_InvalidPropertyValue} : noErr;
        EXPECT_EQ(result, expected);
        EXPECT_EQ(target.unit->value(kGain), c.gainAfter);
        // Holds for the case with a kLevel record of 0 as well, since a restore must not write a
        // meter.
        EXPECT_EQ(target.unit->value(kLevel), -60.0f);
        EXPECT_EQ(target.unit->value(kOutput), 0.0f);
        SInt32 number = 0;
        const std::string name = presentName(target.au, &number);
        // A refused state leaves the present preset; so does one without a usable name.
        const bool named = c.outcome == Outcome::Applied &&
                           std::string(c.name) != "name of another type" &&
                           std::string(c.name) != "name missing";
        // The name cannot separate the outcomes, because both units call their preset "Warm". The
        // number can: -1 after a state whose name was taken, 0 while the factory preset is still
        // present.
        EXPECT_EQ(number, named ? -1 : 0);
        EXPECT_EQ(name, "Warm");

        // Still usable.
        setParam(target.au, kGain, 2);
        EXPECT_EQ(target.unit->value(kGain), 2.0f);
        // A state saved after the malformed one must be accepted by the same unit, which shows
        // that nothing unusable was left behind.
        CFHolder again(copyState(target.au));
        EXPECT_EQ(restore(target.au, again.ref), noErr);
    }
}

TEST_F(State, RestoreRefusesWhatIsNotADictionary) {
    EffectUnit u;
    CFHolder array(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
    for (CFTypeRef plist : {CFTypeRef(nullptr), CFTypeRef(CFSTR("state")), array.ref})
        EXPECT_EQ(restore(u.au, plist), kAudioUnitErr_InvalidPropertyValue);
    // Calls the unit directly, so the null check is exercised without the property call in front
    // of it.
    EXPECT_EQ(u.unit->restoreClassInfo(nullptr), kAudioUnitErr_InvalidPropertyValue);
}

TEST_F(State, StateWithoutDataTakesItsNameAndAnnounces) {
    EffectUnit u;
    CFHolder state(copyState(u.au));
    auto d = static_cast<CFMutableDictionaryRef>(const_cast<void*>(state.ref));
    CFDictionaryRemoveValue(d, CFSTR("data"));
    // A name other than "Warm" makes it visible that the name is taken even though there are no
    // parameter values to apply.
    CFDictionarySetValue(d, CFSTR("name"), CFSTR("Bare"));
    int notes = 0;
    AudioUnitAddPropertyListener(
        u.au, kAudioUnitProperty_PresentPreset,
        [](void* n, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
            ++*static_cast<int*>(n);
        },
        &notes);
    ASSERT_EQ(restore(u.au, state.ref), noErr);
    SInt32 number = 0;
    EXPECT_EQ(presentName(u.au, &number), "Bare");
    EXPECT_EQ(number, -1);
    EXPECT_EQ(notes, 1);
}

TEST_F(State, RestoreAppliesTheLockAfterTheBlob) {
    EffectUnit saved, target;
    // Poking stores a pair that contradicts the lock, OUTPUT 5 with AUTO GAIN on. In the blob the
    // switch (id 2) precedes OUTPUT (id 3), so the 5 arrives last and has to be overruled once the
    // records are through.
    saved.unit->pokeValue(kOutput, 5); // as if saved by an older version without the lock
    saved.unit->pokeValue(kAutoGain, 1);
    CFHolder state(copyState(saved.au));
    ASSERT_EQ(restore(target.au, state.ref), noErr);
    EXPECT_EQ(target.unit->value(kAutoGain), 1.0f);
    EXPECT_EQ(target.unit->value(kOutput), 0.0f);
}

// Units may add keys of their own to the saved state.
TEST_F(State, ExtraStateTravelsWithTheDictionary) {
    struct WithExtra : TestUnit {
        using TestUnit::TestUnit;
        void saveExtraState(CFMutableDictionaryRef d) override {
            CFDictionarySetValue(d, CFSTR("extra"), CFSTR("slots"));
        }
        void restoreExtraState(CFDictionaryRef d) override {
            // Looks at the dictionary being restored, so the flag shows that the hook ran and was
            // given the extra key.
            restoredExtra = CFDictionaryGetValue(d, CFSTR("extra")) != nullptr;
        }
        bool restoredExtra = false;
    };
    const AudioComponentDescription d{kEffect, fourCC("Xtra"), kManufacturer, 0, 0};
    // Built directly, without the registry. Both share one description, because a state is refused
    // when its subtype differs from the unit's.
    WithExtra a(nullptr, d), b(nullptr, d);
    CFHolder state(a.copyClassInfo());
    EXPECT_TRUE(CFDictionaryContainsKey(static_cast<CFDictionaryRef>(state.ref), CFSTR("extra")));
    EXPECT_EQ(b.restoreClassInfo(state.ref), noErr);
    EXPECT_TRUE(b.restoredExtra);
}

// --- Factory presets ------------------------------------------------------------------------

OSStatus choosePreset(AudioUnit au, SInt32 n) {
    // The number alone selects the preset; the name is left null.
    AUPreset p{n, nullptr};
    return AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kGlobal, 0, &p, sizeof p);
}

TEST_F(State, PresetsSkipMetersExcludedAndMissingValues) {
    EffectUnit u;
    // "Loud" carries 4 for TRIM, so a value of 2 afterwards proves that the preset left it alone.
    setParam(u.au, kTrim, 2);
    setParam(u.au, kLegacy, 0.5f);
    ASSERT_EQ(choosePreset(u.au, 1), noErr); // "Loud": more values than parameters
    EXPECT_EQ(u.unit->value(kGain), 6.0f);
    EXPECT_EQ(u.unit->value(kMode), 2.0f);
    EXPECT_EQ(u.unit->value(kOutput), 3.0f);
    EXPECT_EQ(u.unit->value(kLevel), -60.0f); // meter
    EXPECT_EQ(u.unit->value(kLegacy), 1.0f);  // hidden parameters take presets
    EXPECT_EQ(u.unit->value(kTrim), 2.0f);    // excluded from presets

    // Parameters beyond the end of a short preset keep their current values, here those from
    // "Loud", and do not return to their defaults.
    ASSERT_EQ(choosePreset(u.au, 3), noErr); // "Short": only GAIN
    EXPECT_EQ(u.unit->value(kGain), 12.0f);
    EXPECT_EQ(u.unit->value(kMode), 2.0f);
    EXPECT_EQ(u.unit->value(kOutput), 3.0f);
}

TEST_F(State, PresetsFollowTheLockPair) {
    struct Case {
        const char* name;
        float autoGainBefore;
        // An index into testPresets(): 1 is "Loud" and 2 is "Auto", so reordering that list
        // changes what these cases test.
        SInt32 preset;
        float autoGain, output;
    };
    const Case cases[] = {
        // "Auto" turns the lock on with OUTPUT 5: the lock wins.
        {"preset switches the lock on", 0, 2, 1, 0},
        // "Loud" turns the lock off and keeps its own OUTPUT of 3.
        {"preset switches the lock off", 1, 1, 0, 3},
        {"lock stays off", 0, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectUnit u;
        setParam(u.au, kAutoGain, c.autoGainBefore);
        ASSERT_EQ(choosePreset(u.au, c.preset), noErr);
        EXPECT_EQ(u.unit->value(kAutoGain), c.autoGain);
        EXPECT_EQ(u.unit->value(kOutput), c.output);
    }
}

// --- Random states --------------------------------------------------------------------------

TEST_F(State, RandomStatesNeverBreakTheUnit) {
    // The fixed seed gives the same inputs on each run. The fuzzed unit is shared between
    // iterations, so reproducing a failure may require the inputs before it as well.
    std::mt19937 rng(20240601);
    std::vector<std::uint8_t> input;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 299, so empty input and inputs too short for a single record occur
        // too.
        input.resize(rng() % 300);
        for (auto& b : input)
            b = std::uint8_t(rng());
        ASSERT_TRUE(fuzzRestore(input.data(), input.size())) << "input " << i;
    }
}

} // namespace
