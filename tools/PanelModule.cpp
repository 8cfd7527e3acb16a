// The drawing commands' entries (panel, show, sheet): their code, which draws with the graphics
// libraries, is in quorvel-panels.so beside the executable and is loaded only when one of them
// runs.
#include "Commands.h"
#include "Errors.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace quorvel {

namespace {

using CommandGetter = void (*)(const char* name, Command* out);

Command loadFromModule(const char* name) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string path = (self.parent_path() / "quorvel-panels.so").string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw RunError("cannot load the panel commands: " + std::string(dlerror()));
    auto get = reinterpret_cast<CommandGetter>(dlsym(module, "quorvelPanelModuleCommand"));
    if (!get) throw RunError("cannot load the panel commands: " + path + " has no entry");
    Command command;
    get(name, &command);
    if (!command.run) throw RunError("cannot load the panel commands: " + path + " lacks " + name);
    return command;
}

} // namespace

Command panelCommandEntry() {
    Command c;
    c.name = "panel";
    c.summary = "draw a plug-in's panel into a PNG file";
    c.load = [] { return loadFromModule("panel"); };
    return c;
}

Command sheetCommandEntry() {
    Command c;
    c.name = "sheet";
    c.summary = "lay PNG pictures out on one labelled contact sheet";
    c.load = [] { return loadFromModule("sheet"); };
    return c;
}

Command showCommandEntry() {
    Command c;
    c.name = "show";
    c.summary = "show a plug-in's panel in a window while audio plays through it";
    c.load = [] { return loadFromModule("show"); };
    return c;
}

} // namespace quorvel
