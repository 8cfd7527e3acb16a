// The unit's saved state (its class-info property list) and its XML form.
#pragma once

#include "CFUtil.h"

#include <AudioToolbox/AudioToolbox.h>

#include <string>
#include <vector>

namespace quorvel {

// The class-info property list; null with `status` set when the unit fails.
CFPtr<CFPropertyListRef> copyClassInfo(AudioUnit au, OSStatus& status);
OSStatus restoreClassInfo(AudioUnit au, CFPropertyListRef state);
// Warns, naming `path`, when the parameter data of a restored state held records the unit
// skips (ids it does not have, meters, values that are not finite, a partial record at the
// end) or could not be read at all: the restore applies what it can without a word.
void warnOfStateDamage(AudioUnit au, CFPropertyListRef state, const std::string& path);

// The XML property-list form of a state; throws RunError when it cannot be written.
std::vector<UInt8> stateToXML(CFPropertyListRef state);
// A property list parsed from XML or binary bytes; null with `error` set when unreadable.
CFPtr<CFPropertyListRef> stateFromBytes(const std::vector<UInt8>& bytes, std::string& error);
// Reads a state file; throws InputError when it is missing or not a property list.
CFPtr<CFPropertyListRef> readStateFile(const std::string& path);

} // namespace quorvel
