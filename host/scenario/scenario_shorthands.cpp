// The shorthand options in the terms of a scenario file: one model of a
// boot, whichever way it was described.
#include "driver/mmio_windows.h"
#include "host/scenario/scenario.h"

namespace sim {

namespace {

void WindowsAsRanges(ScenarioOptions &Options) {
  std::vector<GcdSpaceSpec> Ranges;
  for (size_t Index = 0; Index < kScenarioWindows; Index++) {
    const MmioWindow &Window = kMmioWindowDefaults[Index];
    GcdSpaceSpec Range{EfiGcdMemoryTypeMemoryMappedIo,
                       Window.Base,
                       Window.Length,
                       WindowCapabilities,
                       std::nullopt,
                       GcdOwner::None};
    switch (Options.Windows[Index]) {
      case WindowState::Absent:
        continue;
      case WindowState::Mmio:
        break;
      case WindowState::Reserved:
        Range.Type = EfiGcdMemoryTypeReserved;
        break;
      case WindowState::Owned:
        Range.Owner = GcdOwner::Other;
        break;
      case WindowState::AllocFails:
        Options.AllocationFaults.push_back({Window.Base, EFI_OUT_OF_RESOURCES});
        continue;
    }
    Ranges.push_back(Range);
  }
  // The windows come first, as when the firmware prepares them itself.
  Options.GcdMemory.insert(Options.GcdMemory.begin(), Ranges.begin(), Ranges.end());
  Options.Windows = {};
}

}  // namespace

ScenarioOptions WithoutShorthands(ScenarioOptions Options) {
  WindowsAsRanges(Options);
  if (!Options.Steps) {
    Options.Steps = ShorthandTimeline(Options);
  }
  return Options;
}

}  // namespace sim
