// quorvel process --tempo end to end: a click through the stereo delay, whose synced echo time
// follows the tempo the host command offers (120 BPM when it offers none).
#include "ToolRunner.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace quorveltest {
namespace {

constexpr int kTempoRate = 48000;

class QuorvelTempo : public ScratchDir {};

// The frame of the largest magnitude in a channel.
size_t loudestFrame(const Audio& a, int channel) {
    size_t best = 0;
    for (size_t i = 0; i < a.frames(); ++i)
        if (std::fabs(a.at(i, channel)) > std::fabs(a.at(best, channel))) best = i;
    return best;
}

TEST_F(QuorvelTempo, SyncedEchoFollowsTheOfferedTempo) {
    // One click at the start of a short stereo file.
    Audio click;
    click.sampleRate = kTempoRate;
    click.channels = 2;
    click.samples.assign(size_t(kTempoRate / 10) * 2, 0.0f);
    click.samples[0] = click.samples[1] = 0.5f;
    writeAudio(path("click.wav"), click, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    // A dotted eighth is three quarters of a beat; OFFSET +20 ms delays the right echo only.
    // One plain echo per channel: no feedback, modulation, ducking or widening, filters open,
    // the wet signal alone.
    const char* const kSettings[] = {"SYNC=Sync", "NOTE=1/8D",  "FEEDBACK=0",    "MODE=Stereo",
                                     "OFFSET=20", "MIX=100",    "DUCK=0",        "MOD=0",
                                     "WIDTH=100", "LOW CUT=20", "HIGH CUT=20000"};
    const struct {
        std::optional<int> bpm;
        double expectedBpm;
    } cases[] = {{std::nullopt, 120}, {100, 100}, {160, 160}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bpm ? "--tempo " + std::to_string(*k.bpm) : std::string("no tempo"));
        std::vector<std::string> args = {"process",         "echovan",
                                         path("click.wav"), path("out.wav"),
                                         "--tail",          "0.5",
                                         "--params-out",    path("params.json"),
                                         "--components",    QUORVEL_TEST_EFFECTS_DIR};
        for (const char* setting : kSettings) {
            args.push_back("--set");
            args.push_back(setting);
        }
        if (k.bpm) {
            args.push_back("--tempo");
            args.push_back(std::to_string(*k.bpm));
        }
        const RunResult r = runQuorvel(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        const double leftMs = 0.75 * 60000.0 / k.expectedBpm;
        const double rightMs = leftMs + 20;
        std::ifstream file(path("params.json"));
        const auto params = nlohmann::json::parse(file, nullptr, false);
        ASSERT_TRUE(params.is_object());
        EXPECT_NEAR(params["TEMPO"].get<double>(), k.expectedBpm, 1e-3);
        EXPECT_NEAR(params["TIME L"].get<double>(), leftMs, 1e-3);
        EXPECT_NEAR(params["TIME R"].get<double>(), rightMs, 1e-3);

        // Each echo lands at its time, later only by the filters' few samples of delay.
        const Audio out = readAudio(path("out.wav"));
        ASSERT_EQ(out.channels, 2);
        ASSERT_EQ(out.frames(), click.frames() + size_t(kTempoRate / 2));
        const double channelMs[] = {leftMs, rightMs};
        for (int c = 0; c < 2; ++c) {
            const double expected = channelMs[c] * kTempoRate / 1000;
            const double got = static_cast<double>(loudestFrame(out, c));
            EXPECT_GE(got, expected - 1) << "channel " << c;
            EXPECT_LE(got, expected + 8) << "channel " << c;
            EXPECT_GT(std::fabs(out.at(loudestFrame(out, c), c)), 0.05) << "channel " << c;
        }
    }
}

} // namespace
} // namespace quorveltest
