/*
 * Runs quorvel with one HOME and one pair of capture files shared by all runs of the test process,
 * and makes, writes and reads the audio for them. startQuorvel and waitQuorvel build the same
 * setup independently, which is how the wait finds the output of the start. Each start truncates
 * the capture files, so one run must be waited for before the next begins. ScratchDir gives each
 * test a separate folder for its own files.
 */
#include "ToolRunner.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace quorveltest {

namespace fs = std::filesystem;

namespace {

std::string scratchRoot() {
    const char* tmp = std::getenv("ORV_TEST_TMP");
    // An empty ORV_TEST_TMP counts as unset.
    std::string root =
        tmp && *tmp ? tmp : (fs::temp_directory_path() / "quorvel-tool-test").string();
    fs::create_directories(root);
    return root;
}

// HOME of the runs; it also keeps their captured output.
const std::string& scratchHome() {
    // Built on first use and then kept, so every run gets the same folder. mkdtemp fills in the X
    // characters within h itself.
    static const std::string home = [] {
        std::string h = scratchRoot() + "/home-XXXXXX";
        return std::string(mkdtemp(h.data()));
    }();
    return home;
}

// The runs share HOME and capture both outputs there.
ChildSetup childSetup() {
    const std::string& home = scratchHome();
    ChildSetup setup;
    setup.home = home;
    setup.outPath = home + "/stdout";
    setup.errPath = home + "/stderr";
    return setup;
}

} // namespace

int startQuorvel(const std::vector<std::string>& args) {
    return startChild(args, childSetup());
}

RunResult waitQuorvel(int pid) {
    return waitChild(pid, childSetup());
}

RunResult runQuorvel(const std::vector<std::string>& args) {
    return waitQuorvel(startQuorvel(args));
}

RunResult runWithGood(std::vector<std::string> args) {
    args.push_back("--components");
    args.push_back(kGoodDir);
    return runQuorvel(args);
}

nlohmann::json parseJson(const std::string& text) {
    // The false turns parse exceptions off: bad text becomes a discarded value, which fails the
    // expectation below but is still returned to the caller.
    auto j = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not JSON:\n" << text;
    return j;
}

Audio sine(int sampleRate, int channels, size_t frames, double frequency, double amplitude) {
    Audio a;
    a.sampleRate = sampleRate;
    a.channels = channels;
    a.samples.resize(frames * size_t(channels));
    // Samples are interleaved, and channel c is divided by c + 1: an amplitude of 0.8 gives 0.8 on
    // the first channel and 0.4 on the second.
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            a.samples[i * size_t(channels) + c] = static_cast<float>(
                amplitude / (c + 1) * std::sin(2.0 * M_PI * frequency * double(i) / sampleRate));
    return a;
}

void writeAudio(const std::string& path, const Audio& audio, int format) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT needs a void function and leaves only this one, so the calling test goes on after a
    // failed open.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, audio.samples.data(), static_cast<sf_count_t>(audio.frames()));
    sf_close(f);
}

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    Audio a;
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    // The empty Audio has no channels, so its frames() is 0 rather than a division by zero.
    if (!f) return a;
    a.sampleRate = info.samplerate;
    a.channels = info.channels;
    a.format = info.format;
    a.samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

void ScratchDir::SetUp() {
    static const std::string root = scratchRoot();
    std::string d = root + "/case-XXXXXX";
    // A fatal failure in SetUp keeps the test body from running without a folder.
    ASSERT_NE(mkdtemp(d.data()), nullptr);
    dir = d;
}

std::vector<std::string> ScratchDir::files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare the names directly.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quorveltest
