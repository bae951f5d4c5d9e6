// Reservation of the southbridge MMIO windows in the simulated GCD maps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/driver_state.h"
#include "driver/mmio_windows.h"
#include "host/scenario/scenario.h"
#include "window_table.h"

namespace {

using sim::GcdCallRecord;
using sim::GcdEntry;
using sim::Scenario;
using sim::ScenarioOptions;
using sim::Service;
using sim::WindowState;

// Prepares the firmware and calls ReserveMmioWindows directly, so that its
// own result can be seen (the sequence ignores it).
class MmioWindowsTest : public ::testing::Test {
 protected:
  EFI_STATUS Reserve(ScenarioOptions Options = {}) {
    Boot = std::make_unique<Scenario>(std::move(Options));
    pi::Expected<pi::Done> Prepared = Boot->Prepare();
    EXPECT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
    Boot->Firmware().Activate();
    if (Adjust) {
      Adjust();
    }
    return ReserveMmioWindows(Boot->Firmware().DriverImageHandle());
  }

  // Returns the descriptor that covers Address, which may start below it. EXPECT is used because a
  // gtest ASSERT cannot return from a function that yields a value.
  GcdEntry At(uint64_t Address) {
    GcdEntry Entry;
    EXPECT_EQ(Boot->Firmware().GcdMemory().Describe(Address, &Entry), EFI_SUCCESS);
    return Entry;
  }

  // Keeps the order of the firmware's call log, so index N is call N + 1 to that service. Refused
  // calls are in the log too, and their Status tells them apart.
  std::vector<GcdCallRecord> CallsOf(Service Called) {
    std::vector<GcdCallRecord> Found;
    for (const GcdCallRecord &Call : Boot->Firmware().GcdCalls()) {
      if (Call.Called == Called) {
        Found.push_back(Call);
      }
    }
    return Found;
  }

  // (base, length, attributes) of each attribute call, in order.
  std::vector<std::array<uint64_t, 3>> AttributeCalls() {
    std::vector<std::array<uint64_t, 3>> Calls;
    for (const GcdCallRecord &Call : CallsOf(Service::SetMemorySpaceAttributes)) {
      // Value depends on the service: here it holds the attributes, while for AddMemorySpace it
      // holds the capabilities.
      Calls.push_back({Call.Base, Call.Length, Call.Value});
    }
    return Calls;
  }

  EFI_HANDLE Driver() { return Boot->Firmware().DriverImageHandle(); }

  std::unique_ptr<Scenario> Boot;
  // Must be set before Reserve, which skips it when empty.
  std::function<void()> Adjust;
};

// The calls expected from the pass that follows the span pass when nothing fails: one for each
// window, in table order.
std::vector<std::array<uint64_t, 3>> WindowAttributeCalls(uint64_t Attributes) {
  std::vector<std::array<uint64_t, 3>> Calls;
  for (const Window &Each : kWindows) {
    Calls.push_back({Each.Base, Each.Length, Attributes});
  }
  return Calls;
}

// The span pass over the fixed table: windows 1 to 10 form one descriptor,
// the gap cannot take attributes, windows 11 and 12 form another.
const std::vector<std::array<uint64_t, 3>> kSpanCalls = {
    {0xFEDC2000, 0xE000, kUc}, {0xFEDD0000, 0x4000, kUc}, {0xFEDD4000, 0x2000, kUc}};

TEST_F(MmioWindowsTest, AbsentWindowsAreAddedClaimedAndGivenAttributes) {
  EXPECT_EQ(Reserve(), EFI_SUCCESS);
  std::vector<GcdCallRecord> Adds = CallsOf(Service::AddMemorySpace);
  std::vector<GcdCallRecord> Allocations = CallsOf(Service::AllocateMemorySpace);
  // These are ASSERTs because the loop below indexes both lists up to 11.
  ASSERT_EQ(Adds.size(), 12u);
  ASSERT_EQ(Allocations.size(), 12u);
  for (size_t Index = 0; Index < 12; Index++) {
    EXPECT_EQ(Adds[Index].Base, kWindows[Index].Base);
    EXPECT_EQ(Adds[Index].Value, kCapabilities);
    EXPECT_EQ(Adds[Index].Type, uint32_t{EfiGcdMemoryTypeMemoryMappedIo});
    EXPECT_EQ(Allocations[Index].Base, kWindows[Index].Base);
    EXPECT_EQ(Allocations[Index].Length, kWindows[Index].Length);
    EXPECT_EQ(Allocations[Index].Type, uint32_t{EfiGcdMemoryTypeMemoryMappedIo});
    EXPECT_EQ(Allocations[Index].AllocateType, uint32_t{EfiGcdAllocateAddress});
    EXPECT_EQ(Allocations[Index].Alignment, 0u);
    GcdEntry Entry = At(kWindows[Index].Base);
    EXPECT_EQ(Entry.Type, uint32_t{EfiGcdMemoryTypeMemoryMappedIo});
    EXPECT_EQ(Entry.Capabilities, kCapabilities);
    // The span pass asks for kUc, so finding kRuntimeUc here shows that the later call for each
    // window had the last word.
    EXPECT_EQ(Entry.Attributes, kRuntimeUc);
    EXPECT_EQ(Entry.Image, Driver());
  }
  // The span pass runs first, giving 3 + 12 = 15 attribute calls. Tests that inject a fault by
  // call number rely on this count: call 4 is window 1 and call 15 is window 12.
  std::vector<std::array<uint64_t, 3>> Expected = kSpanCalls;
  for (const auto &Call : WindowAttributeCalls(kRuntimeUc)) {
    Expected.push_back(Call);
  }
  EXPECT_EQ(AttributeCalls(), Expected);
  // The span pass did call for the gap, but it must stay nonexistent and still end where window 11
  // starts: 0xFEDD0000 + 0x4000 = 0xFEDD4000.
  GcdEntry Gap = At(0xFEDD0000);
  EXPECT_EQ(Gap.Type, uint32_t{EfiGcdMemoryTypeNonExistent});
  EXPECT_EQ(Gap.End(), 0xFEDD4000u);
}

TEST_F(MmioWindowsTest, WithoutDxeServicesNothingIsTouched) {
  ScenarioOptions Options;
  Options.DxeServices = false;
  EXPECT_EQ(Reserve(Options), EFI_NOT_AVAILABLE_YET);
  EXPECT_TRUE(Boot->Firmware().GcdCalls().empty());
  // One entry means that the memory map was not split by any added window.
  EXPECT_EQ(Boot->Firmware().GcdMemory().Entries().size(), 1u);
}

// The GUID is listed twice, first with a null table and then with the real one. The search must
// stop at the first match and not go on to the usable entry.
TEST_F(MmioWindowsTest, DxeServicesEntryWithoutATableCountsAsMissing) {
  Adjust = [this] {
    Boot->Firmware().SetConfigurationTables(
        {{gEfiDxeServicesTableGuid, nullptr},
         {gEfiDxeServicesTableGuid, Boot->Firmware().DxeServices()}});
  };
  EXPECT_EQ(Reserve(), EFI_NOT_AVAILABLE_YET);
  EXPECT_TRUE(Boot->Firmware().GcdCalls().empty());
}

TEST_F(MmioWindowsTest, WindowOfAnotherTypeIsClaimedWithTheTypeTheMapReports) {
  ScenarioOptions Options;
  Options.Windows[3] = WindowState::Reserved;
  EXPECT_EQ(Reserve(Options), EFI_SUCCESS);
  // Index 3 is window 4 because each window gets one add call. The refused add does not end the
  // reservation: the claim follows with the type read from the map.
  EXPECT_EQ(CallsOf(Service::AddMemorySpace)[3].Status, EFI_ACCESS_DENIED);
  EXPECT_EQ(CallsOf(Service::AllocateMemorySpace)[3].Type, uint32_t{EfiGcdMemoryTypeReserved});
  // The type found is also written back to the driver's own table, and only for the window
  // concerned.
  EXPECT_EQ(gSbDriver.MmioWindowTable[3].GcdType, uint64_t{EfiGcdMemoryTypeReserved});
  EXPECT_EQ(gSbDriver.MmioWindowTable[2].GcdType, uint64_t{EfiGcdMemoryTypeMemoryMappedIo});
  GcdEntry Entry = At(kWindows[3].Base);
  EXPECT_EQ(Entry.Type, uint32_t{EfiGcdMemoryTypeReserved});
  EXPECT_EQ(Entry.Image, Driver());
  EXPECT_EQ(Entry.Attributes, kRuntimeUc);
}

// Ownership and attributes are handled apart: window 3 stays with the other image, and no
// allocation is tried for it, yet the attribute pass covers it like the rest.
TEST_F(MmioWindowsTest, OwnedWindowIsNotClaimedButGetsItsAttributes) {
  ScenarioOptions Options;
  Options.Windows[2] = WindowState::Owned;
  EXPECT_EQ(Reserve(Options), EFI_SUCCESS);
  for (const GcdCallRecord &Call : CallsOf(Service::AllocateMemorySpace)) {
    EXPECT_NE(Call.Base, kWindows[2].Base);
  }
  EXPECT_EQ(CallsOf(Service::AllocateMemorySpace).size(), 11u);
  GcdEntry Entry = At(kWindows[2].Base);
  EXPECT_EQ(Entry.Image, Boot->OtherImage());
  EXPECT_EQ(Entry.Attributes, kRuntimeUc);
}

// Add and allocate alternate window by window, so a failure at window 5 leaves five adds. Windows
// 1 to 4 stay claimed but without attributes, window 5 is in the map without an owner, and windows
// 6 to 12 were not reached.
TEST_F(MmioWindowsTest, FailedAllocationOfWindowFiveEndsTheReservation) {
  ScenarioOptions Options;
  Options.Windows[4] = WindowState::AllocFails;
  EXPECT_EQ(Reserve(Options), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(CallsOf(Service::AddMemorySpace).size(), 5u);
  EXPECT_TRUE(AttributeCalls().empty());
  for (size_t Index = 0; Index < 4; Index++) {
    GcdEntry Entry = At(kWindows[Index].Base);
    EXPECT_EQ(Entry.Image, Driver());
    EXPECT_EQ(Entry.Attributes, 0u);
  }
  GcdEntry Fifth = At(kWindows[4].Base);
  EXPECT_EQ(Fifth.Type, uint32_t{EfiGcdMemoryTypeMemoryMappedIo});
  EXPECT_EQ(Fifth.Image, nullptr);
  for (size_t Index = 5; Index < 12; Index++) {
    EXPECT_EQ(At(kWindows[Index].Base).Type, uint32_t{EfiGcdMemoryTypeNonExistent});
  }
}

TEST_F(MmioWindowsTest, RetriedAttributesAskForRuntimeUncachedAgain) {
  ScenarioOptions Options;
  Options.Faults = {{Service::SetMemorySpaceAttributes, 4}};  // window 1, after the span pass
  EXPECT_EQ(Reserve(Options), EFI_SUCCESS);
  std::vector<std::array<uint64_t, 3>> Calls = AttributeCalls();
  // 3 span calls, 12 window calls and one retry.
  ASSERT_EQ(Calls.size(), 16u);
  EXPECT_EQ(Calls[3], (std::array<uint64_t, 3>{0xFEDC2000, 0x5000, kRuntimeUc}));
  EXPECT_EQ(Calls[4], Calls[3]);
  EXPECT_EQ(At(0xFEDC2000).Attributes, kRuntimeUc);
}

// Call 15 is the first try for window 12 and call 16 its retry. The retry's status replaces that
// of the first try, so the function succeeds in one case and returns the retry's error in the
// other.
TEST_F(MmioWindowsTest, ResultIsThatOfTheLastAttributeCall) {
  ScenarioOptions Retried;
  Retried.Faults = {{Service::SetMemorySpaceAttributes, 15}};  // window 12, then its retry succeeds
  EXPECT_EQ(Reserve(Retried), EFI_SUCCESS);
  ScenarioOptions BothFail;
  BothFail.Faults = {{Service::SetMemorySpaceAttributes, 15},
                     {Service::SetMemorySpaceAttributes, 16, EFI_DEVICE_ERROR}};
  EXPECT_EQ(Reserve(BothFail), EFI_DEVICE_ERROR);
  EXPECT_EQ(AttributeCalls().size(), 16u);  // no third attempt
}

// One cacheable window in the table changes two things for all windows: the span pass is left out,
// so call 1 is already window 1, and a retry asks for EFI_MEMORY_RUNTIME alone, even for window 1,
// which is itself uncached. The total is 12 calls plus one retry.
TEST_F(MmioWindowsTest, CachedWindowSkipsTheSpanPassAndRetriesWithoutCacheBits) {
  Adjust = [] { gSbDriver.MmioWindowTable[1].Attributes = EFI_MEMORY_RUNTIME | EFI_MEMORY_WB; };
  ScenarioOptions Options;
  Options.Faults = {{Service::SetMemorySpaceAttributes, 1}};
  Reserve(Options);
  std::vector<std::array<uint64_t, 3>> Calls = AttributeCalls();
  ASSERT_EQ(Calls.size(), 13u);
  EXPECT_EQ(Calls[0], (std::array<uint64_t, 3>{0xFEDC2000, 0x5000, kRuntimeUc}));
  EXPECT_EQ(Calls[1], (std::array<uint64_t, 3>{0xFEDC2000, 0x5000, EFI_MEMORY_RUNTIME}));
  EXPECT_EQ(Calls[2], (std::array<uint64_t, 3>{0xFEDC7000, 0x1000, 0x8000000000000008}));
}

// Read 1 belongs to window 1, which was added before it. Without a descriptor the window is not
// allocated and has no owner, but it still gets its attributes.
TEST_F(MmioWindowsTest, FailedDescriptorReadSkipsOnlyThatClaim) {
  ScenarioOptions Options;
  Options.Faults = {{Service::GetMemorySpaceDescriptor, 1}};
  EXPECT_EQ(Reserve(Options), EFI_SUCCESS);
  EXPECT_EQ(CallsOf(Service::AllocateMemorySpace).size(), 11u);
  GcdEntry First = At(kWindows[0].Base);
  EXPECT_EQ(First.Image, nullptr);
  EXPECT_EQ(First.Attributes, kRuntimeUc);
  EXPECT_EQ(At(kWindows[1].Base).Image, Driver());
}

TEST_F(MmioWindowsTest, FailedReadInTheSpanPassEndsOnlyThePass) {
  ScenarioOptions Options;
  // The claim loop reads one descriptor per window, which uses up reads 1 to 12.
  Options.Faults = {{Service::GetMemorySpaceDescriptor, 13}};  // the span pass's first read
  EXPECT_EQ(Reserve(Options), EFI_SUCCESS);
  EXPECT_EQ(AttributeCalls(), WindowAttributeCalls(kRuntimeUc));
}

TEST_F(MmioWindowsTest, IoWindowGoesToTheIoMap) {
  // Replaces window 12 for this test. The marker in the last field sends the entry to the I/O
  // services, and the memory range it stood for is then not added at all.
  Adjust = [] { gSbDriver.MmioWindowTable[11] = {0x400, 0x20, EfiGcdIoTypeIo, IoWindowMarker}; };
  EXPECT_EQ(Reserve(), EFI_SUCCESS);
  GcdEntry Io;
  ASSERT_EQ(Boot->Firmware().GcdIo().Describe(0x400, &Io), EFI_SUCCESS);
  EXPECT_EQ(Io.Type, uint32_t{EfiGcdIoTypeIo});
  EXPECT_EQ(Io.Image, Driver());
  EXPECT_EQ(CallsOf(Service::AllocateIoSpace).size(), 1u);
  EXPECT_EQ(At(kWindows[11].Base).Type, uint32_t{EfiGcdMemoryTypeNonExistent});
  std::vector<std::array<uint64_t, 3>> Calls = AttributeCalls();
  // The I/O window gets no attribute call, so 11 window calls follow the three of the span pass.
  // The last span shrinks from 0x2000 to 0x1000.
  ASSERT_EQ(Calls.size(), 3u + 11u);  // the span now ends with window 11
  EXPECT_EQ(Calls[2], (std::array<uint64_t, 3>{0xFEDD4000, 0x1000, kUc}));
}

// In the whole boot the reservation's result is ignored.
TEST(MmioWindowsBootTest, SequenceGoesOnWhateverTheReservationReturns) {
  for (bool DxeServices : {true, false}) {
    ScenarioOptions Options;
    Options.DxeServices = DxeServices;
    Options.Windows[4] = WindowState::AllocFails;
    Scenario Boot(Options);
    pi::Expected<pi::Done> Ran = Boot.Run();
    ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
    sim::ScenarioReport Report = Boot.Report();
    EXPECT_EQ(Report.EntryStatus, EFI_SUCCESS);
    EXPECT_EQ(Report.DeviceList->Count, 1);
  }
}

}  // namespace
