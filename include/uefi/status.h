// EFI_STATUS values, one constant per row of status_codes.inc.
#pragma once

#include "uefi/base_types.h"

constexpr EFI_STATUS kEfiErrorBit = 0x8000000000000000ULL;
// The errors that the PI specification defines.
constexpr EFI_STATUS kEfiPiErrorBits = 0xA000000000000000ULL;

#define STATUS_CODE(Name, Value) constexpr EFI_STATUS Name = (Value);
#include "uefi/status_codes.inc"

constexpr bool EFI_ERROR(EFI_STATUS Status) {
  return (Status & kEfiErrorBit) != 0;
}
