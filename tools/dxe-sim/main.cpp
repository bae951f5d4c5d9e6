// dxe-sim: boots the southbridge driver in the simulated DXE firmware, drives
// the rest of boot and reports every effect the driver had.
#include <iostream>
#include <optional>
#include <string>

#include "host/image/image_guard.h"
#include "host/scenario/scenario.h"
#include "host/scenario/scenario_file.h"
#include "tools/common/command_line.h"
#include "tools/common/file_io.h"
#include "tools/common/uncaught.h"
#include "tools/dxe-sim/sim_boot.h"
#include "tools/dxe-sim/sim_option_rules.h"
#include "tools/dxe-sim/sim_options.h"
#include "tools/dxe-sim/sim_report_output.h"
#include "tools/dxe-sim/sim_scenario_file.h"
#include "tools/dxe-sim/sim_tool_status.h"

namespace {

int Fail(const std::string &Message) {
  std::cerr << "dxe-sim: " << Message << "\n";
  return sim_tool::kExitInput;
}

// The boot that the command line describes, its report written, and the
// exit status that the report gives.
int Run(const sim_tool::Given &Options) {
  // The platform and the steps: a scenario file, or the shorthand options.
  std::optional<sim::ScenarioFile> File;
  sim::ScenarioOptions Scenario;
  if (!Options.ScenarioFile.empty()) {
    File = sim_tool::ReadScenarioFile(Options);
    Scenario = File->Options;
  } else {
    Scenario = sim::WithoutShorthands(sim_tool::ShorthandScenario(Options));
  }
  if (Options.ImageTimeoutGiven) {
    sim::ImageGuard::SetTimeLimit(sim_tool::Seconds(Options.ImageTimeout));
  }
  const sim::ScenarioReport Report = sim_tool::Boot(Scenario);
  sim_tool::WriteReport(Report, Options.Json, Options.Timeline);
  // The report shows the boot as far as it went; the stop still fails it.
  if (Report.Stop) {
    return sim_tool::ImageStopped(*Report.Stop);
  }
  if (File) {
    if (std::optional<int> Status = sim_tool::CheckOutcome(*File, Options.ScenarioFile, Report)) {
      return *Status;
    }
  }
  return Options.Strict ? sim_tool::StrictStatus(Report) : 0;
}

}  // namespace

int main(int Argc, char **Argv) {
  tool::CommandLine Line(
      "dxe-sim", {"[OPTION]..."}, sim_tool::kDescription,
      tool::WithLimits(sim_tool::kFooter, {sim_tool::kScenarioLimit, sim_tool::kDispatchLimit,
                                           sim_tool::kSetupLimit, sim_tool::kImageLimit}));
  sim_tool::Given Options;
  // The one error path: every exception of a run ends here with its line.
  try {
    sim_tool::DefineOptions(Line, Options);
    if (std::optional<int> Status = Line.Parse(Argc, Argv)) {
      return *Status;
    }
    sim_tool::NoteGivenOptions(Line, Options);
    return Run(Options);
  } catch (const sim_tool::BadValue &Error) {
    return Line.UsageError(Error.Message);
  } catch (const sim_tool::InputError &Error) {
    return Fail(Error.Message);
  } catch (...) {
    return tool::ReportUncaught("dxe-sim", sim_tool::kExitInput);
  }
}
