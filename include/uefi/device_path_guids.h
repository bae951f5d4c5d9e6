// The GUIDs that device path nodes carry as fixed values: the vendor GUIDs
// that the UEFI 2.x device path chapter gives to terminal types, the debug
// port, UART flow control and SAS devices, and its RAM disk type GUIDs. The
// converter writes them and the host decoder recognises them.
#pragma once

#include "uefi/guid.h"

// Vendor-defined messaging nodes of the terminal types.
// {E0C14753-F9BE-11D2-9A0C-0090273FC14D}: PC-ANSI.
constexpr EFI_GUID gEfiPcAnsiGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
// {DFA66065-B419-11D3-9A2D-0090273FC14D}: VT-100.
constexpr EFI_GUID gEfiVT100Guid = {
    0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
// {7BAEC70B-57E0-4C76-8E87-2F9E28088343}: VT-100+.
constexpr EFI_GUID gEfiVT100PlusGuid = {
    0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
// {AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88}: VT-UTF8.
constexpr EFI_GUID gEfiVTUTF8Guid = {
    0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};

// {EBA4E8D2-3858-41EC-A281-2647BA9660D0}: the debug port.
constexpr EFI_GUID gEfiDebugPortDevicePathGuid = {
    0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};

// {37499A9D-542F-4C89-A026-35DA142094E4}: UART flow control.
constexpr EFI_GUID gEfiUartDevicePathGuid = {
    0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};

// {D487DDB4-008B-11D9-AFDC-001083FFCA4D}: a SAS device.
constexpr EFI_GUID gEfiSasDevicePathGuid = {
    0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};

// RAM disk types.
// {77AB535A-45FC-624B-5560-F7B281D1F96E}: virtual disk.
constexpr EFI_GUID gEfiVirtualDiskGuid = {
    0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
// {3D5ABD30-4175-87CE-6D64-D2ADE523C4BB}: virtual CD.
constexpr EFI_GUID gEfiVirtualCdGuid = {
    0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
// {5CEA02C9-4D07-69D3-269F-4496FBE096F9}: persistent virtual disk.
constexpr EFI_GUID gEfiPersistentVirtualDiskGuid = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
// {08018188-42CD-BB48-100F-5387D53DED3D}: persistent virtual CD.
constexpr EFI_GUID gEfiPersistentVirtualCdGuid = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};
