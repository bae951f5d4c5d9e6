#include "host/firmware/event_queue.h"

#include <algorithm>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "support/firmware_tables.h"

namespace sim {

struct EventQueue::SimEvent {
  uint32_t Type;
  EFI_TPL Tpl;
  EFI_EVENT_NOTIFY Notify;
  void *Context;
  std::optional<EFI_GUID> Group;
  bool Driver;
  bool Closed = false;
  bool Pending = false;
  uint64_t PendingSerial = 0;
  uint64_t NotifyCalls = 0;
};

EventQueue::EventQueue(std::vector<std::string> &Misuse) : Misuse(Misuse) {}

EventQueue::~EventQueue() = default;

EventQueue::SimEvent *EventQueue::Find(EFI_EVENT Event) const {
  for (const auto &Candidate : Store) {
    if (Candidate.get() == Event) {
      return Candidate.get();
    }
  }
  return nullptr;
}

bool EventQueue::IsOpen(EFI_EVENT Event) const {
  const SimEvent *Found = Find(Event);
  return Found != nullptr && !Found->Closed;
}

EFI_STATUS EventQueue::Create(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                              void *Context, const EFI_GUID *Group, EFI_EVENT *Event, bool Driver) {
  if (Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const uint32_t NotifyKinds = EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT;
  if ((Type & NotifyKinds) == NotifyKinds) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Type & NotifyKinds) != 0 &&
      (Notify == nullptr || NotifyTpl <= TPL_APPLICATION || NotifyTpl > TPL_HIGH_LEVEL)) {
    return EFI_INVALID_PARAMETER;
  }
  auto Created = std::make_unique<SimEvent>();
  Created->Type = Type;
  Created->Tpl = NotifyTpl;
  Created->Notify = Notify;
  Created->Context = Context;
  if (Group != nullptr) {
    Created->Group = *Group;
  }
  Created->Driver = Driver;
  *Event = Created.get();
  Store.push_back(std::move(Created));
  return EFI_SUCCESS;
}

void EventQueue::MarkPending(SimEvent &Event) {
  if (Event.Closed || (Event.Type & EVT_NOTIFY_SIGNAL) == 0 || Event.Pending) {
    return;
  }
  Event.Pending = true;
  Event.PendingSerial = ++SignalSerial;
}

void EventQueue::MarkPending(EFI_EVENT Event) {
  if (SimEvent *Found = Find(Event)) {
    MarkPending(*Found);
  }
}

// Highest TPL first, in signal order within a level, each at its own TPL.
void EventQueue::Dispatch() {
  for (;;) {
    SimEvent *Next = nullptr;
    for (const auto &Candidate : Store) {
      SimEvent *Event = Candidate.get();
      if (!Event->Pending || Event->Closed || Event->Tpl <= Tpl) {
        continue;
      }
      if (Next == nullptr || Event->Tpl > Next->Tpl ||
          (Event->Tpl == Next->Tpl && Event->PendingSerial < Next->PendingSerial)) {
        Next = Event;
      }
    }
    if (Next == nullptr) {
      return;
    }
    Next->Pending = false;
    if (Next->Driver && DriverUnloaded) {
      UnloadedCalls++;
      Misuse.push_back("notification of an event of the unloaded driver image");
      continue;
    }
    EFI_TPL Saved = Tpl;
    Tpl = Next->Tpl;
    Next->NotifyCalls++;
    if (Next->Driver) {
      DriverNotifies++;
    }
    Next->Notify(Next, Next->Context);
    Tpl = Saved;
  }
}

EFI_STATUS EventQueue::Signal(EFI_EVENT Handle) {
  SimEvent *Event = Find(Handle);
  if (Event == nullptr || Event->Closed) {
    return EFI_INVALID_PARAMETER;
  }
  if (Event->Group) {
    for (const auto &Member : Store) {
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
  SimEvent *Event = Find(Handle);
  if (Event == nullptr) {
    Misuse.push_back("CloseEvent of a handle that is not an event");
    return EFI_INVALID_PARAMETER;
  }
  if (Event->Closed) {
    Misuse.push_back("CloseEvent of an event that is already closed");
    return EFI_INVALID_PARAMETER;
  }
  Event->Closed = true;
  Event->Pending = false;
  return EFI_SUCCESS;
}

std::vector<EventView> EventQueue::DriverEvents() const {
  std::vector<EventView> Views;
  for (const auto &Event : Store) {
    if (Event->Driver) {
      Views.push_back({Event.get(), Event->Type, Event->Tpl, Event->Notify, Event->Group,
                       Event->Driver, Event->Closed, Event->NotifyCalls, Event->Context});
    }
  }
  return Views;
}

size_t EventQueue::OpenDriverEvents() const {
  return static_cast<size_t>(std::count_if(
      Store.begin(), Store.end(),
      [](const std::unique_ptr<SimEvent> &Event) { return Event->Driver && !Event->Closed; }));
}

EFI_TPL EventQueue::RaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL Old = Tpl;
  if (NewTpl < Tpl) {
    Misuse.push_back("RaiseTPL to a lower TPL");
  }
  Tpl = NewTpl;
  return Old;
}

void EventQueue::RestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl > Tpl) {
    Misuse.push_back("RestoreTPL to a higher TPL");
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
  return Firmware.Events().Create(Type, NotifyTpl, Notify, Context, nullptr, Event, true);
}

EFI_STATUS ServeCreateEventEx(SimFirmware &Firmware, UINT32 Type, EFI_TPL NotifyTpl,
                              EFI_EVENT_NOTIFY Notify, CONST VOID *Context, CONST EFI_GUID *Group,
                              EFI_EVENT *Event) {
  return Firmware.Events().Create(Type, NotifyTpl, Notify, const_cast<VOID *>(Context), Group,
                                  Event, true);
}

EFI_STATUS ServeSignalEvent(SimFirmware &Firmware, EFI_EVENT Event) {
  return Firmware.Events().Signal(Event);
}

// Closing also ends the event's protocol registrations.
EFI_STATUS ServeCloseEvent(SimFirmware &Firmware, EFI_EVENT Event) {
  return Firmware.Close(Event);
}

}  // namespace sim
