// Media nodes (type 4) and the BIOS boot (BBS) node (type 5). Every
// record below mirrors a node of the UEFI 2.x "Device Path Protocol"
// chapter; its fields are byte arrays, so a record may sit at any address
// and multi-byte fields go through the unaligned stores.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/unaligned.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PartitionNumber[4];
  UINT8 PartitionStart[8];
  UINT8 PartitionSize[8];
  UINT8 Signature[16];
  UINT8 MBRType;
  UINT8 SignatureType;
};
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionNumber) == 4);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionStart) == 8);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionSize) == 16);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, Signature) == 24);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, MBRType) == 40);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, SignatureType) == 41);
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42);

// Partition format and signature type of the two signature kinds.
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
  UINT8 StartingAddr[8];
  UINT8 EndingAddr[8];
  UINT8 TypeGuid[16];
  UINT8 Instance[2];
};
static_assert(offsetof(MEDIA_RAM_DISK_DEVICE_PATH, StartingAddr) == 4);
static_assert(offsetof(MEDIA_RAM_DISK_DEVICE_PATH, EndingAddr) == 12);
static_assert(offsetof(MEDIA_RAM_DISK_DEVICE_PATH, TypeGuid) == 20);
static_assert(offsetof(MEDIA_RAM_DISK_DEVICE_PATH, Instance) == 36);
static_assert(sizeof(MEDIA_RAM_DISK_DEVICE_PATH) == 38);

static_assert(RecordIsNodeOf<MEDIA_RAM_DISK_DEVICE_PATH, NodeKind::RamDisk, NodeKind::VirtualDisk,
                             NodeKind::VirtualCD, NodeKind::PersistentVirtualDisk,
                             NodeKind::PersistentVirtualCD>());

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

// The nodes whose fields each take one parameter, in parameter order.
constexpr NodeField kCdromFields[] = {
    NODE_FIELD(CDROM_DEVICE_PATH, BootEntry, kNumber),
    NODE_FIELD(CDROM_DEVICE_PATH, PartitionStart, kNumber),
    NODE_FIELD(CDROM_DEVICE_PATH, PartitionSize, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kMediaFields[] = {
    NODE_FIELD(MEDIA_PROTOCOL_DEVICE_PATH, Protocol, kGuid),
    kNodeFieldsEnd,
};
constexpr NodeField kFvFields[] = {
    NODE_FIELD(MEDIA_FW_VOL_DEVICE_PATH, FvName, kGuid),
    kNodeFieldsEnd,
};
constexpr NodeField kFvFileFields[] = {
    NODE_FIELD(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName, kGuid),
    kNodeFieldsEnd,
};
constexpr NodeField kOffsetFields[] = {
    NODE_FIELD(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, StartingOffset, kNumber),
    NODE_FIELD(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, EndingOffset, kNumber),
    kNodeFieldsEnd,
};

// The RAM disk type GUIDs of the UEFI specification, for the keywords that
// fix the disk type.
constexpr EFI_GUID kVirtualDiskGuid = {
    0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
constexpr EFI_GUID kVirtualCdGuid = {
    0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
constexpr EFI_GUID kPersistentVirtualDiskGuid = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
constexpr EFI_GUID kPersistentVirtualCdGuid = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

// The device type words of a BIOS boot node, compared case-sensitively.
constexpr KeywordValue kBbsTypeWords[] = {
    {"Floppy", 1}, {"HD", 2}, {"CDROM", 3}, {"PCMCIA", 4}, {"USB", 5}, {"Network", 6},
};

// RAM disk node of one of the RAM disk kinds. FixedType null: the disk type
// GUID is the fourth parameter.
EFI_STATUS TextToRamDiskNodeOf(CHAR16 *Text, NodeKindInfo Kind, CONST EFI_GUID *FixedType,
                               EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *StartText = NextParam(&Text);
  CHAR16 *EndText = NextParam(&Text);
  CHAR16 *InstanceText = NextParam(&Text);
  CHAR16 *TypeText = FixedType == nullptr ? NextParam(&Text) : nullptr;
  MEDIA_RAM_DISK_DEVICE_PATH *RamDisk = nullptr;
  EFI_STATUS Status = AllocateNode(Kind, Kind.Length, Node, &RamDisk);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ParamToUint64(StartText, RamDisk->StartingAddr);
  ParamToUint64(EndText, RamDisk->EndingAddr);
  WriteUnaligned16(RamDisk->Instance, ParamToUint16(InstanceText));
  if (FixedType != nullptr) {
    MemMove(RamDisk->TypeGuid, FixedType, sizeof(EFI_GUID));
  } else {
    StoreGuidText(RamDisk->TypeGuid, TypeText);
  }
  return EFI_SUCCESS;
}

UINT16 BbsDeviceType(CONST CHAR16 *Text) {
  return static_cast<UINT16>(KeywordOrParamToUint<kBbsTypeWords>(Text));
}

}  // namespace

EFI_STATUS TextToHDNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *PartitionText = NextParam(&Text);
  CHAR16 *KindText = NextParam(&Text);
  CHAR16 *SignatureText = NextParam(&Text);
  CHAR16 *StartText = NextParam(&Text);
  CHAR16 *SizeText = NextParam(&Text);
  HARDDRIVE_DEVICE_PATH *HardDrive = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::HD>(Node, &HardDrive);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  WriteUnaligned32(HardDrive->PartitionNumber, ParamToUint32(PartitionText));
  if (ParamIs(KindText, "MBR")) {
    HardDrive->MBRType = kSignatureMbr;
    HardDrive->SignatureType = kSignatureMbr;
    WriteUnaligned32(HardDrive->Signature, ParamToUint32(SignatureText));
  } else if (ParamIs(KindText, "GPT")) {
    HardDrive->MBRType = kSignatureGpt;
    HardDrive->SignatureType = kSignatureGpt;
    StoreGuidText(HardDrive->Signature, SignatureText);
  } else {
    // Any other kind, "mbr" included, is a signature type number and
    // carries no signature.
    HardDrive->SignatureType = ParamToUint8(KindText);
  }
  ParamToUint64(StartText, HardDrive->PartitionStart);
  ParamToUint64(SizeText, HardDrive->PartitionSize);
  return EFI_SUCCESS;
}

EFI_STATUS TextToCDROMNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::CDROM, CDROM_DEVICE_PATH, kCdromFields>(Text, Node);
}

EFI_STATUS TextToVenMediaNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToVendorNode(Text, KindInfo(NodeKind::VenMedia), Node);
}

EFI_STATUS TextToMediaNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Media, MEDIA_PROTOCOL_DEVICE_PATH, kMediaFields>(Text, Node);
}

EFI_STATUS TextToFvNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Fv, MEDIA_FW_VOL_DEVICE_PATH, kFvFields>(Text, Node);
}

EFI_STATUS TextToFvFileNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::FvFile, MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, kFvFileFields>(Text,
                                                                                             Node);
}

EFI_STATUS TextToOffsetNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Offset, MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, kOffsetFields>(
      Text, Node);
}

EFI_STATUS TextToRamDiskNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToRamDiskNodeOf(Text, KindInfo(NodeKind::RamDisk), nullptr, Node);
}

EFI_STATUS TextToVirtualDiskNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToRamDiskNodeOf(Text, KindInfo(NodeKind::VirtualDisk), &kVirtualDiskGuid, Node);
}

EFI_STATUS TextToVirtualCDNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToRamDiskNodeOf(Text, KindInfo(NodeKind::VirtualCD), &kVirtualCdGuid, Node);
}

EFI_STATUS TextToPersistentVirtualDiskNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToRamDiskNodeOf(Text, KindInfo(NodeKind::PersistentVirtualDisk),
                             &kPersistentVirtualDiskGuid, Node);
}

EFI_STATUS TextToPersistentVirtualCDNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToRamDiskNodeOf(Text, KindInfo(NodeKind::PersistentVirtualCD),
                             &kPersistentVirtualCdGuid, Node);
}

EFI_STATUS TextToBBSNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *TypeText = NextParam(&Text);
  CHAR16 *DescriptionText = NextParam(&Text);
  CHAR16 *StatusText = NextParam(&Text);
  UINT64 DescriptionLength = TextLength(DescriptionText);
  BBS_BBS_DEVICE_PATH *Bbs = nullptr;
  EFI_STATUS Status =
      AllocateNode<NodeKind::BBS>(sizeof(BBS_BBS_DEVICE_PATH) + DescriptionLength + 1, Node, &Bbs);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  WriteUnaligned16(Bbs->DeviceType, BbsDeviceType(TypeText));
  // The node came zero-filled, so the description's zero byte is there.
  StoreNarrowText(reinterpret_cast<UINT8 *>(Bbs + 1), DescriptionText, DescriptionLength);
  WriteUnaligned16(Bbs->StatusFlag, ParamToUint16(StatusText));
  return EFI_SUCCESS;
}
