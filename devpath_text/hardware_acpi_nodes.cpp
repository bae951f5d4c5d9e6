// The ACPI nodes with strings or a list of addresses, the vendor node shared
// by every vendor keyword, and the compressed EISA/PNP identifier. The
// fixed-field hardware and ACPI nodes are in node_layouts.inc.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/text_number.h"
#include "support/unaligned.h"
#include "uefi/device_path_hardware.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

// Stores Text as 8-bit characters followed by a zero byte; returns the byte
// after that zero.
UINT8 *StoreAcpiString(UINT8 *Destination, CONST CHAR16 *Text, UINT64 Count) {
  StoreNarrowText(Destination, Text, Count);
  Destination[Count] = 0;
  return Destination + Count + 1;
}

}  // namespace

UINT32 TextToEisaId(CONST CHAR16 *Text) {
  // Characters that the text does not have count as 0, so a short or empty
  // identifier is never read past its terminator.
  CHAR16 Letters[3] = {0, 0, 0};
  UINTN Index = 0;
  for (; Text != nullptr && Index < 3 && Text[Index] != 0; Index++) {
    Letters[Index] = Text[Index];
  }
  UINT64 Product = 0;
  if (Index == 3 && Text[3] != 0) {
    (VOID) HexTextToUint(Text + 3, nullptr, &Product);
  }
  return (static_cast<UINT32>(Product & 0xFFFF) << 16) | ((Letters[0] & 0x1Fu) << 10) |
         ((Letters[1] & 0x1Fu) << 5) | (Letters[2] & 0x1Fu);
}

EFI_STATUS TextToVendorNode(CHAR16 *Text, NodeKindInfo Kind, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *GuidText = NextParam(&Text);
  CHAR16 *DataText = NextParam(&Text);
  UINT64 DataSize = (TextLength(DataText) + 1) / 2;
  VENDOR_DEVICE_PATH *Vendor = nullptr;
  EFI_STATUS Status = AllocateNode(Kind, sizeof(VENDOR_DEVICE_PATH) + DataSize, Node, &Vendor);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  StoreGuidText(Vendor->Guid, GuidText);
  // Asked for 2 x DataSize digits, an odd-length text runs into its
  // terminator and fails, so odd or non-hexadecimal data stays all zero.
  (VOID) HexTextToBytes(DataText, DataSize * 2, reinterpret_cast<UINT8 *>(Vendor + 1), DataSize);
  return EFI_SUCCESS;
}

EFI_STATUS TextToVenHwNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToVendorNode(Text, KindInfo(NodeKind::VenHw), Node);
}

EFI_STATUS TextToAcpiExNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *HidText = NextParam(&Text);
  CHAR16 *CidText = NextParam(&Text);
  CHAR16 *UidText = NextParam(&Text);
  CHAR16 *HidString = NextParam(&Text);
  CHAR16 *CidString = NextParam(&Text);
  CHAR16 *UidString = NextParam(&Text);
  UINT64 HidCount = TextLength(HidString);
  UINT64 UidCount = TextLength(UidString);
  UINT64 CidCount = TextLength(CidString);
  // Three zero bytes end the three strings.
  UINT64 Length = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) + HidCount + UidCount + CidCount + 3;
  ACPI_EXTENDED_HID_DEVICE_PATH *AcpiEx = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::AcpiEx>(Length, Node, &AcpiEx);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  WriteUnaligned32(AcpiEx->HID, TextToEisaId(HidText));
  WriteUnaligned32(AcpiEx->UID, ParamToUint32(UidText));
  WriteUnaligned32(AcpiEx->CID, TextToEisaId(CidText));
  // The text names the CID string before the UID string; the node stores
  // the UID string first.
  UINT8 *Strings = reinterpret_cast<UINT8 *>(AcpiEx + 1);
  Strings = StoreAcpiString(Strings, HidString, HidCount);
  Strings = StoreAcpiString(Strings, UidString, UidCount);
  StoreAcpiString(Strings, CidString, CidCount);
  return EFI_SUCCESS;
}

EFI_STATUS TextToAcpiExpNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *HidText = NextParam(&Text);
  CHAR16 *CidText = NextParam(&Text);
  CHAR16 *UidString = NextParam(&Text);
  UINT64 UidCount = TextLength(UidString);
  // Empty HID and CID strings: one zero byte each, around the UID string.
  UINT64 Length = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) + UidCount + 3;
  ACPI_EXTENDED_HID_DEVICE_PATH *AcpiExp = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::AcpiExp>(Length, Node, &AcpiExp);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  WriteUnaligned32(AcpiExp->HID, TextToEisaId(HidText));
  // "0" stands for no compatible identifier.
  if (CidText[0] != 0 && CidText[0] != u'0') {
    WriteUnaligned32(AcpiExp->CID, TextToEisaId(CidText));
  }
  UINT8 *Strings = reinterpret_cast<UINT8 *>(AcpiExp + 1);
  StoreAcpiString(Strings + 1, UidString, UidCount);
  return EFI_SUCCESS;
}

EFI_STATUS TextToAcpiAdrNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  ACPI_ADR_DEVICE_PATH *AcpiAdr = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::AcpiAdr>(sizeof(ACPI_ADR_DEVICE_PATH), Node, &AcpiAdr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // An empty parameter ends the list; the addresses after it are not read.
  for (UINT64 Count = 0;; Count++) {
    CHAR16 *AddressText = NextParam(&Text);
    if (AddressText[0] == 0) {
      break;
    }
    if (Count == 0) {
      WriteUnaligned32(AcpiAdr->ADR, ParamToUint32(AddressText));
      continue;
    }
    Status =
        GrowNode(sizeof(ACPI_ADR_DEVICE_PATH) + Count * sizeof(ACPI_ADR_DEVICE_PATH::ADR), Node);
    if (EFI_ERROR(Status)) {
      PoolFree(*Node);
      *Node = nullptr;
      return Status;
    }
    AcpiAdr = reinterpret_cast<ACPI_ADR_DEVICE_PATH *>(*Node);
    // Each further address follows the fixed part, in its own 4 bytes.
    auto *MoreAddresses =
        reinterpret_cast<UINT8(*)[sizeof(ACPI_ADR_DEVICE_PATH::ADR)]>(AcpiAdr + 1);
    WriteUnaligned32(MoreAddresses[Count - 1], ParamToUint32(AddressText));
  }
  return EFI_SUCCESS;
}
