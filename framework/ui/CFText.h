// Text between Core Foundation strings and the toolkit's UTF-8 strings.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <string_view>

namespace orv::ui {

// The UTF-8 text of a string; empty for null.
std::string cfText(CFStringRef s);

// A new string with the UTF-8 text (the caller releases it); null for text that is not UTF-8.
CFStringRef createCFString(std::string_view text);

} // namespace orv::ui
