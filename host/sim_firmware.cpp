/*
 * Simulates UEFI services for a driver: boot, runtime and DXE services, the PCD protocol and
 * status code reporting. A call to a served table entry enters a Trampoline, which has Enter count
 * and log it and look up a planned failure, then passes it to a Serve function that works on the
 * active SimFirmware. Signals, protocol installs and TPL changes meet in the event store: they
 * mark notifications pending or release them, and Dispatch runs them by priority. Activate must
 * come before the first served call, because the entries find their object through
 * gActiveFirmware.
 */
#include "sim_firmware.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <type_traits>

#include "host/firmware/service_handlers.h"
#include "support/firmware_tables.h"

namespace sim {

// One event record, whose address is the EFI_EVENT handed out. Pending is a flag and not a count,
// so signals that arrive before the notification runs merge into one. Driver marks events made
// through the service table, as opposed to those the simulation makes for itself.
struct SimFirmware::SimEvent {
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

// One RegisterProtocolNotify call, whose address is the token given to the caller. Event is a
// plain pointer to a record owned by EventStore; it stays valid because Close keeps the record.
struct SimFirmware::Registration {
  EFI_GUID Protocol;
  SimEvent *Event;
  bool Active = true;
  std::deque<void *> Fresh;  // installed since registering, not yet located
};

namespace {

SimFirmware *gActiveFirmware = nullptr;

constexpr uint64_t kMemoryAddressLimit = 1ULL << 48;  // the simulated processor's space
constexpr uint64_t kIoAddressLimit = 0x10000;

// {7739F24C-93D7-11D4-9A3A-0090273FC14D}: the HOB list, listed before the
// DXE services table as firmware does, so a lookup has to compare GUIDs.
constexpr EFI_GUID kHobListGuid = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
uint8_t gHobListStandIn[8];

// Members that the simulation does not provide answer EFI_UNSUPPORTED. With
// the Microsoft x64 convention the caller owns the argument area, so one
// argument-less function serves every signature.
EFI_STATUS EFIAPI UnsupportedService() {
  return EFI_UNSUPPORTED;
}

void FillUnsupported(void *Slots, size_t Size) {
  auto **Slot = static_cast<void **>(Slots);
  for (size_t Index = 0; Index < Size / sizeof(void *); Index++) {
    Slot[Index] = reinterpret_cast<void *>(&UnsupportedService);
  }
}

template <typename Table>
void FillUnsupportedAfterHeader(Table &Services) {
  FillUnsupported(reinterpret_cast<char *>(&Services) + sizeof(EFI_TABLE_HEADER),
                  sizeof(Table) - sizeof(EFI_TABLE_HEADER));
}

// SignalEventGroup needs a callback that does nothing, since CreateEvent refuses a null Notify for
// a signal event.
VOID EFIAPI NoNotify(EFI_EVENT, VOID *) {}

// The one trampoline of every table entry: the call is counted, failed if
// the plan says so (as the service's row says a failed call behaves), and
// otherwise handed to the service's handler.
template <Service Called, auto Handler, typename Member>
struct Trampoline;

// Matches the member's function pointer type to recover its result and argument types, so Call has
// exactly the signature the table expects. The service and its handler are template arguments
// because a bare function pointer cannot carry an object or a context.
template <Service Called, auto Handler, typename Result, typename... Args>
struct Trampoline<Called, Handler, Result(EFIAPI *)(Args...)> {
  static Result EFIAPI Call(Args... Arguments) {
    SimFirmware &Firmware = *SimFirmware::Active();
    std::optional<EFI_STATUS> Fault = Firmware.Enter(Called);
    // Decided at compile time, since the handlers differ in signature: a Served handler takes
    // Fault as its second argument and produces the failure itself, while the others never see it.
    // Status returns the planned value and Null returns nullptr, both without reaching the
    // handler. With any other kind the handler runs even if a fault was found.
    constexpr FailedCall Failure = FailureOf(Called);
    if constexpr (Failure == FailedCall::Served) {
      return Handler(Firmware, Fault, Arguments...);
    } else {
      if constexpr (Failure == FailedCall::Status) {
        if (Fault) {
          return *Fault;
        }
      } else if constexpr (Failure == FailedCall::Null) {
        if (Fault) {
          return nullptr;
        }
      }
      return Handler(Firmware, Arguments...);
    }
  }
};

}  // namespace

// --- Construction ----------------------------------------------------------

SimFirmware::SimFirmware()
    : MemoryMap(kMemoryAddressLimit, EfiGcdMemoryTypeMaximum),
      IoMap(kIoAddressLimit, EfiGcdIoTypeMaximum) {
  // The order matters: the slots of these four tables first get the fallback, and
  // FillServiceTables later overwrites the ones it serves. Filling afterwards would replace the
  // real entries.
  FillUnsupportedAfterHeader(Bs);
  FillUnsupportedAfterHeader(Rt);
  FillUnsupportedAfterHeader(Ds);
  FillUnsupported(&Pcd, sizeof(Pcd));
  Bs.Hdr.Signature = 0x56524553544F4F42ULL;  // "BOOTSERV"
  Bs.Hdr.HeaderSize = sizeof(Bs);
  Rt.Hdr.Signature = 0x56524553544E5552ULL;  // "RUNTSERV"
  Rt.Hdr.HeaderSize = sizeof(Rt);
  Ds.Hdr.Signature = 0x565245535F455844ULL;  // "DXE_SERV"
  Ds.Hdr.HeaderSize = sizeof(Ds);
  St.Hdr.Signature = 0x5453595320494249ULL;  // "IBI SYST"
  St.Hdr.HeaderSize = sizeof(St);

  FillServiceTables();

  // From here on the tables point at members of this object, so it must stay at one address.
  St.BootServices = &Bs;
  St.RuntimeServices = &Rt;
  SetConfigurationTables({{kHobListGuid, gHobListStandIn}, {gEfiDxeServicesTableGuid, &Ds}});
  ImageHandle = NewHandle();
}

template <typename Table>
Table &SimFirmware::TableOf() {
  if constexpr (std::is_same_v<Table, EFI_BOOT_SERVICES>) {
    return Bs;
  } else if constexpr (std::is_same_v<Table, EFI_RUNTIME_SERVICES>) {
    return Rt;
  } else if constexpr (std::is_same_v<Table, EFI_DXE_SERVICES>) {
    return Ds;
  } else if constexpr (std::is_same_v<Table, PCD_PROTOCOL>) {
    return Pcd;
  } else {
    static_assert(std::is_same_v<Table, EFI_STATUS_CODE_PROTOCOL>);
    return StatusCode;
  }
}

// Each row of services.inc expands to one assignment. A row for SignalEvent in EFI_BOOT_SERVICES
// sets Bs.SignalEvent to the Call of a Trampoline built from Service::SignalEvent and
// ServeSignalEvent, with decltype supplying the signature. A new row therefore needs a Service
// value and a Serve function of the same name.
void SimFirmware::FillServiceTables() {
#define SERVICE(Name, Table, Failure) \
  TableOf<Table>().Name = &Trampoline<Service::Name, &Serve##Name, decltype(Table::Name)>::Call;
#include "host/firmware/services.inc"
}

// The globals are cleared only when this object is the active one, so destroying an earlier
// instance leaves a later, activated one in place.
SimFirmware::~SimFirmware() {
  if (gActiveFirmware == this) {
    gActiveFirmware = nullptr;
    gSystemTable = nullptr;
    gBootServices = nullptr;
    gRuntimeServices = nullptr;
  }
}

// Makes this object answer the service calls in place of any earlier one. A served entry goes to
// the active object even when it was read from another instance's table, since both hold the same
// function pointers.
void SimFirmware::Activate() {
  gActiveFirmware = this;
  gSystemTable = &St;
  gBootServices = &Bs;
  gRuntimeServices = &Rt;
}

SimFirmware *SimFirmware::Active() {
  return gActiveFirmware;
}

void SimFirmware::SetConfigurationTables(std::vector<EFI_CONFIGURATION_TABLE> Tables) {
  ConfigTables = std::move(Tables);
  RefreshConfigurationTable();
}

void SimFirmware::RemoveDxeServicesTable() {
  std::erase_if(ConfigTables, [](const EFI_CONFIGURATION_TABLE &Table) {
    return GuidEqual(Table.VendorGuid, gEfiDxeServicesTableGuid);
  });
  RefreshConfigurationTable();
}

// Must follow each change to ConfigTables, because assigning the vector can change its storage and
// leave the pointer in St stale. An empty list gives a null pointer and a count of 0.
void SimFirmware::RefreshConfigurationTable() {
  St.NumberOfTableEntries = ConfigTables.size();
  St.ConfigurationTable = ConfigTables.empty() ? nullptr : ConfigTables.data();
}

// --- Fault injection -------------------------------------------------------

void SimFirmware::FailCall(Service Called, uint64_t N, EFI_STATUS Status) {
  if (!CanFail(Called)) {
    throw std::invalid_argument(std::string(ServiceName(Called)) + " cannot be made to fail");
  }
  // N counts the calls of this service alone and starts at 1, so a plan for N = 2 lets the first
  // and third calls through. A second plan for the same pair replaces the first.
  Faults[{Called, N}] = Status;
}

void SimFirmware::FailMemoryAllocationAt(uint64_t Base, EFI_STATUS Status) {
  MemoryAllocationFaults[Base] = Status;
}

std::optional<EFI_STATUS> SimFirmware::Enter(Service Called) {
  uint64_t N = ++CallCounts[ServiceIndex(Called)];
  Log.push_back(Called);
  auto Found = Faults.find({Called, N});
  if (Found == Faults.end()) {
    return std::nullopt;
  }
  return Found->second;
}

EFI_STATUS SimFirmware::RecordGcdCall(Service Called, uint64_t Base, uint64_t Length,
                                      uint64_t Value, EFI_STATUS Status) {
  GcdLog.push_back({Called, Base, Length, Value, Status});
  return Status;
}

// Keyed by address instead of call number and not used up by a match: each memory allocation that
// asks for this base fails.
std::optional<EFI_STATUS> SimFirmware::MemoryAllocationFault(uint64_t Base) const {
  auto Found = MemoryAllocationFaults.find(Base);
  if (Found == MemoryAllocationFaults.end()) {
    return std::nullopt;
  }
  return Found->second;
}

// --- Handles ----------------------------------------------------------------

EFI_HANDLE SimFirmware::NewHandle() {
  // The int's value has no meaning; its heap address is the handle. Growth of the vector moves the
  // unique_ptrs but not the ints, so handles already given out stay valid.
  Handles.push_back(std::make_unique<int>(0));
  return Handles.back().get();
}

bool SimFirmware::KnownHandle(EFI_HANDLE Handle) const {
  return std::any_of(Handles.begin(), Handles.end(),
                     [&](const std::unique_ptr<int> &Known) { return Known.get() == Handle; });
}

// --- Events -----------------------------------------------------------------

SimFirmware::SimEvent *SimFirmware::FindEvent(EFI_EVENT Event) const {
  for (const auto &Candidate : EventStore) {
    if (Candidate.get() == Event) {
      return Candidate.get();
    }
  }
  return nullptr;
}

EFI_STATUS SimFirmware::CreateEvent(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                                    void *Context, const EFI_GUID *Group, EFI_EVENT *Event,
                                    bool Driver) {
  if (Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const uint32_t NotifyKinds = EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT;
  if ((Type & NotifyKinds) == NotifyKinds) {
    return EFI_INVALID_PARAMETER;
  }
  // Dispatch runs only events above the current TPL, so one at TPL_APPLICATION would not run even
  // at the normal level of an application. An event with neither notify flag skips these checks
  // and is never marked pending.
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
  EventStore.push_back(std::move(Created));
  return EFI_SUCCESS;
}

EFI_EVENT SimFirmware::CreateSimEvent(uint32_t Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                                      void *Context, const EFI_GUID *Group) {
  EFI_EVENT Event = nullptr;
  return CreateEvent(Type, NotifyTpl, Notify, Context, Group, &Event, false) == EFI_SUCCESS
             ? Event
             : nullptr;
}

// An event already pending keeps its first serial, so signaling it again neither moves it back
// within its level nor adds a second run. Wait events and events without a notify flag drop out
// here.
void SimFirmware::MarkPending(SimEvent &Event) {
  if (Event.Closed || (Event.Type & EVT_NOTIFY_SIGNAL) == 0 || Event.Pending) {
    return;
  }
  Event.Pending = true;
  Event.PendingSerial = ++SignalSerial;
}

// Runs every pending notification above the current TPL, highest TPL first,
// in signal order within a level, each at its own TPL.
void SimFirmware::Dispatch() {
  // The search starts afresh after each notification, since a callback may create, signal or close
  // events. For example, at TPL 4 with pending events at 8 (serial 1), 16 (serial 3) and 8 (serial
  // 2), the order is serial 3, then 1, then 2.
  for (;;) {
    SimEvent *Next = nullptr;
    for (const auto &Candidate : EventStore) {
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
    // Cleared before the callback so that it can signal its own event again. That second run waits
    // while the callback stays at its TPL, because a nested Dispatch takes only events above it.
    Next->Pending = false;
    // The callback's code belongs to an image that is gone, so it must not be entered. The attempt
    // is counted and reported as misuse, and the loop goes on with the other events.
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

EFI_STATUS SimFirmware::Signal(EFI_EVENT Handle) {
  SimEvent *Event = FindEvent(Handle);
  if (Event == nullptr || Event->Closed) {
    return EFI_INVALID_PARAMETER;
  }
  // Signaling one member signals its whole group, itself included. All are marked before Dispatch
  // so that TPL order holds across the group and no callback can change EventStore during this
  // loop.
  if (Event->Group) {
    for (const auto &Member : EventStore) {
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

EFI_STATUS SimFirmware::Close(EFI_EVENT Handle) {
  SimEvent *Event = FindEvent(Handle);
  if (Event == nullptr) {
    Misuse.push_back("CloseEvent of a handle that is not an event");
    return EFI_INVALID_PARAMETER;
  }
  if (Event->Closed) {
    Misuse.push_back("CloseEvent of an event that is already closed");
    return EFI_INVALID_PARAMETER;
  }
  // The record stays, so closing from inside the event's own notification
  // is safe; closing also ends its protocol registrations.
  Event->Closed = true;
  Event->Pending = false;
  // An inactive registration takes no new interfaces, but its token still works for those already
  // in Fresh.
  for (const auto &Registered : RegistrationStore) {
    if (Registered->Event == Event) {
      Registered->Active = false;
    }
  }
  return EFI_SUCCESS;
}

// Reaches the group through a temporary member, since Signal takes an event and not a GUID. At
// TPL_CALLBACK or above, the temporary event is still pending when Close cancels it, while the
// real members at or below the current level stay pending until the TPL drops.
void SimFirmware::SignalEventGroup(const EFI_GUID &Group) {
  EFI_EVENT Event = CreateSimEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NoNotify, nullptr, &Group);
  Signal(Event);
  Close(Event);
}

std::vector<EventView> SimFirmware::DriverEvents() const {
  std::vector<EventView> Views;
  for (const auto &Event : EventStore) {
    if (Event->Driver) {
      Views.push_back({Event.get(), Event->Type, Event->Tpl, Event->Notify, Event->Group,
                       Event->Driver, Event->Closed, Event->NotifyCalls});
    }
  }
  return Views;
}

size_t SimFirmware::OpenDriverEvents() const {
  return static_cast<size_t>(std::count_if(
      EventStore.begin(), EventStore.end(),
      [](const std::unique_ptr<SimEvent> &Event) { return Event->Driver && !Event->Closed; }));
}

EFI_TPL SimFirmware::RaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL Old = Tpl;
  if (NewTpl < Tpl) {
    Misuse.push_back("RaiseTPL to a lower TPL");
  }
  Tpl = NewTpl;
  return Old;
}

// Lowering the level is what releases waiting events. An event at TPL 8 that was signaled at TPL
// 16 stays pending until a restore to 4, when Dispatch runs it before this call returns.
void SimFirmware::RestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl > Tpl) {
    Misuse.push_back("RestoreTPL to a higher TPL");
  }
  Tpl = OldTpl;
  Dispatch();
}

// --- Protocol database -----------------------------------------------------

SimFirmware::Registration *SimFirmware::FindRegistration(void *Token) const {
  for (const auto &Candidate : RegistrationStore) {
    if (Candidate.get() == Token) {
      return Candidate.get();
    }
  }
  return nullptr;
}

// A null *Handle asks for a new handle; any other must be known and must not carry the protocol
// yet. The same protocol on several handles is allowed. The rejections come before NewHandle and
// push_back, so they leave the database unchanged.
EFI_STATUS SimFirmware::InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                                 EFI_INTERFACE_TYPE Type, void *Interface) {
  if (Handle == nullptr || Protocol == nullptr || Type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Handle != nullptr) {
    if (!KnownHandle(*Handle)) {
      return EFI_INVALID_PARAMETER;
    }
    for (const ProtocolEntry &Entry : Protocols) {
      if (Entry.Handle == *Handle && GuidEqual(Entry.Protocol, *Protocol)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  } else {
    *Handle = NewHandle();
  }
  Protocols.push_back({*Handle, *Protocol, Interface});
  // The interface is queued before the event runs, so the callback can fetch it with its token.
  // Two installs before the notification runs give one callback but two entries in Fresh, so a
  // callback that wants both must locate twice. Dispatch waits for the end of the loop because a
  // callback may add registrations.
  for (const auto &Registered : RegistrationStore) {
    if (Registered->Active && GuidEqual(Registered->Protocol, *Protocol)) {
      Registered->Fresh.push_back(Interface);
      MarkPending(*Registered->Event);
    }
  }
  Dispatch();
  return EFI_SUCCESS;
}

EFI_HANDLE SimFirmware::InstallProtocol(const EFI_GUID &Protocol, void *Interface,
                                        EFI_HANDLE Handle) {
  EFI_HANDLE Target = Handle;
  if (InstallProtocolInterface(&Target, &Protocol, EFI_NATIVE_INTERFACE, Interface) !=
      EFI_SUCCESS) {
    Misuse.push_back("the simulation installed a protocol twice on one handle");
    return nullptr;
  }
  return Target;
}

void SimFirmware::InstallPcdProtocol() {
  InstallProtocol(gPcdProtocolGuid, &Pcd);
}

void SimFirmware::InstallStatusCodeProtocol() {
  InstallProtocol(gEfiStatusCodeRuntimeProtocolGuid, &StatusCode);
}

// Interfaces installed earlier are not queued and cause no notification; a lookup without the
// token is the way to find them.
EFI_STATUS SimFirmware::RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event,
                                               void **Registration) {
  if (Protocol == nullptr || Registration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimEvent *Target = FindEvent(Event);
  if (Target == nullptr || Target->Closed) {
    return EFI_INVALID_PARAMETER;
  }
  auto Created = std::make_unique<SimFirmware::Registration>();
  Created->Protocol = *Protocol;
  Created->Event = Target;
  *Registration = Created.get();
  RegistrationStore.push_back(std::move(Created));
  return EFI_SUCCESS;
}

EFI_STATUS SimFirmware::LocateProtocol(const EFI_GUID *Protocol, void *RegistrationToken,
                                       void **Interface) {
  if (Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = nullptr;
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A token yields each queued interface once, oldest first, and an empty queue means nothing new
  // has arrived. Protocol must be non-null but plays no part in this branch. Without a token the
  // search below returns the earliest installed match, and does so again on a repeated call.
  if (RegistrationToken != nullptr) {
    Registration *Registered = FindRegistration(RegistrationToken);
    if (Registered == nullptr || Registered->Fresh.empty()) {
      return EFI_NOT_FOUND;
    }
    *Interface = Registered->Fresh.front();
    Registered->Fresh.pop_front();
    return EFI_SUCCESS;
  }
  for (const ProtocolEntry &Entry : Protocols) {
    if (GuidEqual(Entry.Protocol, *Protocol)) {
      *Interface = Entry.Interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

size_t SimFirmware::ActiveRegistrations(const EFI_GUID &Protocol) const {
  return static_cast<size_t>(std::count_if(RegistrationStore.begin(), RegistrationStore.end(),
                                           [&](const std::unique_ptr<Registration> &Registered) {
                                             return Registered->Active &&
                                                    GuidEqual(Registered->Protocol, Protocol);
                                           }));
}

// --- Variables ----------------------------------------------------------

bool SimFirmware::VariableKey::operator<(const VariableKey &Other) const {
  if (Name != Other.Name) {
    return Name < Other.Name;
  }
  return std::memcmp(&Vendor, &Other.Vendor, sizeof(EFI_GUID)) < 0;
}

// Replaces an existing variable whole. Empty Data stores a variable of size 0 and does not delete
// it; RemoveVariable does that.
void SimFirmware::SetVariable(const std::u16string &Name, const EFI_GUID &Vendor,
                              uint32_t Attributes, std::vector<uint8_t> Data) {
  Variables[{Name, Vendor}] = {Attributes, std::move(Data)};
}

void SimFirmware::RemoveVariable(const std::u16string &Name, const EFI_GUID &Vendor) {
  Variables.erase({Name, Vendor});
}

EFI_STATUS SimFirmware::GetVariable(const CHAR16 *Name, const EFI_GUID *Vendor, UINT32 *Attributes,
                                    UINTN *DataSize, void *Data) {
  if (Name == nullptr || Vendor == nullptr || DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Found = Variables.find({std::u16string(Name), *Vendor});
  if (Found == Variables.end()) {
    return EFI_NOT_FOUND;
  }
  const std::vector<uint8_t> &Value = Found->second.Data;
  // The size is tested before the buffer pointer, so a caller can ask for the size with a null
  // Data. With 10 stored bytes and *DataSize at 4, *DataSize becomes 10 and neither Data nor
  // Attributes is written.
  if (*DataSize < Value.size()) {
    *DataSize = Value.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr && !Value.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Value.empty()) {
    std::memcpy(Data, Value.data(), Value.size());
  }
  *DataSize = Value.size();
  if (Attributes != nullptr) {
    *Attributes = Found->second.Attributes;
  }
  return EFI_SUCCESS;
}

// --- PCD and status codes -----------------------------------------------

void SimFirmware::SetPcdPointer(UINTN Token, std::vector<uint8_t> Value) {
  PcdTokens[Token] = std::move(Value);
}

void SimFirmware::SetBoardName(const std::u16string &Name) {
  // Leaves room for a terminator: "AB" needs (2 + 1) * 2 = 6 bytes, of which the copy fills 4 and
  // the last 2 stay zero.
  std::vector<uint8_t> Bytes((Name.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(Bytes.data(), Name.data(), Name.size() * sizeof(char16_t));
  SetPcdPointer(1, std::move(Bytes));
}

void SimFirmware::RemovePcdToken(UINTN Token) {
  PcdTokens.erase(Token);
}

// The result points into the stored bytes, so it must not be used after the token is set again or
// removed. An unknown token gives null.
void *SimFirmware::GetPcdPointer(UINTN Token) {
  auto Found = PcdTokens.find(Token);
  return Found == PcdTokens.end() ? nullptr : Found->second.data();
}

EFI_STATUS SimFirmware::ReportStatusCode(uint32_t Type, uint32_t Value, uint32_t Instance,
                                         const EFI_GUID *CallerId, const void *Data) {
  Reports.push_back({Type, Value, Instance, CallerId != nullptr, Data != nullptr});
  return EFI_SUCCESS;
}

// --- Handlers ---------------------------------------------------------------

EFI_TPL ServeRaiseTPL(SimFirmware &Firmware, EFI_TPL NewTpl) {
  return Firmware.RaiseTpl(NewTpl);
}

VOID ServeRestoreTPL(SimFirmware &Firmware, EFI_TPL OldTpl) {
  Firmware.RestoreTpl(OldTpl);
}

EFI_STATUS ServeAllocatePool(SimFirmware &Firmware, EFI_MEMORY_TYPE Type, UINTN Size,
                             VOID **Buffer) {
  return Firmware.Pool().Allocate(Type, Size, Buffer);
}

EFI_STATUS ServeFreePool(SimFirmware &Firmware, VOID *Buffer) {
  return Firmware.Pool().Free(Buffer);
}

EFI_STATUS ServeCreateEvent(SimFirmware &Firmware, UINT32 Type, EFI_TPL NotifyTpl,
                            EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_EVENT *Event) {
  // The last argument marks the event as the driver's, which lists it in DriverEvents and makes
  // Dispatch refuse it once the driver is unloaded.
  return Firmware.CreateEvent(Type, NotifyTpl, Notify, Context, nullptr, Event, true);
}

EFI_STATUS ServeCreateEventEx(SimFirmware &Firmware, UINT32 Type, EFI_TPL NotifyTpl,
                              EFI_EVENT_NOTIFY Notify, CONST VOID *Context, CONST EFI_GUID *Group,
                              EFI_EVENT *Event) {
  return Firmware.CreateEvent(Type, NotifyTpl, Notify, const_cast<VOID *>(Context), Group, Event,
                              true);
}

EFI_STATUS ServeSignalEvent(SimFirmware &Firmware, EFI_EVENT Event) {
  return Firmware.Signal(Event);
}

EFI_STATUS ServeCloseEvent(SimFirmware &Firmware, EFI_EVENT Event) {
  return Firmware.Close(Event);
}

EFI_STATUS ServeInstallProtocolInterface(SimFirmware &Firmware, EFI_HANDLE *Handle,
                                         EFI_GUID *Protocol, EFI_INTERFACE_TYPE Type,
                                         VOID *Interface) {
  return Firmware.InstallProtocolInterface(Handle, Protocol, Type, Interface);
}

EFI_STATUS ServeRegisterProtocolNotify(SimFirmware &Firmware, EFI_GUID *Protocol, EFI_EVENT Event,
                                       VOID **Registration) {
  return Firmware.RegisterProtocolNotify(Protocol, Event, Registration);
}

// A failed lookup still clears the caller's interface pointer.
EFI_STATUS ServeLocateProtocol(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                               EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  if (Fault) {
    if (Interface != nullptr) {
      *Interface = nullptr;
    }
    return *Fault;
  }
  return Firmware.LocateProtocol(Protocol, Registration, Interface);
}

EFI_STATUS ServeGetVariable(SimFirmware &Firmware, CHAR16 *Name, EFI_GUID *Vendor,
                            UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  return Firmware.GetVariable(Name, Vendor, Attributes, DataSize, Data);
}

VOID *ServeGetPtr(SimFirmware &Firmware, UINTN Token) {
  return Firmware.GetPcdPointer(Token);
}

EFI_STATUS ServeReportStatusCode(SimFirmware &Firmware, EFI_STATUS_CODE_TYPE Type,
                                 EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                 CONST EFI_GUID *CallerId, CONST EFI_STATUS_CODE_DATA *Data) {
  return Firmware.ReportStatusCode(Type, Value, Instance, CallerId, Data);
}

// GCD calls, failed or not, are recorded with their arguments and results.

EFI_STATUS ServeAddMemorySpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                               EFI_GCD_MEMORY_TYPE Type, EFI_PHYSICAL_ADDRESS Base, UINT64 Length,
                               UINT64 Capabilities) {
  EFI_STATUS Status = Fault ? *Fault : Firmware.GcdMemory().Add(Type, Base, Length, Capabilities);
  return Firmware.RecordGcdCall(Service::AddMemorySpace, Base, Length, Capabilities, Status);
}

EFI_STATUS ServeAllocateMemorySpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                    EFI_GCD_ALLOCATE_TYPE AllocateType, EFI_GCD_MEMORY_TYPE Type,
                                    UINTN Alignment, UINT64 Length, EFI_PHYSICAL_ADDRESS *Base,
                                    EFI_HANDLE Image, EFI_HANDLE Device) {
  // Read before the call, since Allocate receives the pointer and may store the address it chose
  // there; the log keeps what was asked for. A null Base is logged as 0.
  const uint64_t Asked = Base == nullptr ? 0 : *Base;
  // A fault planned by call number takes precedence over one planned by address. Either one skips
  // Allocate, so the map stays as it was.
  if (!Fault && Base != nullptr) {
    Fault = Firmware.MemoryAllocationFault(*Base);
  }
  EFI_STATUS Status = Fault ? *Fault
                            : Firmware.GcdMemory().Allocate(AllocateType, Type, Alignment, Length,
                                                            Base, Image, Device);
  return Firmware.RecordGcdCall(Service::AllocateMemorySpace, Asked, Length, Type, Status);
}

EFI_STATUS ServeGetMemorySpaceDescriptor(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                         EFI_PHYSICAL_ADDRESS Base,
                                         EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor) {
  constexpr Service Called = Service::GetMemorySpaceDescriptor;
  if (Fault) {
    return Firmware.RecordGcdCall(Called, Base, 0, 0, *Fault);
  }
  if (Descriptor == nullptr) {
    return Firmware.RecordGcdCall(Called, Base, 0, 0, EFI_INVALID_PARAMETER);
  }
  GcdEntry Entry;
  EFI_STATUS Status = Firmware.GcdMemory().Describe(Base, &Entry);
  // Recorded without returning, as the descriptor still has to be filled. On failure the caller's
  // descriptor stays untouched.
  Firmware.RecordGcdCall(Called, Base, 0, 0, Status);
  if (Status == EFI_SUCCESS) {
    *Descriptor = {Entry.Base,
                   Entry.Length,
                   Entry.Capabilities,
                   Entry.Attributes,
                   static_cast<EFI_GCD_MEMORY_TYPE>(Entry.Type),
                   Entry.Image,
                   Entry.Device};
  }
  return Status;
}

EFI_STATUS ServeSetMemorySpaceAttributes(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                         EFI_PHYSICAL_ADDRESS Base, UINT64 Length,
                                         UINT64 Attributes) {
  EFI_STATUS Status = Fault ? *Fault : Firmware.GcdMemory().SetAttributes(Base, Length, Attributes);
  return Firmware.RecordGcdCall(Service::SetMemorySpaceAttributes, Base, Length, Attributes,
                                Status);
}

EFI_STATUS ServeAddIoSpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                           EFI_GCD_IO_TYPE Type, EFI_PHYSICAL_ADDRESS Base, UINT64 Length) {
  EFI_STATUS Status = Fault ? *Fault : Firmware.GcdIo().Add(Type, Base, Length, 0);
  return Firmware.RecordGcdCall(Service::AddIoSpace, Base, Length, 0, Status);
}

EFI_STATUS ServeAllocateIoSpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                EFI_GCD_ALLOCATE_TYPE AllocateType, EFI_GCD_IO_TYPE Type,
                                UINTN Alignment, UINT64 Length, EFI_PHYSICAL_ADDRESS *Base,
                                EFI_HANDLE Image, EFI_HANDLE Device) {
  const uint64_t Asked = Base == nullptr ? 0 : *Base;
  // Unlike memory, I/O allocation has no faults planned by address; either the call number or the
  // map itself makes it fail.
  EFI_STATUS Status =
      Fault ? *Fault
            : Firmware.GcdIo().Allocate(AllocateType, Type, Alignment, Length, Base, Image, Device);
  return Firmware.RecordGcdCall(Service::AllocateIoSpace, Asked, Length, Type, Status);
}

EFI_STATUS ServeGetIoSpaceDescriptor(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                     EFI_PHYSICAL_ADDRESS Base,
                                     EFI_GCD_IO_SPACE_DESCRIPTOR *Descriptor) {
  constexpr Service Called = Service::GetIoSpaceDescriptor;
  if (Fault) {
    return Firmware.RecordGcdCall(Called, Base, 0, 0, *Fault);
  }
  // Tested here because Describe gets the local Entry and would not notice a null Descriptor. The
  // rejected call is still recorded, and a planned fault comes first.
  if (Descriptor == nullptr) {
    return Firmware.RecordGcdCall(Called, Base, 0, 0, EFI_INVALID_PARAMETER);
  }
  GcdEntry Entry;
  EFI_STATUS Status = Firmware.GcdIo().Describe(Base, &Entry);
  Firmware.RecordGcdCall(Called, Base, 0, 0, Status);
  if (Status == EFI_SUCCESS) {
    *Descriptor = {Entry.Base, Entry.Length, static_cast<EFI_GCD_IO_TYPE>(Entry.Type), Entry.Image,
                   Entry.Device};
  }
  return Status;
}

}  // namespace sim
