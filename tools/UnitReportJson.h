// A unit's report as JSON, for the commands that print JSON (UnitReport.h has the rest). Apart
// from UnitReport.h so that only they compile the JSON library's templates.
#pragma once

#include "UnitReport.h"

#include <nlohmann/json.hpp>

namespace quorvel {

using Json = nlohmann::ordered_json;

Json reportJson(const UnitReport& report);

} // namespace quorvel
