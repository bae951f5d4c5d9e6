// The rules by which dxe-sim's option values are read: board, USB flags,
// Setup file, windows, faults and their statuses, the image and the
// dispatched file or volume, seconds. Each throws BadValue for a value that
// cannot be used and InputError for a file that cannot be read.
#pragma once

#include <chrono>
#include <string>

#include "host/scenario/scenario.h"
#include "tools/dxe-sim/sim_options.h"

namespace sim_tool {

// The scenario that the shorthand options describe, in their own terms
// (sim::WithoutShorthands turns them into the scenario's).
sim::ScenarioOptions ShorthandScenario(const Given &Line);

// The image of --efi, checked readable; its loader reads it when the boot
// starts.
std::string CheckedEfiImage(const std::string &Path);

// --image-timeout: seconds, fractions allowed, up to a day.
std::chrono::microseconds Seconds(const std::string &Text);

}  // namespace sim_tool
