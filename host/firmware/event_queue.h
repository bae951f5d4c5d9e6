// Events and task priority levels: events and event groups, signalling,
// and the notifications that run, highest TPL first, whenever the TPL
// drops below theirs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace sim {

// What a test can see of an event.
struct EventView {
  EFI_EVENT Handle;
  uint32_t Type;
  EFI_TPL Tpl;
  EFI_EVENT_NOTIFY Notify;
  std::optional<EFI_GUID> Group;
  bool Driver;  // created through the boot services table
  bool Closed;
  uint64_t NotifyCalls;
  void *Context;
};

class EventQueue {
 public:
  // Misuse (closing a closed event, a notification into an unloaded image,
  // a TPL moved the wrong way) goes to Misuse.
  explicit EventQueue(std::vector<std::string> &Misuse);
  EventQueue(const EventQueue &) = delete;
  EventQueue &operator=(const EventQueue &) = delete;
  ~EventQueue();

  // Driver marks the events created through the boot services table.
  EFI_STATUS Create(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, void *Context,
                    const EFI_GUID *Group, EFI_EVENT *Event, bool Driver);
  EFI_STATUS Signal(EFI_EVENT Event);
  // The record stays, marked closed, so closing from inside the event's own
  // notification is safe.
  EFI_STATUS Close(EFI_EVENT Event);
  bool IsOpen(EFI_EVENT Event) const;
  // Marks a notify-signal event pending without dispatching: for a signal
  // that comes with other changes, dispatched together by Dispatch.
  void MarkPending(EFI_EVENT Event);
  // Runs every pending notification above the current TPL.
  void Dispatch();

  EFI_TPL RaiseTpl(EFI_TPL NewTpl);
  void RestoreTpl(EFI_TPL OldTpl);
  EFI_TPL CurrentTpl() const { return Tpl; }

  std::vector<EventView> DriverEvents() const;
  size_t OpenDriverEvents() const;
  uint64_t DriverNotifyCalls() const { return DriverNotifies; }
  // After a failed entry point the image is gone: a notification of one of
  // its events is then recorded as misuse and not called.
  void MarkDriverUnloaded() { DriverUnloaded = true; }
  uint64_t CallsIntoUnloadedDriver() const { return UnloadedCalls; }

 private:
  struct SimEvent;

  SimEvent *Find(EFI_EVENT Event) const;
  void MarkPending(SimEvent &Event);

  std::vector<std::string> &Misuse;
  std::vector<std::unique_ptr<SimEvent>> Store;  // closed events stay, marked closed
  EFI_TPL Tpl = TPL_APPLICATION;                 // the TPL the simulation runs at now
  uint64_t SignalSerial = 0;
  uint64_t DriverNotifies = 0;
  uint64_t UnloadedCalls = 0;
  bool DriverUnloaded = false;
};

}  // namespace sim
