// The storage and bus messaging nodes (UEFI 2.x, "Messaging Device Path")
// with rules of their own: Ata's keywords, the SAS topology word and NVMe's
// EUI-64. The ones that are a fixed list of fields are in node_layouts.inc.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/text_number.h"
#include "support/unaligned.h"
#include "uefi/device_path_guids.h"
#include "uefi/device_path_messaging.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

// Device and topology word of SAS and SAS Ex nodes, from the device type,
// location, connection and drive bay parameters.
UINT16 SasDeviceTopology(CONST CHAR16 *DeviceType, CONST CHAR16 *Location, CONST CHAR16 *Connection,
                         CONST CHAR16 *DriveBayText) {
  if (ParamIs(DeviceType, TestedWordText(TestedWord::kSasDeviceTypeNoTopology))) {
    return 0;
  }
  BOOLEAN IsSata = ParamIs(DeviceType, TestedWordText(TestedWord::kSasDeviceTypeSata));
  if (!IsSata && !ParamIs(DeviceType, TestedWordText(TestedWord::kSasDeviceTypeSas))) {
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
  MemMove(Sas->VendorGuid, &gEfiSasDevicePathGuid, sizeof(gEfiSasDevicePathGuid));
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
  StoreEui64(Nvme->Eui64, Eui64);
  return EFI_SUCCESS;
}
