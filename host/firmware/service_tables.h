// The tables the driver calls through: the system table with its boot and
// runtime services, the DXE services table in its configuration table, the
// PCD protocol and the status code protocol. Each member that services.inc
// lists is its service's trampoline into the active firmware (a boot service
// that it does not provide records the call and answers EFI_UNSUPPORTED);
// every other member answers EFI_UNSUPPORTED.
#pragma once

#include <vector>

#include "uefi/uefi.h"

namespace sim {

class ServiceTables {
 public:
  // The configuration table holds one unrelated entry and then the DXE
  // services table.
  ServiceTables();
  ServiceTables(const ServiceTables &) = delete;
  ServiceTables &operator=(const ServiceTables &) = delete;

  EFI_SYSTEM_TABLE *System() { return &St; }
  EFI_BOOT_SERVICES *Boot() { return &Bs; }
  EFI_RUNTIME_SERVICES *Runtime() { return &Rt; }
  EFI_DXE_SERVICES *Dxe() { return &Ds; }
  PCD_PROTOCOL *Pcd() { return &PcdTable; }
  EFI_STATUS_CODE_PROTOCOL *StatusCode() { return &StatusCodeTable; }

  void SetConfigurationTables(std::vector<EFI_CONFIGURATION_TABLE> Tables);
  void RemoveDxeServicesTable();

 private:
  template <typename Table>
  Table &Of();
  void RefreshConfigurationTable();

  EFI_SYSTEM_TABLE St{};
  EFI_BOOT_SERVICES Bs{};
  EFI_RUNTIME_SERVICES Rt{};
  EFI_DXE_SERVICES Ds{};
  PCD_PROTOCOL PcdTable{};
  EFI_STATUS_CODE_PROTOCOL StatusCodeTable{};
  std::vector<EFI_CONFIGURATION_TABLE> ConfigTables;
};

}  // namespace sim
