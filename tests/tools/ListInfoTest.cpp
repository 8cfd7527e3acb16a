// quorvel list and info against the test bundles, and the command line's usage errors.
#include "ToolRunner.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorveltest {
namespace {

// Both folders go into one run, so the merged order is tested too. The good folder holds a single
// bundle, which takes index 0, and the four broken ones follow at 1 to 4. Listing a broken bundle
// still succeeds.
TEST(QuorvelList, JsonNamesEveryBundleWithItsCodesVersionAndPath) {
    const RunResult r =
        runQuorvel({"list", "--json", "--components", kGoodDir, "--components", kBrokenDir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto list = parseJson(r.out);
    // Stops the test on a wrong count, so the indexes up to 3 below stay inside the array.
    ASSERT_EQ(list.size(), 5u);
    // Folders in the order given, bundles sorted by name within a folder.
    EXPECT_EQ(list[0]["name"], "QUORVEL REVUZ: TESTGAIN");
    EXPECT_EQ(list[1]["name"], "QUORVEL REVUZ: TESTALLOC");
    EXPECT_EQ(list[3]["name"], "QUORVEL REVUZ: TESTNAN");
    EXPECT_EQ(list[0]["type"], "aufx");
    EXPECT_EQ(list[0]["subtype"], "Tgan");
    EXPECT_EQ(list[0]["manufacturer"], "Qvrl");
    // The version is one packed integer with a byte for each part: 1 * 65536 + 1 * 256 + 1 =
    // 65793, which the text listing prints as 1.1.1.
    EXPECT_EQ(list[0]["version"], 65793);
    EXPECT_EQ(list[0]["bundlePath"], kGoodDir + "/Testgain.component");
    EXPECT_EQ(list[3]["bundlePath"], kBrokenDir + "/Testnan.component");
}

TEST(QuorvelList, TextShowsVersionAndPath) {
    const RunResult r = runWithGood({"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("QUORVEL REVUZ: TESTGAIN"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("aufx Tgan Qvrl  1.1.1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kGoodDir + "/Testgain.component"), std::string::npos) << r.out;
}

// Without a folder named, the build's own Components folder is searched, found from the
// executable's location (the tests run in another folder); naming one leaves it out.
TEST(QuorvelList, BuildComponentsAreSearchedOnlyWhenNoFolderIsNamed) {
    const auto dir = freshTestFolder("list-");
    const std::string empty = (dir / "empty").string();
    std::filesystem::create_directories(empty);
    std::vector<std::string> built;
    for (const auto& entry : std::filesystem::directory_iterator(kBuildComponents))
        if (entry.path().extension() == ".component") built.push_back(entry.path().string());
    // A directory iterator returns entries in no particular order, while the list is sorted. The
    // vectors are compared element by element, so the expected paths need the same order.
    std::sort(built.begin(), built.end());

    // One way of naming folders: extra arguments, extra environment, and the exact bundle paths
    // that must come back, in order.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> found;
    };
    // The second case names an empty folder and expects no bundles, which shows that the variable
    // alone is enough to leave the build's folder out. The third does the same for the option,
    // with one bundle to find.
    const Case cases[] = {
        {"nothing named", {}, {}, built},
        {"AU_COMPONENT_PATH", {}, {{"AU_COMPONENT_PATH", empty}}, {}},
        {"--components", {"--components", kGoodDir}, {}, {kGoodDir + "/Testgain.component"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildSetup setup;
        // HOME points into the scratch folder because the user's own Library folder is searched as
        // well. Bundles installed by whoever runs the tests would otherwise turn up in the
        // results.
        setup.home = (dir / "home").string();
        setup.outPath = (dir / "out").string();
        setup.errPath = (dir / "err").string();
        setup.set = c.env;
        std::vector<std::string> args = {"list", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = waitChild(startChild(args, setup), setup);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> found;
        for (const auto& p : parseJson(r.out))
            found.push_back(p["bundlePath"]);
        EXPECT_EQ(found, c.found);
    }
}

// Finding nothing is not an error: the exit status is 0 and the explanation goes to the error
// stream. The system-wide Components folder is searched too, so this test needs a machine with no
// bundles installed there.
TEST(QuorvelList, NothingFoundNamesTheFoldersSearchedAndHowToAddOne) {
    const auto dir = freshTestFolder("list-");
    const std::string empty = (dir / "empty").string();
    std::filesystem::create_directories(empty);
    ChildSetup setup;
    setup.home = (dir / "home").string();
    setup.errPath = (dir / "err").string();
    setup.set = {{"AU_COMPONENT_PATH", empty}};
    const RunResult r = waitChild(startChild({"list"}, setup), setup);
    EXPECT_EQ(r.exitCode, 0);
    // The whole message is compared, so any change of wording or spacing must be made here too.
    // The folder from the environment comes before the user's own, and the system's comes last.
    EXPECT_EQ(r.err, "no plug-ins installed\nFolders searched, in order:\n  " + empty + "\n  " +
                         setup.home +
                         "/Library/Audio/Plug-Ins/Components\n"
                         "  /Library/Audio/Plug-Ins/Components\n"
                         "Name a folder of bundles with --components DIR or AU_COMPONENT_PATH, "
                         "or copy a build's bundles\n"
                         "into your own folder with \"cmake --install build\".\n");
}

TEST(QuorvelInfo, JsonMatchesTheUnitsTables) {
    // Every way of naming the plug-in finds the same unit.
    for (const char* name : {"testgain", "TESTGAIN", "Tgan", "QUORVEL REVUZ: TestGain"}) {
        SCOPED_TRACE(name);
        const RunResult r = runWithGood({"info", name, "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto info = parseJson(r.out);
        EXPECT_EQ(info["name"], "QUORVEL REVUZ: TESTGAIN");
        EXPECT_EQ(info["type"], "aufx");
        EXPECT_EQ(info["subtype"], "Tgan");
        EXPECT_EQ(info["manufacturer"], "Qvrl");
        EXPECT_EQ(info["version"], 65793);
        EXPECT_EQ(info["latencySeconds"], 0.0);
        EXPECT_EQ(info["tailSeconds"], 0.0);
        // Each pair is inputs then outputs; the text form prints the same list as "1 in, 1 out; 2
        // in, 2 out".
        EXPECT_EQ(info["channelLayouts"], nlohmann::json::parse("[[1,1],[2,2]]"));
        // Parsed values are compared rather than text, so key order and spacing in the output are
        // free to change.
        EXPECT_EQ(info["presentPreset"], nlohmann::json::parse(R"({"number":0,"name":"Unity"})"));
        EXPECT_EQ(info["factoryPresets"], nlohmann::json::parse(R"([{"number":0,"name":"Unity"},
            {"number":1,"name":"Boost 6 dB"},{"number":2,"name":"Inverted"}])"));

        // The hidden parameter (id 4) is not listed.
        const auto& params = info["parameters"];
        // The loop below uses the same index for params and for the four rows of expected, so a
        // longer list must stop the test here before it reads past that array.
        ASSERT_EQ(params.size(), 4u);
        struct Expected {
            int id;
            const char* name;
            double min, max, def;
            int unit;
            bool meter;
        };
        const Expected expected[] = {
            {0, "GAIN", -24, 24, 0, 13, false},
            {1, "POLARITY", 0, 1, 0, 1, false},
            {2, "DELAY", 0, 64, 0, 5, false},
            {3, "PEAK", -120, 6, -120, 13, true},
        };
        for (size_t i = 0; i < params.size(); ++i) {
            const auto& p = params[i];
            const auto& e = expected[i];
            EXPECT_EQ(p["id"], e.id);
            EXPECT_EQ(p["name"], e.name);
            EXPECT_EQ(p["min"], e.min);
            EXPECT_EQ(p["max"], e.max);
            EXPECT_EQ(p["default"], e.def);
            // Nothing has been set on the unit, so each current value must still equal its
            // default.
            EXPECT_EQ(p["value"], e.def);
            EXPECT_EQ(p["unit"], e.unit);
            EXPECT_EQ(p["meter"], e.meter);
            // The key has to be present with a null value: info is const, and the JSON library's
            // const operator[] requires that the key exists.
            EXPECT_TRUE(p["unitName"].is_null());
            // The two values differ in just two bits: a meter has 0x8000 set and lacks the top
            // bit, 0x80000000.
            EXPECT_EQ(p["flags"], e.meter ? 0x48008000u : 0xC8000000u);
        }
        // One string for each position from min to max: POLARITY runs from 0 to 1, so it has two.
        // GAIN has none and gives null.
        EXPECT_EQ(params[1]["valueStrings"], nlohmann::json::parse(R"(["Normal","Inverted"])"));
        EXPECT_TRUE(params[0]["valueStrings"].is_null());
    }
}

TEST(QuorvelInfo, TextListsParametersAndPresets) {
    const RunResult r = runWithGood({"info", "testgain"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* part :
         {"QUORVEL REVUZ: TESTGAIN", "Boost 6 dB", "POLARITY", "Normal, Inverted",
          "present preset: 0 \"Unity\"", "1 in, 1 out; 2 in, 2 out"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    EXPECT_EQ(r.out.find("HIDDEN"), std::string::npos);
}

TEST(QuorvelUsage, BadUsageAndUnknownNamesExitTwoWithAMessage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"info", "nosuchplugin"},
        {"info", "testgain", "--frob"},
        {"list", "extra"},
        {"list", "--json=yes"},
        {"process", "testgain", "in.wav"},
        {"state", "testgain"},
        {"validate", "nosuchplugin"},
        {"list", "--components", "/no/such/folder"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> withGood = args;
        // The good folder is added so that testgain can be found and the fault under test is the
        // one that remains. It is left off where there is no valid command to take the option, and
        // where the case ends with a folder of its own.
        if (!args.empty() && args[0] != "frobnicate" && args.back() != "/no/such/folder") {
            withGood.push_back("--components");
            withGood.push_back(kGoodDir);
        }
        const RunResult r = runQuorvel(withGood);
        // Status 2 means the command line was wrong; a bundle that is found but fails to load
        // gives 1, as the last test here checks.
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args) << "\n" << r.out << r.err;
        EXPECT_FALSE(r.err.empty()) << testing::PrintToString(args);
    }
}

TEST(QuorvelUsage, EveryCommandHasHelpWithinEightyColumns) {
    const std::vector<std::string> commands = {"list",     "info",  "process", "state",
                                               "validate", "panel", "show",    "sheet"};
    for (const auto& command : commands) {
        SCOPED_TRACE(command);
        const RunResult r = runQuorvel({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind("usage: quorvel " + command, 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("--child"), std::string::npos);
        std::istringstream lines(r.out);
        // getline drops the newline, so the limit covers the visible line only. size() counts
        // bytes, so a character outside ASCII would count more than once.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
    }
    // The sheet command opens no bundle: it offers no folder to look for them in.
    EXPECT_EQ(runQuorvel({"sheet", "--help"}).out.find("--components"), std::string::npos);
    const RunResult top = runQuorvel({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    std::istringstream lines(top.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(top.out.find("validate"), std::string::npos);
    EXPECT_NE(top.out.find("--version"), std::string::npos);
}

TEST(QuorvelUsage, VersionIsTheSuites) {
    const RunResult r = runQuorvel({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("quorvel ") + QUORVEL_TEST_SUITE_VERSION + "\n");
}

// A bundle whose code cannot be loaded: the loader's reason is in the message.
TEST(QuorvelUsage, UnloadableBundleGivesTheLoadersReason) {
    const auto dir = freshTestFolder("unloadable");
    const auto bundle = dir / "Testgain.component";
    // The bundle is copied because its code is about to be overwritten, and the other tests use
    // the original.
    std::filesystem::copy(kGoodDir + "/Testgain.component", bundle,
                          std::filesystem::copy_options::recursive);
    // Opening the stream truncates each library, and the temporary closes at the end of the
    // statement, so the text is on disk before quorvel starts. The bundle's other files stay
    // intact, which is why it can still be found by name and named in the message.
    for (const auto& e : std::filesystem::recursive_directory_iterator(bundle))
        if (e.path().extension() == ".so") std::ofstream(e.path()) << "not a shared object";
    const RunResult r = runQuorvel({"state", "testgain", "--save", (dir / "s.aupreset").string(),
                                    "--components", dir.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot open QUORVEL REVUZ: TESTGAIN: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Testgain.so"), std::string::npos) << r.err;
}

} // namespace
} // namespace quorveltest
