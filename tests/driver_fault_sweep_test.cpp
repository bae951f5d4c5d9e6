// Every firmware call the driver makes, failed in turn, over the boot
// scenarios of the driver tests: the driver never misuses the firmware, never
// leaves an event armed into an unloaded image, touches neither the hardware
// nor the GCD map once a failing step has ended its sequence, and the pool
// holds exactly what it keeps (its configuration record) and what it handed
// to the device list consumer.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver_state.h"
#include "fault_sweep.h"
#include "host/scenario/scenario.h"
#include "support/device_path.h"

namespace {

using sim::BootStep;
using sim::InstallTime;
using sim::Scenario;
using sim::ScenarioOptions;
using sim::Service;
using sim::WindowState;

// The status injected into the failing call, so that an entry point that
// returns it shows which call ended the sequence.
constexpr EFI_STATUS kInjected = EFI_DEVICE_ERROR;

struct Accounting {
  size_t Blocks = 0;
  size_t Bytes = 0;
};

// What the driver may hold at the end, found from the outside: the record
// if it was allocated, and the published array, entries and paths.
Accounting Expected(Scenario &Boot, const sim::ScenarioReport &Report) {
  Accounting Held;
  const sim::SimPool &Pool = Boot.Firmware().Pool();
  if (gSbDriver.BoardConfig != nullptr) {
    Held.Blocks++;
    Held.Bytes += Pool.BlockSize(gSbDriver.BoardConfig);
  }
  sim::DeviceListConsumer *Consumer = Boot.Consumer();
  if (Consumer == nullptr || !Report.DeviceList || !Report.DeviceList->Written ||
      Consumer->Interface()->List == nullptr) {
    return Held;
  }
  DeviceListEntry **List = Consumer->Interface()->List;
  Held.Blocks++;
  Held.Bytes += Pool.BlockSize(List);
  for (size_t Index = 0; Index < Consumer->Interface()->Count; Index++) {
    Held.Blocks++;
    Held.Bytes += Pool.BlockSize(List[Index]);
    if (List[Index]->DevicePath != nullptr) {
      Held.Blocks++;
      Held.Bytes += Pool.BlockSize(List[Index]->DevicePath);
    }
  }
  return Held;
}

// What had happened outside the driver when the failing call was made.
struct Snapshot {
  size_t MmioAccesses;
  size_t GcdCalls;
  bool ListWritten;
};

// Watches the calls whose failure can end the initialisation sequence: the
// state of the hardware, the GCD map and the device list is taken just
// before the Nth call of the watched service.
class StepWatch {
 public:
  StepWatch(Scenario &Boot, Service Watched, uint64_t N) : Boot(Boot) {
    Boot.Firmware().Plan().SetObserver([this, Watched, N](Service Called) {
      if (Called == Watched && ++Seen == N) {
        Taken = Now();
      }
    });
  }
  StepWatch(const StepWatch &) = delete;
  StepWatch &operator=(const StepWatch &) = delete;
  ~StepWatch() { Boot.Firmware().Plan().SetObserver(nullptr); }

  static bool Watches(Service Called) {
    return Called == Service::AllocatePool || Called == Service::CreateEvent ||
           Called == Service::CreateEventEx || Called == Service::RegisterProtocolNotify;
  }
  const std::optional<Snapshot> &BeforeFailure() const { return Taken; }
  Snapshot Now() const {
    sim::DeviceListConsumer *Consumer = Boot.Consumer();
    return {Boot.Firmware().Mmio().Trace().size(), Boot.Firmware().GcdCalls().size(),
            Consumer != nullptr && Consumer->Written()};
  }

 private:
  Scenario &Boot;
  uint64_t Seen = 0;
  std::optional<Snapshot> Taken;
};

// What must hold whatever failed: Failed is the service whose call failed,
// if one did; Watch saw the failing call, AtReturn is the state when the
// entry point returned.
void CheckBoot(Scenario &Boot, std::optional<Service> Failed, const StepWatch &Watch,
               const Snapshot &AtReturn) {
  sim::ScenarioReport Report = Boot.Report();
  const EFI_STATUS Status = Report.EntryStatus;
  for (const std::string &Problem : Report.Errors) {
    ADD_FAILURE() << Problem;
  }
  EXPECT_EQ(Report.CallsIntoUnloadedImage, 0u);
  if (EFI_ERROR(Status) && Failed != Service::CloseEvent) {
    EXPECT_EQ(Report.OpenEvents, 0u) << "events left armed by a failed entry point";
  }
  // A failed FreePool leaves its one block behind; that is the firmware's
  // doing, not the driver's.
  const size_t NotFreed = Failed == Service::FreePool ? 1 : 0;
  Accounting Held = Expected(Boot, Report);
  EXPECT_EQ(Report.LiveBlocks, Held.Blocks + NotFreed);
  if (NotFreed == 0) {
    EXPECT_EQ(Report.LiveBytes, Held.Bytes);
  }
  if (Report.DeviceList && Report.DeviceList->Written) {
    EXPECT_TRUE(Report.DeviceList->ListWrittenFirst);
    EXPECT_TRUE(Report.DeviceList->OtherBytesIntact);
    if (Report.DeviceList->Entries) {
      for (const sim::DeviceEntryReport &Entry : *Report.DeviceList->Entries) {
        EXPECT_EQ(Entry.Attributes, 0x40);
        EXPECT_EQ(Entry.Zero, 0u);
      }
    }
  }

  // A failure that ends the sequence ends the driver's effects with it.
  if (EFI_ERROR(Status)) {
    ASSERT_TRUE(!Failed || StepWatch::Watches(*Failed))
        << "the entry point failed after a failure of " << *Failed;
    const std::optional<Snapshot> &Before = Watch.BeforeFailure();
    if (Before) {
      EXPECT_EQ(AtReturn.MmioAccesses, Before->MmioAccesses)
          << "hardware touched after the failure";
      EXPECT_EQ(AtReturn.GcdCalls, Before->GcdCalls) << "GCD map changed after the failure";
      EXPECT_EQ(AtReturn.ListWritten, Before->ListWritten) << "list published after the failure";
    }
  }
}

// One whole boot in the scenario's own boot order, with Failing armed once
// the firmware is prepared, and the checks above; whether the fault fired.
bool CheckRun(const ScenarioOptions &Options, const InjectedFault &Failing) {
  SCOPED_TRACE(Describe(Failing));
  Scenario Boot(Options);
  std::optional<StepWatch> Watch;
  std::optional<ArmedFault> Armed;
  std::optional<Snapshot> AtReturn;
  Boot.AfterStep = [&](BootStep Step) {
    if (Step == BootStep::Prepare) {
      // Only the driver allocates from the pool, so its Nth allocation is
      // the Nth AllocatePool call.
      Watch.emplace(Boot, Failing.Site.Call.value_or(Service::AllocatePool), Failing.N);
      Armed.emplace(Boot.Firmware(), Failing);
    } else if (Step == BootStep::RunEntry) {
      AtReturn = Watch->Now();
    }
  };
  std::string Error;
  if (!Boot.Run(Error) || !AtReturn) {
    ADD_FAILURE() << "the boot did not run: " << Error;
    return false;
  }
  const bool Fired = Armed->Fired();
  CheckBoot(Boot, Fired ? Failing.Site.Call : std::nullopt, *Watch, *AtReturn);
  return Fired;
}

struct SweepCase {
  const char *Name;
  ScenarioOptions Options;
  // Why the boot makes no allocation at all; null when it makes some.
  const char *NoAllocationBecause = nullptr;
};

// The boots of the driver tests: where the device list and the awaited
// protocol come, which firmware pieces exist, Setup, the state of the
// windows in the GCD map, and the board.
std::vector<SweepCase> SweepCases() {
  auto Base = [] {
    ScenarioOptions Options;
    Options.Setup = ScenarioOptions::SetupWithUsb({0, 1, 1, 1});
    return Options;
  };
  std::vector<SweepCase> Cases;
  auto Add = [&](const char *Name, auto Change, const char *NoAllocationBecause = nullptr) {
    ScenarioOptions Options = Base();
    Change(Options);
    Cases.push_back({Name, Options, NoAllocationBecause});
  };
  const char *Gated = "the board gate ends the boot before the first allocation";
  Add("ListBefore", [](ScenarioOptions &) {});
  Add("ListAfter", [](ScenarioOptions &O) { O.DeviceList = InstallTime::After; });
  Add("ListNever", [](ScenarioOptions &O) { O.DeviceList = InstallTime::Never; });
  Add("AwaitedBeforePciIo", [](ScenarioOptions &O) { O.Awaited = InstallTime::Before; });
  Add("AwaitedNever", [](ScenarioOptions &O) { O.Awaited = InstallTime::Never; });
  Add("NoPciIoNoReadyToBoot", [](ScenarioOptions &O) {
    O.PciIo = false;
    O.ReadyToBoot = false;
  });
  Add("NoStatusCode", [](ScenarioOptions &O) { O.StatusCode = false; });
  Add("NoSetup", [](ScenarioOptions &O) { O.Setup.reset(); });
  Add("AllPortsDisabled", [](ScenarioOptions &O) {
    O.Setup = ScenarioOptions::SetupWithUsb({0, 0, 0, 0});
  });
  Add("WindowsAlreadyMmio", [](ScenarioOptions &O) { O.Windows.fill(WindowState::Mmio); });
  Add("WindowsMixed", [](ScenarioOptions &O) {
    O.Windows[2] = WindowState::Owned;
    O.Windows[3] = WindowState::Reserved;
    O.Windows[7] = WindowState::Mmio;
  });
  Add("WindowAllocationFails", [](ScenarioOptions &O) { O.Windows[4] = WindowState::AllocFails; });
  Add("NoDxeServices", [](ScenarioOptions &O) { O.DxeServices = false; });
  Add(
      "OtherBoard", [](ScenarioOptions &O) { O.Board = u"Orrelid"; }, Gated);
  Add(
      "NoPcd", [](ScenarioOptions &O) { O.Pcd = false; }, Gated);
  return Cases;
}

void PrintTo(const SweepCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

class FaultSweepTest : public ::testing::TestWithParam<SweepCase> {
 protected:
  uint64_t Sweep(const FaultSite &Site) {
    return SweepFaults(
        Site, [&](const InjectedFault &Failing) { return CheckRun(GetParam().Options, Failing); });
  }
};

TEST_P(FaultSweepTest, EveryCallFailedInTurn) {
  uint64_t Fired = 0;
  for (Service Called : sim::kServices) {
    if (CanFail(Called)) {
      Fired += Sweep(FaultSite::Calls(Called, Persistence::Alone, kInjected));
    }
  }
  EXPECT_GT(Fired, 0u);
}

TEST_P(FaultSweepTest, PoolRunsOutFromEachAllocationOn) {
  const uint64_t Fired = Sweep(FaultSite::Allocations(Persistence::FromThenOn));
  if (GetParam().NoAllocationBecause != nullptr) {
    EXPECT_EQ(Fired, 0u) << "expected no allocation: " << GetParam().NoAllocationBecause;
  } else {
    EXPECT_GT(Fired, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Boots, FaultSweepTest, ::testing::ValuesIn(SweepCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
