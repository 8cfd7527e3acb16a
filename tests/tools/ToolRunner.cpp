#include "ToolRunner.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace quorveltest {

namespace fs = std::filesystem;

namespace {

std::string scratchRoot() {
    const char* tmp = std::getenv("ORV_TEST_TMP");
    std::string root =
        tmp && *tmp ? tmp : (fs::temp_directory_path() / "quorvel-tool-test").string();
    fs::create_directories(root);
    return root;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// HOME of the runs; it also keeps their captured output.
const std::string& scratchHome() {
    static const std::string home = [] {
        std::string h = scratchRoot() + "/home-XXXXXX";
        return std::string(mkdtemp(h.data()));
    }();
    return home;
}

} // namespace

int startQuorvel(const std::vector<std::string>& args) {
    const std::string& home = scratchHome();
    const std::string outPath = home + "/stdout", errPath = home + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<const char*> argv = {QUORVEL_BIN};
        for (const auto& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        setenv("HOME", home.c_str(), 1);
        unsetenv("AU_COMPONENT_PATH");
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
            _exit(126);
        execv(QUORVEL_BIN, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    return pid;
}

RunResult waitQuorvel(int pid) {
    const std::string& home = scratchHome();
    const std::string outPath = home + "/stdout", errPath = home + "/stderr";
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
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
    auto j = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not JSON:\n" << text;
    return j;
}

Audio sine(int sampleRate, int channels, size_t frames, double frequency, double amplitude) {
    Audio a;
    a.sampleRate = sampleRate;
    a.channels = channels;
    a.samples.resize(frames * size_t(channels));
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
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, audio.samples.data(), static_cast<sf_count_t>(audio.frames()));
    sf_close(f);
}

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    Audio a;
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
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
    ASSERT_NE(mkdtemp(d.data()), nullptr);
    dir = d;
}

std::vector<std::string> ScratchDir::files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quorveltest
