// quorvel panel: draws a plug-in's panel into a PNG file, after rendering a while of audio
// through it so that its meters and lamps show the plug-in at work.
#include "Args.h"
#include "Commands.h"
#include "Errors.h"
#include "PanelHost.h"
#include "PendingFile.h"
#include "PngOutput.h"
#include "ProgrammeSignal.h"
#include "Settings.h"
#include "UnitTables.h"
#include "ValueInput.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Clock.h>
#include <AppKit/HeadlessWindow.h>
#include <AppKit/RunLoop.h>
#include <AppKit/URLSession.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

namespace quorvel {

namespace {

// Used for the generated programme only; with --input the file's own rate takes its place.
constexpr double kSampleRate = 48000;
// The most frames passed to one render call. The session is started with this limit and the
// buffers in runPanel hold exactly this many, so the three must change together.
constexpr UInt32 kBlock = 512;
constexpr double kPollRate = 30;       // the panels poll their unit 30 times a second
constexpr unsigned short kTabKey = 48; // turns a panel that has a rear side round

// The command line after checking. An empty preset or input means the option was not given, which
// is different from a value that is an empty string.
struct PanelOptions {
    std::string name, out;
    double zoom = 1.0;
    bool drawer = false;
    bool rear = false;
    double backingScale = 1.0;
    std::optional<std::string> preset;
    std::vector<std::string> settings;
    double renderSeconds = 1.0;
    std::optional<std::string> input;
};

// Gives the fallback when the option is absent. Both limits are allowed values: with 0.4 to 2, "2"
// passes and "2.1" throws a UsageError that names the option, the range and the text given.
double numberOption(const ParsedArgs& args, const std::string& option, double minValue,
                    double maxValue, double fallback) {
    const auto text = args.value(option);
    if (!text) return fallback;
    double v = 0;
    if (!parseNumber(*text, v) || v < minValue || v > maxValue) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", minValue, maxValue);
        throw UsageError("--" + option + " needs a number from " + range + ", not \"" + *text +
                         "\"");
    }
    return v;
}

PanelOptions readOptions(const ParsedArgs& args) {
    if (args.positionals.size() != 2) throw UsageError("expects NAME OUT.png");
    PanelOptions o;
    o.name = args.positionals[0];
    o.out = args.positionals[1];
    o.zoom = numberOption(args, "zoom", 0.4, 2.0, 1.0);
    o.drawer = args.has("drawer");
    o.rear = args.has("rear");
    o.backingScale = numberOption(args, "scale", 1.0, 4.0, 1.0);
    o.preset = args.value("preset");
    o.settings = args.all("set");
    o.renderSeconds = numberOption(args, "render", 0.0, 600.0, 1.0);
    o.input = args.value("input");
    tempoFrom(args); // a bad --tempo is a usage error before any file is touched
    return o;
}

// The steps run from cheap to costly: options, plug-in lookup and input file are checked before
// the output is opened, and the output is opened before the unit is started. An exception from any
// later step unwinds through the PendingFile, whose destructor removes a temporary file that was
// not committed.
int runPanel(const ParsedArgs& args) {
    const PanelOptions o = readOptions(args);
    useComponentFolders(args);
    const Plugin plugin = findPlugin(o.name);
    double rate = kSampleRate;
    std::vector<std::vector<float>> recording;
    if (o.input) {
        int fileRate = 0;
        recording = readRecording(*o.input, fileRate);
        rate = fileRate;
    }
    // An empty recording can only mean that --input was not given, because readRecording throws
    // for a file without audio. The generated programme is rendered as two channels.
    const auto channels = recording.empty() ? 2u : static_cast<UInt32>(recording.size());
    // Opened ahead of the rendering, so that a destination that cannot be opened is reported at
    // once and not after up to 600 seconds of audio.
    PendingFile out(o.out);

    // The picture shows the update state already stored; a panel made here checks no network.
    plat::URLSession::shared().setClient(std::make_shared<plat::ScriptedURLClient>());
    // Time runs by the audio rendered, so the picture is the same on every run.
    auto clock = std::make_shared<plat::VirtualClock>(0);
    plat::RunLoop::main().setClock(clock);

    UnitSession session(plugin);
    offerTempoOption(session, args);
    startSession(session, rate, channels, kBlock, [&] {
        applyPresetAndSettings(session.au(), readFactoryPresets(session.au()),
                               readParameters(session.au()), o.preset ? &*o.preset : nullptr,
                               o.settings);
    });

    // Declared outside the block because the view is needed long after the settings override has
    // ended. The override has to live only while the view is made, since that is when a panel
    // reads its settings; leaving the block, also by an exception, puts the stored settings back.
    std::shared_ptr<plat::View> view;
    {
        const PanelSettingsOverride settings(plugin, o.zoom, o.drawer);
        // The warning appears only when one of the two options was really given, and the picture
        // is drawn all the same.
        if (!settings.applies() && (args.has("zoom") || args.has("drawer")))
            std::cerr << "quorvel panel: " << plugin.name
                      << "'s panel has no zoom or drawer setting: --zoom and --drawer are not "
                         "used\n";
        view = openPanelView(session.au(), plugin);
    }
    plat::HeadlessWindow window(view, o.backingScale);
    if (o.rear) window.keyDown(kTabKey);

    // Render in real-time slices, letting the panel poll after each, as a host would: the input
    // file in a loop, or the generated programme.
    ProgrammeSignal signal(rate);
    // The read position is kept outside the lambda so that the loop carries on from block to
    // block. With a recording of 1000 frames, the first block of 512 ends at position 512 and the
    // second wraps round to 24.
    size_t position = 0;
    const auto fill = [&](float* const* dest, UInt32 frames) {
        if (recording.empty()) return signal.render(dest, 2, frames);
        // The remainder needs a length above zero, which readRecording guarantees. One position
        // serves all channels because readRecording gives them equal lengths.
        for (UInt32 i = 0; i < frames; ++i, position = (position + 1) % recording[0].size())
            for (UInt32 c = 0; c < channels; ++c)
                dest[c][i] = recording[c][position];
    };
    // Two channels are allocated whatever the input has. A mono recording fills only the first,
    // and the second keeps its initial zeros.
    std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> outBuf[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* inPtr[2] = {in[0].data(), in[1].data()};
    // The same two buffers as inPtr under a read-only type: fill writes through inPtr and the unit
    // is handed inConst. The vectors must not be resized from here on, or these pointers would
    // dangle.
    const float* inConst[2] = {in[0].data(), in[1].data()};
    float* outPtr[2] = {outBuf[0].data(), outBuf[1].data()};
    // Rounded to the nearest poll: the default of 1 second gives 30 ticks, 0.5 gives 15, and
    // anything under half a tick, such as 0.01, gives 0 and renders no audio.
    const auto ticks = static_cast<long>(std::llround(o.renderSeconds * kPollRate));
    // Frames per poll with the fraction dropped: 48000 gives 1600 and 44100 gives 1470, while
    // 11025 gives 367 instead of 367.5.
    const auto framesPerTick = static_cast<long>(rate / kPollRate);
    for (long tick = 0; tick < ticks; ++tick) {
        for (long done = 0; done < framesPerTick;) {
            // A tick is rarely a whole number of blocks, so the last one is shortened: 1600 frames
            // are rendered as 512, 512, 512 and 64.
            const auto n = static_cast<UInt32>(std::min<long>(kBlock, framesPerTick - done));
            fill(inPtr, n);
            if (OSStatus err = session.render(inConst, outPtr, n))
                throw RunError(withStatus(plugin.name + " fails to render", err));
            done += n;
        }
        // Moves the run loop on by the same thirtieth of a second that was just rendered, which
        // keeps the panel's time in step with the audio.
        plat::RunLoop::main().runFor(1.0 / kPollRate);
    }
    // One more turn after the last audio. With --render 0 the loop above does nothing, and this is
    // the only time the run loop is run before the picture is taken.
    plat::RunLoop::main().runFor(1.0 / kPollRate);

    writePng(window.render(), out);
    return kExitOk;
}

} // namespace

Command panelCommand() {
    // Taking the name and summary from the entry keeps them the same in the command list and in
    // the loaded command. In the option rows below, the first flag marks an option that takes a
    // value and the second one that may be repeated, as only --set may.
    const Command entry = panelCommandEntry(); // the name and summary the command list shows
    return {entry.name,
            entry.summary,
            "panel NAME OUT.png [options]",
            "Opens plug-in NAME, renders a generated programme (or the --input file, looped, at\n"
            "its own sample rate) through it for a while (so that its meters and lamps show it\n"
            "at work) and draws its panel into OUT.png, as a host would show it. The zoom and\n"
            "drawer given here are used for this picture only: the panel settings a host stored\n"
            "are left as they were. The picture shows the update state already stored; no\n"
            "network is used.\n" +
                std::string("\n") + kValueRule,
            {{"zoom", true, false, false, "Z", "panel zoom from 0.4 to 2 (default 1)"},
             {"drawer", false, false, false, "", "open the panel's drawer"},
             {"rear", false, false, false, "",
              "turn the panel round with the Tab key (the rack shows its rear panel)"},
             {"scale", true, false, false, "S", "device pixels per point, 1 to 4 (default 1)"},
             {"preset", true, false, false, "NAME", "select the factory preset named exactly NAME"},
             {"set", true, true, false, "NAME=VALUE",
              "set a parameter by value string or number (may be repeated)"},
             {"render", true, false, false, "SECONDS",
              "render this much audio before drawing, 0 to 600 (default 1)"},
             {"input", true, false, false, "FILE",
              "render FILE (mono or stereo) instead of the generated programme"},
             tempoOption(),
             componentsOption()},
            &runPanel};
}

} // namespace quorvel
