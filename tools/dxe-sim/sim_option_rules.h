// The rules by which dxe-sim's option values are read: board, USB flags,
// Setup file, windows, faults and their statuses, the image and the
// dispatched file or volume, seconds. Each throws BadValue for a value that
// cannot be used and InputError for a file that cannot be read.
#pragma once

#include <chrono>
#include <string>

#include "host/firmware_file/read_limits.h"
#include "host/scenario/scenario.h"
#include "host/scenario/strict_json.h"
#include "tools/common/file_io.h"
#include "tools/dxe-sim/sim_options.h"

namespace sim_tool {

// The most each input file may hold (listed in --help).
inline constexpr tool::InputLimit kScenarioLimit{"a scenario file", sim::kMaxJsonBytes};
inline constexpr tool::InputLimit kDispatchLimit{"a firmware volume or file",
                                                 fwfile::kMaxVolumeBytes};
inline constexpr tool::InputLimit kSetupLimit{"a Setup file", 1u << 20};
// The image of --efi: its loader reads it and holds to this limit.
inline constexpr tool::InputLimit kImageLimit{"a driver image", 64u << 20};

// The scenario that the shorthand options describe, in their own terms
// (sim::WithoutShorthands turns them into the scenario's).
sim::ScenarioOptions ShorthandScenario(const Given &Line);

// The image of --efi, checked readable; its loader reads it when the boot
// starts.
std::string CheckedEfiImage(const std::string &Path);

// --image-timeout: seconds, fractions allowed, up to a day.
std::chrono::microseconds Seconds(const std::string &Text);

}  // namespace sim_tool
