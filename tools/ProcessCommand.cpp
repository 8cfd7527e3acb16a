// quorvel process: renders an audio file through a plug-in.
#include "Args.h"
#include "AudioFile.h"
#include "Commands.h"
#include "Errors.h"
#include "PendingFile.h"
#include "Progress.h"
#include "Settings.h"
#include "UnitReport.h"
#include "UnitSession.h"
#include "UnitState.h"
#include "ValueInput.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace quorvel {

namespace {

// Ceiling in seconds on the tail a unit reports for itself; a tail given with --tail is not held
// to it.
constexpr double kMaxDefaultTail = 30.0;
// Upper limit for --tail. The usage error and the option's help text spell out the same 3600.
constexpr double kMaxTail = 3600.0;
constexpr double kProgressAfterSeconds = 10.0;

// The command line after parsing. An empty optional means the option was not given, which for the
// tail selects the unit's own.
struct ProcessOptions {
    std::string name, in, out;
    UInt32 block = 512;
    std::optional<std::string> statePath, presetName, paramsOut;
    std::vector<std::string> settings;
    bool bypass = false, compensateLatency = false;
    std::optional<double> tail;
};

ProcessOptions readOptions(const ParsedArgs& args) {
    if (args.positionals.size() != 3) throw UsageError("expects NAME IN OUT");
    ProcessOptions o;
    o.name = args.positionals[0];
    o.in = args.positionals[1];
    o.out = args.positionals[2];
    if (auto v = args.value("block"))
        o.block = static_cast<UInt32>(parseIntOption("block", *v, 1, 65536));
    o.statePath = args.value("state");
    o.presetName = args.value("preset");
    o.paramsOut = args.value("params-out");
    o.settings = args.all("set");
    o.bypass = args.has("bypass");
    o.compensateLatency = args.has("compensate-latency");
    tempoFrom(args); // a bad --tempo is a usage error before any file is touched
    if (auto v = args.value("tail")) {
        double seconds = 0;
        if (!parseNumber(*v, seconds) || seconds < 0 || seconds > kMaxTail)
            throw UsageError("--tail needs a number of seconds from 0 to 3600, not \"" + *v + "\"");
        // An explicit 0 differs from no option at all: 0 renders no tail, while an empty optional
        // falls back on the tail the unit reports.
        o.tail = seconds;
    }
    return o;
}

// Files are read and written in chunks of many render blocks (at most this many frames, fewer
// for a short file), so that a long file costs few system calls; the unit still renders `block`
// frames per call, in the same sequence as when the file is read block by block.
constexpr int64_t kIoFrames = 16384;

// De-interleaved blocks for the unit and interleaved chunks for the files.
struct Blocks {
    // `total`: the frames the whole run renders.
    Blocks(unsigned channels, UInt32 frames, int64_t total)
        : channels(channels), block(frames),
          chunk(static_cast<UInt32>(
              std::max<int64_t>(1, std::min(kIoFrames / frames, (total + frames - 1) / frames)) *
              frames)),
          fileIn(size_t(channels) * chunk), fileOut(size_t(channels) * chunk),
          in(channels, std::vector<float>(frames)), out(channels, std::vector<float>(frames)) {
        // The pointers lead into this object's own sample vectors, so those must not be resized,
        // and a copy of the struct would still point at the original's buffers.
        for (unsigned c = 0; c < channels; ++c) {
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
    }
    unsigned channels;
    UInt32 block; // frames per render call
    // Declared before fileIn and fileOut because members are initialized in declaration order and
    // their sizes use it. With 512-frame blocks a long run gets 16384 / 512 = 32 blocks, or 16384
    // frames; a run of 1000 frames gets 2 blocks, or 1024. A block of 65536 frames divides to 0
    // and is raised to one whole block.
    UInt32 chunk; // frames per file read and write, a whole number of blocks
    std::vector<float> fileIn, fileOut;
    std::vector<std::vector<float>> in, out;
    // Two entries are enough because runProcess refuses files with more than two channels.
    const float* inPtr[2] = {};
    float* outPtr[2] = {};

    // Splits `frames` interleaved frames into the unit's input buffers; `frames` may not exceed
    // `block`, the length of each buffer.
    void deinterleave(const float* __restrict src, UInt32 frames) {
        if (channels == 1) {
            std::copy(src, src + frames, in[0].data());
            return;
        }
        float* __restrict l = in[0].data();
        float* __restrict r = in[1].data();
        for (UInt32 i = 0; i < frames; ++i) {
            l[i] = src[2 * i];
            r[i] = src[2 * i + 1];
        }
    }
    // Frames [from, frames) of the rendered block, interleaved to dst.
    void interleave(UInt32 from, UInt32 frames, float* __restrict dst) const {
        // The output starts at dst without a gap for the skipped frames: from 188 to 512 writes
        // 324 frames, and `from` equal to `frames` writes none.
        if (channels == 1) {
            std::copy(out[0].data() + from, out[0].data() + frames, dst);
            return;
        }
        const float* __restrict l = out[0].data() + from;
        const float* __restrict r = out[1].data() + from;
        for (UInt32 i = 0; i < frames - from; ++i) {
            dst[2 * i] = l[i];
            dst[2 * i + 1] = r[i];
        }
    }
};

// Brings the unit from opened to ready to render. Formats and the largest block are set first,
// since an audio unit takes them only while uninitialized; state, preset, settings and bypass
// follow, each able to override the one before. Refusals of the file's format, the block size or
// the state are reported as InputError, other failures here as RunError.
void configure(UnitSession& session, const ProcessOptions& o, int rate, int channels,
               CFPropertyListRef state) {
    const std::string& name = session.plugin().name;
    if (OSStatus err = session.setFormats(rate, static_cast<UInt32>(channels)))
        throw InputError(formatRefusal(session, rate, static_cast<UInt32>(channels), err));
    if (OSStatus err = session.setMaxFrames(o.block))
        throw InputError(
            withStatus(name + " refuses blocks of " + std::to_string(o.block) + " frames", err));
    if (state) {
        if (OSStatus err = restoreClassInfo(session.au(), state))
            throw InputError(withStatus(*o.statePath + " is not a state of " + name, err));
        warnOfStateDamage(session.au(), state, *o.statePath);
    }
    // Read once the state is restored, so the tables describe the unit as the preset and settings
    // will find it.
    const auto params = readParameters(session.au());
    const auto presets = readFactoryPresets(session.au());
    applyPresetAndSettings(session.au(), presets, params, o.presetName ? &*o.presetName : nullptr,
                           o.settings);
    if (o.bypass) {
        // Comes after state and preset so that neither can switch the bypass back off.
        if (OSStatus err = session.setBypass(true))
            throw RunError(withStatus(name + " cannot be bypassed", err));
    }
    if (OSStatus err = session.initialize()) {
        // A unit may accept the formats when they are set and refuse the combination only on
        // initializing; that is still a matter of the input file, not a failed run.
        if (err == kAudioUnitErr_FormatNotSupported)
            throw InputError(withStatus(name + " refuses " + std::to_string(channels) +
                                            " channel(s) at " + std::to_string(rate) + " Hz",
                                        err));
        throw RunError(withStatus(name + " fails to initialize", err));
    }
}

// Reads the parameters afresh, so called after the render it reports values the unit changed
// meanwhile. The result is the JSON text as bytes, ready for writeAll.
std::vector<UInt8> finalParameters(AudioUnit au) {
    const std::string text = parameterValuesJson(readParameters(au));
    return std::vector<UInt8>(text.begin(), text.end());
}

// Runs the whole command: options and input are checked first, then the unit is opened and
// configured, then the outputs are opened. The loop reads a chunk, renders it block by block and
// writes what remains after the latency is dropped. Errors leave as exceptions, before either
// output is committed unless a commit itself fails.
int runProcess(const ParsedArgs& args) {
    const ProcessOptions o = readOptions(args);
    // Must precede findPlugin, because the search folders have to be in place before the registry
    // is first used.
    useComponentFolders(args);
    const Plugin plugin = findPlugin(o.name);

    AudioReader reader(o.in);
    const int channels = reader.channels();
    const int rate = reader.sampleRate();
    if (channels < 1 || channels > 2)
        throw InputError(o.in + " has " + std::to_string(channels) +
                         " channels; the plug-ins take mono or stereo");
    // The loop below reads until the file yields no more frames, so this count serves for the
    // output format, buffer sizes and progress, not for deciding where the input ends.
    const int64_t inputFrames = std::max<int64_t>(reader.frames(), 0);
    outputFormatFor(o.out, rate, channels, inputFrames); // refused before the unit opens
    CFPtr<CFPropertyListRef> state;
    // Read before the unit is opened, so an unreadable state file ends the run early.
    if (o.statePath) state = readStateFile(*o.statePath);

    UnitSession session(plugin);
    offerTempoOption(session, args);
    configure(session, o, rate, channels, state.get());

    // A bypassed unit passes its input straight through: there is no latency to drop.
    const int64_t latency =
        o.compensateLatency && !o.bypass ? std::llround(readLatency(session.au()) * rate) : 0;
    // Read after configure, since state, preset and settings can change the tail a unit reports. A
    // reported 120 s is cut to 30 s, which is 1440000 frames at 48000 Hz; --tail 120 is taken in
    // full.
    const double tailSeconds = o.tail ? *o.tail : std::min(readTail(session.au()), kMaxDefaultTail);
    const int64_t tailFrames = std::llround(tailSeconds * rate);

    // Both outputs are opened before the work starts and committed only once it is done.
    PendingFile outFile(o.out);
    std::unique_ptr<PendingFile> paramsFile;
    if (o.paramsOut) paramsFile = std::make_unique<PendingFile>(*o.paramsOut);
    // The expected length leaves out the latency, because as many frames are dropped at the start
    // as are rendered extra at the end. With 48000 input frames, a tail of 24000 and a latency of
    // 1000, the loop renders 73000 frames and writes 72000.
    AudioWriter writer(outFile, rate, channels, inputFrames + tailFrames);

    Blocks blocks(static_cast<unsigned>(channels), o.block, inputFrames + tailFrames + latency);
    // The bar appears only for inputs longer than ten seconds, but its total also counts tail and
    // latency, as `rendered` does.
    ProgressBar progress(inputFrames + tailFrames + latency,
                         inputFrames > kProgressAfterSeconds * rate);
    bool inputDone = false;
    int64_t extra = tailFrames + latency; // frames rendered after the input ends
    // Frames still to drop from the start of the output. The drop may span blocks: a latency of
    // 700 with blocks of 512 takes 512 from the first and 188 from the second.
    int64_t toSkip = latency;
    int64_t rendered = 0;
    while (true) {
        sf_count_t n = 0;
        if (!inputDone) {
            n = reader.read(blocks.fileIn.data(), blocks.chunk);
            // Only a read of zero frames ends the input; a short chunk is rendered as it is and
            // followed by another read.
            if (n == 0) inputDone = true;
        }
        // Not an else branch: the pass that finds the end of the input goes straight on to the
        // silence.
        if (inputDone) {
            // The silence also goes chunk by chunk: 20000 extra frames with a chunk of 16384 give
            // passes of 16384 and 3616, then 0, which leaves the loop.
            n = static_cast<sf_count_t>(std::min<int64_t>(extra, blocks.chunk));
            if (n == 0) break;
            extra -= n;
            // The buffer still holds the last input read and would otherwise be rendered again as
            // the tail.
            std::fill(blocks.fileIn.begin(), blocks.fileIn.begin() + n * channels, 0.0f);
        }
        // Frames packed into fileOut during this pass; it falls behind n while latency is being
        // dropped.
        sf_count_t written = 0;
        for (sf_count_t at = 0; at < n; at += o.block) {
            // The last block of a chunk may be short: 1000 frames render as 512 and 488. The unit
            // is never asked for more than the block size it was configured with.
            const auto frames = static_cast<UInt32>(std::min<sf_count_t>(o.block, n - at));
            blocks.deinterleave(blocks.fileIn.data() + at * channels, frames);
            if (OSStatus err = session.render(blocks.inPtr, blocks.outPtr, frames))
                throw RunError(withStatus(plugin.name + " fails to render", err));
            const auto skip = static_cast<UInt32>(std::min<int64_t>(toSkip, frames));
            toSkip -= skip;
            blocks.interleave(skip, frames, blocks.fileOut.data() + written * channels);
            written += frames - skip;
            // Skipped frames count too, so the bar reaches its total.
            rendered += frames;
            progress.update(rendered);
        }
        // A chunk that lies wholly within the latency leaves nothing to write.
        if (written > 0) writer.write(blocks.fileOut.data(), written);
    }
    // Clears the bar before a warning can be printed onto its line.
    progress.finish();
    // Must come before outFile.commit, which puts the file in place as it then stands.
    writer.close();
    if (const int64_t clipped = writer.clippedSamples())
        warn(std::to_string(clipped) + " sample(s) beyond full scale clipped in " + o.out);

    // The rendered files are renamed into place without waiting for the disk (as a converter
    // writes its output): waiting took longer than reading and writing a long file.
    if (paramsFile) {
        // The parameter file goes first: if writing or committing it throws, the audio file has
        // not been committed yet.
        const auto text = finalParameters(session.au());
        writeAll(*paramsFile, text.data(), text.size());
        paramsFile->commit(PendingFile::Sync::toSystem);
    }
    outFile.commit(PendingFile::Sync::toSystem);
    return kExitOk;
}

} // namespace

// The option names here must match the strings readOptions asks for, and the defaults and limits
// in the help repeat ProcessOptions and the constants above, so they have to change together.
Command processCommand() {
    return {
        "process",
        "render an audio file through a plug-in",
        "process NAME IN OUT [options]",
        "Reads IN (WAV, AIFF, FLAC, ...; mono or stereo), renders it through plug-in NAME at\n"
        "the file's sample rate and channel count, and writes OUT in the format its extension\n"
        "names: .wav 32-bit float (RF64 past 4 GiB), .aif/.aiff/.aifc 32-bit float, .flac\n"
        "24-bit (samples beyond full scale are clipped, with a warning), .caf, .w64, .rf64\n"
        "32-bit float, .ogg/.oga Vorbis; a device or FIFO without an extension gets WAV.\n"
        "OUT appears only when the whole run succeeds: a file is replaced whole (keeping its\n"
        "mode; a symbolic link's target is replaced), a device or FIFO gets the finished file.\n"
        "Options apply in this order: --state, --preset, --set, --bypass.\n" +
            std::string("\n") + kValueRule,
        {{"block", true, false, false, "N", "render N frames per call (default 512)"},
         {"state", true, false, false, "FILE", "restore a saved state (.aupreset) first"},
         {"preset", true, false, false, "NAME", "select the factory preset named exactly NAME"},
         {"set", true, true, false, "NAME=VALUE",
          "set a parameter by value string or number (may be repeated)"},
         {"bypass", false, false, false, "", "render with the plug-in bypassed"},
         {"tail", true, false, false, "SECONDS",
          "render this much silence after IN, at most 3600 (default: the plug-in's tail, at most "
          "30 s)"},
         tempoOption(),
         {"compensate-latency", false, false, false, "",
          "drop the plug-in's latency from the start, so OUT lines up with IN"},
         {"params-out", true, false, false, "FILE.json",
          "write every parameter's final value as a JSON object"},
         componentsOption()},
        &runProcess};
}

} // namespace quorvel
