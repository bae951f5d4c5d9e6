// dxe-sim's exit statuses and the two kinds of error that end a run before
// or instead of its report; main catches both.
#pragma once

#include <string>

#include "tools/common/command_line.h"

namespace sim_tool {

// --strict only: the report has a finding.
constexpr int kExitFinding = 1;
constexpr int kExitInput = tool::kExitUsage;
// The image faulted or ran past its time.
constexpr int kExitImageStopped = 3;
// The report differs from the scenario file's expected outcome.
constexpr int kExitUnexpected = 4;

// A value that cannot be used: "OPTION: why"; a usage error.
struct BadValue {
  std::string Message;
};

// A file that cannot be read or written, an image that cannot be loaded, a
// platform that cannot be prepared: its name and the reason, exit status 2.
struct InputError {
  std::string Message;
};

}  // namespace sim_tool
