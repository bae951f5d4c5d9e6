// A whole boot of the linked driver under a random platform state and fault
// schedule: the options of dxe-sim as bytes.
//
//   byte 0      bit 0 no PCD protocol, 1 PCD installed late, 2 no PCI I/O,
//               3 no ready-to-boot, 4 no DXE services, 5 no status code
//               protocol, 6 no Setup variable, 7 the board name follows
//   byte 1      bits 0-1 device list, 2-3 awaited protocol install time
//               (before, after, never); bits 4-7 withhold the first four
//               architectural protocols
//   bytes 2-7   the twelve windows' states, one nibble each
//   byte 8      bits 0-2 failed calls, bits 4-6 calls done without their
//               work, each three bytes: service, N - 1, status
//   (bit 7 of byte 0) a length byte, then that many UTF-16 units: the board
//   the rest    the Setup variable
//
// Whatever the schedule, the host never fails, the firmware and the pool see
// no misuse (but the use of an event that a CreateEvent done without its
// work never made), and nothing calls into an unloaded image (but through an
// event that a CloseEvent, failed or done without its work, left open after
// a failed entry point); the pool holds only the record and the list handed
// over (and a block per FreePool that did not free it); every effect is the
// unfailed boot's or the form a failed step leaves: no list, an empty one,
// an entry without its path; the USB register untouched or written with the
// unfailed flags (or, Setup read into the driver's cleared buffer, with
// every port disabled).
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver_state.h"
#include "fuzz_common.h"
#include "host/scenario/scenario.h"

namespace {

using sim::Service;

// Statuses that an injected call returns: failures, then successes and
// warnings for the calls done without their work.
constexpr EFI_STATUS kFailures[] = {EFI_OUT_OF_RESOURCES,  EFI_DEVICE_ERROR, EFI_NOT_FOUND,
                                    EFI_INVALID_PARAMETER, EFI_UNSUPPORTED,  EFI_ACCESS_DENIED};
constexpr EFI_STATUS kSuccesses[] = {EFI_SUCCESS, EFI_WARN_STALE_DATA, EFI_WARN_BUFFER_TOO_SMALL};

// The driver's one device, PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3).
const std::vector<uint8_t> kDevicePath = {
    0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01,
    0x06, 0x00, 0x01, 0x08, 0x01, 0x01, 0x06, 0x00, 0x03, 0x00, 0x7F, 0xFF, 0x04, 0x00};

constexpr uint32_t kUsbPortDisableRegister = 0x16D8012C;
constexpr uint32_t kAllPortsDisabled = 0x000F000F;

class Reader {
 public:
  Reader(const uint8_t *Data, size_t Size) : Data(Data), Size(Size) {}
  uint8_t Byte() { return At < Size ? Data[At++] : 0; }
  std::vector<uint8_t> Rest() { return {Data + std::min(At, Size), Data + Size}; }

 private:
  const uint8_t *Data;
  size_t Size;
  size_t At = 0;
};

template <typename Kinds>
Service Pick(uint8_t Byte, Kinds Accepts) {
  std::vector<Service> Accepted;
  std::copy_if(sim::kServices.begin(), sim::kServices.end(), std::back_inserter(Accepted), Accepts);
  return Accepted[Byte % Accepted.size()];
}

struct Schedule {
  sim::ScenarioOptions Options;
  std::vector<sim::FaultSpec> Skips;
};

Schedule Decode(const uint8_t *Data, size_t Size) {
  Reader In(Data, Size);
  Schedule Plan;
  sim::ScenarioOptions &O = Plan.Options;
  const uint8_t Flags = In.Byte();
  O.Pcd = (Flags & 0x01) == 0;
  O.PcdLate = (Flags & 0x02) != 0;
  O.PciIo = (Flags & 0x04) == 0;
  O.ReadyToBoot = (Flags & 0x08) == 0;
  O.DxeServices = (Flags & 0x10) == 0;
  O.StatusCode = (Flags & 0x20) == 0;
  const uint8_t Times = In.Byte();
  O.DeviceList = static_cast<sim::InstallTime>((Times & 3) % 3);
  O.Awaited = static_cast<sim::InstallTime>(((Times >> 2) & 3) % 3);
  const auto Arch = sim::ServedArchProtocols();
  for (size_t Index = 0; Index < std::min<size_t>(4, Arch.size()); Index++) {
    if ((Times >> (4 + Index)) & 1) {
      O.WithheldArchProtocols.push_back(Arch[Index].Guid);
    }
  }
  for (size_t Index = 0; Index < sim::kScenarioWindows; Index += 2) {
    const uint8_t States = In.Byte();
    O.Windows[Index] = static_cast<sim::WindowState>((States & 0xF) % 5);
    O.Windows[Index + 1] = static_cast<sim::WindowState>((States >> 4) % 5);
  }
  const uint8_t Counts = In.Byte();
  for (int Index = 0; Index < (Counts & 7); Index++) {
    const Service Called = Pick(In.Byte(), sim::CanFail);
    const uint64_t N = In.Byte() + 1u;
    O.Faults.push_back({Called, N, kFailures[In.Byte() % std::size(kFailures)]});
  }
  for (int Index = 0; Index < ((Counts >> 4) & 7); Index++) {
    const Service Called = Pick(In.Byte(), sim::CallPlan::CanSkip);
    const uint64_t N = In.Byte() + 1u;
    Plan.Skips.push_back({Called, N, kSuccesses[In.Byte() % std::size(kSuccesses)]});
  }
  if (Flags & 0x80) {
    std::u16string Board;
    for (uint8_t Length = In.Byte(); Length > 0; Length--) {
      Board.push_back(static_cast<char16_t>(In.Byte() | (In.Byte() << 8)));
    }
    O.Board = Board;
  }
  O.Setup.reset();
  if ((Flags & 0x40) == 0) {
    O.Setup = In.Rest();
  }
  return Plan;
}

struct Boot {
  sim::ScenarioReport Report;
  uint64_t FreePoolsUndone = 0;    // FreePool calls failed or skipped
  uint64_t CloseEventsUndone = 0;  // CloseEvent calls failed or skipped
  bool Changed = false;            // a fault or a skip fired
  bool SetupSkipped = false;       // a GetVariable call returned without its work
  bool EventUnmade = false;        // a CreateEvent(Ex) call returned without its work
};

Boot RunBoot(const sim::ScenarioOptions &Options, const std::vector<sim::FaultSpec> &Skips) {
  sim::Scenario Scenario(Options);
  Scenario.AfterStep = [&](sim::BootStep Step) {
    if (Step == sim::BootStep::Prepare) {
      for (const sim::FaultSpec &Skip : Skips) {
        Scenario.Firmware().SkipCall(Skip.Called, Skip.N, Skip.Status);
      }
    }
  };
  pi::Expected<pi::Done> Ran = Scenario.Run();
  FUZZ_CHECK(Ran.Ok(),
             "the linked driver's boot did not run: " + (Ran.Ok() ? "" : Ran.Error().Message));
  Boot Result{Scenario.Report()};
  const sim::CallPlan &Plan = Scenario.Firmware().Plan();
  for (Service Called : sim::kServices) {
    Result.Changed = Result.Changed || Plan.FaultsInjected(Called) > 0;
  }
  Result.FreePoolsUndone = Plan.FaultsInjected(Service::FreePool);
  Result.CloseEventsUndone = Plan.FaultsInjected(Service::CloseEvent);
  for (const sim::FaultSpec &Skip : Skips) {
    const bool Fired = Plan.Calls(Skip.Called) >= Skip.N;
    Result.SetupSkipped = Result.SetupSkipped || (Skip.Called == Service::GetVariable && Fired);
    Result.EventUnmade =
        Result.EventUnmade ||
        ((Skip.Called == Service::CreateEvent || Skip.Called == Service::CreateEventEx) && Fired);
  }
  return Result;
}

// Closing its events is all a driver whose entry point fails can do: when
// the firmware did not close one, its notification may still come.
constexpr std::string_view kIntoUnloadedImage =
    "notification of an event of the unloaded driver image";
// A create that "succeeded" without making the event leaves the driver
// holding a handle that is none; the firmware refuses its use.
constexpr std::string_view kNoEvent = " of a handle that is not an event";

void CheckSound(const Boot &Run) {
  const sim::ScenarioReport &Report = Run.Report;
  const bool LeftOpen = Run.CloseEventsUndone > 0 && EFI_ERROR(Report.EntryStatus);
  for (const std::string &Error : Report.Errors) {
    FUZZ_CHECK(
        (LeftOpen && Error == kIntoUnloadedImage) || (Run.EventUnmade && Error.ends_with(kNoEvent)),
        Error);
  }
  FUZZ_CHECK(LeftOpen || Report.CallsIntoUnloadedImage == 0, "");
  const size_t KeptBlocks =
      Report.LiveBlocks - std::min(Report.LiveBlocks, Report.HandedOver.Blocks);
  const size_t KeptBytes = Report.LiveBytes - std::min(Report.LiveBytes, Report.HandedOver.Bytes);
  if (Run.FreePoolsUndone == 0) {
    FUZZ_CHECK((KeptBlocks == 0 && KeptBytes == 0) ||
                   (KeptBlocks == 1 && KeptBytes == sizeof(SbBoardConfig)),
               std::to_string(KeptBlocks) + " blocks of " + std::to_string(KeptBytes) + " bytes");
  } else {
    FUZZ_CHECK(KeptBlocks <= 1 + Run.FreePoolsUndone, std::to_string(KeptBlocks) + " blocks");
  }
  if (!Run.Changed) {
    FUZZ_CHECK(!EFI_ERROR(Report.EntryStatus), sim::StatusName(Report.EntryStatus));
  }
  if (Report.DeviceList && Report.DeviceList->Written) {
    const sim::DeviceListReport &List = *Report.DeviceList;
    FUZZ_CHECK(List.ListWrittenFirst && List.OtherBytesIntact, "");
    FUZZ_CHECK(List.Count <= 1, std::to_string(List.Count) + " entries");
    for (const sim::DeviceEntryReport &Entry :
         List.Entries.value_or(std::vector<sim::DeviceEntryReport>{})) {
      FUZZ_CHECK(Entry.Attributes == 0x40 && Entry.Zero == 0, "");
      FUZZ_CHECK(!Entry.DevicePath || *Entry.DevicePath == kDevicePath,
                 "path " + fuzz::Hex(*Entry.DevicePath));
    }
  }
}

// The effects of Run against the same boot with nothing failing.
void CheckAgainstUnfailed(const Boot &Run, const Boot &Clean) {
  const auto &Got = Run.Report;
  const auto &Want = Clean.Report;
  if (!Run.Changed) {
    FUZZ_CHECK(Got.EntryStatus == Want.EntryStatus, sim::StatusName(Got.EntryStatus));
    FUZZ_CHECK(Got.IndirectRegisters == Want.IndirectRegisters, "");
  }
  if (Got.DeviceList && Got.DeviceList->Written && Got.DeviceList->Count != 0) {
    FUZZ_CHECK(Want.DeviceList && Want.DeviceList->Written &&
                   Want.DeviceList->Count == Got.DeviceList->Count,
               "a list where nothing failing gives none");
    if (!Run.Changed) {
      FUZZ_CHECK(Want.DeviceList->Entries->front().DevicePath ==
                     Got.DeviceList->Entries->front().DevicePath,
                 "");
    }
  }
  for (const auto &[Register, Value] : Got.IndirectRegisters) {
    FUZZ_CHECK(Register == kUsbPortDisableRegister, "register " + std::to_string(Register));
    const auto Unfailed = Want.IndirectRegisters.find(Register);
    FUZZ_CHECK((Unfailed != Want.IndirectRegisters.end() && Unfailed->second == Value) ||
                   (Run.SetupSkipped && Value == kAllPortsDisabled),
               "USB register written with " + std::to_string(Value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  Schedule Plan = Decode(Data, Size);
  const Boot Run = RunBoot(Plan.Options, Plan.Skips);
  CheckSound(Run);
  sim::ScenarioOptions Unfailed = Plan.Options;
  Unfailed.Faults.clear();
  const Boot Clean = RunBoot(Unfailed, {});
  CheckSound(Clean);
  CheckAgainstUnfailed(Run, Clean);
  return 0;
}
