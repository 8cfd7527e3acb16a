// The entry of the panel module (quorvel-panels.so): the executable asks it for a command by
// name (PanelModule.cpp).
#include "Commands.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) void
quorvelPanelModuleCommand(const char* name, quorvel::Command* out) {
    if (std::strcmp(name, "panel") == 0)
        *out = quorvel::panelCommand();
    else if (std::strcmp(name, "show") == 0)
        *out = quorvel::showCommand();
    else if (std::strcmp(name, "sheet") == 0)
        *out = quorvel::sheetCommand();
}
