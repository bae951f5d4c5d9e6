// The simulated firmware checks its callers as UEFI and PI firmware does:
// a deliberately misbehaving caller, calling through the real tables as the
// driver does, gets the status the firmware gives and leaves the violation
// in the firmware's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pool_fixture.h"
#include "support/firmware_tables.h"
#include "uefi/uefi.h"

namespace {

using Errors = std::vector<std::string>;

// Misuses a simulated UEFI firmware through its boot, runtime and DXE service tables and compares
// both the returned status and the exact error text left in Firmware.Errors(). Most checks are
// tables of cases run by parameterized tests, where a null Refusal means that nothing may be
// recorded. The error list grows with each violation, so a test that loops over several cases
// notes its size first and looks only at what was added. Helpers that must not leave records of
// their own go to the Firmware object directly instead of through the tables.
constexpr EFI_GUID kGroup = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kProtocol = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};

// Stands in wherever an event needs a notify function but the test does not care whether it runs;
// a notify type with a null function would be refused.
VOID EFIAPI Ignore(EFI_EVENT, VOID *) {}

using CallerChecksTest = PoolTest;

// --- CreateEvent and CreateEventEx ------------------------------------------

struct CreateCase {
  // Becomes the end of the generated test's name, so it must be unique within the table and hold
  // only letters, digits and underscores.
  const char *Name;
  bool Ex;  // through CreateEventEx with a group
  UINT32 Type;
  EFI_TPL Tpl;
  // When false, a null notify function is passed.
  bool WithNotify;
  bool WithEvent;       // an Event pointer is given
  const char *Refusal;  // the error recorded; null when the call succeeds
};

const CreateCase kCreateCases[] = {
    {"SignalAtCallback", false, EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true, true, nullptr},
    {"WaitAtNotify", false, EVT_NOTIFY_WAIT, TPL_NOTIFY, true, true, nullptr},
    {"GroupAtNotify", true, EVT_NOTIFY_SIGNAL, TPL_NOTIFY, true, true, nullptr},
    // Without a notify type the TPL and the function are not looked at.
    {"TimerWithoutNotification", false, EVT_TIMER, 5, false, true, nullptr},
    {"ExitBootServicesType", false, 0x00000201, TPL_CALLBACK, true, true, nullptr},
    {"UndefinedBitOne", false, 0x00000001, TPL_CALLBACK, true, true,
     "CreateEvent of type 0x00000001, which has undefined bits"},
    {"UndefinedBitSixteen", true, EVT_NOTIFY_SIGNAL | 0x10000, TPL_CALLBACK, true, true,
     "CreateEventEx of type 0x00010200, which has undefined bits"},
    {"SignalAndWait", false, EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, true, true,
     "CreateEvent of type 0x00000300, both notify-signal and notify-wait"},
    {"OwnGroupTypeWithAGroup", true, 0x00000201, TPL_CALLBACK, true, true,
     "CreateEventEx of type 0x00000201, which names its own group, with an event group"},
    {"NoNotifyFunction", false, EVT_NOTIFY_SIGNAL, TPL_CALLBACK, false, true,
     "CreateEvent of notify type 0x00000200 without a notify function"},
    // Notifications run above TPL_APPLICATION and at most at TPL_HIGH_LEVEL.
    {"TplApplication", false, EVT_NOTIFY_SIGNAL, TPL_APPLICATION, true, true,
     "CreateEvent with notify TPL 4: a notification runs above TPL_APPLICATION, at most at "
     "TPL_HIGH_LEVEL"},
    {"TplBelowApplication", true, EVT_NOTIFY_WAIT, 3, true, true,
     "CreateEventEx with notify TPL 3: a notification runs above TPL_APPLICATION, at most at "
     "TPL_HIGH_LEVEL"},
    {"TplFive", false, EVT_NOTIFY_SIGNAL, 5, true, true, nullptr},
    {"TplHighLevel", true, EVT_NOTIFY_WAIT, TPL_HIGH_LEVEL, true, true, nullptr},
    {"TplHighLevelSignal", false, EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL, true, true, nullptr},
    {"TplAboveHighLevel", false, EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL + 1, true, true,
     "CreateEvent with notify TPL 32: a notification runs above TPL_APPLICATION, at most at "
     "TPL_HIGH_LEVEL"},
    {"NullEventPointer", true, EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true, false,
     "CreateEventEx with a null Event pointer"},
};

// Joins the firmware fixture with the table row, so each row runs as its own test with newly built
// fixture members.
class CreateEventCheckTest : public CallerChecksTest,
                             public ::testing::WithParamInterface<CreateCase> {};

// GoogleTest finds this overload by argument type and prints the row's name in failures instead of
// its raw bytes.
void PrintTo(const CreateCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

TEST_P(CreateEventCheckTest, RefusesWhatUefiRefuses) {
  const CreateCase &Case = GetParam();
  // The service takes a pointer to a modifiable GUID, so the constant is copied first.
  EFI_GUID Group = kGroup;
  // Starts as null so that a refused call can be shown to have left it alone.
  EFI_EVENT Event = nullptr;
  EFI_EVENT *Into = Case.WithEvent ? &Event : nullptr;
  EFI_EVENT_NOTIFY Notify = Case.WithNotify ? Ignore : nullptr;
  EFI_STATUS Status =
      Case.Ex ? gBootServices->CreateEventEx(Case.Type, Case.Tpl, Notify, nullptr, &Group, Into)
              : gBootServices->CreateEvent(Case.Type, Case.Tpl, Notify, nullptr, Into);
  if (Case.Refusal == nullptr) {
    EXPECT_EQ(Status, EFI_SUCCESS);
    EXPECT_EQ(Firmware.Errors(), Errors{});
    EXPECT_EQ(Firmware.OpenDriverEvents(), 1u);
    // Closing also proves that the handle given out is a live event.
    EXPECT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
    return;
  }
  EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Event, nullptr);
  // Comparing the whole list, not just its last entry, also catches a second check firing on the
  // same call.
  EXPECT_EQ(Firmware.Errors(), Errors{Case.Refusal});
  // A refusal must come before an event is made, or one would stay open with no handle for the
  // caller to close.
  EXPECT_EQ(Firmware.OpenDriverEvents(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateEventCheckTest, ::testing::ValuesIn(kCreateCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// --- Events after CloseEvent -------------------------------------------------

enum class Use { Signal, Close, RegisterNotify };

struct UseCase {
  const char *Name;
  Use What;
  // Picks between two kinds of bad handle with the same status but different messages: one the
  // firmware once gave out, and one it never did.
  bool EverAnEvent;  // the handle was an event, now closed; else never one
  const char *Refusal;
};

// Three uses times two kinds of bad handle give the six rows, so a new value of Use needs two rows
// here and a branch in the test's switch.
const UseCase kUseCases[] = {
    {"SignalAfterClose", Use::Signal, true, "SignalEvent of an event that is already closed"},
    {"CloseAfterClose", Use::Close, true, "CloseEvent of an event that is already closed"},
    {"RegisterAfterClose", Use::RegisterNotify, true,
     "RegisterProtocolNotify of an event that is already closed"},
    {"SignalOfANonEvent", Use::Signal, false, "SignalEvent of a handle that is not an event"},
    {"CloseOfANonEvent", Use::Close, false, "CloseEvent of a handle that is not an event"},
    {"RegisterANonEvent", Use::RegisterNotify, false,
     "RegisterProtocolNotify of a handle that is not an event"},
};

class ClosedEventTest : public CallerChecksTest, public ::testing::WithParamInterface<UseCase> {};

void PrintTo(const UseCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

// Shared by all tests that use CountNotify, so a test that checks it must reset it first.
int gNotified = 0;

VOID EFIAPI CountNotify(EFI_EVENT, VOID *) {
  gNotified++;
}

// Makes a stale or foreign handle, uses it once, and then installs the protocol to see whether the
// refused use left anything behind.
TEST_P(ClosedEventTest, IsRefusedAndRecorded) {
  const UseCase &Case = GetParam();
  gNotified = 0;
  int NotAnEvent = 0;
  // The address of a local int serves as a handle that the firmware cannot have issued.
  // CreateEvent overwrites it when the row asks for a closed event.
  EFI_EVENT Event = &NotAnEvent;
  if (Case.EverAnEvent) {
    ASSERT_EQ(
        gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, nullptr, &Event),
        EFI_SUCCESS);
    ASSERT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
  }
  EFI_GUID Protocol = kProtocol;
  // Only the RegisterNotify rows use this. It stays null for the others.
  VOID *Registration = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  switch (Case.What) {
    case Use::Signal:
      Status = gBootServices->SignalEvent(Event);
      break;
    case Use::Close:
      Status = gBootServices->CloseEvent(Event);
      break;
    case Use::RegisterNotify:
      Status = gBootServices->RegisterProtocolNotify(&Protocol, Event, &Registration);
      break;
  }
  EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Firmware.Errors(), Errors{Case.Refusal});
  // Installing the protocol would signal an event registered for it. If the refused registration
  // had been kept, CountNotify could run here and the count below would no longer be 0.
  Firmware.InstallProtocol(kProtocol, &NotAnEvent);
  EXPECT_EQ(gNotified, 0);
  // Catches a registration that was stored even if its event did not fire.
  EXPECT_EQ(Firmware.ActiveRegistrations(kProtocol), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedEventTest, ::testing::ValuesIn(kUseCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// A closed event's record is freed; its view stays for the report, and its
// handle is never given to a later event.
TEST_F(CallerChecksTest, ClosedEventsAreFreedAndKeepTheirView) {
  std::vector<EFI_EVENT> Handles;
  for (int Round = 0; Round < 100; Round++) {
    EFI_EVENT Event = nullptr;
    ASSERT_EQ(
        gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, nullptr, &Event),
        EFI_SUCCESS);
    ASSERT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
    // Handles are kept in creation order, which is also the order DriverEvents is expected to
    // report below.
    Handles.push_back(Event);
  }
  for (int Round = 0; Round < 50; Round++) {
    // These 50 signals must add neither live records nor driver views: the counts below stay at 0
    // and 100.
    Firmware.SignalEventGroup(kGroup);  // the simulation's own event each time
  }
  EXPECT_EQ(Firmware.Events().LiveRecords(), 0u);
  std::vector<sim::EventView> Views = Firmware.DriverEvents();
  ASSERT_EQ(Views.size(), 100u);
  for (size_t Index = 0; Index < Views.size(); Index++) {
    EXPECT_EQ(Views[Index].Handle, Handles[Index]);
    EXPECT_TRUE(Views[Index].Closed);
    // Compares each handle with all earlier ones, so reuse is caught even when it is not
    // immediate. ASSERT ends the test at the first repeat, as one reused handle could otherwise
    // produce a long run of failures.
    for (size_t Earlier = 0; Earlier < Index; Earlier++) {
      ASSERT_NE(Handles[Earlier], Handles[Index]);
    }
  }
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

// What a report shows of each driver event: type, notify TPL, function,
// context, and the group or the protocol that signals it.
TEST_F(CallerChecksTest, DriverEventsShowWhatSignalsThem) {
  // Only its address matters: the view must give back the very pointer passed as the context.
  int Context = 0;
  EFI_GUID Group = kGroup;
  EFI_GUID Protocol = kProtocol;
  EFI_EVENT Grouped = nullptr;
  EFI_EVENT Registered = nullptr;
  // The two events differ in every property compared below, so a view that mixed them up, or
  // reported a fixed value, would fail.
  ASSERT_EQ(gBootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CountNotify, &Context,
                                         &Group, &Grouped),
            EFI_SUCCESS);
  ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_WAIT, TPL_CALLBACK, Ignore, nullptr, &Registered),
            EFI_SUCCESS);
  VOID *Registration = nullptr;
  ASSERT_EQ(gBootServices->RegisterProtocolNotify(&Protocol, Registered, &Registration),
            EFI_SUCCESS);
  // Closed before the views are read, to show that type, function and protocol outlive the event.
  // The first event stays open for contrast.
  ASSERT_EQ(gBootServices->CloseEvent(Registered), EFI_SUCCESS);

  std::vector<sim::EventView> Views = Firmware.DriverEvents();
  ASSERT_EQ(Views.size(), 2u);
  EXPECT_EQ(Views[0].Type, EVT_NOTIFY_SIGNAL);
  EXPECT_EQ(Views[0].Tpl, TPL_NOTIFY);
  EXPECT_EQ(Views[0].Notify, &CountNotify);
  EXPECT_EQ(Views[0].Context, &Context);
  // Asserted rather than expected, because the next line dereferences it.
  ASSERT_TRUE(Views[0].Group);
  EXPECT_TRUE(GuidEqual(*Views[0].Group, kGroup));
  EXPECT_FALSE(Views[0].Protocol);
  EXPECT_FALSE(Views[0].Closed);
  EXPECT_EQ(Views[1].Type, EVT_NOTIFY_WAIT);
  EXPECT_EQ(Views[1].Tpl, TPL_CALLBACK);
  EXPECT_EQ(Views[1].Notify, &Ignore);
  EXPECT_EQ(Views[1].Context, nullptr);
  EXPECT_FALSE(Views[1].Group);
  ASSERT_TRUE(Views[1].Protocol);
  EXPECT_TRUE(GuidEqual(*Views[1].Protocol, kProtocol));
  EXPECT_TRUE(Views[1].Closed);
  EXPECT_EQ(gBootServices->CloseEvent(Grouped), EFI_SUCCESS);
}

// --- The TPL of the caller ---------------------------------------------------------

struct TplCase {
  const char *Name;
  // The level the test raises to before the call. The order is TPL_APPLICATION (4), TPL_CALLBACK
  // (8), TPL_NOTIFY (16), TPL_HIGH_LEVEL (31).
  EFI_TPL At;
  // A call of one service, undone where it did something.
  std::function<void(sim::SimFirmware &)> Call;
  const char *Refusal;  // null: the service may be called at that TPL
};

VOID *gLocated = nullptr;

// The status is ignored, because only the TPL check matters here and that is recorded whether or
// not the protocol is found.
void Locate(sim::SimFirmware &) {
  EFI_GUID Protocol = kProtocol;
  gBootServices->LocateProtocol(&Protocol, nullptr, &gLocated);
}

// Both calls are made at the raised TPL, so above the limit this helper leaves two records, one
// for AllocatePool and one for FreePool. The test adds the second to its expectation by the case's
// name.
void Allocate(sim::SimFirmware &) {
  VOID *Block = nullptr;
  ASSERT_EQ(gBootServices->AllocatePool(EfiBootServicesData, 4, &Block), EFI_SUCCESS);
  ASSERT_EQ(gBootServices->FreePool(Block), EFI_SUCCESS);
}

// Like Allocate, it leaves a second record above the limit, here from CloseEvent.
void Create(sim::SimFirmware &) {
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Ignore, nullptr, &Event),
            EFI_SUCCESS);
  gBootServices->CloseEvent(Event);
}

// The event is created and closed on the Firmware object, so SignalEvent is the only call made
// through the table. Going through CreateEvent and CloseEvent would add their own TPL records, and
// the row expects none.
void Signal(sim::SimFirmware &Firmware) {
  EFI_EVENT Event =
      Firmware.CreateSimEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Ignore, nullptr, nullptr);
  gBootServices->SignalEvent(Event);
  Firmware.Close(Event);
}

// Asks with size 0 and no buffer, a plain size query. The null Data is no misuse here, since no
// variable fits in zero bytes, so the TPL is all that can be recorded.
void ReadSetup(sim::SimFirmware &) {
  CHAR16 Name[] = u"Setup";
  EFI_GUID Vendor = gSetupVariableGuid;
  UINTN Size = 0;
  gRuntimeServices->GetVariable(Name, &Vendor, nullptr, &Size, nullptr);
}

void Install(sim::SimFirmware &) {
  // A null handle asks the service to make a new one for the interface.
  EFI_HANDLE Handle = nullptr;
  EFI_GUID Protocol = kProtocol;
  gBootServices->InstallProtocolInterface(&Handle, &Protocol, EFI_NATIVE_INTERFACE, nullptr);
}

void AddSpace(sim::SimFirmware &Firmware) {
  // Base and length are whole 4 KiB pages, so the TPL is the only thing wrong with the call.
  Firmware.DxeServices()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x10000, 0x1000, 0);
}

void BoardName(sim::SimFirmware &Firmware) {
  Firmware.SetBoardName(u"Quenlar");
  Firmware.InstallPcdProtocol();
  EFI_GUID Guid = gPcdProtocolGuid;
  VOID *Pcd = nullptr;
  // Looks the protocol up in the firmware's own database. LocateProtocol from the table would be
  // recorded at TPL_HIGH_LEVEL as well, while the row expects GetPtr's record alone.
  ASSERT_EQ(Firmware.Protocols().Locate(&Guid, nullptr, &Pcd), EFI_SUCCESS);
  static_cast<PCD_PROTOCOL *>(Pcd)->GetPtr(1);
}

// Services with a limit are tried at it or above it. GetVariable has the lower limit,
// TPL_CALLBACK, so it is already refused at TPL_NOTIFY, where LocateProtocol and AllocatePool
// still pass. SignalEvent may be called even at TPL_HIGH_LEVEL. "Refused" here means recorded
// only.
const TplCase kTplCases[] = {
    {"LocateProtocolAtNotify", TPL_NOTIFY, Locate, nullptr},
    {"LocateProtocolAtHighLevel", TPL_HIGH_LEVEL, Locate,
     "LocateProtocol called at TPL_HIGH_LEVEL, above TPL_NOTIFY, the highest its callers may run "
     "at"},
    {"InstallProtocolAtHighLevel", TPL_HIGH_LEVEL, Install,
     "InstallProtocolInterface called at TPL_HIGH_LEVEL, above TPL_NOTIFY, the highest its "
     "callers may run at"},
    {"GetVariableAtCallback", TPL_CALLBACK, ReadSetup, nullptr},
    {"GetVariableAtNotify", TPL_NOTIFY, ReadSetup,
     "GetVariable called at TPL_NOTIFY, above TPL_CALLBACK, the highest its callers may run at"},
    {"AllocatePoolAtNotify", TPL_NOTIFY, Allocate, nullptr},
    {"AllocatePoolAtHighLevel", TPL_HIGH_LEVEL, Allocate,
     "AllocatePool called at TPL_HIGH_LEVEL, above TPL_NOTIFY, the highest its callers may run at"},
    {"CreateEventAtHighLevel", TPL_HIGH_LEVEL, Create,
     "CreateEvent called at TPL_HIGH_LEVEL, above TPL_NOTIFY, the highest its callers may run at"},
    {"SignalEventAtHighLevel", TPL_HIGH_LEVEL, Signal, nullptr},
    {"AddMemorySpaceAtHighLevel", TPL_HIGH_LEVEL, AddSpace,
     "AddMemorySpace called at TPL_HIGH_LEVEL, above TPL_NOTIFY, the highest its callers may run "
     "at"},
    {"GetPtrAtHighLevel", TPL_HIGH_LEVEL, BoardName,
     "GetPtr called at TPL_HIGH_LEVEL, above TPL_NOTIFY, the highest its callers may run at"},
};

class CallerTplTest : public CallerChecksTest, public ::testing::WithParamInterface<TplCase> {};

void PrintTo(const TplCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

// The misuse is recorded, once, and the call is served all the same: UEFI
// gives no status for it. AllocatePool's and FreePool's records show that
// the TPL a call is made at is what counts, not the one of the service.
TEST_P(CallerTplTest, RecordsACallFromAboveItsLimit) {
  const TplCase &Case = GetParam();
  // The returned level is handed back to RestoreTPL after the call, and the last check confirms
  // that the helper did not leave the TPL changed.
  const EFI_TPL Old = gBootServices->RaiseTPL(Case.At);
  Case.Call(Firmware);
  gBootServices->RestoreTPL(Old);
  Errors Expected;
  if (Case.Refusal != nullptr) {
    Expected.push_back(Case.Refusal);
    // Tied to the row's name in kTplCases: renaming the row there without changing it here makes
    // the test fail for want of the FreePool record.
    if (std::string(Case.Name) == "AllocatePoolAtHighLevel") {
      Expected.push_back(
          "FreePool called at TPL_HIGH_LEVEL, above TPL_NOTIFY, the highest its "
          "callers may run at");
    }
    if (std::string(Case.Name) == "CreateEventAtHighLevel") {
      Expected.push_back(
          "CloseEvent called at TPL_HIGH_LEVEL, above TPL_NOTIFY, the highest its "
          "callers may run at");
    }
  }
  EXPECT_EQ(Firmware.Errors(), Expected);
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION);
}

INSTANTIATE_TEST_SUITE_P(Services, CallerTplTest, ::testing::ValuesIn(kTplCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// A notification runs at its event's TPL: what it calls is checked there.
VOID EFIAPI ReadSetupFromNotification(EFI_EVENT, VOID *) {
  // A notify function gets only the event and its context, so the running simulation is fetched
  // through Active().
  ReadSetup(*sim::SimFirmware::Active());
}

TEST_F(CallerChecksTest, ANotificationCallsAtItsOwnTpl) {
  // Both rounds signal from TPL_APPLICATION, so the difference comes from the event's own TPL. The
  // TPL_CALLBACK round is within GetVariable's limit and adds nothing, which leaves a single
  // record after both.
  for (EFI_TPL Tpl : {TPL_CALLBACK, TPL_NOTIFY}) {
    EFI_EVENT Event = nullptr;
    ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, Tpl, ReadSetupFromNotification, nullptr,
                                         &Event),
              EFI_SUCCESS);
    ASSERT_EQ(gBootServices->SignalEvent(Event), EFI_SUCCESS);
    ASSERT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
  }
  EXPECT_EQ(Firmware.Errors(),
            Errors{"GetVariable called at TPL_NOTIFY, above TPL_CALLBACK, the highest its callers "
                   "may run at"});
}

// A notification at TPL_HIGH_LEVEL is one UEFI allows: it runs at that
// level, before those below it that were signalled first.
std::vector<EFI_TPL> gNotifiedAt;

VOID EFIAPI RecordTpl(EFI_EVENT, VOID *) {
  gNotifiedAt.push_back(sim::SimFirmware::Active()->CurrentTpl());
}

TEST_F(CallerChecksTest, AHighLevelNotificationRunsFirstAtItsLevel) {
  gNotifiedAt.clear();
  EFI_GUID Group = kGroup;
  EFI_EVENT Events[3] = {};
  const EFI_TPL Levels[3] = {TPL_CALLBACK, TPL_HIGH_LEVEL, TPL_NOTIFY};
  for (size_t Index = 0; Index < 3; Index++) {
    ASSERT_EQ(gBootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, Levels[Index], RecordTpl, nullptr,
                                           &Group, &Events[Index]),
              EFI_SUCCESS);
  }
  ASSERT_EQ(gBootServices->SignalEvent(Events[0]), EFI_SUCCESS);
  EXPECT_EQ(gNotifiedAt, (std::vector<EFI_TPL>{TPL_HIGH_LEVEL, TPL_NOTIFY, TPL_CALLBACK}));
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION);
  for (EFI_EVENT Event : Events) {
    ASSERT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
  }
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

// A call into the driver that raises the TPL and returns without restoring
// it is recorded, naming the call and the TPL it left; the firmware puts the
// TPL back, so what was held back below the raised level still runs.
EFI_TPL gRaiseTo = TPL_NOTIFY;

VOID EFIAPI RaiseAndReturn(EFI_EVENT, VOID *) {
  gBootServices->RaiseTPL(gRaiseTo);
}

VOID EFIAPI RestoreToApplication(EFI_EVENT, VOID *) {
  gBootServices->RestoreTPL(TPL_APPLICATION);
}

TEST_F(CallerChecksTest, ANotificationThatLeavesTheTplChangedIsRecorded) {
  const struct {
    const char *Name;
    EFI_TPL At;
    EFI_EVENT_NOTIFY Notify;
    EFI_TPL RaiseTo;
    const char *Refusal;
  } Cases[] = {
      {"left raised", TPL_CALLBACK, RaiseAndReturn, TPL_NOTIFY,
       "the notification of the driver's event 1 (in the order created) returned at TPL_NOTIFY, "
       "not at TPL_CALLBACK, the TPL it was called at; the firmware restores TPL_CALLBACK"},
      {"left at high level", TPL_NOTIFY, RaiseAndReturn, TPL_HIGH_LEVEL,
       "the notification of the driver's event 2 (in the order created) returned at "
       "TPL_HIGH_LEVEL, not at TPL_NOTIFY, the TPL it was called at; the firmware restores "
       "TPL_NOTIFY"},
      {"raised to its own level", TPL_CALLBACK, RaiseAndReturn, TPL_CALLBACK, nullptr},
      {"left lowered", TPL_CALLBACK, RestoreToApplication, TPL_CALLBACK,
       "the notification of the driver's event 4 (in the order created) returned at "
       "TPL_APPLICATION, not at TPL_CALLBACK, the TPL it was called at; the firmware restores "
       "TPL_CALLBACK"},
  };
  for (const auto &Case : Cases) {
    gNotifiedAt.clear();
    gRaiseTo = Case.RaiseTo;
    const size_t Before = Firmware.Errors().size();
    EFI_EVENT Event = nullptr;
    ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, Case.At, Case.Notify, nullptr, &Event),
              EFI_SUCCESS);
    // Signalled after it, at TPL_CALLBACK: it runs once the raising one is
    // done, at its own level.
    EFI_EVENT Later =
        Firmware.CreateSimEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordTpl, nullptr, nullptr);
    const EFI_TPL Old = gBootServices->RaiseTPL(TPL_HIGH_LEVEL);
    ASSERT_EQ(gBootServices->SignalEvent(Event), EFI_SUCCESS);
    Firmware.Signal(Later);
    gBootServices->RestoreTPL(Old);
    EXPECT_EQ(gNotifiedAt, std::vector<EFI_TPL>{TPL_CALLBACK}) << Case.Name;
    EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION) << Case.Name;
    Errors Added(Firmware.Errors().begin() + static_cast<std::ptrdiff_t>(Before),
                 Firmware.Errors().end());
    EXPECT_EQ(Added, Case.Refusal ? Errors{Case.Refusal} : Errors{}) << Case.Name;
    ASSERT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
    Firmware.Close(Later);
  }
  EXPECT_EQ(Firmware.ErrorOwners(),
            std::vector<sim::RuleOwner>(Firmware.Errors().size(), sim::RuleOwner::Uefi));
}

// The same of a direct call, as the entry point is: recorded once it
// returns, and the TPL put back runs the notifications held back meanwhile.
TEST_F(CallerChecksTest, AnEntryPointThatLeavesTheTplRaisedIsRecorded) {
  gNotifiedAt.clear();
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordTpl, nullptr, &Event),
            EFI_SUCCESS);
  // The entry point: raises, signals, returns without restoring.
  const EFI_TPL CalledAt = Firmware.CurrentTpl();
  gBootServices->RaiseTPL(TPL_NOTIFY);
  ASSERT_EQ(gBootServices->SignalEvent(Event), EFI_SUCCESS);
  EXPECT_EQ(gNotifiedAt, std::vector<EFI_TPL>{});
  Firmware.ReturnFromDriver("DriverEntry", CalledAt);
  EXPECT_EQ(Firmware.Errors(),
            Errors{"DriverEntry returned at TPL_NOTIFY, not at TPL_APPLICATION, the TPL it was "
                   "called at; the firmware restores TPL_APPLICATION"});
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION);
  EXPECT_EQ(gNotifiedAt, std::vector<EFI_TPL>{TPL_CALLBACK});
  // One that restored what it raised leaves nothing.
  Firmware.ReturnFromDriver("DriverEntry", CalledAt);
  EXPECT_EQ(Firmware.Errors().size(), 1u);
  ASSERT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
}

// RaiseTPL only raises, RestoreTPL only lowers, and neither goes above
// TPL_HIGH_LEVEL.
TEST_F(CallerChecksTest, TplChangesGoOneWayEach) {
  const struct {
    const char *Name;
    bool Raise;
    // Reached by a RaiseTPL from TPL_APPLICATION, so it must be no lower than that, or the setup
    // itself would be recorded.
    EFI_TPL From;
    EFI_TPL To;
    const char *Refusal;
  } Cases[] = {
      {"raise", true, TPL_APPLICATION, TPL_NOTIFY, nullptr},
      {"raise to the same", true, TPL_CALLBACK, TPL_CALLBACK, nullptr},
      {"raise to a lower", true, TPL_NOTIFY, TPL_CALLBACK, "RaiseTPL to a lower TPL"},
      {"raise above high", true, TPL_APPLICATION, 32, "RaiseTPL to TPL 32, above TPL_HIGH_LEVEL"},
      {"restore", false, TPL_NOTIFY, TPL_APPLICATION, nullptr},
      {"restore to a higher", false, TPL_CALLBACK, TPL_NOTIFY, "RestoreTPL to a higher TPL"},
  };
  for (const auto &Case : Cases) {
    // Errors from earlier rows stay in the list, so the size now marks where this row's own begin.
    const size_t Before = Firmware.Errors().size();
    gBootServices->RaiseTPL(Case.From);
    if (Case.Raise) {
      // The previous level is returned even when the raise is a misuse.
      EXPECT_EQ(gBootServices->RaiseTPL(Case.To), Case.From) << Case.Name;
    } else {
      gBootServices->RestoreTPL(Case.To);
    }
    // The change takes effect even when it is recorded as misuse: the TPL really becomes 32 in the
    // "raise above high" row.
    EXPECT_EQ(Firmware.CurrentTpl(), Case.To) << Case.Name;
    Errors Added(Firmware.Errors().begin() + static_cast<std::ptrdiff_t>(Before),
                 Firmware.Errors().end());
    EXPECT_EQ(Added, Case.Refusal ? Errors{Case.Refusal} : Errors{}) << Case.Name;
    // Resets the level for the next row on the event object itself. The next row's RaiseTPL must
    // start from TPL_APPLICATION, or it could count as a raise to a lower TPL.
    Firmware.Events().RestoreTpl(TPL_APPLICATION);
  }
}

// --- GCD ---------------------------------------------------------------------------

struct GcdCase {
  const char *Name;
  std::function<EFI_STATUS(EFI_DXE_SERVICES *)> Call;
  // Expected twice: as the service's return value and as the status in the firmware's log of GCD
  // calls.
  EFI_STATUS Status;
  const char *Refusal;  // null: nothing is recorded
};

// An arbitrary non-null value to act as the owner. The tests only pass it and compare it, so
// nothing needs to exist at that address.
const EFI_HANDLE kImage = reinterpret_cast<EFI_HANDLE>(0x1000);

// Asks for exactly the given base. The service takes the address by pointer, so the base is copied
// into a local first. Passing a null Image replaces the default owner and makes the request
// invalid.
EFI_STATUS AllocateAt(EFI_DXE_SERVICES *Dxe, EFI_GCD_MEMORY_TYPE Type, uint64_t Base,
                      uint64_t Length, EFI_HANDLE Image = kImage) {
  EFI_PHYSICAL_ADDRESS At = Base;
  return Dxe->AllocateMemorySpace(EfiGcdAllocateAddress, Type, 0, Length, &At, Image, nullptr);
}

// The map holds memory-mapped I/O at 0x20000 to 0x2FFFF, uncached-capable.
const GcdCase kGcdCases[] = {
    {"AddWholePages",
     [](EFI_DXE_SERVICES *Dxe) {
       // 0x40000 lies past the end of the fixture's range at 0x2FFFF, so the valid request meets
       // no space already added.
       return Dxe->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x40000, 0x2000, 0);
     },
     EFI_SUCCESS, nullptr},
    {"AddFromMidPage",
     [](EFI_DXE_SERVICES *Dxe) {
       // The length is a whole page but the base is half a page in, so this row fails on the base
       // alone. The next row fails on the length alone.
       return Dxe->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x40800, 0x1000, 0);
     },
     EFI_INVALID_PARAMETER, "AddMemorySpace of base 0x40800, length 0x1000: not whole 4 KiB pages"},
    {"AddPartOfAPage",
     [](EFI_DXE_SERVICES *Dxe) {
       return Dxe->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x40000, 0x800, 0);
     },
     EFI_INVALID_PARAMETER, "AddMemorySpace of base 0x40000, length 0x800: not whole 4 KiB pages"},
    {"AddOverAddedSpace",
     [](EFI_DXE_SERVICES *Dxe) {
       // Covers 0x2F000 to 0x30FFF and so overlaps the last page of the fixture's range. A
       // conflict with the map is an ordinary outcome, not misuse, so only the status tells of it.
       return Dxe->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x2F000, 0x2000, 0);
     },
     EFI_ACCESS_DENIED, nullptr},
    {"AddNothing",
     [](EFI_DXE_SERVICES *Dxe) {
       // A length of 0 is a multiple of the page size and passes that check, so it gets the other
       // message, the one for invalid arguments.
       return Dxe->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x40000, 0, 0);
     },
     EFI_INVALID_PARAMETER,
     "AddMemorySpace of base 0x40000, length 0x0: refused as invalid (a zero length, an undefined "
     "type or a missing argument)"},
    {"AddNonExistent",
     [](EFI_DXE_SERVICES *Dxe) {
       return Dxe->AddMemorySpace(EfiGcdMemoryTypeNonExistent, 0x40000, 0x1000, 0);
     },
     EFI_INVALID_PARAMETER,
     "AddMemorySpace of base 0x40000, length 0x1000: refused as invalid (a zero length, an "
     "undefined type or a missing argument)"},
    {"AllocateFromMidPage",
     [](EFI_DXE_SERVICES *Dxe) {
       return AllocateAt(Dxe, EfiGcdMemoryTypeMemoryMappedIo, 0x20010, 0x1000);
     },
     EFI_INVALID_PARAMETER,
     "AllocateMemorySpace of base 0x20010, length 0x1000: not whole 4 KiB pages"},
    {"SearchForPartOfAPage",
     [](EFI_DXE_SERVICES *Dxe) {
       EFI_PHYSICAL_ADDRESS At = 0;
       // The 12 asks for an alignment of 2 to the power 12, or 4 KiB, but the length is one and a
       // half pages. The message shows base 0x0 because that is what At holds on entry.
       return Dxe->AllocateMemorySpace(EfiGcdAllocateAnySearchBottomUp,
                                       EfiGcdMemoryTypeMemoryMappedIo, 12, 0x1800, &At, kImage,
                                       nullptr);
     },
     EFI_INVALID_PARAMETER,
     "AllocateMemorySpace of base 0x0, length 0x1800: not whole 4 KiB pages"},
    {"AllocateForNoImage",
     [](EFI_DXE_SERVICES *Dxe) {
       // Base, length and type are all good, and the null image handle is what gets the call
       // refused.
       return AllocateAt(Dxe, EfiGcdMemoryTypeMemoryMappedIo, 0x20000, 0x1000, nullptr);
     },
     EFI_INVALID_PARAMETER,
     "AllocateMemorySpace of base 0x20000, length 0x1000: refused as invalid (a zero length, an "
     "undefined type or a missing argument)"},
    {"AllocateOwnedSpace",
     [](EFI_DXE_SERVICES *Dxe) {
       // The first allocation takes the page and must succeed, or the second would prove nothing.
       // Asking again finds no free space at that address, which is not recorded as misuse.
       EXPECT_EQ(AllocateAt(Dxe, EfiGcdMemoryTypeMemoryMappedIo, 0x20000, 0x1000), EFI_SUCCESS);
       return AllocateAt(Dxe, EfiGcdMemoryTypeMemoryMappedIo, 0x20000, 0x1000);
     },
     EFI_NOT_FOUND, nullptr},
    {"AttributesOfPartOfAPage",
     [](EFI_DXE_SERVICES *Dxe) {
       return Dxe->SetMemorySpaceAttributes(0x20000, 0x10, EFI_MEMORY_UC);
     },
     EFI_INVALID_PARAMETER,
     "SetMemorySpaceAttributes of base 0x20000, length 0x10: not whole 4 KiB pages"},
    {"AttributesOfNothing",
     [](EFI_DXE_SERVICES *Dxe) { return Dxe->SetMemorySpaceAttributes(0x20000, 0, EFI_MEMORY_UC); },
     EFI_INVALID_PARAMETER,
     "SetMemorySpaceAttributes of base 0x20000, length 0x0: refused as invalid (a zero length, an "
     "undefined type or a missing argument)"},
    {"AttributesBeyondTheCapabilities",
     [](EFI_DXE_SERVICES *Dxe) {
       // The fixture's range is capable of EFI_MEMORY_UC only, so write-back is unsupported. The
       // range is whole pages, so nothing is recorded.
       return Dxe->SetMemorySpaceAttributes(0x20000, 0x1000, EFI_MEMORY_WB);
     },
     EFI_UNSUPPORTED, nullptr},
    {"AddIoSpaceOfNothing",
     [](EFI_DXE_SERVICES *Dxe) { return Dxe->AddIoSpace(EfiGcdIoTypeIo, 0x400, 0); },
     EFI_INVALID_PARAMETER,
     "AddIoSpace of base 0x400, length 0x0: refused as invalid (a zero length, an undefined type "
     "or a missing argument)"},
    {"IoSpaceNeedsNoPages",
     [](EFI_DXE_SERVICES *Dxe) { return Dxe->AddIoSpace(EfiGcdIoTypeIo, 0x401, 0x7); }, EFI_SUCCESS,
     nullptr},
};

class GcdCheckTest : public CallerChecksTest, public ::testing::WithParamInterface<GcdCase> {
 protected:
  // Prepares the map that the rows of kGcdCases rely on. Their addresses and expected statuses
  // depend on this range, so change the two together.
  void SetUp() override {
    CallerChecksTest::SetUp();
    // SetMemorySpaceAttributes answers EFI_NOT_AVAILABLE_YET until the CPU protocol is there,
    // which would hide the statuses that the attribute rows expect.
    Firmware.InstallArchProtocols();
    // Added to the map directly, without a call through the DXE service table under test. It ends
    // at 0x20000 + 0x10000 - 1 = 0x2FFFF.
    ASSERT_EQ(
        Firmware.GcdMemory().Add(EfiGcdMemoryTypeMemoryMappedIo, 0x20000, 0x10000, EFI_MEMORY_UC),
        EFI_SUCCESS);
  }
};

void PrintTo(const GcdCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

TEST_P(GcdCheckTest, GivesThePiStatusAndRecordsTheMisuse) {
  const GcdCase &Case = GetParam();
  EXPECT_EQ(Case.Call(Firmware.DxeServices()), Case.Status);
  EXPECT_EQ(Firmware.Errors(), Case.Refusal ? Errors{Case.Refusal} : Errors{});
  // Guards the next line, since back() on an empty list is undefined.
  ASSERT_FALSE(Firmware.GcdCalls().empty());
  EXPECT_EQ(Firmware.GcdCalls().back().Status, Case.Status);
}

INSTANTIATE_TEST_SUITE_P(Cases, GcdCheckTest, ::testing::ValuesIn(kGcdCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Before the CPU architectural protocol no attributes can be set: the range
// keeps its own.
TEST_F(CallerChecksTest, AttributesWaitForTheCpuProtocol) {
  ASSERT_EQ(Firmware.DxeServices()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x20000, 0x1000,
                                                   EFI_MEMORY_UC),
            EFI_SUCCESS);
  // The request is within the range's capabilities, so the missing protocol is the only reason to
  // refuse it. The identical call succeeds further down.
  EXPECT_EQ(Firmware.DxeServices()->SetMemorySpaceAttributes(0x20000, 0x1000, EFI_MEMORY_UC),
            EFI_NOT_AVAILABLE_YET);
  sim::GcdEntry Entry;
  ASSERT_EQ(Firmware.GcdMemory().Describe(0x20000, &Entry), EFI_SUCCESS);
  // Adding space with a capability does not switch it on: the attributes are still 0 although
  // EFI_MEMORY_UC was allowed.
  EXPECT_EQ(Entry.Attributes, 0u);
  Firmware.InstallArchProtocols();
  EXPECT_EQ(Firmware.DxeServices()->SetMemorySpaceAttributes(0x20000, 0x1000, EFI_MEMORY_UC),
            EFI_SUCCESS);
  ASSERT_EQ(Firmware.GcdMemory().Describe(0x20000, &Entry), EFI_SUCCESS);
  EXPECT_EQ(Entry.Attributes, EFI_MEMORY_UC);
}

// Non-existent space allocated ahead of its addition keeps its owner once
// added; only the type and the capabilities are new.
TEST_F(CallerChecksTest, AddingOwnedNonExistentSpaceKeepsTheOwner) {
  EFI_DXE_SERVICES *Dxe = Firmware.DxeServices();
  // Takes two pages, 0x50000 to 0x51FFF, before any memory space has been added there.
  ASSERT_EQ(AllocateAt(Dxe, EfiGcdMemoryTypeNonExistent, 0x50000, 0x2000), EFI_SUCCESS);
  // Adds three pages over the two owned ones. The owner of the first two must survive, so the
  // range is described in two parts: 0x2000 bytes owned and 0x1000 bytes free.
  ASSERT_EQ(Dxe->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x50000, 0x3000, EFI_MEMORY_UC),
            EFI_SUCCESS);
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR Owned = {};
  // Asks with the last owned byte, so the answer shows that the descriptor starts at 0x50000 and
  // reaches this far.
  ASSERT_EQ(Dxe->GetMemorySpaceDescriptor(0x51FFF, &Owned), EFI_SUCCESS);
  EXPECT_EQ(Owned.BaseAddress, 0x50000u);
  EXPECT_EQ(Owned.Length, 0x2000u);
  EXPECT_EQ(Owned.GcdMemoryType, EfiGcdMemoryTypeMemoryMappedIo);
  EXPECT_EQ(Owned.Capabilities, EFI_MEMORY_UC);
  EXPECT_EQ(Owned.ImageHandle, kImage);
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR Free = {};
  // The first byte past the owned part must belong to a separate descriptor without an owner.
  ASSERT_EQ(Dxe->GetMemorySpaceDescriptor(0x52000, &Free), EFI_SUCCESS);
  EXPECT_EQ(Free.Length, 0x1000u);
  EXPECT_EQ(Free.ImageHandle, nullptr);
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

// --- GetVariable ---------------------------------------------------------------

class GetVariableCheckTest : public CallerChecksTest {
 protected:
  void SetUp() override {
    CallerChecksTest::SetUp();
    // Ten bytes of 0xAB with attributes 7. The tests use both numbers: a size of 9 is just too
    // small, and the 16-byte Buffer is large enough.
    Firmware.SetVariable(u"Setup", gSetupVariableGuid, 7, std::vector<uint8_t>(10, 0xAB));
  }
  CHAR16 Name[6] = u"Setup";
  EFI_GUID Vendor = gSetupVariableGuid;
  uint8_t Buffer[16] = {};
};

// EFI_BUFFER_TOO_SMALL gives the size needed and the attributes, and no data.
TEST_F(GetVariableCheckTest, TooSmallReturnsTheAttributes) {
  UINT32 Attributes = 0;
  // One byte short of the variable's 10, the closest size that must still fail.
  UINTN Size = 9;
  EXPECT_EQ(gRuntimeServices->GetVariable(Name, &Vendor, &Attributes, &Size, Buffer),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 10u);
  EXPECT_EQ(Attributes, 7u);
  // The buffer began as zeros and the variable holds 0xAB, so a partial copy would show in the
  // first byte.
  EXPECT_EQ(Buffer[0], 0);
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

// The arguments that GetVariable refuses, each recorded.
TEST_F(GetVariableCheckTest, RefusesMissingArguments) {
  const struct {
    const char *Name;
    bool WithName;
    bool WithVendor;
    bool WithSize;
    bool WithData;
    const char *Refusal;
  } Cases[] = {
      {"no name", false, true, true, true,
       "GetVariable with a null VariableName, VendorGuid or DataSize"},
      {"no vendor", true, false, true, true,
       "GetVariable with a null VariableName, VendorGuid or DataSize"},
      {"no size", true, true, false, true,
       "GetVariable with a null VariableName, VendorGuid or DataSize"},
      {"no buffer for data that fits", true, true, true, false,
       "GetVariable with a null Data buffer that the variable would fit"},
  };
  for (const auto &Case : Cases) {
    // Drops anything planned for GetVariable, so that the status comes from the argument check and
    // not from an injected fault.
    Firmware.Plan().ClearFaults(sim::Service::GetVariable);
    const size_t Before = Firmware.Errors().size();
    // Set anew for each row. At 16 bytes the variable fits, which is what makes the null Data of
    // the last row a misuse rather than a size query.
    UINTN Size = sizeof(Buffer);
    EXPECT_EQ(gRuntimeServices->GetVariable(
                  Case.WithName ? Name : nullptr, Case.WithVendor ? &Vendor : nullptr, nullptr,
                  Case.WithSize ? &Size : nullptr, Case.WithData ? Buffer : nullptr),
              EFI_INVALID_PARAMETER)
        << Case.Name;
    // Exactly one new record is required before its text is compared. Otherwise back() could show
    // an error from an earlier row.
    ASSERT_EQ(Firmware.Errors().size(), Before + 1) << Case.Name;
    EXPECT_EQ(Firmware.Errors().back(), Case.Refusal) << Case.Name;
  }
}

// Each call is recorded with what the caller passed, before the call
// changed it, and its status; a failed call too.
TEST_F(GetVariableCheckTest, EachCallIsRecordedWithItsArguments) {
  UINT32 Attributes = 0;
  UINTN Size = 9;
  gRuntimeServices->GetVariable(Name, &Vendor, &Attributes, &Size, Buffer);
  Size = sizeof(Buffer);
  gRuntimeServices->GetVariable(Name, &Vendor, nullptr, &Size, Buffer);
  gRuntimeServices->GetVariable(nullptr, nullptr, nullptr, nullptr, nullptr);
  Firmware.FailCall(sim::Service::GetVariable, 4, EFI_DEVICE_ERROR);
  CHAR16 Other[] = u"Boot0001";
  gRuntimeServices->GetVariable(Other, &Vendor, &Attributes, &Size, nullptr);

  const std::vector<sim::VariableCallRecord> &Calls = Firmware.VariableCalls();
  ASSERT_EQ(Calls.size(), 4u);
  const struct {
    std::optional<std::u16string> Name;
    bool Vendor;
    bool AttributesNull;
    std::optional<uint64_t> DataSize;
    bool DataNull;
    EFI_STATUS Status;
  } Expected[] = {
      {u"Setup", true, false, 9, false, EFI_BUFFER_TOO_SMALL},
      {u"Setup", true, true, 16, false, EFI_SUCCESS},
      {std::nullopt, false, true, std::nullopt, true, EFI_INVALID_PARAMETER},
      {u"Boot0001", true, false, 10, true, EFI_DEVICE_ERROR},
  };
  for (size_t Index = 0; Index < Calls.size(); Index++) {
    EXPECT_EQ(Calls[Index].Name, Expected[Index].Name) << Index;
    EXPECT_EQ(Calls[Index].Vendor.has_value(), Expected[Index].Vendor) << Index;
    if (Calls[Index].Vendor) {
      EXPECT_TRUE(GuidEqual(*Calls[Index].Vendor, gSetupVariableGuid)) << Index;
    }
    EXPECT_EQ(Calls[Index].AttributesNull, Expected[Index].AttributesNull) << Index;
    EXPECT_EQ(Calls[Index].DataSize, Expected[Index].DataSize) << Index;
    EXPECT_EQ(Calls[Index].DataNull, Expected[Index].DataNull) << Index;
    EXPECT_EQ(Calls[Index].Status, Expected[Index].Status) << Index;
  }
}

// No variable holds zero bytes: setting one to no data deletes it, so a
// zero-size read finds nothing rather than an empty variable.
TEST_F(GetVariableCheckTest, NoDataDeletesTheVariable) {
  // The fixture has already stored the variable, so this call with no data has something to
  // delete.
  Firmware.SetVariable(u"Setup", gSetupVariableGuid, 7, {});
  UINTN Size = 0;
  EXPECT_EQ(gRuntimeServices->GetVariable(Name, &Vendor, nullptr, &Size, nullptr), EFI_NOT_FOUND);
  // Reads again with room for the old ten bytes, so that "not found" cannot be put down to the
  // size of 0.
  Size = sizeof(Buffer);
  EXPECT_EQ(gRuntimeServices->GetVariable(Name, &Vendor, nullptr, &Size, Buffer), EFI_NOT_FOUND);
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

// --- Pool types ---------------------------------------------------------------------

// AllocatePool takes UEFI's memory types but persistent and unaccepted
// memory, and the OEM and operating system ranges from 0x70000000; any
// other value is refused. Of those it takes, all but boot services data
// break this platform's rule for the driver's pool.
// The pool's errors are the outcome here, not a failure of the test.
class PoolTypeTest : public ::testing::Test {
 protected:
  void SetUp() override { Firmware.Activate(); }
  sim::SimPool &Pool() { return Firmware.Pool(); }
  sim::SimFirmware Firmware;
};

TEST_F(PoolTypeTest, AllocatePoolRefusesTypesUefiDoesNotAllow) {
  const struct {
    uint32_t Type;
    EFI_STATUS Status;
    const char *Recorded;  // null: nothing
    sim::RuleOwner Owner;
  } Cases[] = {
      {EfiBootServicesData, EFI_SUCCESS, nullptr, sim::RuleOwner::Uefi},
      {EfiLoaderData, EFI_SUCCESS, "AllocatePool with pool type 2", sim::RuleOwner::Platform},
      {13, EFI_SUCCESS, "AllocatePool with pool type 13", sim::RuleOwner::Platform},
      {14, EFI_INVALID_PARAMETER,
       "AllocatePool with pool type 0x0000000E, which UEFI does not allow for pool",
       sim::RuleOwner::Uefi},
      {15, EFI_INVALID_PARAMETER,
       "AllocatePool with pool type 0x0000000F, which UEFI does not allow for pool",
       sim::RuleOwner::Uefi},
      {16, EFI_INVALID_PARAMETER,
       "AllocatePool with pool type 0x00000010, which UEFI does not allow for pool",
       sim::RuleOwner::Uefi},
      {0x100, EFI_INVALID_PARAMETER,
       "AllocatePool with pool type 0x00000100, which UEFI does not allow for pool",
       sim::RuleOwner::Uefi},
      {0x6FFFFFFF, EFI_INVALID_PARAMETER,
       "AllocatePool with pool type 0x6FFFFFFF, which UEFI does not allow for pool",
       sim::RuleOwner::Uefi},
      {0x70000000, EFI_SUCCESS, "AllocatePool with pool type 1879048192", sim::RuleOwner::Platform},
      {0xFFFFFFFF, EFI_SUCCESS, "AllocatePool with pool type 4294967295", sim::RuleOwner::Platform},
  };
  for (const auto &Case : Cases) {
    const size_t Before = Pool().Errors().size();
    VOID *Block = reinterpret_cast<VOID *>(0x1);
    EXPECT_EQ(gBootServices->AllocatePool(static_cast<EFI_MEMORY_TYPE>(Case.Type), 8, &Block),
              Case.Status)
        << Case.Type;
    if (Case.Status == EFI_SUCCESS) {
      EXPECT_TRUE(Pool().Owns(Block)) << Case.Type;
      ASSERT_EQ(gBootServices->FreePool(Block), EFI_SUCCESS);
    } else {
      EXPECT_EQ(Block, reinterpret_cast<VOID *>(0x1)) << Case.Type;
    }
    const Errors Added(Pool().Errors().begin() + static_cast<std::ptrdiff_t>(Before),
                       Pool().Errors().end());
    EXPECT_EQ(Added, Case.Recorded ? Errors{Case.Recorded} : Errors{}) << Case.Type;
    if (Case.Recorded) {
      EXPECT_EQ(Pool().ErrorOwners().back(), Case.Owner) << Case.Type;
    }
  }
  EXPECT_EQ(Pool().LiveBlocks(), 0u);
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

// --- Boot services ------------------------------------------------------------------

// Every boot service is served or recorded as one the simulation does not
// provide: none answers EFI_UNSUPPORTED unseen, as the table's reserved slot
// does. Each that is not provided is counted, recorded with its name and
// answers EFI_UNSUPPORTED.
struct UnservedCase {
  const char *Name;
  size_t Offset;  // of its member in EFI_BOOT_SERVICES
};

const UnservedCase kUnserved[] = {
    {"AllocatePages", 0x28},
    {"FreePages", 0x30},
    {"GetMemoryMap", 0x38},
    {"SetTimer", 0x58},
    {"WaitForEvent", 0x60},
    {"CheckEvent", 0x78},
    {"ReinstallProtocolInterface", 0x88},
    {"UninstallProtocolInterface", 0x90},
    {"HandleProtocol", 0x98},
    {"LocateHandle", 0xB0},
    {"LocateDevicePath", 0xB8},
    {"InstallConfigurationTable", 0xC0},
    {"LoadImage", 0xC8},
    {"StartImage", 0xD0},
    {"Exit", 0xD8},
    {"UnloadImage", 0xE0},
    {"ExitBootServices", 0xE8},
    {"GetNextMonotonicCount", 0xF0},
    {"SetWatchdogTimer", 0x100},
    {"ConnectController", 0x108},
    {"DisconnectController", 0x110},
    {"OpenProtocol", 0x118},
    {"CloseProtocol", 0x120},
    {"OpenProtocolInformation", 0x128},
    {"ProtocolsPerHandle", 0x130},
    {"LocateHandleBuffer", 0x138},
    {"InstallMultipleProtocolInterfaces", 0x148},
    {"UninstallMultipleProtocolInterfaces", 0x150},
};

void *SlotAt(EFI_BOOT_SERVICES *Table, size_t Offset) {
  void *Slot = nullptr;
  std::memcpy(&Slot, reinterpret_cast<const char *>(Table) + Offset, sizeof(Slot));
  return Slot;
}

TEST_F(CallerChecksTest, EveryBootServiceIsServedOrRecorded) {
  constexpr size_t kReserved = 0xA0;
  void *const Unseen = SlotAt(gBootServices, kReserved);
  for (size_t Offset = sizeof(EFI_TABLE_HEADER); Offset < sizeof(EFI_BOOT_SERVICES);
       Offset += sizeof(void *)) {
    if (Offset != kReserved) {
      EXPECT_NE(SlotAt(gBootServices, Offset), Unseen) << "member at " << std::hex << Offset;
    }
  }
  for (const UnservedCase &Case : kUnserved) {
    const std::optional<sim::Service> Called = sim::ServiceFromName(Case.Name);
    ASSERT_TRUE(Called) << Case.Name;
    EXPECT_FALSE(sim::Provided(*Called)) << Case.Name;
    // The caller owns the argument area, so a call without arguments is as
    // good as any for a service that looks at none.
    auto *Call = reinterpret_cast<EFI_STATUS(EFIAPI *)()>(SlotAt(gBootServices, Case.Offset));
    const size_t Before = Firmware.Errors().size();
    EXPECT_EQ(Call(), EFI_UNSUPPORTED) << Case.Name;
    EXPECT_EQ(Firmware.Calls(*Called), 1u) << Case.Name;
    ASSERT_EQ(Firmware.Errors().size(), Before + 1) << Case.Name;
    EXPECT_EQ(Firmware.Errors().back(),
              std::string(Case.Name) +
                  " called: a boot service that this firmware does not provide; it answered "
                  "EFI_UNSUPPORTED");
    EXPECT_EQ(Firmware.ErrorOwners().back(), sim::RuleOwner::Platform);
  }
}

// CRC-32 of IEEE 802.3: reflected polynomial 0xEDB88320, preset and final
// inversion. The check values follow from that definition: 0xCBF43926 is
// the one every CRC-32 catalogue gives for "123456789".
TEST_F(CallerChecksTest, CalculateCrc32GivesTheIeeeCrc) {
  const struct {
    const char *Data;
    UINT32 Crc;
  } Cases[] = {
      {"123456789", 0xCBF43926},
      {"a", 0xE8B7BE43},
      {"abc", 0x352441C2},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const auto &Case : Cases) {
    std::string Data = Case.Data;
    UINT32 Crc = 0;
    EXPECT_EQ(gBootServices->CalculateCrc32(Data.data(), Data.size(), &Crc), EFI_SUCCESS);
    EXPECT_EQ(Crc, Case.Crc) << Case.Data;
  }
  // One zero byte: the preset register shifted through eight zero bits.
  uint8_t Zero = 0;
  UINT32 Crc = 0;
  EXPECT_EQ(gBootServices->CalculateCrc32(&Zero, 1, &Crc), EFI_SUCCESS);
  EXPECT_EQ(Crc, 0xD202EF8Du);
  EXPECT_EQ(Firmware.Errors(), Errors{});

  const char *const Refusal =
      "CalculateCrc32 with a null Data or Crc32 pointer, or a zero DataSize";
  EXPECT_EQ(gBootServices->CalculateCrc32(nullptr, 1, &Crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBootServices->CalculateCrc32(&Zero, 0, &Crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBootServices->CalculateCrc32(&Zero, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Firmware.Errors(), (Errors{Refusal, Refusal, Refusal}));
  EXPECT_EQ(Firmware.Calls(sim::Service::CalculateCrc32), 8u);
}

TEST_F(CallerChecksTest, CopyMemAndSetMemChangeTheBytesAsked) {
  uint8_t Bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  gBootServices->SetMem(Bytes + 1, 3, 0xAB);
  EXPECT_EQ(std::vector<uint8_t>(Bytes, Bytes + 8),
            (std::vector<uint8_t>{1, 0xAB, 0xAB, 0xAB, 5, 6, 7, 8}));
  // Overlapping, both ways: as if through a temporary.
  gBootServices->CopyMem(Bytes + 2, Bytes, 5);
  EXPECT_EQ(std::vector<uint8_t>(Bytes, Bytes + 8),
            (std::vector<uint8_t>{1, 0xAB, 1, 0xAB, 0xAB, 0xAB, 5, 8}));
  gBootServices->CopyMem(Bytes, Bytes + 3, 5);
  EXPECT_EQ(std::vector<uint8_t>(Bytes, Bytes + 8),
            (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 5, 8, 0xAB, 5, 8}));
  gBootServices->SetMem(Bytes, 0, 0);
  gBootServices->CopyMem(nullptr, Bytes, 0);
  EXPECT_EQ(Firmware.Errors(), Errors{});
  gBootServices->SetMem(nullptr, 4, 0);
  gBootServices->CopyMem(Bytes, nullptr, 2);
  EXPECT_EQ(Firmware.Errors(), (Errors{"SetMem of 4 byte(s) with a null Buffer",
                                       "CopyMem of 2 byte(s) with a null Destination or Source"}));
  EXPECT_EQ(Firmware.Calls(sim::Service::SetMem), 3u);
  EXPECT_EQ(Firmware.Calls(sim::Service::CopyMem), 4u);
}

// Stall returns at once; each call's microseconds are kept.
TEST_F(CallerChecksTest, StallIsRecordedWithoutWaiting) {
  EXPECT_EQ(gBootServices->Stall(1000), EFI_SUCCESS);
  EXPECT_EQ(gBootServices->Stall(0), EFI_SUCCESS);
  EXPECT_EQ(gBootServices->Stall(5000000), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Stalls(), (std::vector<uint64_t>{1000, 0, 5000000}));
  EXPECT_EQ(Firmware.Calls(sim::Service::Stall), 3u);
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

// --- Whose rule -------------------------------------------------------------------

// Every misuse is recorded with whose rule it breaks: UEFI's (the boot and
// runtime services), PI's (the DXE services) or this platform's own.
struct OwnerCase {
  const char *Name;
  std::function<void(sim::SimFirmware &)> Misuse;
  sim::RuleOwner Owner;
  bool InPool;  // recorded by the pool rather than the firmware
};

const OwnerCase kOwnerCases[] = {
    {"CreateEventRefused",
     [](sim::SimFirmware &) {
       EFI_EVENT Event = nullptr;
       gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, Ignore, nullptr, &Event);
     },
     sim::RuleOwner::Uefi, false},
    {"CloseOfANonEvent",
     [](sim::SimFirmware &) {
       int NotAnEvent = 0;
       gBootServices->CloseEvent(&NotAnEvent);
     },
     sim::RuleOwner::Uefi, false},
    {"CallFromAboveItsTpl",
     [](sim::SimFirmware &Firmware) {
       const EFI_TPL Old = gBootServices->RaiseTPL(TPL_NOTIFY);
       ReadSetup(Firmware);
       gBootServices->RestoreTPL(Old);
     },
     sim::RuleOwner::Uefi, false},
    {"GetVariableWithoutName",
     [](sim::SimFirmware &) {
       EFI_GUID Vendor = gSetupVariableGuid;
       UINTN Size = 0;
       gRuntimeServices->GetVariable(nullptr, &Vendor, nullptr, &Size, nullptr);
     },
     sim::RuleOwner::Uefi, false},
    {"AddMemorySpaceOfNothing",
     [](sim::SimFirmware &Firmware) {
       Firmware.DxeServices()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x40000, 0, 0);
     },
     sim::RuleOwner::Pi, false},
    {"AddMemorySpaceOfPartOfAPage",
     [](sim::SimFirmware &Firmware) {
       Firmware.DxeServices()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, 0x40000, 0x800, 0);
     },
     sim::RuleOwner::Platform, false},
    {"FreePoolOfANonBlock",
     [](sim::SimFirmware &) {
       int NotABlock = 0;
       gBootServices->FreePool(&NotABlock);
     },
     sim::RuleOwner::Uefi, true},
    {"PoolOfAnotherType",
     [](sim::SimFirmware &) {
       VOID *Block = nullptr;
       ASSERT_EQ(gBootServices->AllocatePool(EfiLoaderData, 4, &Block), EFI_SUCCESS);
       gBootServices->FreePool(Block);
     },
     sim::RuleOwner::Platform, true},
};

class RuleOwnerTest : public ::testing::Test, public ::testing::WithParamInterface<OwnerCase> {
 protected:
  void SetUp() override { Firmware.Activate(); }
  sim::SimFirmware Firmware;
};

void PrintTo(const OwnerCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

TEST_P(RuleOwnerTest, RecordsWhoseRuleTheMisuseBreaks) {
  const OwnerCase &Case = GetParam();
  Case.Misuse(Firmware);
  const std::vector<std::string> &Recorded =
      Case.InPool ? Firmware.Pool().Errors() : Firmware.Errors();
  const std::vector<sim::RuleOwner> &Owners =
      Case.InPool ? Firmware.Pool().ErrorOwners() : Firmware.ErrorOwners();
  ASSERT_EQ(Recorded.size(), 1u);
  EXPECT_EQ(Owners, std::vector<sim::RuleOwner>{Case.Owner}) << Recorded.front();
  EXPECT_EQ((Case.InPool ? Firmware.Errors() : Firmware.Pool().Errors()), Errors{});
}

INSTANTIATE_TEST_SUITE_P(Cases, RuleOwnerTest, ::testing::ValuesIn(kOwnerCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// --- Injected warnings ------------------------------------------------------------

// A call made to return a warning does its work and then returns the
// warning; one made to fail with an error does nothing.
struct WarnedCall {
  const char *Name;
  // Must be the service that Call invokes, because the test arms its fault by this service's call
  // count.
  sim::Service Called;
  // Makes the call; whether its work is there afterwards (and undoes it).
  std::function<EFI_STATUS(sim::SimFirmware &, bool &Done)> Call;
};

// Each lambda runs three times on the same firmware, so it must undo its work or pick fresh input;
// otherwise Done could reflect an earlier run. Each one sets Done from what it observes
// afterwards, not from the returned status.
const WarnedCall kWarnedCalls[] = {
    {"GetVariable", sim::Service::GetVariable,
     [](sim::SimFirmware &Firmware, bool &Done) {
       Firmware.SetVariable(u"Setup", gSetupVariableGuid, 7, {1, 2, 3});
       CHAR16 Name[] = u"Setup";
       EFI_GUID Vendor = gSetupVariableGuid;
       UINT32 Attributes = 0;
       uint8_t Data[4] = {};
       UINTN Size = sizeof(Data);
       EFI_STATUS Status = gRuntimeServices->GetVariable(Name, &Vendor, &Attributes, &Size, Data);
       // Size begins as 4 and turns into 3 only if the call did its work, and the last byte and
       // the attributes confirm the copy.
       Done = Size == 3 && Data[2] == 3 && Attributes == 7;
       return Status;
     }},
    {"AllocatePool", sim::Service::AllocatePool,
     [](sim::SimFirmware &Firmware, bool &Done) {
       VOID *Block = nullptr;
       EFI_STATUS Status = gBootServices->AllocatePool(EfiBootServicesData, 8, &Block);
       // Block starts as null, so a call that did nothing gives false without asking the pool.
       Done = Block != nullptr && Firmware.Pool().Owns(Block);
       if (Done) {
         // Freed through the pool itself rather than through the FreePool service.
         Firmware.Pool().Free(Block);
       }
       return Status;
     }},
    {"CreateEvent", sim::Service::CreateEvent,
     [](sim::SimFirmware &Firmware, bool &Done) {
       EFI_EVENT Event = nullptr;
       EFI_STATUS Status =
           gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Ignore, nullptr, &Event);
       // Counts on no other driver event being open, which is why the event is closed again before
       // the next run.
       Done = Firmware.OpenDriverEvents() == 1;
       if (Done) {
         Firmware.Close(Event);
       }
       return Status;
     }},
    {"LocateProtocol", sim::Service::LocateProtocol,
     [](sim::SimFirmware &Firmware, bool &Done) {
       // Static because the firmware still holds this address after the lambda has returned.
       static int Interface = 0;
       Firmware.InstallProtocol(kProtocol, &Interface);
       EFI_GUID Protocol = kProtocol;
       VOID *Found = nullptr;
       EFI_STATUS Status = gBootServices->LocateProtocol(&Protocol, nullptr, &Found);
       Done = Found == &Interface;
       return Status;
     }},
    {"AddMemorySpace", sim::Service::AddMemorySpace,
     [](sim::SimFirmware &Firmware, bool &Done) {
       // The call count gives each run its own base: with no earlier calls the runs use 0x10000,
       // 0x20000 and 0x30000. With a fixed base, the space added by the first run would make the
       // later ones look done.
       const uint64_t Base = 0x10000 * (Firmware.Calls(sim::Service::AddMemorySpace) + 1);
       EFI_STATUS Status = Firmware.DxeServices()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo,
                                                                  Base, 0x1000, EFI_MEMORY_UC);
       sim::GcdEntry Entry;
       // The type is what shows that the space was added. The call log must also carry the
       // injected status, not the one the work itself would have given.
       Done = Firmware.GcdMemory().Describe(Base, &Entry) == EFI_SUCCESS &&
              Entry.Type == EfiGcdMemoryTypeMemoryMappedIo &&
              Firmware.GcdCalls().back().Status == Status;
       return Status;
     }},
    {"GetMemorySpaceDescriptor", sim::Service::GetMemorySpaceDescriptor,
     [](sim::SimFirmware &Firmware, bool &Done) {
       EFI_GCD_MEMORY_SPACE_DESCRIPTOR Descriptor = {};
       // A marker that survives if the call writes nothing. When it works, the empty map is one
       // descriptor, whose length equals the map's limit.
       Descriptor.Length = 1;
       EFI_STATUS Status = Firmware.DxeServices()->GetMemorySpaceDescriptor(0x1234, &Descriptor);
       Done = Descriptor.Length == Firmware.GcdMemory().Limit();
       return Status;
     }},
};

class WarnedCallTest : public CallerChecksTest, public ::testing::WithParamInterface<WarnedCall> {};

void PrintTo(const WarnedCall &Case, std::ostream *Out) {
  *Out << Case.Name;
}

TEST_P(WarnedCallTest, DoesTheWorkThenWarns) {
  const WarnedCall &Case = GetParam();
  const struct {
    EFI_STATUS Injected;
    bool Done;
  } Runs[] = {
      {EFI_WARN_STALE_DATA, true},
      {EFI_WARN_UNKNOWN_GLYPH, true},
      {EFI_DEVICE_ERROR, false},
  };
  for (const auto &Run : Runs) {
    // Calls are counted from the start of the test, so the current count plus one names the next
    // call, the one the lambda is about to make. This has to be armed before Call runs.
    Firmware.FailCall(Case.Called, Firmware.Calls(Case.Called) + 1, Run.Injected);
    // Starts as the wrong answer, so a lambda that forgot to set it would fail.
    bool Done = !Run.Done;
    EXPECT_EQ(Case.Call(Firmware, Done), Run.Injected) << std::hex << Run.Injected;
    EXPECT_EQ(Done, Run.Done) << std::hex << Run.Injected;
  }
  // Injected statuses are not the caller's misuse, so none of the runs may leave a record.
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

INSTANTIATE_TEST_SUITE_P(Services, WarnedCallTest, ::testing::ValuesIn(kWarnedCalls),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
