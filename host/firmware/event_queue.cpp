#include "host/firmware/event_queue.h"

#include <algorithm>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "host/hardware/cleared_call.h"
#include "host/pi/value_text.h"
#include "support/firmware_tables.h"

namespace sim {

const char *TplName(EFI_TPL Tpl) {
  switch (Tpl) {
    case TPL_APPLICATION:
      return "TPL_APPLICATION";
    case TPL_CALLBACK:
      return "TPL_CALLBACK";
    case TPL_NOTIFY:
      return "TPL_NOTIFY";
    case TPL_HIGH_LEVEL:
      return "TPL_HIGH_LEVEL";
    default:
      // Levels between the named ones are possible, so callers must expect null.
      return nullptr;
  }
}

std::string TplWords(EFI_TPL Tpl) {
  const char *Name = TplName(Tpl);
  return Name != nullptr ? Name : "TPL " + std::to_string(Tpl);
}

namespace {

// The two types that name a group of their own (UEFI, CreateEvent).
constexpr uint32_t kSignalExitBootServices = 0x00000201;
constexpr uint32_t kSignalVirtualAddressChange = 0x60000202;
// Bits that may be combined freely. The two types above are accepted only as exact values, since
// they carry bits outside this mask.
constexpr uint32_t kPlainTypeBits = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;
constexpr uint32_t kNotifyKinds = EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT;

// A handle is the event's serial number at a fixed distance from an address
// no pool block has, so a closed event's handle is never reused and is known
// as closed without a record.
constexpr uintptr_t kHandleBase = 0xEE00000000000000ULL;
// Event 1 has the handle 0xEE00000000000010. A value between two steps, such as
// 0xEE00000000000018, is no handle.
constexpr uintptr_t kHandleStep = 0x10;

EFI_EVENT HandleOf(uint64_t Serial) {
  return reinterpret_cast<EFI_EVENT>(kHandleBase + Serial * kHandleStep);
}

// Decodes the value only: the serial may belong to a closed event or to one not yet created.
// Serial 0 is refused, as Create counts from the number after the last one used.
std::optional<uint64_t> SerialOf(EFI_EVENT Handle) {
  const auto Value = reinterpret_cast<uintptr_t>(Handle);
  if (Value <= kHandleBase || (Value - kHandleBase) % kHandleStep != 0) {
    return std::nullopt;
  }
  return (Value - kHandleBase) / kHandleStep;
}

bool DefinedType(uint32_t Type) {
  return (Type & ~kPlainTypeBits) == 0 || Type == kSignalExitBootServices ||
         Type == kSignalVirtualAddressChange;
}

// Why CreateEvent or CreateEventEx refuses these arguments
// (EFI_INVALID_PARAMETER, UEFI boot services); none when it does not. A
// notification runs above TPL_APPLICATION and at most at TPL_HIGH_LEVEL:
// UEFI's TPL restrictions give notifications that range, its top included.
std::optional<std::string> CreateRefusal(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                                         const EFI_GUID *Group, const EFI_EVENT *Event) {
  if (Event == nullptr) {
    return "with a null Event pointer";
  }
  if (!DefinedType(Type)) {
    return "of type " + pi::HexField(Type) + ", which has undefined bits";
  }
  if ((Type & kNotifyKinds) == kNotifyKinds) {
    return "of type " + pi::HexField(Type) + ", both notify-signal and notify-wait";
  }
  if (Group != nullptr &&
      (Type == kSignalExitBootServices || Type == kSignalVirtualAddressChange)) {
    return "of type " + pi::HexField(Type) + ", which names its own group, with an event group";
  }
  if ((Type & kNotifyKinds) == 0) {
    return std::nullopt;
  }
  if (Notify == nullptr) {
    return "of notify type " + pi::HexField(Type) + " without a notify function";
  }
  if (NotifyTpl <= TPL_APPLICATION || NotifyTpl > TPL_HIGH_LEVEL) {
    return "with notify TPL " + std::to_string(NotifyTpl) +
           ": a notification runs above TPL_APPLICATION, at most at TPL_HIGH_LEVEL";
  }
  return std::nullopt;
}

}  // namespace

struct EventQueue::SimEvent {
  EFI_EVENT Handle;
  uint32_t Type;
  EFI_TPL Tpl;
  EFI_EVENT_NOTIFY Notify;
  void *Context;
  std::optional<EFI_GUID> Group;
  bool Driver;
  uint64_t DriverNumber = 0;  // from 1, in the order the driver created its events
  bool Pending = false;
  uint64_t PendingSerial = 0;
  uint64_t NotifyCalls = 0;
  uint64_t CreatedSeq = 0;
  std::vector<uint64_t> NotifySeqs;

  EventView View(bool Closed) const {
    return {Handle,       Type,   Tpl,    Notify,      Context,    Group,
            std::nullopt, Driver, Closed, NotifyCalls, CreatedSeq, NotifySeqs};
  }
};

EventQueue::EventQueue(MisuseLog &Misuse) : Misuse(Misuse) {}

// Defined here because destroying the records needs the complete SimEvent.
EventQueue::~EventQueue() = default;

EventQueue::SimEvent *EventQueue::Find(EFI_EVENT Event) const {
  std::optional<uint64_t> Serial = SerialOf(Event);
  if (!Serial) {
    return nullptr;
  }
  auto Found = Open.find(*Serial);
  return Found == Open.end() ? nullptr : Found->second.get();
}

bool EventQueue::IsOpen(EFI_EVENT Event) const {
  return Find(Event) != nullptr;
}

bool EventQueue::WasClosed(EFI_EVENT Event) const {
  std::optional<uint64_t> Serial = SerialOf(Event);
  // Serials are given out without gaps, so one that is not above the last and not open must have
  // been closed.
  return Serial && *Serial <= EventSerial && !IsOpen(Event);
}

EFI_STATUS EventQueue::RefuseUse(EFI_EVENT Event, const char *Service) {
  Misuse.Record(RuleOwner::Uefi,
                std::string(Service) + (WasClosed(Event) ? " of an event that is already closed"
                                                         : " of a handle that is not an event"));
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EventQueue::Create(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                              void *Context, const EFI_GUID *Group, EFI_EVENT *Event,
                              const char *DriverService) {
  if (std::optional<std::string> Refusal = CreateRefusal(Type, NotifyTpl, Notify, Group, Event)) {
    if (DriverService != nullptr) {
      Misuse.Record(RuleOwner::Uefi, DriverService + (" " + *Refusal));
    }
    return EFI_INVALID_PARAMETER;
  }
  auto Created = std::make_unique<SimEvent>();
  Created->Handle = HandleOf(++EventSerial);
  Created->Type = Type;
  Created->Tpl = NotifyTpl;
  Created->Notify = Notify;
  Created->Context = Context;
  if (Group != nullptr) {
    Created->Group = *Group;
  }
  Created->Driver = DriverService != nullptr;
  Created->CreatedSeq = Numbers != nullptr ? Numbers->Last() : 0;
  if (Created->Driver) {
    Created->DriverNumber = ++DriverEventCount;
  }
  *Event = Created->Handle;
  Open[EventSerial] = std::move(Created);
  return EFI_SUCCESS;
}

void EventQueue::MarkPending(SimEvent &Event) {
  // An event that is already pending keeps its place in the order, and its signals merge into one
  // notification. Events without EVT_NOTIFY_SIGNAL are left alone.
  if ((Event.Type & EVT_NOTIFY_SIGNAL) == 0 || Event.Pending) {
    return;
  }
  Event.Pending = true;
  Event.PendingSerial = ++SignalSerial;
}

// Only marks, and ignores a handle that is not open; the notification waits for the next Dispatch.
void EventQueue::MarkPending(EFI_EVENT Event) {
  if (SimEvent *Found = Find(Event)) {
    MarkPending(*Found);
  }
}

// Highest TPL first, in signal order within a level, each at its own TPL.
void EventQueue::Dispatch() {
  for (;;) {
    SimEvent *Next = nullptr;
    for (const auto &[Serial, Event] : Open) {
      if (!Event->Pending || Event->Tpl <= Tpl) {
        continue;
      }
      if (Next == nullptr || Event->Tpl > Next->Tpl ||
          (Event->Tpl == Next->Tpl && Event->PendingSerial < Next->PendingSerial)) {
        Next = Event.get();
      }
    }
    if (Next == nullptr) {
      return;
    }
    Next->Pending = false;
    if (Next->Driver && DriverUnloaded) {
      UnloadedCalls++;
      // An image whose entry point fails is unloaded: its events must be
      // closed with it.
      Misuse.Record(RuleOwner::Uefi, "notification of an event of the unloaded driver image");
      continue;
    }
    if (Next->Driver && DriverStopped) {
      Misuse.Record(RuleOwner::Platform,
                    "notification of an event of the stopped driver image: not called");
      continue;
    }
    Notify(*Next);
  }
}

// The notification may close its own event, which frees the record: only
// copies are used once it is called.
void EventQueue::Notify(SimEvent &Event) {
  const EFI_TPL Saved = Tpl;
  Tpl = Event.Tpl;
  Event.NotifyCalls++;
  const EFI_EVENT_NOTIFY Function = Event.Notify;
  const EFI_EVENT Handle = Event.Handle;
  void *const Context = Event.Context;
  const EFI_TPL CalledAt = Event.Tpl;
  const uint64_t Number = Event.DriverNumber;
  if (!Event.Driver) {
    Function(Handle, Context);
  } else {
    DriverNotifies++;
    if (Numbers != nullptr) {
      Event.NotifySeqs.push_back(Numbers->Next());
    }
    bool Returned = true;
    if (!Guarded) {
      Function(Handle, Context);
    } else {
      // The guard is set for an image: its code gets no host register.
      Returned = Guarded(
          [&] { (void)CallCleared(reinterpret_cast<const void *>(Function), Handle, Context); });
    }
    if (Returned) {
      ReturnedAt("the notification of the driver's event " + std::to_string(Number) +
                     " (in the order created)",
                 CalledAt);
    } else {
      Stopped++;
      DriverStopped = true;
      Misuse.Record(
          RuleOwner::Platform,
          "a notification of the driver image was stopped (see the image's stop report); its "
          "later notifications are not called");
    }
  }
  Tpl = Saved;
}

bool EventQueue::ReturnedAt(std::string_view Call, EFI_TPL CalledAt) {
  if (Tpl == CalledAt) {
    return true;
  }
  // Whoever raises the TPL restores it before returning (UEFI, RaiseTPL).
  Misuse.Record(RuleOwner::Uefi, std::string(Call) + " returned at " + TplWords(Tpl) + ", not at " +
                                     TplWords(CalledAt) +
                                     ", the TPL it was called at; the firmware restores " +
                                     TplWords(CalledAt));
  return false;
}

void EventQueue::ReturnFromDriver(std::string_view Call, EFI_TPL CalledAt) {
  if (!ReturnedAt(Call, CalledAt)) {
    Tpl = CalledAt;
    Dispatch();
  }
}

EFI_STATUS EventQueue::Signal(EFI_EVENT Handle) {
  SimEvent *Event = Find(Handle);
  if (Event == nullptr) {
    return RefuseUse(Handle, "SignalEvent");
  }
  if (Event->Group) {
    // The event itself is among the members found. All are marked before any runs, so the TPL
    // order holds across the group, and no notification can close an event while Open is being
    // walked.
    for (const auto &[Serial, Member] : Open) {
      if (Member->Group && GuidEqual(*Member->Group, *Event->Group)) {
        MarkPending(*Member);
      }
    }
  } else {
    MarkPending(*Event);
  }
  Dispatch();
  return EFI_SUCCESS;
}

EFI_STATUS EventQueue::Close(EFI_EVENT Handle) {
  const std::optional<uint64_t> Serial = SerialOf(Handle);
  auto Found = Serial ? Open.find(*Serial) : Open.end();
  if (Found == Open.end()) {
    return RefuseUse(Handle, "CloseEvent");
  }
  // The view is copied before the record goes, so that DriverEvents can still report the event. A
  // notification still pending is lost with the record.
  if (Found->second->Driver) {
    ClosedDriverEvents.emplace(*Serial, Found->second->View(true));
  }
  Open.erase(Found);
  return EFI_SUCCESS;
}

std::vector<EventView> EventQueue::DriverEvents() const {
  // A serial is either closed or open, so the two sets do not collide, and the map's order by
  // serial is the order of creation.
  std::map<uint64_t, EventView> Views = ClosedDriverEvents;
  for (const auto &[Serial, Event] : Open) {
    if (Event->Driver) {
      Views.emplace(Serial, Event->View(false));
    }
  }
  std::vector<EventView> InOrder;
  for (const auto &[Serial, View] : Views) {
    InOrder.push_back(View);
  }
  return InOrder;
}

size_t EventQueue::OpenDriverEvents() const {
  return static_cast<size_t>(std::count_if(Open.begin(), Open.end(),
                                           [](const auto &Entry) { return Entry.second->Driver; }));
}

EFI_TPL EventQueue::RaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL Old = Tpl;
  if (NewTpl < Tpl) {
    Misuse.Record(RuleOwner::Uefi, "RaiseTPL to a lower TPL");
  } else if (NewTpl > TPL_HIGH_LEVEL) {
    Misuse.Record(RuleOwner::Uefi,
                  "RaiseTPL to TPL " + std::to_string(NewTpl) + ", above TPL_HIGH_LEVEL");
  }
  Tpl = NewTpl;
  return Old;
}

void EventQueue::RestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl > Tpl) {
    Misuse.Record(RuleOwner::Uefi, "RestoreTPL to a higher TPL");
  }
  Tpl = OldTpl;
  Dispatch();
}

// --- Handlers -----------------------------------------------------------------

EFI_TPL ServeRaiseTPL(SimFirmware &Firmware, EFI_TPL NewTpl) {
  return Firmware.Events().RaiseTpl(NewTpl);
}

VOID ServeRestoreTPL(SimFirmware &Firmware, EFI_TPL OldTpl) {
  Firmware.Events().RestoreTpl(OldTpl);
}

EFI_STATUS ServeCreateEvent(SimFirmware &Firmware, UINT32 Type, EFI_TPL NotifyTpl,
                            EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_EVENT *Event) {
  // The name does two things: it marks the event as the driver's and begins the misuse text.
  return Firmware.Events().Create(Type, NotifyTpl, Notify, Context, nullptr, Event, "CreateEvent");
}

EFI_STATUS ServeCreateEventEx(SimFirmware &Firmware, UINT32 Type, EFI_TPL NotifyTpl,
                              EFI_EVENT_NOTIFY Notify, CONST VOID *Context, CONST EFI_GUID *Group,
                              EFI_EVENT *Event) {
  // The cast only removes the const that CreateEventEx puts on the context; the queue passes the
  // pointer on to the notification and does not write through it.
  return Firmware.Events().Create(Type, NotifyTpl, Notify, const_cast<VOID *>(Context), Group,
                                  Event, "CreateEventEx");
}

EFI_STATUS ServeSignalEvent(SimFirmware &Firmware, EFI_EVENT Event) {
  // Notifications above the caller's TPL have run by the time this returns.
  return Firmware.Events().Signal(Event);
}

// Closing also ends the event's protocol registrations.
EFI_STATUS ServeCloseEvent(SimFirmware &Firmware, EFI_EVENT Event) {
  return Firmware.Close(Event);
}

}  // namespace sim
