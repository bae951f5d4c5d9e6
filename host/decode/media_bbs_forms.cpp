// Text forms of the media nodes (type 4) and the BIOS boot node (type 5).
// The records mirror the nodes of the UEFI 2.x "Media Device Path" and BBS
// device path tables. The file path node has no keyword
// and is written by file_path_text.cpp.
#include <stddef.h>

#include <algorithm>

#include "host/decode/node_forms.h"
#include "host/decode/value_text.h"

namespace devpath {

namespace {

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

// Media protocol, firmware file and firmware volume nodes.
struct GuidNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Guid[16];
};
static_assert(offsetof(GuidNode, Guid) == 4);
static_assert(sizeof(GuidNode) == 20);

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

// The zero-ended 8-bit description follows.
struct BbsNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 DeviceType[2];
  UINT8 StatusFlag[2];
};
static_assert(offsetof(BbsNode, DeviceType) == 4);
static_assert(offsetof(BbsNode, StatusFlag) == 6);
static_assert(sizeof(BbsNode) == 8);

using GuidBytes = uint8_t[16];

// The RAM disk type GUIDs that have keywords of their own, as the converter
// writes them.
// {77AB535A-45FC-624B-5560-F7B281D1F96E}: virtual disk.
constexpr GuidBytes kVirtualDiskGuid = {0x5A, 0x53, 0xAB, 0x77, 0xFC, 0x45, 0x4B, 0x62,
                                        0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E};
// {3D5ABD30-4175-87CE-6D64-D2ADE523C4BB}: virtual CD.
constexpr GuidBytes kVirtualCdGuid = {0x30, 0xBD, 0x5A, 0x3D, 0x75, 0x41, 0xCE, 0x87,
                                      0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB};
// {5CEA02C9-4D07-69D3-269F-4496FBE096F9}: persistent virtual disk.
constexpr GuidBytes kPersistentVirtualDiskGuid = {0xC9, 0x02, 0xEA, 0x5C, 0x07, 0x4D, 0xD3, 0x69,
                                                  0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9};
// {08018188-42CD-BB48-100F-5387D53DED3D}: persistent virtual CD.
constexpr GuidBytes kPersistentVirtualCdGuid = {0x88, 0x81, 0x01, 0x08, 0xCD, 0x42, 0x48, 0xBB,
                                                0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D};

bool AllZero(std::span<const uint8_t> Bytes) {
  return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t Byte) { return Byte == 0; });
}

// The signature and its kind: MBR with a 32-bit signature, GPT with a GUID,
// or a signature type number with no signature, which is all the text can
// say.
bool ReadHd(NodeReading &Reading) {
  uint64_t Partition = Reading.Number(NODE_FIELD(HardDriveNode, PartitionNumber));
  uint64_t Start = Reading.Number(NODE_FIELD(HardDriveNode, PartitionStart));
  uint64_t Size = Reading.Number(NODE_FIELD(HardDriveNode, PartitionSize));
  std::span<const uint8_t> Signature = Reading.FieldBytes(NODE_FIELD(HardDriveNode, Signature));
  uint64_t Format = Reading.Peek(NODE_FIELD(HardDriveNode, PartitionFormat));
  uint64_t Type = Reading.Peek(NODE_FIELD(HardDriveNode, SignatureType));
  std::optional<std::u16string> Kind = WordFor(kHdSignatureWords, Type);
  std::u16string SignatureText;
  if (Kind && Format == Type && Type == 2) {
    SignatureText = GuidText(Signature);
  } else if (Kind && Format == Type && AllZero(Signature.subspan(4))) {
    SignatureText = HexNumber(Reading.Peek(NODE_FIELD(HardDriveNode, Signature)) & 0xFFFFFFFF);
  } else {
    // Not read after a number: it has to be zero, and so has the format.
    Kind = HexNumber(Type);
    if (Format != 0 || !AllZero(Signature)) {
      Reading.CannotWrite();
    }
  }
  Reading.Show("Signature", Type == 2 ? GuidText(Signature) : HexDigits(Signature));
  Reading.Number(NODE_FIELD(HardDriveNode, PartitionFormat));
  Reading.Number(NODE_FIELD(HardDriveNode, SignatureType));
  Reading.Param(DecimalNumber(Partition));
  Reading.Param(*Kind);
  Reading.Param(SignatureText);
  Reading.Param(HexNumber(Start));
  Reading.Param(HexNumber(Size));
  return true;
}

bool ReadCdrom(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(CdromNode, BootEntry));
  HexParam(Reading, NODE_FIELD(CdromNode, PartitionStart));
  HexParam(Reading, NODE_FIELD(CdromNode, PartitionSize));
  return true;
}

bool ReadVenMedia(NodeReading &Reading) {
  return ReadVendorTail(Reading, sizeof(EFI_DEVICE_PATH_PROTOCOL));
}

bool ReadGuidNode(NodeReading &Reading) {
  GuidParam(Reading, NODE_FIELD(GuidNode, Guid));
  return true;
}

bool ReadOffset(NodeReading &Reading) {
  Reading.Reserved(NODE_FIELD(OffsetRangeNode, Reserved));
  HexParam(Reading, NODE_FIELD(OffsetRangeNode, StartingOffset));
  HexParam(Reading, NODE_FIELD(OffsetRangeNode, EndingOffset));
  return true;
}

// FixedType null: the disk type GUID is the fourth parameter.
bool ReadRamDiskOf(NodeReading &Reading, const GuidBytes *FixedType) {
  if (FixedType != nullptr && !Reading.Fixed(NODE_FIELD(RamDiskNode, TypeGuid), *FixedType)) {
    return false;
  }
  uint64_t Start = Reading.Number(NODE_FIELD(RamDiskNode, StartingAddress));
  uint64_t End = Reading.Number(NODE_FIELD(RamDiskNode, EndingAddress));
  std::u16string Type = GuidText(Reading.FieldBytes(NODE_FIELD(RamDiskNode, TypeGuid)));
  Reading.Show("TypeGuid", Type);
  uint64_t Instance = Reading.Number(NODE_FIELD(RamDiskNode, Instance));
  Reading.Param(HexNumber(Start));
  Reading.Param(HexNumber(End));
  Reading.Param(HexNumber(Instance));
  if (FixedType == nullptr) {
    Reading.Param(Type);
  }
  return true;
}

bool ReadRamDisk(NodeReading &Reading) {
  return ReadRamDiskOf(Reading, nullptr);
}

bool ReadVirtualDisk(NodeReading &Reading) {
  return ReadRamDiskOf(Reading, &kVirtualDiskGuid);
}

bool ReadVirtualCd(NodeReading &Reading) {
  return ReadRamDiskOf(Reading, &kVirtualCdGuid);
}

bool ReadPersistentVirtualDisk(NodeReading &Reading) {
  return ReadRamDiskOf(Reading, &kPersistentVirtualDiskGuid);
}

bool ReadPersistentVirtualCd(NodeReading &Reading) {
  return ReadRamDiskOf(Reading, &kPersistentVirtualCdGuid);
}

bool ReadBbs(NodeReading &Reading) {
  if (Reading.Length() <= sizeof(BbsNode)) {
    return false;
  }
  uint64_t Type = Reading.Number(NODE_FIELD(BbsNode, DeviceType));
  uint64_t Status = Reading.Number(NODE_FIELD(BbsNode, StatusFlag));
  // The description and the zero byte that the converter always writes
  // after it.
  std::span<const uint8_t> Description = Reading.Bytes().subspan(sizeof(BbsNode));
  if (Description.back() != 0) {
    Reading.CannotWrite();
  }
  std::u16string Text = Narrow8Text(Description.first(Description.size() - 1));
  Reading.ShowQuoted("Description", Text);
  std::optional<std::u16string> TypeWord = WordFor(kBbsDeviceTypeWords, Type);
  Reading.Param(TypeWord ? *TypeWord : HexNumber(Type));
  Reading.Param(std::move(Text));
  Reading.Param(HexNumber(Status));
  return true;
}

constexpr ParamRule kHdParams[] = {
    {"partition", ParamCheck::Number, 4},
    {"signature type", ParamCheck::Number, 1, kHdSignatureWords},
    {"signature", ParamCheck::HdSignature},
    {"partition start", ParamCheck::Number, 8},
    {"partition size", ParamCheck::Number, 8},
};
constexpr ParamRule kCdromParams[] = {
    {"boot entry", ParamCheck::Number, 4},
    {"partition start", ParamCheck::Number, 8},
    {"partition size", ParamCheck::Number, 8},
};
constexpr ParamRule kGuidParams[] = {{"GUID", ParamCheck::Guid}};
constexpr ParamRule kOffsetParams[] = {
    {"starting offset", ParamCheck::Number, 8},
    {"ending offset", ParamCheck::Number, 8},
};
constexpr ParamRule kRamDiskParams[] = {
    {"starting address", ParamCheck::Number, 8},
    {"ending address", ParamCheck::Number, 8},
    {"instance", ParamCheck::Number, 2},
    {"disk type", ParamCheck::Guid},
};
constexpr ParamRule kBbsParams[] = {
    {"device type", ParamCheck::Number, 2, kBbsDeviceTypeWords},
    {"description", ParamCheck::Unread},
    {"status flag", ParamCheck::Number, 2},
};

}  // namespace

constinit const NodeForm kHDForm = {ReadHd, kHdParams};
constinit const NodeForm kCDROMForm = {ReadCdrom, kCdromParams};
constinit const NodeForm kVenMediaForm = {ReadVenMedia, kVendorParams};
constinit const NodeForm kMediaForm = {ReadGuidNode, kGuidParams};
constinit const NodeForm kFvForm = {ReadGuidNode, kGuidParams};
constinit const NodeForm kFvFileForm = {ReadGuidNode, kGuidParams};
constinit const NodeForm kOffsetForm = {ReadOffset, kOffsetParams};
constinit const NodeForm kRamDiskForm = {ReadRamDisk, kRamDiskParams};
// The fixed disk types take the first three parameters only.
constinit const NodeForm kVirtualDiskForm = {ReadVirtualDisk,
                                             std::span<const ParamRule>(kRamDiskParams).first(3)};
constinit const NodeForm kVirtualCDForm = {ReadVirtualCd,
                                           std::span<const ParamRule>(kRamDiskParams).first(3)};
constinit const NodeForm kPersistentVirtualDiskForm = {
    ReadPersistentVirtualDisk, std::span<const ParamRule>(kRamDiskParams).first(3)};
constinit const NodeForm kPersistentVirtualCDForm = {
    ReadPersistentVirtualCd, std::span<const ParamRule>(kRamDiskParams).first(3)};
constinit const NodeForm kBBSForm = {ReadBbs, kBbsParams};

}  // namespace devpath
