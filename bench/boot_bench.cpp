// Cost of booting the driver on "Quenlar" in the simulated firmware, with
// the device list consumer installed before the entry point runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "boot_check.h"
#include "host/firmware/call_plan.h"
#include "host/firmware/service.h"
#include "host/scenario/scenario.h"

namespace {

// A boot made ready up to its entry point, with the consumer installed but
// its first-write trap off: the trap's signal and page protection calls are
// the simulation's cost, not the driver's.
std::unique_ptr<sim::Scenario> PreparedBoot() {
  auto Boot = std::make_unique<sim::Scenario>(sim::ScenarioOptions{});
  if (!Boot->Prepare().Ok()) {
    return nullptr;
  }
  Boot->InstallDeviceList().StopWatching();
  return Boot;
}

bool BootsCorrectly(benchmark::State &State) {
  sim::Scenario Boot{sim::ScenarioOptions{}};
  if (pi::Expected<pi::Done> Ran = Boot.Run(); !Ran) {
    State.SkipWithError(Ran.Error().Message.c_str());
    return false;
  }
  std::string Problem = bench::CheckQuenlarBoot(Boot);
  if (!Problem.empty()) {
    State.SkipWithError(Problem.c_str());
    return false;
  }
  return true;
}

// DriverEntry alone: the initialisation sequence with the device list
// published inside it. Firmware set-up and tear-down are not timed. Counters,
// per boot: firmware_calls, every boot, runtime and DXE service call the
// driver made (allocations and frees included); allocations and frees, its
// AllocatePool and FreePool calls.
void BootEntry(benchmark::State &State) {
  if (!BootsCorrectly(State)) {
    return;
  }
  uint64_t Allocations = 0;
  uint64_t Frees = 0;
  uint64_t ServiceCalls = 0;
  for (auto _ : State) {
    State.PauseTiming();
    std::unique_ptr<sim::Scenario> Boot = PreparedBoot();
    if (!Boot) {
      State.SkipWithError("the simulated firmware could not be prepared");
      return;
    }
    const sim::CallPlan &Plan = Boot->Firmware().Plan();
    uint64_t AllocationsBefore = Plan.Calls(sim::Service::AllocatePool);
    uint64_t FreesBefore = Plan.Calls(sim::Service::FreePool);
    uint64_t CallsBefore = Plan.TotalCalls();
    State.ResumeTiming();
    EFI_STATUS Status = Boot->RunEntry();
    State.PauseTiming();
    if (Status != EFI_SUCCESS) {
      State.SkipWithError("the entry point failed");
      return;
    }
    Allocations += Plan.Calls(sim::Service::AllocatePool) - AllocationsBefore;
    Frees += Plan.Calls(sim::Service::FreePool) - FreesBefore;
    ServiceCalls += Plan.TotalCalls() - CallsBefore;
    Boot.reset();
    State.ResumeTiming();
  }
  State.counters["allocations"] =
      benchmark::Counter(static_cast<double>(Allocations), benchmark::Counter::kAvgIterations);
  State.counters["frees"] =
      benchmark::Counter(static_cast<double>(Frees), benchmark::Counter::kAvgIterations);
  State.counters["firmware_calls"] =
      benchmark::Counter(static_cast<double>(ServiceCalls), benchmark::Counter::kAvgIterations);
}

// The whole boot as the firmware drives it: set-up, the entry point, PCI I/O
// and awaited protocol installation, ready-to-boot, tear-down. Mostly the
// simulation's own cost; it bounds what one boot costs on the host.
void BootWhole(benchmark::State &State) {
  if (!BootsCorrectly(State)) {
    return;
  }
  for (auto _ : State) {
    sim::Scenario Boot{sim::ScenarioOptions{}};
    if (pi::Expected<pi::Done> Ran = Boot.Run(); !Ran) {
      State.SkipWithError(Ran.Error().Message.c_str());
      return;
    }
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BootEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BootWhole)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
