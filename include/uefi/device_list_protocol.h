// DeviceListProtocol: the protocol of another firmware component that
// receives the board's device list. Its interface belongs to that component;
// the driver writes Count and List only, so every other byte is opaque here.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/device_path.h"
#include "uefi/guid.h"

struct DeviceListEntry {
  UINT8 Attributes;
  UINT8 Unused[7];
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  UINT64 Zero;
};

static_assert(offsetof(DeviceListEntry, Attributes) == 0);
static_assert(offsetof(DeviceListEntry, DevicePath) == 8);
static_assert(offsetof(DeviceListEntry, Zero) == 16);
static_assert(sizeof(DeviceListEntry) == 24);

struct DeviceListProtocol {
  UINT8 OwnerData[8];
  UINT8 Count;
  UINT8 OwnerPadding[7];
  DeviceListEntry **List;
};

static_assert(offsetof(DeviceListProtocol, Count) == 8);
static_assert(offsetof(DeviceListProtocol, List) == 16);

// {5859CB76-6BEF-468A-BE2D-B3DD1A27F012}
constexpr EFI_GUID gDeviceListProtocolGuid = {
    0x5859CB76, 0x6BEF, 0x468A, {0xBE, 0x2D, 0xB3, 0xDD, 0x1A, 0x27, 0xF0, 0x12}};
