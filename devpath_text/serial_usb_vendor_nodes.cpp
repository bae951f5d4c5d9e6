// Serial, console, vendor and USB-class messaging nodes. PLACEHOLDER: builders return null until implemented.
#include "devpath_text/node_builders.h"

EFI_DEVICE_PATH_PROTOCOL *TextToVenMsgNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenPcAnsiNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenVt100Node(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenVt100PlusNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenUtf8Node(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUartFlowCtrlNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToDebugPortNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUartNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbAnyClassNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbAudioNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbCDCControlNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbHIDNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbImageNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbPrinterNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbMassStorageNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbHubNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbCDCDataNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbSmartCardNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbVideoNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbDiagnosticNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbWirelessNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbDeviceFirmwareUpdateNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbIrdaBridgeNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbTestAndMeasurementNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUsbWwidNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUnitNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}
