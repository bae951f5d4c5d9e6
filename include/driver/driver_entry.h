// Image entry point, the initialisation sequence and the board-name gate
// that decides whether the sequence has any work to do.
#pragma once

#include "uefi/platform_pcd.h"
#include "uefi/uefi.h"

// The one board that this driver serves.
inline constexpr CHAR16 kServedBoardName[] = u"Quenlar";

// Progress code reported at the start of the sequence: computing unit class,
// chipset subclass, subclass-specific operation 8.
constexpr EFI_STATUS_CODE_VALUE kSbInitProgressCode = 0x00061008;

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS SbPlatformInit(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
