// Fault sweeps: the same run again and again with one more call failing each
// time, N = 1, 2, 3, ..., until a run in which the fault never fired (the run
// made fewer than N such calls); after each run the caller checks what it
// left behind.
//
//   FaultSite                               fails in run N
//   Allocations()                           the Nth pool allocation alone
//   Allocations(Persistence::FromThenOn)    the Nth pool allocation and every later one
//   Calls(S)                                the Nth call of service S alone
//   Calls(S, Persistence::FromThenOn)       the Nth call of S and every later one
//   Skips(S, Status)                        the Nth call of S returns Status (a
//                                           success or warning) without its work
//
// N counts from the moment the fault is armed. The last run, in which
// nothing failed, gives the unfailed result.
//
// Code that runs on one firmware across the runs (a PoolTest):
//
//   uint64_t Fired = SweepFaults(Firmware, FaultSite::Allocations(),
//       [&] { Result = Convert(Text); },
//       [&](const InjectedFault &Fault, bool Fired) { ...check Result and the pool... });
//
// Code that sets up a firmware of its own in each run (a Scenario) arms the
// fault itself, with an ArmedFault, and says whether it fired:
//
//   SweepFaults(FaultSite::Calls(Service::GetVariable), [&](const InjectedFault &Fault) {
//     Scenario Boot(Options);
//     ... Prepare, then ArmedFault Armed(Boot.Firmware(), Fault); boot; check ...
//     return Armed.Fired();
//   });
//
// Both return the number of runs in which the fault fired, so that a sweep
// that ran none can say so in an assertion.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/firmware/sim_firmware.h"
#include "host/scenario/scenario.h"

enum class Persistence { Alone, FromThenOn };

// What the chosen call does instead of its work.
enum class Injection { Failure, Skip };

// Where a sweep's fault goes.
struct FaultSite {
  std::optional<sim::Service> Call;  // none: the pool's allocations, whoever makes them
  Persistence Kind = Persistence::Alone;
  // What a failed or skipped service call returns; a failed pool
  // allocation always returns EFI_OUT_OF_RESOURCES.
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  Injection How = Injection::Failure;  // a skip is always of one call alone

  static FaultSite Allocations(Persistence Kind = Persistence::Alone);
  static FaultSite Calls(sim::Service Call, Persistence Kind = Persistence::Alone,
                         EFI_STATUS Status = EFI_OUT_OF_RESOURCES);
  static FaultSite Skips(sim::Service Call, EFI_STATUS Returned = EFI_SUCCESS);
};

// The fault of one run.
struct InjectedFault {
  FaultSite Site;
  uint64_t N;
};

// For messages: "allocation 3 alone failing", "GetVariable call 2 and every
// later one failing", "LocateProtocol call 1 returning 0x0 undone".
std::string Describe(const InjectedFault &Fault);

// A fault armed on a firmware for one run; destroying it disarms it. A
// service call fault takes over its service's faults: disarming clears them.
class ArmedFault {
 public:
  ArmedFault(sim::SimFirmware &Firmware, const InjectedFault &Fault);
  ArmedFault(const ArmedFault &) = delete;
  ArmedFault &operator=(const ArmedFault &) = delete;
  ~ArmedFault() { Disarm(); }

  void Disarm();
  // Whether the fault failed a call since it was armed.
  bool Fired() const;

 private:
  uint64_t Failures() const;

  sim::SimFirmware &Firmware;
  FaultSite Site;
  uint64_t FailuresBefore;
  bool Armed = true;
};

// Calls RunOnce for N = 1, 2, 3, ... until it returns false (its fault did
// not fire); the number of runs that returned true.
uint64_t SweepFaults(const FaultSite &Site,
                     const std::function<bool(const InjectedFault &Fault)> &RunOnce);

// For code that runs on one firmware: each run arms its fault on Firmware,
// calls Run, disarms the fault and calls Check with whether it fired. A
// failure in either is traced with the fault of its run.
uint64_t SweepFaults(sim::SimFirmware &Firmware, const FaultSite &Site,
                     const std::function<void()> &Run,
                     const std::function<void(const InjectedFault &Fault, bool Fired)> &Check);

// A boot of fault_sweep_boots.inc.
struct SweepBoot {
  const char *Name;
  const char *Options;  // as dxe-sim options
  const char *NoAllocationBecause;
};

std::vector<SweepBoot> SweepBoots();

// The scenario options that dxe-sim makes of Options, for the options that
// the sweep boots use: --usb, --no-setup, --device-list, --awaited,
// --no-pci-io, --no-ready-to-boot, --no-status-code, --no-dxe-services,
// --no-pcd, --board and --window. Any other is a test failure.
sim::ScenarioOptions SweepBootOptions(const std::string &Options);
