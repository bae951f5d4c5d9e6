// Text forms of the serial, console, vendor and USB-class messaging nodes,
// read through the records the converter builds
// (uefi/device_path_messaging.h). The fixed GUIDs and class codes that tell the keywords of one
// subtype apart are the ones the converter writes; the round-trip tests over
// every keyword hold the two sides together.
#include <stddef.h>

#include "host/decode/node_forms.h"
#include "host/decode/value_text.h"
#include "host/text/text_codec.h"
#include "uefi/device_path_messaging.h"

namespace devpath {

namespace {

using GuidBytes = uint8_t[16];

// {E0C14753-F9BE-11D2-9A0C-0090273FC14D}: PC-ANSI terminal.
constexpr GuidBytes kPcAnsiGuid = {0x53, 0x47, 0xC1, 0xE0, 0xBE, 0xF9, 0xD2, 0x11,
                                   0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D};
// {DFA66065-B419-11D3-9A2D-0090273FC14D}: VT-100 terminal.
constexpr GuidBytes kVt100Guid = {0x65, 0x60, 0xA6, 0xDF, 0x19, 0xB4, 0xD3, 0x11,
                                  0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D};
// {7BAEC70B-57E0-4C76-8E87-2F9E28088343}: VT-100+ terminal.
constexpr GuidBytes kVt100PlusGuid = {0x0B, 0xC7, 0xAE, 0x7B, 0xE0, 0x57, 0x76, 0x4C,
                                      0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43};
// {AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88}: VT-UTF8 terminal.
constexpr GuidBytes kUtf8Guid = {0xD6, 0xA0, 0x15, 0xAD, 0xEC, 0x8B, 0xCF, 0x4A,
                                 0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88};
// {EBA4E8D2-3858-41EC-A281-2647BA9660D0}: debug port.
constexpr GuidBytes kDebugPortGuid = {0xD2, 0xE8, 0xA4, 0xEB, 0x58, 0x38, 0xEC, 0x41,
                                      0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0};
// {37499A9D-542F-4C89-A026-35DA142094E4}: UART flow control.
constexpr GuidBytes kFlowControlGuid = {0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C,
                                        0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4};

bool ReadFixedVendor(NodeReading &Reading, const GuidBytes &Guid) {
  if (!Reading.Fixed(NODE_FIELD(VENDOR_DEVICE_PATH, Guid), Guid)) {
    return false;
  }
  Reading.Show("Guid", GuidText(Guid));
  return true;
}

bool ReadVenMsg(NodeReading &Reading) {
  return ReadVendorTail(Reading, offsetof(VENDOR_DEVICE_PATH, Guid));
}

bool ReadVenPcAnsi(NodeReading &Reading) {
  return ReadFixedVendor(Reading, kPcAnsiGuid);
}

bool ReadVenVt100(NodeReading &Reading) {
  return ReadFixedVendor(Reading, kVt100Guid);
}

bool ReadVenVt100Plus(NodeReading &Reading) {
  return ReadFixedVendor(Reading, kVt100PlusGuid);
}

bool ReadVenUtf8(NodeReading &Reading) {
  return ReadFixedVendor(Reading, kUtf8Guid);
}

bool ReadDebugPort(NodeReading &Reading) {
  return ReadFixedVendor(Reading, kDebugPortGuid);
}

bool ReadUartFlowCtrl(NodeReading &Reading) {
  if (!ReadFixedVendor(Reading, kFlowControlGuid)) {
    return false;
  }
  // Only the three words reach the map; a number means no flow control.
  WordParam(Reading, NODE_FIELD(UART_FLOW_CONTROL_DEVICE_PATH, FlowControlMap), kFlowControlWords,
            false);
  return true;
}

// The word of a small field if it has one, else its number in decimal,
// which is not one of the words.
std::u16string WordOrDecimal(WordList Words, uint64_t Value) {
  std::optional<std::u16string> Word = WordFor(Words, Value);
  return Word ? *Word : DecimalNumber(Value);
}

bool ReadUart(NodeReading &Reading) {
  Reading.Reserved(NODE_FIELD(UART_DEVICE_PATH, Reserved));
  Reading.Param(DecimalNumber(Reading.Number(NODE_FIELD(UART_DEVICE_PATH, BaudRate))));
  Reading.Param(DecimalNumber(Reading.Number(NODE_FIELD(UART_DEVICE_PATH, DataBits))));
  // A digit is no parity letter, so a decimal number is read as one.
  Reading.Param(
      WordOrDecimal(kUartParityLetters, Reading.Number(NODE_FIELD(UART_DEVICE_PATH, Parity))));
  Reading.Param(
      WordOrDecimal(kUartStopBitsWords, Reading.Number(NODE_FIELD(UART_DEVICE_PATH, StopBits))));
  return true;
}

// Which of the class and subclass a USB class keyword fixes; the others
// come from the text, as for the converter.
struct UsbClassTemplate {
  bool FixedClass;
  uint8_t Class;
  bool FixedSubClass;
  uint8_t SubClass;
};

bool ReadUsbClassOf(NodeReading &Reading, const UsbClassTemplate &Template) {
  uint64_t Vendor = Reading.Number(NODE_FIELD(USB_CLASS_DEVICE_PATH, VendorId));
  uint64_t Product = Reading.Number(NODE_FIELD(USB_CLASS_DEVICE_PATH, ProductId));
  if ((Template.FixedClass &&
       !Reading.Fixed(NODE_FIELD(USB_CLASS_DEVICE_PATH, DeviceClass), Template.Class)) ||
      (Template.FixedSubClass &&
       !Reading.Fixed(NODE_FIELD(USB_CLASS_DEVICE_PATH, DeviceSubClass), Template.SubClass))) {
    return false;
  }
  uint64_t Class = Reading.Number(NODE_FIELD(USB_CLASS_DEVICE_PATH, DeviceClass));
  uint64_t SubClass = Reading.Number(NODE_FIELD(USB_CLASS_DEVICE_PATH, DeviceSubClass));
  uint64_t Protocol = Reading.Number(NODE_FIELD(USB_CLASS_DEVICE_PATH, DeviceProtocol));
  // Wildcards (0xFFFF, 0xFF) are written as the numbers they are.
  Reading.Param(HexNumber(Vendor));
  Reading.Param(HexNumber(Product));
  if (!Template.FixedClass) {
    Reading.Param(HexNumber(Class));
  }
  if (!Template.FixedSubClass) {
    Reading.Param(HexNumber(SubClass));
  }
  Reading.Param(HexNumber(Protocol));
  return true;
}

template <bool FixedClass, uint8_t Class, bool FixedSubClass = false, uint8_t SubClass = 0>
bool ReadUsbClassTemplate(NodeReading &Reading) {
  return ReadUsbClassOf(Reading, {FixedClass, Class, FixedSubClass, SubClass});
}

bool ReadUsbWwid(NodeReading &Reading) {
  if (Reading.Length() < sizeof(USB_WWID_DEVICE_PATH) ||
      (Reading.Length() - sizeof(USB_WWID_DEVICE_PATH)) % 2 != 0) {
    return false;
  }
  uint64_t Interface = Reading.Number(NODE_FIELD(USB_WWID_DEVICE_PATH, InterfaceNumber));
  uint64_t Vendor = Reading.Number(NODE_FIELD(USB_WWID_DEVICE_PATH, VendorId));
  uint64_t Product = Reading.Number(NODE_FIELD(USB_WWID_DEVICE_PATH, ProductId));
  std::u16string Serial =
      text::Utf16FromLittleEndian(Reading.Bytes().subspan(sizeof(USB_WWID_DEVICE_PATH)));
  Reading.ShowQuoted("SerialNumber", Serial);
  Reading.Param(HexNumber(Vendor));
  Reading.Param(HexNumber(Product));
  Reading.Param(HexNumber(Interface));
  // Between quotes, which the converter takes off, so that a serial number
  // that starts and ends with a quote keeps them.
  CheckParamText(Reading, Serial);
  Reading.Param(u"\"" + Serial + u"\"");
  return true;
}

bool ReadUnit(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(DEVICE_LOGICAL_UNIT_DEVICE_PATH, Lun));
  return true;
}

// Any text other than the three words means no flow control.
constexpr ParamRule kUartFlowCtrlParams[] = {{"flow control", ParamCheck::Unread}};
constexpr ParamRule kUartParams[] = {
    {"baud rate", ParamCheck::Number, 8, kUartDefaultWords},
    {"data bits", ParamCheck::Number, 1, kUartDefaultWords},
    {"parity", ParamCheck::UartParity, 1},
    {"stop bits", ParamCheck::Number, 1, kUartStopBitsWords},
};
constexpr ParamRule kUsbClassParams[] = {
    {"vendor", ParamCheck::Number, 2},   {"product", ParamCheck::Number, 2},
    {"class", ParamCheck::Number, 1},    {"subclass", ParamCheck::Number, 1},
    {"protocol", ParamCheck::Number, 1},
};
constexpr ParamRule kUsbFixedClassParams[] = {
    {"vendor", ParamCheck::Number, 2},
    {"product", ParamCheck::Number, 2},
    {"subclass", ParamCheck::Number, 1},
    {"protocol", ParamCheck::Number, 1},
};
constexpr ParamRule kUsbFixedSubClassParams[] = {
    {"vendor", ParamCheck::Number, 2},
    {"product", ParamCheck::Number, 2},
    {"protocol", ParamCheck::Number, 1},
};
constexpr ParamRule kUsbWwidParams[] = {
    {"vendor", ParamCheck::Number, 2},
    {"product", ParamCheck::Number, 2},
    {"interface", ParamCheck::Number, 2},
    {"serial number", ParamCheck::Unread},
};
constexpr ParamRule kUnitParams[] = {{"LUN", ParamCheck::Number, 1}};

}  // namespace

constinit const NodeForm kVenMsgForm = {ReadVenMsg, kVendorParams};
constinit const NodeForm kVenPcAnsiForm = {ReadVenPcAnsi, {}};
constinit const NodeForm kVenVt100Form = {ReadVenVt100, {}};
constinit const NodeForm kVenVt100PlusForm = {ReadVenVt100Plus, {}};
constinit const NodeForm kVenUtf8Form = {ReadVenUtf8, {}};
constinit const NodeForm kDebugPortForm = {ReadDebugPort, {}};
constinit const NodeForm kUartFlowCtrlForm = {ReadUartFlowCtrl, kUartFlowCtrlParams};
constinit const NodeForm kUartForm = {ReadUart, kUartParams};
constinit const NodeForm kUsbClassForm = {ReadUsbClassTemplate<false, 0>, kUsbClassParams};
constinit const NodeForm kUsbAudioForm = {ReadUsbClassTemplate<true, 0x01>, kUsbFixedClassParams};
constinit const NodeForm kUsbCDCControlForm = {ReadUsbClassTemplate<true, 0x02>,
                                               kUsbFixedClassParams};
constinit const NodeForm kUsbHIDForm = {ReadUsbClassTemplate<true, 0x03>, kUsbFixedClassParams};
constinit const NodeForm kUsbImageForm = {ReadUsbClassTemplate<true, 0x06>, kUsbFixedClassParams};
constinit const NodeForm kUsbPrinterForm = {ReadUsbClassTemplate<true, 0x07>, kUsbFixedClassParams};
constinit const NodeForm kUsbMassStorageForm = {ReadUsbClassTemplate<true, 0x08>,
                                                kUsbFixedClassParams};
constinit const NodeForm kUsbHubForm = {ReadUsbClassTemplate<true, 0x09>, kUsbFixedClassParams};
constinit const NodeForm kUsbCDCDataForm = {ReadUsbClassTemplate<true, 0x0A>, kUsbFixedClassParams};
constinit const NodeForm kUsbSmartCardForm = {ReadUsbClassTemplate<true, 0x0B>,
                                              kUsbFixedClassParams};
constinit const NodeForm kUsbVideoForm = {ReadUsbClassTemplate<true, 0x0E>, kUsbFixedClassParams};
constinit const NodeForm kUsbDiagnosticForm = {ReadUsbClassTemplate<true, 0xDC>,
                                               kUsbFixedClassParams};
constinit const NodeForm kUsbWirelessForm = {ReadUsbClassTemplate<true, 0xE0>,
                                             kUsbFixedClassParams};
constinit const NodeForm kUsbDeviceFirmwareUpdateForm = {
    ReadUsbClassTemplate<true, 0xFE, true, 0x01>, kUsbFixedSubClassParams};
constinit const NodeForm kUsbIrdaBridgeForm = {ReadUsbClassTemplate<true, 0xFE, true, 0x02>,
                                               kUsbFixedSubClassParams};
constinit const NodeForm kUsbTestAndMeasurementForm = {ReadUsbClassTemplate<true, 0xFE, true, 0x03>,
                                                       kUsbFixedSubClassParams};
constinit const NodeForm kUsbWwidForm = {ReadUsbWwid, kUsbWwidParams};
constinit const NodeForm kUnitForm = {ReadUnit, kUnitParams};

}  // namespace devpath
