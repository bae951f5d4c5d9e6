// Operations of the southbridge initialisation driver.
#pragma once

#include "driver/driver_state.h"
#include "uefi/uefi.h"

// PCD token of the board name, a UTF-16 string.
constexpr UINTN BoardNameToken = 1;

// The one board that this driver serves.
inline constexpr CHAR16 kServedBoardName[] = u"Quenlar";

// Progress code reported at the start of the sequence: computing unit class,
// chipset subclass, subclass-specific operation 8.
constexpr EFI_STATUS_CODE_VALUE kSbInitProgressCode = 0x00061008;

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS SbPlatformInit(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

PCD_PROTOCOL *GetPcdProtocol();
// The board name fetched afresh through the PCD protocol; null when there is
// no PCD protocol or the token has no value.
CONST CHAR16 *CurrentBoardName();
EFI_STATUS ReportSbInitProgress();

// Board configuration from Setup.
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

// Southbridge MMIO window reservation.
EFI_STATUS ReserveMmioWindows(EFI_HANDLE ImageHandle);

// USB port disabling through the host bridge's indirect register window.
constexpr UINT32 UsbPortDisableRegister = 0x16D8012C;
UINT32 UsbPortDisableMask(CONST SbBoardConfig *Config);
VOID IndirectRegisterWrite(UINT32 Register, UINT32 Value);
VOID DisableUsbPorts();

// Device list publication and protocol notifications.
VOID EFIAPI PublishDeviceList(EFI_EVENT Event, VOID *Context);
VOID EFIAPI OnFirstPciIo(EFI_EVENT Event, VOID *Context);
VOID EFIAPI OnAwaitedProtocol(EFI_EVENT Event, VOID *Context);
VOID EFIAPI CloseOwnEvent(EFI_EVENT Event, VOID *Context);
EFI_STATUS CreateProtocolNotify(CONST EFI_GUID *Protocol, EFI_EVENT_NOTIFY NotifyFunction,
                                EFI_EVENT *Event, VOID **Registration);
