// quorvel info: a plug-in's parameters, presets, latency, tail and channel layouts.
#include "Commands.h"
#include "Errors.h"
#include "UnitReportJson.h"
#include "UnitSession.h"

#include <iostream>

namespace quorvel {

namespace {

int runInfo(const ParsedArgs& args) {
    if (args.positionals.size() != 1) throw UsageError("expects one plug-in NAME");
    // Has to precede findPlugin, so that the folders given with --components take part in the
    // search for the plug-in.
    useComponentFolders(args);
    const double rate = rateFrom(args);
    const Plugin plugin = findPlugin(args.positionals.front());
    UnitSession session(plugin);
    // Everything is gathered before the first output, so an exception up to here prints no partial
    // report from this function.
    const UnitReport report = initialisedReport(session, rate);
    if (args.has("json"))
        std::cout << reportJson(report).dump(2) << "\n";
    else
        printReport(std::cout, report);
    return kExitOk;
}

} // namespace

// The members are filled in declaration order; load is left out and stays null, because runInfo is
// here and needs no module to be loaded.
Command infoCommand() {
    return {"info",
            "show a plug-in's parameters, presets, latency, tail and layouts",
            "info NAME [--json] [--rate HZ] [--components DIR]",
            "Shows the parameters (hidden ones are not listed), the factory presets, the\n"
            "present preset, latency, tail time and channel layouts of plug-in NAME, once\n"
            "initialised for stereo at the sample rate given (48000 Hz unless --rate says).\n",
            {{"json", false, false, false, "", "print one JSON object"},
             rateOption(),
             componentsOption()},
            &runInfo};
}

} // namespace quorvel
