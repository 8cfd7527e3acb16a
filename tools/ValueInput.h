// A parameter value as a user types it after "NAME=", read against the parameter's tables.
#pragma once

#include "UnitTables.h"

#include <string>

namespace quorvel {

// The rule, as the help of the commands that take --set states it.
inline constexpr const char* kValueRule =
    "VALUE of --set: for a parameter with value strings, one of them (in any case: KNEE=med),\n"
    "or a number naming a position: the position whose value string begins with that number\n"
    "(LOW FREQ=85 for \"85 Hz\") or the position of that whole number (the first value\n"
    "string is position 0); a number that names two positions (RATIO=4: \"4:1\", or position\n"
    "4, \"6:1\") is refused. Other parameters take a number within the range \"info\"\n"
    "prints, with or without the unit it shows (\"DECAY=2.2 s\").\n";

// The value `text` gives parameter `p`:
// - a value string of p, matched exactly, else without regard to case, with or without p's unit
//   at its end, selects its position;
// - else a number, with or without p's unit, within p's range, compared in single precision (so
//   every bound "info" prints is taken as printed);
// - a parameter with value strings (or an indexed or on/off one) takes whole positions only, and
//   a number that reads as the leading number of one position's value string ("4" for "4:1")
//   while it is the number of another position is refused, naming both readings; a number that
//   reads as a value string and is no position selects that value string ("85" for "85 Hz").
// Throws InputError naming the parameter when the text gives no value.
float readValue(const ParamInfo& p, const std::string& text);

// Whether two texts are equal when upper and lower case are not told apart (ASCII).
bool equalIgnoringCase(const std::string& a, const std::string& b);

} // namespace quorvel
