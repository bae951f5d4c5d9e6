// Every firmware call the driver makes, failed in turn, and returned as a
// success without its work in turn, over the boot scenarios of the driver
// tests: the driver never misuses the firmware, never leaves an event armed
// into an unloaded image, touches neither the hardware nor the GCD map once a
// failing step has ended its sequence, and the pool holds exactly what it
// keeps (its configuration record) and what it handed to the device list
// consumer. Each effect of the boot is the unfailed boot's, or the one form
// that the failure of a step leaves: no list, an empty list, an entry without
// its path, no USB write, no progress code, an error status. Never a list
// with another path, a register written with other flags, a GCD call outside
// the windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_run.h"
#include "driver/driver_state.h"
#include "fault_sweep.h"
#include "host/scenario/scenario.h"
#include "host/scenario/status_name.h"
#include "support/device_path.h"
#include "test_paths.h"

namespace {

using sim::BootStep;
using sim::Scenario;
using sim::ScenarioOptions;
using sim::Service;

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

// The services whose failure can end the sequence, or (the PCD lookup and
// the board name) keep it from starting: after one of them, any effect may
// be missing.
bool EndsTheSequence(Service Called) {
  return StepWatch::Watches(Called) || Called == Service::GetPtr ||
         Called == Service::LocateProtocol;
}

// Whether a failure or skip of Called may change each effect of the boot.
bool MayChangeList(Service Called) {
  return EndsTheSequence(Called);
}
bool MayChangeUsb(Service Called) {
  return EndsTheSequence(Called) || Called == Service::GetVariable;
}
bool MayChangeStatusCodes(Service Called) {
  return Called == Service::GetPtr || Called == Service::LocateProtocol ||
         Called == Service::ReportStatusCode;
}
bool MayChangeGcd(Service Called) {
  switch (Called) {
    case Service::AddMemorySpace:
    case Service::AllocateMemorySpace:
    case Service::GetMemorySpaceDescriptor:
    case Service::SetMemorySpaceAttributes:
    case Service::AddIoSpace:
    case Service::AllocateIoSpace:
    case Service::GetIoSpaceDescriptor:
      return true;
    default:
      return EndsTheSequence(Called);
  }
}

// The windows' span: its first address, and the first past it.
constexpr uint64_t kSpanFirst = 0xFEDC2000;
constexpr uint64_t kSpanEnd = 0xFEDD6000;

// The USB port-disable register, and what a Setup image of zeros (every
// port disabled: mask 0xF) writes to it.
constexpr uint32_t kUsbPortDisableRegister = 0x16D8012C;
constexpr uint32_t kAllPortsDisabled = 0x000F000F;

std::string Text(const std::optional<sim::DeviceListReport> &List) {
  if (!List) {
    return "never installed";
  }
  if (!List->Written) {
    return "not written";
  }
  std::ostringstream Out;
  Out << "count " << int(List->Count) << (List->ListNull ? ", null list" : "");
  if (List->Entries) {
    for (const sim::DeviceEntryReport &Entry : *List->Entries) {
      Out << "; entry " << std::hex << int(Entry.Attributes) << " " << Entry.Zero << " ";
      if (Entry.DevicePath) {
        for (uint8_t Byte : *Entry.DevicePath) {
          Out << (Byte < 16 ? "0" : "") << int(Byte);
        }
      } else {
        Out << "null path";
      }
    }
  }
  return Out.str();
}

std::string Text(const std::vector<sim::GcdDescriptorReport> &Map) {
  std::ostringstream Out;
  Out << std::hex;
  for (const sim::GcdDescriptorReport &Piece : Map) {
    Out << Piece.Base << "+" << Piece.Length << " t" << Piece.Type << " a" << Piece.Attributes
        << " c" << Piece.Capabilities << " o" << int(Piece.Owner) << "; ";
  }
  return Out.str();
}

// A list that a failed step left: not written, written empty, or the
// unfailed entries of which some lost their path (their conversion failed).
bool IsFailedForm(const sim::DeviceListReport &Run, const sim::DeviceListReport &Clean) {
  if (!Run.Written || Run.Count == 0) {
    return true;
  }
  if (Run.Count != Clean.Count || !Run.Entries || !Clean.Entries ||
      Run.Entries->size() != Clean.Entries->size()) {
    return false;
  }
  for (size_t Index = 0; Index < Run.Entries->size(); Index++) {
    const sim::DeviceEntryReport &Got = (*Run.Entries)[Index];
    const sim::DeviceEntryReport &Want = (*Clean.Entries)[Index];
    if (Got.Attributes != Want.Attributes || Got.Zero != Want.Zero ||
        (Got.DevicePath && Got.DevicePath != Want.DevicePath)) {
      return false;
    }
  }
  return true;
}

// The call that a run changed: which service, and how.
struct Changed {
  Service Called;
  Injection How;
};

// Each effect of Run against the unfailed boot Clean: the same, or the form
// that the change of that call may leave. A skipped GetVariable leaves the
// driver's cleared buffer as a Setup image that it must take for one (a
// success, or a warning, is a read), so every port is disabled.
void CompareWithUnfailed(Scenario &Boot, const sim::ScenarioReport &Run,
                         const sim::ScenarioReport &Clean, const std::optional<Changed> &Change) {
  if (!Change) {
    EXPECT_EQ(Run.EntryStatus, Clean.EntryStatus);
    EXPECT_EQ(Text(Run.DeviceList), Text(Clean.DeviceList));
    EXPECT_EQ(Run.IndirectRegisters, Clean.IndirectRegisters);
    EXPECT_EQ(Text(Run.GcdMemory), Text(Clean.GcdMemory));
    EXPECT_EQ(Run.StatusCodes.size(), Clean.StatusCodes.size());
    return;
  }
  const Service Called = Change->Called;
  const bool Skipped = Change->How == Injection::Skip;
  if (Run.EntryStatus != Clean.EntryStatus) {
    EXPECT_TRUE(EndsTheSequence(Called)) << "status " << sim::StatusName(Run.EntryStatus);
    if (!Skipped) {
      EXPECT_TRUE(Run.EntryStatus == kInjected ||
                  (Called == Service::AllocatePool && Run.EntryStatus == EFI_OUT_OF_RESOURCES))
          << "status " << sim::StatusName(Run.EntryStatus);
    } else {
      EXPECT_TRUE(EFI_ERROR(Run.EntryStatus)) << sim::StatusName(Run.EntryStatus);
    }
  }
  if (Text(Run.DeviceList) != Text(Clean.DeviceList)) {
    EXPECT_TRUE(MayChangeList(Called) && Run.DeviceList && Clean.DeviceList &&
                IsFailedForm(*Run.DeviceList, *Clean.DeviceList))
        << "list " << Text(Run.DeviceList) << " where nothing failing gives "
        << Text(Clean.DeviceList);
  }
  if (Skipped && Called == Service::GetVariable) {
    EXPECT_EQ(Run.IndirectRegisters,
              (std::map<uint32_t, uint32_t>{{kUsbPortDisableRegister, kAllPortsDisabled}}));
  } else if (Run.IndirectRegisters != Clean.IndirectRegisters) {
    EXPECT_TRUE(MayChangeUsb(Called) && Run.IndirectRegisters.empty())
        << "a USB write that the unfailed boot does not make";
  }
  if (Run.StatusCodes.size() != Clean.StatusCodes.size()) {
    EXPECT_TRUE(MayChangeStatusCodes(Called) && Run.StatusCodes.empty());
  }
  if (!MayChangeGcd(Called)) {
    EXPECT_EQ(Text(Run.GcdMemory), Text(Clean.GcdMemory));
  }
  for (const sim::GcdCallRecord &Call : Boot.Firmware().GcdCalls()) {
    EXPECT_TRUE(Call.Base >= kSpanFirst && Call.Length <= kSpanEnd - Call.Base)
        << Call.Called << " at " << std::hex << Call.Base << "+" << Call.Length;
  }
}

// What must hold whatever failed: Change is the call that failed or was
// skipped, if one was; Watch saw that call, AtReturn is the state when the
// entry point returned.
void CheckBoot(Scenario &Boot, const std::optional<Changed> &Change, const StepWatch &Watch,
               const Snapshot &AtReturn, const sim::ScenarioReport &Report) {
  const std::optional<Service> Failed =
      Change ? std::optional<Service>(Change->Called) : std::nullopt;
  const EFI_STATUS Status = Report.EntryStatus;
  // A create that "succeeded" without making the event leaves the driver
  // holding a handle that is none; the firmware refuses its later use of it.
  const bool NoEventMade =
      Change && Change->How == Injection::Skip &&
      (Change->Called == Service::CreateEvent || Change->Called == Service::CreateEventEx);
  for (const std::string &Problem : Report.Errors) {
    if (!(NoEventMade && Problem.ends_with(" of a handle that is not an event"))) {
      ADD_FAILURE() << Problem;
    }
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
// the firmware is prepared (none: nothing fails); its report, and whether
// the fault fired. Clean, the unfailed boot's report, is what the effects
// are compared with.
struct Ran {
  sim::ScenarioReport Report;
  bool Fired = false;
};

Ran RunBoot(const ScenarioOptions &Options, const std::optional<InjectedFault> &Failing,
            const sim::ScenarioReport *Clean) {
  Scenario Boot(Options);
  std::optional<StepWatch> Watch;
  std::optional<ArmedFault> Armed;
  std::optional<Snapshot> AtReturn;
  const Service Watched =
      Failing ? Failing->Site.Call.value_or(Service::AllocatePool) : Service::AllocatePool;
  Boot.AfterStep = [&](BootStep Step) {
    if (Step == BootStep::Prepare) {
      // Only the driver allocates from the pool, so its Nth allocation is
      // the Nth AllocatePool call.
      Watch.emplace(Boot, Watched, Failing ? Failing->N : 0);
      if (Failing) {
        Armed.emplace(Boot.Firmware(), *Failing);
      }
    } else if (Step == BootStep::RunEntry) {
      AtReturn = Watch->Now();
    }
  };
  pi::Expected<pi::Done> Booted = Boot.Run();
  if (!Booted.Ok() || !AtReturn) {
    ADD_FAILURE() << "the boot did not run: " << (Booted.Ok() ? "" : Booted.Error().Message);
    return {};
  }
  Ran Result{Boot.Report(), Armed && Armed->Fired()};
  std::optional<Changed> Change;
  if (Result.Fired) {
    Change = Changed{Watched, Failing->Site.How};
  }
  CheckBoot(Boot, Change, *Watch, *AtReturn, Result.Report);
  if (Clean != nullptr) {
    CompareWithUnfailed(Boot, Result.Report, *Clean, Change);
  }
  return Result;
}

struct SweepCase {
  const char *Name;
  ScenarioOptions Options;
  // Why the boot makes no allocation at all; null when it makes some.
  const char *NoAllocationBecause = nullptr;
};

// The boots of the driver tests, from the table that `make valgrind` runs
// the image through.
std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> Cases;
  for (const SweepBoot &Boot : SweepBoots()) {
    Cases.push_back({Boot.Name, SweepBootOptions(Boot.Options), Boot.NoAllocationBecause});
  }
  return Cases;
}

void PrintTo(const SweepCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

// Each sweep boot is the boot that dxe-sim makes of its options: the same
// report, so the table names the same boots for the sweeps and for
// `make valgrind`.
TEST(SweepBootTest, EachBootIsDxeSimsBootOfItsOptions) {
  const std::filesystem::path Scratch = TestScratchDir("sweep_boots");
  for (const SweepBoot &Boot : SweepBoots()) {
    SCOPED_TRACE(Boot.Name);
    std::vector<std::string> Arguments = {"--json"};
    std::istringstream Words(Boot.Options);
    for (std::string Word; Words >> Word;) {
      Arguments.push_back(Word);
    }
    const CommandRun Run = RunCommand(BinDir() / "dxe-sim", Arguments, Scratch);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    Scenario Linked(SweepBootOptions(Boot.Options));
    pi::Expected<pi::Done> Ran = Linked.Run();
    ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
    EXPECT_EQ(Run.Out, sim::ReportJson(Linked.Report()) + "\n");
  }
  std::filesystem::remove_all(Scratch);
}

// A skipped call returns the planned status and leaves its outputs as the
// caller set them; the next call is served. A service with no status to
// return cannot be skipped.
TEST(SkippedCallTest, ReturnsItsStatusAndLeavesTheOutputs) {
  sim::SimFirmware Firmware;
  Firmware.Activate();
  static const EFI_GUID kProtocol = {
      0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};
  uint8_t Interface[8] = {};
  Firmware.InstallProtocol(kProtocol, Interface);
  Firmware.SkipCall(Service::LocateProtocol, 1, EFI_WARN_STALE_DATA);
  EFI_GUID Guid = kProtocol;
  void *Found = &Guid;
  EXPECT_EQ(Firmware.BootServices()->LocateProtocol(&Guid, nullptr, &Found), EFI_WARN_STALE_DATA);
  EXPECT_EQ(Found, &Guid);
  EXPECT_EQ(Firmware.Plan().FaultsInjected(Service::LocateProtocol), 1u);
  EXPECT_EQ(Firmware.BootServices()->LocateProtocol(&Guid, nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, Interface);
  EXPECT_EQ(Firmware.Calls(Service::LocateProtocol), 2u);

  Firmware.SkipCall(Service::AllocatePool, 1);
  void *Buffer = nullptr;
  EXPECT_EQ(Firmware.BootServices()->AllocatePool(EfiBootServicesData, 16, &Buffer), EFI_SUCCESS);
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Firmware.Pool().LiveBlocks(), 0u);

  EXPECT_THROW(Firmware.SkipCall(Service::RaiseTPL, 1), std::invalid_argument);
  EXPECT_THROW(Firmware.SkipCall(Service::GetPtr, 1), std::invalid_argument);
}

class FaultSweepTest : public ::testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    SCOPED_TRACE("nothing failing");
    Clean = RunBoot(GetParam().Options, std::nullopt, nullptr).Report;
  }

  uint64_t Sweep(const FaultSite &Site) {
    return SweepFaults(Site, [&](const InjectedFault &Failing) {
      SCOPED_TRACE(Describe(Failing));
      return RunBoot(GetParam().Options, Failing, &Clean).Fired;
    });
  }

  sim::ScenarioReport Clean;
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

// Each call of a normal boot in turn returns success without its work: an
// output left as the driver set it (a null interface, an event or a
// registration never made, a descriptor the driver cleared). GetVariable
// also returns a warning, which the driver takes for a read.
TEST_P(FaultSweepTest, EveryCallSucceedsWithoutItsWorkInTurn) {
  uint64_t Fired = 0;
  for (Service Called : sim::kServices) {
    if (sim::CallPlan::CanSkip(Called)) {
      Fired += Sweep(FaultSite::Skips(Called));
    }
  }
  Fired += Sweep(FaultSite::Skips(Service::GetVariable, EFI_WARN_STALE_DATA));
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
