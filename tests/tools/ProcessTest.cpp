// quorvel process: a generated sine through the known-gain unit, every option, and
// bad input that must leave no output file behind.
#include "ToolRunner.h"

#include "framework/au/StreamFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace quorveltest {
namespace {

// Runs the process command on generated sines and noise and compares the audio it writes, sample
// by sample, with what the test unit should make of it. The fixture keeps the source signal both
// in memory and as in.wav. process() puts the options after the two paths, and expectGain() checks
// an output against the copy in memory, so a test that changes one copy must change the other. The
// failure tests also compare the folder's list of files before and after a run. Later tests look
// at raw bytes, warnings and error text.
constexpr int kRate = 48000;
// Half a second at 48 kHz. As stereo float that is 192000 bytes, well under a megabyte, so the
// test of long inputs makes its own signal.
constexpr size_t kFrames = 24000;

class QuorvelProcess : public ScratchDir {
protected:
    // GoogleTest calls only the most derived SetUp, so the base one has to be called here, before
    // path() is used to write a file.
    void SetUp() override {
        ScratchDir::SetUp();
        // At an amplitude of 0.5 a gain of 6 dB still stays just under full scale (0.5 * 1.995 =
        // 0.998), while 12 dB goes past it (1.99), which the clipping test relies on.
        input = sine(kRate, 2, kFrames, 1000.0, 0.5);
        writeAudio(path("in.wav"), input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    }

    // Checks nothing itself. Callers must assert the exit code before they read the output, since
    // a file of the same name from an earlier run may still be there.
    RunResult process(std::vector<std::string> options, const std::string& out = "out.wav") {
        std::vector<std::string> args = {"process", "testgain", path("in.wav"), path(out)};
        args.insert(args.end(), options.begin(), options.end());
        return runWithGood(args);
    }

    // Output frame i equals the input frame i - delay (zero before it) times gain.
    void expectGain(const Audio& out, double gain, size_t delay = 0) {
        // A failed ASSERT leaves only this helper, not the test that called it, so a loop over
        // cases goes on to its next case.
        ASSERT_EQ(out.channels, input.channels);
        ASSERT_EQ(out.sampleRate, kRate);
        // Longer outputs are allowed, and their extra frames are compared too, with silence. Tests
        // that need an exact length check it themselves.
        ASSERT_GE(out.frames(), kFrames);
        for (size_t i = 0; i < out.frames(); ++i)
            for (int c = 0; c < out.channels; ++c) {
                // With a delay of 10, frame 9 expects 0, frame 10 expects input frame 0, frame
                // 24009 expects input frame 23999 and frame 24010 expects 0 again. The test i >=
                // delay must come first: both are unsigned, and the difference would wrap round to
                // a huge index.
                const double in = i >= delay && i - delay < kFrames ? input.at(i - delay, c) : 0.0;
                ASSERT_NEAR(out.at(i, c), gain * in, 1e-6) << "frame " << i << " channel " << c;
            }
    }

    // What expectGain() compares with. It must match in.wav.
    Audio input;
};

TEST_F(QuorvelProcess, SettingsScaleTheSineByTheirGain) {
    // The gain is a linear factor with a sign: -1.0 is the same level with the polarity inverted.
    struct Case {
        std::vector<std::string> options;
        double gain;
    };
    // Decibels become a factor by 10^(dB/20), so -6 gives 0.501 and 3.5 gives 1.496. Inverted with
    // GAIN=-12 expects -0.251: the sign comes from the preset, the size from --set. Blocks of 7
    // leave a last block of 4 frames (3428 * 7 = 23996), and blocks of 4096 leave one of 3520, so
    // both cases cover a partial block at the end. The bypassed case sets a gain that must not be
    // heard.
    const Case cases[] = {
        {{}, 1.0},
        {{"--set", "GAIN=-6"}, std::pow(10.0, -6.0 / 20.0)},
        {{"--set", "gain=3.5"}, std::pow(10.0, 3.5 / 20.0)},
        {{"--set", "POLARITY=Inverted"}, -1.0},
        {{"--set", "POLARITY=1"}, -1.0},
        {{"--preset", "Boost 6 dB"}, std::pow(10.0, 6.0 / 20.0)},
        // --set applies after --preset.
        {{"--preset", "Inverted", "--set", "GAIN=-12"}, -std::pow(10.0, -12.0 / 20.0)},
        {{"--block", "7", "--set", "GAIN=2"}, std::pow(10.0, 2.0 / 20.0)},
        {{"--block", "4096", "--set", "GAIN=2"}, std::pow(10.0, 2.0 / 20.0)},
        {{"--bypass", "--set", "GAIN=12"}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const RunResult r = process(c.options);
        // Has to stop the test here, or the out.wav of the case before would be read as this
        // one's.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Audio out = readAudio(path("out.wav"));
        EXPECT_EQ(out.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
        // Checked exactly because expectGain() accepts longer files: with no delay set, no tail
        // may be added.
        EXPECT_EQ(out.frames(), kFrames);
        expectGain(out, c.gain);
    }
}

// Mono and stereo files alike.
TEST_F(QuorvelProcess, LatencyIsRenderedAsTailOrCompensated) {
    for (int channels : {2, 1}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        // Replaces the member together with in.wav, because expectGain() takes the channel count
        // and the samples from the member.
        input = sine(kRate, channels, kFrames, 1000.0, 0.5);
        writeAudio(path("in.wav"), input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

        // DELAY=10 reports 10 samples of latency and of tail.
        const RunResult plain = process({"--set", "DELAY=10"});
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        const Audio delayed = readAudio(path("out.wav"));
        // 24010 frames: 10 of silence, then the whole sine. Without the tail its last 10 frames
        // would be cut off.
        EXPECT_EQ(delayed.frames(), kFrames + 10);
        expectGain(delayed, 1.0, 10);

        const RunResult compensated = process({"--set", "DELAY=10", "--compensate-latency"});
        ASSERT_EQ(compensated.exitCode, 0) << compensated.err;
        const Audio aligned = readAudio(path("out.wav"));
        // The length is the same as without compensation, but the silence has moved: the sine
        // starts at frame 0, and frames 24000 to 24009 are zero.
        EXPECT_EQ(aligned.frames(), kFrames + 10);
        expectGain(aligned, 1.0, 0);

        // Bypassed, the unit does not delay: nothing is dropped.
        const RunResult bypassed =
            process({"--set", "DELAY=10", "--compensate-latency", "--bypass"});
        ASSERT_EQ(bypassed.exitCode, 0) << bypassed.err;
        // If 10 frames were dropped all the same, output frame 0 would hold input frame 10 and the
        // comparison would fail.
        expectGain(readAudio(path("out.wav")), 1.0, 0);
    }
}

TEST_F(QuorvelProcess, TailOptionAddsSilence) {
    const RunResult r = process({"--tail", "0.25", "--set", "DELAY=3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio out = readAudio(path("out.wav"));
    // 0.25 s is 12000 frames, 36000 in all. The 3 samples of delay fall within that tail and do
    // not lengthen it further.
    EXPECT_EQ(out.frames(), kFrames + kRate / 4);
    // The sine ends at frame 24002, and the rest of the tail must be zero.
    expectGain(out, 1.0, 3);
}

TEST_F(QuorvelProcess, MonoInputAndOtherOutputFormats) {
    // 0.25 raised by 6 dB peaks near 0.5, so the integer output does not clip. expectGain() does
    // not fit here, as it expects kRate and the fixture's input.
    const Audio mono = sine(44100, 1, 5000, 440.0, 0.25);
    writeAudio(path("mono.aiff"), mono, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    const RunResult r = runWithGood(
        {"process", "testgain", path("mono.aiff"), path("mono.flac"), "--set", "GAIN=6"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The file as read back is the reference, not `mono`: writing 16-bit samples has already
    // rounded them, and the gain would scale that error as well.
    const Audio in = readAudio(path("mono.aiff"));
    const Audio out = readAudio(path("mono.flac"));
    EXPECT_EQ(out.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    ASSERT_EQ(out.channels, 1);
    ASSERT_EQ(out.frames(), in.frames());
    const double gain = std::pow(10.0, 6.0 / 20.0);
    // The tolerance is two steps of a 24-bit sample, about 2.4e-7, which leaves room for rounding
    // to the FLAC's integers.
    for (size_t i = 0; i < out.frames(); ++i)
        ASSERT_NEAR(out.samples[i], gain * in.samples[i], 2.0 / (1 << 23)) << i;
}

// Inputs are read through a buffer of a megabyte: files of more than one buffer, in containers
// read differently (chunks around the data, big-endian samples, compressed frames), come out
// sample for sample when bypassed.
TEST_F(QuorvelProcess, LongInputsComeOutWholeWhenBypassed) {
    // Noise, so that the compressed file is as long as the others.
    Audio noise{kRate, 2, 0, std::vector<float>(2 * 300000)};
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (float& x : noise.samples) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits over 2^24 give 0 to just under 1, and so -0.5 to just under 0.5. A
        // float holds 24 bits exactly.
        x = static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) - 0.5f;
    }
    // 600000 samples take 1.2 MB at 16 bits, 1.8 MB at 24 bits and 2.4 MB as float, each more than
    // one buffer.
    const std::pair<const char*, int> containers[] = {
        {"long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"long.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"long.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
    };
    for (const auto& [name, format] : containers) {
        SCOPED_TRACE(name);
        writeAudio(path(name), noise, format);
        // Read back so that the rounding of the integer formats is part of the reference. Samples
        // of 16 and 24 bits fit a float exactly, so the comparison below needs no tolerance.
        const Audio in = readAudio(path(name));
        const RunResult r =
            runWithGood({"process", "testgain", path(name), path("out.wav"), "--bypass"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Audio out = readAudio(path("out.wav"));
        // Must hold before std::mismatch, which is given no end for the second range and reads as
        // many samples there as the first has.
        ASSERT_EQ(out.frames(), in.frames());
        const auto differ =
            std::mismatch(in.samples.begin(), in.samples.end(), out.samples.begin());
        EXPECT_TRUE(differ.first == in.samples.end())
            << "first difference at sample " << (differ.first - in.samples.begin());
    }
}

TEST_F(QuorvelProcess, ParamsOutHoldsFinalValuesIncludingMeters) {
    const RunResult r = process(
        {"--set", "GAIN=-6", "--set", "POLARITY=Inverted", "--params-out", path("params.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream file(path("params.json"));
    // The last argument turns exceptions off: text that is not JSON, or a file that is not there,
    // gives a discarded value, which the is_object() check catches.
    const auto params = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(params.is_object());
    EXPECT_EQ(params.size(), 4u); // the hidden parameter is not listed
    EXPECT_EQ(params["GAIN"], -6.0);
    EXPECT_EQ(params["POLARITY"], 1.0);
    // Never set by this run: parameters left at their defaults are listed too.
    EXPECT_EQ(params["DELAY"], 0.0);
    // The meter holds the peak of the last block: the 0.5 sine at -6 dB.
    const double peakDb = 20.0 * std::log10(0.5 * std::pow(10.0, -6.0 / 20.0));
    // About -12.02 dB. A period is 48 samples, so a block at least that long has a sample within
    // 0.02 dB of the crest, inside the tolerance.
    EXPECT_NEAR(params["PEAK"].get<double>(), peakDb, 0.05);
}

TEST_F(QuorvelProcess, SavedStateIsRestoredBeforeOtherOptions) {
    ASSERT_EQ(runWithGood({"state", "testgain", "--save", path("s.aupreset"), "--set", "GAIN=4",
                           "--set", "POLARITY=Inverted"})
                  .exitCode,
              0);
    // The expected factor is +1.585. A state applied after --set would give -1.585, and a state
    // not applied at all would give 1.
    const RunResult r = process({"--state", path("s.aupreset"), "--set", "POLARITY=Normal"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectGain(readAudio(path("out.wav")), std::pow(10.0, 4.0 / 20.0));
}

TEST_F(QuorvelProcess, BadInputExitsTwoAndWritesNothing) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a run reads it.
    std::ofstream(path("notaudio.wav")) << "this is not a sound file";
    std::ofstream(path("garbage.aupreset")) << "<plist><dict><key>x</key>";
    writeAudio(path("three.wav"), sine(kRate, 3, 100, 100, 0.1), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(path("slow.wav"), sine(4000, 1, 100, 100, 0.1), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Not regular files: a FIFO without a writer must be refused, not waited on.
    ASSERT_EQ(mkdir(path("folder.wav").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0644), 0);
    struct Case {
        std::string in;
        std::vector<std::string> options;
    };
    // Most cases spoil one thing and leave the rest valid. The tail's limit of 3600 seconds is
    // itself accepted, as a later test uses it, so 3600.5 is just past it. "12x" shows that a
    // number followed by other text is refused, not cut short.
    const Case cases[] = {
        {"missing.wav", {}},
        {"folder.wav", {}},
        {"pipe.wav", {}},
        {"notaudio.wav", {}},
        {"three.wav", {}},
        {"slow.wav", {}}, // 4000 Hz: the unit refuses the rate
        {"in.wav", {"--set", "VOLUME=1"}},
        {"in.wav", {"--set", "GAIN=loud"}},
        {"in.wav", {"--set", "GAIN=99"}},
        {"in.wav", {"--set", "POLARITY=Sideways"}},
        {"in.wav", {"--set", "PEAK=0"}},
        {"in.wav", {"--set", "GAIN"}},
        {"in.wav", {"--preset", "Nope"}},
        {"in.wav", {"--preset", "unity"}},
        {"in.wav", {"--block", "0"}},
        {"in.wav", {"--block", "12x"}},
        {"in.wav", {"--tail", "-1"}},
        {"in.wav", {"--tail", "3600.5"}},
        {"in.wav", {"--tempo", "0"}},
        {"in.wav", {"--tempo", "fast"}},
        {"in.wav", {"--state", path("missing.aupreset")}},
        {"in.wav", {"--state", path("garbage.aupreset")}},
        {"in.wav", {"--params-out", path("no/such/folder/p.json")}},
    };
    // Taken after the bad inputs are made, so that these count as already there.
    const auto before = files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in + " " + testing::PrintToString(c.options));
        // Built by hand because process() always reads in.wav.
        std::vector<std::string> args = {"process", "testgain", path(c.in), path("out.wav")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = runWithGood(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(files(), before) << "an output or temporary file was left behind";
    }
}

// An hour of tail at 192 kHz passes the 4 GiB a WAV can count: the file is written as RF64 from
// its start, and an AIFF, which cannot grow past it, is refused before any work.
TEST_F(QuorvelProcess, LongOutputsAreRF64AndInterruptedRunsLeaveNoFiles) {
    // Stereo float at 192 kHz is 1536000 bytes a second, so 3600 seconds make about 5.5 GB,
    // against the 4.29 GB that a 32-bit size can count.
    writeAudio(path("fast.wav"), sine(192000, 2, 1000, 1000.0, 0.5),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto before = files();
    const RunResult aiff =
        runWithGood({"process", "testgain", path("fast.wav"), path("out.aiff"), "--tail", "3600"});
    EXPECT_EQ(aiff.exitCode, 2) << aiff.err;
    EXPECT_NE(aiff.err.find("4 GiB"), std::string::npos) << aiff.err;
    EXPECT_EQ(files(), before);

    // The run stays busy until it is stopped.
    const int pid = startQuorvel({"process", "testgain", path("fast.wav"), path("out.wav"),
                                  "--tail", "3600", "--components", kGoodDir});
    // Wait for the temporary output to appear with its header, then stop the run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Stays short of 4 bytes until a temporary file has been seen with that much in it.
    std::string header;
    while (header.size() < 4 && std::chrono::steady_clock::now() < giveUp) {
        for (const auto& name : files())
            if (name.rfind(".out.wav.", 0) == 0) {
                // The file may be empty or half written when it is opened. gcount() keeps just the
                // bytes that were read, and a short header makes the loop try again after 5 ms.
                char start[4] = {};
                std::ifstream file(path(name), std::ios::binary);
                file.read(start, sizeof start);
                header.assign(start, static_cast<size_t>(file.gcount()));
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exactly one new file: the temporary one, as out.wav must not exist while the run is going
    // on.
    ASSERT_EQ(files().size(), before.size() + 1) << "no temporary output appeared";
    EXPECT_EQ(header.substr(0, 4), "RF64");
    kill(pid, SIGTERM);
    const RunResult r = waitQuorvel(pid);
    // 128 + 15 = 143, the way shells show an end by SIGTERM.
    EXPECT_EQ(r.exitCode, 128 + SIGTERM);
    // Neither the temporary file nor an unfinished out.wav may remain.
    EXPECT_EQ(files(), before);
}

// The little-endian 16- and 32-bit numbers at `at`.
unsigned u16(const std::string& b, size_t at) {
    // The casts matter where char is signed: a byte of 0xFE would otherwise widen to a negative
    // number and set all the higher bits. The bytes FE FF give 0xFFFE. The caller must make sure
    // that at + 1 is inside the string.
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
unsigned u32(const std::string& b, size_t at) {
    // u16() returns unsigned, so shifting the upper half by 16 cannot overflow a signed int.
    return u16(b, at) | u16(b, at + 2) << 16;
}

TEST_F(QuorvelProcess, TheExtensionNamesTheFormatAndTheSameRunGivesTheSameBytes) {
    const std::pair<const char*, int> formats[] = {
        {"out.WAV", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
        {"out.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {"out.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
        {"out.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
    };
    // (An Ogg stream carries a serial number libsndfile draws at random: not compared.)
    std::vector<std::string> first;
    for (const auto& [name, format] : formats) {
        ASSERT_EQ(process({}, name).exitCode, 0) << name;
        // Kept in the order of `formats`, since the second loop pairs the two by index.
        first.push_back(slurp(path(name)));
    }
    // The second runs start in another second of the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // A time stamp in whole seconds, such as the one libsndfile can put in a PEAK chunk, would now
    // differ, so equal bytes show that none reached the file.
    for (size_t i = 0; i < std::size(formats); ++i) {
        const auto& [name, format] = formats[i];
        SCOPED_TRACE(name);
        ASSERT_EQ(process({}, name).exitCode, 0);
        // Compared inside EXPECT_TRUE so that a failure does not print whole binary files.
        EXPECT_TRUE(slurp(path(name)) == first[i]) << "two runs differ";
        EXPECT_EQ(readAudio(path(name)).format, format);
    }
    // The WAV's format chunk comes first and is complete: its extension's size as given, and
    // for the extensible form the float subformat.
    const std::string wav = slurp(path("out.WAV"));
    // Covers the furthest offset read below, 45.
    ASSERT_GT(wav.size(), 64u);
    ASSERT_EQ(wav.substr(0, 4), "RIFF");
    ASSERT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // The chunk's size is at 16 and its contents start at 20 with the format tag. The extension's
    // size comes 16 bytes into the contents, at 36.
    const unsigned fmtSize = u32(wav, 16), tag = u16(wav, 20);
    ASSERT_GE(fmtSize, 18u);
    // 18 bytes up to and including the extension's size, then the extension: 18 + 22 = 40 for the
    // extensible form.
    EXPECT_EQ(fmtSize, 18 + u16(wav, 36));
    // In the extensible form the tag only says that a subformat follows. That starts 24 bytes into
    // the contents, at 44, and its first two bytes are the real format code.
    if (tag == 0xFFFE)
        EXPECT_EQ(u16(wav, 44), 3u); // WAVE_FORMAT_IEEE_FLOAT
    else
        EXPECT_EQ(tag, 3u);

    for (const char* name : {"out.mp3", "out.xyz", "out"}) {
        const RunResult r = process({}, name);
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_NE(r.err.find(".wav, .aif"), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(path(name)).good()) << name;
    }
}

// Samples beyond full scale are counted as the float output holds them.
TEST_F(QuorvelProcess, IntegerOutputWarnsOfClippedSamples) {
    // The float WAV holds them as they are, without a warning.
    const RunResult wav = process({"--set", "GAIN=12"});
    ASSERT_EQ(wav.exitCode, 0) << wav.err;
    EXPECT_EQ(wav.err, "");
    const Audio loud = readAudio(path("out.wav"));
    // Counts single samples, not frames, so both channels add to it. Exactly 1.0 does not count.
    const auto beyond = std::count_if(loud.samples.begin(), loud.samples.end(),
                                      [](float x) { return std::fabs(x) > 1.0f; });
    // Without any such sample the check of the warning below would prove nothing.
    ASSERT_GT(beyond, 0);
    const RunResult flac = process({"--set", "GAIN=12"}, "out.flac");
    ASSERT_EQ(flac.exitCode, 0) << flac.err;
    EXPECT_NE(flac.err.find("warning: " + std::to_string(beyond) + " sample(s) beyond full scale"),
              std::string::npos)
        << flac.err;
    // The same format without the gain: integer output alone must not cause a warning.
    const RunResult quiet = process({}, "out.flac");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

TEST_F(QuorvelProcess, InputShorterThanItsHeaderIsProcessedWithAWarning) {
    writeAudio(path("pcm.wav"), sine(kRate, 2, kFrames, 1000.0, 0.5),
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    constexpr size_t kMissing = 14000; // frames of 4 bytes cut from the end
    // Cuts 56000 bytes while the header goes on claiming 24000 frames, so 10000 are left to read.
    std::filesystem::resize_file(path("pcm.wav"),
                                 std::filesystem::file_size(path("pcm.wav")) - 4 * kMissing);
    const RunResult r = runWithGood({"process", "testgain", path("pcm.wav"), path("out.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("premature end of file: " + std::to_string(kFrames - kMissing) + " of " +
                         std::to_string(kFrames) + " frames"),
              std::string::npos)
        << r.err;
    // The missing frames are not made up with silence.
    EXPECT_EQ(readAudio(path("out.wav")).frames(), kFrames - kMissing);
}

TEST_F(QuorvelProcess, RefusalsSayWhatIsWrong) {
    writeAudio(path("slow.wav"), sine(4000, 1, 100, 100, 0.1), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const RunResult rate = runWithGood({"process", "testgain", path("slow.wav"), path("out.wav")});
    EXPECT_EQ(rate.exitCode, 2);
    char range[96];
    // The limits come from the framework's own constants, so the expected text follows them if
    // they change.
    std::snprintf(range, sizeof range,
                  "cannot run at 4000 Hz: it takes sample rates from %.0f to %.0f Hz",
                  orv::kMinSampleRate, orv::kMaxSampleRate);
    EXPECT_NE(rate.err.find(range), std::string::npos) << rate.err;

    const RunResult name = process({"--set", "VOLUME=1"});
    EXPECT_EQ(name.exitCode, 2);
    // PEAK is not in the list: it is a meter, and --set refuses it.
    EXPECT_NE(name.err.find("(parameters: GAIN, POLARITY, DELAY)"), std::string::npos) << name.err;
}

TEST_F(QuorvelProcess, StateOfAnotherPluginIsRefused) {
    // The other unit is in another components folder, so this run names that folder and uses
    // runQuorvel().
    std::vector<std::string> save = {"state",        "testnan", "--save", path("nan.aupreset"),
                                     "--components", kBrokenDir};
    ASSERT_EQ(runQuorvel(save).exitCode, 0);
    const RunResult r = process({"--state", path("nan.aupreset")});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // The status number has to reach the message.
    EXPECT_NE(r.err.find("-10851"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(path("out.wav")).good());
}

} // namespace
} // namespace quorveltest
