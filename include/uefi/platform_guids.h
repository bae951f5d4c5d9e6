// GUIDs of the protocols and event group whose installation or signal the
// driver watches.
#pragma once

#include "uefi/guid.h"

// {4CF5B200-68B8-4CA5-9EEC-B23E3F50029A}: PCI I/O protocol (UEFI 2.x).
constexpr EFI_GUID gEfiPciIoProtocolGuid = {
    0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}};

// {7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B}: ready-to-boot event group (UEFI 2.x).
constexpr EFI_GUID gEfiEventReadyToBootGuid = {
    0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};

// {2AD8E2D2-2E91-4CD1-95F5-E78FE5EBE316}: a protocol of another firmware
// component that the driver only waits for.
constexpr EFI_GUID gAwaitedProtocolGuid = {
    0x2AD8E2D2, 0x2E91, 0x4CD1, {0x95, 0xF5, 0xE7, 0x8F, 0xE5, 0xEB, 0xE3, 0x16}};

// {EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}: vendor GUID of the "Setup" variable.
constexpr EFI_GUID gSetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
