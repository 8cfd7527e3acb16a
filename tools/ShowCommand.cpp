// quorvel show: a plug-in's panel in a real X window, with audio rendered through the plug-in
// in real time so that its meters move and its controls change the sound.
#include "Args.h"
#include "Commands.h"
#include "Errors.h"
#include "PanelHost.h"
#include "RealtimeRenderer.h"

#include <AppKit/RunLoop.h>
#include <AppKit/Timer.h>
#include <AppKit/X11Window.h>

#include <cstdlib>
#include <optional>

namespace quorvel {

namespace {

constexpr double kGeneratedRate = 48000;
constexpr UInt32 kShowBlock = 256;

// Everything that can be refused cheaply comes first: arguments, folders, the plug-in's name, the
// recording and the display are checked before the plug-in is opened.
int runShow(const ParsedArgs& args) {
    if (args.positionals.empty() || args.positionals.size() > 2)
        throw UsageError("expects NAME [IN]");
    std::optional<double> quitAfter;
    // Without the option quitAfter stays empty and no timer is made, which differs from 0, a valid
    // time. The sign is tested after parsing succeeds, so text that is not a number ends in the
    // same usage error.
    if (auto v = args.value("quit-after")) {
        double seconds = 0;
        if (!parseNumber(*v, seconds) || seconds < 0)
            throw UsageError("--quit-after needs a number of seconds of at least 0");
        quitAfter = seconds;
    }
    tempoFrom(args); // a bad --tempo is a usage error before the window opens
    useComponentFolders(args);
    const Plugin plugin = findPlugin(args.positionals[0]);

    int rate = static_cast<int>(kGeneratedRate);
    std::vector<std::vector<float>> recording;
    if (args.positionals.size() == 2) recording = readRecording(args.positionals[1], rate);
    // A mono recording gives 1 channel and a stereo one 2. This must be worked out before the
    // recording is moved into the renderer below.
    const auto channels = recording.empty() ? 2u : static_cast<UInt32>(recording.size());

    if (!plat::X11Window::canConnect())
        throw InputError("cannot reach an X display (is DISPLAY set?)");

    // The session is declared before the view and the renderer, so it is destroyed after both, and
    // the unit they were made from outlives them.
    UnitSession session(plugin);
    // The tempo is offered before startSession initialises the unit, so the host callbacks are
    // already in place at that point.
    offerTempoOption(session, args);
    startSession(session, rate, channels, kShowBlock);
    std::shared_ptr<plat::View> view = openPanelView(session.au(), plugin);
    RealtimeRenderer renderer(session, rate, channels, kShowBlock, std::move(recording));

    auto& loop = plat::RunLoop::main();
    {
        // The window lives in this inner block, so it and the timer are gone before the view is
        // released.
        plat::X11Window window(view, "QUORVEL " + plugin.shortName());
        if (!window.isOpen()) throw InputError("cannot open a window on the X display");
        window.onCloseRequest = [&loop] { loop.stop(); };
        std::shared_ptr<plat::Timer> quitTimer;
        if (quitAfter)
            quitTimer = plat::Timer::scheduledTimer(*quitAfter, false,
                                                    [&loop](plat::Timer&) { loop.stop(); });
        renderer.start();
        // Blocks until the close request or the quit timer stops the loop; rendering is then
        // stopped while the window still exists.
        loop.run();
        renderer.stop();
        // When the window is closed first the timer is still pending, and invalidating it cancels
        // the later call.
        if (quitTimer) quitTimer->invalidate();
    }
    view.reset();
    // A render error does not end the loop here; it is kept by the renderer and reported once the
    // window has closed.
    if (OSStatus err = renderer.error())
        throw RunError(withStatus(plugin.name + " fails to render", err));
    return kExitOk;
}

} // namespace

Command showCommand() {
    const Command entry = showCommandEntry(); // the name and summary the command list shows
    return {entry.name,
            entry.summary,
            "show NAME [IN] [options]",
            "Opens plug-in NAME and shows its panel in a window on the X display. IN (WAV,\n"
            "AIFF, FLAC, ...; mono or stereo) is rendered through the plug-in in a loop, in\n"
            "real time, at the file's sample rate; without IN a generated programme plays\n"
            "(stereo, 48 kHz). Nothing is heard: the meters and lamps show the plug-in at\n"
            "work and its controls change what it renders. Close the window to quit.\n",
            {{"quit-after", true, false, true, "SECONDS", "close the window after a while"},
             tempoOption(),
             componentsOption()},
            &runShow};
}

} // namespace quorvel
