#include "tools/dxe-sim/sim_scenario_file.h"

#include <iostream>
#include <string_view>
#include <vector>

#include "host/scenario/expected_outcome.h"
#include "tools/common/file_io.h"
#include "tools/dxe-sim/sim_option_rules.h"
#include "tools/dxe-sim/sim_tool_status.h"

namespace sim_tool {

sim::ScenarioFile ReadScenarioFile(const Given &Line) {
  if (!Line.ShorthandsGiven.empty()) {
    throw BadValue{Line.ShorthandsGiven.front() + " cannot be combined with --scenario: the file " +
                   "describes the platform and the steps"};
  }
  tool::FileBytes Text = tool::ReadFile(Line.ScenarioFile, kScenarioLimit);
  if (!Text.Ok()) {
    throw InputError{Text.Problem};
  }
  pi::Expected<sim::ScenarioFile> Parsed = sim::ParseScenarioFile(
      std::string_view(reinterpret_cast<const char *>(Text.Bytes.data()), Text.Bytes.size()));
  if (!Parsed) {
    throw InputError{Line.ScenarioFile + ": " + Parsed.Error().Message};
  }
  sim::ScenarioFile File = std::move(Parsed).Take();
  if (!Line.EfiImage.empty()) {
    File.Options.EfiImage = CheckedEfiImage(Line.EfiImage);
  }
  return File;
}

std::optional<int> CheckOutcome(const sim::ScenarioFile &File, const std::string &Path,
                                const sim::ScenarioReport &Report) {
  if (!File.Expected) {
    return std::nullopt;
  }
  const pi::Expected<std::vector<std::string>> Differences =
      sim::OutcomeDifferences(*File.Expected, sim::Json::parse(sim::ReportJson(Report)));
  if (!Differences) {
    throw InputError{Path + ": " + Differences.Error().Message};
  }
  if (Differences->empty()) {
    return std::nullopt;
  }
  std::cerr << "dxe-sim: " << Path << ": the report differs from the expected outcome"
            << (File.Description.empty() ? "" : " (" + File.Description + ")") << ":\n";
  for (const std::string &Difference : *Differences) {
    std::cerr << "  " << Difference << "\n";
  }
  return kExitUnexpected;
}

}  // namespace sim_tool
