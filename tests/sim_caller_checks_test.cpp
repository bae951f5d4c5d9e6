// The simulated firmware checks its callers as UEFI and PI firmware does:
// a deliberately misbehaving caller, calling through the real tables as the
// driver does, gets the status the firmware gives and leaves the violation
// in the firmware's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pool_fixture.h"
#include "support/firmware_tables.h"
#include "uefi/uefi.h"

namespace {

using Errors = std::vector<std::string>;

constexpr EFI_GUID kGroup = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kProtocol = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};

VOID EFIAPI Ignore(EFI_EVENT, VOID *) {}

using CallerChecksTest = PoolTest;

// --- CreateEvent and CreateEventEx ------------------------------------------

struct CreateCase {
  const char *Name;
  bool Ex;  // through CreateEventEx with a group
  UINT32 Type;
  EFI_TPL Tpl;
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
    {"TplApplication", false, EVT_NOTIFY_SIGNAL, TPL_APPLICATION, true, true,
     "CreateEvent with notify TPL 4: a notification runs at TPL_CALLBACK or TPL_NOTIFY"},
    {"TplFive", false, EVT_NOTIFY_SIGNAL, 5, true, true,
     "CreateEvent with notify TPL 5: a notification runs at TPL_CALLBACK or TPL_NOTIFY"},
    {"TplHighLevel", true, EVT_NOTIFY_WAIT, TPL_HIGH_LEVEL, true, true,
     "CreateEventEx with notify TPL 31: a notification runs at TPL_CALLBACK or TPL_NOTIFY"},
    {"NullEventPointer", true, EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true, false,
     "CreateEventEx with a null Event pointer"},
};

class CreateEventCheckTest : public CallerChecksTest,
                             public ::testing::WithParamInterface<CreateCase> {};

void PrintTo(const CreateCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

TEST_P(CreateEventCheckTest, RefusesWhatUefiRefuses) {
  const CreateCase &Case = GetParam();
  EFI_GUID Group = kGroup;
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
    EXPECT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
    return;
  }
  EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Event, nullptr);
  EXPECT_EQ(Firmware.Errors(), Errors{Case.Refusal});
  EXPECT_EQ(Firmware.OpenDriverEvents(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateEventCheckTest, ::testing::ValuesIn(kCreateCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// --- Events after CloseEvent -------------------------------------------------

enum class Use { Signal, Close, RegisterNotify };

struct UseCase {
  const char *Name;
  Use What;
  bool EverAnEvent;  // the handle was an event, now closed; else never one
  const char *Refusal;
};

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

int gNotified = 0;

VOID EFIAPI CountNotify(EFI_EVENT, VOID *) {
  gNotified++;
}

TEST_P(ClosedEventTest, IsRefusedAndRecorded) {
  const UseCase &Case = GetParam();
  gNotified = 0;
  int NotAnEvent = 0;
  EFI_EVENT Event = &NotAnEvent;
  if (Case.EverAnEvent) {
    ASSERT_EQ(
        gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, nullptr, &Event),
        EFI_SUCCESS);
    ASSERT_EQ(gBootServices->CloseEvent(Event), EFI_SUCCESS);
  }
  EFI_GUID Protocol = kProtocol;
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
  Firmware.InstallProtocol(kProtocol, &NotAnEvent);
  EXPECT_EQ(gNotified, 0);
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
    Handles.push_back(Event);
  }
  for (int Round = 0; Round < 50; Round++) {
    Firmware.SignalEventGroup(kGroup);  // the simulation's own event each time
  }
  EXPECT_EQ(Firmware.Events().LiveRecords(), 0u);
  std::vector<sim::EventView> Views = Firmware.DriverEvents();
  ASSERT_EQ(Views.size(), 100u);
  for (size_t Index = 0; Index < Views.size(); Index++) {
    EXPECT_EQ(Views[Index].Handle, Handles[Index]);
    EXPECT_TRUE(Views[Index].Closed);
    for (size_t Earlier = 0; Earlier < Index; Earlier++) {
      ASSERT_NE(Handles[Earlier], Handles[Index]);
    }
  }
  EXPECT_EQ(Firmware.Errors(), Errors{});
}

// What a report shows of each driver event: type, notify TPL, function,
// context, and the group or the protocol that signals it.
TEST_F(CallerChecksTest, DriverEventsShowWhatSignalsThem) {
  int Context = 0;
  EFI_GUID Group = kGroup;
  EFI_GUID Protocol = kProtocol;
  EFI_EVENT Grouped = nullptr;
  EFI_EVENT Registered = nullptr;
  ASSERT_EQ(gBootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CountNotify, &Context,
                                         &Group, &Grouped),
            EFI_SUCCESS);
  ASSERT_EQ(gBootServices->CreateEvent(EVT_NOTIFY_WAIT, TPL_CALLBACK, Ignore, nullptr, &Registered),
            EFI_SUCCESS);
  VOID *Registration = nullptr;
  ASSERT_EQ(gBootServices->RegisterProtocolNotify(&Protocol, Registered, &Registration),
            EFI_SUCCESS);
  ASSERT_EQ(gBootServices->CloseEvent(Registered), EFI_SUCCESS);

  std::vector<sim::EventView> Views = Firmware.DriverEvents();
  ASSERT_EQ(Views.size(), 2u);
  EXPECT_EQ(Views[0].Type, EVT_NOTIFY_SIGNAL);
  EXPECT_EQ(Views[0].Tpl, TPL_NOTIFY);
  EXPECT_EQ(Views[0].Notify, &CountNotify);
  EXPECT_EQ(Views[0].Context, &Context);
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

}  // namespace
