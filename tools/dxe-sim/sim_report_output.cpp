#include "tools/dxe-sim/sim_report_output.h"

#include <iostream>
#include <vector>

#include "tools/common/file_io.h"
#include "tools/dxe-sim/sim_tool_status.h"

namespace sim_tool {

void WriteReport(const sim::ScenarioReport &Report, bool Json, bool Timeline) {
  tool::StandardOutput Out;
  if (Json) {
    Out.Write(sim::ReportJson(Report) + "\n");
  } else {
    Out.Write(sim::ReportText(Report) + (Timeline ? sim::TimelineText(Report) : std::string()));
  }
  if (!Out.Flush()) {
    throw InputError{Out.Problem()};
  }
}

int ImageStopped(const sim::ImageStopReport &Stop) {
  std::cerr << "dxe-sim: " << Stop.Line << "\n";
  return kExitImageStopped;
}

int StrictStatus(const sim::ScenarioReport &Report) {
  const std::vector<sim::Finding> Found = sim::Findings(Report);
  for (const sim::Finding &Item : Found) {
    std::cerr << "dxe-sim: " << sim::FindingName(Item.Kind) << ": " << Item.Message << "\n";
  }
  return Found.empty() ? 0 : kExitFinding;
}

}  // namespace sim_tool
