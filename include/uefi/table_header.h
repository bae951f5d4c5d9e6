// EFI_TABLE_HEADER (UEFI 2.x, "EFI Table Header").
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"

// Common header at the start of a UEFI table, its 24-byte layout checked at compile time so that
// the fields behind it keep their offsets.
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};

static_assert(sizeof(EFI_TABLE_HEADER) == 24);
static_assert(offsetof(EFI_TABLE_HEADER, Revision) == 0x08);
static_assert(offsetof(EFI_TABLE_HEADER, HeaderSize) == 0x0C);
static_assert(offsetof(EFI_TABLE_HEADER, CRC32) == 0x10);
static_assert(offsetof(EFI_TABLE_HEADER, Reserved) == 0x14);
