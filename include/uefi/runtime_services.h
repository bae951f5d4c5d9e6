// EFI_RUNTIME_SERVICES (UEFI 2.x, "Runtime Services"), full member order.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/guid.h"
#include "uefi/table_header.h"

// DataSize is in and out: the caller passes the buffer's capacity and gets back the size of the
// data. If the buffer is too small, the call fails and DataSize holds the size needed, so a caller
// can allocate and try again. The variable is identified by name and vendor GUID together.
typedef EFI_STATUS(EFIAPI *EFI_GET_VARIABLE)(CHAR16 *VariableName, EFI_GUID *VendorGuid,
                                             UINT32 *Attributes, UINTN *DataSize, VOID *Data);

// Mirrors a table that the firmware owns, so a member can't be removed or moved even if nothing
// calls it. GetVariable alone has a signature.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Time services
  VOID *GetTime;
  VOID *SetTime;
  VOID *GetWakeupTime;
  VOID *SetWakeupTime;
  // Virtual memory services
  VOID *SetVirtualAddressMap;
  VOID *ConvertPointer;
  // Variable services
  EFI_GET_VARIABLE GetVariable;
  VOID *GetNextVariableName;
  VOID *SetVariable;
  // Miscellaneous services
  VOID *GetNextHighMonotonicCount;
  VOID *ResetSystem;
  // Capsule services
  VOID *UpdateCapsule;
  VOID *QueryCapsuleCapabilities;
  // Miscellaneous services
  VOID *QueryVariableInfo;
};

// Six pointers come before GetVariable, hence 0x18 + 6 * 8 = 0x48. All 14 end at 0x18 + 0x70 =
// 0x88.
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetTime) == 0x18);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetTime) == 0x20);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetWakeupTime) == 0x28);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetWakeupTime) == 0x30);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVirtualAddressMap) == 0x38);
static_assert(offsetof(EFI_RUNTIME_SERVICES, ConvertPointer) == 0x40);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x48);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetNextVariableName) == 0x50);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 0x58);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetNextHighMonotonicCount) == 0x60);
static_assert(offsetof(EFI_RUNTIME_SERVICES, ResetSystem) == 0x68);
static_assert(offsetof(EFI_RUNTIME_SERVICES, UpdateCapsule) == 0x70);
static_assert(offsetof(EFI_RUNTIME_SERVICES, QueryCapsuleCapabilities) == 0x78);
static_assert(offsetof(EFI_RUNTIME_SERVICES, QueryVariableInfo) == 0x80);
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 0x88);
