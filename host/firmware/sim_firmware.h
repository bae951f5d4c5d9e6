// The simulated DXE firmware: real EFI_SYSTEM_TABLE, EFI_BOOT_SERVICES,
// EFI_RUNTIME_SERVICES and EFI_DXE_SERVICES tables, a PCD protocol and a
// status code protocol, whose members trampoline into this object. One
// instance is active at a time; the trampolines reach it through
// SimFirmware::Active().
//
// Calls that come through the tables are the driver's calls: the call plan
// counts them per service and can make them fail. The simulation's own
// actions (installing protocols, signalling groups, building the GCD maps)
// use the member functions directly and are neither counted nor failed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/firmware/arch_protocols.h"
#include "host/firmware/call_plan.h"
#include "host/firmware/event_queue.h"
#include "host/firmware/event_sequence.h"
#include "host/firmware/gcd_spaces.h"
#include "host/firmware/misuse_log.h"
#include "host/firmware/pcd_tokens.h"
#include "host/firmware/protocol_database.h"
#include "host/firmware/service.h"
#include "host/firmware/service_call_log.h"
#include "host/firmware/service_tables.h"
#include "host/firmware/sim_pool.h"
#include "host/firmware/status_code_log.h"
#include "host/firmware/variable_store.h"
#include "host/hardware/sim_mmio_bus.h"
#include "uefi/uefi.h"

namespace sim {

class SimFirmware {
 public:
  SimFirmware();
  SimFirmware(const SimFirmware &) = delete;
  SimFirmware &operator=(const SimFirmware &) = delete;
  ~SimFirmware();

  // Makes this the firmware that the trampolines and the driver-wide table
  // pointers (gSystemTable, gBootServices, gRuntimeServices) refer to.
  void Activate();
  static SimFirmware *Active() { return ActiveFirmware; }

  // The parts, by concern.
  CallPlan &Plan() { return PlanState; }
  const CallPlan &Plan() const { return PlanState; }
  EventQueue &Events() { return EventState; }
  const EventQueue &Events() const { return EventState; }
  ProtocolDatabase &Protocols() { return ProtocolState; }
  const ProtocolDatabase &Protocols() const { return ProtocolState; }
  VariableStore &Variables() { return VariableState; }
  PcdTokens &Pcd() { return PcdState; }
  StatusCodeLog &StatusCodeReports() { return StatusCodeState; }
  GcdSpaces &Gcd() { return GcdState; }
  const GcdSpaces &Gcd() const { return GcdState; }
  SimPool &Pool() { return PoolState; }
  const SimPool &Pool() const { return PoolState; }
  SimMmioBus &Mmio() { return MmioState; }
  const SimMmioBus &Mmio() const { return MmioState; }

  EFI_SYSTEM_TABLE *SystemTable() { return Tables.System(); }
  EFI_BOOT_SERVICES *BootServices() { return Tables.Boot(); }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return Tables.Runtime(); }
  EFI_DXE_SERVICES *DxeServices() { return Tables.Dxe(); }
  GcdMap &GcdMemory() { return GcdState.Memory(); }
  const GcdMap &GcdMemory() const { return GcdState.Memory(); }
  GcdMap &GcdIo() { return GcdState.Io(); }
  const GcdMap &GcdIo() const { return GcdState.Io(); }

  // Configuration table: by default it holds one unrelated entry and then
  // the DXE services table.
  void SetConfigurationTables(std::vector<EFI_CONFIGURATION_TABLE> Configuration);
  void RemoveDxeServicesTable();

  // Fault injection. The Nth call (from 1) of Called through the tables
  // fails as its row in services.inc says: most return Status without doing
  // anything. A service that cannot fail is refused (std::invalid_argument).
  void FailCall(Service Called, uint64_t N, EFI_STATUS Status = EFI_OUT_OF_RESOURCES);
  // The Nth call (from 1) of Called through the tables returns Returned (a
  // success or a warning) without doing its work: no output is written. A
  // service without a status to return is refused (std::invalid_argument).
  void SkipCall(Service Called, uint64_t N, EFI_STATUS Returned = EFI_SUCCESS);
  // Every AllocateMemorySpace call asking for Base fails with Status.
  void FailMemoryAllocationAt(uint64_t Base, EFI_STATUS Status = EFI_OUT_OF_RESOURCES);
  uint64_t Calls(Service Called) const { return PlanState.Calls(Called); }
  // The driver's latest calls, in order: a whole boot's (see CallPlan).
  std::vector<Service> CallLog() const { return PlanState.Log(); }
  // The driver's GCD calls with their arguments and results, in order.
  const std::vector<GcdCallRecord> &GcdCalls() const { return GcdState.Calls(); }
  // The driver's GetVariable calls with their arguments and results, in order.
  const std::vector<VariableCallRecord> &VariableCalls() const { return VariableState.Calls(); }

  // The one numbering of the boot's events, which every record of the
  // firmware and its MMIO bus takes its Seq from.
  EventSequence &Sequence() { return SequenceState; }
  // Every call through the tables with its number, arguments and status.
  const std::vector<ServiceCallRecord> &ServiceCalls() const { return CallRecords.Calls(); }
  // The trampolines' hook: a call as it enters, numbered; and its status.
  // Once the log is full a call is still numbered, and its arguments are
  // not taken apart at all (a long-lived firmware, as devpath's, makes
  // millions of calls).
  template <typename... Args>
  std::optional<size_t> BeginServiceCall(Service Called, const Args &...Arguments) {
    const uint64_t Seq = SequenceState.Next();
    if (CallRecords.Full()) {
      return std::nullopt;
    }
    return CallRecords.Begin(Called, Seq, {ArgumentOf(Arguments)...});
  }
  void EndServiceCall(std::optional<size_t> Record, EFI_STATUS Status) {
    CallRecords.Returned(Record, Status);
  }

  // Handles. The driver's image handle is created with the firmware.
  EFI_HANDLE NewHandle() { return ProtocolState.NewHandle(); }
  EFI_HANDLE DriverImageHandle() const { return ImageHandle; }

  // Events on the simulation's side.
  EFI_EVENT CreateSimEvent(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, void *Context,
                           const EFI_GUID *Group);
  EFI_STATUS Signal(EFI_EVENT Event) { return EventState.Signal(Event); }
  // Closing an event also ends its protocol registrations.
  EFI_STATUS Close(EFI_EVENT Event);
  // As a boot manager does: an event of its own in the group, signalled
  // (which signals the whole group) and closed.
  void SignalEventGroup(const EFI_GUID &Group);
  // Every driver event, open or closed, in the order of creation, with the
  // protocol it was registered for.
  std::vector<EventView> DriverEvents() const;
  size_t OpenDriverEvents() const { return EventState.OpenDriverEvents(); }
  uint64_t DriverNotifyCalls() const { return EventState.DriverNotifyCalls(); }
  // After a failed entry point the image is gone: a notification of one of
  // its events is then recorded as an error and not called.
  void MarkDriverUnloaded() { EventState.MarkDriverUnloaded(); }
  uint64_t CallsIntoUnloadedDriver() const { return EventState.CallsIntoUnloadedDriver(); }
  EFI_TPL CurrentTpl() const { return EventState.CurrentTpl(); }
  // Whoever calls into the driver's code directly (the entry point) says so
  // once it returns: a call that left the TPL changed is recorded as misuse
  // and the TPL put back (see EventQueue::ReturnFromDriver).
  void ReturnFromDriver(std::string_view Call, EFI_TPL CalledAt) {
    EventState.ReturnFromDriver(Call, CalledAt);
  }
  // Whoever loaded the driver's image runs every call into its code
  // (notifications) through Guard: true when the call returned, false when
  // it was stopped. A stopped notification is recorded in Errors(), and the
  // image's later notifications are recorded and not called.
  void SetDriverCallGuard(EventQueue::DriverCallGuard Guard) {
    EventState.SetDriverCallGuard(std::move(Guard));
  }
  uint64_t StoppedNotifications() const { return EventState.StoppedNotifications(); }

  // Protocol database on the simulation's side.
  EFI_HANDLE InstallProtocol(const EFI_GUID &Protocol, void *Interface,
                             EFI_HANDLE Handle = nullptr);
  void InstallPcdProtocol();
  void InstallStatusCodeProtocol();
  // The architectural protocols of ServedArchProtocols(), but for those
  // Withheld, in that order, each on a handle of its own.
  void InstallArchProtocols(std::span<const EFI_GUID> Withheld = {});
  // Whether the CPU architectural protocol is installed: memory space
  // attributes cannot be set before (EFI_NOT_AVAILABLE_YET).
  bool CpuArchInstalled();
  size_t ActiveRegistrations(const EFI_GUID &Protocol) const {
    return ProtocolState.ActiveRegistrations(Protocol);
  }

  // Variable store. Empty Data deletes the variable.
  void SetVariable(const std::u16string &Name, const EFI_GUID &Vendor, uint32_t Attributes,
                   std::vector<uint8_t> Data);
  void RemoveVariable(const std::u16string &Name, const EFI_GUID &Vendor);

  // PCD tokens (pointer values).
  void SetPcdPointer(UINTN Token, std::vector<uint8_t> Value);
  void SetBoardName(const std::u16string &Name) { PcdState.SetBoardName(Name); }
  void RemovePcdToken(UINTN Token) { PcdState.Remove(Token); }

  const std::vector<StatusCodeRecord> &StatusCodes() const { return StatusCodeState.Records(); }
  // The driver's Stall calls, each one's microseconds, in order: the
  // simulation does not wait.
  const std::vector<uint64_t> &Stalls() const { return StallLog; }
  void RecordStall(uint64_t Microseconds) { StallLog.push_back(Microseconds); }
  // Misuse that real firmware might not report (closing a closed event, a
  // notification into an unloaded image, ...). Pool misuse is in Pool().
  const std::vector<std::string> &Errors() const { return Misuse.Messages(); }
  // Whose rule each of Errors() breaks, in the same order.
  const std::vector<RuleOwner> &ErrorOwners() const { return Misuse.Owners(); }
  // Records a call of Called from above the TPL its callers may run at.
  // Inline and short: every call through the tables comes here.
  void CheckCallerTpl(Service Called) {
    if (EventState.CurrentTpl() > CallerTplLimit(Called)) {
      RecordTplMisuse(Called);
    }
  }
  // A service's record of its caller's misuse.
  void RecordError(RuleOwner Owner, std::string Error) { Misuse.Record(Owner, std::move(Error)); }

 private:
  static inline SimFirmware *ActiveFirmware = nullptr;

  void RecordTplMisuse(Service Called);

  // First: every part below numbers its records with it.
  EventSequence SequenceState;
  ServiceCallLog CallRecords;
  MisuseLog Misuse;
  std::vector<uint64_t> StallLog;
  ServiceTables Tables;
  CallPlan PlanState;
  EventQueue EventState{Misuse};
  ProtocolDatabase ProtocolState{EventState, Misuse};
  VariableStore VariableState;
  PcdTokens PcdState;
  StatusCodeLog StatusCodeState;
  GcdSpaces GcdState;
  SimPool PoolState;
  SimMmioBus MmioState;
  CpuArchInterface CpuArch;
  EFI_HANDLE ImageHandle = nullptr;
};

}  // namespace sim
