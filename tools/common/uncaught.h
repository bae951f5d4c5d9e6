// The last handler of a tool's main: an exception that no rule of the tool
// turned into its own message (out of memory, a failure of the standard
// library) still ends the run with one line and the tool's exit status,
// never with a bare abort.
#pragma once

#include <string_view>

namespace tool {

// Called inside catch (...): writes "TOOL: out of memory" or "TOOL:
// internal error: WHAT" to standard error and returns Status.
int ReportUncaught(std::string_view Tool, int Status) noexcept;

}  // namespace tool
