// EFI_SYSTEM_TABLE and EFI_CONFIGURATION_TABLE (UEFI 2.x, "EFI System Table").
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/boot_services.h"
#include "uefi/guid.h"
#include "uefi/runtime_services.h"
#include "uefi/table_header.h"

// Lays out the table through which UEFI firmware hands an image its consoles, services and
// configuration tables, and fixes the 64-bit layout at compile time. The system table points to an
// array of GUID and pointer pairs, which a reader walks by count, comparing VendorGuid to find the
// table it wants.
struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID *VendorTable;
};

static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);
static_assert(offsetof(EFI_CONFIGURATION_TABLE, VendorGuid) == 0x00);
static_assert(offsetof(EFI_CONFIGURATION_TABLE, VendorTable) == 0x10);

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16 *FirmwareVendor;
  UINT32 FirmwareRevision;
  // FirmwareRevision ends at 0x24, so four bytes of padding precede this handle to align it to 8
  // bytes, at 0x28.
  EFI_HANDLE ConsoleInHandle;
  VOID *ConIn;
  EFI_HANDLE ConsoleOutHandle;
  VOID *ConOut;
  EFI_HANDLE StandardErrorHandle;
  VOID *StdErr;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  EFI_BOOT_SERVICES *BootServices;
  // Counts the elements of ConfigurationTable, not bytes; it is the bound for walking the array.
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE *ConfigurationTable;
};

static_assert(offsetof(EFI_SYSTEM_TABLE, Hdr) == 0x00);
static_assert(offsetof(EFI_SYSTEM_TABLE, FirmwareVendor) == 0x18);
static_assert(offsetof(EFI_SYSTEM_TABLE, FirmwareRevision) == 0x20);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConsoleInHandle) == 0x28);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConIn) == 0x30);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConsoleOutHandle) == 0x38);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConOut) == 0x40);
static_assert(offsetof(EFI_SYSTEM_TABLE, StandardErrorHandle) == 0x48);
static_assert(offsetof(EFI_SYSTEM_TABLE, StdErr) == 0x50);
static_assert(offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 0x58);
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 0x60);
static_assert(offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 0x68);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 0x70);
static_assert(sizeof(EFI_SYSTEM_TABLE) == 0x78);
