// Driver-wide records and state of the southbridge initialisation driver.
// Everything that the driver writes after image load lives in one record
// whose initial value is a constant, so the image starts from exactly the
// values below and nothing needs a static constructor.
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

constexpr UINT64 IoWindowMarker = ~0ULL;
constexpr UINT64 WindowCapabilities =
    EFI_MEMORY_RUNTIME | EFI_MEMORY_WP | EFI_MEMORY_WB | EFI_MEMORY_WT | EFI_MEMORY_UC;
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

// The southbridge board configuration built from Setup.
struct SbBoardConfig {
  UINT8 UsbPortEnable[8];  // one flag per USB port; 0 = disabled
};

static_assert(offsetof(SbBoardConfig, UsbPortEnable) == 0);
static_assert(sizeof(SbBoardConfig) == 8);

struct SbDriverState {
  PCD_PROTOCOL *PcdProtocol;
  EFI_STATUS_CODE_PROTOCOL *StatusCodeProtocol;
  EFI_DXE_SERVICES *DxeServices;
  SbBoardConfig *BoardConfig;
  EFI_EVENT PciIoEvent;
  VOID *PciIoRegistration;
  EFI_EVENT ReadyToBootEvent;
  EFI_EVENT DeviceListEvent;
  VOID *DeviceListRegistration;
  EFI_EVENT AwaitedEvent;
  VOID *AwaitedRegistration;
  // Writable: the claim step records the GCD type that the map reports.
  MmioWindow MmioWindowTable[kMmioWindowCount];
};

constexpr SbDriverState InitialDriverState() {
  SbDriverState State{};
  for (UINTN Index = 0; Index < kMmioWindowCount; Index++) {
    State.MmioWindowTable[Index] = kMmioWindowDefaults[Index];
  }
  return State;
}

// The driver-wide state as it is when the image is loaded.
inline constexpr SbDriverState kInitialDriverState = InitialDriverState();

extern SbDriverState gSbDriver;
