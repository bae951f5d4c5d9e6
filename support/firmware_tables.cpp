/*
 * Shared firmware table pointers; pool allocation returns null while gBootServices is null.
 */
#include "support/firmware_tables.h"

EFI_SYSTEM_TABLE *gSystemTable = nullptr;
EFI_BOOT_SERVICES *gBootServices = nullptr;
EFI_RUNTIME_SERVICES *gRuntimeServices = nullptr;
