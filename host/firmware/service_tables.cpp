#include "host/firmware/service_tables.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "support/firmware_tables.h"

namespace sim {

namespace {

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

// A boot service that the simulation does not provide: the call is counted
// and checked as any other, and recorded, so that a driver relying on it
// shows in the report.
template <Service Called>
EFI_STATUS EFIAPI NotProvidedService() {
  SimFirmware &Firmware = *SimFirmware::Active();
  Firmware.CheckCallerTpl(Called);
  Firmware.Plan().Enter(Called);
  Firmware.RecordError(RuleOwner::Platform,
                       std::string(ServiceName(Called)) +
                           " called: a boot service that this firmware does not provide; it "
                           "answered EFI_UNSUPPORTED");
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

// The one trampoline of every table entry: the call plan counts the call
// and gives its verdict, the firmware numbers and records it with its
// arguments and status; a failed call behaves as the service's row says, a
// skipped one returns its status without reaching the handler, any other
// goes to the service's handler.
template <Service Called, auto Handler, typename Member>
struct Trampoline;

template <Service Called, auto Handler, typename Result, typename... Args>
struct Trampoline<Called, Handler, Result(EFIAPI *)(Args...)> {
  static Result EFIAPI Call(Args... Arguments) {
    SimFirmware &Firmware = *SimFirmware::Active();
    Firmware.CheckCallerTpl(Called);
    const CallPlan::Verdict Planned = Firmware.Plan().Enter(Called);
    const std::optional<size_t> Record = Firmware.BeginServiceCall(Called, Arguments...);
    if constexpr (std::is_same_v<Result, EFI_STATUS>) {
      const EFI_STATUS Status = Serve(Firmware, Planned, Arguments...);
      Firmware.EndServiceCall(Record, Status);
      return Status;
    } else {
      return Serve(Firmware, Planned, Arguments...);
    }
  }

  static Result Serve(SimFirmware &Firmware, const CallPlan::Verdict &Planned, Args... Arguments) {
    constexpr FailedCall Failure = FailureOf(Called);
    if constexpr (CallPlan::CanSkip(Called)) {
      static_assert(std::is_same_v<Result, EFI_STATUS>);
      if (Planned.Skip) {
        return *Planned.Skip;
      }
    }
    if constexpr (Failure == FailedCall::Served) {
      return Handler(Firmware, Planned.Fault, Arguments...);
    } else {
      if constexpr (Failure == FailedCall::Status) {
        if (Planned.Fault) {
          return EFI_ERROR(*Planned.Fault)
                     ? *Planned.Fault
                     : Warned(Handler(Firmware, Arguments...), *Planned.Fault);
        }
      } else if constexpr (Failure == FailedCall::Null) {
        if (Planned.Fault) {
          return nullptr;
        }
      }
      return Handler(Firmware, Arguments...);
    }
  }
};

}  // namespace

ServiceTables::ServiceTables() {
  FillUnsupportedAfterHeader(Bs);
  FillUnsupportedAfterHeader(Rt);
  FillUnsupportedAfterHeader(Ds);
  FillUnsupported(&PcdTable, sizeof(PcdTable));
  Bs.Hdr.Signature = 0x56524553544F4F42ULL;  // "BOOTSERV"
  Bs.Hdr.HeaderSize = sizeof(Bs);
  Rt.Hdr.Signature = 0x56524553544E5552ULL;  // "RUNTSERV"
  Rt.Hdr.HeaderSize = sizeof(Rt);
  Ds.Hdr.Signature = 0x565245535F455844ULL;  // "DXE_SERV"
  Ds.Hdr.HeaderSize = sizeof(Ds);
  St.Hdr.Signature = 0x5453595320494249ULL;  // "IBI SYST"
  St.Hdr.HeaderSize = sizeof(St);

#define NOT_PROVIDED(Name, Table, Tpl) \
  Of<Table>().Name = reinterpret_cast<void *>(&NotProvidedService<Service::Name>);
#define SERVICE(Name, Table, Failure, RestsOn, Tpl) \
  Of<Table>().Name = &Trampoline<Service::Name, &Serve##Name, decltype(Table::Name)>::Call;
#include "host/firmware/services.inc"

  St.BootServices = &Bs;
  St.RuntimeServices = &Rt;
  SetConfigurationTables({{kHobListGuid, gHobListStandIn}, {gEfiDxeServicesTableGuid, &Ds}});
}

template <typename Table>
Table &ServiceTables::Of() {
  if constexpr (std::is_same_v<Table, EFI_BOOT_SERVICES>) {
    return Bs;
  } else if constexpr (std::is_same_v<Table, EFI_RUNTIME_SERVICES>) {
    return Rt;
  } else if constexpr (std::is_same_v<Table, EFI_DXE_SERVICES>) {
    return Ds;
  } else if constexpr (std::is_same_v<Table, PCD_PROTOCOL>) {
    return PcdTable;
  } else {
    static_assert(std::is_same_v<Table, EFI_STATUS_CODE_PROTOCOL>);
    return StatusCodeTable;
  }
}

void ServiceTables::SetConfigurationTables(std::vector<EFI_CONFIGURATION_TABLE> Tables) {
  ConfigTables = std::move(Tables);
  RefreshConfigurationTable();
}

void ServiceTables::RemoveDxeServicesTable() {
  std::erase_if(ConfigTables, [](const EFI_CONFIGURATION_TABLE &Table) {
    return GuidEqual(Table.VendorGuid, gEfiDxeServicesTableGuid);
  });
  RefreshConfigurationTable();
}

void ServiceTables::RefreshConfigurationTable() {
  St.NumberOfTableEntries = ConfigTables.size();
  St.ConfigurationTable = ConfigTables.empty() ? nullptr : ConfigTables.data();
}

}  // namespace sim
