// Switching off the USB ports that Setup disabled, through the host bridge's
// indirect register window (index/data pair in PCI configuration space).
#pragma once

#include "driver/board_setup.h"
#include "uefi/uefi.h"

// The hardware's register names, kept as the board documents them.
// NOLINTBEGIN(readability-identifier-naming)
constexpr UINTN PciExpressBase = 0xF0000000;
// Enhanced configuration addresses of bus 0, device 0, function 0.
constexpr UINT32 IndexRegister = 0xB8;
constexpr UINT32 DataRegister = 0xBC;
constexpr UINT32 UsbPortDisableRegister = 0x16D8012C;
// NOLINTEND(readability-identifier-naming)

// Clears the bus number, so the access always reaches the host bridge.
constexpr UINT32 kBusZeroMask = 0xF00FFFFF;
// The register takes the port mask twice: in bits 0 to 3 and again from
// bit 16 on.
constexpr UINT32 kUsbPortMaskCopyShift = 16;

UINT32 UsbPortDisableMask(CONST SbBoardConfig *Config);
VOID IndirectRegisterWrite(UINT32 Register, UINT32 Value);
VOID DisableUsbPorts();
