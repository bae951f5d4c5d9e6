// Reservation of the southbridge MMIO windows in the GCD maps: the window
// record and the table's initial contents.
#pragma once

#include <stddef.h>

#include "uefi/uefi.h"

// One southbridge MMIO (or I/O) window to add to and claim in the GCD maps.
struct MmioWindow {
  EFI_PHYSICAL_ADDRESS Base;
  UINT64 Length;
  UINT64 GcdType;     // EFI_GCD_MEMORY_TYPE, or EFI_GCD_IO_TYPE for an I/O window
  UINT64 Attributes;  // IoWindowMarker for an I/O-space window
};

static_assert(offsetof(MmioWindow, Base) == 0);
static_assert(offsetof(MmioWindow, Length) == 8);
static_assert(offsetof(MmioWindow, GcdType) == 16);
static_assert(offsetof(MmioWindow, Attributes) == 24);
static_assert(sizeof(MmioWindow) == 32);

// The I/O marker and the capability mask keep their interface names.
// NOLINTBEGIN(readability-identifier-naming)
constexpr UINT64 IoWindowMarker = ~0ULL;
constexpr UINT64 WindowCapabilities =
    EFI_MEMORY_RUNTIME | EFI_MEMORY_WP | EFI_MEMORY_WB | EFI_MEMORY_WT | EFI_MEMORY_UC;
// NOLINTEND(readability-identifier-naming)
static_assert(WindowCapabilities == 0x800000000000100DULL);

constexpr UINTN kMmioWindowCount = 12;
constexpr UINT64 kWindowAttributes = EFI_MEMORY_RUNTIME | EFI_MEMORY_UC;

// The southbridge windows in processing order. Entries 8 and 9 are out of
// address order on purpose: the order is part of how the map is built.
inline constexpr MmioWindow kMmioWindowDefaults[kMmioWindowCount] = {
    {0xFEDC2000, 0x5000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDC7000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDC8000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDC9000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDCA000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDCB000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDCC000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDCE000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDCD000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDCF000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDD4000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
    {0xFEDD5000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, kWindowAttributes},
};

// Adds and claims every window of the driver's table, then sets their
// attributes.
EFI_STATUS ReserveMmioWindows(EFI_HANDLE ImageHandle);
