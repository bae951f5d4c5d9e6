// The expected outcome of a scenario: a part of the JSON report that the
// report must match.
#pragma once

#include <string>
#include <vector>

#include "host/pi/expected.h"
#include "host/scenario/strict_json.h"

namespace sim {

// Where the report differs from Expected, one line per difference, each
// beginning with the JSON path. Every key of an expected object is compared
// and the report's other keys are not; an expected array must have the
// report array's length, and its elements are compared in order in the same
// way; any other value must be equal. An expected key that the report
// cannot have (every report has every key) is an error naming its path.
pi::Expected<std::vector<std::string>> OutcomeDifferences(const Json &Expected, const Json &Report,
                                                          const std::string &Path = "$.expect");

}  // namespace sim
