// The simulated DXE firmware against the UEFI and PI rules it models.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fault_sweep.h"
#include "pool_fixture.h"
#include "support/firmware_tables.h"
#include "uefi/uefi.h"

namespace {

using sim::Service;

using SimFirmwareTest = PoolTest;

// A notification function receives only its event and a context pointer, so the list it appends to
// has to be reachable from here. It is set while an EventOrder is alive and null otherwise; a test
// whose events can fire must create its EventOrder before the first signal.
std::vector<std::string> *gOrder = nullptr;

// Reads the context as a null-terminated label and appends it, so the list shows which events ran
// and in what order. An event created with a null context must not be signalled, and the tests
// that pass one only create and close theirs.
VOID EFIAPI RecordNotify(EFI_EVENT, VOID *Context) {
  gOrder->push_back(static_cast<const char *>(Context));
}

// Closes the event from inside its own notification, while the firmware is still dispatching it.
// The label is recorded first, so the run is visible whatever the close returns.
VOID EFIAPI CloseSelf(EFI_EVENT Event, VOID *Context) {
  RecordNotify(Event, Context);
  EXPECT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
}

constexpr EFI_GUID kGroup = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// The tests copy these constants into locals because LocateProtocol, RegisterProtocolNotify and
// GetVariable take a pointer to a non-const GUID.
constexpr EFI_GUID kProtocol = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};

// Gives a test an empty order list and points gOrder at it for the life of the object. Only one
// may be alive at a time: a second would redirect the recording, and its destructor would leave
// gOrder null for the first.
class EventOrder {
 public:
  EventOrder() { gOrder = &Order; }
  ~EventOrder() { gOrder = nullptr; }
  std::vector<std::string> Order;
};

// Events are created as callback-1, notify, callback-2. The TPL_NOTIFY event overtakes callback-1
// although it was created later, while the two TPL_CALLBACK events keep their relative order.
TEST_F(SimFirmwareTest, GroupSignalRunsHigherTplFirstThenInSignalOrder) {
  EventOrder Seen;
  EFI_GUID Group = kGroup;
  EFI_EVENT Events[4];
  const char *Names[] = {"callback-1", "notify", "callback-2", "ungrouped"};
  for (int Index = 0; Index < 3; Index++) {
    ASSERT_EQ(
        gBootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, Index == 1 ? TPL_NOTIFY : TPL_CALLBACK,
                                     RecordNotify, Names[Index], &Group, &Events[Index]),
        EFI_SUCCESS);
  }
  // CreateEvent takes a non-const context, hence the cast; RecordNotify only reads it. This event
  // shares the TPL and function of the callbacks but has no group, so its label would appear in
  // the list if the signal spread beyond the group.
  ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify,
                                       const_cast<char *>(Names[3]), &Events[3]),
            EFI_SUCCESS);
  // Signalling one member signals the group, and only the group.
  EXPECT_EQ(gBootServices->SignalEvent(Events[2]), EFI_SUCCESS);
  // Comparing the whole list also proves that each member ran exactly once. The signal was given
  // to callback-2, yet callback-1 still runs before it.
  EXPECT_EQ(Seen.Order, (std::vector<std::string>{"notify", "callback-1", "callback-2"}));
  for (EFI_EVENT Event : Events) {
    EXPECT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
  }
}

TEST_F(SimFirmwareTest, EventMayCloseItselfAndThenNeverRuns) {
  EventOrder Seen;
  EFI_GUID Group = kGroup;
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(gBootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CloseSelf,
                                         const_cast<char *>("self"), &Group, &Event),
            EFI_SUCCESS);
  // The first signal runs CloseSelf, which takes the event out of the group. The second then finds
  // no member to run, so the list keeps its single entry.
  Firmware.SignalEventGroup(kGroup);
  Firmware.SignalEventGroup(kGroup);
  EXPECT_EQ(Seen.Order, std::vector<std::string>{"self"});
  EXPECT_EQ(Firmware.OpenDriverEvents(), 0u);
  // Closing it again is misuse, reported as such.
  EXPECT_EQ(gBootServices->CloseEvent(Event), EFI_INVALID_PARAMETER);
  // The one error comes from the second close. Closing from inside the notification was legal and
  // added none.
  EXPECT_EQ(Firmware.Errors().size(), 1u);
}

// Every notification of a driver event goes through the guard that whoever
// runs the image sets, and none of the simulation's own. Once one is
// stopped, the image's later notifications are recorded and not called.
TEST_F(SimFirmwareTest, DriverNotificationsGoThroughTheGuard) {
  EventOrder Seen;
  EFI_GUID Group = kGroup;
  EFI_EVENT Events[3];
  const char *Names[] = {"first", "second", "third"};
  for (int Index = 0; Index < 3; Index++) {
    ASSERT_EQ(
        gBootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify,
                                     const_cast<char *>(Names[Index]), &Group, &Events[Index]),
        EFI_SUCCESS);
  }
  int Guarded = 0;
  // The guard is handed the notification as a callable and decides whether to run it. Returning
  // true means the call completed; returning false tells the firmware that the image was stopped,
  // which affects every later notification of that image.
  Firmware.SetDriverCallGuard([&](const std::function<void()> &Call) {
    // The first call returns, the second is "stopped" before it ran.
    if (++Guarded == 1) {
      Call();
      return true;
    }
    return false;
  });
  // One signal queues all three members at the same TPL, so they come up in creation order: the
  // first runs, the second is stopped by the guard, and the third is recorded without being
  // offered to the guard at all.
  EXPECT_EQ(gBootServices->SignalEvent(Events[0]), EFI_SUCCESS);
  EXPECT_EQ(Seen.Order, std::vector<std::string>{"first"});
  EXPECT_EQ(Guarded, 2);
  EXPECT_EQ(Firmware.StoppedNotifications(), 1u);
  // The stopped attempt counts as a notification call, but the third event, which was never
  // attempted, does not.
  EXPECT_EQ(Firmware.DriverNotifyCalls(), 2u);
  // Notifications run at a raised TPL, and a stopped one must not leave that level behind.
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION);
  // The second event produces the stop message and the third the "not called" message, so there
  // are two errors at this point.
  EXPECT_EQ(Firmware.Errors(),
            (std::vector<std::string>{
                "a notification of the driver image was stopped (see the image's stop report); "
                "its later notifications are not called",
                "notification of an event of the stopped driver image: not called"}));
  Firmware.SignalEventGroup(kGroup);  // the simulation's own notification is not guarded
  EXPECT_EQ(Guarded, 2);
  // The group signal reaches the three events that are still open, and each adds one "not called"
  // error to the earlier two: 2 + 3 = 5.
  EXPECT_EQ(Firmware.Errors().size(), 5u);
  for (EFI_EVENT Event : Events) {
    // Close is called on the simulation instead of through the boot services table, and it
    // succeeds for events of a stopped image too.
    EXPECT_EQ(Firmware.Close(Event), EFI_SUCCESS);
  }
}

// Each call breaks one rule: a signal event needs a notification function, its TPL must lie above
// TPL_APPLICATION, and there must be somewhere to store the new event.
TEST_F(SimFirmwareTest, CreateEventChecksItsArguments) {
  EFI_EVENT Event = nullptr;
  EXPECT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &Event),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, RecordNotify, nullptr, &Event),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, nullptr, nullptr),
      EFI_INVALID_PARAMETER);
  // A rejected call must not leave a half-made event behind.
  EXPECT_EQ(Firmware.OpenDriverEvents(), 0u);
}

TEST_F(SimFirmwareTest, ProtocolNotifyFiresForLaterInstallsOnly) {
  EventOrder Seen;
  int Early = 1;
  int Late = 2;
  // Installed before the registration exists, so it must neither signal the event nor be returned
  // through the registration.
  Firmware.InstallProtocol(kProtocol, &Early);
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify,
                                       const_cast<char *>("installed"), &Event),
            EFI_SUCCESS);
  EFI_GUID Protocol = kProtocol;
  VOID *Registration = nullptr;
  ASSERT_EQ(gBootServices->RegisterProtocolNotify(&Protocol, Event, &Registration), EFI_SUCCESS);
  EXPECT_TRUE(Seen.Order.empty());

  Firmware.InstallProtocol(kProtocol, &Late);
  EXPECT_EQ(Seen.Order, std::vector<std::string>{"installed"});
  VOID *Interface = nullptr;
  // Locating through a registration steps over the interfaces installed since it was made, one per
  // call. Only Late qualifies, so the first call returns it and the next finds nothing.
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, Registration, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, &Late);
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, Registration, &Interface), EFI_NOT_FOUND);
  // Without a registration the search covers every installed interface, and the first one
  // installed is returned, even after the registration was used up.
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, &Early);

  // Closing the event ends the registration.
  EXPECT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
  EXPECT_EQ(Firmware.ActiveRegistrations(kProtocol), 0u);
  // The same install that fired the event before now leaves the list at one entry, because the
  // registration went with the event.
  Firmware.InstallProtocol(kProtocol, &Late);
  EXPECT_EQ(Seen.Order.size(), 1u);
}

TEST_F(SimFirmwareTest, LocateProtocolOfAnAbsentProtocol) {
  EFI_GUID Protocol = kProtocol;
  // Starts non-null so that the check below proves the failed lookup wrote null, and did not
  // merely leave the variable as it was.
  VOID *Interface = &Protocol;
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, nullptr, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ(Interface, nullptr);
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(SimFirmwareTest, GetVariableFollowsTheSizeRules) {
  // Ten bytes of 0xAB with attributes 7. The first read offers nine bytes, one short of what is
  // needed.
  Firmware.SetVariable(u"Setup", gSetupVariableGuid, 7, std::vector<uint8_t>(10, 0xAB));
  CHAR16 Name[] = u"Setup";
  EFI_GUID Vendor = gSetupVariableGuid;
  uint8_t Buffer[16] = {};
  UINTN Size = 9;
  EXPECT_EQ(gRuntimeServices->GetVariable(Name, &Vendor, nullptr, &Size, Buffer),
            EFI_BUFFER_TOO_SMALL);
  // A short buffer gets the required size written back and no data, so the caller can allocate 10
  // bytes and retry.
  EXPECT_EQ(Size, 10u);
  EXPECT_EQ(Buffer[0], 0);
  UINT32 Attributes = 0;
  // Size holds 10 after the failed call, so it is set again to the full 16. Success then lowers it
  // to the 10 bytes stored: index 9 is the last one written and index 10 keeps its zero.
  Size = sizeof(Buffer);
  EXPECT_EQ(gRuntimeServices->GetVariable(Name, &Vendor, &Attributes, &Size, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Size, 10u);
  EXPECT_EQ(Attributes, 7u);
  EXPECT_EQ(Buffer[9], 0xAB);
  EXPECT_EQ(Buffer[10], 0);
  EFI_GUID Other = kProtocol;
  // The vendor GUID is part of the key, so the same name under another vendor is a different
  // variable.
  EXPECT_EQ(gRuntimeServices->GetVariable(Name, &Other, nullptr, &Size, Buffer), EFI_NOT_FOUND);
  EXPECT_EQ(gRuntimeServices->GetVariable(Name, &Vendor, nullptr, nullptr, Buffer),
            EFI_INVALID_PARAMETER);
}

TEST_F(SimFirmwareTest, FaultsCountOnlyCallsThroughTheTables) {
  // Arms the second call only: the first and third succeed, and all three are counted, including
  // the one that failed.
  Firmware.FailCall(Service::LocateProtocol, 2, EFI_DEVICE_ERROR);
  int Interface = 0;
  Firmware.InstallProtocol(kProtocol, &Interface);  // the simulation's own: not counted
  EFI_GUID Protocol = kProtocol;
  VOID *Found = nullptr;
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, nullptr, &Found), EFI_DEVICE_ERROR);
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Calls(Service::LocateProtocol), 3u);
  EXPECT_EQ(Firmware.Calls(Service::InstallProtocolInterface), 0u);

  Firmware.SetBoardName(u"Quenlar");
  // GetPtr returns a pointer and no status, so an injected failure shows as null. Only the first
  // call fails, and the second returns the board name.
  Firmware.FailCall(Service::GetPtr, 1);
  Firmware.InstallPcdProtocol();
  VOID *Pcd = nullptr;
  EFI_GUID PcdGuid = gPcdProtocolGuid;
  ASSERT_EQ(gBootServices->LocateProtocol(&PcdGuid, nullptr, &Pcd), EFI_SUCCESS);
  EXPECT_EQ(static_cast<PCD_PROTOCOL *>(Pcd)->GetPtr(1), nullptr);
  EXPECT_EQ(
      std::u16string(static_cast<const char16_t *>(static_cast<PCD_PROTOCOL *>(Pcd)->GetPtr(1))),
      u"Quenlar");
}

// A fault for the Nth call alone, one from the Nth call on, and the count
// of calls that failed; clearing a service's faults lets its calls through.
TEST_F(SimFirmwareTest, FaultsForOneCallOrFromACallOn) {
  Firmware.SetVariable(u"Setup", gSetupVariableGuid, 7, std::vector<uint8_t>(4, 1));
  // The two faults stand side by side: call 2 fails alone with EFI_DEVICE_ERROR, call 3 passes,
  // and calls 4 and 5 fail with EFI_NOT_READY.
  Firmware.FailCall(Service::GetVariable, 2, EFI_DEVICE_ERROR);
  Firmware.Plan().FailCallsFrom(Service::GetVariable, 4, EFI_NOT_READY);
  CHAR16 Name[] = u"Setup";
  EFI_GUID Vendor = gSetupVariableGuid;
  uint8_t Buffer[4];
  auto Get = [&] {
    // GetVariable writes to Size, so each call starts from the full buffer size again.
    UINTN Size = sizeof(Buffer);
    return gRuntimeServices->GetVariable(Name, &Vendor, nullptr, &Size, Buffer);
  };
  const EFI_STATUS Expected[] = {EFI_SUCCESS, EFI_DEVICE_ERROR, EFI_SUCCESS, EFI_NOT_READY,
                                 EFI_NOT_READY};
  for (size_t Index = 0; Index < std::size(Expected); Index++) {
    EXPECT_EQ(Get(), Expected[Index]) << "call " << Index + 1;
  }
  // Calls 2, 4 and 5 failed.
  EXPECT_EQ(Firmware.Plan().FaultsInjected(Service::GetVariable), 3u);
  // Clearing disarms the faults but keeps both counters: call 6 succeeds and is counted, and the
  // number of injected faults stays at 3.
  Firmware.Plan().ClearFaults(Service::GetVariable);
  EXPECT_EQ(Get(), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Calls(Service::GetVariable), 6u);
  EXPECT_EQ(Firmware.Plan().FaultsInjected(Service::GetVariable), 3u);
}

// The fault sweep over a service's calls on one firmware: each GetVariable
// call of a run of two fails in turn with the sweep's status, alone or with
// every later one; the calls before the sweep do not count in its N.
TEST_F(SimFirmwareTest, SweepFailsEachCallOfAServiceInTurn) {
  Firmware.SetVariable(u"Setup", gSetupVariableGuid, 7, std::vector<uint8_t>(4, 1));
  CHAR16 Name[] = u"Setup";
  EFI_GUID Vendor = gSetupVariableGuid;
  auto Get = [&] {
    uint8_t Buffer[4];
    UINTN Size = sizeof(Buffer);
    return gRuntimeServices->GetVariable(Name, &Vendor, nullptr, &Size, Buffer);
  };
  // Uses up call 1 before the sweep starts. If the sweep numbered calls from the firmware's
  // beginning, its first fault would never fire and the expected runs would shift.
  Get();
  // The last run of each kind aims at a third call that a run of two never makes. Both calls
  // succeed, and that is how the sweep learns it has passed the last one.
  const struct {
    Persistence Kind;
    std::vector<std::vector<EFI_STATUS>> Statuses;  // per run, each call
  } Cases[] = {
      {Persistence::Alone,
       {{EFI_NOT_READY, EFI_SUCCESS}, {EFI_SUCCESS, EFI_NOT_READY}, {EFI_SUCCESS, EFI_SUCCESS}}},
      {Persistence::FromThenOn,
       {{EFI_NOT_READY, EFI_NOT_READY}, {EFI_SUCCESS, EFI_NOT_READY}, {EFI_SUCCESS, EFI_SUCCESS}}},
  };
  for (const auto &Case : Cases) {
    std::vector<EFI_STATUS> Run;
    std::vector<std::vector<EFI_STATUS>> Runs;
    std::vector<std::string> Described;
    // The first function is the run under fault, and the second is called after each run with the
    // fault that was armed. The result counts only runs in which the fault fired, so it is 2
    // although three runs are recorded.
    uint64_t Fired = SweepFaults(
        Firmware, FaultSite::Calls(Service::GetVariable, Case.Kind, EFI_NOT_READY),
        [&] {
          // Elements of a braced list are evaluated left to right, so the first status belongs to
          // the earlier call.
          Run = {Get(), Get()};
        },
        [&](const InjectedFault &Fault, bool) {
          Runs.push_back(Run);
          Described.push_back(Describe(Fault));
        });
    EXPECT_EQ(Fired, 2u);
    EXPECT_EQ(Runs, Case.Statuses);
    EXPECT_EQ(Described.front(), Case.Kind == Persistence::Alone
                                     ? "GetVariable call 1 alone failing"
                                     : "GetVariable call 1 and every later one failing");
  }
  // The sweep must leave no fault armed, which matters most after the kind that fails every later
  // call.
  EXPECT_EQ(Get(), EFI_SUCCESS);
  // One call before the sweeps, two sweeps of three runs with two calls each, and the one just
  // made: 1 + 12 + 1 = 14.
  EXPECT_EQ(Firmware.Calls(Service::GetVariable), 14u);
}

// The observer hears of each call once it is counted and before the service
// runs; an empty observer hears nothing more.
TEST_F(SimFirmwareTest, ObserverHearsEachCallBeforeItIsServed) {
  std::vector<std::pair<Service, uint64_t>> Heard;
  // Starts at a value the test never produces, so reading 0 afterwards proves that the observer
  // ran.
  size_t OpenWhenHeard = 99;
  Firmware.Plan().SetObserver([&](Service Called) {
    // Reading the count inside the observer shows that the call is already included: the first
    // CreateEvent is heard with 1, while the number of open events is still 0.
    Heard.emplace_back(Called, Firmware.Calls(Called));
    OpenWhenHeard = Firmware.OpenDriverEvents();
  });
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(
      gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, nullptr, &Event),
      EFI_SUCCESS);
  EXPECT_EQ(OpenWhenHeard, 0u);
  // The CloseEvent that follows is served as usual but not heard, so the list keeps one entry.
  Firmware.Plan().SetObserver(nullptr);
  EXPECT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
  EXPECT_EQ(Heard, (std::vector<std::pair<Service, uint64_t>>{{Service::CreateEvent, 1}}));
}

// The log keeps the latest calls only; the counts stay exact.
TEST_F(SimFirmwareTest, CallLogKeepsTheLatestCalls) {
  const size_t Capacity = sim::CallPlan::kLogCapacity;
  for (size_t Index = 0; Index < Capacity + 2; Index++) {
    // Restoring the level that is already current changes nothing, which makes it a harmless way
    // to fill the log.
    gBootServices->RestoreTPL(TPL_APPLICATION);
  }
  gBootServices->RaiseTPL(TPL_APPLICATION);
  std::vector<Service> Log = Firmware.CallLog();
  ASSERT_EQ(Log.size(), Capacity);
  // Capacity + 3 calls went into a log of Capacity entries, so the three oldest are gone. They
  // were all RestoreTPL: Capacity + 2 less 3 leaves Capacity - 1, with RaiseTPL last.
  EXPECT_EQ(std::count(Log.begin(), Log.end(), Service::RestoreTPL), Capacity - 1);
  EXPECT_EQ(Log.back(), Service::RaiseTPL);
  EXPECT_EQ(Firmware.Calls(Service::RestoreTPL), Capacity + 2);
  EXPECT_EQ(Firmware.Calls(Service::RaiseTPL), 1u);
  EXPECT_EQ(Firmware.Plan().TotalCalls(), Capacity + 3);
}

// One counter numbers every record the firmware keeps: the calls through the
// tables (with their arguments and statuses), the notifications they cause,
// the status codes and GCD records their handlers make and the MMIO
// accesses, in the order they happened; a watcher is asked first each time.
TEST_F(SimFirmwareTest, OneSequenceNumbersCallsNotificationsAndRecords) {
  EventOrder Seen;
  int Watched = 0;
  Firmware.Sequence().SetWatcher([&] { Watched++; });
  EFI_EVENT Event = nullptr;
  char Name[] = "first";
  ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, Name, &Event),
            EFI_SUCCESS);                                     // 1
  EXPECT_EQ(gBootServices->SignalEvent(Event), EFI_SUCCESS);  // 2, notification 3
  Firmware.Mmio().Write32(0xF00000B8, 0x10);                  // 4
  EFI_PHYSICAL_ADDRESS Base = 0xFEDC0000;
  EXPECT_EQ(Firmware.DxeServices()->AllocateMemorySpace(
                EfiGcdAllocateAddress, EfiGcdMemoryTypeMemoryMappedIo, 0, 0x1000, &Base,
                Firmware.DriverImageHandle(), nullptr),
            EFI_NOT_FOUND);  // 5, record 6
  EFI_GUID Protocol = kProtocol;
  EXPECT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);  // 7
  void *Interface = nullptr;
  EXPECT_EQ(gBootServices->LocateProtocol(&Protocol, nullptr, &Interface), EFI_NOT_FOUND);  // 8
  Firmware.Sequence().SetWatcher(nullptr);
  EXPECT_EQ(Watched, 8);
  EXPECT_EQ(Seen.Order, (std::vector<std::string>{"first"}));

  const std::vector<sim::ServiceCallRecord> &Calls = Firmware.ServiceCalls();
  ASSERT_EQ(Calls.size(), 5u);
  const std::vector<std::pair<Service, uint64_t>> Numbered = {{Service::CreateEvent, 1},
                                                              {Service::SignalEvent, 2},
                                                              {Service::AllocateMemorySpace, 5},
                                                              {Service::CloseEvent, 7},
                                                              {Service::LocateProtocol, 8}};
  for (size_t Index = 0; Index < Calls.size(); Index++) {
    EXPECT_EQ(Calls[Index].Called, Numbered[Index].first) << Index;
    EXPECT_EQ(Calls[Index].Seq, Numbered[Index].second) << Index;
  }
  // CreateEvent(Type, NotifyTpl, Notify, Context, Event): numbers as wide as
  // their types, and only whether each pointer is there.
  EXPECT_EQ(Calls[0].Arguments,
            (std::vector<sim::CallArgument>{
                sim::NumberArgument{EVT_NOTIFY_SIGNAL, 4}, sim::NumberArgument{TPL_CALLBACK, 8},
                sim::FunctionArgument{}, sim::PointerArgument{}, sim::PointerArgument{}}));
  EXPECT_EQ(Calls[0].Status, std::optional<EFI_STATUS>(EFI_SUCCESS));
  EXPECT_EQ(Calls[2].Status, std::optional<EFI_STATUS>(EFI_NOT_FOUND));
  // LocateProtocol(Protocol, Registration, Interface): the GUID itself.
  ASSERT_EQ(Calls[4].Arguments.size(), 3u);
  EXPECT_EQ(Calls[4].Arguments[0], sim::CallArgument(sim::GuidArgument{kProtocol}));
  EXPECT_EQ(Calls[4].Arguments[1], sim::CallArgument(sim::NullArgument{}));

  EXPECT_EQ(Firmware.Mmio().TraceSeqs(), (std::vector<uint64_t>{4}));
  ASSERT_EQ(Firmware.GcdCalls().size(), 1u);
  EXPECT_EQ(Firmware.GcdCalls()[0].Seq, 6u);
  const std::vector<sim::EventView> Events = Firmware.DriverEvents();
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].CreatedSeq, 1u);
  EXPECT_EQ(Events[0].NotifySeqs, (std::vector<uint64_t>{3}));
}

// Every service has one name, found back from it; nothing else is a name.
TEST(ServiceNameTest, NamesAreExactAndOnlyStatusBearingServicesFail) {
  for (Service Called : sim::kServices) {
    EXPECT_EQ(sim::ServiceFromName(sim::ServiceName(Called)), Called) << Called;
  }
  for (const char *Other : {"", "GetVariabel", "getvariable", "GetVariable ", "Service"}) {
    EXPECT_EQ(sim::ServiceFromName(Other), std::nullopt) << Other;
  }
  EXPECT_EQ(sim::ServiceName(Service::GetMemorySpaceDescriptor), "GetMemorySpaceDescriptor");
  EXPECT_FALSE(sim::CanFail(Service::RaiseTPL));
  EXPECT_FALSE(sim::CanFail(Service::RestoreTPL));
  EXPECT_TRUE(sim::CanFail(Service::GetPtr));
  EXPECT_FALSE(sim::CanFail(Service::CopyMem));
  EXPECT_FALSE(sim::CanFail(Service::LoadImage));
  EXPECT_TRUE(sim::CanFail(Service::CalculateCrc32));
  // Four served services have no result to fail with (RaiseTPL, RestoreTPL,
  // CopyMem, SetMem); the 28 boot services that are not provided cannot
  // fail either.
  EXPECT_EQ(sim::FailableServiceNames().size(), sim::kServiceCount - 4 - 28);
}

TEST_F(SimFirmwareTest, TplServicesAreCountedButCannotFail) {
  // Arming a fault that could never show is refused at once, so a test cannot wrongly believe it
  // covered a failure. The refused request does not count as a call.
  EXPECT_THROW(Firmware.FailCall(Service::RaiseTPL, 1), std::invalid_argument);
  EFI_TPL Old = gBootServices->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(Old, TPL_APPLICATION);
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_NOTIFY);
  gBootServices->RestoreTPL(Old);
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION);
  EXPECT_EQ(Firmware.Calls(Service::RaiseTPL), 1u);
  EXPECT_EQ(Firmware.Calls(Service::RestoreTPL), 1u);
  EXPECT_EQ(Firmware.CallLog(), (std::vector<Service>{Service::RaiseTPL, Service::RestoreTPL}));
  EXPECT_TRUE(Firmware.Errors().empty());
}

TEST_F(SimFirmwareTest, DxeServicesAreFoundThroughTheConfigurationTable) {
  EFI_SYSTEM_TABLE *St = Firmware.SystemTable();
  bool Found = false;
  for (UINTN Index = 0; Index < St->NumberOfTableEntries; Index++) {
    if (GuidEqual(St->ConfigurationTable[Index].VendorGuid, gEfiDxeServicesTableGuid)) {
      // Finding the GUID is not enough: the entry must point to the same table that the simulation
      // hands out directly.
      Found = St->ConfigurationTable[Index].VendorTable == Firmware.DxeServices();
    }
  }
  EXPECT_TRUE(Found);
  Firmware.RemoveDxeServicesTable();
  // The count and the entries are read afresh from the same system table, so this sees what a
  // driver would find when it scans after the removal.
  for (UINTN Index = 0; Index < St->NumberOfTableEntries; Index++) {
    EXPECT_FALSE(GuidEqual(St->ConfigurationTable[Index].VendorGuid, gEfiDxeServicesTableGuid));
  }
}

// GCD rules, through the DXE services table, with the CPU protocol that
// attributes need installed.
class SimGcdTest : public SimFirmwareTest {
 protected:
  // The base fixture is set up first, because the protocols are installed into its firmware.
  void SetUp() override {
    SimFirmwareTest::SetUp();
    Firmware.InstallArchProtocols();
  }
  EFI_DXE_SERVICES *Dxe() { return Firmware.DxeServices(); }
  // Looks up the descriptor that covers an address, which need not be the start of its range. A
  // failed lookup fails the test but does not end it, and the caller then sees a zeroed
  // descriptor.
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR Describe(uint64_t Address) {
    EFI_GCD_MEMORY_SPACE_DESCRIPTOR Descriptor = {};
    EXPECT_EQ(Dxe()->GetMemorySpaceDescriptor(Address, &Descriptor), EFI_SUCCESS);
    return Descriptor;
  }
  // A made-up owner. The tests only compare its value, and it has to be non-null because a null
  // handle marks space that nobody owns.
  EFI_HANDLE Image = reinterpret_cast<EFI_HANDLE>(0x1000);
};

TEST_F(SimGcdTest, AddsOnlyOverNonExistentSpace) {
  EXPECT_EQ(Dxe()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x10000, 0x2000, 0x1),
            EFI_SUCCESS);
  // 0x11000 to 0x12FFF overlaps the last page of the range just added. The whole request is
  // refused, including its free half, which is why 0x12000 is still non-existent below.
  EXPECT_EQ(Dxe()->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x11000, 0x2000, 0x1),
            EFI_ACCESS_DENIED);
  EXPECT_EQ(Dxe()->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x20000, 0, 0x1),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Dxe()->AddMemorySpace(EfiGcdMemoryTypeNonExistent, 0x20000, 0x1000, 0x1),
            EFI_INVALID_PARAMETER);
  // 0x11FFF is the last byte of the range, and the descriptor returned still describes the range
  // from its base.
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR Added = Describe(0x11FFF);
  EXPECT_EQ(Added.BaseAddress, 0x10000u);
  EXPECT_EQ(Added.Length, 0x2000u);
  EXPECT_EQ(Added.Capabilities, 0x1u);
  EXPECT_EQ(Describe(0x12000).GcdMemoryType, EfiGcdMemoryTypeNonExistent);
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR Beyond;
  // Non-existent space inside the map has a descriptor; an address beyond the end of the map has
  // none and is reported as not found.
  EXPECT_EQ(Dxe()->GetMemorySpaceDescriptor(1ULL << 60, &Beyond), EFI_NOT_FOUND);
}

TEST_F(SimGcdTest, AllocatesByAddressOnlyFreeSpaceOfTheAskedType) {
  ASSERT_EQ(Dxe()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x10000, 0x3000, 0x1),
            EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS Base = 0x11000;
  // The address is free but its type is memory-mapped I/O, so a request for reserved space does
  // not match it.
  EXPECT_EQ(Dxe()->AllocateMemorySpace(EfiGcdAllocateAddress, EfiGcdMemoryTypeReserved, 0, 0x1000,
                                       &Base, Image, nullptr),
            EFI_NOT_FOUND);
  EXPECT_EQ(Dxe()->AllocateMemorySpace(EfiGcdAllocateAddress, EfiGcdMemoryTypeMemoryMappedIo, 0,
                                       0x1000, &Base, Image, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Dxe()->AllocateMemorySpace(EfiGcdAllocateAddress, EfiGcdMemoryTypeMemoryMappedIo, 0,
                                       0x1000, &Base, Image, nullptr),
            EFI_NOT_FOUND);  // owned now
  Base = 0x12000;
  // The request covers 0x12000 to 0x13FFF, but the added range ends at 0x12FFF. An allocation must
  // fit entirely, so the free first page is not handed out alone.
  EXPECT_EQ(Dxe()->AllocateMemorySpace(EfiGcdAllocateAddress, EfiGcdMemoryTypeMemoryMappedIo, 0,
                                       0x2000, &Base, Image, nullptr),
            EFI_NOT_FOUND);  // runs into non-existent space
  // The owned page is its own descriptor between two unowned ones.
  EXPECT_EQ(Describe(0x10000).Length, 0x1000u);
  EXPECT_EQ(Describe(0x11000).ImageHandle, Image);
  EXPECT_EQ(Describe(0x12000).ImageHandle, nullptr);
}

TEST_F(SimGcdTest, SearchesBelowALimitFromEitherEnd) {
  ASSERT_EQ(Dxe()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x10000, 0x10000, 0x1),
            EFI_SUCCESS);
  // A limit is the highest address an allocation may touch. With 0x11FFF, the topmost 0x1000 bytes
  // start at 0x11000; with 0x10FFE, only 0xFFF bytes of the range lie within it, too few for the
  // request. The cases share one map, so what an earlier one allocated stays owned for the later
  // ones.
  const struct {
    EFI_GCD_ALLOCATE_TYPE Type;
    EFI_PHYSICAL_ADDRESS Limit;
    EFI_STATUS Status;
    EFI_PHYSICAL_ADDRESS Base;
  } Cases[] = {
      // The range crosses the limit: only the part below it counts.
      {EfiGcdAllocateMaxAddressSearchTopDown, 0x11FFF, EFI_SUCCESS, 0x11000},
      {EfiGcdAllocateMaxAddressSearchBottomUp, 0x11FFF, EFI_SUCCESS, 0x10000},
      {EfiGcdAllocateMaxAddressSearchTopDown, 0x10FFE, EFI_NOT_FOUND, 0},
      {EfiGcdAllocateAnySearchTopDown, 0, EFI_SUCCESS, 0x1F000},
  };
  for (const auto &Case : Cases) {
    // Base is read as the limit and overwritten with the address found, so it has to be a fresh
    // copy for each case.
    EFI_PHYSICAL_ADDRESS Base = Case.Limit;
    EXPECT_EQ(Dxe()->AllocateMemorySpace(Case.Type, EfiGcdMemoryTypeMemoryMappedIo, 0, 0x1000,
                                         &Base, Image, nullptr),
              Case.Status)
        << "type " << Case.Type << " limit " << Case.Limit;
    // A failed search has no address to check, and the 0 in its row is only a filler.
    if (Case.Status == EFI_SUCCESS) {
      EXPECT_EQ(Base, Case.Base);
      EXPECT_EQ(Describe(Base).ImageHandle, Image);
    }
  }
}

TEST_F(SimGcdTest, SetsAttributesWithinTheCapabilitiesAndMerges) {
  // The capabilities hold EFI_MEMORY_UC and EFI_MEMORY_RUNTIME but not EFI_MEMORY_WB, so
  // write-back is refused below.
  ASSERT_EQ(
      Dxe()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x10000, 0x2000, 0x8000000000000001),
      EFI_SUCCESS);
  EXPECT_EQ(Dxe()->SetMemorySpaceAttributes(0x10000, 0x1000, EFI_MEMORY_WB), EFI_UNSUPPORTED);
  // UC is allowed here, but 0x11000 to 0x12FFF runs past the end of the range at 0x11FFF, and the
  // part beyond has no such capability.
  EXPECT_EQ(Dxe()->SetMemorySpaceAttributes(0x11000, 0x2000, EFI_MEMORY_UC), EFI_UNSUPPORTED);
  EXPECT_EQ(Dxe()->SetMemorySpaceAttributes(0x10000, 0x1000, EFI_MEMORY_UC), EFI_SUCCESS);
  // Changing one page splits the range in two, and the second page keeps its attributes of 0.
  EXPECT_EQ(Describe(0x10000).Length, 0x1000u);
  EXPECT_EQ(Describe(0x10000).Attributes, EFI_MEMORY_UC);
  EXPECT_EQ(Describe(0x11000).Attributes, 0u);
  // Once both pages carry the same attributes they become one descriptor again, and the length
  // returns to 0x2000.
  EXPECT_EQ(Dxe()->SetMemorySpaceAttributes(0x11000, 0x1000, EFI_MEMORY_UC), EFI_SUCCESS);
  EXPECT_EQ(Describe(0x10000).Length, 0x2000u);
}

TEST_F(SimGcdTest, IoSpaceKeepsItsOwnMap) {
  EXPECT_EQ(Dxe()->AddIoSpace(EfiGcdIoTypeIo, 0x400, 0x20), EFI_SUCCESS);
  // Ports 0x410 to 0x42F overlap the range 0x400 to 0x41F, so I/O space refuses overlaps just as
  // memory space does.
  EXPECT_EQ(Dxe()->AddIoSpace(EfiGcdIoTypeIo, 0x410, 0x20), EFI_ACCESS_DENIED);
  EFI_PHYSICAL_ADDRESS Base = 0x400;
  EXPECT_EQ(
      Dxe()->AllocateIoSpace(EfiGcdAllocateAddress, EfiGcdIoTypeIo, 0, 0x20, &Base, Image, nullptr),
      EFI_SUCCESS);
  EFI_GCD_IO_SPACE_DESCRIPTOR Descriptor = {};
  // 0x41F is the last port of the allocation, so the whole range has the new owner.
  EXPECT_EQ(Dxe()->GetIoSpaceDescriptor(0x41F, &Descriptor), EFI_SUCCESS);
  EXPECT_EQ(Descriptor.ImageHandle, Image);
  // I/O space ends at port 0xFFFF, so this is the first address outside its map.
  EXPECT_EQ(Dxe()->GetIoSpaceDescriptor(0x10000, &Descriptor), EFI_NOT_FOUND);
  // The same number as a memory address is untouched by everything done to the ports.
  EXPECT_EQ(Describe(0x400).GcdMemoryType, EfiGcdMemoryTypeNonExistent);
}

}  // namespace
