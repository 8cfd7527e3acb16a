// Runs the quorvel executable for the tool tests, with HOME in a scratch folder and no
// AU_COMPONENT_PATH, and helpers for the audio files the tests read and write.
#pragma once

#include "ToolProcess.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorveltest {

// The bundle folders made by the test build.
inline const std::string kGoodDir = QUORVEL_TEST_GOOD_DIR;
inline const std::string kBrokenDir = QUORVEL_TEST_BROKEN_DIR;
// The build's own Components folder, beside the quorvel executable's folder.
inline const std::string kBuildComponents = QUORVEL_TEST_BUILD_COMPONENTS;

// Runs `quorvel args...`.
RunResult runQuorvel(const std::vector<std::string>& args);
// Starts `quorvel args...` and returns its process id; finish with waitQuorvel.
int startQuorvel(const std::vector<std::string>& args);
RunResult waitQuorvel(int pid);
// Runs `quorvel args... --components <good dir>`.
RunResult runWithGood(std::vector<std::string> args);

nlohmann::json parseJson(const std::string& text);

struct Audio {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples; // interleaved
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    float at(size_t frame, int channel) const {
        return samples[frame * size_t(channels) + channel];
    }
};

// A sine of `frequency` Hz and `amplitude`, the same on every channel (the second
// channel at half the amplitude, so channels stay distinguishable).
Audio sine(int sampleRate, int channels, size_t frames, double frequency, double amplitude);
void writeAudio(const std::string& path, const Audio& audio, int format);
Audio readAudio(const std::string& path);

// A fresh folder for one test, under the test's scratch area.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override;
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // The names of the files in the folder.
    std::vector<std::string> files() const;
    std::string dir;
};

} // namespace quorveltest
