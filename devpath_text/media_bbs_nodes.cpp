// Media nodes (type 4) and the BIOS boot (BBS) node (type 5). Every
// record below mirrors a node of the UEFI 2.x "Device Path Protocol"
// chapter; its fields are byte arrays, so a record may sit at any address
// and multi-byte fields go through the unaligned stores.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/unaligned.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

// Hard drive media node.
struct HardDriveNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PartitionNumber[4];
  UINT8 PartitionStart[8];
  UINT8 PartitionSize[8];
  UINT8 Signature[16];
  UINT8 PartitionFormat;
  UINT8 SignatureType;
};
static_assert(offsetof(HardDriveNode, PartitionNumber) == 4);
static_assert(offsetof(HardDriveNode, PartitionStart) == 8);
static_assert(offsetof(HardDriveNode, PartitionSize) == 16);
static_assert(offsetof(HardDriveNode, Signature) == 24);
static_assert(offsetof(HardDriveNode, PartitionFormat) == 40);
static_assert(offsetof(HardDriveNode, SignatureType) == 41);
static_assert(sizeof(HardDriveNode) == 42);

// Partition format and signature type of the two signature kinds.
constexpr UINT8 kSignatureMbr = 1;
constexpr UINT8 kSignatureGpt = 2;

// CD-ROM media node.
struct CdromNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 BootEntry[4];
  UINT8 PartitionStart[8];
  UINT8 PartitionSize[8];
};
static_assert(offsetof(CdromNode, BootEntry) == 4);
static_assert(offsetof(CdromNode, PartitionStart) == 8);
static_assert(offsetof(CdromNode, PartitionSize) == 16);
static_assert(sizeof(CdromNode) == 24);

// Media protocol, firmware file and firmware volume nodes: a GUID alone.
struct GuidNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Guid[16];
};
static_assert(offsetof(GuidNode, Guid) == 4);
static_assert(sizeof(GuidNode) == 20);

// Relative offset range node.
struct OffsetRangeNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 StartingOffset[8];
  UINT8 EndingOffset[8];
};
static_assert(offsetof(OffsetRangeNode, Reserved) == 4);
static_assert(offsetof(OffsetRangeNode, StartingOffset) == 8);
static_assert(offsetof(OffsetRangeNode, EndingOffset) == 16);
static_assert(sizeof(OffsetRangeNode) == 24);

// RAM disk node.
struct RamDiskNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 StartingAddress[8];
  UINT8 EndingAddress[8];
  UINT8 TypeGuid[16];
  UINT8 Instance[2];
};
static_assert(offsetof(RamDiskNode, StartingAddress) == 4);
static_assert(offsetof(RamDiskNode, EndingAddress) == 12);
static_assert(offsetof(RamDiskNode, TypeGuid) == 20);
static_assert(offsetof(RamDiskNode, Instance) == 36);
static_assert(sizeof(RamDiskNode) == 38);

// BIOS boot (BBS) node; the zero-ended 8-bit description follows
// the fixed part.
struct BbsNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 DeviceType[2];
  UINT8 StatusFlag[2];
};
static_assert(offsetof(BbsNode, DeviceType) == 4);
static_assert(offsetof(BbsNode, StatusFlag) == 6);
static_assert(sizeof(BbsNode) == 8);

// The RAM disk type GUIDs of the UEFI specification, for the keywords that
// fix the disk type.
enum RamDiskKind : UINTN {
  kVirtualDisk,
  kVirtualCd,
  kPersistentVirtualDisk,
  kPersistentVirtualCd,
  kRamDiskKindCount
};

constexpr EFI_GUID kRamDiskTypeGuids[kRamDiskKindCount] = {
    // {77AB535A-45FC-624B-5560-F7B281D1F96E}: virtual disk.
    {0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}},
    // {3D5ABD30-4175-87CE-6D64-D2ADE523C4BB}: virtual CD.
    {0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}},
    // {5CEA02C9-4D07-69D3-269F-4496FBE096F9}: persistent virtual disk.
    {0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}},
    // {08018188-42CD-BB48-100F-5387D53DED3D}: persistent virtual CD.
    {0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}},
};

// The device type words of a BIOS boot node, compared case-sensitively.
constexpr KeywordValue kBbsTypeWords[] = {
    {u"Floppy", 1}, {u"HD", 2}, {u"CDROM", 3}, {u"PCMCIA", 4}, {u"USB", 5}, {u"Network", 6},
};

template <typename Record>
Record *CreateNode(UINT8 Type, UINT8 SubType) {
  return reinterpret_cast<Record *>(
      CreateDeviceNode(Type, SubType, static_cast<UINT16>(sizeof(Record))));
}

// A text that is no valid GUID leaves the field as it was: zero.
VOID StoreGuidText(UINT8 *Destination, CONST CHAR16 *Text) {
  EFI_GUID Guid;
  if (TextToGuid(Text, &Guid) == EFI_SUCCESS) {
    MemMove(Destination, &Guid, sizeof(EFI_GUID));
  }
}

EFI_DEVICE_PATH_PROTOCOL *TextToGuidNode(CHAR16 *Text, UINT8 SubType) {
  CHAR16 *GuidText = NextParam(&Text);
  GuidNode *Node = CreateNode<GuidNode>(MEDIA_DEVICE_PATH, SubType);
  if (Node == nullptr) {
    return nullptr;
  }
  StoreGuidText(Node->Guid, GuidText);
  return &Node->Header;
}

// FixedType null: the disk type GUID is the fourth parameter.
EFI_DEVICE_PATH_PROTOCOL *TextToRamDiskNodeOfType(CHAR16 *Text, CONST EFI_GUID *FixedType) {
  CHAR16 *StartText = NextParam(&Text);
  CHAR16 *EndText = NextParam(&Text);
  CHAR16 *InstanceText = NextParam(&Text);
  CHAR16 *TypeText = FixedType == nullptr ? NextParam(&Text) : nullptr;
  RamDiskNode *Node = CreateNode<RamDiskNode>(MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  ParamToUint64(StartText, Node->StartingAddress);
  ParamToUint64(EndText, Node->EndingAddress);
  WriteUnaligned16(Node->Instance, static_cast<UINT16>(ParamToUint(InstanceText)));
  if (FixedType != nullptr) {
    MemMove(Node->TypeGuid, FixedType, sizeof(EFI_GUID));
  } else {
    StoreGuidText(Node->TypeGuid, TypeText);
  }
  return &Node->Header;
}

UINT16 BbsDeviceType(CONST CHAR16 *Text) {
  return static_cast<UINT16>(KeywordOrParamToUint(kBbsTypeWords, Text));
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *TextToHDNode(CHAR16 *Text) {
  CHAR16 *PartitionText = NextParam(&Text);
  CHAR16 *KindText = NextParam(&Text);
  CHAR16 *SignatureText = NextParam(&Text);
  CHAR16 *StartText = NextParam(&Text);
  CHAR16 *SizeText = NextParam(&Text);
  HardDriveNode *Node = CreateNode<HardDriveNode>(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node->PartitionNumber, static_cast<UINT32>(ParamToUint(PartitionText)));
  if (TextEqual(KindText, u"MBR")) {
    Node->PartitionFormat = kSignatureMbr;
    Node->SignatureType = kSignatureMbr;
    WriteUnaligned32(Node->Signature, static_cast<UINT32>(ParamToUint(SignatureText)));
  } else if (TextEqual(KindText, u"GPT")) {
    Node->PartitionFormat = kSignatureGpt;
    Node->SignatureType = kSignatureGpt;
    StoreGuidText(Node->Signature, SignatureText);
  } else {
    // Any other kind, "mbr" included, is a signature type number and
    // carries no signature.
    Node->SignatureType = static_cast<UINT8>(ParamToUint(KindText));
  }
  ParamToUint64(StartText, Node->PartitionStart);
  ParamToUint64(SizeText, Node->PartitionSize);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *TextToCDROMNode(CHAR16 *Text) {
  CHAR16 *EntryText = NextParam(&Text);
  CHAR16 *StartText = NextParam(&Text);
  CHAR16 *SizeText = NextParam(&Text);
  CdromNode *Node = CreateNode<CdromNode>(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node->BootEntry, static_cast<UINT32>(ParamToUint(EntryText)));
  ParamToUint64(StartText, Node->PartitionStart);
  ParamToUint64(SizeText, Node->PartitionSize);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenMediaNode(CHAR16 *Text) {
  return TextToVendorNode(Text, MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP);
}

EFI_DEVICE_PATH_PROTOCOL *TextToMediaNode(CHAR16 *Text) {
  return TextToGuidNode(Text, MEDIA_PROTOCOL_DP);
}

EFI_DEVICE_PATH_PROTOCOL *TextToFvNode(CHAR16 *Text) {
  return TextToGuidNode(Text, MEDIA_PIWG_FW_VOL_DP);
}

EFI_DEVICE_PATH_PROTOCOL *TextToFvFileNode(CHAR16 *Text) {
  return TextToGuidNode(Text, MEDIA_PIWG_FW_FILE_DP);
}

EFI_DEVICE_PATH_PROTOCOL *TextToOffsetNode(CHAR16 *Text) {
  CHAR16 *StartText = NextParam(&Text);
  CHAR16 *EndText = NextParam(&Text);
  OffsetRangeNode *Node =
      CreateNode<OffsetRangeNode>(MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  ParamToUint64(StartText, Node->StartingOffset);
  ParamToUint64(EndText, Node->EndingOffset);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *TextToRamDiskNode(CHAR16 *Text) {
  return TextToRamDiskNodeOfType(Text, nullptr);
}

EFI_DEVICE_PATH_PROTOCOL *TextToVirtualDiskNode(CHAR16 *Text) {
  return TextToRamDiskNodeOfType(Text, &kRamDiskTypeGuids[kVirtualDisk]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToVirtualCDNode(CHAR16 *Text) {
  return TextToRamDiskNodeOfType(Text, &kRamDiskTypeGuids[kVirtualCd]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToPersistentVirtualDiskNode(CHAR16 *Text) {
  return TextToRamDiskNodeOfType(Text, &kRamDiskTypeGuids[kPersistentVirtualDisk]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToPersistentVirtualCDNode(CHAR16 *Text) {
  return TextToRamDiskNodeOfType(Text, &kRamDiskTypeGuids[kPersistentVirtualCd]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToBBSNode(CHAR16 *Text) {
  CHAR16 *TypeText = NextParam(&Text);
  CHAR16 *DescriptionText = NextParam(&Text);
  CHAR16 *StatusText = NextParam(&Text);
  // The Length is 16 bits wide: a description too long for it gives no node
  // rather than a Length that wraps below the bytes written.
  UINT64 DescriptionLength = TextLength(DescriptionText);
  UINT64 NodeLength = sizeof(BbsNode) + DescriptionLength + 1;
  if (NodeLength > kMaxNodeLength) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Header =
      CreateDeviceNode(BBS_DEVICE_PATH, BBS_BBS_DP, static_cast<UINT16>(NodeLength));
  if (Header == nullptr) {
    return nullptr;
  }
  BbsNode *Node = reinterpret_cast<BbsNode *>(Header);
  WriteUnaligned16(Node->DeviceType, BbsDeviceType(TypeText));
  UINT8 *Description = reinterpret_cast<UINT8 *>(Node) + sizeof(BbsNode);
  StoreNarrowText(Description, DescriptionText, DescriptionLength);
  Description[DescriptionLength] = 0;
  WriteUnaligned16(Node->StatusFlag, static_cast<UINT16>(ParamToUint(StatusText)));
  return Header;
}
