// quorvel state: saving a state as an XML property list and loading it back.
#include "ToolRunner.h"

#include "framework/au/ParamBlob.h"

#include <cmath>

#include <fstream>
#include <sstream>

namespace quorveltest {
namespace {

// Runs the state command to save a unit's settings to a file and load them again, and checks the
// JSON, the text and the exit codes. The tests pass data through files in the scratch folder: one
// run writes s.aupreset and a later one reads it, so the save must succeed first. One test
// rewrites the parameter data inside a saved file, with base64() encoding the bytes for the XML.
// The last one compares the latency reported at several sample rates.
class QuorvelState : public ScratchDir {};

TEST_F(QuorvelState, SavedStateLoadsBackWithItsValuesAndPresetName) {
    const RunResult save = runWithGood({"state", "testgain", "--save", path("s.aupreset"),
                                        "--preset", "Inverted", "--set", "GAIN=4.5"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    std::stringstream xml;
    xml << std::ifstream(path("s.aupreset")).rdbuf();
    // rfind() with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(xml.str().rfind("<?xml", 0), 0u) << xml.str();
    EXPECT_NE(xml.str().find("<key>data</key>"), std::string::npos);

    const RunResult load =
        runWithGood({"state", "testgain", "--load", path("s.aupreset"), "--json"});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    const auto info = parseJson(load.out);
    // Audio Units give presets that are not factory ones a negative number. The name lasts even
    // though --set changed a value after the preset.
    EXPECT_EQ(info["presentPreset"], nlohmann::json::parse(R"({"number":-1,"name":"Inverted"})"));
    // Both values have an exact binary form, so plain equality holds after the round trip.
    EXPECT_EQ(info["parameters"][0]["value"], 4.5);
    EXPECT_EQ(info["parameters"][1]["value"], 1.0);

    const RunResult text = runWithGood({"state", "testgain", "--load", path("s.aupreset")});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("present preset: -1 \"Inverted\""), std::string::npos) << text.out;
}

TEST_F(QuorvelState, UnusableStatesAndUsageExitTwo) {
    std::ofstream(path("garbage.aupreset")) << "not a property list";
    // Well-formed, but its root is an array and not the dictionary a state needs.
    std::ofstream(path("array.aupreset"))
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
    // Unreadable files come first, then options that do not go together, values out of range and a
    // folder that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"state", "testgain", "--load", path("garbage.aupreset")},
        {"state", "testgain", "--load", path("array.aupreset")},
        {"state", "testgain", "--load", path("missing.aupreset")},
        {"state", "testgain", "--save", path("a"), "--load", path("garbage.aupreset")},
        {"state", "testgain", "--load", path("garbage.aupreset"), "--set", "GAIN=1"},
        {"state", "testgain", "--save", path("b.aupreset"), "--set", "GAIN=100"},
        {"state", "testgain", "--save", path("no/such/folder/c.aupreset")},
        {"state", "testgain", "--save", path("d.aupreset"), "--rate", "48000"},
        {"state", "testgain", "--load", path("garbage.aupreset"), "--rate", "fast"},
    };
    for (const auto& args : cases) {
        const RunResult r = runWithGood(args);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args) << "\n" << r.err;
    }
    // The refused GAIN=100 must be noticed before the file is created.
    EXPECT_FALSE(std::ifstream(path("b.aupreset")).good());
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make one 24-bit number, with zeros for bytes past the end.
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16 |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        // Takes six bits at a time from the top. With n bytes left, n + 1 digits are written and
        // the rest is '=': the single byte 0x4D gives "TQ==".
        for (size_t k = 0; k < 4; ++k)
            text += i + k <= bytes.size() ? kDigits[(n >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

// A saved state whose parameter data holds records the unit skips: the restore applies the
// others and the command says how many it skipped.
TEST_F(QuorvelState, DamagedParameterDataIsReportedAndTheRestApplied) {
    ASSERT_EQ(runWithGood({"state", "testgain", "--save", path("s.aupreset")}).exitCode, 0);
    std::stringstream xml;
    xml << std::ifstream(path("s.aupreset")).rdbuf();
    std::string text = xml.str();
    // The key element holds the word data but not the tag "<data>", so this finds the value.
    const auto open = text.find("<data>"), close = text.find("</data>");
    ASSERT_NE(open, std::string::npos);

    // The data starts with the magic bytes, and the records follow them.
    std::vector<std::uint8_t> blob(std::begin(orv::blob::kMagic), std::end(orv::blob::kMagic));
    orv::blob::appendRecord(blob, 0, -6.0f);         // GAIN: applied
    orv::blob::appendRecord(blob, 200, 1.0f);        // no such parameter
    orv::blob::appendRecord(blob, 3, -1.0f);         // PEAK, a meter
    orv::blob::appendRecord(blob, 1, std::nanf("")); // POLARITY, not a number
    blob.push_back(0);                               // a partial record
    // 6 is the length of "<data>": only the text between the tags is replaced, and the rest of the
    // state stays as saved.
    text.replace(open + 6, close - open - 6, base64(blob));
    std::ofstream(path("damaged.aupreset")) << text;

    const RunResult load =
        runWithGood({"state", "testgain", "--load", path("damaged.aupreset"), "--json"});
    // Damage to single records is a warning, not a failure.
    ASSERT_EQ(load.exitCode, 0) << load.err;
    // Parameter 200, the meter, the NaN and the stray last byte make four.
    EXPECT_NE(load.err.find("state data damaged: 4 records skipped"), std::string::npos)
        << load.err;
    EXPECT_EQ(parseJson(load.out)["parameters"][0]["value"], -6.0);

    // The state before the damage loads without a message, so the warning comes from the changed
    // data.
    const RunResult whole = runWithGood({"state", "testgain", "--load", path("s.aupreset")});
    ASSERT_EQ(whole.exitCode, 0);
    EXPECT_EQ(whole.err, "");
}

TEST_F(QuorvelState, LatencyIsReportedAsTheUnitInitialisedAtTheRateGivenReportsIt) {
    // The test unit reports its DELAY in samples only once it knows its sample rate.
    const RunResult save =
        runWithGood({"state", "testgain", "--save", path("s.aupreset"), "--set", "DELAY=32"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    // An empty rate stands for a run without --rate, which is expected to use 48000.
    const struct {
        std::vector<std::string> rate;
        double expectedRate;
    } cases[] = {{{}, 48000}, {{"--rate", "96000"}, 96000}, {{"--rate", "44100"}, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedRate);
        std::vector<std::string> args = {"state", "testgain", "--load", path("s.aupreset"),
                                         "--json"};
        args.insert(args.end(), c.rate.begin(), c.rate.end());
        const RunResult load = runWithGood(args);
        ASSERT_EQ(load.exitCode, 0) << load.err;
        const auto info = parseJson(load.out);
        EXPECT_EQ(info["sampleRate"], c.expectedRate);
        // The delay is set in samples, so the count stays at 32 while the seconds change: 32 /
        // 48000 is 0.67 ms and 32 / 96000 is 0.33 ms.
        EXPECT_EQ(info["latencySamples"], 32);
        EXPECT_DOUBLE_EQ(info["latencySeconds"].get<double>(), 32 / c.expectedRate);

        // Index 4 is "--json". Erasing it keeps any --rate that was added after it.
        args.erase(args.begin() + 4); // the text
        const RunResult text = runWithGood(args);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        // Cast to int because std::to_string() of a double would add six decimals.
        const std::string samples =
            "(32 samples at " + std::to_string(static_cast<int>(c.expectedRate)) + " Hz)";
        EXPECT_NE(text.out.find(samples), std::string::npos) << text.out;
    }

    // info: the same at the unit's defaults (no delay).
    const RunResult info = runWithGood({"info", "testgain", "--json", "--rate", "22050"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(parseJson(info.out)["sampleRate"], 22050);
    EXPECT_EQ(parseJson(info.out)["latencySamples"], 0);
}

} // namespace
} // namespace quorveltest
