// The simulated DXE firmware: real EFI_SYSTEM_TABLE, EFI_BOOT_SERVICES,
// EFI_RUNTIME_SERVICES and EFI_DXE_SERVICES tables, a PCD protocol and a
// status code protocol, whose members trampoline into this object. One
// instance is active at a time; the trampolines reach it through
// SimFirmware::Active().
//
// Calls that come through the tables are the driver's calls: they are
// counted per service and can be made to fail. The simulation's own actions
// (installing protocols, signalling groups, building the GCD maps) use the
// member functions directly and are neither counted nor failed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/firmware/service.h"
#include "sim_gcd.h"
#include "sim_mmio_bus.h"
#include "sim_pool.h"
#include "uefi/uefi.h"

namespace sim {

struct StatusCodeRecord {
  uint32_t Type;
  uint32_t Value;
  uint32_t Instance;
  bool HasCallerId;
  bool HasData;
};

// One DXE service call of the driver. Value is the capabilities of an add,
// the GCD type of an allocation and the attributes of an attribute call.
struct GcdCallRecord {
  Service Called;
  uint64_t Base;
  uint64_t Length;
  uint64_t Value;
  EFI_STATUS Status;
};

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
};

class SimFirmware {
 public:
  SimFirmware();
  SimFirmware(const SimFirmware &) = delete;
  SimFirmware &operator=(const SimFirmware &) = delete;
  ~SimFirmware();

  // Makes this the firmware that the trampolines and the driver-wide table
  // pointers (gSystemTable, gBootServices, gRuntimeServices) refer to.
  void Activate();
  static SimFirmware *Active();

  EFI_SYSTEM_TABLE *SystemTable() { return &St; }
  EFI_BOOT_SERVICES *BootServices() { return &Bs; }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return &Rt; }
  EFI_DXE_SERVICES *DxeServices() { return &Ds; }
  SimPool &Pool() { return PoolState; }
  const SimPool &Pool() const { return PoolState; }
  SimMmioBus &Mmio() { return MmioState; }
  const SimMmioBus &Mmio() const { return MmioState; }
  GcdMap &GcdMemory() { return MemoryMap; }
  const GcdMap &GcdMemory() const { return MemoryMap; }
  GcdMap &GcdIo() { return IoMap; }
  const GcdMap &GcdIo() const { return IoMap; }

  // Configuration table: by default it holds one unrelated entry and then
  // the DXE services table.
  void SetConfigurationTables(std::vector<EFI_CONFIGURATION_TABLE> Tables);
  void RemoveDxeServicesTable();

  // Fault injection. The Nth call (from 1) of Called through the tables
  // fails as its row in services.inc says: most return Status without doing
  // anything. A service that cannot fail is refused (std::invalid_argument).
  void FailCall(Service Called, uint64_t N, EFI_STATUS Status = EFI_OUT_OF_RESOURCES);
  // Every AllocateMemorySpace call asking for Base fails with Status.
  void FailMemoryAllocationAt(uint64_t Base, EFI_STATUS Status = EFI_OUT_OF_RESOURCES);
  uint64_t Calls(Service Called) const { return CallCounts[ServiceIndex(Called)]; }
  // The driver's calls, in order.
  const std::vector<Service> &CallLog() const { return Log; }
  // The driver's GCD calls with their arguments and results, in order.
  const std::vector<GcdCallRecord> &GcdCalls() const { return GcdLog; }
  EFI_STATUS RecordGcdCall(Service Called, uint64_t Base, uint64_t Length, uint64_t Value,
                           EFI_STATUS Status);

  // Handles. The driver's image handle is created with the firmware.
  EFI_HANDLE NewHandle();
  EFI_HANDLE DriverImageHandle() const { return ImageHandle; }

  // Events on the simulation's side.
  EFI_EVENT CreateSimEvent(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, void *Context,
                           const EFI_GUID *Group);
  EFI_STATUS Signal(EFI_EVENT Event);
  EFI_STATUS Close(EFI_EVENT Event);
  // As a boot manager does: an event of its own in the group, signalled
  // (which signals the whole group) and closed.
  void SignalEventGroup(const EFI_GUID &Group);
  std::vector<EventView> DriverEvents() const;
  size_t OpenDriverEvents() const;
  uint64_t DriverNotifyCalls() const { return DriverNotifies; }
  // After a failed entry point the image is gone: a notification of one of
  // its events is then recorded as an error and not called.
  void MarkDriverUnloaded() { DriverUnloaded = true; }
  uint64_t CallsIntoUnloadedDriver() const { return UnloadedCalls; }
  EFI_TPL CurrentTpl() const { return Tpl; }

  // Protocol database on the simulation's side.
  EFI_HANDLE InstallProtocol(const EFI_GUID &Protocol, void *Interface,
                             EFI_HANDLE Handle = nullptr);
  void InstallPcdProtocol();
  void InstallStatusCodeProtocol();
  size_t ActiveRegistrations(const EFI_GUID &Protocol) const;

  // Variable store.
  void SetVariable(const std::u16string &Name, const EFI_GUID &Vendor, uint32_t Attributes,
                   std::vector<uint8_t> Data);
  void RemoveVariable(const std::u16string &Name, const EFI_GUID &Vendor);

  // PCD tokens (pointer values).
  void SetPcdPointer(UINTN Token, std::vector<uint8_t> Value);
  void SetBoardName(const std::u16string &Name);
  void RemovePcdToken(UINTN Token);

  const std::vector<StatusCodeRecord> &StatusCodes() const { return Reports; }
  // Misuse that real firmware might not report (closing a closed event, a
  // notification into an unloaded image, ...). Pool misuse is in Pool().
  const std::vector<std::string> &Errors() const { return Misuse; }

  // The services themselves, as the trampolines call them after counting.
  EFI_STATUS CreateEvent(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, void *Context,
                         const EFI_GUID *Group, EFI_EVENT *Event, bool Driver);
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                      EFI_INTERFACE_TYPE Type, void *Interface);
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event, void **Registration);
  EFI_STATUS LocateProtocol(const EFI_GUID *Protocol, void *Registration, void **Interface);
  EFI_TPL RaiseTpl(EFI_TPL NewTpl);
  void RestoreTpl(EFI_TPL OldTpl);
  EFI_STATUS GetVariable(const CHAR16 *Name, const EFI_GUID *Vendor, UINT32 *Attributes,
                         UINTN *DataSize, void *Data);
  void *GetPcdPointer(UINTN Token);
  EFI_STATUS ReportStatusCode(uint32_t Type, uint32_t Value, uint32_t Instance,
                              const EFI_GUID *CallerId, const void *Data);
  // Counts a driver call; the injected status when this call is to fail.
  std::optional<EFI_STATUS> Enter(Service Called);
  std::optional<EFI_STATUS> MemoryAllocationFault(uint64_t Base) const;

 private:
  struct SimEvent;
  struct Registration;
  struct ProtocolEntry {
    EFI_HANDLE Handle;
    EFI_GUID Protocol;
    void *Interface;
  };
  struct VariableKey {
    std::u16string Name;
    EFI_GUID Vendor;
    bool operator<(const VariableKey &Other) const;
  };
  struct Variable {
    uint32_t Attributes;
    std::vector<uint8_t> Data;
  };

  SimEvent *FindEvent(EFI_EVENT Event) const;
  Registration *FindRegistration(void *Token) const;
  bool KnownHandle(EFI_HANDLE Handle) const;
  void MarkPending(SimEvent &Event);
  void Dispatch();
  void RefreshConfigurationTable();
  void FillServiceTables();
  template <typename Table>
  Table &TableOf();

  EFI_SYSTEM_TABLE St{};
  EFI_BOOT_SERVICES Bs{};
  EFI_RUNTIME_SERVICES Rt{};
  EFI_DXE_SERVICES Ds{};
  PCD_PROTOCOL Pcd{};
  EFI_STATUS_CODE_PROTOCOL StatusCode{};
  std::vector<EFI_CONFIGURATION_TABLE> ConfigTables;
  SimPool PoolState;
  SimMmioBus MmioState;
  GcdMap MemoryMap;
  GcdMap IoMap;

  std::vector<std::unique_ptr<int>> Handles;  // a handle is the address of one
  EFI_HANDLE ImageHandle = nullptr;
  std::vector<std::unique_ptr<SimEvent>> EventStore;  // closed events stay, marked closed
  std::vector<std::unique_ptr<Registration>> RegistrationStore;
  std::vector<ProtocolEntry> Protocols;
  std::map<VariableKey, Variable> Variables;
  std::map<UINTN, std::vector<uint8_t>> PcdTokens;
  std::vector<StatusCodeRecord> Reports;
  std::vector<std::string> Misuse;

  std::array<uint64_t, kServiceCount> CallCounts{};
  std::map<std::pair<Service, uint64_t>, EFI_STATUS> Faults;
  std::map<uint64_t, EFI_STATUS> MemoryAllocationFaults;
  std::vector<Service> Log;
  std::vector<GcdCallRecord> GcdLog;

  EFI_TPL Tpl = TPL_APPLICATION;  // the TPL the simulation runs at now
  uint64_t SignalSerial = 0;
  uint64_t DriverNotifies = 0;
  uint64_t UnloadedCalls = 0;
  bool DriverUnloaded = false;
};

}  // namespace sim
