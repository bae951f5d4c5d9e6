// Network messaging nodes. PLACEHOLDER: builders return null until implemented.
#include "devpath_text/node_builders.h"

EFI_DEVICE_PATH_PROTOCOL *TextToMACNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToIPv4Node(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToIPv6Node(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToISCSINode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVlanNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToDnsNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToUriNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToBluetoothNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToWiFiNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToBluetoothLENode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}
