// quorvel state: saving a state as an XML property list and loading it back.
#include "ToolRunner.h"

#include <fstream>
#include <sstream>

namespace quorveltest {
namespace {

class QuorvelState : public ScratchDir {};

TEST_F(QuorvelState, SavedStateLoadsBackWithItsValuesAndPresetName) {
    const RunResult save = runWithGood({"state", "testgain", "--save", path("s.aupreset"),
                                        "--preset", "Inverted", "--set", "GAIN=4.5"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    std::stringstream xml;
    xml << std::ifstream(path("s.aupreset")).rdbuf();
    EXPECT_EQ(xml.str().rfind("<?xml", 0), 0u) << xml.str();
    EXPECT_NE(xml.str().find("<key>data</key>"), std::string::npos);

    const RunResult load =
        runWithGood({"state", "testgain", "--load", path("s.aupreset"), "--json"});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    const auto info = parseJson(load.out);
    EXPECT_EQ(info["presentPreset"], nlohmann::json::parse(R"({"number":-1,"name":"Inverted"})"));
    EXPECT_EQ(info["parameters"][0]["value"], 4.5);
    EXPECT_EQ(info["parameters"][1]["value"], 1.0);

    const RunResult text = runWithGood({"state", "testgain", "--load", path("s.aupreset")});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("present preset: -1 \"Inverted\""), std::string::npos) << text.out;
}

TEST_F(QuorvelState, UnusableStatesAndUsageExitTwo) {
    std::ofstream(path("garbage.aupreset")) << "not a property list";
    std::ofstream(path("array.aupreset"))
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
    const std::vector<std::vector<std::string>> cases = {
        {"state", "testgain", "--load", path("garbage.aupreset")},
        {"state", "testgain", "--load", path("array.aupreset")},
        {"state", "testgain", "--load", path("missing.aupreset")},
        {"state", "testgain", "--save", path("a"), "--load", path("garbage.aupreset")},
        {"state", "testgain", "--load", path("garbage.aupreset"), "--set", "GAIN=1"},
        {"state", "testgain", "--save", path("b.aupreset"), "--set", "GAIN=100"},
        {"state", "testgain", "--save", path("no/such/folder/c.aupreset")},
    };
    for (const auto& args : cases) {
        const RunResult r = runWithGood(args);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args) << "\n" << r.err;
    }
    EXPECT_FALSE(std::ifstream(path("b.aupreset")).good());
}

} // namespace
} // namespace quorveltest
