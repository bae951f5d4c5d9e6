// Storage and bus messaging nodes (UEFI 2.x, "Messaging Device Path"). Most
// of them are a fixed list of numeric fields, one per parameter; Ata, Sata,
// NVMe and the SAS topology word have rules of their own.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/text_number.h"
#include "support/unaligned.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

// Node records. Multi-byte fields are byte arrays: nodes are packed without
// alignment, and the arrays keep every record free of padding.

struct ATAPI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;
  UINT8 SlaveMaster;
  UINT8 Lun[2];
};
static_assert(offsetof(ATAPI_DEVICE_PATH, PrimarySecondary) == 4);
static_assert(offsetof(ATAPI_DEVICE_PATH, SlaveMaster) == 5);
static_assert(offsetof(ATAPI_DEVICE_PATH, Lun) == 6);
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8);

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

// The vendor-defined messaging node that carries a SAS device.
struct SAS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Guid[16];
  UINT8 Reserved[4];
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT8 DeviceTopology[2];
  UINT8 RelativeTargetPort[2];
};
static_assert(offsetof(SAS_DEVICE_PATH, Guid) == 4);
static_assert(offsetof(SAS_DEVICE_PATH, Reserved) == 20);
static_assert(offsetof(SAS_DEVICE_PATH, SasAddress) == 24);
static_assert(offsetof(SAS_DEVICE_PATH, Lun) == 32);
static_assert(offsetof(SAS_DEVICE_PATH, DeviceTopology) == 40);
static_assert(offsetof(SAS_DEVICE_PATH, RelativeTargetPort) == 42);
static_assert(sizeof(SAS_DEVICE_PATH) == 44);

struct SASEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT8 DeviceTopology[2];
  UINT8 RelativeTargetPort[2];
};
static_assert(offsetof(SASEX_DEVICE_PATH, SasAddress) == 4);
static_assert(offsetof(SASEX_DEVICE_PATH, Lun) == 12);
static_assert(offsetof(SASEX_DEVICE_PATH, DeviceTopology) == 20);
static_assert(offsetof(SASEX_DEVICE_PATH, RelativeTargetPort) == 22);
static_assert(sizeof(SASEX_DEVICE_PATH) == 24);

struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 NamespaceId[4];
  UINT8 NamespaceUuid[8];
};
static_assert(offsetof(NVME_NAMESPACE_DEVICE_PATH, NamespaceId) == 4);
static_assert(offsetof(NVME_NAMESPACE_DEVICE_PATH, NamespaceUuid) == 8);
static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16);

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

// The nodes whose fields each take one parameter, in parameter order.
constexpr NodeField kScsiFields[] = {
    NODE_FIELD(SCSI_DEVICE_PATH, Pun, kNumber),
    NODE_FIELD(SCSI_DEVICE_PATH, Lun, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kFibreFields[] = {
    NODE_FIELD(FIBRECHANNEL_DEVICE_PATH, WWN, kNumber),
    NODE_FIELD(FIBRECHANNEL_DEVICE_PATH, Lun, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kFibreExFields[] = {
    NODE_FIELD(FIBRECHANNELEX_DEVICE_PATH, WWN, kNumberBigEndian),
    NODE_FIELD(FIBRECHANNELEX_DEVICE_PATH, Lun, kNumberBigEndian),
    kNodeFieldsEnd,
};
constexpr NodeField kI1394Fields[] = {
    // Always hexadecimal, with or without a 0x prefix.
    NODE_FIELD(F1394_DEVICE_PATH, Guid, kHexNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kUsbFields[] = {
    NODE_FIELD(USB_DEVICE_PATH, ParentPortNumber, kNumber),
    NODE_FIELD(USB_DEVICE_PATH, InterfaceNumber, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kI2OFields[] = {
    NODE_FIELD(I2O_DEVICE_PATH, Tid, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kInfinibandFields[] = {
    NODE_FIELD(INFINIBAND_DEVICE_PATH, ResourceFlags, kNumber),
    NODE_FIELD(INFINIBAND_DEVICE_PATH, PortGid, kGuid),
    NODE_FIELD(INFINIBAND_DEVICE_PATH, ServiceId, kNumber),
    NODE_FIELD(INFINIBAND_DEVICE_PATH, TargetPortId, kNumber),
    NODE_FIELD(INFINIBAND_DEVICE_PATH, DeviceId, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kUfsFields[] = {
    NODE_FIELD(UFS_DEVICE_PATH, Pun, kNumber),
    NODE_FIELD(UFS_DEVICE_PATH, Lun, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kSdFields[] = {
    NODE_FIELD(SD_DEVICE_PATH, SlotNumber, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kEmmcFields[] = {
    NODE_FIELD(EMMC_DEVICE_PATH, SlotNumber, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kSataFields[] = {
    NODE_FIELD(SATA_DEVICE_PATH, HBAPortNumber, kNumber),
    // All ones: the device is attached directly, with no port multiplier.
    // Only a missing parameter means that; a blank one is the number 0.
    NODE_FIELD(SATA_DEVICE_PATH, PortMultiplierPortNumber, kNumberOrAllOnes),
    NODE_FIELD(SATA_DEVICE_PATH, Lun, kNumber),
    kNodeFieldsEnd,
};

// Vendor GUID that marks a vendor-defined messaging node as a SAS device.
constexpr EFI_GUID kSasDeviceGuid = {
    0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};

// The keywords of the SAS location and connection and of the ATA channel
// and device; any other parameter is read as a number.
constexpr KeywordValue kSasLocationWords[] = {{"Internal", 0}, {"External", 1}};
constexpr KeywordValue kSasConnectionWords[] = {{"Direct", 0}, {"Expanded", 1}};
constexpr KeywordValue kAtaChannelWords[] = {{"Primary", 0}, {"Secondary", 1}};
constexpr KeywordValue kAtaDeviceWords[] = {{"Master", 0}, {"Slave", 1}};

// Device and topology word of SAS and SAS Ex nodes, from the device type,
// location, connection and drive bay parameters.
UINT16 SasDeviceTopology(CONST CHAR16 *DeviceType, CONST CHAR16 *Location, CONST CHAR16 *Connection,
                         CONST CHAR16 *DriveBayText) {
  if (ParamIs(DeviceType, "NoTopology")) {
    return 0;
  }
  BOOLEAN IsSata = ParamIs(DeviceType, "SATA");
  if (!IsSata && !ParamIs(DeviceType, "SAS")) {
    return ParamToUint16(DeviceType);
  }
  // Bay 0 means the device sits in no drive bay.
  UINT16 DriveBay = ParamToUint16(DriveBayText);
  UINT64 Topology = DriveBay == 0 ? 0x1 : 0x2;
  if (IsSata) {
    Topology |= 0x10;
  }
  Topology |= (KeywordOrParamToUint<kSasLocationWords>(Location) & 0x1) << 5;
  Topology |= (KeywordOrParamToUint<kSasConnectionWords>(Connection) & 0x3) << 6;
  if (DriveBay != 0) {
    Topology |= static_cast<UINT64>((DriveBay - 1) & 0xFF) << 8;
  }
  return static_cast<UINT16>(Topology);
}

// The parameters after the address, the LUN and the relative target port
// that give the device topology word.
struct SasTopologyParams {
  CHAR16 *DeviceType;
  CHAR16 *Location;
  CHAR16 *Connection;
  CHAR16 *DriveBay;
};

SasTopologyParams NextSasTopologyParams(CHAR16 **Text) {
  SasTopologyParams Params;
  Params.DeviceType = NextParam(Text);
  Params.Location = NextParam(Text);
  Params.Connection = NextParam(Text);
  Params.DriveBay = NextParam(Text);
  return Params;
}

UINT16 SasDeviceTopology(CONST SasTopologyParams &Params) {
  return SasDeviceTopology(Params.DeviceType, Params.Location, Params.Connection, Params.DriveBay);
}

// EUI-64 from its text form: up to eight hexadecimal pieces between '-',
// the first piece stored in the last byte.
VOID StoreEui64(UINT8 (&Eui64)[8], CHAR16 *Text) {
  for (UINTN Piece = 1; Piece <= sizeof(Eui64); Piece++) {
    // An over-long piece is refused without a value and stores 0.
    UINT64 Value = 0;
    HexTextToUint(SplitParam(&Text, u'-'), nullptr, &Value);
    Eui64[sizeof(Eui64) - Piece] = static_cast<UINT8>(Value);
  }
}

}  // namespace

EFI_STATUS TextToAtaNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *Channel = NextParam(&Text);
  CHAR16 *Device = NextParam(&Text);
  CHAR16 *Lun = NextParam(&Text);
  ATAPI_DEVICE_PATH *Ata = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::Ata>(Node, &Ata);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Ata->PrimarySecondary = static_cast<UINT8>(KeywordOrParamToUint<kAtaChannelWords>(Channel));
  Ata->SlaveMaster = static_cast<UINT8>(KeywordOrParamToUint<kAtaDeviceWords>(Device));
  WriteUnaligned16(Ata->Lun, ParamToUint16(Lun));
  return EFI_SUCCESS;
}

EFI_STATUS TextToScsiNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Scsi, SCSI_DEVICE_PATH, kScsiFields>(Text, Node);
}

EFI_STATUS TextToFibreNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Fibre, FIBRECHANNEL_DEVICE_PATH, kFibreFields>(Text, Node);
}

EFI_STATUS TextToFibreExNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::FibreEx, FIBRECHANNELEX_DEVICE_PATH, kFibreExFields>(Text, Node);
}

EFI_STATUS TextToI1394Node(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::I1394, F1394_DEVICE_PATH, kI1394Fields>(Text, Node);
}

EFI_STATUS TextToUSBNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::USB, USB_DEVICE_PATH, kUsbFields>(Text, Node);
}

EFI_STATUS TextToI2ONode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::I2O, I2O_DEVICE_PATH, kI2OFields>(Text, Node);
}

EFI_STATUS TextToInfinibandNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Infiniband, INFINIBAND_DEVICE_PATH, kInfinibandFields>(Text,
                                                                                          Node);
}

EFI_STATUS TextToSASNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *Address = NextParam(&Text);
  CHAR16 *Lun = NextParam(&Text);
  CHAR16 *TargetPort = NextParam(&Text);
  SasTopologyParams Topology = NextSasTopologyParams(&Text);
  CHAR16 *Reserved = NextParam(&Text);
  SAS_DEVICE_PATH *Sas = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::SAS>(Node, &Sas);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  MemMove(Sas->Guid, &kSasDeviceGuid, sizeof(kSasDeviceGuid));
  WriteUnaligned32(Sas->Reserved, ParamToUint32(Reserved));
  ParamToUint64(Address, Sas->SasAddress);
  ParamToUint64(Lun, Sas->Lun);
  WriteUnaligned16(Sas->DeviceTopology, SasDeviceTopology(Topology));
  WriteUnaligned16(Sas->RelativeTargetPort, ParamToUint16(TargetPort));
  return EFI_SUCCESS;
}

// SAS Ex has no reserved field, so it takes no eighth parameter.
EFI_STATUS TextToSasExNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *Address = NextParam(&Text);
  CHAR16 *Lun = NextParam(&Text);
  CHAR16 *TargetPort = NextParam(&Text);
  SasTopologyParams Topology = NextSasTopologyParams(&Text);
  SASEX_DEVICE_PATH *SasEx = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::SasEx>(Node, &SasEx);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  WriteUnaligned64BigEndian(SasEx->SasAddress, ParamToUint(Address));
  WriteUnaligned64BigEndian(SasEx->Lun, ParamToUint(Lun));
  WriteUnaligned16(SasEx->DeviceTopology, SasDeviceTopology(Topology));
  WriteUnaligned16(SasEx->RelativeTargetPort, ParamToUint16(TargetPort));
  return EFI_SUCCESS;
}

EFI_STATUS TextToNVMeNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *NamespaceId = NextParam(&Text);
  CHAR16 *Eui64 = NextParam(&Text);
  NVME_NAMESPACE_DEVICE_PATH *Nvme = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::NVMe>(Node, &Nvme);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  WriteUnaligned32(Nvme->NamespaceId, ParamToUint32(NamespaceId));
  StoreEui64(Nvme->NamespaceUuid, Eui64);
  return EFI_SUCCESS;
}

EFI_STATUS TextToUFSNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UFS, UFS_DEVICE_PATH, kUfsFields>(Text, Node);
}

EFI_STATUS TextToSDNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::SD, SD_DEVICE_PATH, kSdFields>(Text, Node);
}

EFI_STATUS TextToEMMCNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::EMMC, EMMC_DEVICE_PATH, kEmmcFields>(Text, Node);
}

EFI_STATUS TextToSataNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Sata, SATA_DEVICE_PATH, kSataFields>(Text, Node);
}
