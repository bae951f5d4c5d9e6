// Generic nodes. PLACEHOLDER: builders return null until implemented.
#include "devpath_text/node_builders.h"

EFI_DEVICE_PATH_PROTOCOL *TextToPathNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToHardwarePathNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiPathNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToMsgNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToMediaPathNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToBbsPathNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}
