// EFI_DEVICE_PATH_PROTOCOL node header and node classes (UEFI 2.x, "Device
// Path Protocol"). Length is stored as two bytes, so a node may sit at any
// address.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
};

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);
static_assert(offsetof(EFI_DEVICE_PATH_PROTOCOL, SubType) == 1);
static_assert(offsetof(EFI_DEVICE_PATH_PROTOCOL, Length) == 2);

constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 BBS_DEVICE_PATH = 0x05;
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;

constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;
constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;

// Hardware subtypes.
constexpr UINT8 HW_PCI_DP = 0x01;
constexpr UINT8 HW_PCCARD_DP = 0x02;
constexpr UINT8 HW_MEMMAP_DP = 0x03;
constexpr UINT8 HW_VENDOR_DP = 0x04;
constexpr UINT8 HW_CONTROLLER_DP = 0x05;
constexpr UINT8 HW_BMC_DP = 0x06;

// ACPI subtypes.
constexpr UINT8 ACPI_DP = 0x01;
constexpr UINT8 ACPI_EXTENDED_DP = 0x02;
constexpr UINT8 ACPI_ADR_DP = 0x03;

// Messaging subtypes.
constexpr UINT8 MSG_ATAPI_DP = 0x01;
constexpr UINT8 MSG_SCSI_DP = 0x02;
constexpr UINT8 MSG_FIBRECHANNEL_DP = 0x03;
constexpr UINT8 MSG_1394_DP = 0x04;
constexpr UINT8 MSG_USB_DP = 0x05;
constexpr UINT8 MSG_I2O_DP = 0x06;
constexpr UINT8 MSG_INFINIBAND_DP = 0x09;
constexpr UINT8 MSG_VENDOR_DP = 0x0A;
constexpr UINT8 MSG_MAC_ADDR_DP = 0x0B;
constexpr UINT8 MSG_IPv4_DP = 0x0C;
constexpr UINT8 MSG_IPv6_DP = 0x0D;
constexpr UINT8 MSG_UART_DP = 0x0E;
constexpr UINT8 MSG_USB_CLASS_DP = 0x0F;
constexpr UINT8 MSG_USB_WWID_DP = 0x10;
constexpr UINT8 MSG_DEVICE_LOGICAL_UNIT_DP = 0x11;
constexpr UINT8 MSG_SATA_DP = 0x12;
constexpr UINT8 MSG_ISCSI_DP = 0x13;
constexpr UINT8 MSG_VLAN_DP = 0x14;
constexpr UINT8 MSG_FIBRECHANNELEX_DP = 0x15;
constexpr UINT8 MSG_SASEX_DP = 0x16;
constexpr UINT8 MSG_NVME_NAMESPACE_DP = 0x17;
constexpr UINT8 MSG_URI_DP = 0x18;
constexpr UINT8 MSG_UFS_DP = 0x19;
constexpr UINT8 MSG_SD_DP = 0x1A;
constexpr UINT8 MSG_BLUETOOTH_DP = 0x1B;
constexpr UINT8 MSG_WIFI_DP = 0x1C;
constexpr UINT8 MSG_EMMC_DP = 0x1D;
constexpr UINT8 MSG_BLUETOOTH_LE_DP = 0x1E;
constexpr UINT8 MSG_DNS_DP = 0x1F;

// Media subtypes.
constexpr UINT8 MEDIA_HARDDRIVE_DP = 0x01;
constexpr UINT8 MEDIA_CDROM_DP = 0x02;
constexpr UINT8 MEDIA_VENDOR_DP = 0x03;
constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;
constexpr UINT8 MEDIA_PROTOCOL_DP = 0x05;
constexpr UINT8 MEDIA_PIWG_FW_FILE_DP = 0x06;
constexpr UINT8 MEDIA_PIWG_FW_VOL_DP = 0x07;
constexpr UINT8 MEDIA_RELATIVE_OFFSET_RANGE_DP = 0x08;
constexpr UINT8 MEDIA_RAM_DISK_DP = 0x09;

// BIOS boot (BBS) node subtype.
constexpr UINT8 BBS_BBS_DP = 0x01;

// Vendor-defined node of every class (UEFI 2.x, "Vendor-Defined ... Device
// Path"); vendor data, if any, follows. Fields are byte arrays: a node may
// sit at any address.
struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Guid[16];
};
static_assert(offsetof(VENDOR_DEVICE_PATH, Guid) == 4);
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);
