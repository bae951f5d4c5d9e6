// Node records of the hardware (type 1) and ACPI (type 2) device path nodes
// (UEFI 2.x, "Hardware Device Path" and "ACPI Device Path"): the converter
// builds them and the host decoder reads them. Multi-byte fields are byte
// arrays, so a record may sit at any address and has no padding.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/device_path.h"

struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;
  UINT8 Device;
};
static_assert(offsetof(PCI_DEVICE_PATH, Function) == 4);
static_assert(offsetof(PCI_DEVICE_PATH, Device) == 5);
static_assert(sizeof(PCI_DEVICE_PATH) == 6);

struct PCCARD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 FunctionNumber;
};
static_assert(offsetof(PCCARD_DEVICE_PATH, FunctionNumber) == 4);
static_assert(sizeof(PCCARD_DEVICE_PATH) == 5);

struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 MemoryType[4];
  UINT8 StartingAddress[8];
  UINT8 EndingAddress[8];
};
static_assert(offsetof(MEMMAP_DEVICE_PATH, MemoryType) == 4);
static_assert(offsetof(MEMMAP_DEVICE_PATH, StartingAddress) == 8);
static_assert(offsetof(MEMMAP_DEVICE_PATH, EndingAddress) == 16);
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24);

struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ControllerNumber[4];
};
static_assert(offsetof(CONTROLLER_DEVICE_PATH, ControllerNumber) == 4);
static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8);

struct BMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 InterfaceType;
  UINT8 BaseAddress[8];
};
static_assert(offsetof(BMC_DEVICE_PATH, InterfaceType) == 4);
static_assert(offsetof(BMC_DEVICE_PATH, BaseAddress) == 5);
static_assert(sizeof(BMC_DEVICE_PATH) == 13);

// ACPI nodes.

struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 HID[4];
  UINT8 UID[4];
};
static_assert(offsetof(ACPI_HID_DEVICE_PATH, HID) == 4);
static_assert(offsetof(ACPI_HID_DEVICE_PATH, UID) == 8);
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12);

struct ACPI_EXTENDED_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 HID[4];
  UINT8 UID[4];
  UINT8 CID[4];
  // HID, UID and CID strings follow, each ended by a zero byte.
};
static_assert(offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, HID) == 4);
static_assert(offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, UID) == 8);
static_assert(offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, CID) == 12);
static_assert(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16);

struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ADR[4];
  // Further addresses follow, 4 bytes each.
};
static_assert(offsetof(ACPI_ADR_DEVICE_PATH, ADR) == 4);
static_assert(sizeof(ACPI_ADR_DEVICE_PATH) == 8);

// The compressed EISA identifier PNPxxxx of a product number: the letters
// "PNP" in the low half.
constexpr UINT32 PnpId(UINT16 Product) {
  return (static_cast<UINT32>(Product) << 16) | 0x41D0;
}
