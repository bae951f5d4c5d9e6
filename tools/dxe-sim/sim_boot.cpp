#include "tools/dxe-sim/sim_boot.h"

#include <string>

#include "tools/dxe-sim/sim_tool_status.h"

namespace sim_tool {

sim::ScenarioReport Boot(const sim::ScenarioOptions &Options) {
  sim::Scenario Booted(Options);
  if (pi::Expected<pi::Done> Ran = Booted.Run(); !Ran) {
    throw InputError{Ran.Error().Message};
  }
  return Booted.Report();
}

}  // namespace sim_tool
