// Hardware and ACPI nodes, the vendor node shared by every vendor keyword,
// and the compressed EISA/PNP identifier.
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

struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Guid[16];
  // Vendor data follows.
};
static_assert(offsetof(VENDOR_DEVICE_PATH, Guid) == 4);
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);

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

constexpr UINT64 kAcpiAddressSize = 4;

// The compressed letters "PNP" of the fixed ACPI identifiers.
constexpr UINT32 kPnpEisaPrefix = 0x41D0;

template <typename Record>
Record *NewNode(UINT8 Type, UINT8 SubType, UINT64 Length) {
  if (Length > kMaxNodeLength) {
    return nullptr;
  }
  return reinterpret_cast<Record *>(CreateDeviceNode(Type, SubType, static_cast<UINT16>(Length)));
}

template <typename Record>
Record *NewNode(UINT8 Type, UINT8 SubType) {
  return NewNode<Record>(Type, SubType, sizeof(Record));
}

UINT32 ParamToUint32(CONST CHAR16 *Text) {
  return static_cast<UINT32>(ParamToUint(Text));
}

UINT8 ParamToUint8(CONST CHAR16 *Text) {
  return static_cast<UINT8>(ParamToUint(Text));
}

EFI_DEVICE_PATH_PROTOCOL *AsNode(VOID *Record) {
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Record);
}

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

EFI_DEVICE_PATH_PROTOCOL *TextToVendorNode(CHAR16 *Text, UINT8 Type, UINT8 SubType) {
  CHAR16 *GuidText = NextParam(&Text);
  CHAR16 *DataText = NextParam(&Text);
  UINT64 DataSize = (TextLength(DataText) + 1) / 2;
  auto *Node = NewNode<VENDOR_DEVICE_PATH>(Type, SubType, sizeof(VENDOR_DEVICE_PATH) + DataSize);
  if (Node == nullptr) {
    return nullptr;
  }
  // A text that is no GUID leaves the GUID zero.
  EFI_GUID Guid = {};
  if (TextToGuid(GuidText, &Guid) == EFI_SUCCESS) {
    MemMove(Node->Guid, &Guid, sizeof(Node->Guid));
  }
  // Asked for 2 x DataSize digits, an odd-length text runs into its
  // terminator and fails, so odd or non-hexadecimal data stays all zero.
  (VOID) HexTextToBytes(DataText, DataSize * 2, reinterpret_cast<UINT8 *>(Node + 1), DataSize);
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiShortNode(CHAR16 *Text, UINT16 ProductNumber) {
  CHAR16 *UidText = NextParam(&Text);
  auto *Node = NewNode<ACPI_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node->HID, (static_cast<UINT32>(ProductNumber) << 16) | kPnpEisaPrefix);
  WriteUnaligned32(Node->UID, ParamToUint32(UidText));
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToPciNode(CHAR16 *Text) {
  CHAR16 *DeviceText = NextParam(&Text);
  CHAR16 *FunctionText = NextParam(&Text);
  auto *Node = NewNode<PCI_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_PCI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  // The text names the device first; the node stores the function first.
  Node->Function = ParamToUint8(FunctionText);
  Node->Device = ParamToUint8(DeviceText);
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToPcCardNode(CHAR16 *Text) {
  CHAR16 *FunctionText = NextParam(&Text);
  auto *Node = NewNode<PCCARD_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_PCCARD_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->FunctionNumber = ParamToUint8(FunctionText);
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToMemoryMappedNode(CHAR16 *Text) {
  CHAR16 *MemoryTypeText = NextParam(&Text);
  CHAR16 *StartText = NextParam(&Text);
  CHAR16 *EndText = NextParam(&Text);
  auto *Node = NewNode<MEMMAP_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_MEMMAP_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node->MemoryType, ParamToUint32(MemoryTypeText));
  ParamToUint64(StartText, Node->StartingAddress);
  ParamToUint64(EndText, Node->EndingAddress);
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenHwNode(CHAR16 *Text) {
  return TextToVendorNode(Text, HARDWARE_DEVICE_PATH, HW_VENDOR_DP);
}

EFI_DEVICE_PATH_PROTOCOL *TextToCtrlNode(CHAR16 *Text) {
  CHAR16 *ControllerText = NextParam(&Text);
  auto *Node = NewNode<CONTROLLER_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node->ControllerNumber, ParamToUint32(ControllerText));
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToBMCNode(CHAR16 *Text) {
  CHAR16 *InterfaceTypeText = NextParam(&Text);
  CHAR16 *BaseAddressText = NextParam(&Text);
  auto *Node = NewNode<BMC_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_BMC_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->InterfaceType = ParamToUint8(InterfaceTypeText);
  // A base address is always hexadecimal, with or without a 0x prefix.
  WriteUnaligned64(Node->BaseAddress, HexTextToUintLenient(BaseAddressText));
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiNode(CHAR16 *Text) {
  CHAR16 *HidText = NextParam(&Text);
  CHAR16 *UidText = NextParam(&Text);
  auto *Node = NewNode<ACPI_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node->HID, TextToEisaId(HidText));
  WriteUnaligned32(Node->UID, ParamToUint32(UidText));
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToPciRootNode(CHAR16 *Text) {
  return TextToAcpiShortNode(Text, 0x0A03);
}

EFI_DEVICE_PATH_PROTOCOL *TextToPcieRootNode(CHAR16 *Text) {
  return TextToAcpiShortNode(Text, 0x0A08);
}

EFI_DEVICE_PATH_PROTOCOL *TextToFloppyNode(CHAR16 *Text) {
  return TextToAcpiShortNode(Text, 0x0604);
}

EFI_DEVICE_PATH_PROTOCOL *TextToKeyboardNode(CHAR16 *Text) {
  return TextToAcpiShortNode(Text, 0x0301);
}

EFI_DEVICE_PATH_PROTOCOL *TextToSerialNode(CHAR16 *Text) {
  return TextToAcpiShortNode(Text, 0x0501);
}

EFI_DEVICE_PATH_PROTOCOL *TextToParallelPortNode(CHAR16 *Text) {
  return TextToAcpiShortNode(Text, 0x0401);
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiExNode(CHAR16 *Text) {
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
  auto *Node = NewNode<ACPI_EXTENDED_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, Length);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node->HID, TextToEisaId(HidText));
  WriteUnaligned32(Node->UID, ParamToUint32(UidText));
  WriteUnaligned32(Node->CID, TextToEisaId(CidText));
  // The text names the CID string before the UID string; the node stores
  // the UID string first.
  UINT8 *Strings = reinterpret_cast<UINT8 *>(Node + 1);
  Strings = StoreAcpiString(Strings, HidString, HidCount);
  Strings = StoreAcpiString(Strings, UidString, UidCount);
  StoreAcpiString(Strings, CidString, CidCount);
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiExpNode(CHAR16 *Text) {
  CHAR16 *HidText = NextParam(&Text);
  CHAR16 *CidText = NextParam(&Text);
  CHAR16 *UidString = NextParam(&Text);
  UINT64 UidCount = TextLength(UidString);
  // Empty HID and CID strings: one zero byte each, around the UID string.
  UINT64 Length = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) + UidCount + 3;
  auto *Node = NewNode<ACPI_EXTENDED_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, Length);
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(Node->HID, TextToEisaId(HidText));
  // "0" stands for no compatible identifier.
  if (CidText[0] != 0 && CidText[0] != u'0') {
    WriteUnaligned32(Node->CID, TextToEisaId(CidText));
  }
  UINT8 *Strings = reinterpret_cast<UINT8 *>(Node + 1);
  StoreAcpiString(Strings + 1, UidString, UidCount);
  return AsNode(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiAdrNode(CHAR16 *Text) {
  auto *Node = NewNode<ACPI_ADR_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_ADR_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  // An empty parameter ends the list; the addresses after it are not read.
  for (UINT64 Count = 0;; Count++) {
    CHAR16 *AddressText = NextParam(&Text);
    if (AddressText[0] == 0) {
      break;
    }
    if (Count > 0) {
      UINT64 OldLength = DevicePathNodeLength(AsNode(Node));
      UINT64 NewLength = OldLength + kAcpiAddressSize;
      VOID *Grown = NewLength > kMaxNodeLength ? nullptr : PoolRealloc(OldLength, NewLength, Node);
      if (Grown == nullptr) {
        PoolFree(Node);
        return nullptr;
      }
      Node = static_cast<ACPI_ADR_DEVICE_PATH *>(Grown);
      SetDevicePathNodeLength(AsNode(Node), static_cast<UINT16>(NewLength));
    }
    UINT8 *Slot = reinterpret_cast<UINT8 *>(Node) + offsetof(ACPI_ADR_DEVICE_PATH, ADR) +
                  Count * kAcpiAddressSize;
    WriteUnaligned32(Slot, ParamToUint32(AddressText));
  }
  return AsNode(Node);
}
