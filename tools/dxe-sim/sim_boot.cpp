#include "tools/dxe-sim/sim_boot.h"

#include <string>

#include "tools/dxe-sim/sim_tool_status.h"

namespace sim_tool {

sim::ScenarioReport Boot(const sim::ScenarioOptions &Options) {
  sim::Scenario Booted(Options);
  std::string Error;
  if (!Booted.Run(Error)) {
    throw InputError{Error};
  }
  return Booted.Report();
}

}  // namespace sim_tool
