/*
 * Turns a fault site and a run number into a fault armed on the simulated firmware, and repeats a
 * run with rising numbers until the fault no longer fires. ArmedFault sends the fault either to
 * the pool or to the calls of one service, and tells from a failure counter whether it fired. The
 * SweepFaults that takes a firmware wraps arming, running, disarming and checking around the other
 * one, which does the counting. SweepBoots lists boots with their options as text, and
 * SweepBootOptions parses such text into scenario options.
 */
#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

namespace {

// A sweep whose fault still fires after this many runs is not going to end.
constexpr uint64_t kMaxSweepRuns = 100000;

}  // namespace

FaultSite FaultSite::Allocations(Persistence Kind) {
  return {std::nullopt, Kind, EFI_OUT_OF_RESOURCES};
}

FaultSite FaultSite::Calls(sim::Service Call, Persistence Kind, EFI_STATUS Status) {
  return {Call, Kind, Status};
}

FaultSite FaultSite::Skips(sim::Service Call, EFI_STATUS Returned) {
  // The persistence is fixed, because SkipCall takes the number of a single call.
  return {Call, Persistence::Alone, Returned, Injection::Skip};
}

std::string Describe(const InjectedFault &Fault) {
  std::string What = Fault.Site.Call ? std::string(sim::ServiceName(*Fault.Site.Call)) + " call "
                                     : std::string("allocation ");
  if (Fault.Site.How == Injection::Skip) {
    std::ostringstream Status;
    Status << std::hex << "0x" << Fault.Site.Status;
    return What + std::to_string(Fault.N) + " returning " + Status.str() + " undone";
  }
  return What + std::to_string(Fault.N) +
         (Fault.Site.Kind == Persistence::FromThenOn ? " and every later one" : " alone") +
         " failing";
}

// Failures() reads Firmware and Site, so both members must be declared before FailuresBefore to be
// initialized by then.
ArmedFault::ArmedFault(sim::SimFirmware &Firmware, const InjectedFault &Fault)
    : Firmware(Firmware), Site(Fault.Site), FailuresBefore(Failures()) {
  const bool FromThenOn = Site.Kind == Persistence::FromThenOn;
  if (!Site.Call) {
    Firmware.Pool().FailAllocation(Fault.N, FromThenOn);
    return;
  }
  // Service calls are numbered by the firmware's running count, so the calls already made are
  // added: after 5 calls, N = 2 means call 7.
  const uint64_t Nth = Firmware.Calls(*Site.Call) + Fault.N;
  if (Site.How == Injection::Skip) {
    Firmware.SkipCall(*Site.Call, Nth, Site.Status);
  } else if (FromThenOn) {
    Firmware.Plan().FailCallsFrom(*Site.Call, Nth, Site.Status);
  } else {
    Firmware.Plan().FailCall(*Site.Call, Nth, Site.Status);
  }
}

void ArmedFault::Disarm() {
  // After an explicit Disarm the destructor does nothing, so it cannot clear a fault that was
  // armed for the same service in the meantime.
  if (!Armed) {
    return;
  }
  Armed = false;
  if (Site.Call) {
    Firmware.Plan().ClearFaults(*Site.Call);
  } else {
    // Run numbers start at 1, which leaves 0 free to turn the pool's fault off.
    Firmware.Pool().FailAllocation(0);
  }
}

uint64_t ArmedFault::Failures() const {
  return Site.Call ? Firmware.Plan().FaultsInjected(*Site.Call)
                   : Firmware.Pool().InjectedFailures();
}

// Comparing with the count taken at arming ignores the failures of earlier runs. The counter
// outlasts disarming, so SweepFaults can ask afterwards.
bool ArmedFault::Fired() const {
  return Failures() != FailuresBefore;
}

uint64_t SweepFaults(const FaultSite &Site,
                     const std::function<bool(const InjectedFault &Fault)> &RunOnce) {
  for (uint64_t N = 1; N <= kMaxSweepRuns; N++) {
    if (!RunOnce({Site, N})) {
      // Run N did not reach its fault, so N - 1 runs did: with three allocations, runs 1 to 3
      // fire, run 4 does not, and the result is 3.
      return N - 1;
    }
  }
  ADD_FAILURE() << Describe({Site, kMaxSweepRuns}) << " still fired: the sweep does not end";
  return kMaxSweepRuns;
}

uint64_t SweepFaults(sim::SimFirmware &Firmware, const FaultSite &Site,
                     const std::function<void()> &Run,
                     const std::function<void(const InjectedFault &Fault, bool Fired)> &Check) {
  return SweepFaults(Site, [&](const InjectedFault &Fault) {
    SCOPED_TRACE(Describe(Fault));
    ArmedFault Armed(Firmware, Fault);
    Run();
    // Disarmed before Check, so that the calls and allocations Check makes itself cannot hit the
    // fault.
    Armed.Disarm();
    const bool Fired = Armed.Fired();
    Check(Fault, Fired);
    return Fired;
  });
}

std::vector<SweepBoot> SweepBoots() {
  return {
#define SWEEP_BOOT(Name, Options, NoAllocationBecause) {#Name, Options, NoAllocationBecause},
#include "fault_sweep_boots.inc"
  };
}

namespace {

sim::InstallTime InstallTimeNamed(const std::string &Name) {
  static const std::map<std::string, sim::InstallTime> Times = {
      {"before", sim::InstallTime::Before},
      {"after", sim::InstallTime::After},
      {"never", sim::InstallTime::Never}};
  auto Found = Times.find(Name);
  if (Found == Times.end()) {
    ADD_FAILURE() << "install time " << Name;
    // The test has already failed here; the value only lets parsing go on.
    return sim::InstallTime::Before;
  }
  return Found->second;
}

// Windows are numbered from 1 in the text: "2=mmio" sets Windows[1].
void SetWindow(sim::ScenarioOptions &Options, const std::string &Value) {
  static const std::map<std::string, sim::WindowState> States = {
      {"absent", sim::WindowState::Absent},
      {"mmio", sim::WindowState::Mmio},
      {"reserved", sim::WindowState::Reserved},
      {"owned", sim::WindowState::Owned},
      {"alloc-fails", sim::WindowState::AllocFails}};
  const size_t Equals = Value.find('=');
  const size_t Window = std::stoul(Value.substr(0, Equals));
  // Without a '=' Equals is npos, and npos + 1 wraps to 0, so substr stays in range; the test
  // below then rejects the value.
  auto Found = States.find(Value.substr(Equals + 1));
  if (Equals == std::string::npos || Window < 1 || Window > sim::kScenarioWindows ||
      Found == States.end()) {
    ADD_FAILURE() << "window " << Value;
    return;
  }
  Options.Windows[Window - 1] = Found->second;
}

}  // namespace

sim::ScenarioOptions SweepBootOptions(const std::string &Options) {
  sim::ScenarioOptions Boot;
  std::istringstream Words(Options);
  std::string Option;
  // Takes the next word from the stream that the loop reads, so an option's value is never
  // mistaken for an option. Values cannot hold spaces.
  auto Value = [&] {
    std::string Next;
    Words >> Next;
    return Next;
  };
  while (Words >> Option) {
    if (Option == "--usb") {
      std::array<uint8_t, 4> Flags{};
      std::istringstream Bytes(Value());
      // Exactly four decimal numbers are read, as in "1,0,0,1". A missing one leaves Byte empty,
      // and std::stoul throws.
      for (uint8_t &Flag : Flags) {
        std::string Byte;
        std::getline(Bytes, Byte, ',');
        Flag = static_cast<uint8_t>(std::stoul(Byte));
      }
      Boot.Setup = sim::ScenarioOptions::SetupWithUsb(Flags);
    } else if (Option == "--no-setup") {
      Boot.Setup.reset();
    } else if (Option == "--device-list") {
      Boot.DeviceList = InstallTimeNamed(Value());
    } else if (Option == "--awaited") {
      Boot.Awaited = InstallTimeNamed(Value());
    } else if (Option == "--no-pci-io") {
      Boot.PciIo = false;
    } else if (Option == "--no-ready-to-boot") {
      Boot.ReadyToBoot = false;
    } else if (Option == "--no-status-code") {
      Boot.StatusCode = false;
    } else if (Option == "--no-dxe-services") {
      Boot.DxeServices = false;
    } else if (Option == "--no-pcd") {
      Boot.Pcd = false;
    } else if (Option == "--board") {
      const std::string Name = Value();
      Boot.Board = std::u16string(Name.begin(), Name.end());
    } else if (Option == "--window") {
      SetWindow(Boot, Value());
    } else {
      ADD_FAILURE() << "a sweep boot with the option " << Option;
    }
  }
  return Boot;
}
