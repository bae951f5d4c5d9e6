// PLACEHOLDER until the initialisation sequence lands.
#include "support/firmware_tables.h"
#include "uefi/status.h"
#include "uefi/system_table.h"

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  gSystemTable = SystemTable;
  gBootServices = SystemTable->BootServices;
  gRuntimeServices = SystemTable->RuntimeServices;
  return EFI_SUCCESS;
}
