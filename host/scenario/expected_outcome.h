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
// and the report's other keys are not (a subset); a key that the report
// lacks is a difference. An empty object or array within Expected means
// "empty": the report's must be empty too (Expected itself, when empty,
// names no key and compares nothing). An expected array must have the
// report array's length, and its elements are compared in order in the same
// way; any other value must be equal.
//
// Its key "order" is no part of the report: it is a list of chains of event
// names (["gcd:AllocateMemorySpace", "mmio:write", "device_list"]), each
// "KIND" (any event of that kind of the report's timeline), "KIND:NAME" or
// either with "#N" (the Nth of them alone, from 1). In each chain every event
// a name names comes before every event the next name names; a name that
// names none, or events in another order, is a difference. A malformed
// order is an error naming its path.
pi::Expected<std::vector<std::string>> OutcomeDifferences(const Json &Expected, const Json &Report,
                                                          const std::string &Path = "$.expect");

}  // namespace sim
