// The entry point and the initialisation sequence, run on the simulated
// firmware: the board gate, the order of the steps and what a failure of
// each one leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/device_list.h"
#include "driver/driver_state.h"
#include "host/scenario/scenario.h"
#include "scenario_boot.h"
#include "support/firmware_tables.h"

namespace {

using sim::InstallTime;
using sim::Scenario;
using sim::ScenarioOptions;
using sim::Service;

// With every port disabled, a boot that reaches the USB step does touch the hardware. That gives
// meaning to the tests that expect an empty Mmio trace: with nothing to disable, the trace could
// be empty for another reason.
ScenarioOptions AllPortsDisabled() {
  ScenarioOptions Options;
  Options.Setup = ScenarioOptions::SetupWithUsb({0, 0, 0, 0});
  return Options;
}

// The map starts as one nonexistent range, and a boot that reaches the GCD step splits it, into 5
// descriptors in the arming test below. This looks only at the final map; where it matters that no
// call was made at all, tests also check GcdCalls().
bool GcdUntouched(const sim::ScenarioReport &Report) {
  return Report.GcdMemory.size() == 1 && Report.GcdMemory[0].Type == EfiGcdMemoryTypeNonExistent;
}

// Anything but the exact name leaves the driver idle: no allocation, no
// Setup read, no event, no hardware access, no GCD change, no list.
class OtherBoardTest : public ::testing::TestWithParam<std::u16string> {};

// Every later step leaves a trace of its own, and each is checked for absence. The status is still
// success, because an unknown board is not an error.
TEST_P(OtherBoardTest, ReturnsSuccessHavingDoneNothing) {
  ScenarioOptions Options = AllPortsDisabled();
  Options.Board = GetParam();
  Booted Run = BootWith(Options);
  sim::SimFirmware &Firmware = Run.Boot->Firmware();

  EXPECT_EQ(Run.Report.EntryStatus, EFI_SUCCESS);
  EXPECT_EQ(Firmware.Calls(Service::AllocatePool), 0u);
  EXPECT_EQ(Firmware.Calls(Service::GetVariable), 0u);
  // The counts are unsigned, so a sum of 0 proves that both are 0.
  EXPECT_EQ(Firmware.Calls(Service::CreateEvent) + Firmware.Calls(Service::CreateEventEx), 0u);
  EXPECT_EQ(Firmware.Calls(Service::ReportStatusCode), 0u);
  EXPECT_TRUE(Firmware.GcdCalls().empty());
  EXPECT_TRUE(Run.Report.Mmio.empty());
  // The consumer must be installed for the next check to mean anything: the driver had a list to
  // fill and left it alone.
  ASSERT_TRUE(Run.Report.DeviceList);
  EXPECT_FALSE(Run.Report.DeviceList->Written);
  EXPECT_EQ(Run.Report.LiveBlocks, 0u);
  // The gate's own lookup is the one thing that stays.
  EXPECT_NE(gSbDriver.PcdProtocol, nullptr);
}

// Each name breaks a different shortcut in the comparison: the case variants one that ignores
// case, "Quenla" one that stops at the shorter string, and "QuenlarX", "Quenlar2" and the trailing
// space one that looks only at the first seven characters.
INSTANTIATE_TEST_SUITE_P(BoardNames, OtherBoardTest,
                         ::testing::Values(u"Quenlar ", u"quenlar", u"QUENLAR", u"Quenla",
                                           u"QuenlarX", u"Quenlar2", u"", u"Orrelid"));

// The table pointers are globals that outlive a boot, so they are compared with the tables of this
// run's own firmware while it is still alive.
TEST(DriverEntryTest, StoresTheTablePointersFromTheSystemTable) {
  Booted Run = BootWith(ScenarioOptions{});
  sim::SimFirmware &Firmware = Run.Boot->Firmware();
  EXPECT_EQ(gSystemTable, Firmware.SystemTable());
  EXPECT_EQ(gBootServices, Firmware.BootServices());
  EXPECT_EQ(gRuntimeServices, Firmware.RuntimeServices());
}

TEST(DriverEntryTest, ReportsTheProgressCodeOnce) {
  Booted Run = BootWith(ScenarioOptions{});
  // An ASSERT, since the next line indexes the first record.
  ASSERT_EQ(Run.Report.StatusCodes.size(), 1u);
  const sim::StatusCodeRecord &Code = Run.Report.StatusCodes[0];
  EXPECT_EQ(Code.Type, 1u);
  EXPECT_EQ(Code.Value, 0x00061008u);
  EXPECT_EQ(Code.Instance, 0u);
  EXPECT_FALSE(Code.HasCallerId);
  EXPECT_FALSE(Code.HasData);
}

TEST(DriverEntryTest, ListAlreadyInstalledIsFilledBeforeTheEntryPointReturns) {
  Scenario Boot(ScenarioOptions{});
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  sim::DeviceListConsumer &Consumer = Boot.InstallDeviceList();
  EXPECT_EQ(Boot.RunEntry(), EFI_SUCCESS);
  EXPECT_EQ(Consumer.Interface()->Count, 1);
  EXPECT_EQ(Boot.Firmware().OpenDriverEvents(), 3u);  // PCI I/O and two ready-to-boot events
}

TEST(DriverEntryTest, ListInstalledLaterIsFilledAtItsInstallation) {
  Scenario Boot(ScenarioOptions{});
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  EXPECT_EQ(Boot.RunEntry(), EFI_SUCCESS);
  EXPECT_EQ(Boot.Firmware().OpenDriverEvents(), 4u);  // and the DeviceListProtocol event
  sim::DeviceListConsumer &Consumer = Boot.InstallDeviceList();
  EXPECT_EQ(Consumer.Interface()->Count, 1);
  EXPECT_EQ(Boot.Firmware().OpenDriverEvents(), 3u);
}

// Arming the list notification comes after the GCD and USB steps, so their effects remain when it
// fails; nothing is undone except the events. The injected status must come out of the entry point
// unchanged.
TEST(DriverEntryTest, ArmingFailureForALaterListIsTheEntryStatus) {
  ScenarioOptions Options = AllPortsDisabled();
  Options.DeviceList = InstallTime::After;
  // CreateEvent 1 is the PCI I/O event, 2 the DeviceListProtocol event.
  Options.Faults = {{Service::CreateEvent, 2, EFI_DEVICE_ERROR}};
  Booted Run = BootWith(Options);
  EXPECT_EQ(Run.Report.EntryStatus, EFI_DEVICE_ERROR);
  // Steps 9 and 10 had run; every event is closed so nothing calls into the
  // unloaded image, whatever the rest of boot installs or signals.
  EXPECT_EQ(Run.Report.GcdMemory.size(), 5u);
  EXPECT_EQ(Run.Report.Mmio.size(), 4u);
  EXPECT_EQ(Run.Report.OpenEvents, 0u);
  // The boot goes on after the failed entry point, with the image unloaded. An event left armed
  // would be called there and counted.
  EXPECT_EQ(Run.Report.CallsIntoUnloadedImage, 0u);
  ASSERT_TRUE(Run.Report.DeviceList);
  EXPECT_FALSE(Run.Report.DeviceList->Written);
}

// Registration 1 is the one for PCI I/O and 2 the one for the list. Unlike a failed creation, this
// leaves a new event that has to be closed along with the earlier ones. The different status shows
// that the driver passes on the firmware's value and not a fixed one.
TEST(DriverEntryTest, RegistrationFailureForALaterListClosesItsEvent) {
  ScenarioOptions Options;
  Options.DeviceList = InstallTime::After;
  Options.Faults = {{Service::RegisterProtocolNotify, 2, EFI_INVALID_PARAMETER}};
  Booted Run = BootWith(Options);
  EXPECT_EQ(Run.Report.EntryStatus, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Run.Report.OpenEvents, 0u);
  EXPECT_EQ(Run.Report.CallsIntoUnloadedImage, 0u);
  EXPECT_FALSE(Run.Report.DeviceList->Written);
}

TEST(DriverEntryTest, MissingStatusCodeProtocolChangesNothingElse) {
  ScenarioOptions Without = AllPortsDisabled();
  Without.StatusCode = false;
  Booted Plain = BootWith(AllPortsDisabled());
  Booted Run = BootWith(Without);
  EXPECT_TRUE(Run.Report.StatusCodes.empty());
  EXPECT_EQ(Run.Report.EntryStatus, Plain.Report.EntryStatus);
  Run.Report.StatusCodes = Plain.Report.StatusCodes;
  // The missing report shifts the numbers of the events after it.
  EXPECT_EQ(ReportJsonWithoutOrder(Run.Report), ReportJsonWithoutOrder(Plain.Report));
}

// No PCD protocol, or a board name PCD without a value: the board is
// unknown and the gate ends the sequence with success.
TEST(DriverEntryTest, UnknownBoardEndsAtTheGate) {
  ScenarioOptions NoPcd = AllPortsDisabled();
  NoPcd.Pcd = false;
  Booted Run = BootWith(NoPcd);
  EXPECT_EQ(Run.Report.EntryStatus, EFI_SUCCESS);
  EXPECT_EQ(Run.Boot->Firmware().Calls(Service::AllocatePool), 0u);
  EXPECT_TRUE(Run.Report.StatusCodes.empty());
  EXPECT_TRUE(Run.Report.Mmio.empty());
  EXPECT_TRUE(GcdUntouched(Run.Report));
  EXPECT_FALSE(Run.Report.DeviceList->Written);

  ScenarioOptions NoValue = AllPortsDisabled();
  // The first GetPtr call is the gate's own query for the board name; failing it leaves the
  // protocol present but the name without a value.
  NoValue.Faults = {{Service::GetPtr, 1}};
  Booted Null = BootWith(NoValue);
  EXPECT_EQ(Null.Report.EntryStatus, EFI_SUCCESS);
  EXPECT_EQ(Null.Boot->Firmware().Calls(Service::AllocatePool), 0u);
  EXPECT_TRUE(Null.Report.Mmio.empty());
  EXPECT_FALSE(Null.Report.DeviceList->Written);
}

// The first allocation is the configuration record, made after the progress code but before Setup
// is read or any event is created. That is why one status code is expected and every later effect
// must be absent.
TEST(DriverEntryTest, ConfigurationRecordAllocationFailureStopsAtOnce) {
  ScenarioOptions Options = AllPortsDisabled();
  Options.Faults = {{Service::AllocatePool, 1}};
  Booted Run = BootWith(Options);
  sim::SimFirmware &Firmware = Run.Boot->Firmware();
  EXPECT_EQ(Run.Report.EntryStatus, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Run.Report.StatusCodes.size(), 1u);  // reported before the allocation
  EXPECT_EQ(Firmware.Calls(Service::GetVariable), 0u);
  EXPECT_EQ(Firmware.Calls(Service::CreateEvent) + Firmware.Calls(Service::CreateEventEx), 0u);
  EXPECT_TRUE(Run.Report.Mmio.empty());
  EXPECT_TRUE(Firmware.GcdCalls().empty());
  EXPECT_FALSE(Run.Report.DeviceList->Written);
  EXPECT_EQ(Run.Report.LiveBlocks, 0u);
}

// Each arming step that fails ends the sequence with its own status, closes
// what it had armed, and leaves the GCD map, the USB register and the device
// list untouched.
struct ArmingFailure {
  Service Called;
  // Counts the calls of that service alone, starting at 1.
  uint64_t N;
};

class ArmingFailureTest : public ::testing::TestWithParam<ArmingFailure> {};

void PrintTo(const ArmingFailure &Case, std::ostream *Out) {
  *Out << ServiceName(Case.Called) << ':' << Case.N;
}

// The later the failing step, the more there is to undo: when the second CreateEventEx fails, the
// PCI I/O event and the first ready-to-boot event are already armed, and both must be closed.
TEST_P(ArmingFailureTest, EndsTheSequenceWithEverythingClosed) {
  ScenarioOptions Options = AllPortsDisabled();
  Options.Faults = {{GetParam().Called, GetParam().N, EFI_DEVICE_ERROR}};
  Booted Run = BootWith(Options);
  EXPECT_EQ(Run.Report.EntryStatus, EFI_DEVICE_ERROR);
  EXPECT_TRUE(GcdUntouched(Run.Report));
  // Checked besides the map, because calls that failed or cancelled each other out would leave the
  // map looking untouched.
  EXPECT_TRUE(Run.Boot->Firmware().GcdCalls().empty());
  EXPECT_TRUE(Run.Report.Mmio.empty());
  EXPECT_FALSE(Run.Report.DeviceList->Written);
  EXPECT_EQ(Run.Report.OpenEvents, 0u);
  EXPECT_EQ(Run.Report.CallsIntoUnloadedImage, 0u);
  // Closing the PCI I/O event must also drop its protocol registration, or a later installation
  // could still reach the driver.
  EXPECT_EQ(Run.Boot->Firmware().ActiveRegistrations(gEfiPciIoProtocolGuid), 0u);
}

// Listed in the order in which the entry point arms: the PCI I/O event, its registration, then the
// two ready-to-boot events.
INSTANTIATE_TEST_SUITE_P(Steps, ArmingFailureTest,
                         ::testing::Values(ArmingFailure{Service::CreateEvent, 1},
                                           ArmingFailure{Service::RegisterProtocolNotify, 1},
                                           ArmingFailure{Service::CreateEventEx, 1},
                                           ArmingFailure{Service::CreateEventEx, 2}),
                         [](const auto &Info) {
                           // The number is part of the name because two cases share CreateEventEx,
                           // and GoogleTest requires unique names.
                           return std::string(ServiceName(Info.param.Called)) +
                                  std::to_string(Info.param.N);
                         });

TEST(DriverEntryTest, ArmsItsNotificationsAsAsked) {
  Scenario Boot(ScenarioOptions{});
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  ASSERT_EQ(Boot.RunEntry(), EFI_SUCCESS);
  std::vector<sim::EventView> Events = Boot.Firmware().DriverEvents();
  ASSERT_EQ(Events.size(), 4u);
  EXPECT_EQ(Events[0].Notify, &OnFirstPciIo);
  EXPECT_EQ(Events[0].Tpl, TPL_CALLBACK);
  EXPECT_FALSE(Events[0].Group);
  for (size_t Index : {size_t{1}, size_t{2}}) {
    EXPECT_EQ(Events[Index].Type, EVT_NOTIFY_SIGNAL);
    EXPECT_EQ(Events[Index].Notify, &CloseOwnEvent);
    EXPECT_EQ(Events[Index].Tpl, TPL_NOTIFY);
    ASSERT_TRUE(Events[Index].Group);
    EXPECT_TRUE(GuidEqual(*Events[Index].Group, gEfiEventReadyToBootGuid));
  }
  EXPECT_EQ(Events[3].Notify, &PublishDeviceList);
  EXPECT_EQ(Events[3].Tpl, TPL_CALLBACK);
  EXPECT_EQ(Boot.Firmware().ActiveRegistrations(gEfiPciIoProtocolGuid), 1u);
  EXPECT_EQ(Boot.Firmware().ActiveRegistrations(gDeviceListProtocolGuid), 1u);
}

}  // namespace
