// Single-precision values as text that reads back to the same value.
#pragma once

#include <string>

namespace quorvel {

// The shortest decimal that reads back as exactly `value` in single precision ("0.4", not
// "0.400000006"); "inf", "-inf" or "nan" for a value that is not finite.
std::string floatText(float value);

// The double nearest to floatText(value): what a JSON writer prints as that same short decimal.
double floatAsShortDouble(float value);

} // namespace quorvel
