// Board configuration from the "Setup" variable, through the board hooks.
#pragma once

#include <stddef.h>

#include "uefi/uefi.h"

// The southbridge board configuration built from Setup.
struct SbBoardConfig {
  UINT8 UsbPortEnable[8];  // one flag per USB port; 0 = disabled
};

static_assert(offsetof(SbBoardConfig, UsbPortEnable) == 0);
static_assert(sizeof(SbBoardConfig) == 8);

typedef VOID (*BoardSetupHook)(EFI_RUNTIME_SERVICES *RuntimeServices, SbBoardConfig *Config,
                               CONST UINT8 *SetupData, UINT64 Reserved);

constexpr UINTN kSetupDataSize = 432;
// Setup bytes 70 to 73 hold the enable flags of USB ports 0 to 3; a shorter
// variable cannot hold them.
constexpr UINTN kSetupUsbPortOffset = 70;
constexpr UINTN kSetupUsbPortCount = 4;
constexpr UINTN kSetupMinimumSize = kSetupUsbPortOffset + kSetupUsbPortCount;

extern CONST BoardSetupHook BoardHookTable[7];
VOID ApplyBoardSetup();
