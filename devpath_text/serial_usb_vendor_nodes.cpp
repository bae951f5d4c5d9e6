// Serial, console, vendor and USB-class messaging nodes (type 3). Every
// record below mirrors a messaging node of the UEFI 2.x "Device Path
// Protocol" chapter; its fields are byte arrays, so a record may sit at any
// address and multi-byte fields go through the unaligned stores.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"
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
    {"XonXoff", 2},
    {"Hardware", 1},
};

constexpr KeywordValue kStopBitsWords[] = {
    {"D", 0},
    {"1", 1},
    {"1.5", 2},
    {"2", 3},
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

// The fields of the USB class nodes. Every field that the text gives matches
// any value when its parameter is empty (a blank is not empty); a class or
// subclass that the keyword fixes takes no parameter, so the ones after it
// move up.
constexpr NodeField kUsbVendorIdField =
    NODE_FIELD(USB_CLASS_DEVICE_PATH, VendorId, kNumberOrAllOnes);
constexpr NodeField kUsbProductIdField =
    NODE_FIELD(USB_CLASS_DEVICE_PATH, ProductId, kNumberOrAllOnes);
constexpr NodeField kUsbClassField =
    NODE_FIELD(USB_CLASS_DEVICE_PATH, DeviceClass, kNumberOrAllOnes);
constexpr NodeField kUsbSubClassField =
    NODE_FIELD(USB_CLASS_DEVICE_PATH, DeviceSubClass, kNumberOrAllOnes);
constexpr NodeField kUsbProtocolField =
    NODE_FIELD(USB_CLASS_DEVICE_PATH, DeviceProtocol, kNumberOrAllOnes);

constexpr NodeField FixedUsbClass(UINT8 Class) {
  return NODE_FIXED_BYTE(USB_CLASS_DEVICE_PATH, DeviceClass, Class);
}

constexpr NodeField FixedUsbSubClass(UINT8 SubClass) {
  return NODE_FIXED_BYTE(USB_CLASS_DEVICE_PATH, DeviceSubClass, SubClass);
}

constexpr NodeField kUsbClassFields[] = {
    kUsbVendorIdField, kUsbProductIdField, kUsbClassField,
    kUsbSubClassField, kUsbProtocolField,  kNodeFieldsEnd,
};

// A keyword whose class is fixed and whose subclass comes from the text.
#define USB_FIXED_CLASS_FIELDS(Class)                                               \
  {                                                                                 \
    kUsbVendorIdField, kUsbProductIdField, FixedUsbClass(Class), kUsbSubClassField, \
        kUsbProtocolField, kNodeFieldsEnd                                           \
  }

// A keyword whose class and subclass are both fixed.
#define USB_FIXED_CLASS_AND_SUBCLASS_FIELDS(Class, SubClass)                                 \
  {                                                                                          \
    kUsbVendorIdField, kUsbProductIdField, FixedUsbClass(Class), FixedUsbSubClass(SubClass), \
        kUsbProtocolField, kNodeFieldsEnd                                                    \
  }

constexpr NodeField kUsbAudioFields[] = USB_FIXED_CLASS_FIELDS(0x01);
constexpr NodeField kUsbCDCControlFields[] = USB_FIXED_CLASS_FIELDS(0x02);
constexpr NodeField kUsbHIDFields[] = USB_FIXED_CLASS_FIELDS(0x03);
constexpr NodeField kUsbImageFields[] = USB_FIXED_CLASS_FIELDS(0x06);
constexpr NodeField kUsbPrinterFields[] = USB_FIXED_CLASS_FIELDS(0x07);
constexpr NodeField kUsbMassStorageFields[] = USB_FIXED_CLASS_FIELDS(0x08);
constexpr NodeField kUsbHubFields[] = USB_FIXED_CLASS_FIELDS(0x09);
constexpr NodeField kUsbCDCDataFields[] = USB_FIXED_CLASS_FIELDS(0x0A);
constexpr NodeField kUsbSmartCardFields[] = USB_FIXED_CLASS_FIELDS(0x0B);
constexpr NodeField kUsbVideoFields[] = USB_FIXED_CLASS_FIELDS(0x0E);
constexpr NodeField kUsbDiagnosticFields[] = USB_FIXED_CLASS_FIELDS(0xDC);
constexpr NodeField kUsbWirelessFields[] = USB_FIXED_CLASS_FIELDS(0xE0);
constexpr NodeField kUsbDeviceFirmwareUpdateFields[] =
    USB_FIXED_CLASS_AND_SUBCLASS_FIELDS(0xFE, 0x01);
constexpr NodeField kUsbIrdaBridgeFields[] = USB_FIXED_CLASS_AND_SUBCLASS_FIELDS(0xFE, 0x02);
constexpr NodeField kUsbTestAndMeasurementFields[] =
    USB_FIXED_CLASS_AND_SUBCLASS_FIELDS(0xFE, 0x03);

#undef USB_FIXED_CLASS_FIELDS
#undef USB_FIXED_CLASS_AND_SUBCLASS_FIELDS

constexpr NodeField kUnitFields[] = {
    NODE_FIELD(DEVICE_LOGICAL_UNIT_DEVICE_PATH, Lun, kNumber),
    kNodeFieldsEnd,
};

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
  return static_cast<UINT8>(KeywordOrParamToUint<kStopBitsWords>(Text));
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
  LookUpKeyword<kFlowControlWords>(MapText, &Map);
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
  if (ParamIs(BaudRateText, "DEFAULT")) {
    WriteUnaligned64(Uart->BaudRate, kDefaultBaudRate);
  } else {
    ParamToUint64(BaudRateText, Uart->BaudRate);
  }
  if (ParamIs(DataBitsText, "DEFAULT")) {
    Uart->DataBits = kDefaultDataBits;
  } else {
    Uart->DataBits = ParamToUint8(DataBitsText);
  }
  Uart->Parity = UartParity(ParityText);
  Uart->StopBits = UartStopBits(StopBitsText);
  return EFI_SUCCESS;
}

EFI_STATUS TextToUsbClassNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbClass, USB_CLASS_DEVICE_PATH, kUsbClassFields>(Text, Node);
}

EFI_STATUS TextToUsbAudioNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbAudio, USB_CLASS_DEVICE_PATH, kUsbAudioFields>(Text, Node);
}

EFI_STATUS TextToUsbCDCControlNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbCDCControl, USB_CLASS_DEVICE_PATH, kUsbCDCControlFields>(
      Text, Node);
}

EFI_STATUS TextToUsbHIDNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbHID, USB_CLASS_DEVICE_PATH, kUsbHIDFields>(Text, Node);
}

EFI_STATUS TextToUsbImageNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbImage, USB_CLASS_DEVICE_PATH, kUsbImageFields>(Text, Node);
}

EFI_STATUS TextToUsbPrinterNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbPrinter, USB_CLASS_DEVICE_PATH, kUsbPrinterFields>(Text,
                                                                                         Node);
}

EFI_STATUS TextToUsbMassStorageNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbMassStorage, USB_CLASS_DEVICE_PATH, kUsbMassStorageFields>(
      Text, Node);
}

EFI_STATUS TextToUsbHubNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbHub, USB_CLASS_DEVICE_PATH, kUsbHubFields>(Text, Node);
}

EFI_STATUS TextToUsbCDCDataNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbCDCData, USB_CLASS_DEVICE_PATH, kUsbCDCDataFields>(Text,
                                                                                         Node);
}

EFI_STATUS TextToUsbSmartCardNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbSmartCard, USB_CLASS_DEVICE_PATH, kUsbSmartCardFields>(Text,
                                                                                             Node);
}

EFI_STATUS TextToUsbVideoNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbVideo, USB_CLASS_DEVICE_PATH, kUsbVideoFields>(Text, Node);
}

EFI_STATUS TextToUsbDiagnosticNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbDiagnostic, USB_CLASS_DEVICE_PATH, kUsbDiagnosticFields>(
      Text, Node);
}

EFI_STATUS TextToUsbWirelessNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbWireless, USB_CLASS_DEVICE_PATH, kUsbWirelessFields>(Text,
                                                                                           Node);
}

EFI_STATUS TextToUsbDeviceFirmwareUpdateNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbDeviceFirmwareUpdate, USB_CLASS_DEVICE_PATH,
                         kUsbDeviceFirmwareUpdateFields>(Text, Node);
}

EFI_STATUS TextToUsbIrdaBridgeNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbIrdaBridge, USB_CLASS_DEVICE_PATH, kUsbIrdaBridgeFields>(
      Text, Node);
}

EFI_STATUS TextToUsbTestAndMeasurementNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return BuildLayoutNode<NodeKind::UsbTestAndMeasurement, USB_CLASS_DEVICE_PATH,
                         kUsbTestAndMeasurementFields>(Text, Node);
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
  return BuildLayoutNode<NodeKind::Unit, DEVICE_LOGICAL_UNIT_DEVICE_PATH, kUnitFields>(Text, Node);
}
