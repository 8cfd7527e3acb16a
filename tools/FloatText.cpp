/*
 * Turns a float into its shortest decimal text with to_chars; floatAsShortDouble parses that text
 * again as a double.
 */
#include "FloatText.h"

#include <charconv>
#include <cstdlib>

namespace quorvel {

std::string floatText(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

double floatAsShortDouble(float value) {
    return std::strtod(floatText(value).c_str(), nullptr);
}

} // namespace quorvel
