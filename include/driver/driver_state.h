// Driver-wide state of the southbridge initialisation driver. Everything that
// the driver writes after image load lives in one record whose initial value
// is a constant, so the image starts from exactly the values below and nothing
// needs a static constructor. Host builds restore it between boots.
#pragma once

#include "driver/board_setup.h"
#include "driver/mmio_windows.h"
#include "uefi/uefi.h"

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
