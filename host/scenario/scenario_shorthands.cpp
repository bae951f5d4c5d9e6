// The shorthand options in the terms of a scenario file: one model of a
// boot, whichever way it was described.
#include "driver/mmio_windows.h"
#include "host/scenario/scenario.h"

namespace sim {

WindowRanges WindowsAsRanges(const std::array<WindowState, kScenarioWindows> &Windows) {
  WindowRanges Out;
  for (size_t Index = 0; Index < kScenarioWindows; Index++) {
    const MmioWindow &Window = kMmioWindowDefaults[Index];
    GcdSpaceSpec Range{EfiGcdMemoryTypeMemoryMappedIo,
                       Window.Base,
                       Window.Length,
                       WindowCapabilities,
                       std::nullopt,
                       GcdOwner::None};
    switch (Windows[Index]) {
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
        Out.AllocationFaults.push_back({Window.Base, EFI_OUT_OF_RESOURCES});
        continue;
    }
    Out.GcdMemory.push_back(Range);
  }
  return Out;
}

ScenarioOptions WithoutShorthands(ScenarioOptions Options) {
  const WindowRanges Windows = WindowsAsRanges(Options.Windows);
  // The windows come first, as when the firmware prepares them itself.
  Options.GcdMemory.insert(Options.GcdMemory.begin(), Windows.GcdMemory.begin(),
                           Windows.GcdMemory.end());
  Options.AllocationFaults.insert(Options.AllocationFaults.end(), Windows.AllocationFaults.begin(),
                                  Windows.AllocationFaults.end());
  Options.Windows = {};
  if (!Options.Steps) {
    Options.Steps = ShorthandTimeline(Options);
  }
  return Options;
}

}  // namespace sim
