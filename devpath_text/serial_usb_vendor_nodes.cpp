// The serial and vendor messaging nodes (type 3) with rules of their own:
// UART, UART flow control, the vendor messaging node and USB WWID. The
// terminal, debug port, USB class and logical unit nodes are fixed lists of
// fields, in node_layouts.inc. Every record below mirrors a messaging node of
// the UEFI 2.x "Device Path Protocol" chapter; its fields are byte arrays, so a record may sit at
// any address and multi-byte fields go through the unaligned stores.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/unaligned.h"
#include "uefi/device_path_guids.h"
#include "uefi/device_path_messaging.h"
#include "uefi/guid.h"
#include "uefi/status.h"

namespace {

constexpr UINT64 kDefaultBaudRate = 115200;
constexpr UINT8 kDefaultDataBits = 8;

UINT8 UartParity(CONST CHAR16 *Text) {
  for (CONST ParityLetter &Row : kUartParityLetters) {
    if (Text[0] == Row.Letter) {
      return Row.Parity;
    }
  }
  return ParamToUint8(Text);
}

UINT8 UartStopBits(CONST CHAR16 *Text) {
  return static_cast<UINT8>(KeywordOrParamToUint<kUartStopBitsWords>(Text));
}

}  // namespace

EFI_STATUS TextToVenMsgNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToVendorNode(Text, KindInfo(NodeKind::VenMsg), Node);
}

EFI_STATUS TextToUartFlowCtrlNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *MapText = NextParam(&Text);
  UART_FLOW_CONTROL_DEVICE_PATH *FlowControl = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::UartFlowCtrl>(Node, &FlowControl);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  MemMove(FlowControl->Guid, &gEfiUartDevicePathGuid, sizeof(EFI_GUID));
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
  if (ParamIs(BaudRateText, TestedWordText(TestedWord::kUartDefaultDefault))) {
    WriteUnaligned64(Uart->BaudRate, kDefaultBaudRate);
  } else {
    ParamToUint64(BaudRateText, Uart->BaudRate);
  }
  if (ParamIs(DataBitsText, TestedWordText(TestedWord::kUartDefaultDefault))) {
    Uart->DataBits = kDefaultDataBits;
  } else {
    Uart->DataBits = ParamToUint8(DataBitsText);
  }
  Uart->Parity = UartParity(ParityText);
  Uart->StopBits = UartStopBits(StopBitsText);
  return EFI_SUCCESS;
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
