// A unit described for people and for programs: the `info` text and JSON.
#pragma once

#include "Plugins.h"
#include "UnitSession.h"
#include "UnitTables.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace quorvel {

// Everything `info` reports, read from an open unit initialised at `sampleRate`.
struct UnitReport {
    Plugin plugin;
    double sampleRate = 0;
    double latencySeconds = 0;
    double tailSeconds = 0;
    std::vector<AUChannelInfo> channelLayouts;
    PresetInfo presentPreset;
    std::vector<PresetInfo> factoryPresets;
    std::vector<ParamInfo> parameters;
};

// Throws RunError when the unit cannot answer.
UnitReport readReport(const Plugin& plugin, AudioUnit au, double sampleRate);
// Initialises the session for stereo at `sampleRate` (running `beforeInitialize` just before, as
// startSession does) and reads its report: the latency and tail the unit then reports are those
// `process` applies.
UnitReport initialisedReport(UnitSession& session, double sampleRate,
                             const std::function<void()>& beforeInitialize = {});

void printReport(std::ostream& out, const UnitReport& report);

// The parameters' values as one JSON object of name and value, two-space indented, with a
// newline at its end.
std::string parameterValuesJson(const std::vector<ParamInfo>& parameters);

// "1.2.3" for version 0x00010203.
std::string versionText(UInt32 version);
// A parameter value as text: its value string when it has one, else the shortest number that
// reads back to the same float.
std::string valueText(const ParamInfo& p, float value);

} // namespace quorvel
