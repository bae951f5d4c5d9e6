#include "sim_firmware.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "support/firmware_tables.h"

namespace sim {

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

const std::vector<std::string> kServiceNames = {
    "AllocatePool",
    "FreePool",
    "CreateEvent",
    "CreateEventEx",
    "SignalEvent",
    "CloseEvent",
    "InstallProtocolInterface",
    "RegisterProtocolNotify",
    "LocateProtocol",
    "GetVariable",
    "AddMemorySpace",
    "AllocateMemorySpace",
    "GetMemorySpaceDescriptor",
    "SetMemorySpaceAttributes",
    "AddIoSpace",
    "AllocateIoSpace",
    "GetIoSpaceDescriptor",
    "GetPtr",
    "ReportStatusCode",
};

SimFirmware &Sim() {
  return *SimFirmware::Active();
}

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

VOID EFIAPI NoNotify(EFI_EVENT, VOID *) {}

// --- Boot services trampolines -------------------------------------------

EFI_TPL EFIAPI RaiseTplThunk(EFI_TPL NewTpl) {
  return Sim().RaiseTpl(NewTpl);
}
VOID EFIAPI RestoreTplThunk(EFI_TPL OldTpl) {
  Sim().RestoreTpl(OldTpl);
}

EFI_STATUS EFIAPI AllocatePoolThunk(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  if (auto Fault = Sim().Enter("AllocatePool")) {
    return *Fault;
  }
  return Sim().Pool().Allocate(Type, Size, Buffer);
}

EFI_STATUS EFIAPI FreePoolThunk(VOID *Buffer) {
  if (auto Fault = Sim().Enter("FreePool")) {
    return *Fault;
  }
  return Sim().Pool().Free(Buffer);
}

EFI_STATUS EFIAPI CreateEventThunk(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                                   VOID *Context, EFI_EVENT *Event) {
  if (auto Fault = Sim().Enter("CreateEvent")) {
    return *Fault;
  }
  return Sim().CreateEvent(Type, NotifyTpl, Notify, Context, nullptr, Event, true);
}

EFI_STATUS EFIAPI CreateEventExThunk(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                                     CONST VOID *Context, CONST EFI_GUID *Group, EFI_EVENT *Event) {
  if (auto Fault = Sim().Enter("CreateEventEx")) {
    return *Fault;
  }
  return Sim().CreateEvent(Type, NotifyTpl, Notify, const_cast<VOID *>(Context), Group, Event,
                           true);
}

EFI_STATUS EFIAPI SignalEventThunk(EFI_EVENT Event) {
  if (auto Fault = Sim().Enter("SignalEvent")) {
    return *Fault;
  }
  return Sim().Signal(Event);
}

EFI_STATUS EFIAPI CloseEventThunk(EFI_EVENT Event) {
  if (auto Fault = Sim().Enter("CloseEvent")) {
    return *Fault;
  }
  return Sim().Close(Event);
}

EFI_STATUS EFIAPI InstallProtocolInterfaceThunk(EFI_HANDLE *Handle, EFI_GUID *Protocol,
                                                EFI_INTERFACE_TYPE Type, VOID *Interface) {
  if (auto Fault = Sim().Enter("InstallProtocolInterface")) {
    return *Fault;
  }
  return Sim().InstallProtocolInterface(Handle, Protocol, Type, Interface);
}

EFI_STATUS EFIAPI RegisterProtocolNotifyThunk(EFI_GUID *Protocol, EFI_EVENT Event,
                                              VOID **Registration) {
  if (auto Fault = Sim().Enter("RegisterProtocolNotify")) {
    return *Fault;
  }
  return Sim().RegisterProtocolNotify(Protocol, Event, Registration);
}

EFI_STATUS EFIAPI LocateProtocolThunk(EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  if (auto Fault = Sim().Enter("LocateProtocol")) {
    if (Interface != nullptr) {
      *Interface = nullptr;
    }
    return *Fault;
  }
  return Sim().LocateProtocol(Protocol, Registration, Interface);
}

// --- Runtime services, PCD and status code trampolines ----------------------

EFI_STATUS EFIAPI GetVariableThunk(CHAR16 *Name, EFI_GUID *Vendor, UINT32 *Attributes,
                                   UINTN *DataSize, VOID *Data) {
  if (auto Fault = Sim().Enter("GetVariable")) {
    return *Fault;
  }
  return Sim().GetVariable(Name, Vendor, Attributes, DataSize, Data);
}

VOID *EFIAPI GetPtrThunk(UINTN Token) {
  if (Sim().Enter("GetPtr")) {
    return nullptr;
  }
  return Sim().GetPcdPointer(Token);
}

EFI_STATUS EFIAPI ReportStatusCodeThunk(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                        UINT32 Instance, CONST EFI_GUID *CallerId,
                                        CONST EFI_STATUS_CODE_DATA *Data) {
  if (auto Fault = Sim().Enter("ReportStatusCode")) {
    return *Fault;
  }
  return Sim().ReportStatusCode(Type, Value, Instance, CallerId, Data);
}

// --- DXE services trampolines ---------------------------------------------

EFI_STATUS EFIAPI AddMemorySpaceThunk(EFI_GCD_MEMORY_TYPE Type, EFI_PHYSICAL_ADDRESS Base,
                                      UINT64 Length, UINT64 Capabilities) {
  auto Fault = Sim().Enter("AddMemorySpace");
  EFI_STATUS Status = Fault ? *Fault : Sim().GcdMemory().Add(Type, Base, Length, Capabilities);
  return Sim().RecordGcdCall("AddMemorySpace", Base, Length, Capabilities, Status);
}

EFI_STATUS EFIAPI AllocateMemorySpaceThunk(EFI_GCD_ALLOCATE_TYPE AllocateType,
                                           EFI_GCD_MEMORY_TYPE Type, UINTN Alignment, UINT64 Length,
                                           EFI_PHYSICAL_ADDRESS *Base, EFI_HANDLE Image,
                                           EFI_HANDLE Device) {
  const uint64_t Asked = Base == nullptr ? 0 : *Base;
  auto Fault = Sim().Enter("AllocateMemorySpace");
  if (!Fault && Base != nullptr) {
    Fault = Sim().MemoryAllocationFault(*Base);
  }
  EFI_STATUS Status = Fault ? *Fault
                            : Sim().GcdMemory().Allocate(AllocateType, Type, Alignment, Length,
                                                         Base, Image, Device);
  return Sim().RecordGcdCall("AllocateMemorySpace", Asked, Length, Type, Status);
}

EFI_STATUS EFIAPI GetMemorySpaceDescriptorThunk(EFI_PHYSICAL_ADDRESS Base,
                                                EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor) {
  if (auto Fault = Sim().Enter("GetMemorySpaceDescriptor")) {
    return Sim().RecordGcdCall("GetMemorySpaceDescriptor", Base, 0, 0, *Fault);
  }
  if (Descriptor == nullptr) {
    return Sim().RecordGcdCall("GetMemorySpaceDescriptor", Base, 0, 0, EFI_INVALID_PARAMETER);
  }
  GcdEntry Entry;
  EFI_STATUS Status = Sim().GcdMemory().Describe(Base, &Entry);
  Sim().RecordGcdCall("GetMemorySpaceDescriptor", Base, 0, 0, Status);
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

EFI_STATUS EFIAPI SetMemorySpaceAttributesThunk(EFI_PHYSICAL_ADDRESS Base, UINT64 Length,
                                                UINT64 Attributes) {
  auto Fault = Sim().Enter("SetMemorySpaceAttributes");
  EFI_STATUS Status = Fault ? *Fault : Sim().GcdMemory().SetAttributes(Base, Length, Attributes);
  return Sim().RecordGcdCall("SetMemorySpaceAttributes", Base, Length, Attributes, Status);
}

EFI_STATUS EFIAPI AddIoSpaceThunk(EFI_GCD_IO_TYPE Type, EFI_PHYSICAL_ADDRESS Base, UINT64 Length) {
  auto Fault = Sim().Enter("AddIoSpace");
  EFI_STATUS Status = Fault ? *Fault : Sim().GcdIo().Add(Type, Base, Length, 0);
  return Sim().RecordGcdCall("AddIoSpace", Base, Length, 0, Status);
}

EFI_STATUS EFIAPI AllocateIoSpaceThunk(EFI_GCD_ALLOCATE_TYPE AllocateType, EFI_GCD_IO_TYPE Type,
                                       UINTN Alignment, UINT64 Length, EFI_PHYSICAL_ADDRESS *Base,
                                       EFI_HANDLE Image, EFI_HANDLE Device) {
  const uint64_t Asked = Base == nullptr ? 0 : *Base;
  auto Fault = Sim().Enter("AllocateIoSpace");
  EFI_STATUS Status =
      Fault ? *Fault
            : Sim().GcdIo().Allocate(AllocateType, Type, Alignment, Length, Base, Image, Device);
  return Sim().RecordGcdCall("AllocateIoSpace", Asked, Length, Type, Status);
}

EFI_STATUS EFIAPI GetIoSpaceDescriptorThunk(EFI_PHYSICAL_ADDRESS Base,
                                            EFI_GCD_IO_SPACE_DESCRIPTOR *Descriptor) {
  if (auto Fault = Sim().Enter("GetIoSpaceDescriptor")) {
    return Sim().RecordGcdCall("GetIoSpaceDescriptor", Base, 0, 0, *Fault);
  }
  if (Descriptor == nullptr) {
    return Sim().RecordGcdCall("GetIoSpaceDescriptor", Base, 0, 0, EFI_INVALID_PARAMETER);
  }
  GcdEntry Entry;
  EFI_STATUS Status = Sim().GcdIo().Describe(Base, &Entry);
  Sim().RecordGcdCall("GetIoSpaceDescriptor", Base, 0, 0, Status);
  if (Status == EFI_SUCCESS) {
    *Descriptor = {Entry.Base, Entry.Length, static_cast<EFI_GCD_IO_TYPE>(Entry.Type), Entry.Image,
                   Entry.Device};
  }
  return Status;
}

}  // namespace

// --- Construction ----------------------------------------------------------

SimFirmware::SimFirmware()
    : MemoryMap(kMemoryAddressLimit, EfiGcdMemoryTypeMaximum),
      IoMap(kIoAddressLimit, EfiGcdIoTypeMaximum) {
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

  Bs.RaiseTPL = RaiseTplThunk;
  Bs.RestoreTPL = RestoreTplThunk;
  Bs.AllocatePool = AllocatePoolThunk;
  Bs.FreePool = FreePoolThunk;
  Bs.CreateEvent = CreateEventThunk;
  Bs.SignalEvent = SignalEventThunk;
  Bs.CloseEvent = CloseEventThunk;
  Bs.InstallProtocolInterface = InstallProtocolInterfaceThunk;
  Bs.RegisterProtocolNotify = RegisterProtocolNotifyThunk;
  Bs.LocateProtocol = LocateProtocolThunk;
  Bs.CreateEventEx = CreateEventExThunk;
  Rt.GetVariable = GetVariableThunk;
  Ds.AddMemorySpace = AddMemorySpaceThunk;
  Ds.AllocateMemorySpace = AllocateMemorySpaceThunk;
  Ds.GetMemorySpaceDescriptor = GetMemorySpaceDescriptorThunk;
  Ds.SetMemorySpaceAttributes = SetMemorySpaceAttributesThunk;
  Ds.AddIoSpace = AddIoSpaceThunk;
  Ds.AllocateIoSpace = AllocateIoSpaceThunk;
  Ds.GetIoSpaceDescriptor = GetIoSpaceDescriptorThunk;
  Pcd.GetPtr = GetPtrThunk;
  StatusCode.ReportStatusCode = ReportStatusCodeThunk;

  St.BootServices = &Bs;
  St.RuntimeServices = &Rt;
  SetConfigurationTables({{kHobListGuid, gHobListStandIn}, {gEfiDxeServicesTableGuid, &Ds}});
  ImageHandle = NewHandle();
}

SimFirmware::~SimFirmware() {
  if (gActiveFirmware == this) {
    gActiveFirmware = nullptr;
    gSystemTable = nullptr;
    gBootServices = nullptr;
    gRuntimeServices = nullptr;
  }
}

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

void SimFirmware::RefreshConfigurationTable() {
  St.NumberOfTableEntries = ConfigTables.size();
  St.ConfigurationTable = ConfigTables.empty() ? nullptr : ConfigTables.data();
}

// --- Fault injection -------------------------------------------------------

const std::vector<std::string> &SimFirmware::ServiceNames() {
  return kServiceNames;
}

bool SimFirmware::IsServiceName(const std::string &Service) {
  return std::find(kServiceNames.begin(), kServiceNames.end(), Service) != kServiceNames.end();
}

void SimFirmware::FailCall(const std::string &Service, uint64_t N, EFI_STATUS Status) {
  Faults[{Service, N}] = Status;
}

void SimFirmware::FailMemoryAllocationAt(uint64_t Base, EFI_STATUS Status) {
  MemoryAllocationFaults[Base] = Status;
}

uint64_t SimFirmware::Calls(const std::string &Service) const {
  auto Found = CallCounts.find(Service);
  return Found == CallCounts.end() ? 0 : Found->second;
}

std::optional<EFI_STATUS> SimFirmware::Enter(const char *Service) {
  uint64_t N = ++CallCounts[Service];
  Log.emplace_back(Service);
  auto Found = Faults.find({Service, N});
  if (Found == Faults.end()) {
    return std::nullopt;
  }
  return Found->second;
}

EFI_STATUS SimFirmware::RecordGcdCall(const char *Service, uint64_t Base, uint64_t Length,
                                      uint64_t Value, EFI_STATUS Status) {
  GcdLog.push_back({Service, Base, Length, Value, Status});
  return Status;
}

std::optional<EFI_STATUS> SimFirmware::MemoryAllocationFault(uint64_t Base) const {
  auto Found = MemoryAllocationFaults.find(Base);
  if (Found == MemoryAllocationFaults.end()) {
    return std::nullopt;
  }
  return Found->second;
}

// --- Handles ----------------------------------------------------------------

EFI_HANDLE SimFirmware::NewHandle() {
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

EFI_STATUS SimFirmware::Signal(EFI_EVENT Handle) {
  SimEvent *Event = FindEvent(Handle);
  if (Event == nullptr || Event->Closed) {
    return EFI_INVALID_PARAMETER;
  }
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
  for (const auto &Registered : RegistrationStore) {
    if (Registered->Event == Event) {
      Registered->Active = false;
    }
  }
  return EFI_SUCCESS;
}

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
  std::vector<uint8_t> Bytes((Name.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(Bytes.data(), Name.data(), Name.size() * sizeof(char16_t));
  SetPcdPointer(1, std::move(Bytes));
}

void SimFirmware::RemovePcdToken(UINTN Token) {
  PcdTokens.erase(Token);
}

void *SimFirmware::GetPcdPointer(UINTN Token) {
  auto Found = PcdTokens.find(Token);
  return Found == PcdTokens.end() ? nullptr : Found->second.data();
}

EFI_STATUS SimFirmware::ReportStatusCode(uint32_t Type, uint32_t Value, uint32_t Instance,
                                         const EFI_GUID *CallerId, const void *Data) {
  Reports.push_back({Type, Value, Instance, CallerId != nullptr, Data != nullptr});
  return EFI_SUCCESS;
}

}  // namespace sim
