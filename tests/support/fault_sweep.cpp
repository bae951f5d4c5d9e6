#include "fault_sweep.h"

#include <gtest/gtest.h>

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

ArmedFault::ArmedFault(sim::SimFirmware &Firmware, const InjectedFault &Fault)
    : Firmware(Firmware), Site(Fault.Site), FailuresBefore(Failures()) {
  const bool FromThenOn = Site.Kind == Persistence::FromThenOn;
  if (!Site.Call) {
    Firmware.Pool().FailAllocation(Fault.N, FromThenOn);
    return;
  }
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
  if (!Armed) {
    return;
  }
  Armed = false;
  if (Site.Call) {
    Firmware.Plan().ClearFaults(*Site.Call);
  } else {
    Firmware.Pool().FailAllocation(0);
  }
}

uint64_t ArmedFault::Failures() const {
  return Site.Call ? Firmware.Plan().FaultsInjected(*Site.Call)
                   : Firmware.Pool().InjectedFailures();
}

bool ArmedFault::Fired() const {
  return Failures() != FailuresBefore;
}

uint64_t SweepFaults(const FaultSite &Site,
                     const std::function<bool(const InjectedFault &Fault)> &RunOnce) {
  for (uint64_t N = 1; N <= kMaxSweepRuns; N++) {
    if (!RunOnce({Site, N})) {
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
    Armed.Disarm();
    const bool Fired = Armed.Fired();
    Check(Fault, Fired);
    return Fired;
  });
}
