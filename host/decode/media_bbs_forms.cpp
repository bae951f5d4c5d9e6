// Text forms of the media nodes (type 4) and the BIOS boot node (type 5),
// read through the records the converter builds (uefi/device_path_media.h).
// The file path node has no keyword and is written by file_path_text.cpp.
#include <stddef.h>

#include <algorithm>

#include "host/decode/field_text.h"
#include "host/decode/layout_rows.h"
#include "host/decode/node_forms.h"
#include "uefi/device_path_media.h"

namespace devpath {

namespace {

bool AllZero(std::span<const uint8_t> Bytes) {
  return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t Byte) { return Byte == 0; });
}

// The signature and its kind: MBR with a 32-bit signature, GPT with a GUID,
// or a signature type number with no signature, which is all the text can
// say.
bool ReadHd(NodeReading &Reading) {
  uint64_t Partition = Reading.Number(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, PartitionNumber));
  uint64_t Start = Reading.Number(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, PartitionStart));
  uint64_t Size = Reading.Number(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, PartitionSize));
  std::span<const uint8_t> Signature =
      Reading.FieldBytes(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, Signature));
  uint64_t Format = Reading.Peek(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, PartitionFormat));
  uint64_t Type = Reading.Peek(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, SignatureType));
  std::optional<std::u16string> Kind = WordFor(kHdSignatureWords, Type);
  std::u16string SignatureText;
  if (Kind && Format == Type && Type == 2) {
    SignatureText = GuidText(Signature);
  } else if (Kind && Format == Type && AllZero(Signature.subspan(4))) {
    SignatureText =
        HexNumber(Reading.Peek(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, Signature)) & 0xFFFFFFFF);
  } else {
    // Not read after a number: it has to be zero, and so has the format.
    Kind = HexNumber(Type);
    if (Format != 0 || !AllZero(Signature)) {
      Reading.CannotWrite();
    }
  }
  Reading.Show("Signature", Type == 2 ? GuidText(Signature) : HexDigits(Signature));
  Reading.Number(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, PartitionFormat));
  Reading.Number(RECORD_FIELD(HARDDRIVE_DEVICE_PATH, SignatureType));
  Reading.Param(DecimalNumber(Partition));
  Reading.Param(*Kind);
  Reading.Param(SignatureText);
  Reading.Param(HexNumber(Start));
  Reading.Param(HexNumber(Size));
  return true;
}

bool ReadVenMedia(NodeReading &Reading) {
  return ReadVendorTail(Reading, sizeof(EFI_DEVICE_PATH_PROTOCOL));
}

// Media, Fv and FvFile nodes: a header and one GUID, where the vendor node
// has its GUID; the fields view names it Guid for all three.
static_assert(offsetof(MEDIA_PROTOCOL_DEVICE_PATH, Protocol) == offsetof(VENDOR_DEVICE_PATH, Guid));
static_assert(offsetof(MEDIA_FW_VOL_DEVICE_PATH, FvName) == offsetof(VENDOR_DEVICE_PATH, Guid));
static_assert(offsetof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName) ==
              offsetof(VENDOR_DEVICE_PATH, Guid));

bool ReadGuidNode(NodeReading &Reading) {
  GuidParam(Reading, RECORD_FIELD(VENDOR_DEVICE_PATH, Guid));
  return true;
}

bool ReadOffset(NodeReading &Reading) {
  Reading.Reserved(RECORD_FIELD(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, Reserved));
  HexParam(Reading, RECORD_FIELD(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, StartingOffset));
  HexParam(Reading, RECORD_FIELD(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, EndingOffset));
  return true;
}

// A RAM disk kind: the disk type GUID is the fourth parameter unless the
// kind's layout row fixes it.
template <NodeKind Kind>
bool ReadRamDiskOf(NodeReading &Reading) {
  constexpr bool kFixedType = FixesField(Kind, offsetof(MEDIA_RAM_DISK_DEVICE_PATH, TypeGuid));
  if (!ReadFixedFields(Reading, Kind)) {
    return false;
  }
  uint64_t Start = Reading.Number(RECORD_FIELD(MEDIA_RAM_DISK_DEVICE_PATH, StartingAddress));
  uint64_t End = Reading.Number(RECORD_FIELD(MEDIA_RAM_DISK_DEVICE_PATH, EndingAddress));
  std::u16string Type =
      GuidText(Reading.FieldBytes(RECORD_FIELD(MEDIA_RAM_DISK_DEVICE_PATH, TypeGuid)));
  Reading.Show("TypeGuid", Type);
  uint64_t Instance = Reading.Number(RECORD_FIELD(MEDIA_RAM_DISK_DEVICE_PATH, Instance));
  Reading.Param(HexNumber(Start));
  Reading.Param(HexNumber(End));
  Reading.Param(HexNumber(Instance));
  if (!kFixedType) {
    Reading.Param(Type);
  }
  return true;
}

bool ReadBbs(NodeReading &Reading) {
  if (Reading.Length() <= sizeof(BBS_BBS_DEVICE_PATH)) {
    return false;
  }
  uint64_t Type = Reading.Number(RECORD_FIELD(BBS_BBS_DEVICE_PATH, DeviceType));
  uint64_t Status = Reading.Number(RECORD_FIELD(BBS_BBS_DEVICE_PATH, StatusFlag));
  // The description and the zero byte that the converter always writes
  // after it.
  std::span<const uint8_t> Description = Reading.Bytes().subspan(sizeof(BBS_BBS_DEVICE_PATH));
  if (Description.back() != 0) {
    Reading.CannotWrite();
  }
  std::u16string Text = Narrow8Text(Description.first(Description.size() - 1));
  Reading.ShowQuoted("Description", Text);
  std::optional<std::u16string> TypeWord = WordFor(kBbsDeviceTypeWordList, Type);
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
constexpr ParamRule kBbsParams[] = {
    {"device type", ParamCheck::Number, 2, kBbsDeviceTypeWordList},
    {"description", ParamCheck::Unread},
    {"status flag", ParamCheck::Number, 2},
};

}  // namespace

constinit const NodeForm kHDForm = {ReadHd, kHdParams};
constinit const NodeForm kCDROMForm = {ReadLayout<NodeKind::CDROM>, kLayoutParams<NodeKind::CDROM>};
constinit const NodeForm kVenMediaForm = {ReadVenMedia, kVendorParams};
constinit const NodeForm kMediaForm = {ReadGuidNode, kLayoutParams<NodeKind::Media>};
constinit const NodeForm kFvForm = {ReadGuidNode, kLayoutParams<NodeKind::Fv>};
constinit const NodeForm kFvFileForm = {ReadGuidNode, kLayoutParams<NodeKind::FvFile>};
constinit const NodeForm kOffsetForm = {ReadOffset, kLayoutParams<NodeKind::Offset>};
constinit const NodeForm kRamDiskForm = {ReadRamDiskOf<NodeKind::RamDisk>,
                                         kLayoutParams<NodeKind::RamDisk>};
constinit const NodeForm kVirtualDiskForm = {ReadRamDiskOf<NodeKind::VirtualDisk>,
                                             kLayoutParams<NodeKind::VirtualDisk>};
constinit const NodeForm kVirtualCDForm = {ReadRamDiskOf<NodeKind::VirtualCD>,
                                           kLayoutParams<NodeKind::VirtualCD>};
constinit const NodeForm kPersistentVirtualDiskForm = {
    ReadRamDiskOf<NodeKind::PersistentVirtualDisk>, kLayoutParams<NodeKind::PersistentVirtualDisk>};
constinit const NodeForm kPersistentVirtualCDForm = {ReadRamDiskOf<NodeKind::PersistentVirtualCD>,
                                                     kLayoutParams<NodeKind::PersistentVirtualCD>};
constinit const NodeForm kBBSForm = {ReadBbs, kBbsParams};

}  // namespace devpath
