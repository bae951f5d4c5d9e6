// Hardware and ACPI nodes, the vendor node shared by every vendor keyword,
// and the compressed EISA/PNP identifier.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"
#include "support/address_text.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/text_number.h"
#include "support/unaligned.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

// Node layouts (UEFI 2.x, "Hardware Device Path" and "ACPI Device Path").
// Multi-byte fields are byte arrays: nodes sit at any address.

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

struct ACPI_EXTENDED_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 HID[4];
  UINT8 UID[4];
  UINT8 CID[4];
  // HID, UID and CID strings follow, each ended by a zero byte.
};
static_assert(offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, HID) == 4);
static_assert(offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, UID) == 8);
static_assert(offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, CID) == 12);
static_assert(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16);

struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ADR[4];
  // Further addresses follow, 4 bytes each.
};
static_assert(offsetof(ACPI_ADR_DEVICE_PATH, ADR) == 4);
static_assert(sizeof(ACPI_ADR_DEVICE_PATH) == 8);

// The nodes whose fields each take one parameter, in parameter order.
constexpr NodeField kPciFields[] = {
    // The text names the device first; the node stores the function first.
    NODE_FIELD(PCI_DEVICE_PATH, Device, kNumber),
    NODE_FIELD(PCI_DEVICE_PATH, Function, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kPcCardFields[] = {
    NODE_FIELD(PCCARD_DEVICE_PATH, FunctionNumber, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kMemoryMappedFields[] = {
    NODE_FIELD(MEMMAP_DEVICE_PATH, MemoryType, kNumber),
    NODE_FIELD(MEMMAP_DEVICE_PATH, StartingAddress, kNumber),
    NODE_FIELD(MEMMAP_DEVICE_PATH, EndingAddress, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kCtrlFields[] = {
    NODE_FIELD(CONTROLLER_DEVICE_PATH, ControllerNumber, kNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kBmcFields[] = {
    NODE_FIELD(BMC_DEVICE_PATH, InterfaceType, kNumber),
    // A base address is always hexadecimal, with or without a 0x prefix.
    NODE_FIELD(BMC_DEVICE_PATH, BaseAddress, kHexNumber),
    kNodeFieldsEnd,
};
constexpr NodeField kAcpiFields[] = {
    NODE_FIELD(ACPI_HID_DEVICE_PATH, HID, kEisaId),
    NODE_FIELD(ACPI_HID_DEVICE_PATH, UID, kNumber),
    kNodeFieldsEnd,
};

// The compressed letters "PNP" of the fixed ACPI identifiers.
constexpr UINT32 kPnpEisaPrefix = 0x41D0;

static_assert(RecordIsNodeOf<ACPI_HID_DEVICE_PATH, NodeKind::Acpi, NodeKind::PciRoot,
                             NodeKind::PcieRoot, NodeKind::Floppy, NodeKind::Keyboard,
                             NodeKind::Serial, NodeKind::ParallelPort>());

// Stores Text as 8-bit characters followed by a zero byte; returns the byte
// after that zero.
UINT8 *StoreAcpiString(UINT8 *Destination, CONST CHAR16 *Text, UINT64 Count) {
  StoreNarrowText(Destination, Text, Count);
  Destination[Count] = 0;
  return Destination + Count + 1;
}

// ACPI node of a fixed PNP identifier; the parameter is the UID.
EFI_STATUS TextToAcpiShortNode(CHAR16 *Text, NodeKindInfo Kind, UINT16 ProductNumber,
                               EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *UidText = NextParam(&Text);
  ACPI_HID_DEVICE_PATH *Acpi = nullptr;
  EFI_STATUS Status = AllocateNode(Kind, sizeof(ACPI_HID_DEVICE_PATH), Node, &Acpi);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  WriteUnaligned32(Acpi->HID, (static_cast<UINT32>(ProductNumber) << 16) | kPnpEisaPrefix);
  WriteUnaligned32(Acpi->UID, ParamToUint32(UidText));
  return EFI_SUCCESS;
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

EFI_STATUS TextToPciNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Pci, PCI_DEVICE_PATH, kPciFields>(Text, Node);
}

EFI_STATUS TextToPcCardNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::PcCard, PCCARD_DEVICE_PATH, kPcCardFields>(Text, Node);
}

EFI_STATUS TextToMemoryMappedNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::MemoryMapped, MEMMAP_DEVICE_PATH, kMemoryMappedFields>(Text,
                                                                                          Node);
}

EFI_STATUS TextToVenHwNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToVendorNode(Text, KindInfo(NodeKind::VenHw), Node);
}

EFI_STATUS TextToCtrlNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Ctrl, CONTROLLER_DEVICE_PATH, kCtrlFields>(Text, Node);
}

EFI_STATUS TextToBMCNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::BMC, BMC_DEVICE_PATH, kBmcFields>(Text, Node);
}

EFI_STATUS TextToAcpiNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::Acpi, ACPI_HID_DEVICE_PATH, kAcpiFields>(Text, Node);
}

EFI_STATUS TextToPciRootNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToAcpiShortNode(Text, KindInfo(NodeKind::PciRoot), 0x0A03, Node);
}

EFI_STATUS TextToPcieRootNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToAcpiShortNode(Text, KindInfo(NodeKind::PcieRoot), 0x0A08, Node);
}

EFI_STATUS TextToFloppyNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToAcpiShortNode(Text, KindInfo(NodeKind::Floppy), 0x0604, Node);
}

EFI_STATUS TextToKeyboardNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToAcpiShortNode(Text, KindInfo(NodeKind::Keyboard), 0x0301, Node);
}

EFI_STATUS TextToSerialNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToAcpiShortNode(Text, KindInfo(NodeKind::Serial), 0x0501, Node);
}

EFI_STATUS TextToParallelPortNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToAcpiShortNode(Text, KindInfo(NodeKind::ParallelPort), 0x0401, Node);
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
