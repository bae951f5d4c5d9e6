// The fixed-field nodes: the record of each kind of node_layouts.inc, the
// fixed values their fields may hold, and their field lists gathered into one
// table with an index by kind, so that no kind needs code of its own. Records
// mirror the nodes of the UEFI 2.x "Device Path Protocol" chapter; multi-byte
// fields are byte arrays, so a record may sit at any address.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"
#include "uefi/guid.h"

namespace {

// Hardware and ACPI nodes (UEFI 2.x, "Hardware Device Path", "ACPI Device Path").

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

struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 HID[4];
  UINT8 UID[4];
};
static_assert(offsetof(ACPI_HID_DEVICE_PATH, HID) == 4);
static_assert(offsetof(ACPI_HID_DEVICE_PATH, UID) == 8);
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12);

// Storage and bus messaging nodes (UEFI 2.x, "Messaging Device Path").

struct SCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Pun[2];
  UINT8 Lun[2];
};
static_assert(offsetof(SCSI_DEVICE_PATH, Pun) == 4);
static_assert(offsetof(SCSI_DEVICE_PATH, Lun) == 6);
static_assert(sizeof(SCSI_DEVICE_PATH) == 8);

struct FIBRECHANNEL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 WWN[8];
  UINT8 Lun[8];
};
static_assert(offsetof(FIBRECHANNEL_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(FIBRECHANNEL_DEVICE_PATH, WWN) == 8);
static_assert(offsetof(FIBRECHANNEL_DEVICE_PATH, Lun) == 16);
static_assert(sizeof(FIBRECHANNEL_DEVICE_PATH) == 24);

// The same fields as FIBRECHANNEL_DEVICE_PATH, most significant byte first.
struct FIBRECHANNELEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 WWN[8];
  UINT8 Lun[8];
};
static_assert(offsetof(FIBRECHANNELEX_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(FIBRECHANNELEX_DEVICE_PATH, WWN) == 8);
static_assert(offsetof(FIBRECHANNELEX_DEVICE_PATH, Lun) == 16);
static_assert(sizeof(FIBRECHANNELEX_DEVICE_PATH) == 24);

struct F1394_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 Guid[8];
};
static_assert(offsetof(F1394_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(F1394_DEVICE_PATH, Guid) == 8);
static_assert(sizeof(F1394_DEVICE_PATH) == 16);

struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};
static_assert(offsetof(USB_DEVICE_PATH, ParentPortNumber) == 4);
static_assert(offsetof(USB_DEVICE_PATH, InterfaceNumber) == 5);
static_assert(sizeof(USB_DEVICE_PATH) == 6);

struct I2O_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Tid[4];
};
static_assert(offsetof(I2O_DEVICE_PATH, Tid) == 4);
static_assert(sizeof(I2O_DEVICE_PATH) == 8);

struct INFINIBAND_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ResourceFlags[4];
  UINT8 PortGid[16];
  UINT8 ServiceId[8];
  UINT8 TargetPortId[8];
  UINT8 DeviceId[8];
};
static_assert(offsetof(INFINIBAND_DEVICE_PATH, ResourceFlags) == 4);
static_assert(offsetof(INFINIBAND_DEVICE_PATH, PortGid) == 8);
static_assert(offsetof(INFINIBAND_DEVICE_PATH, ServiceId) == 24);
static_assert(offsetof(INFINIBAND_DEVICE_PATH, TargetPortId) == 32);
static_assert(offsetof(INFINIBAND_DEVICE_PATH, DeviceId) == 40);
static_assert(sizeof(INFINIBAND_DEVICE_PATH) == 48);

struct UFS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Pun;
  UINT8 Lun;
};
static_assert(offsetof(UFS_DEVICE_PATH, Pun) == 4);
static_assert(offsetof(UFS_DEVICE_PATH, Lun) == 5);
static_assert(sizeof(UFS_DEVICE_PATH) == 6);

struct SD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(offsetof(SD_DEVICE_PATH, SlotNumber) == 4);
static_assert(sizeof(SD_DEVICE_PATH) == 5);

struct EMMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(offsetof(EMMC_DEVICE_PATH, SlotNumber) == 4);
static_assert(sizeof(EMMC_DEVICE_PATH) == 5);

struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 HBAPortNumber[2];
  UINT8 PortMultiplierPortNumber[2];
  UINT8 Lun[2];
};
static_assert(offsetof(SATA_DEVICE_PATH, HBAPortNumber) == 4);
static_assert(offsetof(SATA_DEVICE_PATH, PortMultiplierPortNumber) == 6);
static_assert(offsetof(SATA_DEVICE_PATH, Lun) == 8);
static_assert(sizeof(SATA_DEVICE_PATH) == 10);

// USB class and logical unit messaging nodes.

struct USB_CLASS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 VendorId[2];
  UINT8 ProductId[2];
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
};
static_assert(offsetof(USB_CLASS_DEVICE_PATH, VendorId) == 4);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, ProductId) == 6);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceClass) == 8);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceSubClass) == 9);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceProtocol) == 10);
static_assert(sizeof(USB_CLASS_DEVICE_PATH) == 11);

struct DEVICE_LOGICAL_UNIT_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};
static_assert(offsetof(DEVICE_LOGICAL_UNIT_DEVICE_PATH, Lun) == 4);
static_assert(sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH) == 5);

// Network messaging nodes.

struct VLAN_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 VlanId[2];
};
static_assert(offsetof(VLAN_DEVICE_PATH, VlanId) == 4);
static_assert(sizeof(VLAN_DEVICE_PATH) == 6);

struct BLUETOOTH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];
};
static_assert(offsetof(BLUETOOTH_DEVICE_PATH, Address) == 4);
static_assert(sizeof(BLUETOOTH_DEVICE_PATH) == 10);

struct BLUETOOTH_LE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];
  UINT8 AddressType;
};
static_assert(offsetof(BLUETOOTH_LE_DEVICE_PATH, Address) == 4);
static_assert(offsetof(BLUETOOTH_LE_DEVICE_PATH, AddressType) == 10);
static_assert(sizeof(BLUETOOTH_LE_DEVICE_PATH) == 11);

// Media nodes (UEFI 2.x, "Media Device Path").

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

// The vendor GUIDs that the UEFI specification gives to terminal types and the
// debug port, and its RAM disk type GUIDs for the keywords that fix the disk
// type.
constexpr EFI_GUID kPcAnsiGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID kVt100Guid = {
    0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID kVt100PlusGuid = {
    0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
constexpr EFI_GUID kVtUtf8Guid = {
    0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
constexpr EFI_GUID kDebugPortGuid = {
    0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};
constexpr EFI_GUID kVirtualDiskGuid = {
    0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
constexpr EFI_GUID kVirtualCdGuid = {
    0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
constexpr EFI_GUID kPersistentVirtualDiskGuid = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
constexpr EFI_GUID kPersistentVirtualCdGuid = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

// The compressed EISA identifier PNPxxxx of a product number: the letters
// "PNP" in the low half.
constexpr UINT32 PnpId(UINT16 Product) {
  return (static_cast<UINT32>(Product) << 16) | 0x41D0;
}

}  // namespace

constexpr EFI_GUID kFixedFieldGuids[] = {
    kPcAnsiGuid,
    kVt100Guid,
    kVt100PlusGuid,
    kVtUtf8Guid,
    kDebugPortGuid,
    kVirtualDiskGuid,
    kVirtualCdGuid,
    kPersistentVirtualDiskGuid,
    kPersistentVirtualCdGuid,
};

constexpr UINT32 kFixedFieldNumbers[] = {
    PnpId(0x0A03), PnpId(0x0A08), PnpId(0x0604), PnpId(0x0301), PnpId(0x0501), PnpId(0x0401),
};

namespace {

template <UINTN Count>
constexpr UINTN FixedGuidIndex(CONST EFI_GUID (&Guids)[Count], CONST EFI_GUID &Guid) {
  UINTN Index = 0;
  while (Index < Count && !GuidEqual(Guids[Index], Guid)) {
    Index++;
  }
  return Index;
}

template <UINTN Count>
constexpr UINTN FixedNumberIndex(CONST UINT32 (&Numbers)[Count], UINT32 Number) {
  UINTN Index = 0;
  while (Index < Count && Numbers[Index] != Number) {
    Index++;
  }
  return Index;
}

constexpr UINTN kFixedGuidCount = sizeof(kFixedFieldGuids) / sizeof(kFixedFieldGuids[0]);
constexpr UINTN kFixedNumberCount = sizeof(kFixedFieldNumbers) / sizeof(kFixedFieldNumbers[0]);

// Fields whose value is fixed, held by index in the tables above.
#define NODE_FIXED_NUMBER(Record, Member, Number)                                    \
  FieldAt(offsetof(Record, Member), sizeof(Record::Member), FieldFill::kFixedNumber, \
          FixedNumberIndex(kFixedFieldNumbers, Number))
#define NODE_FIXED_GUID(Record, Member, Guid)                                      \
  FieldAt(offsetof(Record, Member), sizeof(Record::Member), FieldFill::kFixedGuid, \
          FixedGuidIndex(kFixedFieldGuids, Guid))

// The fields that the USB class kinds share.
#define USB_CLASS_FIELD(Member) NODE_FIELD(USB_CLASS_DEVICE_PATH, Member, kNumberOrAllOnes)
#define USB_ID_FIELDS USB_CLASS_FIELD(VendorId), USB_CLASS_FIELD(ProductId)
// A keyword whose class is fixed and whose subclass comes from the text.
#define USB_FIXED_CLASS_FIELDS(Class)                                        \
  USB_ID_FIELDS, NODE_FIXED_BYTE(USB_CLASS_DEVICE_PATH, DeviceClass, Class), \
      USB_CLASS_FIELD(DeviceSubClass), USB_CLASS_FIELD(DeviceProtocol)
// A keyword whose class and subclass are both fixed.
#define USB_FIXED_CLASS_AND_SUBCLASS_FIELDS(Class, SubClass)                 \
  USB_ID_FIELDS, NODE_FIXED_BYTE(USB_CLASS_DEVICE_PATH, DeviceClass, Class), \
      NODE_FIXED_BYTE(USB_CLASS_DEVICE_PATH, DeviceSubClass, SubClass),      \
      USB_CLASS_FIELD(DeviceProtocol)

// The start, end and instance that every RAM disk kind takes first.
#define RAM_DISK_RANGE_FIELDS                                      \
  NODE_FIELD(MEDIA_RAM_DISK_DEVICE_PATH, StartingAddr, kNumber),   \
      NODE_FIELD(MEDIA_RAM_DISK_DEVICE_PATH, EndingAddr, kNumber), \
      NODE_FIELD(MEDIA_RAM_DISK_DEVICE_PATH, Instance, kNumber)

#define NODE_LAYOUT(Name, Record, ...) \
  static_assert(sizeof(Record) == KindInfo(NodeKind::Name).Length, "the record is not the node");
#include "devpath_text/node_layouts.inc"

// Every row's own entry and fields, one row after another, and an entry of
// no kind that ends the last row.
constexpr NodeField kNodeLayouts[] = {
#define NODE_LAYOUT(Name, Record, ...) NodeEntry(KindInfo(NodeKind::Name)), __VA_ARGS__,
#include "devpath_text/node_layouts.inc"
    NodeEntry({0, 0, 0}),
};
constexpr UINTN kNodeLayoutCount = sizeof(kNodeLayouts) / sizeof(kNodeLayouts[0]);

// The kind of each row, in row order; for the index only.
constexpr NodeKind kLayoutKinds[] = {
#define NODE_LAYOUT(Name, Record, ...) NodeKind::Name,
#include "devpath_text/node_layouts.inc"
};

// Where each kind's own entry is in kNodeLayouts, plus one; 0 for a kind
// without a row.
struct LayoutIndex {
  UINT8 Start[kNodeKeywordCount];
};
static_assert(kNodeLayoutCount < 0x100, "a layout index no longer fits a byte");

constexpr LayoutIndex MakeLayoutIndex() {
  LayoutIndex Index{};
  UINTN Row = 0;
  for (UINTN At = 0; At + 1 < kNodeLayoutCount; At++) {
    if (kNodeLayouts[At].Fill == FieldFill::kNode) {
      Index.Start[static_cast<UINTN>(kLayoutKinds[Row++])] = static_cast<UINT8>(At + 1);
    }
  }
  return Index;
}

constexpr LayoutIndex kLayoutIndex = MakeLayoutIndex();

// The widths that each fill can give.
constexpr bool WidthFitsFill(FieldFill Fill, UINTN Width) {
  switch (Fill) {
    case FieldFill::kNumber:
    case FieldFill::kNumberOrAllOnes:
    case FieldFill::kFixedNumber:
      return Width == 1 || Width == 2 || Width == 4 || Width == 8;
    case FieldFill::kNumberBigEndian:
    case FieldFill::kHexNumber:
      return Width == 8;
    case FieldFill::kEisaId:
      return Width == 4;
    case FieldFill::kGuid:
    case FieldFill::kFixedGuid:
      return Width == 16;
    case FieldFill::kHexBytes:
      return Width > 0;
    case FieldFill::kFixedByte:
      return Width == 1;
    case FieldFill::kNode:
      return false;
  }
  return false;
}

// True when every row has a kind of its own, each field lies inside its node
// after the header with a width its fill can give, no two fields of a node
// overlap, and every fixed value is in its table.
constexpr bool LayoutsAreSound() {
  bool Covered[256] = {};
  UINTN Length = 0;
  UINTN Rows = 0;
  for (UINTN At = 0; At + 1 < kNodeLayoutCount; At++) {
    CONST NodeField &Field = kNodeLayouts[At];
    if (Field.Fill == FieldFill::kNode) {
      Length = Field.Value;
      Rows++;
      for (bool &Byte : Covered) {
        Byte = false;
      }
      continue;
    }
    if (!WidthFitsFill(Field.Fill, Field.Width) ||
        Field.Offset < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Field.Offset + Field.Width > Length) {
      return false;
    }
    if ((Field.Fill == FieldFill::kFixedGuid && Field.Value >= kFixedGuidCount) ||
        (Field.Fill == FieldFill::kFixedNumber && Field.Value >= kFixedNumberCount)) {
      return false;
    }
    for (UINTN Byte = Field.Offset; Byte < Field.Offset + Field.Width; Byte++) {
      if (Covered[Byte]) {
        return false;
      }
      Covered[Byte] = true;
    }
  }
  for (UINTN Row = 0; Row < Rows; Row++) {
    for (UINTN Other = 0; Other < Row; Other++) {
      if (kLayoutKinds[Row] == kLayoutKinds[Other]) {
        return false;
      }
    }
  }
  return Rows == sizeof(kLayoutKinds) / sizeof(kLayoutKinds[0]);
}
static_assert(LayoutsAreSound(), "a row of node_layouts.inc does not fit its node");

}  // namespace

CONST NodeField *NodeLayoutOf(NodeKind Kind) {
  UINTN Start = kLayoutIndex.Start[static_cast<UINTN>(Kind)];
  return Start == 0 ? nullptr : &kNodeLayouts[Start - 1];
}

#define NODE_LAYOUT(Name, Record, ...)                                           \
  EFI_STATUS TextTo##Name##Node(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) { \
    return BuildLayoutNode(Text, Node, NodeLayoutOf(NodeKind::Name));            \
  }
#include "devpath_text/node_layouts.inc"
