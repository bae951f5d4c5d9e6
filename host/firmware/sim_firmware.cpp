#include "host/firmware/sim_firmware.h"

#include <algorithm>

#include "support/firmware_tables.h"

namespace sim {

namespace {

// An EVT_NOTIFY_SIGNAL event must have a notification function, even when, as in SignalEventGroup,
// only the group's other members matter.
VOID EFIAPI NoNotify(EFI_EVENT, VOID *) {}

}  // namespace

SimFirmware::SimFirmware() : ImageHandle(ProtocolState.NewHandle()) {
  EventState.NumberWith(SequenceState);
  StatusCodeState.NumberWith(SequenceState);
  GcdState.NumberWith(SequenceState);
  MmioState.SetClock([this] { return SequenceState.Next(); });
}

SimFirmware::~SimFirmware() {
  // Another firmware may have been activated since; its pointers must then survive the end of this
  // one.
  if (ActiveFirmware == this) {
    ActiveFirmware = nullptr;
    gSystemTable = nullptr;
    gBootServices = nullptr;
    gRuntimeServices = nullptr;
  }
}

void SimFirmware::Activate() {
  ActiveFirmware = this;
  gSystemTable = Tables.System();
  gBootServices = Tables.Boot();
  gRuntimeServices = Tables.Runtime();
}

void SimFirmware::RecordTplMisuse(Service Called) {
  Misuse.Record(RuleOwner::Uefi, std::string(ServiceName(Called)) + " called at " +
                                     TplWords(EventState.CurrentTpl()) + ", above " +
                                     TplWords(CallerTplLimit(Called)) +
                                     ", the highest its callers may run at");
}

void SimFirmware::SetConfigurationTables(std::vector<EFI_CONFIGURATION_TABLE> Configuration) {
  Tables.SetConfigurationTables(std::move(Configuration));
}

void SimFirmware::RemoveDxeServicesTable() {
  Tables.RemoveDxeServicesTable();
}

void SimFirmware::FailCall(Service Called, uint64_t N, EFI_STATUS Status) {
  PlanState.FailCall(Called, N, Status);
}

void SimFirmware::SkipCall(Service Called, uint64_t N, EFI_STATUS Returned) {
  PlanState.SkipCall(Called, N, Returned);
}

void SimFirmware::FailMemoryAllocationAt(uint64_t Base, EFI_STATUS Status) {
  GcdState.FailMemoryAllocationAt(Base, Status);
}

EFI_EVENT SimFirmware::CreateSimEvent(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                                      void *Context, const EFI_GUID *Group) {
  EFI_EVENT Event = nullptr;
  return EventState.Create(Type, NotifyTpl, Notify, Context, Group, &Event, nullptr) == EFI_SUCCESS
             ? Event
             : nullptr;
}

EFI_STATUS SimFirmware::Close(EFI_EVENT Event) {
  EFI_STATUS Status = EventState.Close(Event);
  // A refused close leaves the registrations active, since the event's state has not changed.
  if (Status == EFI_SUCCESS) {
    ProtocolState.EndRegistrationsOf(Event);
  }
  return Status;
}

std::vector<EventView> SimFirmware::DriverEvents() const {
  std::vector<EventView> Views = EventState.DriverEvents();
  for (EventView &View : Views) {
    View.Protocol = ProtocolState.RegisteredProtocol(View.Handle);
  }
  return Views;
}

void SimFirmware::SignalEventGroup(const EFI_GUID &Group) {
  // The event joins the group only for this call. Closing it afterwards keeps repeated signals
  // from piling up open events.
  EFI_EVENT Event = CreateSimEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NoNotify, nullptr, &Group);
  Signal(Event);
  Close(Event);
}

EFI_HANDLE SimFirmware::InstallProtocol(const EFI_GUID &Protocol, void *Interface,
                                        EFI_HANDLE Handle) {
  return ProtocolState.InstallOwn(Protocol, Interface, Handle);
}

void SimFirmware::InstallPcdProtocol() {
  InstallProtocol(gPcdProtocolGuid, Tables.Pcd());
}

void SimFirmware::InstallStatusCodeProtocol() {
  InstallProtocol(gEfiStatusCodeRuntimeProtocolGuid, Tables.StatusCode());
}

void SimFirmware::InstallArchProtocols(std::span<const EFI_GUID> Withheld) {
  for (const ServedArchProtocol &Protocol : ServedArchProtocols()) {
    // Withheld protocols are matched by GUID value, so the caller's copies need not be the served
    // objects themselves.
    if (std::any_of(Withheld.begin(), Withheld.end(),
                    [&](const EFI_GUID &Left) { return GuidEqual(Left, Protocol.Guid); })) {
      continue;
    }
    // The CPU protocol has members; the others only say that their
    // services work, with a null interface.
    InstallProtocol(Protocol.Guid, Protocol.Name == "CpuArchProtocol" ? &CpuArch : nullptr);
  }
}

bool SimFirmware::CpuArchInstalled() {
  for (const ServedArchProtocol &Protocol : ServedArchProtocols()) {
    if (Protocol.Name == "CpuArchProtocol") {
      void *Interface = nullptr;
      // The null token makes this a plain search of the installed entries, so asking takes nothing
      // from a registration's queue. The status alone answers; the interface is dropped.
      return ProtocolState.Locate(&Protocol.Guid, nullptr, &Interface) == EFI_SUCCESS;
    }
  }
  return false;
}

void SimFirmware::SetVariable(const std::u16string &Name, const EFI_GUID &Vendor,
                              uint32_t Attributes, std::vector<uint8_t> Data) {
  VariableState.Set(Name, Vendor, Attributes, std::move(Data));
}

void SimFirmware::RemoveVariable(const std::u16string &Name, const EFI_GUID &Vendor) {
  VariableState.Remove(Name, Vendor);
}

void SimFirmware::SetPcdPointer(UINTN Token, std::vector<uint8_t> Value) {
  PcdState.SetPointer(Token, std::move(Value));
}

}  // namespace sim
