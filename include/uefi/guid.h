// EFI_GUID (UEFI 2.x "Data Types"): 128 bits, the first three fields
// little-endian, then eight bytes in order.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};

static_assert(sizeof(EFI_GUID) == 16);
static_assert(offsetof(EFI_GUID, Data2) == 4);
static_assert(offsetof(EFI_GUID, Data3) == 6);
static_assert(offsetof(EFI_GUID, Data4) == 8);

// Byte-wise comparison, as GUIDs in firmware tables are compared.
constexpr bool GuidEqual(const EFI_GUID &A, const EFI_GUID &B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) {
    return false;
  }
  for (size_t Index = 0; Index < 8; Index++) {
    if (A.Data4[Index] != B.Data4[Index]) {
      return false;
    }
  }
  return true;
}
