// Text forms of the serial, console, vendor and USB-class messaging nodes,
// read through the records the converter builds
// (uefi/device_path_messaging.h). The fixed GUIDs that tell the keywords of
// one subtype apart are the converter's own (uefi/device_path_guids.h); the
// class codes are the ones the converter writes, which the round-trip tests
// over every keyword hold together.
#include <stddef.h>

#include "host/decode/node_forms.h"
#include "host/decode/value_text.h"
#include "host/text/text_codec.h"
#include "uefi/device_path_guids.h"
#include "uefi/device_path_messaging.h"

namespace devpath {

namespace {

bool ReadFixedVendor(NodeReading &Reading, const EFI_GUID &Guid) {
  if (!Reading.Fixed(NODE_FIELD(VENDOR_DEVICE_PATH, Guid), GuidBytes(Guid))) {
    return false;
  }
  Reading.Show("Guid", GuidText(Guid));
  return true;
}

bool ReadVenMsg(NodeReading &Reading) {
  return ReadVendorTail(Reading, offsetof(VENDOR_DEVICE_PATH, Guid));
}

bool ReadVenPcAnsi(NodeReading &Reading) {
  return ReadFixedVendor(Reading, gEfiPcAnsiGuid);
}

bool ReadVenVt100(NodeReading &Reading) {
  return ReadFixedVendor(Reading, gEfiVT100Guid);
}

bool ReadVenVt100Plus(NodeReading &Reading) {
  return ReadFixedVendor(Reading, gEfiVT100PlusGuid);
}

bool ReadVenUtf8(NodeReading &Reading) {
  return ReadFixedVendor(Reading, gEfiVTUTF8Guid);
}

bool ReadDebugPort(NodeReading &Reading) {
  return ReadFixedVendor(Reading, gEfiDebugPortDevicePathGuid);
}

bool ReadUartFlowCtrl(NodeReading &Reading) {
  if (!ReadFixedVendor(Reading, gEfiUartDevicePathGuid)) {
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
