// quorvel list: every installed component.
#include "Commands.h"
#include "Errors.h"
#include "FourCC.h"
#include "UnitReportJson.h"

#include <iostream>

namespace quorvel {

namespace {

// Arguments are checked before anything else is done, so a stray positional ends in a UsageError
// and prints no partial list.
int runList(const ParsedArgs& args) {
    if (!args.positionals.empty())
        throw UsageError("unexpected argument \"" + args.positionals.front() + "\"");
    useComponentFolders(args);
    const auto plugins = installedPlugins();
    // The JSON branch comes before the test for an empty list, so with nothing installed a script
    // still reads a valid empty array on standard output.
    if (args.has("json")) {
        Json list = Json::array();
        for (const auto& p : plugins) {
            // The version stays the raw number here, while the table below prints it through
            // versionText(). A component without a bundle path gets null rather than an empty
            // string.
            list.push_back(
                Json{{"name", p.name},
                     {"type", fourCCString(p.desc.componentType)},
                     {"subtype", fourCCString(p.desc.componentSubType)},
                     {"manufacturer", fourCCString(p.desc.componentManufacturer)},
                     {"version", p.version},
                     {"bundlePath", p.bundlePath.empty() ? Json(nullptr) : Json(p.bundlePath)}});
        }
        std::cout << list.dump(2) << "\n";
        return kExitOk;
    }
    // An empty list is not a failure: the help goes to standard error, standard output stays empty
    // and the exit code is kExitOk.
    if (plugins.empty()) {
        std::cerr << "no plug-ins installed\n" << searchedFoldersHelp();
        return kExitOk;
    }
    // The name column is as wide as the longest name, but at least 4, plus two spaces: with a
    // longest name of 10 bytes, each name is padded to 12.
    size_t width = 4;
    for (const auto& p : plugins)
        width = std::max(width, p.name.size());
    for (const auto& p : plugins) {
        std::string name = p.name;
        name.resize(width + 2, ' ');
        std::cout << name << fourCCString(p.desc.componentType) << " "
                  << fourCCString(p.desc.componentSubType) << " "
                  << fourCCString(p.desc.componentManufacturer) << "  " << versionText(p.version)
                  << "  " << (p.bundlePath.empty() ? "(in process)" : p.bundlePath) << "\n";
    }
    return kExitOk;
}

} // namespace

Command listCommand() {
    return {"list",
            "list the installed plug-ins",
            "list [--json] [--components DIR]",
            "Lists every installed component: name, type, subtype, manufacturer, version and\n"
            "bundle path.\n",
            {{"json", false, false, false, "", "print a JSON array"}, componentsOption()},
            &runList};
}

} // namespace quorvel
