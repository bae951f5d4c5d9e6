// Node records of the UEFI media (type 4) and BBS (type 5) device path
// nodes: the converter builds them and the host decoder reads them.
// Multi-byte fields are byte arrays, so a record may sit at any address and
// has no padding.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/device_path.h"

struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PartitionNumber[4];
  UINT8 PartitionStart[8];
  UINT8 PartitionSize[8];
  UINT8 Signature[16];
  UINT8 PartitionFormat;
  UINT8 SignatureType;
};
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionNumber) == 4);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionStart) == 8);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionSize) == 16);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, Signature) == 24);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionFormat) == 40);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, SignatureType) == 41);
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42);

// Partition format and signature type of the two signature kinds: an MBR
// disk with its 32-bit signature, a GPT disk with its GUID.
constexpr UINT8 kSignatureMbr = 1;
constexpr UINT8 kSignatureGpt = 2;

struct CDROM_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 BootEntry[4];
  UINT8 PartitionStart[8];
  UINT8 PartitionSize[8];
};
static_assert(offsetof(CDROM_DEVICE_PATH, BootEntry) == 4);
static_assert(offsetof(CDROM_DEVICE_PATH, PartitionStart) == 8);
static_assert(offsetof(CDROM_DEVICE_PATH, PartitionSize) == 16);
static_assert(sizeof(CDROM_DEVICE_PATH) == 24);

// Media file path node (UEFI 2.x, "File Path Media Device Path"); the
// zero-ended UTF-16 path name follows the header.
struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
};
static_assert(sizeof(FILEPATH_DEVICE_PATH) == 4);

struct MEDIA_PROTOCOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Protocol[16];
};
static_assert(offsetof(MEDIA_PROTOCOL_DEVICE_PATH, Protocol) == 4);
static_assert(sizeof(MEDIA_PROTOCOL_DEVICE_PATH) == 20);

// Firmware file node.
struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 FvFileName[16];
};
static_assert(offsetof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName) == 4);
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20);

// Firmware volume node.
struct MEDIA_FW_VOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 FvName[16];
};
static_assert(offsetof(MEDIA_FW_VOL_DEVICE_PATH, FvName) == 4);
static_assert(sizeof(MEDIA_FW_VOL_DEVICE_PATH) == 20);

struct MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 StartingOffset[8];
  UINT8 EndingOffset[8];
};
static_assert(offsetof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, StartingOffset) == 8);
static_assert(offsetof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, EndingOffset) == 16);
static_assert(sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH) == 24);

struct MEDIA_RAM_DISK_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 StartingAddress[8];
  UINT8 EndingAddress[8];
  UINT8 TypeGuid[16];
  UINT8 Instance[2];
};
static_assert(offsetof(MEDIA_RAM_DISK_DEVICE_PATH, StartingAddress) == 4);
static_assert(offsetof(MEDIA_RAM_DISK_DEVICE_PATH, EndingAddress) == 12);
static_assert(offsetof(MEDIA_RAM_DISK_DEVICE_PATH, TypeGuid) == 20);
static_assert(offsetof(MEDIA_RAM_DISK_DEVICE_PATH, Instance) == 36);
static_assert(sizeof(MEDIA_RAM_DISK_DEVICE_PATH) == 38);

// BIOS boot (BBS) node; the zero-ended 8-bit description follows the fixed
// part.
struct BBS_BBS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 DeviceType[2];
  UINT8 StatusFlag[2];
};
static_assert(offsetof(BBS_BBS_DEVICE_PATH, DeviceType) == 4);
static_assert(offsetof(BBS_BBS_DEVICE_PATH, StatusFlag) == 6);
static_assert(sizeof(BBS_BBS_DEVICE_PATH) == 8);
