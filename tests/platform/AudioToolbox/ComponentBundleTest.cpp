// Bundles on disk: the search path, Info.plist reading, lazy loading, hidden
// symbols, per-bundle statics, class lookup and the failure cases.
#include <AudioToolbox/AudioToolbox.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AudioToolbox/FakeUnit.h"
#include "platform/AudioToolbox/SharedCounter.h"

namespace fs = std::filesystem;

namespace {

constexpr OSType kQvrl = 0x5176726C;     // 'Qvrl'
constexpr OSType kTestA = 0x74737461;    // 'tsta'
constexpr OSType kTestB = 0x74737462;    // 'tstb'
constexpr OSType kTstMaker = 0x51747374; // 'Qtst'
// The build passes in the folder of the finished test bundles and the name of the architecture
// folder inside them, so the tests work on real shared objects.
const std::string kBuiltBundles = ORV_TEST_BUNDLE_DIR;
const std::string kArch = ORV_TEST_BUNDLE_ARCH;

// One component as it is written to an Info.plist. The defaults are valid, so a test names only
// the fields it cares about or wants to spoil. Designated initializers must follow the order in
// which the fields are declared here.
struct Entry {
    std::string type = "aufx", subtype, manufacturer = "Qtst", name, factory = "TestFactory";
};

// Builds the text of an Info.plist. An empty type or factory leaves its key out altogether, which
// is how incomplete entries are made, and an empty executable leaves the bundle without that key.
// Values go in without escaping, so they must not contain XML characters such as & or <.
std::string plistFor(const std::vector<Entry>& entries, const std::string& executable = "") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    if (!executable.empty())
        xml += "<key>CFBundleExecutable</key><string>" + executable + "</string>";
    xml += "<key>AudioComponents</key><array>";
    for (const auto& e : entries) {
        xml += "<dict>";
        if (!e.type.empty()) xml += "<key>type</key><string>" + e.type + "</string>";
        xml += "<key>subtype</key><string>" + e.subtype + "</string>";
        xml += "<key>manufacturer</key><string>" + e.manufacturer + "</string>";
        xml += "<key>name</key><string>" + e.name + "</string>";
        xml += "<key>version</key><integer>1</integer>";
        if (!e.factory.empty())
            xml += "<key>factoryFunction</key><string>" + e.factory + "</string>";
        xml += "</dict>";
    }
    return xml + "</array></dict></plist>\n";
}

// Creates missing parent folders first, so a test can write straight into a bundle that does not
// exist yet. The stream is a temporary and closes at the end of the statement, so the file is
// complete before a later rescan reads it.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Copies the name into a string and releases the CFString, which belongs to the caller because it
// came from a Copy function.
std::string nameOf(AudioComponent c) {
    CFStringRef name = nullptr;
    EXPECT_EQ(noErr, AudioComponentCopyName(c, &name));
    char text[256] = {};
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(name);
    return text;
}

// Walks the matches in the registry's own order and does not sort them, because the order is part
// of what the tests compare.
std::vector<std::string> namesFound(const AudioComponentDescription& desc) {
    std::vector<std::string> names;
    for (AudioComponent c = AudioComponentFindNext(nullptr, &desc); c;
         c = AudioComponentFindNext(c, &desc)) {
        names.push_back(nameOf(c));
    }
    return names;
}

// Gives each test a folder of its own and a HOME inside it, so components installed for the real
// user do not show up in the results. The search path, the fallback folder and the registry belong
// to the process, so TearDown puts them back.
class ComponentBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("ORV_TEST_TMP");
        root_ = fs::path(base ? base : fs::temp_directory_path().string()) /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run left under the same test name. Leftover bundles would
        // otherwise be found and change the lists.
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        setenv("HOME", (root_ / "home").c_str(), 1);
        // The built bundles are the starting point. A test that needs other folders calls
        // useSearchPath again.
        useSearchPath(kBuiltBundles);
    }
    void TearDown() override {
        unsetenv("AU_COMPONENT_PATH");
        PlatAudioComponentSetFallbackFolder(nullptr);
        // The rescan comes last, so the registry no longer holds bundles from the path and
        // fallback folder that were just taken away.
        PlatAudioComponentRescan();
    }

    // Sets the variable and rescans in one step, so lookups after this call work with the new
    // folders.
    void useSearchPath(const std::string& path) {
        setenv("AU_COMPONENT_PATH", path.c_str(), 1);
        PlatAudioComponentRescan();
    }

    // Opens a unit from one of the built bundles. An ASSERT cannot be used in a function that
    // returns a value, so a failure is recorded and execution goes on. The caller has to check the
    // result for null.
    AudioUnit open(OSType subtype) {
        AudioComponentDescription desc{kAudioUnitType_Effect, subtype, kQvrl, 0, 0};
        AudioComponent c = AudioComponentFindNext(nullptr, &desc);
        EXPECT_NE(nullptr, c);
        AudioUnit unit = nullptr;
        EXPECT_EQ(noErr, AudioComponentInstanceNew(c, &unit));
        return unit;
    }

    fs::path root_;
};

TEST_F(ComponentBundleTest, SearchPathOrderAndMalformedBundles) {
    fs::path first = root_ / "first", second = root_ / "second";
    fs::path home = root_ / "home/Library/Audio/Plug-Ins/Components";
    // Zeta is written before Alpha but expected after it, so the order of creation cannot be what
    // decides the result.
    writeFile(first / "Zeta.component/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "first Zeta"}}));
    writeFile(first / "Alpha.component/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "first Alpha"}}));
    writeFile(second / "Alpha.component/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "second Alpha"}}));
    writeFile(home / "Home.component/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "home"}}));
    // Skipped: not a property list, truncated, no Info.plist, not a bundle folder, an unsafe
    // executable name; of a bundle with three entries only the complete one counts.
    writeFile(first / "Garbage.component/Contents/Info.plist", "not a plist \x01\xff");
    // The first 80 characters end in the middle of the AudioComponents key, so no element of the
    // document is closed.
    writeFile(first / "Cut.component/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "cut"}}).substr(0, 80));
    fs::create_directories(first / "Empty.component/Contents");
    writeFile(first / "Plain/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "plain folder"}}));
    // Has the right extension and a valid property list as its content, but is a plain file where
    // a folder is needed.
    writeFile(first / "File.component", plistFor({{.subtype = "same", .name = "file"}}));
    // The executable name would lead out of the bundle folder, and for that the whole bundle is
    // skipped.
    writeFile(first / "Escape.component/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "escape"}}, "../../evil"));
    // The first entry has no factory key, the second has a type of five characters where a code
    // has four, and the third has no type key. They do not drag down the fourth, which is
    // complete.
    writeFile(first / "Mixed.component/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "no factory", .factory = ""},
                        {.type = "aufxx", .subtype = "same", .name = "long type"},
                        {.type = "", .subtype = "same", .name = "no type"},
                        {.subtype = "same", .name = "mixed good"}}));

    // The path holds an empty entry between the two colons and names the first folder twice.
    // Neither may add anything to the result.
    useSearchPath(first.string() + "::" + second.string() + ":" + first.string());
    AudioComponentDescription same{kAudioUnitType_Effect, 0x73616D65, kTstMaker, 0, 0}; // 'same'
    // Folders come in path order with the home folder after them, and bundles are ordered by name
    // within a folder: Alpha, Mixed, Zeta. The five components share type, subtype and
    // manufacturer, and all of them are still listed.
    EXPECT_EQ((std::vector<std::string>{"first Alpha", "mixed good", "first Zeta", "second Alpha",
                                        "home"}),
              namesFound(same));

    // A rescan sees bundles that appeared and forgets ones that went away, and keeps the identity
    // of components still there.
    AudioComponent alpha = AudioComponentFindNext(nullptr, &same);
    fs::remove_all(first / "Zeta.component");
    writeFile(second / "Beta.component/Contents/Info.plist",
              plistFor({{.subtype = "same", .name = "second Beta"}}));
    PlatAudioComponentRescan();
    EXPECT_EQ((std::vector<std::string>{"first Alpha", "mixed good", "second Alpha", "second Beta",
                                        "home"}),
              namesFound(same));
    // The same pointer must come back, so a component handle that a host kept from before the
    // rescan still refers to this component.
    EXPECT_EQ(alpha, AudioComponentFindNext(nullptr, &same));
}

// Returns the folders in the order in which they are searched. The array belongs to the caller and
// is released, while the strings in it belong to the array and are not released separately.
std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    CFArrayRef list = PlatAudioComponentCopySearchFolders();
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        char text[1024] = {};
        CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(list, i)), text,
                           sizeof text, kCFStringEncodingUTF8);
        folders.push_back(text);
    }
    CFRelease(list);
    return folders;
}

// Uses two subtypes to show where a component came from: "dupl" is both installed and in the
// fallback folder, while "only" is in the given folder and in the fallback folder.
TEST_F(ComponentBundleTest, FallbackFolderComesLastAndOnlyWithoutComponentPath) {
    const fs::path given = root_ / "given", fallback = root_ / "fallback";
    const std::string home = (root_ / "home/Library/Audio/Plug-Ins/Components").string();
    const std::string system = "/Library/Audio/Plug-Ins/Components";
    writeFile(home + "/Home.component/Contents/Info.plist",
              plistFor({{.subtype = "dupl", .name = "installed"}}));
    writeFile(given / "Given.component/Contents/Info.plist",
              plistFor({{.subtype = "only", .name = "given"}}));
    // The copy of an installed component is left out; the rest of its bundle is found.
    writeFile(fallback / "Both.component/Contents/Info.plist",
              plistFor({{.subtype = "dupl", .name = "built copy"},
                        {.subtype = "only", .name = "built"}}));
    // Subtype 0 matches any subtype, so one search returns both components in registry order.
    const AudioComponentDescription any{kAudioUnitType_Effect, 0, kTstMaker, 0, 0};

    unsetenv("AU_COMPONENT_PATH");
    PlatAudioComponentSetFallbackFolder(fallback.c_str());
    EXPECT_EQ((std::vector<std::string>{home, system, fallback.string()}), searchFolders());
    // "dupl" is taken from the home folder, so the copy in the fallback folder is dropped, while
    // "only" exists nowhere else on this search path and is kept.
    EXPECT_EQ((std::vector<std::string>{"installed", "built"}), namesFound(any));

    // An empty AU_COMPONENT_PATH counts as unset.
    setenv("AU_COMPONENT_PATH", "", 1);
    PlatAudioComponentRescan();
    EXPECT_EQ((std::vector<std::string>{"installed", "built"}), namesFound(any));

    useSearchPath(given.string());
    // The fallback folder is still set at this point, yet it is missing from the list because the
    // variable now names a folder. That folder goes ahead of the standard ones.
    EXPECT_EQ((std::vector<std::string>{given.string(), home, system}), searchFolders());
    EXPECT_EQ((std::vector<std::string>{"given", "installed"}), namesFound(any));

    // Setting the folder takes effect at the next registry call, without a rescan.
    unsetenv("AU_COMPONENT_PATH");
    PlatAudioComponentSetFallbackFolder(nullptr);
    EXPECT_EQ((std::vector<std::string>{home, system}), searchFolders());
    EXPECT_EQ((std::vector<std::string>{"installed"}), namesFound(any));
}

// Takes a unit from a shared object through the whole path a host uses: find, create, connect an
// input, set the gain, initialize, render and dispose.
TEST_F(ComponentBundleTest, BundleUnitOpensAndRenders) {
    AudioComponentDescription desc{kAudioUnitType_Effect, kTestA, kQvrl, 0, 0};
    AudioComponent c = AudioComponentFindNext(nullptr, &desc);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("QUORVEL REVUZ: ATTESTBUNDLEA", nameOf(c));
    UInt32 version = 0;
    ASSERT_EQ(noErr, AudioComponentGetVersion(c, &version));
    EXPECT_EQ(0x10002u, version);

    AudioUnit unit = nullptr;
    ASSERT_EQ(noErr, AudioComponentInstanceNew(c, &unit));
    EXPECT_EQ(c, AudioComponentInstanceGetComponent(unit));
    // Supplies the ramp 0, 1, 2, 3. Unlike a constant signal, it would also reveal samples that
    // were shifted or repeated.
    AURenderCallbackStruct input{[](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                    UInt32, UInt32 frames, AudioBufferList* io) -> OSStatus {
                                     auto* s = static_cast<float*>(io->mBuffers[0].mData);
                                     for (UInt32 i = 0; i < frames; ++i)
                                         s[i] = float(i);
                                     return noErr;
                                 },
                                 nullptr};
    ASSERT_EQ(noErr, AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback,
                                          kAudioUnitScope_Input, 0, &input, sizeof input));
    ASSERT_EQ(noErr, AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.5f, 0));
    // The input and the gain are in place before this call, and rendering comes after it.
    ASSERT_EQ(noErr, AudioUnitInitialize(unit));
    float samples[4] = {};
    AudioBufferList buffers{1, {{1, sizeof samples, samples}}};
    AudioTimeStamp timeStamp{};
    ASSERT_EQ(noErr, AudioUnitRender(unit, nullptr, &timeStamp, 0, 4, &buffers));
    // With a gain of 0.5 the ramp comes out as 0, 0.5, 1 and 1.5. These values are exact in
    // binary, so they can be compared without a tolerance.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.5f * i, samples[i]);
    EXPECT_EQ(noErr, AudioComponentInstanceDispose(unit));
}

// Loads two bundles that each contain the same code with a static counter, and checks that the
// loader has not merged the two counters into one.
TEST_F(ComponentBundleTest, BundlesKeepTheirOwnFrameworkStatics) {
    AudioUnit a = open(kTestA), b = open(kTestB);
    ASSERT_TRUE(a && b);
    // Reading this property also raises the counter by one, so the number of probes and their
    // order matter to the checks below.
    auto probe = [](AudioUnit unit) {
        FakeStaticProbe p{};
        UInt32 size = sizeof p;
        EXPECT_EQ(noErr, AudioUnitGetProperty(unit, kFakeStaticProbeProperty,
                                              kAudioUnitScope_Global, 0, &p, &size));
        return p;
    };
    // A is probed twice before B. If both bundles shared a single counter, B would report a1.count
    // + 2 and the same address as A.
    FakeStaticProbe a1 = probe(a), a2 = probe(a), b1 = probe(b);
    EXPECT_EQ(a1.count + 1, a2.count);
    EXPECT_EQ(a1.address, a2.address);
    EXPECT_EQ(1, b1.count); // untouched by A's calls
    EXPECT_NE(a1.address, b1.address);
    AudioComponentInstanceDispose(a);
    AudioComponentInstanceDispose(b);
}

TEST_F(ComponentBundleTest, BundleExportsOnlyItsEntryPoints) {
    std::string so =
        kBuiltBundles + "/AtTestBundleA.component/Contents/" + kArch + "/AtTestBundleA.so";
    // RTLD_LOCAL keeps the bundle's symbols out of the global scope, so the lookups below ask this
    // handle and do not add anything for others to find. RTLD_NOW makes an unresolved function
    // fail here and not at its first call.
    void* handle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    EXPECT_NE(nullptr, dlsym(handle, "AtTestBundleAFactory"));
    EXPECT_NE(nullptr, dlsym(handle, "QuorvelBundleLookupClass"));
    // Code of the bundle itself and of the static library it links stays hidden.
    EXPECT_EQ(nullptr, dlsym(handle, "orvTestSharedCounterInternal"));
    // dlsym needs the mangled form of a C++ name, parameter types included. These strings have to
    // follow any change to the functions' names or parameters, because a lookup of an outdated
    // name returns null as well.
    EXPECT_EQ(nullptr, dlsym(handle, "_Z17bumpSharedCounterv"));
    EXPECT_EQ(nullptr, dlsym(handle, "_Z15fakeUnitFactoryPK25AudioComponentDescription"));
}

TEST_F(ComponentBundleTest, ClassLookupGoesThroughTheNamedBundle) {
    // Wraps plain strings in the CF objects the call expects and releases all three afterwards.
    // The result is used after that, so it must not depend on them.
    auto lookup = [](const std::string& bundle, const char* className) {
        CFStringRef path =
            CFStringCreateWithCString(nullptr, bundle.c_str(), kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        CFStringRef name = CFStringCreateWithCString(nullptr, className, kCFStringEncodingUTF8);
        void* found = PlatBundleLookupClass(url, name);
        CFRelease(name);
        CFRelease(url);
        CFRelease(path);
        return found;
    };
    const std::string a = kBuiltBundles + "/AtTestBundleA.component";
    const std::string b = kBuiltBundles + "/AtTestBundleB.component";
    void* viewA = lookup(a, "ATTESTBUNDLEA_ViewFactory_20260101000000");
    EXPECT_NE(nullptr, viewA);
    // The variant that takes a plain path has to lead to the same class object as the one that
    // takes a URL.
    EXPECT_EQ(viewA,
              PlatBundleLookupClassAtPath(a.c_str(), "ATTESTBUNDLEA_ViewFactory_20260101000000"));
    // This name is one digit short, so a lookup that accepted a prefix would find the class.
    EXPECT_EQ(nullptr, lookup(a, "ATTESTBUNDLEA_ViewFactory_2026010100000")); // exact names only
    // Bundle A has been used already, but its class must not be found through B.
    EXPECT_EQ(nullptr, lookup(b, "ATTESTBUNDLEA_ViewFactory_20260101000000"));
    EXPECT_NE(nullptr, lookup(b, "ATTESTBUNDLEB_ViewFactory_20260101000000"));
    // A bundle that does not exist and a null path both give null.
    EXPECT_EQ(nullptr, lookup((root_ / "Missing.component").string(), "X"));
    EXPECT_EQ(nullptr, PlatBundleLookupClassAtPath(nullptr, "X"));
}

// Builds four bundles whose Info.plist is valid but whose code cannot be used, each for a
// different reason. They are listed like any other bundle, and the error appears when an instance
// is requested.
TEST_F(ComponentBundleTest, UnloadableBundlesFailWithAnError) {
    fs::path dir = root_ / "broken";
    std::string builtSo =
        kBuiltBundles + "/AtTestBundleA.component/Contents/" + kArch + "/AtTestBundleA.so";
    // Valid Info.plist but no shared object.
    writeFile(dir / "NoCode.component/Contents/Info.plist",
              plistFor({{.subtype = "nocd", .name = "no code"}}));
    // A shared object that lacks the named factory.
    writeFile(
        dir / "NoFactory.component/Contents/Info.plist",
        plistFor({{.subtype = "nofc", .name = "no factory", .factory = "MissingFactory"}}, "Copy"));
    fs::create_directories(dir / "NoFactory.component/Contents" / kArch);
    // This is a working library under a new name, so loading it succeeds and the missing factory
    // is the one thing left to fail.
    fs::copy_file(builtSo, dir / "NoFactory.component/Contents" / kArch / "Copy.so");
    // A factory name that exists only in a library the bundle links, not in the bundle.
    writeFile(
        dir / "Borrowed.component/Contents/Info.plist",
        plistFor({{.subtype = "borr", .name = "borrowed", .factory = "AudioComponentFindNext"}},
                 "Copy"));
    fs::create_directories(dir / "Borrowed.component/Contents" / kArch);
    // A lookup by dlsym on a handle also searches the libraries it depends on, so a name being
    // found does not prove that the bundle defines it. This bundle has to be refused all the same.
    fs::copy_file(builtSo, dir / "Borrowed.component/Contents" / kArch / "Copy.so");
    // Not a shared object at all.
    writeFile(dir / "Junk.component/Contents/Info.plist",
              plistFor({{.subtype = "junk", .name = "junk"}}));
    // This plist names no executable, so the file carries the name of the bundle folder, as in the
    // built bundles.
    writeFile(dir / "Junk.component/Contents" / kArch / "Junk.so", "junk");
    useSearchPath(dir.string());

    for (const char* subtype : {"nocd", "nofc", "borr", "junk"}) {
        SCOPED_TRACE(subtype);
        // Packs four characters into a code with the first in the highest byte, so "nocd" becomes
        // 0x6E6F6364.
        AudioComponentDescription desc{kAudioUnitType_Effect,
                                       OSType(subtype[0]) << 24 | OSType(subtype[1]) << 16 |
                                           OSType(subtype[2]) << 8 | OSType(subtype[3]),
                                       kTstMaker, 0, 0};
        AudioComponent c = AudioComponentFindNext(nullptr, &desc);
        // The component is found although its code is unusable, because the listing relies on the
        // Info.plist and does not load the library.
        ASSERT_NE(nullptr, c);
        AudioUnit unit = nullptr;
        // The four causes share one status, and the output stays null.
        EXPECT_EQ(kAudioUnitErr_InvalidFile, AudioComponentInstanceNew(c, &unit));
        EXPECT_EQ(nullptr, unit);
        // A second attempt gives the same answer.
        EXPECT_EQ(kAudioUnitErr_InvalidFile, AudioComponentInstanceNew(c, &unit));
    }
}

} // namespace
