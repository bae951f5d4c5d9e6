// Serial, console, vendor and USB-class messaging nodes (type 3). Every
// record below mirrors a messaging node of the UEFI 2.x "Device Path
// Protocol" chapter; its fields are byte arrays, so a record may sit at any
// address and multi-byte fields go through the unaligned stores.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/unaligned.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

// Vendor-defined messaging node of the UART flow control GUID.
struct UART_FLOW_CONTROL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Guid[16];
  UINT8 FlowControlMap[4];
};
static_assert(offsetof(UART_FLOW_CONTROL_DEVICE_PATH, Guid) == 4);
static_assert(offsetof(UART_FLOW_CONTROL_DEVICE_PATH, FlowControlMap) == 20);
static_assert(sizeof(UART_FLOW_CONTROL_DEVICE_PATH) == 24);

struct UART_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 BaudRate[8];
  UINT8 DataBits;
  UINT8 Parity;
  UINT8 StopBits;
};
static_assert(offsetof(UART_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(UART_DEVICE_PATH, BaudRate) == 8);
static_assert(offsetof(UART_DEVICE_PATH, DataBits) == 16);
static_assert(offsetof(UART_DEVICE_PATH, Parity) == 17);
static_assert(offsetof(UART_DEVICE_PATH, StopBits) == 18);
static_assert(sizeof(UART_DEVICE_PATH) == 19);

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

// USB WWID node; the UTF-16 serial number follows the fixed part, and the
// node's Length is all that delimits it.
struct USB_WWID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 InterfaceNumber[2];
  UINT8 VendorId[2];
  UINT8 ProductId[2];
};
static_assert(offsetof(USB_WWID_DEVICE_PATH, InterfaceNumber) == 4);
static_assert(offsetof(USB_WWID_DEVICE_PATH, VendorId) == 6);
static_assert(offsetof(USB_WWID_DEVICE_PATH, ProductId) == 8);
static_assert(sizeof(USB_WWID_DEVICE_PATH) == 10);

struct DEVICE_LOGICAL_UNIT_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};
static_assert(offsetof(DEVICE_LOGICAL_UNIT_DEVICE_PATH, Lun) == 4);
static_assert(sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH) == 5);

static_assert(RecordIsNodeOf<VENDOR_DEVICE_PATH, NodeKind::VenPcAnsi, NodeKind::VenVt100,
                             NodeKind::VenVt100Plus, NodeKind::VenUtf8, NodeKind::DebugPort>());
static_assert(
    RecordIsNodeOf<
        USB_CLASS_DEVICE_PATH, NodeKind::UsbClass, NodeKind::UsbAudio, NodeKind::UsbCDCControl,
        NodeKind::UsbHID, NodeKind::UsbImage, NodeKind::UsbPrinter, NodeKind::UsbMassStorage,
        NodeKind::UsbHub, NodeKind::UsbCDCData, NodeKind::UsbSmartCard, NodeKind::UsbVideo,
        NodeKind::UsbDiagnostic, NodeKind::UsbWireless, NodeKind::UsbDeviceFirmwareUpdate,
        NodeKind::UsbIrdaBridge, NodeKind::UsbTestAndMeasurement>());

// The vendor GUIDs that the UEFI specification gives to terminal types, the
// debug port and UART flow control.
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
constexpr EFI_GUID kUartFlowControlGuid = {
    0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};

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

// Which of the class and subclass of a USB class node come from the text;
// the others are fixed by the keyword.
struct UsbClassTemplate {
  UINT8 ClassFromText;
  UINT8 FixedClass;
  UINT8 SubClassFromText;
  UINT8 FixedSubClass;
};
static_assert(sizeof(UsbClassTemplate) == 4);

// A keyword whose class is fixed and whose subclass comes from the text.
constexpr UsbClassTemplate FixedClass(UINT8 Class) {
  return {0, Class, 1, 0x00};
}

// A keyword whose class and subclass are both fixed.
constexpr UsbClassTemplate FixedClassAndSubClass(UINT8 Class, UINT8 SubClass) {
  return {0, Class, 0, SubClass};
}

constexpr UINT16 kUsbIdWildcard = 0xFFFF;
constexpr UINT8 kUsbClassWildcard = 0xFF;

// Vendor node of a fixed vendor GUID, for the keywords that take no
// parameters; whatever their text holds is ignored.
EFI_STATUS TextToFixedVendorNode(NodeKindInfo Kind, CONST EFI_GUID *Guid,
                                 EFI_DEVICE_PATH_PROTOCOL **Node) {
  VENDOR_DEVICE_PATH *Vendor = nullptr;
  EFI_STATUS Status = AllocateNode(Kind, Kind.Length, Node, &Vendor);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  MemMove(Vendor->Guid, Guid, sizeof(EFI_GUID));
  return EFI_SUCCESS;
}

UINT8 UartParity(CONST CHAR16 *Text) {
  for (CONST ParityLetter &Row : kParityLetters) {
    if (Text[0] == Row.Letter) {
      return Row.Parity;
    }
  }
  return ParamToUint8(Text);
}

UINT8 UartStopBits(CONST CHAR16 *Text) {
  return static_cast<UINT8>(KeywordOrParamToUint(kStopBitsWords, Text));
}

// An empty parameter matches any value; a blank is not empty.
UINT16 UsbIdOrWildcard(CONST CHAR16 *Text) {
  return ParamIsEmpty(Text) ? kUsbIdWildcard : ParamToUint16(Text);
}

UINT8 UsbClassByteOrWildcard(CONST CHAR16 *Text) {
  return ParamIsEmpty(Text) ? kUsbClassWildcard : ParamToUint8(Text);
}

// USB class node of one of the USB class kinds.
EFI_STATUS TextToUsbClassNodeOf(CHAR16 *Text, NodeKindInfo Kind, UsbClassTemplate Template,
                                EFI_DEVICE_PATH_PROTOCOL **Node) {
  USB_CLASS_DEVICE_PATH *UsbClass = nullptr;
  EFI_STATUS Status = AllocateNode(Kind, Kind.Length, Node, &UsbClass);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 *VendorIdText = NextParam(&Text);
  CHAR16 *ProductIdText = NextParam(&Text);
  // A fixed class or subclass takes no parameter, so the ones after it move up.
  if (Template.ClassFromText != 0) {
    UsbClass->DeviceClass = UsbClassByteOrWildcard(NextParam(&Text));
  } else {
    UsbClass->DeviceClass = Template.FixedClass;
  }
  if (Template.SubClassFromText != 0) {
    UsbClass->DeviceSubClass = UsbClassByteOrWildcard(NextParam(&Text));
  } else {
    UsbClass->DeviceSubClass = Template.FixedSubClass;
  }
  CHAR16 *ProtocolText = NextParam(&Text);
  WriteUnaligned16(UsbClass->VendorId, UsbIdOrWildcard(VendorIdText));
  WriteUnaligned16(UsbClass->ProductId, UsbIdOrWildcard(ProductIdText));
  UsbClass->DeviceProtocol = UsbClassByteOrWildcard(ProtocolText);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS TextToVenMsgNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToVendorNode(Text, KindInfo(NodeKind::VenMsg), Node);
}

EFI_STATUS TextToVenPcAnsiNode(CHAR16 *, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToFixedVendorNode(KindInfo(NodeKind::VenPcAnsi), &kPcAnsiGuid, Node);
}

EFI_STATUS TextToVenVt100Node(CHAR16 *, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToFixedVendorNode(KindInfo(NodeKind::VenVt100), &kVt100Guid, Node);
}

EFI_STATUS TextToVenVt100PlusNode(CHAR16 *, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToFixedVendorNode(KindInfo(NodeKind::VenVt100Plus), &kVt100PlusGuid, Node);
}

EFI_STATUS TextToVenUtf8Node(CHAR16 *, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToFixedVendorNode(KindInfo(NodeKind::VenUtf8), &kVtUtf8Guid, Node);
}

EFI_STATUS TextToDebugPortNode(CHAR16 *, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToFixedVendorNode(KindInfo(NodeKind::DebugPort), &kDebugPortGuid, Node);
}

EFI_STATUS TextToUartFlowCtrlNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *MapText = NextParam(&Text);
  UART_FLOW_CONTROL_DEVICE_PATH *FlowControl = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::UartFlowCtrl>(Node, &FlowControl);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  MemMove(FlowControl->Guid, &kUartFlowControlGuid, sizeof(EFI_GUID));
  // Only the two words count; a number such as "2" means no flow control.
  UINT64 Map = 0;
  LookUpKeyword(kFlowControlWords, MapText, &Map);
  WriteUnaligned32(FlowControl->FlowControlMap, static_cast<UINT32>(Map));
  return EFI_SUCCESS;
}

EFI_STATUS TextToUartNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *BaudRateText = NextParam(&Text);
  CHAR16 *DataBitsText = NextParam(&Text);
  CHAR16 *ParityText = NextParam(&Text);
  CHAR16 *StopBitsText = NextParam(&Text);
  UART_DEVICE_PATH *Uart = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::Uart>(Node, &Uart);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (TextEqual(BaudRateText, u"DEFAULT")) {
    WriteUnaligned64(Uart->BaudRate, kDefaultBaudRate);
  } else {
    ParamToUint64(BaudRateText, Uart->BaudRate);
  }
  if (TextEqual(DataBitsText, u"DEFAULT")) {
    Uart->DataBits = kDefaultDataBits;
  } else {
    Uart->DataBits = ParamToUint8(DataBitsText);
  }
  Uart->Parity = UartParity(ParityText);
  Uart->StopBits = UartStopBits(StopBitsText);
  return EFI_SUCCESS;
}

EFI_STATUS TextToUsbClassNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbClass), {1, 0x00, 1, 0x00}, Node);
}

EFI_STATUS TextToUsbAudioNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbAudio), FixedClass(0x01), Node);
}

EFI_STATUS TextToUsbCDCControlNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbCDCControl), FixedClass(0x02), Node);
}

EFI_STATUS TextToUsbHIDNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbHID), FixedClass(0x03), Node);
}

EFI_STATUS TextToUsbImageNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbImage), FixedClass(0x06), Node);
}

EFI_STATUS TextToUsbPrinterNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbPrinter), FixedClass(0x07), Node);
}

EFI_STATUS TextToUsbMassStorageNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbMassStorage), FixedClass(0x08), Node);
}

EFI_STATUS TextToUsbHubNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbHub), FixedClass(0x09), Node);
}

EFI_STATUS TextToUsbCDCDataNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbCDCData), FixedClass(0x0A), Node);
}

EFI_STATUS TextToUsbSmartCardNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbSmartCard), FixedClass(0x0B), Node);
}

EFI_STATUS TextToUsbVideoNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbVideo), FixedClass(0x0E), Node);
}

EFI_STATUS TextToUsbDiagnosticNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbDiagnostic), FixedClass(0xDC), Node);
}

EFI_STATUS TextToUsbWirelessNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbWireless), FixedClass(0xE0), Node);
}

EFI_STATUS TextToUsbDeviceFirmwareUpdateNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbDeviceFirmwareUpdate),
                              FixedClassAndSubClass(0xFE, 0x01), Node);
}

EFI_STATUS TextToUsbIrdaBridgeNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbIrdaBridge),
                              FixedClassAndSubClass(0xFE, 0x02), Node);
}

EFI_STATUS TextToUsbTestAndMeasurementNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToUsbClassNodeOf(Text, KindInfo(NodeKind::UsbTestAndMeasurement),
                              FixedClassAndSubClass(0xFE, 0x03), Node);
}

EFI_STATUS TextToUsbWwidNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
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
  USB_WWID_DEVICE_PATH *UsbWwid = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::UsbWwid>(
      sizeof(USB_WWID_DEVICE_PATH) + SerialLength * sizeof(CHAR16), Node, &UsbWwid);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  WriteUnaligned16(UsbWwid->InterfaceNumber, ParamToUint16(InterfaceText));
  WriteUnaligned16(UsbWwid->VendorId, ParamToUint16(VendorIdText));
  WriteUnaligned16(UsbWwid->ProductId, ParamToUint16(ProductIdText));
  MemMove(UsbWwid + 1, SerialText, SerialLength * sizeof(CHAR16));
  return EFI_SUCCESS;
}

EFI_STATUS TextToUnitNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *LunText = NextParam(&Text);
  DEVICE_LOGICAL_UNIT_DEVICE_PATH *Unit = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::Unit>(Node, &Unit);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Unit->Lun = ParamToUint8(LunText);
  return EFI_SUCCESS;
}
