// Text forms of the serial, console, vendor and USB-class messaging nodes,
// read through the records the converter builds
// (uefi/device_path_messaging.h). The vendor GUIDs and class codes that tell
// the keywords of one subtype apart are the converter's own: its layout rows
// (layout_rows.h) and uefi/device_path_guids.h.
#include <stddef.h>

#include "host/decode/field_text.h"
#include "host/decode/layout_rows.h"
#include "host/decode/node_forms.h"
#include "host/text/text_codec.h"
#include "uefi/device_path_guids.h"
#include "uefi/device_path_messaging.h"

namespace devpath {

namespace {

bool ReadFixedVendor(NodeReading &Reading, const EFI_GUID &Guid) {
  if (!Reading.Fixed(RECORD_FIELD(VENDOR_DEVICE_PATH, Guid), GuidBytes(Guid))) {
    return false;
  }
  Reading.Show("Guid", GuidText(Guid));
  return true;
}

bool ReadVenMsg(NodeReading &Reading) {
  return ReadVendorTail(Reading, offsetof(VENDOR_DEVICE_PATH, Guid));
}

// A vendor node whose GUID its keyword's layout row fixes.
template <NodeKind Kind>
bool ReadVendorOf(NodeReading &Reading) {
  if (!ReadFixedFields(Reading, Kind)) {
    return false;
  }
  Reading.Show("Guid", GuidText(Reading.FieldBytes(RECORD_FIELD(VENDOR_DEVICE_PATH, Guid))));
  return true;
}

bool ReadUartFlowCtrl(NodeReading &Reading) {
  if (!ReadFixedVendor(Reading, gEfiUartDevicePathGuid)) {
    return false;
  }
  // Only the converter's words reach the map; any other text means no flow
  // control, written None.
  uint64_t Map = Reading.Number(RECORD_FIELD(UART_FLOW_CONTROL_DEVICE_PATH, FlowControlMap));
  std::optional<std::u16string> Word =
      Map == 0 ? std::optional<std::u16string>(u"None") : WordFor(kFlowControlWordList, Map);
  if (!Word) {
    Reading.CannotWrite();
  }
  Reading.Param(Word ? *Word : HexNumber(Map));
  return true;
}

// The word of a small field if it has one, else its number in decimal,
// which is not one of the words.
std::u16string WordOrDecimal(WordList Words, uint64_t Value) {
  std::optional<std::u16string> Word = WordFor(Words, Value);
  return Word ? *Word : DecimalNumber(Value);
}

bool ReadUart(NodeReading &Reading) {
  Reading.Reserved(RECORD_FIELD(UART_DEVICE_PATH, Reserved));
  Reading.Param(DecimalNumber(Reading.Number(RECORD_FIELD(UART_DEVICE_PATH, BaudRate))));
  Reading.Param(DecimalNumber(Reading.Number(RECORD_FIELD(UART_DEVICE_PATH, DataBits))));
  // A digit is no parity letter, so a decimal number is read as one.
  Reading.Param(
      WordOrDecimal(UartParityWordList(), Reading.Number(RECORD_FIELD(UART_DEVICE_PATH, Parity))));
  Reading.Param(WordOrDecimal(kUartStopBitsWordList,
                              Reading.Number(RECORD_FIELD(UART_DEVICE_PATH, StopBits))));
  return true;
}

// A USB class keyword: the class and subclass that its layout row fixes
// take no parameter; the others come from the text, as for the converter.
template <NodeKind Kind>
bool ReadUsbClassOf(NodeReading &Reading) {
  constexpr bool kFixedClass = FixesField(Kind, offsetof(USB_CLASS_DEVICE_PATH, DeviceClass));
  constexpr bool kFixedSubClass = FixesField(Kind, offsetof(USB_CLASS_DEVICE_PATH, DeviceSubClass));
  uint64_t Vendor = Reading.Number(RECORD_FIELD(USB_CLASS_DEVICE_PATH, VendorId));
  uint64_t Product = Reading.Number(RECORD_FIELD(USB_CLASS_DEVICE_PATH, ProductId));
  if (!ReadFixedFields(Reading, Kind)) {
    return false;
  }
  uint64_t Class = Reading.Number(RECORD_FIELD(USB_CLASS_DEVICE_PATH, DeviceClass));
  uint64_t SubClass = Reading.Number(RECORD_FIELD(USB_CLASS_DEVICE_PATH, DeviceSubClass));
  uint64_t Protocol = Reading.Number(RECORD_FIELD(USB_CLASS_DEVICE_PATH, DeviceProtocol));
  // Wildcards (0xFFFF, 0xFF) are written as the numbers they are.
  Reading.Param(HexNumber(Vendor));
  Reading.Param(HexNumber(Product));
  if (!kFixedClass) {
    Reading.Param(HexNumber(Class));
  }
  if (!kFixedSubClass) {
    Reading.Param(HexNumber(SubClass));
  }
  Reading.Param(HexNumber(Protocol));
  return true;
}

bool ReadUsbWwid(NodeReading &Reading) {
  if (Reading.Length() < sizeof(USB_WWID_DEVICE_PATH) ||
      (Reading.Length() - sizeof(USB_WWID_DEVICE_PATH)) % 2 != 0) {
    return false;
  }
  uint64_t Interface = Reading.Number(RECORD_FIELD(USB_WWID_DEVICE_PATH, InterfaceNumber));
  uint64_t Vendor = Reading.Number(RECORD_FIELD(USB_WWID_DEVICE_PATH, VendorId));
  uint64_t Product = Reading.Number(RECORD_FIELD(USB_WWID_DEVICE_PATH, ProductId));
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

// Any text other than the three words means no flow control.
constexpr ParamRule kUartFlowCtrlParams[] = {{"flow control", ParamCheck::Unread}};
constexpr ParamRule kUartParams[] = {
    {"baud rate", ParamCheck::Number, 8, kUartDefaultWords},
    {"data bits", ParamCheck::Number, 1, kUartDefaultWords},
    {"parity", ParamCheck::UartParity, 1},
    {"stop bits", ParamCheck::Number, 1, kUartStopBitsWordList},
};
constexpr ParamRule kUsbWwidParams[] = {
    {"vendor", ParamCheck::Number, 2},
    {"product", ParamCheck::Number, 2},
    {"interface", ParamCheck::Number, 2},
    {"serial number", ParamCheck::Unread},
};

}  // namespace

constinit const NodeForm kVenMsgForm = {ReadVenMsg, kVendorParams};
constinit const NodeForm kVenPcAnsiForm = {ReadVendorOf<NodeKind::VenPcAnsi>, {}};
constinit const NodeForm kVenVt100Form = {ReadVendorOf<NodeKind::VenVt100>, {}};
constinit const NodeForm kVenVt100PlusForm = {ReadVendorOf<NodeKind::VenVt100Plus>, {}};
constinit const NodeForm kVenUtf8Form = {ReadVendorOf<NodeKind::VenUtf8>, {}};
constinit const NodeForm kDebugPortForm = {ReadVendorOf<NodeKind::DebugPort>, {}};
constinit const NodeForm kUartFlowCtrlForm = {ReadUartFlowCtrl, kUartFlowCtrlParams};
constinit const NodeForm kUartForm = {ReadUart, kUartParams};
constinit const NodeForm kUsbClassForm = {ReadUsbClassOf<NodeKind::UsbClass>,
                                          kLayoutParams<NodeKind::UsbClass>};
constinit const NodeForm kUsbAudioForm = {ReadUsbClassOf<NodeKind::UsbAudio>,
                                          kLayoutParams<NodeKind::UsbAudio>};
constinit const NodeForm kUsbCDCControlForm = {ReadUsbClassOf<NodeKind::UsbCDCControl>,
                                               kLayoutParams<NodeKind::UsbCDCControl>};
constinit const NodeForm kUsbHIDForm = {ReadUsbClassOf<NodeKind::UsbHID>,
                                        kLayoutParams<NodeKind::UsbHID>};
constinit const NodeForm kUsbImageForm = {ReadUsbClassOf<NodeKind::UsbImage>,
                                          kLayoutParams<NodeKind::UsbImage>};
constinit const NodeForm kUsbPrinterForm = {ReadUsbClassOf<NodeKind::UsbPrinter>,
                                            kLayoutParams<NodeKind::UsbPrinter>};
constinit const NodeForm kUsbMassStorageForm = {ReadUsbClassOf<NodeKind::UsbMassStorage>,
                                                kLayoutParams<NodeKind::UsbMassStorage>};
constinit const NodeForm kUsbHubForm = {ReadUsbClassOf<NodeKind::UsbHub>,
                                        kLayoutParams<NodeKind::UsbHub>};
constinit const NodeForm kUsbCDCDataForm = {ReadUsbClassOf<NodeKind::UsbCDCData>,
                                            kLayoutParams<NodeKind::UsbCDCData>};
constinit const NodeForm kUsbSmartCardForm = {ReadUsbClassOf<NodeKind::UsbSmartCard>,
                                              kLayoutParams<NodeKind::UsbSmartCard>};
constinit const NodeForm kUsbVideoForm = {ReadUsbClassOf<NodeKind::UsbVideo>,
                                          kLayoutParams<NodeKind::UsbVideo>};
constinit const NodeForm kUsbDiagnosticForm = {ReadUsbClassOf<NodeKind::UsbDiagnostic>,
                                               kLayoutParams<NodeKind::UsbDiagnostic>};
constinit const NodeForm kUsbWirelessForm = {ReadUsbClassOf<NodeKind::UsbWireless>,
                                             kLayoutParams<NodeKind::UsbWireless>};
constinit const NodeForm kUsbDeviceFirmwareUpdateForm = {
    ReadUsbClassOf<NodeKind::UsbDeviceFirmwareUpdate>,
    kLayoutParams<NodeKind::UsbDeviceFirmwareUpdate>};
constinit const NodeForm kUsbIrdaBridgeForm = {ReadUsbClassOf<NodeKind::UsbIrdaBridge>,
                                               kLayoutParams<NodeKind::UsbIrdaBridge>};
constinit const NodeForm kUsbTestAndMeasurementForm = {
    ReadUsbClassOf<NodeKind::UsbTestAndMeasurement>,
    kLayoutParams<NodeKind::UsbTestAndMeasurement>};
constinit const NodeForm kUsbWwidForm = {ReadUsbWwid, kUsbWwidParams};
constinit const NodeForm kUnitForm = {ReadLayout<NodeKind::Unit>, kLayoutParams<NodeKind::Unit>};

}  // namespace devpath
