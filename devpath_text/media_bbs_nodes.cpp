// The hard drive and media vendor nodes (type 4) and the BIOS boot (BBS)
// node (type 5); the other media nodes are fixed lists of fields, in
// node_layouts.inc. Every record below mirrors a node of the UEFI 2.x "Device Path Protocol"
// chapter; its fields are byte arrays, so a record may sit at any address
// and multi-byte fields go through the unaligned stores.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/unaligned.h"
#include "uefi/device_path_media.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

UINT16 BbsDeviceType(CONST CHAR16 *Text) {
  return static_cast<UINT16>(KeywordOrParamToUint<kBbsDeviceTypeWords>(Text));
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
  if (ParamIs(KindText, TestedWordText(TestedWord::kHdSignatureMbr))) {
    HardDrive->PartitionFormat = kSignatureMbr;
    HardDrive->SignatureType = kSignatureMbr;
    WriteUnaligned32(HardDrive->Signature, ParamToUint32(SignatureText));
  } else if (ParamIs(KindText, TestedWordText(TestedWord::kHdSignatureGpt))) {
    HardDrive->PartitionFormat = kSignatureGpt;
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

EFI_STATUS TextToVenMediaNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToVendorNode(Text, KindInfo(NodeKind::VenMedia), Node);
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
