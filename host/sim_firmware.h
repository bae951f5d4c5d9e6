// The simulated DXE firmware: real EFI_SYSTEM_TABLE, EFI_BOOT_SERVICES and
// EFI_RUNTIME_SERVICES tables whose members trampoline into this object.
// One instance is active at a time; the trampolines reach it through
// SimFirmware::Active().
#pragma once

#include "sim_mmio_bus.h"
#include "sim_pool.h"
#include "uefi/boot_services.h"
#include "uefi/runtime_services.h"
#include "uefi/system_table.h"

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
  static SimFirmware *Active();

  EFI_SYSTEM_TABLE *SystemTable() { return &St; }
  EFI_BOOT_SERVICES *BootServices() { return &Bs; }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return &Rt; }
  SimPool &Pool() { return PoolState; }
  SimMmioBus &Mmio() { return MmioState; }

 private:
  EFI_SYSTEM_TABLE St{};
  EFI_BOOT_SERVICES Bs{};
  EFI_RUNTIME_SERVICES Rt{};
  SimPool PoolState;
  SimMmioBus MmioState;
};

}  // namespace sim
