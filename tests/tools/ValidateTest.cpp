// quorvel validate: the good bundle passes every check; each faulty one fails the
// check aimed at its fault, and a crash ends only its own bundle's run.
#include "ToolRunner.h"

#include <sndfile.h>

#include <cmath>
#include <regex>
#include <sstream>

namespace quorveltest {
namespace {

// The lists keep whole lines, with their PASS or FAIL prefix, which is why the tests below search
// for that prefix too.
struct Lines {
    std::vector<std::string> passed, failed;
    std::string summary;
};

// Sorts the PASS and FAIL lines of one plug-in and finds the summary line.
Lines readLines(const std::string& out, const std::string& plugin) {
    Lines lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 is a test for the start of the line. The colon after the name
        // keeps a plug-in from matching another whose name merely begins the same way.
        if (line.rfind("PASS " + plugin + ": ", 0) == 0)
            lines.passed.push_back(line);
        else if (line.rfind("FAIL " + plugin + ": ", 0) == 0)
            lines.failed.push_back(line);
        else if (std::regex_match(line, std::regex(R"(\d+ passed, \d+ failed)")))
            lines.summary = line;
    }
    return lines;
}

// Sanitizer builds keep the sanitizer's allocator: their quorvel counts no allocations and has no
// check for them.
#ifdef ORV_SANITIZE
constexpr bool kCountsAllocations = false;
#else
// When false, the tests below skip their expectations about "no allocation in render".
constexpr bool kCountsAllocations = true;
#endif

bool anyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// The summary covers the whole run while lines.passed holds TESTGAIN's lines alone, so their
// equality also shows that no other plug-in was counted. The 15 is a lower bound, which leaves
// room for added checks.
TEST(QuorvelValidate, GoodBundlePassesEveryCheck) {
    const RunResult r = runWithGood({"validate"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const Lines lines = readLines(r.out, "TESTGAIN");
    EXPECT_TRUE(lines.failed.empty()) << r.out;
    EXPECT_GE(lines.passed.size(), 15u) << r.out;
    EXPECT_EQ(lines.summary, std::to_string(lines.passed.size()) + " passed, 0 failed");
    for (const char* check : {"open and close", "no allocation in render", "bypass",
                              "non-finite input burst", "state round trip", "malformed states"}) {
        // The check is absent from a sanitizer build's output, so looking for it would fail.
        if (!kCountsAllocations && std::string(check) == "no allocation in render") continue;
        EXPECT_TRUE(anyStartsWith(lines.passed, std::string("PASS TESTGAIN: ") + check))
            << check << "\n"
            << r.out;
    }
}

// Each case pairs a check that must fail with one that must pass, so a bundle failing everything
// would not satisfy it. TESTPOISON passes the noise check because its feedback stays finite until
// a non-finite sample arrives.
TEST(QuorvelValidate, FaultyBundlesFailTheCheckForTheirFault) {
    struct Case {
        const char* name;
        const char* upper;
        const char* failing; // a check that must fail
        const char* passing; // one that must still pass
    };
    // TESTNAN's passing check depends on the build: the allocation check where it exists,
    // otherwise "open and close".
    const Case cases[] = {
        {"testalloc", "TESTALLOC", "no allocation in render", "noise with automation"},
        {"testnan", "TESTNAN", "noise with automation",
         kCountsAllocations ? "no allocation in render" : "open and close"},
        {"testpoison", "TESTPOISON", "non-finite input burst", "noise with automation"},
    };
    for (const auto& c : cases) {
        if (!kCountsAllocations && std::string(c.failing) == "no allocation in render") continue;
        SCOPED_TRACE(c.name);
        // The command takes the lower-case name, while the report lines carry the upper-case one.
        const RunResult r = runQuorvel({"validate", c.name, "--quick", "--components", kBrokenDir});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        const Lines lines = readLines(r.out, c.upper);
        EXPECT_TRUE(anyStartsWith(lines.failed, std::string("FAIL ") + c.upper + ": " + c.failing))
            << r.out;
        EXPECT_TRUE(anyStartsWith(lines.passed, std::string("PASS ") + c.upper + ": " + c.passing))
            << r.out;
        // Comparing with the lines actually read catches a summary that disagrees with its own
        // report; 14 PASS and 2 FAIL lines need "14 passed, 2 failed".
        EXPECT_EQ(lines.summary, std::to_string(lines.passed.size()) + " passed, " +
                                     std::to_string(lines.failed.size()) + " failed");
    }
}

// The crashing bundle is named first, so results for the second prove that the run went on after
// the crash.
TEST(QuorvelValidate, CrashIsAFailureAndTheNextBundleIsStillChecked) {
    const RunResult r = runQuorvel({"validate", "testcrash", "testgain", "--quick", "--json",
                                    "--components", kBrokenDir, "--components", kGoodDir});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto report = parseJson(r.out);
    // Fatal, because the two entries are indexed right after it.
    ASSERT_EQ(report["plugins"].size(), 2u);
    const auto& crash = report["plugins"][0];
    const auto& good = report["plugins"][1];
    EXPECT_EQ(crash["name"], "QUORVEL REVUZ: TESTCRASH");
    bool crashed = false;
    // One failed check whose detail names the crash is enough, whichever check was running. Signal
    // 11 is the SIGSEGV that the bundle raises in process.
    for (const auto& check : crash["checks"])
        crashed |=
            !check["passed"].get<bool>() &&
            check["detail"].get<std::string>().find("crashed with signal 11") != std::string::npos;
    EXPECT_TRUE(crashed) << crash.dump(2);
    int goodFailed = 0;
    for (const auto& check : good["checks"])
        goodFailed += !check["passed"].get<bool>();
    EXPECT_EQ(goodFailed, 0) << good.dump(2);
    EXPECT_GE(good["checks"].size(), 15u);
    EXPECT_GE(report["failed"].get<int>(), 1);
    // The totals must span both plug-ins, so the checks of the crashed one count as well.
    EXPECT_EQ(report["passed"].get<int>() + report["failed"].get<int>(),
              int(crash["checks"].size() + good["checks"].size()));
}

class QuorvelValidateNothing : public ScratchDir {};

TEST_F(QuorvelValidateNothing, ValidationThatCheckedNothingFails) {
    // SetUp has just created dir and nothing is put in it, so there is no bundle to find.
    const RunResult r = runQuorvel({"validate", "--components", dir});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The empty name is harmless here, as readLines finds the summary without looking at the
    // plug-in.
    EXPECT_EQ(readLines(r.out, "").summary, "0 passed, 0 failed");
    // An explanation must reach standard error, since the summary shows no failed check to account
    // for exit code 1.
    EXPECT_FALSE(r.err.empty());
}

class QuorvelValidateFramework : public ScratchDir {};

TEST_F(QuorvelValidateFramework, TestBundlePassesAndHalvesWithItsPreset) {
#ifndef QUORVEL_TEST_FRAMEWORK_DIR
    GTEST_SKIP() << "the framework's test bundle is not part of this build";
#else
    // This local hides the fixture's dir, but path() still uses the member, so the WAV files go to
    // the scratch folder and not among the bundles.
    const std::string dir = QUORVEL_TEST_FRAMEWORK_DIR;
    const RunResult r = runQuorvel({"validate", "--components", dir});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(readLines(r.out, "TESTGAIN").failed.size(), 0u) << r.out;

    // Its "Half" preset is -6.0206 dB.
    writeAudio(path("in.wav"), sine(44100, 2, 4410, 500.0, 0.8), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const RunResult p = runQuorvel({"process", "testgain", path("in.wav"), path("out.wav"),
                                    "--preset", "Half", "--components", dir});
    ASSERT_EQ(p.exitCode, 0) << p.err;
    const Audio in = readAudio(path("in.wav")), out = readAudio(path("out.wav"));
    // Fatal, so that the loop below cannot index past a shorter output.
    ASSERT_EQ(out.samples.size(), in.samples.size());
    // 10^(-6.0206 / 20) is about 0.5, so a first-channel peak of 0.8 should come out near 0.4.
    const double gain = std::pow(10.0, -6.0206 / 20.0);
    for (size_t i = 0; i < in.samples.size(); ++i)
        ASSERT_NEAR(out.samples[i], gain * in.samples[i], 1e-6) << i;
#endif
}

} // namespace
} // namespace quorveltest
