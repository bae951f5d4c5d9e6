// Serial, console, vendor and USB-class messaging nodes (type 3). Every
// record below mirrors a messaging node of the UEFI 2.x "Device Path
// Protocol" chapter; its fields are byte arrays, so a record may sit at any
// address and multi-byte fields go through the unaligned stores.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/unaligned.h"
#include "uefi/guid.h"

namespace {

// Vendor-defined messaging node.
struct VendorMessagingNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Guid[16];
};
static_assert(offsetof(VendorMessagingNode, Guid) == 4);
static_assert(sizeof(VendorMessagingNode) == 20);

// Vendor-defined messaging node of the UART flow control GUID.
struct UartFlowControlNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Guid[16];
  UINT8 FlowControlMap[4];
};
static_assert(offsetof(UartFlowControlNode, Guid) == 4);
static_assert(offsetof(UartFlowControlNode, FlowControlMap) == 20);
static_assert(sizeof(UartFlowControlNode) == 24);

// UART node.
struct UartNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 BaudRate[8];
  UINT8 DataBits;
  UINT8 Parity;
  UINT8 StopBits;
};
static_assert(offsetof(UartNode, Reserved) == 4);
static_assert(offsetof(UartNode, BaudRate) == 8);
static_assert(offsetof(UartNode, DataBits) == 16);
static_assert(offsetof(UartNode, Parity) == 17);
static_assert(offsetof(UartNode, StopBits) == 18);
static_assert(sizeof(UartNode) == 19);

// USB class node.
struct UsbClassNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 VendorId[2];
  UINT8 ProductId[2];
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
};
static_assert(offsetof(UsbClassNode, VendorId) == 4);
static_assert(offsetof(UsbClassNode, ProductId) == 6);
static_assert(offsetof(UsbClassNode, DeviceClass) == 8);
static_assert(offsetof(UsbClassNode, DeviceSubClass) == 9);
static_assert(offsetof(UsbClassNode, DeviceProtocol) == 10);
static_assert(sizeof(UsbClassNode) == 11);

// USB WWID node; the UTF-16 serial number follows the fixed part, and the
// node's Length is all that delimits it.
struct UsbWwidNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 InterfaceNumber[2];
  UINT8 VendorId[2];
  UINT8 ProductId[2];
};
static_assert(offsetof(UsbWwidNode, InterfaceNumber) == 4);
static_assert(offsetof(UsbWwidNode, VendorId) == 6);
static_assert(offsetof(UsbWwidNode, ProductId) == 8);
static_assert(sizeof(UsbWwidNode) == 10);

// Device logical unit node.
struct LogicalUnitNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};
static_assert(offsetof(LogicalUnitNode, Lun) == 4);
static_assert(sizeof(LogicalUnitNode) == 5);

template <typename Record>
Record *CreateMessagingNode(UINT8 SubType) {
  return reinterpret_cast<Record *>(
      CreateDeviceNode(MESSAGING_DEVICE_PATH, SubType, static_cast<UINT16>(sizeof(Record))));
}

// The vendor GUIDs that the UEFI specification gives to terminal types, the
// debug port and UART flow control.
enum FixedVendor : UINTN {
  kVendorPcAnsi,
  kVendorVt100,
  kVendorVt100Plus,
  kVendorUtf8,
  kVendorDebugPort,
  kVendorUartFlowControl,
  kFixedVendorCount
};

constexpr EFI_GUID kFixedVendorGuids[kFixedVendorCount] = {
    // {E0C14753-F9BE-11D2-9A0C-0090273FC14D}: PC-ANSI terminal.
    {0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}},
    // {DFA66065-B419-11D3-9A2D-0090273FC14D}: VT-100 terminal.
    {0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}},
    // {7BAEC70B-57E0-4C76-8E87-2F9E28088343}: VT-100+ terminal.
    {0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}},
    // {AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88}: VT-UTF8 terminal.
    {0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}},
    // {EBA4E8D2-3858-41EC-A281-2647BA9660D0}: debug port.
    {0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}},
    // {37499A9D-542F-4C89-A026-35DA142094E4}: UART flow control.
    {0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}},
};

constexpr KeywordValue kFlowControlWords[] = {
    {u"XonXoff", 2},
    {u"Hardware", 1},
};

constexpr KeywordValue kStopBitsWords[] = {
    {u"D", 0},
    {u"1", 1},
    {u"1.5", 2},
    {u"2", 3},
};

// Parity is chosen by the first character alone, so "Even" means even.
struct ParityLetter {
  CHAR16 Letter;
  UINT8 Parity;
};

constexpr ParityLetter kParityLetters[] = {
    {u'D', 0}, {u'N', 1}, {u'E', 2}, {u'O', 3}, {u'M', 4}, {u'S', 5},
};

constexpr UINT64 kDefaultBaudRate = 115200;
constexpr UINT8 kDefaultDataBits = 8;

// Which class and subclass each USB class keyword takes from its text.
enum UsbClassKind : UINTN {
  kUsbAnyClass,
  kUsbAudio,
  kUsbCdcControl,
  kUsbHid,
  kUsbImage,
  kUsbPrinter,
  kUsbMassStorage,
  kUsbHub,
  kUsbCdcData,
  kUsbSmartCard,
  kUsbVideo,
  kUsbDiagnostic,
  kUsbWireless,
  kUsbDeviceFirmwareUpdate,
  kUsbIrdaBridge,
  kUsbTestAndMeasurement,
  kUsbClassKindCount
};

// Class from text, fixed class, subclass from text, fixed subclass.
constexpr UsbClassTemplate kUsbClassTemplates[kUsbClassKindCount] = {
    {1, 0x00, 1, 0x00},  // "UsbClass"
    {0, 0x01, 1, 0x00},  // "UsbAudio"
    {0, 0x02, 1, 0x00},  // "UsbCDCControl"
    {0, 0x03, 1, 0x00},  // "UsbHID"
    {0, 0x06, 1, 0x00},  // "UsbImage"
    {0, 0x07, 1, 0x00},  // "UsbPrinter"
    {0, 0x08, 1, 0x00},  // "UsbMassStorage"
    {0, 0x09, 1, 0x00},  // "UsbHub"
    {0, 0x0A, 1, 0x00},  // "UsbCDCData"
    {0, 0x0B, 1, 0x00},  // "UsbSmartCard"
    {0, 0x0E, 1, 0x00},  // "UsbVideo"
    {0, 0xDC, 1, 0x00},  // "UsbDiagnostic"
    {0, 0xE0, 1, 0x00},  // "UsbWireless"
    {0, 0xFE, 0, 0x01},  // "UsbDeviceFirmwareUpdate"
    {0, 0xFE, 0, 0x02},  // "UsbIrdaBridge"
    {0, 0xFE, 0, 0x03},  // "UsbTestAndMeasurement"
};

constexpr UINT16 kUsbIdWildcard = 0xFFFF;
constexpr UINT8 kUsbClassWildcard = 0xFF;

EFI_DEVICE_PATH_PROTOCOL *TextToFixedVendorNode(FixedVendor Vendor) {
  VendorMessagingNode *Node = CreateMessagingNode<VendorMessagingNode>(MSG_VENDOR_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  MemMove(Node->Guid, &kFixedVendorGuids[Vendor], sizeof(EFI_GUID));
  return &Node->Header;
}

UINT8 UartParity(CONST CHAR16 *Text) {
  for (CONST ParityLetter &Row : kParityLetters) {
    if (Text[0] == Row.Letter) {
      return Row.Parity;
    }
  }
  return static_cast<UINT8>(ParamToUint(Text));
}

UINT8 UartStopBits(CONST CHAR16 *Text) {
  return static_cast<UINT8>(KeywordOrParamToUint(kStopBitsWords, Text));
}

// An empty parameter matches any value; a blank is not empty.
UINT16 UsbIdOrWildcard(CONST CHAR16 *Text) {
  return ParamIsEmpty(Text) ? kUsbIdWildcard : static_cast<UINT16>(ParamToUint(Text));
}

UINT8 UsbClassByteOrWildcard(CONST CHAR16 *Text) {
  return ParamIsEmpty(Text) ? kUsbClassWildcard : static_cast<UINT8>(ParamToUint(Text));
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *TextToVenMsgNode(CHAR16 *Text) {
  return TextToVendorNode(Text, MESSAGING_DEVICE_PATH, MSG_VENDOR_DP);
}

// The fixed vendor nodes carry no parameters; whatever the text holds is
// ignored.
EFI_DEVICE_PATH_PROTOCOL *TextToVenPcAnsiNode(CHAR16 *) {
  return TextToFixedVendorNode(kVendorPcAnsi);
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenVt100Node(CHAR16 *) {
  return TextToFixedVendorNode(kVendorVt100);
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenVt100PlusNode(CHAR16 *) {
  return TextToFixedVendorNode(kVendorVt100Plus);
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenUtf8Node(CHAR16 *) {
  return TextToFixedVendorNode(kVendorUtf8);
}

EFI_DEVICE_PATH_PROTOCOL *TextToDebugPortNode(CHAR16 *) {
  return TextToFixedVendorNode(kVendorDebugPort);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUartFlowCtrlNode(CHAR16 *Text) {
  CHAR16 *MapText = NextParam(&Text);
  UartFlowControlNode *Node = CreateMessagingNode<UartFlowControlNode>(MSG_VENDOR_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  MemMove(Node->Guid, &kFixedVendorGuids[kVendorUartFlowControl], sizeof(EFI_GUID));
  // Only the two words count; a number such as "2" means no flow control.
  UINT64 Map = 0;
  LookUpKeyword(kFlowControlWords, MapText, &Map);
  WriteUnaligned32(Node->FlowControlMap, static_cast<UINT32>(Map));
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUartNode(CHAR16 *Text) {
  CHAR16 *BaudRateText = NextParam(&Text);
  CHAR16 *DataBitsText = NextParam(&Text);
  CHAR16 *ParityText = NextParam(&Text);
  CHAR16 *StopBitsText = NextParam(&Text);
  UartNode *Node = CreateMessagingNode<UartNode>(MSG_UART_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  if (TextEqual(BaudRateText, u"DEFAULT")) {
    WriteUnaligned64(Node->BaudRate, kDefaultBaudRate);
  } else {
    ParamToUint64(BaudRateText, Node->BaudRate);
  }
  if (TextEqual(DataBitsText, u"DEFAULT")) {
    Node->DataBits = kDefaultDataBits;
  } else {
    Node->DataBits = static_cast<UINT8>(ParamToUint(DataBitsText));
  }
  Node->Parity = UartParity(ParityText);
  Node->StopBits = UartStopBits(StopBitsText);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbClassNodeOf(CHAR16 *Text, CONST UsbClassTemplate *Template) {
  UsbClassNode *Node = CreateMessagingNode<UsbClassNode>(MSG_USB_CLASS_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  CHAR16 *VendorIdText = NextParam(&Text);
  CHAR16 *ProductIdText = NextParam(&Text);
  // A fixed class or subclass takes no parameter, so the ones after it move up.
  if (Template->ClassFromText != 0) {
    Node->DeviceClass = UsbClassByteOrWildcard(NextParam(&Text));
  } else {
    Node->DeviceClass = Template->FixedClass;
  }
  if (Template->SubClassFromText != 0) {
    Node->DeviceSubClass = UsbClassByteOrWildcard(NextParam(&Text));
  } else {
    Node->DeviceSubClass = Template->FixedSubClass;
  }
  CHAR16 *ProtocolText = NextParam(&Text);
  WriteUnaligned16(Node->VendorId, UsbIdOrWildcard(VendorIdText));
  WriteUnaligned16(Node->ProductId, UsbIdOrWildcard(ProductIdText));
  Node->DeviceProtocol = UsbClassByteOrWildcard(ProtocolText);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbClassNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbAnyClass]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbAudioNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbAudio]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbCDCControlNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbCdcControl]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbHIDNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbHid]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbImageNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbImage]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbPrinterNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbPrinter]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbMassStorageNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbMassStorage]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbHubNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbHub]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbCDCDataNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbCdcData]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbSmartCardNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbSmartCard]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbVideoNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbVideo]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbDiagnosticNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbDiagnostic]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbWirelessNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbWireless]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbDeviceFirmwareUpdateNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbDeviceFirmwareUpdate]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbIrdaBridgeNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbIrdaBridge]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbTestAndMeasurementNode(CHAR16 *Text) {
  return TextToUsbClassNodeOf(Text, &kUsbClassTemplates[kUsbTestAndMeasurement]);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbWwidNode(CHAR16 *Text) {
  CHAR16 *VendorIdText = NextParam(&Text);
  CHAR16 *ProductIdText = NextParam(&Text);
  CHAR16 *InterfaceText = NextParam(&Text);
  CHAR16 *SerialText = NextParam(&Text);
  UINT64 SerialLength = TextLength(SerialText);
  // A serial number may be written between quotes; the quotes are not part
  // of it. A lone quote is kept as the serial number itself.
  if (SerialLength >= 2 && SerialText[0] == u'"' && SerialText[SerialLength - 1] == u'"') {
    SerialText[SerialLength - 1] = 0;
    SerialText++;
    SerialLength -= 2;
  }
  // A serial number too long for the 16-bit Length gives no node at all
  // rather than a node whose Length does not match its size.
  UINT64 NodeLength = sizeof(UsbWwidNode) + 2 * SerialLength;
  if (NodeLength > kMaxNodeLength) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Header =
      CreateDeviceNode(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, static_cast<UINT16>(NodeLength));
  if (Header == nullptr) {
    return nullptr;
  }
  UsbWwidNode *Node = reinterpret_cast<UsbWwidNode *>(Header);
  WriteUnaligned16(Node->InterfaceNumber, static_cast<UINT16>(ParamToUint(InterfaceText)));
  WriteUnaligned16(Node->VendorId, static_cast<UINT16>(ParamToUint(VendorIdText)));
  WriteUnaligned16(Node->ProductId, static_cast<UINT16>(ParamToUint(ProductIdText)));
  MemMove(reinterpret_cast<UINT8 *>(Node) + sizeof(UsbWwidNode), SerialText, 2 * SerialLength);
  return Header;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUnitNode(CHAR16 *Text) {
  CHAR16 *LunText = NextParam(&Text);
  LogicalUnitNode *Node = CreateMessagingNode<LogicalUnitNode>(MSG_DEVICE_LOGICAL_UNIT_DP);
  if (Node == nullptr) {
    return nullptr;
  }
  Node->Lun = static_cast<UINT8>(ParamToUint(LunText));
  return &Node->Header;
}
