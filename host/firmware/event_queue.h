// Events and task priority levels: events and event groups, signalling,
// and the notifications that run, highest TPL first, whenever the TPL
// drops below theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/firmware/event_sequence.h"
#include "host/firmware/misuse_log.h"
#include "uefi/uefi.h"

namespace sim {

// The name of one of the four task priority levels UEFI defines
// ("TPL_CALLBACK"); null for any other value.
const char *TplName(EFI_TPL Tpl);
// In a misuse message: the level's name, or "TPL 32".
std::string TplWords(EFI_TPL Tpl);

// What a test or a report can see of an event, closed or open.
struct EventView {
  EFI_EVENT Handle;
  uint32_t Type;
  EFI_TPL Tpl;
  EFI_EVENT_NOTIFY Notify;
  void *Context;
  std::optional<EFI_GUID> Group;
  // The protocol whose installations signal it (its first registration);
  // filled in by the firmware, which holds the registrations.
  std::optional<EFI_GUID> Protocol;
  bool Driver;  // created through the boot services table
  bool Closed;
  uint64_t NotifyCalls;
  // Its places among the boot's events (0 when nothing numbers them): the
  // latest event when it was created, the call that created it for a
  // driver event, and each call of its notify function.
  uint64_t CreatedSeq = 0;
  std::vector<uint64_t> NotifySeqs;
};

class EventQueue {
 public:
  // Runs a call into the driver's code (a notification): true when it
  // returned, false when whoever runs the image stopped it.
  using DriverCallGuard = std::function<bool(const std::function<void()> &Call)>;

  // Misuse (closing a closed event, a notification into an unloaded image,
  // a TPL moved the wrong way) goes to Misuse.
  explicit EventQueue(MisuseLog &Misuse);
  EventQueue(const EventQueue &) = delete;
  EventQueue &operator=(const EventQueue &) = delete;
  ~EventQueue();

  // DriverService names the boot service through which the driver asked
  // for the event (CreateEvent or CreateEventEx), null for the
  // simulation's own; an argument that the service refuses is misuse.
  EFI_STATUS Create(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, void *Context,
                    const EFI_GUID *Group, EFI_EVENT *Event, const char *DriverService);
  EFI_STATUS Signal(EFI_EVENT Event);
  // The record is freed (a notification may close its own event); a
  // driver event leaves its view behind for the report.
  EFI_STATUS Close(EFI_EVENT Event);
  bool IsOpen(EFI_EVENT Event) const;
  // A use of a handle that is no open event, by Service: recorded as
  // misuse, EFI_INVALID_PARAMETER.
  EFI_STATUS RefuseUse(EFI_EVENT Event, const char *Service);
  // Marks a notify-signal event pending without dispatching: for a signal
  // that comes with other changes, dispatched together by Dispatch.
  void MarkPending(EFI_EVENT Event);
  // Runs every pending notification above the current TPL.
  void Dispatch();

  EFI_TPL RaiseTpl(EFI_TPL NewTpl);
  void RestoreTpl(EFI_TPL OldTpl);
  EFI_TPL CurrentTpl() const { return Tpl; }
  // After a call into the driver's code (Call names it: "DriverEntry")
  // that was made at CalledAt: one that returned at another TPL is recorded
  // as misuse, and the TPL is put back as firmware does, which runs the
  // notifications that were held back above it.
  void ReturnFromDriver(std::string_view Call, EFI_TPL CalledAt);

  // Every driver event, open or closed, in the order of creation.
  std::vector<EventView> DriverEvents() const;
  size_t OpenDriverEvents() const;
  // Event records held now: the open events'.
  size_t LiveRecords() const { return Open.size(); }
  uint64_t DriverNotifyCalls() const { return DriverNotifies; }
  // After a failed entry point the image is gone: a notification of one of
  // its events is then recorded as misuse and not called.
  void MarkDriverUnloaded() { DriverUnloaded = true; }
  uint64_t CallsIntoUnloadedDriver() const { return UnloadedCalls; }

  // Every notification of a driver event goes through Guard; with none set
  // it is called directly. A stopped notification is recorded, and the
  // image's later notifications are recorded and not called: its state is
  // whatever the stop left.
  void SetDriverCallGuard(DriverCallGuard Guard) { Guarded = std::move(Guard); }
  uint64_t StoppedNotifications() const { return Stopped; }
  void NumberWith(EventSequence &Sequence) { Numbers = &Sequence; }

 private:
  struct SimEvent;

  SimEvent *Find(EFI_EVENT Event) const;
  void MarkPending(SimEvent &Event);
  bool WasClosed(EFI_EVENT Event) const;
  void Notify(SimEvent &Event);
  // Whether a call into the driver returned at CalledAt; if not, recorded.
  bool ReturnedAt(std::string_view Call, EFI_TPL CalledAt);

  MisuseLog &Misuse;
  // Open events by the serial number in their handle; closed ones are gone.
  std::map<uint64_t, std::unique_ptr<SimEvent>> Open;
  std::map<uint64_t, EventView> ClosedDriverEvents;
  uint64_t EventSerial = 0;       // of the latest event created
  uint64_t DriverEventCount = 0;  // driver events created, closed ones included
  EFI_TPL Tpl = TPL_APPLICATION;  // the TPL the simulation runs at now
  uint64_t SignalSerial = 0;
  uint64_t DriverNotifies = 0;
  uint64_t UnloadedCalls = 0;
  uint64_t Stopped = 0;
  bool DriverUnloaded = false;
  bool DriverStopped = false;
  DriverCallGuard Guarded;
  EventSequence *Numbers = nullptr;
};

}  // namespace sim
