// Device list publication and the driver's notifications, on the simulated
// firmware.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/device_list.h"
#include "host/scenario/scenario.h"
#include "scenario_boot.h"
#include "test_bytes.h"

namespace {

using sim::InstallTime;
using sim::Scenario;
using sim::ScenarioOptions;
using sim::Service;

// "PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)": ACPI node with HID PNP0A03
// (EISA 0x0A0341D0) and UID 0, two PCI nodes (function, then device), end.
const ByteVector kDevicePath = HexBytes(
    "02 01 0C 00 D0 41 03 0A 00 00 00 00"
    "01 01 06 00 01 08"
    "01 01 06 00 03 00"
    "7F FF 04 00");

// Counts the driver's events with this notification function: with Open true those not yet closed,
// with Open false those already closed. A closed event still appears in DriverEvents(), so the two
// counts added together give every such event the boot created, and a sum of 0 means none was ever
// made.
size_t EventsWith(const Scenario &Boot, EFI_EVENT_NOTIFY Notify, bool Open) {
  size_t Count = 0;
  for (const sim::EventView &Event : const_cast<Scenario &>(Boot).Firmware().DriverEvents()) {
    if (Event.Notify == Notify && Event.Closed != Open) {
      Count++;
    }
  }
  return Count;
}

// What the driver hands over: the array, the entry and the path; and it
// keeps its 8-byte configuration record.
constexpr size_t kPublishedBlocks = 1 + 3;
// The record is 8 bytes, the array 8 (one pointer), the entry 24, and the path 28, the sum of
// kDevicePath's nodes: 12 + 6 + 6 + 4. That makes 68 bytes in 4 blocks; a longer path or a second
// entry changes both constants.
constexpr size_t kPublishedBytes = 8 + 8 + 24 + 28;

// A failed ASSERT here ends only this helper, not the test that called it, so a caller's later
// checks still run. The ASSERTs guard the optionals and the front() call that follow them.
void ExpectPublished(const sim::ScenarioReport &Report) {
  ASSERT_TRUE(Report.DeviceList);
  const sim::DeviceListReport &List = *Report.DeviceList;
  EXPECT_TRUE(List.Written);
  EXPECT_TRUE(List.ListWrittenFirst);
  EXPECT_TRUE(List.OtherBytesIntact);
  ASSERT_EQ(List.Count, 1);
  ASSERT_TRUE(List.Entries);
  ASSERT_EQ(List.Entries->size(), 1u);
  const sim::DeviceEntryReport &Entry = List.Entries->front();
  EXPECT_EQ(Entry.Attributes, 0x40);
  EXPECT_EQ(Entry.Zero, 0u);
  ASSERT_TRUE(Entry.DevicePath);
  EXPECT_EQ(HexText(*Entry.DevicePath), HexText(kDevicePath));
  // The exact totals also catch a temporary block of the path conversion that was not freed.
  EXPECT_EQ(Report.LiveBlocks, kPublishedBlocks);
  EXPECT_EQ(Report.LiveBytes, kPublishedBytes);
}

TEST(DeviceListTest, PublishedAtOnceWhenAlreadyInstalled) {
  Booted Run = BootWith(ScenarioOptions{});
  ExpectPublished(Run.Report);
  // Open and closed events are added because a notification that was armed and then closed would
  // also be wrong here: the list is published directly, without an event.
  EXPECT_EQ(EventsWith(*Run.Boot, PublishDeviceList, true) +
                EventsWith(*Run.Boot, PublishDeviceList, false),
            0u);
}

// The notification must close its own event after publishing. A second installation then finds
// nothing armed, which the second consumer checks by staying unwritten.
TEST(DeviceListTest, PublishedWhenInstalledLaterAndOnlyOnce) {
  ScenarioOptions Options;
  Options.DeviceList = InstallTime::After;
  Booted Run = BootWith(Options);
  ExpectPublished(Run.Report);
  EXPECT_EQ(EventsWith(*Run.Boot, PublishDeviceList, false), 1u);  // closed
  EXPECT_EQ(Run.Report.OpenEvents, 0u);

  sim::DeviceListConsumer &Second = Run.Boot->InstallDeviceList();
  EXPECT_FALSE(Second.Written());
}

// With no installation the event cannot fire, so it is the one event still open after the whole
// boot; the PCI I/O and ready-to-boot events are closed by then.
TEST(DeviceListTest, NeverInstalledLeavesTheNotificationWaiting) {
  ScenarioOptions Options;
  Options.DeviceList = InstallTime::Never;
  Booted Run = BootWith(Options);
  EXPECT_FALSE(Run.Report.DeviceList);
  EXPECT_EQ(Run.Report.OpenEvents, 1u);
  EXPECT_EQ(EventsWith(*Run.Boot, PublishDeviceList, true), 1u);
  EXPECT_EQ(Run.Report.LiveBlocks, 1u);  // the configuration record
}

// Which AllocatePool calls make the pointer array and the entry: the last
// two of a clean boot (the conversion's own come before them).
uint64_t CleanAllocations() {
  // Measured on an unfailed boot rather than written as a number, so the tests that use it keep
  // working if the conversion comes to make more or fewer allocations.
  Booted Run = BootWith(ScenarioOptions{});
  return Run.Boot->Firmware().Calls(Service::AllocatePool);
}

TEST(DeviceListTest, FailedArrayOrEntryAllocationPublishesAnEmptyList) {
  const uint64_t Total = CleanAllocations();
  // Total - 1 fails the pointer array and Total the entry. Each pass boots afresh, because a
  // fault's number counts calls from the start of its boot.
  for (uint64_t Failing : {Total - 1, Total}) {
    ScenarioOptions Options;
    Options.Faults = {{Service::AllocatePool, Failing}};
    Booted Run = BootWith(Options);
    ASSERT_TRUE(Run.Report.DeviceList);
    const sim::DeviceListReport &List = *Run.Report.DeviceList;
    EXPECT_TRUE(List.Written) << "allocation " << Failing;
    EXPECT_TRUE(List.ListWrittenFirst);
    EXPECT_TRUE(List.OtherBytesIntact);
    // The list is still written, as a count of 0 with a null pointer, so the consumer never sees a
    // count that promises entries which do not exist.
    EXPECT_EQ(List.Count, 0);
    EXPECT_TRUE(List.ListNull);
    // Nothing of the list stays allocated, the converted path included.
    EXPECT_EQ(Run.Report.LiveBlocks, 1u);
    EXPECT_EQ(Run.Report.LiveBytes, 8u);
  }
}

// Allocation 1 is the configuration record, so number 2 falls in the path conversion. Losing the
// path must not lose the entry: it is published with its attributes and a null DevicePath.
TEST(DeviceListTest, FailedConversionStillPublishesTheEntry) {
  ScenarioOptions Options;
  Options.Faults = {{Service::AllocatePool, 2}};  // the conversion's first allocation
  Booted Run = BootWith(Options);
  const sim::DeviceListReport &List = *Run.Report.DeviceList;
  ASSERT_EQ(List.Count, 1);
  ASSERT_TRUE(List.Entries);
  EXPECT_EQ(List.Entries->front().Attributes, 0x40);
  EXPECT_FALSE(List.Entries->front().DevicePath);
  EXPECT_EQ(Run.Report.LiveBlocks, 3u);  // record, array, entry
  // 40 bytes: the 68 of a full publication less the 28 of the path.
  EXPECT_EQ(Run.Report.LiveBytes, 8u + 8u + 24u);
}

TEST(DeviceListTest, NoBoardNameAtPublicationPublishesNoEntry) {
  ScenarioOptions Options;
  // GetPtr 1 is the gate, 2 to 5 the four board hooks, 6 the publication.
  Options.Faults = {{Service::GetPtr, 6}};
  Booted Run = BootWith(Options);
  const sim::DeviceListReport &List = *Run.Report.DeviceList;
  EXPECT_TRUE(List.Written);
  EXPECT_EQ(List.Count, 0);
  // Here the entries are present but empty, unlike the failed allocations above, where the list
  // pointer is null.
  ASSERT_TRUE(List.Entries);
  EXPECT_TRUE(List.Entries->empty());
}

TEST(DeviceListTest, LookupFailureInsideThePublicationWritesNothingAndCloses) {
  ScenarioOptions Options;
  Options.DeviceList = InstallTime::After;
  Scenario Boot(Options);
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  ASSERT_EQ(Boot.RunEntry(), EFI_SUCCESS);
  // The next LocateProtocol is the publication's own.
  Boot.Firmware().FailCall(Service::LocateProtocol,
                           Boot.Firmware().Calls(Service::LocateProtocol) + 1, EFI_NOT_FOUND);
  sim::DeviceListConsumer &Consumer = Boot.InstallDeviceList();
  EXPECT_FALSE(Consumer.Written());
  EXPECT_EQ(EventsWith(Boot, PublishDeviceList, false), 1u);
}

struct AwaitedCase {
  const char *Name;
  InstallTime Awaited;
  size_t AwaitedEvents;  // created by the PCI I/O notification
  // Counts every driver event left open at the end of the boot, not only the awaited one.
  size_t StillOpen;
};

class PciIoChainTest : public ::testing::TestWithParam<AwaitedCase> {};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const AwaitedCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

TEST_P(PciIoChainTest, FirstPciIoCloseItsEventAndWaitsForAwaitedProtocol) {
  ScenarioOptions Options;
  Options.Awaited = GetParam().Awaited;
  Booted Run = BootWith(Options);
  EXPECT_EQ(EventsWith(*Run.Boot, OnFirstPciIo, false), 1u);
  // Open and closed are summed to ask whether the event was ever created; the open total below
  // then tells whether it was closed. AwaitedLater gives 1 created and 0 open, AwaitedNever 1 and
  // 1.
  EXPECT_EQ(EventsWith(*Run.Boot, OnAwaitedProtocol, true) +
                EventsWith(*Run.Boot, OnAwaitedProtocol, false),
            GetParam().AwaitedEvents);
  EXPECT_EQ(Run.Report.OpenEvents, GetParam().StillOpen);
  // A second PCI I/O installation runs nothing of the driver.
  uint64_t Before = Run.Boot->Firmware().DriverNotifyCalls();
  // The call counter is cumulative, so only an unchanged value shows that the first PCI I/O event
  // was really disarmed.
  Run.Boot->InstallPciIo();
  EXPECT_EQ(Run.Boot->Firmware().DriverNotifyCalls(), Before);
}

// AwaitedFirst expects no event because the protocol is already there when PCI I/O arrives. The
// names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Orders, PciIoChainTest,
                         ::testing::Values(AwaitedCase{"AwaitedFirst", InstallTime::Before, 0, 0},
                                           AwaitedCase{"AwaitedLater", InstallTime::After, 1, 0},
                                           AwaitedCase{"AwaitedNever", InstallTime::Never, 1, 1}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Signals the event by hand while no instance exists. The callback must leave its event open, or
// the real installation at the end would go unnoticed.
TEST(NotificationTest, AwaitedNotificationWithoutAnInstanceStaysArmed) {
  ScenarioOptions Options;
  Options.Awaited = InstallTime::Never;
  Booted Run = BootWith(Options);
  sim::SimFirmware &Firmware = Run.Boot->Firmware();
  for (const sim::EventView &Event : Firmware.DriverEvents()) {
    if (Event.Notify == OnAwaitedProtocol) {
      EXPECT_EQ(Firmware.Signal(Event.Handle), EFI_SUCCESS);
      // The awaited event is the last one because the PCI I/O notification creates it after the
      // entry point has made its own. A count of 1 means that this signal was its only call.
      EXPECT_EQ(Firmware.DriverEvents().back().NotifyCalls, 1u);
    }
  }
  EXPECT_EQ(EventsWith(*Run.Boot, OnAwaitedProtocol, true), 1u);
  Run.Boot->InstallAwaited();
  EXPECT_EQ(EventsWith(*Run.Boot, OnAwaitedProtocol, false), 1u);
}

TEST(NotificationTest, FailedAwaitedArmingIsIgnored) {
  // CreateEvent 1 is the PCI I/O event; 2 is the AwaitedProtocol event.
  ScenarioOptions NoEvent;
  // Number 2 is the awaited event only because the device list is already installed; with a later
  // list, the DeviceListProtocol event takes that number.
  NoEvent.Faults = {{Service::CreateEvent, 2}};
  Booted Run = BootWith(NoEvent);
  EXPECT_EQ(EventsWith(*Run.Boot, OnFirstPciIo, false), 1u);
  EXPECT_EQ(Run.Report.OpenEvents, 0u);
  EXPECT_EQ(Run.Boot->Firmware().ActiveRegistrations(gAwaitedProtocolGuid), 0u);

  // A failed registration leaves its event created and open.
  ScenarioOptions NoRegistration;
  // Registration 1 is the one for PCI I/O. This failure happens inside a notification, after the
  // entry point has returned, and so cannot change its status.
  NoRegistration.Faults = {{Service::RegisterProtocolNotify, 2}};
  Booted Second = BootWith(NoRegistration);
  EXPECT_EQ(EventsWith(*Second.Boot, OnAwaitedProtocol, true), 1u);
  EXPECT_EQ(Second.Report.OpenEvents, 1u);
}

TEST(NotificationTest, ReadyToBootClosesBothEventsAndRunsOnce) {
  Scenario Boot(ScenarioOptions{});
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  Boot.InstallDeviceList();
  ASSERT_EQ(Boot.RunEntry(), EFI_SUCCESS);
  EXPECT_EQ(EventsWith(Boot, CloseOwnEvent, true), 2u);
  Boot.SignalReadyToBoot();
  EXPECT_EQ(EventsWith(Boot, CloseOwnEvent, false), 2u);
  uint64_t Before = Boot.Firmware().DriverNotifyCalls();
  Boot.SignalReadyToBoot();
  EXPECT_EQ(Boot.Firmware().DriverNotifyCalls(), Before);
  EXPECT_TRUE(Boot.Firmware().Errors().empty());
}

}  // namespace
