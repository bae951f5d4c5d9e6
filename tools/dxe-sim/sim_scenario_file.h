// The scenario-file path of dxe-sim: the file read in place of the
// shorthand options, and the report checked against its expected outcome.
#pragma once

#include <optional>
#include <string>

#include "host/scenario/scenario.h"
#include "host/scenario/scenario_file.h"
#include "tools/dxe-sim/sim_options.h"

namespace sim_tool {

// The scenario of the file of --scenario, with the image that the command
// line names. Throws BadValue when a shorthand option was given too, and
// InputError when the file or the image cannot be read or the file is no
// scenario.
sim::ScenarioFile ReadScenarioFile(const Given &Line);

// The differences from the file's expected outcome, on standard error, and
// the exit status they give; none when the report has the outcome or the
// file expects none. Throws InputError when the expected outcome cannot be
// compared.
std::optional<int> CheckOutcome(const sim::ScenarioFile &File, const std::string &Path,
                                const sim::ScenarioReport &Report);

}  // namespace sim_tool
