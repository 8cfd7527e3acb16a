// A modal alert: a message, an informative text and buttons; runModal returns
// kAlertFirstButtonReturn + the index of the button pressed.
#pragma once

#include <string>
#include <vector>

namespace plat {

inline constexpr long kAlertFirstButtonReturn = 1000;
inline constexpr long kAlertSecondButtonReturn = 1001;
inline constexpr long kAlertThirdButtonReturn = 1002;

struct AlertButton {
    std::string title;
    bool hasDestructiveAction = false;
};

class Alert {
public:
    std::string messageText;
    std::string informativeText;
    std::vector<AlertButton> buttons; // an alert without buttons shows one "OK"

    AlertButton& addButton(std::string title);
    // Shows the alert through the current presenter and waits for a button.
    long runModal();
};

} // namespace plat
