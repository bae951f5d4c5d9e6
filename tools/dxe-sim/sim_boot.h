// The boot itself: the scenario run in the simulated firmware, whichever
// way it was described.
#pragma once

#include "host/scenario/scenario.h"

namespace sim_tool {

// The report of the boot that Options describe, as far as it went. Throws
// InputError when the image cannot be loaded or the platform cannot be
// prepared.
sim::ScenarioReport Boot(const sim::ScenarioOptions &Options);

}  // namespace sim_tool
