// Storage and bus messaging nodes (UEFI 2.x, "Messaging Device Path"). Most
// of them are a fixed list of numeric fields, one per parameter, and are
// built from the layout table below; Ata, Sata, NVMe and the SAS topology
// word have rules of their own.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/text_number.h"
#include "support/unaligned.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

// Node records. Multi-byte fields are byte arrays: nodes are packed without
// alignment, and the arrays keep every record free of padding.

struct AtaNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;
  UINT8 SlaveMaster;
  UINT8 Lun[2];
};
static_assert(offsetof(AtaNode, PrimarySecondary) == 4);
static_assert(offsetof(AtaNode, SlaveMaster) == 5);
static_assert(offsetof(AtaNode, Lun) == 6);
static_assert(sizeof(AtaNode) == 8);

struct ScsiNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Target[2];
  UINT8 Lun[2];
};
static_assert(offsetof(ScsiNode, Target) == 4);
static_assert(offsetof(ScsiNode, Lun) == 6);
static_assert(sizeof(ScsiNode) == 8);

// Fibre Channel and Fibre Channel Ex share one layout; only the byte order
// of the two numbers differs.
struct FibreNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 WorldWideName[8];
  UINT8 Lun[8];
};
static_assert(offsetof(FibreNode, Reserved) == 4);
static_assert(offsetof(FibreNode, WorldWideName) == 8);
static_assert(offsetof(FibreNode, Lun) == 16);
static_assert(sizeof(FibreNode) == 24);

struct I1394Node {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 Guid[8];
};
static_assert(offsetof(I1394Node, Reserved) == 4);
static_assert(offsetof(I1394Node, Guid) == 8);
static_assert(sizeof(I1394Node) == 16);

struct UsbNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};
static_assert(offsetof(UsbNode, ParentPortNumber) == 4);
static_assert(offsetof(UsbNode, InterfaceNumber) == 5);
static_assert(sizeof(UsbNode) == 6);

struct I2ONode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Tid[4];
};
static_assert(offsetof(I2ONode, Tid) == 4);
static_assert(sizeof(I2ONode) == 8);

struct InfinibandNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ResourceFlags[4];
  UINT8 PortGid[16];
  UINT8 ServiceId[8];
  UINT8 TargetPortId[8];
  UINT8 DeviceId[8];
};
static_assert(offsetof(InfinibandNode, ResourceFlags) == 4);
static_assert(offsetof(InfinibandNode, PortGid) == 8);
static_assert(offsetof(InfinibandNode, ServiceId) == 24);
static_assert(offsetof(InfinibandNode, TargetPortId) == 32);
static_assert(offsetof(InfinibandNode, DeviceId) == 40);
static_assert(sizeof(InfinibandNode) == 48);

// The vendor-defined messaging node that carries a SAS device.
struct SasNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 VendorGuid[16];
  UINT8 Reserved[4];
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT8 DeviceTopology[2];
  UINT8 RelativeTargetPort[2];
};
static_assert(offsetof(SasNode, VendorGuid) == 4);
static_assert(offsetof(SasNode, Reserved) == 20);
static_assert(offsetof(SasNode, SasAddress) == 24);
static_assert(offsetof(SasNode, Lun) == 32);
static_assert(offsetof(SasNode, DeviceTopology) == 40);
static_assert(offsetof(SasNode, RelativeTargetPort) == 42);
static_assert(sizeof(SasNode) == 44);

struct SasExNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT8 DeviceTopology[2];
  UINT8 RelativeTargetPort[2];
};
static_assert(offsetof(SasExNode, SasAddress) == 4);
static_assert(offsetof(SasExNode, Lun) == 12);
static_assert(offsetof(SasExNode, DeviceTopology) == 20);
static_assert(offsetof(SasExNode, RelativeTargetPort) == 22);
static_assert(sizeof(SasExNode) == 24);

struct NvmeNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 NamespaceId[4];
  UINT8 Eui64[8];
};
static_assert(offsetof(NvmeNode, NamespaceId) == 4);
static_assert(offsetof(NvmeNode, Eui64) == 8);
static_assert(sizeof(NvmeNode) == 16);

struct UfsNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 TargetId;
  UINT8 Lun;
};
static_assert(offsetof(UfsNode, TargetId) == 4);
static_assert(offsetof(UfsNode, Lun) == 5);
static_assert(sizeof(UfsNode) == 6);

// SD and eMMC nodes: a slot number only.
struct SlotNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(offsetof(SlotNode, SlotNumber) == 4);
static_assert(sizeof(SlotNode) == 5);

struct SataNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 HbaPortNumber[2];
  UINT8 PortMultiplierPortNumber[2];
  UINT8 Lun[2];
};
static_assert(offsetof(SataNode, HbaPortNumber) == 4);
static_assert(offsetof(SataNode, PortMultiplierPortNumber) == 6);
static_assert(offsetof(SataNode, Lun) == 8);
static_assert(sizeof(SataNode) == 10);

// Vendor GUID that marks a vendor-defined messaging node as a SAS device.
constexpr EFI_GUID kSasDeviceGuid = {
    0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};

// How one parameter becomes one field.
enum FieldConversion : UINT8 {
  FieldUint,             // ParamToUint, low Width bytes, little-endian
  FieldUint64,           // ParamToUint64, 8 bytes, little-endian
  FieldUint64BigEndian,  // ParamToUint64, 8 bytes, most significant first
  FieldHexUint64,        // always hexadecimal, 8 bytes, little-endian
  FieldGuid,             // registry-format GUID; a bad one leaves zeros
};

struct NodeField {
  UINT8 Offset;
  UINT8 Width;
  FieldConversion Conversion;
};

constexpr UINTN kMaxLayoutFields = 5;

// A node whose field i comes from parameter i + 1.
struct NodeLayout {
  UINT8 SubType;
  UINT8 Length;
  UINT8 FieldCount;
  NodeField Fields[kMaxLayoutFields];
};

constexpr NodeLayout kScsiLayout = {
    MSG_SCSI_DP,
    sizeof(ScsiNode),
    2,
    {{offsetof(ScsiNode, Target), 2, FieldUint}, {offsetof(ScsiNode, Lun), 2, FieldUint}}};

constexpr NodeLayout kFibreLayout = {MSG_FIBRECHANNEL_DP,
                                     sizeof(FibreNode),
                                     2,
                                     {{offsetof(FibreNode, WorldWideName), 8, FieldUint64},
                                      {offsetof(FibreNode, Lun), 8, FieldUint64}}};

constexpr NodeLayout kFibreExLayout = {
    MSG_FIBRECHANNELEX_DP,
    sizeof(FibreNode),
    2,
    {{offsetof(FibreNode, WorldWideName), 8, FieldUint64BigEndian},
     {offsetof(FibreNode, Lun), 8, FieldUint64BigEndian}}};

constexpr NodeLayout kI1394Layout = {
    MSG_1394_DP, sizeof(I1394Node), 1, {{offsetof(I1394Node, Guid), 8, FieldHexUint64}}};

constexpr NodeLayout kUsbLayout = {MSG_USB_DP,
                                   sizeof(UsbNode),
                                   2,
                                   {{offsetof(UsbNode, ParentPortNumber), 1, FieldUint},
                                    {offsetof(UsbNode, InterfaceNumber), 1, FieldUint}}};

constexpr NodeLayout kI2OLayout = {
    MSG_I2O_DP, sizeof(I2ONode), 1, {{offsetof(I2ONode, Tid), 4, FieldUint}}};

constexpr NodeLayout kInfinibandLayout = {MSG_INFINIBAND_DP,
                                          sizeof(InfinibandNode),
                                          5,
                                          {{offsetof(InfinibandNode, ResourceFlags), 4, FieldUint},
                                           {offsetof(InfinibandNode, PortGid), 16, FieldGuid},
                                           {offsetof(InfinibandNode, ServiceId), 8, FieldUint64},
                                           {offsetof(InfinibandNode, TargetPortId), 8, FieldUint64},
                                           {offsetof(InfinibandNode, DeviceId), 8, FieldUint64}}};

constexpr NodeLayout kUfsLayout = {
    MSG_UFS_DP,
    sizeof(UfsNode),
    2,
    {{offsetof(UfsNode, TargetId), 1, FieldUint}, {offsetof(UfsNode, Lun), 1, FieldUint}}};

constexpr NodeLayout kSdLayout = {
    MSG_SD_DP, sizeof(SlotNode), 1, {{offsetof(SlotNode, SlotNumber), 1, FieldUint}}};

constexpr NodeLayout kEmmcLayout = {
    MSG_EMMC_DP, sizeof(SlotNode), 1, {{offsetof(SlotNode, SlotNumber), 1, FieldUint}}};

// SAS and SAS Ex: parameters 1 to 3 are address, LUN and relative target
// port; the device topology word follows from parameters 4 to 7.
constexpr NodeLayout kSasLayout = {MSG_VENDOR_DP,
                                   sizeof(SasNode),
                                   3,
                                   {{offsetof(SasNode, SasAddress), 8, FieldUint64},
                                    {offsetof(SasNode, Lun), 8, FieldUint64},
                                    {offsetof(SasNode, RelativeTargetPort), 2, FieldUint}}};

constexpr NodeLayout kSasExLayout = {MSG_SASEX_DP,
                                     sizeof(SasExNode),
                                     3,
                                     {{offsetof(SasExNode, SasAddress), 8, FieldUint64BigEndian},
                                      {offsetof(SasExNode, Lun), 8, FieldUint64BigEndian},
                                      {offsetof(SasExNode, RelativeTargetPort), 2, FieldUint}}};

constexpr UINTN kSasParamCount = 8;

// Little-endian store of the low Width bytes of Value.
VOID StoreUint(UINT8 *Destination, UINT8 Width, UINT64 Value) {
  for (UINT8 Index = 0; Index < Width; Index++) {
    Destination[Index] = static_cast<UINT8>(Value >> (8 * Index));
  }
}

VOID StoreField(UINT8 *Node, CONST NodeField *Field, CONST CHAR16 *Param) {
  UINT8 *Destination = Node + Field->Offset;
  UINT8 Bytes[8] = {};
  EFI_GUID Guid;
  switch (Field->Conversion) {
    case FieldUint:
      StoreUint(Destination, Field->Width, ParamToUint(Param));
      return;
    case FieldUint64:
      ParamToUint64(Param, Destination);
      return;
    case FieldUint64BigEndian:
      ParamToUint64(Param, Bytes);
      WriteUnaligned64BigEndian(Destination, ReadUnaligned64(Bytes));
      return;
    case FieldHexUint64:
      WriteUnaligned64(Destination, HexTextToUintLenient(Param));
      return;
    case FieldGuid:
      // Converted into an aligned local: the node field may sit anywhere.
      if (TextToGuid(Param, &Guid) == EFI_SUCCESS) {
        MemMove(Destination, &Guid, sizeof(Guid));
      }
      return;
  }
}

VOID SplitParams(CHAR16 *Text, CHAR16 **Params, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    Params[Index] = NextParam(&Text);
  }
}

// Node of a layout, its fields filled from Params[0 .. FieldCount - 1].
UINT8 *BuildLayoutNode(CONST NodeLayout *Layout, CHAR16 *CONST *Params) {
  UINT8 *Node = NewMessagingNode(Layout->SubType, Layout->Length);
  if (Node == nullptr) {
    return nullptr;
  }
  for (UINTN Index = 0; Index < Layout->FieldCount; Index++) {
    StoreField(Node, &Layout->Fields[Index], Params[Index]);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *TextToLayoutNode(CHAR16 *Text, CONST NodeLayout *Layout) {
  CHAR16 *Params[kMaxLayoutFields];
  SplitParams(Text, Params, Layout->FieldCount);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(BuildLayoutNode(Layout, Params));
}

// The keywords of the SAS location and connection and of the ATA channel
// and device; any other parameter is read as a number.
constexpr KeywordValue kSasLocationWords[] = {{u"Internal", 0}, {u"External", 1}};
constexpr KeywordValue kSasConnectionWords[] = {{u"Direct", 0}, {u"Expanded", 1}};
constexpr KeywordValue kAtaChannelWords[] = {{u"Primary", 0}, {u"Secondary", 1}};
constexpr KeywordValue kAtaDeviceWords[] = {{u"Master", 0}, {u"Slave", 1}};

// Device and topology word of SAS and SAS Ex nodes, from the device type,
// location, connection and drive bay parameters.
UINT16 SasDeviceTopology(CONST CHAR16 *DeviceType, CONST CHAR16 *Location, CONST CHAR16 *Connection,
                         CONST CHAR16 *DriveBayText) {
  if (TextEqual(DeviceType, u"NoTopology")) {
    return 0;
  }
  BOOLEAN IsSata = TextEqual(DeviceType, u"SATA");
  if (!IsSata && !TextEqual(DeviceType, u"SAS")) {
    return static_cast<UINT16>(ParamToUint(DeviceType));
  }
  // Bay 0 means the device sits in no drive bay.
  UINT16 DriveBay = static_cast<UINT16>(ParamToUint(DriveBayText));
  UINT64 Topology = DriveBay == 0 ? 0x1 : 0x2;
  if (IsSata) {
    Topology |= 0x10;
  }
  Topology |= (KeywordOrParamToUint(kSasLocationWords, Location) & 0x1) << 5;
  Topology |= (KeywordOrParamToUint(kSasConnectionWords, Connection) & 0x3) << 6;
  if (DriveBay != 0) {
    Topology |= static_cast<UINT64>((DriveBay - 1) & 0xFF) << 8;
  }
  return static_cast<UINT16>(Topology);
}

UINT8 *BuildSasFamilyNode(CONST NodeLayout *Layout, UINT8 TopologyOffset, CHAR16 *CONST *Params) {
  UINT8 *Node = BuildLayoutNode(Layout, Params);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned16(Node + TopologyOffset,
                   SasDeviceTopology(Params[3], Params[4], Params[5], Params[6]));
  return Node;
}

// Cuts the next piece of Text at Separator, as NextParam does at a comma.
CHAR16 *NextPiece(CHAR16 **Cursor, CHAR16 Separator) {
  CHAR16 *Piece = *Cursor;
  CHAR16 *Scan = Piece;
  while (*Scan != 0 && *Scan != Separator) {
    Scan++;
  }
  if (*Scan == Separator) {
    *Scan = 0;
    Scan++;
  }
  *Cursor = Scan;
  return Piece;
}

// EUI-64 from its text form: up to eight hexadecimal pieces between '-',
// the first piece stored in the last byte.
VOID StoreEui64(UINT8 *Eui64, CHAR16 *Text) {
  constexpr UINTN kEui64Bytes = 8;
  for (UINTN Piece = 1; Piece <= kEui64Bytes; Piece++) {
    // An over-long piece is refused without a value and stores 0.
    UINT64 Value = 0;
    HexTextToUint(NextPiece(&Text, u'-'), nullptr, &Value);
    Eui64[kEui64Bytes - Piece] = static_cast<UINT8>(Value);
  }
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *TextToAtaNode(CHAR16 *Text) {
  CHAR16 *Channel = NextParam(&Text);
  CHAR16 *Device = NextParam(&Text);
  CHAR16 *Lun = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_ATAPI_DP, sizeof(AtaNode));
  if (Node == nullptr) {
    return nullptr;
  }
  Node[offsetof(AtaNode, PrimarySecondary)] =
      static_cast<UINT8>(KeywordOrParamToUint(kAtaChannelWords, Channel));
  Node[offsetof(AtaNode, SlaveMaster)] =
      static_cast<UINT8>(KeywordOrParamToUint(kAtaDeviceWords, Device));
  WriteUnaligned16(Node + offsetof(AtaNode, Lun), static_cast<UINT16>(ParamToUint(Lun)));
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToScsiNode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kScsiLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToFibreNode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kFibreLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToFibreExNode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kFibreExLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToI1394Node(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kI1394Layout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUSBNode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kUsbLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToI2ONode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kI2OLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToInfinibandNode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kInfinibandLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToSASNode(CHAR16 *Text) {
  CHAR16 *Params[kSasParamCount];
  SplitParams(Text, Params, kSasParamCount);
  UINT8 *Node = BuildSasFamilyNode(&kSasLayout, offsetof(SasNode, DeviceTopology), Params);
  if (Node == nullptr) {
    return nullptr;
  }
  MemMove(Node + offsetof(SasNode, VendorGuid), &kSasDeviceGuid, sizeof(kSasDeviceGuid));
  StoreUint(Node + offsetof(SasNode, Reserved), 4, ParamToUint(Params[7]));
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToSasExNode(CHAR16 *Text) {
  // SAS Ex has no reserved field, so its eighth parameter is not read.
  CHAR16 *Params[kSasParamCount - 1];
  SplitParams(Text, Params, kSasParamCount - 1);
  return AsDevicePath(
      BuildSasFamilyNode(&kSasExLayout, offsetof(SasExNode, DeviceTopology), Params));
}

EFI_DEVICE_PATH_PROTOCOL *TextToNVMeNode(CHAR16 *Text) {
  CHAR16 *NamespaceId = NextParam(&Text);
  CHAR16 *Eui64 = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_NVME_NAMESPACE_DP, sizeof(NvmeNode));
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node + offsetof(NvmeNode, NamespaceId),
                   static_cast<UINT32>(ParamToUint(NamespaceId)));
  StoreEui64(Node + offsetof(NvmeNode, Eui64), Eui64);
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUFSNode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kUfsLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToSDNode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kSdLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToEMMCNode(CHAR16 *Text) {
  return TextToLayoutNode(Text, &kEmmcLayout);
}

EFI_DEVICE_PATH_PROTOCOL *TextToSataNode(CHAR16 *Text) {
  CHAR16 *HbaPort = NextParam(&Text);
  CHAR16 *MultiplierPort = NextParam(&Text);
  CHAR16 *Lun = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_SATA_DP, sizeof(SataNode));
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned16(Node + offsetof(SataNode, HbaPortNumber),
                   static_cast<UINT16>(ParamToUint(HbaPort)));
  // 0xFFFF: the device is attached directly, with no port multiplier. Only
  // a missing parameter means that; a blank one is the number 0.
  UINT16 PortMultiplierPort =
      MultiplierPort[0] == 0 ? 0xFFFF : static_cast<UINT16>(ParamToUint(MultiplierPort));
  WriteUnaligned16(Node + offsetof(SataNode, PortMultiplierPortNumber), PortMultiplierPort);
  WriteUnaligned16(Node + offsetof(SataNode, Lun), static_cast<UINT16>(ParamToUint(Lun)));
  return AsDevicePath(Node);
}
