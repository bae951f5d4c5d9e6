// The firmware table pointers that the entry point stores. Every firmware
// service the driver calls is reached through them; they are null until
// DriverEntry runs (host tests set them to the simulated firmware's tables).
#pragma once

#include "uefi/boot_services.h"
#include "uefi/runtime_services.h"
#include "uefi/system_table.h"

extern EFI_SYSTEM_TABLE *gSystemTable;
extern EFI_BOOT_SERVICES *gBootServices;
extern EFI_RUNTIME_SERVICES *gRuntimeServices;
