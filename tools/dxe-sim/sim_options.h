// dxe-sim's options: what the command line gave, as text, before the rules
// (sim_option_rules.h) shape a scenario of it, and the declarations of the
// options with their help texts.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/scenario/scenario.h"
#include "tools/common/command_line.h"

namespace sim_tool {

// The tool's description and the paragraphs after its options.
extern const char *const kDescription;
extern const char *const kFooter;

// The window states by name: the option's values and its completion.
inline constexpr std::array<std::pair<std::string_view, sim::WindowState>, 5> kWindowStates = {{
    {"absent", sim::WindowState::Absent},
    {"mmio", sim::WindowState::Mmio},
    {"reserved", sim::WindowState::Reserved},
    {"owned", sim::WindowState::Owned},
    {"alloc-fails", sim::WindowState::AllocFails},
}};

inline constexpr std::array<std::pair<std::string_view, sim::InstallTime>, 3> kInstallTimes = {{
    {"before", sim::InstallTime::Before},
    {"after", sim::InstallTime::After},
    {"never", sim::InstallTime::Never},
}};

// The names of a table of words.
template <typename Table>
std::vector<std::string> NamesOf(const Table &Rows) {
  std::vector<std::string> Names;
  for (const auto &Row : Rows) {
    Names.emplace_back(Row.first);
  }
  return Names;
}

// What the command line gave, as text, before it shapes the scenario.
struct Given {
  std::string Board;
  bool BoardGiven = false;
  std::string Usb;
  bool UsbGiven = false;
  std::string SetupFile;
  bool SetupFileGiven = false;
  bool NoSetup = false;
  std::string DeviceList = "before";
  std::string Awaited = "after";
  bool NoPciIo = false;
  bool NoReadyToBoot = false;
  bool NoDxeServices = false;
  bool NoStatusCode = false;
  bool NoPcd = false;
  std::vector<std::string> Windows;
  std::vector<std::string> Faults;
  std::string EfiImage;
  std::string FfsFile;
  std::string FvFile;
  std::string ImageTimeout;
  bool ImageTimeoutGiven = false;
  std::string ScenarioFile;
  bool Json = false;
  bool Timeline = false;
  bool Strict = false;
  // The options given that describe the platform and the timeline (a
  // scenario file describes them itself), in the order of the help.
  std::vector<std::string> ShorthandsGiven;
};

// Declares every option of dxe-sim, each writing into Into.
void DefineOptions(tool::CommandLine &Line, Given &Into);

// After parsing: which of the options were given at all.
void NoteGivenOptions(tool::CommandLine &Line, Given &Into);

}  // namespace sim_tool
