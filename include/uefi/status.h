// EFI_STATUS values (UEFI 2.x Appendix D; PI 1.x for EFI_NOT_AVAILABLE_YET).
#pragma once

#include "uefi/base_types.h"

constexpr EFI_STATUS kEfiErrorBit = 0x8000000000000000ULL;

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = kEfiErrorBit | 1;
constexpr EFI_STATUS EFI_INVALID_PARAMETER = kEfiErrorBit | 2;
constexpr EFI_STATUS EFI_UNSUPPORTED = kEfiErrorBit | 3;
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = kEfiErrorBit | 4;
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = kEfiErrorBit | 5;
constexpr EFI_STATUS EFI_NOT_READY = kEfiErrorBit | 6;
constexpr EFI_STATUS EFI_DEVICE_ERROR = kEfiErrorBit | 7;
constexpr EFI_STATUS EFI_WRITE_PROTECTED = kEfiErrorBit | 8;
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = kEfiErrorBit | 9;
constexpr EFI_STATUS EFI_NOT_FOUND = kEfiErrorBit | 14;
constexpr EFI_STATUS EFI_ACCESS_DENIED = kEfiErrorBit | 15;
constexpr EFI_STATUS EFI_ALREADY_STARTED = kEfiErrorBit | 20;
constexpr EFI_STATUS EFI_ABORTED = kEfiErrorBit | 21;

// PI: the DXE services table is not yet available. An error (top bit set).
constexpr EFI_STATUS EFI_NOT_AVAILABLE_YET = 0xA000000000000002ULL;

constexpr bool EFI_ERROR(EFI_STATUS Status) {
  return (Status & kEfiErrorBit) != 0;
}
