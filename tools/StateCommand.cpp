// quorvel state: saves a plug-in's state as an XML property list, or loads one.
#include "Commands.h"
#include "Errors.h"
#include "PendingFile.h"
#include "Settings.h"
#include "UnitReportJson.h"
#include "UnitSession.h"
#include "UnitState.h"
#include "ValueInput.h"

#include <iostream>

namespace quorvel {

namespace {

// The session is opened but not initialised on this path: the preset and settings go into the unit
// as it stands, and its state is then copied out.
int saveState(const UnitSession& session, const ParsedArgs& args, const std::string& path) {
    const auto preset = args.value("preset");
    // Presets and parameters are read from the unit itself, so names on the command line are
    // matched against what this plug-in offers. A null preset pointer means that none was asked
    // for; otherwise it points into the local optional, which outlives the call.
    applyPresetAndSettings(session.au(), readFactoryPresets(session.au()),
                           readParameters(session.au()), preset ? &*preset : nullptr,
                           args.all("set"));
    OSStatus err = noErr;
    auto state = copyClassInfo(session.au(), err);
    if (!state) throw RunError(withStatus(session.plugin().name + " gives no state", err));
    // The XML is complete in memory before the file is written, so a plug-in that gives no state
    // leaves an existing FILE as it was.
    const auto xml = stateToXML(state.get());
    writeFileAtomically(path, xml.data(), xml.size());
    return kExitOk;
}

int loadState(UnitSession& session, const ParsedArgs& args, const std::string& path) {
    // Read before the unit's formats are set, so a file that cannot be read ends the command
    // early.
    auto state = readStateFile(path);
    // Restored before the unit is initialised, as `process` restores it, so that the latency
    // and tail are those the rendering would apply.
    const UnitReport report = initialisedReport(session, rateFrom(args), [&] {
        // A throw here leaves startSession before it initialises the unit, and the session's
        // destructor then disposes of the unit without uninitialising it.
        if (OSStatus err = restoreClassInfo(session.au(), state.get()))
            throw InputError(withStatus(path + " is not a state of " + session.plugin().name, err));
        // Reached after a successful restore: damage is a warning, and the report is still
        // printed.
        warnOfStateDamage(session.au(), state.get(), path);
    });
    if (args.has("json"))
        std::cout << reportJson(report).dump(2) << "\n";
    else
        printReport(std::cout, report);
    return kExitOk;
}

int runState(const ParsedArgs& args) {
    if (args.positionals.size() != 1) throw UsageError("expects one plug-in NAME");
    const auto save = args.value("save");
    const auto load = args.value("load");
    // Equal means both given or neither given, and both cases are errors. Past this line exactly
    // one of the two optionals has a value, which the final choice between saveState and loadState
    // relies on.
    if (save.has_value() == load.has_value()) throw UsageError("needs either --save or --load");
    // An option that belongs to the other direction is refused rather than ignored, so that nobody
    // believes it took effect.
    if (load && (args.has("preset") || args.has("set")))
        throw UsageError("--preset and --set go with --save");
    if (save && (args.has("json") || args.has("rate")))
        throw UsageError("--json and --rate go with --load");
    useComponentFolders(args);
    const Plugin plugin = findPlugin(args.positionals.front());
    // Opening the plug-in comes after the usage checks, so a mistyped command line does not load
    // it.
    UnitSession session(plugin);
    return save ? saveState(session, args, *save) : loadState(session, args, *load);
}

} // namespace

// The second line of the usage text spells out the program name because it is a complete
// alternative form. The std::string in the middle of the help text is what makes the plus signs
// join text, since two string literals cannot be added.
Command stateCommand() {
    return {"state",
            "save or load a plug-in's state (.aupreset)",
            "state NAME --save FILE [--preset NAME] [--set NAME=VALUE]...\n"
            "       quorvel state NAME --load FILE [--json] [--rate HZ]",
            "--save writes the plug-in's state, after the preset and settings given, as an XML\n"
            "property list. --load restores FILE into the plug-in, initialises it for stereo\n"
            "at the sample rate given (48000 Hz unless --rate says) and prints it as\n"
            "\"quorvel info\" does.\n" +
                std::string("\n") + kValueRule,
            {{"save", true, false, false, "FILE", "write the state to FILE"},
             {"load", true, false, false, "FILE", "restore the state in FILE"},
             {"preset", true, false, false, "NAME", "select a factory preset before saving"},
             {"set", true, true, false, "NAME=VALUE", "set a parameter before saving"},
             {"json", false, false, false, "", "with --load: print JSON"},
             rateOption(),
             componentsOption()},
            &runState};
}

} // namespace quorvel
